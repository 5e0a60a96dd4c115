# Run by `cmake --install`: writes the desktop entry with the absolute path of
# the installed program, which only the install step knows (--prefix may
# change it), and lays down the first settings file when there is none, so a
# reinstall keeps the user's language and folder.
#
# cmake -DPROGRAM_FOLDER=<folder below the prefix> -DSOURCE_DIR=<repository>
#       -DWORK_DIR=<scratch dir> -P InstallDesktopEntry.cmake

set(_program "${CMAKE_INSTALL_PREFIX}/${PROGRAM_FOLDER}/stratavue")

# Exec is quoted, so a prefix with spaces works; inside the quotes the entry
# format wants \ " ` $ escaped, and its string escaping doubles each backslash.
# % starts a field code.
string(REPLACE "\\" "\\\\\\\\" _quoted "${_program}")
string(REPLACE "\"" "\\\\\"" _quoted "${_quoted}")
string(REPLACE "`" "\\\\`" _quoted "${_quoted}")
string(REPLACE "$" "\\\\$" _quoted "${_quoted}")
string(REPLACE "%" "%%" _quoted "${_quoted}")
set(STRATAVUE_EXEC "\"${_quoted}\"")
string(REPLACE "\\" "\\\\" STRATAVUE_TRY_EXEC "${_program}")
configure_file("${SOURCE_DIR}/data/desktop/stratavue.desktop.in" "${WORK_DIR}/stratavue.desktop" @ONLY)
file(INSTALL "${WORK_DIR}/stratavue.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")

set(_config "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${PROGRAM_FOLDER}/config.ini")
if(EXISTS "${_config}")
    message(STATUS "Kept: ${_config}")
else()
    file(INSTALL "${SOURCE_DIR}/data/config.ini" DESTINATION "${CMAKE_INSTALL_PREFIX}/${PROGRAM_FOLDER}")
endif()
