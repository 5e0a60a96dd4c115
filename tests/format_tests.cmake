# Tests of the Qt-free format layers other than the PSD reader.
stratavue_add_test(test_directory_walk SOURCES test_directory_walk.cpp LIBS stratavue_formats)
stratavue_add_test(test_results_table SOURCES test_results_table.cpp LIBS stratavue_formats)
stratavue_add_test(test_ini_document SOURCES test_ini_document.cpp LIBS stratavue_formats)
stratavue_add_test(test_mo_catalog SOURCES test_mo_catalog.cpp LIBS stratavue_formats)
stratavue_add_test(test_document_survey SOURCES test_document_survey.cpp LIBS stratavue_formats stratavue_psd_writer)
stratavue_add_test(test_utf8 SOURCES test_utf8.cpp LIBS stratavue_formats)
