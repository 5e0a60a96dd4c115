#!/usr/bin/env bash
# Configures a build of Stratavue for 64-bit Windows against the Qt for
# Windows that scripts/build-qt-windows.sh makes and the SQLite that
# scripts/build-sqlite-windows.sh makes (each made first when its cache is
# cold). Further arguments go to cmake.
#
#   configure-windows.sh <build dir> [cmake arguments...]
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$1
shift
source "$source_dir/scripts/setup-deps.sh"
# Their whole output goes to standard error: the folders are known without it.
"$source_dir/scripts/build-qt-windows.sh" >&2
"$source_dir/scripts/build-sqlite-windows.sh" >&2
qt=$(stratavue_qt_windows_prefix)
sqlite=$(stratavue_sqlite_windows_prefix)
# Qt's toolchain file finds that Qt and loads ours, which names the compilers.
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DSQLite3_INCLUDE_DIR="$sqlite/include" -DSQLite3_LIBRARY="$sqlite/lib/libsqlite3.a" \
    "$@"
