#!/usr/bin/env bash
# Starts the packaged window as a person on Windows does: the zip unpacked
# under a folder whose name has a space and Japanese characters, stratavue.exe
# started from there under Wine with Qt's real `windows` platform on a virtual
# X display. Checks that the folder is complete and its survey command runs,
# that the window opens and rewrites config.ini beside it as the Linux program
# does, and that "Launch", pressed from the keyboard, fills the table from a
# folder with a Japanese name: the rows, selected and copied with Ctrl+A and
# Ctrl+C, name the documents by their Windows paths. Nothing but config.ini
# changes in the program folder, and nothing is written to the user's
# %APPDATA%\Stratavue: the zip keeps its settings beside the programs.
#
#   windows-start-check.sh <zip> <folder of documents>
#   WINEPREFIX  the Wine prefix to use (default: a new one, removed afterwards)
#   STRATAVUE_FIRST_DISPLAY  the first X display number tried (default 70)
#
# Every wait is for a state, never for a time; the limit only turns a hang
# into a failure.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$source_dir/scripts/setup-deps.sh"
zip=$(realpath "$1")
documents=$(realpath "$2")
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "windows-start-check: $*" >&2
    if [ -f "$work/program.log" ]; then
        echo "The program's output:" >&2
        cat "$work/program.log" >&2
    fi
    # What the last copy brought, to tell rows of another folder, no rows and
    # no copy at all apart.
    if [ -f "$work/clipboard" ]; then
        echo "The clipboard's first lines ($(wc -l <"$work/clipboard") in all):" >&2
        head -n 5 "$work/clipboard" >&2
    fi
    exit 1
}

# The zip's folder, unpacked where a person might put it.
parent="$work/Program Files 日本語"
mkdir -p "$parent"
(cd "$parent" && cmake -E tar xf "$zip")
program="$parent/Stratavue"
for file in stratavue.exe stratavue-survey.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll translations/qtbase_ja.qm \
    config.ini style.qss locales/en/LC_MESSAGES/Stratavue.mo locales/ja/LC_MESSAGES/Stratavue.mo; do
    [ -f "$program/$file" ] || fail "the zip has no Stratavue/$file"
done

# The documents in a folder with a Japanese name.
folder="$work/日本語 フォルダー"
mkdir -p "$folder/下の階層"
cp "$documents"/*.psd "$folder/下の階層/"
count=$(ls "$documents"/*.psd | wc -l)

# A virtual display. Wine is given it from its first start on: a Wine started
# without a display keeps a 1024 x 768 desktop while its server runs.
stratavue_start_xvfb "$work" 1600x900x24
xvfb_pid=$stratavue_xvfb_pid
unset QT_QPA_PLATFORM WINEQT_QPA_PLATFORM

export WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEPREFIX=${WINEPREFIX:-$work/wine-prefix}
# A server left from a start without the display would be reused.
wineserver -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Preparing a Wine prefix..."
    wineboot --init >/dev/null 2>&1
fi
# Wine has no Windows fonts: the Japanese face the program asks for first
# stands for a Japanese face of this machine, as it would on Windows.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Yu Gothic UI' /t REG_SZ \
    /d 'Noto Sans CJK JP' /f >/dev/null 2>&1
windows_folder=$(winepath -w "$folder" 2>/dev/null)

rows=$(wine "$program/stratavue-survey.exe" --format tsv "$windows_folder" 2>"$work/survey.err") \
    || fail "the packaged stratavue-survey.exe failed: $(cat "$work/survey.err")"
[ "$(printf '%s\n' "$rows" | tail -n +2 | wc -l)" -eq "$count" ] \
    || fail "stratavue-survey.exe listed other rows than the $count documents: $rows"
# The window's colour filter, all ticked at start, lists every colour mode but
# Indexed (2) and Lab (9).
shown=$(printf '%s\n' "$rows" | awk -F'\t' '{ sub(/\r$/, "") } NR > 1 && $6 !~ /^(2|9)$/' | wc -l)
[ "$shown" -gt 0 ] || fail "no document in a colour mode that the window lists at start"

printf '[Default]\nsoft_lang=ja\ncurrent_folder=%s\n' "$windows_folder" >"$program/config.ini"
printf '[Default]\nsoft_lang = ja\ncurrent_folder = %s\n\n' "$windows_folder" >"$work/config.expected"

(cd "$program" && find . | sort) >"$work/files.before"

(cd "$work" && exec wine "$program/stratavue.exe" >"$work/program.log" 2>&1) &
program_pid=$!
# Ended by the clean-up, with no word from the shell about it.
disown "$program_pid"
running() { kill -0 "$program_pid" 2>/dev/null || fail "the program ended on its own"; }

rewritten() { running && cmp -s "$program/config.ini" "$work/config.expected"; }
stratavue_wait_for "config.ini rewritten at start" rewritten
window_shown() {
    running && window=$(xdotool search --onlyvisible --class 'stratavue.exe' 2>/dev/null | head -n 1) \
        && [ -n "$window" ]
}
stratavue_wait_for "the window" window_shown

# "Launch" from the keyboard: the window starts with "Select Folder" focused,
# and "Launch" comes next.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Tab space
# Then a click into the results view, every row selected and copied. A click
# that a survey's progress window keeps from the view, or a copy before the rows
# are there, is simply done again.
expected_path="${windows_folder}\\下の階層\\"
copied() {
    running || return 1
    # The clicks go at least a second apart: two within the double-click time
    # would open the document under the pointer, should the rows reach down
    # there, and the box saying it cannot be opened would take every copy after.
    sleep 1
    xdotool mousemove --window "$window" 200 700 click 1 key --clearmodifiers ctrl+a ctrl+c
    xclip -selection clipboard -o >"$work/clipboard" 2>/dev/null || return 1
    [ "$(grep -cF "$expected_path" "$work/clipboard")" -eq "$shown" ]
}
stratavue_wait_for "the table filled from $windows_folder and copied" copied
(cd "$program" && find . | sort) >"$work/files.after"
diff "$work/files.before" "$work/files.after" >&2 \
    || fail "the program folder changed beyond config.ini (< before, > after)"
# The zip is portable: nothing of it in the user's own folders.
appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -n "$appdata" ] && [ ! -e "$appdata/Stratavue" ] \
    || fail "the program from the zip made $appdata/Stratavue"
echo "The packaged window started from \"$program\", rewrote config.ini and listed $shown" \
    "of the $count documents in \"$windows_folder\" (the rest in colour modes it does not list)."
