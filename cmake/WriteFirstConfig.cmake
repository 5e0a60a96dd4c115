# Writes the first settings file of a build tree; never touches an existing one.
if(EXISTS "${DESTINATION}")
    return()
endif()
file(READ "${SOURCE}" _text)
# A literal percent sign in the folder name must be written as "%%".
string(REPLACE "%" "%%" _folder "${SAMPLES}")
string(REGEX REPLACE "current_folder = [^\n]*" "current_folder = ${_folder}" _text "${_text}")
file(WRITE "${DESTINATION}" "${_text}")
