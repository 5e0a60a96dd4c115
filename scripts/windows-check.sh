#!/usr/bin/env bash
# Cross-builds Stratavue for Windows with mingw-w64 against the Qt for Windows
# of scripts/build-qt-windows.sh (built first when its cache is cold), runs
# every test of that build under Wine (the window's with the offscreen
# platform), and runs stratavue-survey on the shared corpus under Wine: its
# JSON, exit status and stderr must match the Linux build's, apart from the
# path separator and the order in which each system lists a folder.
#
#   windows-check.sh <build dir> <Linux stratavue-survey> [corpus folder]
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(mkdir -p "$1" && cd "$1" && pwd)
linux_survey=$2
corpus=${3:-$source_dir/../shared/psd-corpus}
jobs=${STRATAVUE_JOBS:-$(nproc)}

"$source_dir/scripts/configure-windows.sh" "$build_dir" -DSTRATAVUE_WERROR=ON
cmake --build "$build_dir" -j "$jobs"

# A prefix of its own, made once: the first start of Wine takes a while.
# Wine turns the arguments' bytes into wide characters by the locale.
export WINEPREFIX="$build_dir/wine-prefix" WINEDEBUG=-all LC_ALL=C.UTF-8
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Preparing a Wine prefix..."
    wineboot --init >/dev/null 2>&1
fi
# One at a time: Wine processes starting together race for its server.
ctest --test-dir "$build_dir" --output-on-failure

if [ ! -d "$corpus" ]; then
    # CI always has the corpus; elsewhere a clone may lack it.
    if [ "${CI:-}" = true ]; then
        echo "No corpus at $corpus (required when CI=true)."
        exit 1
    fi
    echo "No corpus at $corpus: the comparison with the Linux build is skipped."
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Names in a script beyond the code page, given on the command line and found
# by the walk.
japanese="$work/日本語 フォルダー"
mkdir -p "$japanese/下の階層"
cp "$corpus/layer-name-emoji.psd" "$japanese/下の階層/絵文字 レイヤー.psd"
set +e
"$linux_survey" --format json "$corpus" "$japanese" >"$work/linux.json" 2>"$work/linux.err"
linux_status=$?
wine "$build_dir/program/stratavue-survey.exe" --format json "$corpus" "$japanese" \
    >"$work/windows.json" 2>"$work/windows.err"
windows_status=$?
set -e

# One object per line: drop the array's brackets and the separating commas,
# spell the Windows separator (\\ inside a JSON string) as /, and sort.
normalise() {
    sed -e 's/\\\\/\//g' -e 's/},$/}/' "$1" | grep -v '^[][]$' | sort
}
status=0
if [ "$linux_status" != "$windows_status" ]; then
    echo "Exit status: Linux $linux_status, Windows $windows_status"
    status=1
fi
if ! diff <(normalise "$work/linux.json") <(normalise "$work/windows.json"); then
    echo "The JSON of the two builds differs (< Linux, > Windows)."
    status=1
fi
if ! diff <(sed 's/\\/\//g' "$work/linux.err" | sort) <(sed 's/\\/\//g' "$work/windows.err" | sort); then
    echo "The reports of unreadable documents differ (< Linux, > Windows)."
    status=1
fi
documents=$(normalise "$work/linux.json" | wc -l)
if [ "$documents" -eq 0 ] || ! grep -q '"name":"絵文字 レイヤー.psd"' "$work/windows.json"; then
    echo "A document is missing from the lists."
    status=1
fi
[ "$status" -eq 0 ] && echo "Windows and Linux builds agree on $documents documents."
exit "$status"
