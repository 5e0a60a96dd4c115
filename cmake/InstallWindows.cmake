# `cmake --install <build> --prefix <folder>` on Windows: a self-contained
# program folder that runs wherever it is put. The two programs with
# config.ini, style.qss and locales/ beside them (where they look for them),
# Qt's DLLs, the plugins the window loads in the folders Qt looks in beside
# the program, Qt's own Japanese texts, and the MinGW runtime that Qt's DLLs
# are built against. The programs themselves carry the runtime inside.

install(TARGETS stratavue stratavue-survey RUNTIME DESTINATION .)
install(FILES ${STRATAVUE_PROGRAM_DIR}/style.qss DESTINATION .)
install(DIRECTORY ${STRATAVUE_PROGRAM_DIR}/locales DESTINATION .)
install(FILES ${STRATAVUE_PROFILES} DESTINATION profiles)

install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
    DESTINATION .)
# The platform itself, the native look of the widgets, and the decoder of the
# JPEG thumbnails that the tooltip shows.
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
install(FILES $<TARGET_FILE:Qt6::QJpegPlugin> DESTINATION imageformats)
# Qt finds its texts in translations/ of the program folder when its DLLs lie
# beside the program.
install(FILES ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}/qtbase_ja.qm
    DESTINATION translations)

foreach(_runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_runtime}
        OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
        message(FATAL_ERROR "The MinGW runtime's ${_runtime} was not found")
    endif()
    install(FILES ${_path} DESTINATION .)
endforeach()

# The first settings file; a new install over an old folder keeps the user's.
install(CODE "
    set(_config \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/config.ini\")
    if(EXISTS \"\${_config}\")
        message(STATUS \"Kept: \${_config}\")
    else()
        file(INSTALL \"${PROJECT_SOURCE_DIR}/data/config.ini\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
    endif()
")
