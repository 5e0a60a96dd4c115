# Tests of the Qt-free format layers other than the PSD reader.
stratavue_add_test(test_results_table SOURCES test_results_table.cpp LIBS stratavue_formats)
stratavue_add_test(test_ini_document SOURCES test_ini_document.cpp LIBS stratavue_formats)
stratavue_add_test(test_mo_catalog SOURCES test_mo_catalog.cpp LIBS stratavue_formats)
stratavue_add_test(test_document_survey SOURCES test_document_survey.cpp LIBS stratavue_formats stratavue_psd_writer)
stratavue_add_test(test_utf8 SOURCES test_utf8.cpp LIBS stratavue_formats)
stratavue_add_test(test_record_writers SOURCES test_record_writers.cpp LIBS stratavue_formats)
# The survey command, run as a separate process. Its expectations are written
# in POSIX paths and it runs script(1); on Windows, scripts/windows-check.sh
# compares the command's output with the Linux build's instead.
if(NOT WIN32)
    stratavue_add_test(test_survey_command SOURCES test_survey_command.cpp LIBS stratavue_psd_writer)
    target_compile_definitions(test_survey_command PRIVATE STRATAVUE_VERSION_TEXT="${PROJECT_VERSION}")
    add_dependencies(test_survey_command stratavue-survey)
    if(TARGET program_data)
        add_dependencies(test_survey_command program_data)
    endif()
endif()
