# Lays the program directory out in the build tree, so the program runs from
# there: the executable with config.ini, style.qss, locales/ and samples/.

find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

set(_program_files)

# Catalogues: data/locales/<code>/Stratavue.po -> locales/<code>/LC_MESSAGES/Stratavue.mo
file(GLOB _po_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/locales/*/Stratavue.po)
foreach(_po ${_po_files})
    get_filename_component(_language_dir ${_po} DIRECTORY)
    get_filename_component(_language ${_language_dir} NAME)
    set(_mo ${STRATAVUE_PROGRAM_DIR}/locales/${_language}/LC_MESSAGES/Stratavue.mo)
    add_custom_command(OUTPUT ${_mo}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${STRATAVUE_PROGRAM_DIR}/locales/${_language}/LC_MESSAGES
        COMMAND ${MSGFMT_EXECUTABLE} --check -o ${_mo} ${_po}
        DEPENDS ${_po}
        COMMENT "Compiling the ${_language} catalogue"
        VERBATIM)
    list(APPEND _program_files ${_mo})
endforeach()

add_custom_command(OUTPUT ${STRATAVUE_PROGRAM_DIR}/style.qss
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/style.qss ${STRATAVUE_PROGRAM_DIR}/style.qss
    DEPENDS ${PROJECT_SOURCE_DIR}/data/style.qss
    VERBATIM)
list(APPEND _program_files ${STRATAVUE_PROGRAM_DIR}/style.qss)

# Sample documents, written by the project's own PSD writer.
add_executable(make_samples tools/make_samples.cpp)
target_link_libraries(make_samples PRIVATE stratavue_psd_writer)
add_custom_command(OUTPUT ${STRATAVUE_PROGRAM_DIR}/samples/.written
    COMMAND make_samples ${STRATAVUE_PROGRAM_DIR}/samples
    COMMAND ${CMAKE_COMMAND} -E touch ${STRATAVUE_PROGRAM_DIR}/samples/.written
    DEPENDS make_samples
    COMMENT "Writing the sample documents"
    VERBATIM)
list(APPEND _program_files ${STRATAVUE_PROGRAM_DIR}/samples/.written)

add_custom_target(program_data ALL DEPENDS ${_program_files})

# The settings file is the user's once it exists: a rebuild writes it only
# when it is missing, naming the samples so a first "Launch" shows rows.
add_custom_target(program_config ALL
    COMMAND ${CMAKE_COMMAND}
        -DSOURCE=${PROJECT_SOURCE_DIR}/data/config.ini
        -DDESTINATION=${STRATAVUE_PROGRAM_DIR}/config.ini
        -DSAMPLES=${STRATAVUE_PROGRAM_DIR}/samples
        -P ${PROJECT_SOURCE_DIR}/cmake/WriteFirstConfig.cmake
    VERBATIM)

add_dependencies(stratavue program_data program_config)
