# `cmake --install <build> --prefix <dir>`: a self-contained program folder,
# <dir>/lib/stratavue, holding the window with config.ini, style.qss and
# locales/ beside it (where it looks for them) and the survey command with the
# profiles it knows by id in profiles/; links to both in <dir>/bin; a desktop
# entry and an icon under <dir>/share, so that with --prefix ~/.local the
# program appears in the desktop's menu.

set(STRATAVUE_INSTALL_FOLDER lib/stratavue)

install(TARGETS stratavue stratavue-survey RUNTIME DESTINATION ${STRATAVUE_INSTALL_FOLDER})
install(FILES ${STRATAVUE_PROGRAM_DIR}/style.qss DESTINATION ${STRATAVUE_INSTALL_FOLDER})
install(DIRECTORY ${STRATAVUE_PROGRAM_DIR}/locales DESTINATION ${STRATAVUE_INSTALL_FOLDER})
install(FILES ${STRATAVUE_PROFILES} DESTINATION ${STRATAVUE_INSTALL_FOLDER}/profiles)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/stratavue.svg
    DESTINATION share/icons/hicolor/scalable/apps)

install(CODE "
    set(PROGRAM_FOLDER \"${STRATAVUE_INSTALL_FOLDER}\")
    set(SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
    set(WORK_DIR \"${CMAKE_BINARY_DIR}/install-work\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)

# Links rather than copies: each program finds its data beside its real path.
install(CODE "
    set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${_bin}\")
    foreach(_name stratavue stratavue-survey)
        message(STATUS \"Linking: \${_bin}/\${_name}\")
        file(CREATE_LINK \"../${STRATAVUE_INSTALL_FOLDER}/\${_name}\" \"\${_bin}/\${_name}\" SYMBOLIC)
    endforeach()
")
