# Tests of the PSD reader.
stratavue_add_test(test_psd_reader SOURCES test_psd_reader.cpp
    LIBS stratavue_formats stratavue_psd_writer)
