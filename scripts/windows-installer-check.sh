#!/usr/bin/env bash
# Runs the Windows installer as a person on Windows does, under Wine in a
# fresh prefix, silently (/S), and checks what it did: the program folder in
# %LOCALAPPDATA%\Programs\Stratavue with its programs and DLLs stripped, the
# Start-menu entry, and the "Apps & features" entry that names the
# uninstaller. The installed survey command lists a folder of documents; the
# installed window opens with Qt's real `windows` platform on a virtual X
# display, with the user's settings in %APPDATA%\Stratavue\config.ini, made
# from the program folder's, and the program folder left as installed. Then
# the uninstaller, silently: the folder and both entries go, the user's
# settings stay.
#
#   windows-installer-check.sh <setup.exe> <folder of documents>
#   STRATAVUE_FIRST_DISPLAY  the first X display number tried (default 70)
#
# Every wait is for a state, never for a time; the limit only turns a hang
# into a failure.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$source_dir/scripts/setup-deps.sh"
setup=$(realpath "$1")
documents=$(realpath "$2")
work=$(mktemp -d)
xvfb_pid=""
export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all LC_ALL=C.UTF-8
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "windows-installer-check: $*" >&2
    if [ -f "$work/program.log" ]; then
        echo "The program's output:" >&2
        cat "$work/program.log" >&2
    fi
    exit 1
}

# The display first: a Wine started without one keeps a small desktop while
# its server runs.
stratavue_start_xvfb "$work" 1600x900x24
xvfb_pid=$stratavue_xvfb_pid
unset QT_QPA_PLATFORM WINEQT_QPA_PLATFORM

echo "Preparing a fresh Wine prefix..."
wineboot --init >/dev/null 2>&1
# This user's folders, as the prefix names them.
windows_folder() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
windows_program="$(windows_folder LOCALAPPDATA)\Programs\Stratavue"
windows_settings="$(windows_folder APPDATA)\Stratavue\config.ini"
program=$(winepath -u "$windows_program" 2>/dev/null)
settings=$(winepath -u "$windows_settings" 2>/dev/null)
shortcut=$(winepath -u "$(windows_folder APPDATA)\Microsoft\Windows\Start Menu\Programs\Stratavue.lnk" 2>/dev/null)
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Stratavue'

wine "$setup" /S || fail "the installer failed"

for file in stratavue.exe stratavue-survey.exe uninstall.exe settings-per-user config.ini style.qss \
    Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll translations/qtbase_ja.qm \
    locales/ja/LC_MESSAGES/Stratavue.mo profiles/live2d.ini; do
    [ -f "$program/$file" ] || fail "the installer put no $file into $program"
done
while IFS= read -r -d '' binary; do
    [ "$(basename "$binary")" = uninstall.exe ] && continue
    ! x86_64-w64-mingw32-objdump -h "$binary" | grep -q '\.debug' || fail "$binary is not stripped"
done < <(find "$program" -type f \( -name '*.dll' -o -name '*.exe' \) -print0)
[ -f "$shortcut" ] || fail "no Start-menu entry"
wine reg query "$key" >"$work/entry" 2>/dev/null || fail "no entry in Apps & features"
# value_of NAME: the data of a value of the entry, as reg prints it.
value_of() {
    awk -v name="$1" '{ sub(/\r$/, "") } $1 == name { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print }' "$work/entry"
}
for pair in "DisplayName=Stratavue" "InstallLocation=$windows_program" \
    "UninstallString=\"$windows_program\\uninstall.exe\"" \
    "QuietUninstallString=\"$windows_program\\uninstall.exe\" /S"; do
    [ "$(value_of "${pair%%=*}")" = "${pair#*=}" ] \
        || fail "the Apps & features entry has no ${pair%%=*} of ${pair#*=}: $(cat "$work/entry")"
done

folder="$work/art"
mkdir "$folder"
cp "$documents"/*.psd "$folder/"
count=$(ls "$documents"/*.psd | wc -l)
rows=$(wine "$program/stratavue-survey.exe" --format tsv "$(winepath -w "$folder" 2>/dev/null)" \
    2>"$work/survey.err") || fail "the installed stratavue-survey.exe failed: $(cat "$work/survey.err")"
[ "$(printf '%s\n' "$rows" | tail -n +2 | wc -l)" -eq "$count" ] \
    || fail "the installed stratavue-survey.exe listed other rows than the $count documents: $rows"

(cd "$program" && find . -type f -exec md5sum {} + | sort -k 2) >"$work/files.before"
(cd "$work" && exec wine "$program/stratavue.exe" >"$work/program.log" 2>&1) &
program_pid=$!
disown "$program_pid"
window_shown() {
    kill -0 "$program_pid" 2>/dev/null || fail "the installed program ended on its own"
    [ -n "$(xdotool search --onlyvisible --class 'stratavue.exe' 2>/dev/null)" ]
}
stratavue_wait_for "the installed program's window" window_shown
# Written before the window is made.
cmp -s "$settings" "$program/config.ini" || fail "no settings of the user's made from the program folder's"
(cd "$program" && find . -type f -exec md5sum {} + | sort -k 2) >"$work/files.after"
diff "$work/files.before" "$work/files.after" >&2 || fail "the program folder changed (< before, > after)"
wineserver -k 2>/dev/null || true

# The uninstaller goes on from a copy of itself, and its first process ends at once.
wine "$program/uninstall.exe" /S || fail "the uninstaller failed"
uninstalled() {
    [ ! -e "$program" ] && [ ! -e "$shortcut" ] && ! wine reg query "$key" >/dev/null 2>&1
}
stratavue_wait_for "the program folder, the Start-menu entry and the Apps & features entry to go" uninstalled
[ -f "$settings" ] || fail "the uninstaller took the user's settings"
echo "The installer put Stratavue into \"$windows_program\" with its entries, the installed" \
    "window started with the user's settings in \"$windows_settings\", and the uninstaller" \
    "left only those."
