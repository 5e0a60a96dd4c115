# The Windows installer, made by scripts/package-windows.sh with Debian's
# makensis. It installs for the user who runs it, without administrator
# rights: the program folder into %LOCALAPPDATA%\Programs\Stratavue, a
# Start-menu entry, and an entry in "Apps & features" that starts the
# uninstaller. The folder gets settings-per-user beside the programs, so each
# user's settings live in %APPDATA%\Stratavue; the uninstaller leaves them
# there. /S installs (and uninstalls) silently.
#
#   makensis -DVERSION=<x.y.z> -DPROGRAM=<program folder> -DUNINSTALL=<list> \
#            -DMARKER=<settings-per-user> -DOUTFILE=<setup.exe> windows-installer.nsi
#
# UNINSTALL names a file of the uninstaller's commands for the program folder's
# files and folders, written from the same folder, so that it removes what was
# installed and nothing else of a folder the user may have chosen.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Stratavue"

Name "Stratavue"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Stratavue"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Stratavue"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Stratavue ${VERSION} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "© 2026 the Stratavue developers"

!define MUI_FINISHPAGE_RUN "$INSTDIR\stratavue.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
# The language of the system's interface, English otherwise.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "Stratavue"
    SetOutPath "$INSTDIR"
    File /r "${PROGRAM}\*"
    File "/oname=settings-per-user" "${MARKER}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\Stratavue.lnk" "$INSTDIR\stratavue.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Stratavue"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Stratavue developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://stratavue.example.org"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\stratavue.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    !include "${UNINSTALL}"
    Delete "$INSTDIR\settings-per-user"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Stratavue.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
