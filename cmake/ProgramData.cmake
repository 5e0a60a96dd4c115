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

# Sample documents, written by the project's own PSD writer. It runs during
# the build, so a cross-build (for Windows) builds it for the building machine
# with that machine's own compiler.
if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(_host_tools ${CMAKE_BINARY_DIR}/host-tools)
    set(_make_samples ${_host_tools}/make_samples)
    ExternalProject_Add(host_tools
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools
        BINARY_DIR ${_host_tools}
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${_make_samples}
        INSTALL_COMMAND "")
    set(_make_samples_depends host_tools ${_make_samples})
else()
    add_executable(make_samples tools/make_samples.cpp)
    target_link_libraries(make_samples PRIVATE stratavue_psd_writer)
    set(_make_samples make_samples)
    set(_make_samples_depends make_samples)
endif()
add_custom_command(OUTPUT ${STRATAVUE_PROGRAM_DIR}/samples/.written
    COMMAND ${_make_samples} ${STRATAVUE_PROGRAM_DIR}/samples
    COMMAND ${CMAKE_COMMAND} -E touch ${STRATAVUE_PROGRAM_DIR}/samples/.written
    DEPENDS ${_make_samples_depends}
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
