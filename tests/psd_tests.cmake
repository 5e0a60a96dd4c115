# Tests of the PSD reader.
stratavue_add_test(test_psd_reader SOURCES test_psd_reader.cpp support/allocation_probe.cpp
    LIBS stratavue_formats stratavue_psd_writer)
# Tests of the preview reader: embedded thumbnails and composite images.
stratavue_add_test(test_psd_preview SOURCES test_psd_preview.cpp support/allocation_probe.cpp
    LIBS stratavue_formats stratavue_psd_writer)
