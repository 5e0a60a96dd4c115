# Tests of the Qt-free core that run on every system the core builds for: the
# document summary, its filter and writers, the platform layer and the walk.
add_library(stratavue_check STATIC ${CMAKE_CURRENT_LIST_DIR}/check_main.cpp)
target_link_libraries(stratavue_check PUBLIC stratavue_options)

# stratavue_add_core_test(<name> SOURCES <files...> [LIBS <targets...>])
function(stratavue_add_core_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE stratavue_check ${T_LIBS} stratavue_options)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${STRATAVUE_TEST_ENVIRONMENT}" TIMEOUT 600)
    if(STRATAVUE_SANITIZER_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${STRATAVUE_SANITIZER_ENVIRONMENT}")
    endif()
endfunction()

stratavue_add_core_test(test_survey_output
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_survey_output.cpp LIBS stratavue_formats)
stratavue_add_core_test(test_platform
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_platform.cpp LIBS stratavue_formats)
stratavue_add_core_test(test_directory_walk
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_directory_walk.cpp LIBS stratavue_formats)
# Reads a committed catalogue from the source tree and the command's own message loader.
stratavue_add_core_test(test_catalogue_file
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_catalogue_file.cpp
        ${PROJECT_SOURCE_DIR}/src/survey/survey_messages.cpp
    LIBS stratavue_formats)
target_compile_definitions(test_catalogue_file PRIVATE STRATAVUE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# Profiles, their checks and reports, on documents the test writer makes.
stratavue_add_core_test(test_rule_check
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_rule_check.cpp
        ${PROJECT_SOURCE_DIR}/src/survey/survey_messages.cpp
    LIBS stratavue_formats stratavue_psd_writer)
# The survey index against fresh surveys, through the command's own code.
stratavue_add_core_test(test_survey_index
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_survey_index.cpp
        ${PROJECT_SOURCE_DIR}/src/survey/survey_command.cpp
        ${PROJECT_SOURCE_DIR}/src/survey/survey_messages.cpp
    LIBS stratavue_index stratavue_psd_writer SQLite::SQLite3)
target_compile_definitions(test_survey_index PRIVATE
    STRATAVUE_PROGRAM_FOLDER="${STRATAVUE_PROGRAM_DIR}"
    STRATAVUE_CORPUS_FOLDER="${STRATAVUE_CORPUS_DIR}")
add_dependencies(test_survey_index survey_profiles)
# The survey command on the slow share (tools/slow_share, a FUSE file system)
# against the same on the local tree it passes through. Where FUSE cannot be
# used (no /dev/fuse, no right to mount, libfuse3 missing) every case skips,
# and ctest says so.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    stratavue_add_core_test(test_slow_share_survey
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_slow_share_survey.cpp)
    set(_slow_share)
    if(TARGET stratavue_slow_share)
        set(_slow_share $<TARGET_FILE:stratavue_slow_share>)
        add_dependencies(test_slow_share_survey stratavue_slow_share)
    endif()
    target_compile_definitions(test_slow_share_survey PRIVATE
        STRATAVUE_SLOW_SHARE="${_slow_share}"
        STRATAVUE_SURVEY_PROGRAM="$<TARGET_FILE:stratavue-survey>"
        STRATAVUE_CORPUS_DIR="${STRATAVUE_CORPUS_DIR}")
    add_dependencies(test_slow_share_survey stratavue-survey)
    set_tests_properties(test_slow_share_survey PROPERTIES
        SKIP_REGULAR_EXPRESSION "SKIP   .*[0-9]+ cases, 0 failed")
endif()
