# Tests that drive the real window.
add_library(stratavue_gui_test_support STATIC support/gui_session.cpp support/file_identity.cpp
    support/picture_documents.cpp)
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
stratavue_add_gui_test(test_standard_icon_cache test_standard_icon_cache.cpp)
stratavue_add_gui_test(test_line_cache_delegate test_line_cache_delegate.cpp)
stratavue_add_gui_test(test_main_window test_main_window.cpp)
stratavue_add_gui_test(test_analysis test_analysis.cpp)
stratavue_add_gui_test(test_filters test_filters.cpp)
stratavue_add_gui_test(test_language_switch test_language_switch.cpp)
stratavue_add_gui_test(test_read_error_texts test_read_error_texts.cpp)
stratavue_add_test(test_view_settings SOURCES test_view_settings.cpp LIBS stratavue_lib)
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
stratavue_add_gui_test(test_preview_tooltip test_preview_tooltip.cpp)
stratavue_add_gui_test(test_results_actions test_results_actions.cpp)
stratavue_add_gui_test(test_results_status test_results_status.cpp)
stratavue_add_gui_test(test_window_handling test_window_handling.cpp)
stratavue_add_gui_test(test_pictures test_pictures.cpp)
# The window on the screens people have, one screen to a run: Qt's offscreen
# platform reads its screens from a file. Each entry is a name, the screen's
# width and height in pixels, and its dots per inch (144 is Windows' 150 %).
set(STRATAVUE_SCREENS
    "1280x720 1280 720 96"
    "1366x768 1366 768 96"
    "2560x1600 2560 1600 96"
    "1920x1080_at_150 1920 1080 144")
stratavue_add_gui_test(test_screen_fit test_screen_fit.cpp)
set(screen_fit_environment ${STRATAVUE_TEST_ENVIRONMENT})
list(FILTER screen_fit_environment EXCLUDE REGEX "^(WINE)?QT_QPA_PLATFORM=")
foreach(screen IN LISTS STRATAVUE_SCREENS)
    separate_arguments(screen)
    list(GET screen 0 name)
    list(GET screen 1 width)
    list(GET screen 2 height)
    list(GET screen 3 dpi)
    set(config "${CMAKE_CURRENT_BINARY_DIR}/screens/${name}.json")
    file(WRITE "${config}" "{ \"screens\": [ { \"name\": \"${name}\", \"x\": 0, \"y\": 0, "
        "\"width\": ${width}, \"height\": ${height}, \"logicalDpi\": ${dpi}, "
        "\"logicalBaseDpi\": 96 } ] }\n")
    if(name STREQUAL "1280x720")
        # The run that stratavue_add_gui_test made gets the smallest screen.
        set(test test_screen_fit)
    else()
        set(test test_screen_fit_${name})
        add_test(NAME ${test} COMMAND test_screen_fit)
    endif()
    set(environment ${screen_fit_environment} "QT_QPA_PLATFORM=offscreen:configfile=${config}")
    stratavue_wine_environment(environment)
    set_tests_properties(${test} PROPERTIES
        ENVIRONMENT "${environment}"
        LABELS gui
        TIMEOUT 600)
endforeach()
stratavue_add_gui_test(test_details_window test_details_window.cpp)
# The window and the Details window under a real window manager, one screen
# to a run: with_window_manager.sh gives each an Xvfb screen of that size with
# openbox on it. What the window manager did is read from the X server through
# xcb, so these run on X11 systems alone.
if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
    set(with_window_manager ${CMAKE_CURRENT_SOURCE_DIR}/with_window_manager.sh)
    stratavue_add_test(test_window_frame SOURCES test_window_frame.cpp
        LIBS stratavue_gui_test_support stratavue_psd_writer PkgConfig::XCB
        RUN_WITH ${with_window_manager} 1280x720)
    foreach(screen 1366x768 2560x1600)
        add_test(NAME test_window_frame_${screen}
            COMMAND ${with_window_manager} ${screen} $<TARGET_FILE:test_window_frame>)
    endforeach()
    # scripts/test.sh runs them in a stage of their own.
    set_tests_properties(test_window_frame test_window_frame_1366x768 test_window_frame_2560x1600
        PROPERTIES
        ENVIRONMENT "${STRATAVUE_TEST_ENVIRONMENT}"
        LABELS "gui;window-manager"
        TIMEOUT 600)
endif()
# Catches the file calls of the window's thread where the C library is entered.
stratavue_add_gui_test(test_window_thread test_window_thread.cpp support/file_call_guard.cpp)
target_link_libraries(test_window_thread PRIVATE ${CMAKE_DL_LIBS})
# The window's surveys through the survey index.
stratavue_add_gui_test(test_window_index test_window_index.cpp)
