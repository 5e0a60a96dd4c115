# Tests that drive the real window.
add_library(stratavue_gui_test_support STATIC support/gui_session.cpp)
target_include_directories(stratavue_gui_test_support PUBLIC support)
target_link_libraries(stratavue_gui_test_support PUBLIC stratavue_lib stratavue_psd_writer Qt6::Test stratavue_options)
target_compile_definitions(stratavue_gui_test_support PRIVATE STRATAVUE_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(stratavue_gui_test_support program_data)

# stratavue_add_gui_test(<name> <source>)
function(stratavue_add_gui_test name)
    stratavue_add_test(${name} SOURCES ${ARGN} LIBS stratavue_gui_test_support stratavue_psd_writer)
    # scripts/stress-gui-tests.sh repeats the suites with this label.
    set_tests_properties(${name} PROPERTIES LABELS gui)
endfunction()
stratavue_add_gui_test(test_gui_session test_gui_session.cpp)
stratavue_add_gui_test(test_startup test_startup.cpp)
# It starts a copy of the built program.
add_dependencies(test_startup stratavue)
stratavue_add_gui_test(test_widgets test_widgets.cpp)
stratavue_add_gui_test(test_line_cache_delegate test_line_cache_delegate.cpp)
stratavue_add_gui_test(test_main_window test_main_window.cpp)
stratavue_add_gui_test(test_analysis test_analysis.cpp)
stratavue_add_gui_test(test_filters test_filters.cpp)
stratavue_add_gui_test(test_language_switch test_language_switch.cpp)
stratavue_add_gui_test(test_read_error_texts test_read_error_texts.cpp)
# The Japanese catalogue against the texts the sources mark for translation.
find_program(XGETTEXT_EXECUTABLE xgettext REQUIRED)
find_program(MSGMERGE_EXECUTABLE msgmerge REQUIRED)
find_program(MSGATTRIB_EXECUTABLE msgattrib REQUIRED)
add_test(NAME test_catalogue COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DCATALOGUE=${PROJECT_SOURCE_DIR}/data/locales/ja/Stratavue.po
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/catalogue_check
    -DXGETTEXT=${XGETTEXT_EXECUTABLE}
    -DMSGMERGE=${MSGMERGE_EXECUTABLE}
    -DMSGATTRIB=${MSGATTRIB_EXECUTABLE}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/test_catalogue.cmake)
