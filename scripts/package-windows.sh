#!/usr/bin/env bash
# Cross-builds the window and the survey command for 64-bit Windows (Qt for
# Windows is built first when its cache is cold) and writes
# OUTDIR/stratavue-<version>-windows-x86_64.zip: one folder, Stratavue, that
# runs wherever it is unzipped.
#
#   package-windows.sh OUTDIR
#   STRATAVUE_WINDOWS_BUILD  the build folder (default build-windows in the clone)
#   STRATAVUE_JOBS           parallel build jobs (default: the number of cores)
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out_dir=$(mkdir -p "$1" && cd "$1" && pwd)
build_dir=${STRATAVUE_WINDOWS_BUILD:-$source_dir/build-windows}
jobs=${STRATAVUE_JOBS:-$(nproc)}

"$source_dir/scripts/configure-windows.sh" "$build_dir"
# Only what the folder holds: a build folder that has the tests too is reused as it is.
cmake --build "$build_dir" -j "$jobs" --target stratavue stratavue-survey program_data
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build_dir" --prefix "$stage/Stratavue" >/dev/null
zip="$out_dir/stratavue-$version-windows-x86_64.zip"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip Stratavue)
echo "$zip"
