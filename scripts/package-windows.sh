#!/usr/bin/env bash
# Cross-builds the window and the survey command for 64-bit Windows (Qt for
# Windows is built first when its cache is cold) and writes two files into
# OUTDIR:
#
#   stratavue-<version>-windows-x86_64.zip        one folder, Stratavue, that
#       runs wherever it is unzipped and keeps its settings beside the programs;
#   stratavue-<version>-windows-x86_64-setup.exe  the installer, made with
#       Debian's makensis (scripts/windows-installer.nsi): for one user, no
#       administrator, settings in %APPDATA%\Stratavue.
#
# The programs and DLLs of both are stripped of their debugging sections.
# Prints the two paths.
#
#   package-windows.sh OUTDIR
#   STRATAVUE_WINDOWS_BUILD  the build folder (default build-windows in the clone)
#   STRATAVUE_JOBS           parallel build jobs (default: the number of cores)
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out_dir=$(mkdir -p "$1" && cd "$1" && pwd)
build_dir=${STRATAVUE_WINDOWS_BUILD:-$source_dir/build-windows}
jobs=${STRATAVUE_JOBS:-$(nproc)}
source "$source_dir/scripts/setup-deps.sh"
stratavue_install_packages nsis

"$source_dir/scripts/configure-windows.sh" "$build_dir" >&2
# Only what the folder holds: a build folder that has the tests too is reused as it is.
cmake --build "$build_dir" -j "$jobs" --target stratavue stratavue-survey program_data >&2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
program="$stage/Stratavue"
cmake --install "$build_dir" --prefix "$program" >/dev/null
find "$program" -type f \( -name '*.dll' -o -name '*.exe' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

zip="$out_dir/stratavue-$version-windows-x86_64.zip"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip Stratavue)

# The uninstaller removes the files of this folder and then its folders,
# deepest first, each only once it is empty.
uninstall="$stage/uninstall.nsh"
{
    (cd "$program" && find . -type f | sort) | sed -e 's|^\./||' -e 's|/|\\|g' \
        -e 's|.*|    Delete "$INSTDIR\\&"|'
    (cd "$program" && find . -mindepth 1 -type d | sort -r) | sed -e 's|^\./||' -e 's|/|\\|g' \
        -e 's|.*|    RMDir "$INSTDIR\\&"|'
} >"$uninstall"
setup="$out_dir/stratavue-$version-windows-x86_64-setup.exe"
rm -f "$setup"
makensis -V2 -DVERSION="$version" -DPROGRAM="$program" -DUNINSTALL="$uninstall" \
    -DMARKER="$source_dir/data/settings-per-user" -DOUTFILE="$setup" \
    "$source_dir/scripts/windows-installer.nsi" >&2
echo "$zip"
echo "$setup"
