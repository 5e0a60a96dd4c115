# Tests of the PSD reader.
stratavue_add_test(test_psd_reader SOURCES test_psd_reader.cpp
    LIBS stratavue_formats stratavue_psd_writer)

# Every fuzz seed and crash reproducer against its listed outcome, with the fuzz
# targets' own checks built in under names of their own.
set(STRATAVUE_FUZZ_ENTRY_POINTS psd stratavueFuzzPsd ini stratavueFuzzIni mo stratavueFuzzMo)
set(STRATAVUE_FUZZ_SOURCES)
while(STRATAVUE_FUZZ_ENTRY_POINTS)
    list(POP_FRONT STRATAVUE_FUZZ_ENTRY_POINTS reader entry_point)
    set(source ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${reader}.cpp)
    set_source_files_properties(${source} PROPERTIES
        COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=${entry_point})
    list(APPEND STRATAVUE_FUZZ_SOURCES ${source})
endwhile()
stratavue_add_test(test_fuzz_inputs SOURCES test_fuzz_inputs.cpp ${STRATAVUE_FUZZ_SOURCES}
    LIBS stratavue_formats)

