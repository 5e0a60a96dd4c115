# Tests of the PSD reader.
stratavue_add_test(test_psd_reader SOURCES test_psd_reader.cpp support/allocation_probe.cpp
    LIBS stratavue_formats stratavue_psd_writer)
# What the reader gives beyond the top-level entries when asked.
stratavue_add_test(test_psd_details SOURCES test_psd_details.cpp
    LIBS stratavue_formats stratavue_psd_writer)
# Tests of the preview reader: embedded thumbnails and composite images.
stratavue_add_test(test_psd_preview SOURCES test_psd_preview.cpp support/allocation_probe.cpp
    LIBS stratavue_formats stratavue_psd_writer)

# Every fuzz seed and crash reproducer against its listed outcome, with the fuzz
# targets' own checks built in under names of their own.
set(STRATAVUE_FUZZ_ENTRY_POINTS psd stratavueFuzzPsd preview stratavueFuzzPreview
    ini stratavueFuzzIni mo stratavueFuzzMo profile stratavueFuzzProfile)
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

# Without the corpus, the tests that read it skip in a clone but fail in CI.
foreach(ci false true)
    add_test(NAME test_corpus_absent_ci_${ci} COMMAND test_psd_reader corpus truncatedCorpusFiles)
    set_tests_properties(test_corpus_absent_ci_${ci} PROPERTIES
        ENVIRONMENT "${STRATAVUE_TEST_ENVIRONMENT};CI=${ci};STRATAVUE_CORPUS_DIR=${CMAKE_CURRENT_BINARY_DIR}/no-corpus")
endforeach()
set_tests_properties(test_corpus_absent_ci_false PROPERTIES
    PASS_REGULAR_EXPRESSION "SKIP   : PsdReaderTest::corpus\\(corpus missing\\) PSD corpus not found"
    FAIL_REGULAR_EXPRESSION "FAIL!")
set_tests_properties(test_corpus_absent_ci_true PROPERTIES
    PASS_REGULAR_EXPRESSION "FAIL!  : PsdReaderTest::corpus\\(corpus missing\\) PSD corpus not found at .* \\(required when CI=true\\)")

# The details of every corpus document against psd-tools, an independent reader;
# each difference is explained in psd_tools_differences.tsv. Skips without
# psd-tools or the corpus, and fails instead in CI. A cross-built command
# cannot run beside psd-tools; windows-check.sh compares it with this one.
find_program(STRATAVUE_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(STRATAVUE_SYSTEM_PYTHON AND NOT CMAKE_CROSSCOMPILING)
    add_test(NAME test_details_against_psd_tools
        COMMAND ${STRATAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/psd_tools_check.py
            $<TARGET_FILE:stratavue-survey> ${STRATAVUE_CORPUS_DIR}
            ${CMAKE_CURRENT_SOURCE_DIR}/psd_tools_differences.tsv)
    set_tests_properties(test_details_against_psd_tools PROPERTIES
        SKIP_RETURN_CODE 77 ENVIRONMENT "${STRATAVUE_TEST_ENVIRONMENT}")
endif()
