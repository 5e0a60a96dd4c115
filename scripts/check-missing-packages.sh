#!/usr/bin/env bash
# The Windows build configures as the first command on a machine that lacks
# the packages it needs, however much apt says while it installs them: on
# such a machine scripts/configure-windows.sh once took apt's words for Qt's
# folder. The machine is played by a dpkg-query that reports every package
# missing, and an apt-get and a sudo that talk on standard output, as apt
# does, and change nothing. Qt and SQLite for Windows must be in their caches
# already (scripts/build-qt-windows.sh, scripts/build-sqlite-windows.sh).
#
#   check-missing-packages.sh
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$source_dir/scripts/setup-deps.sh"
qt=$(stratavue_qt_windows_prefix)
[ -f "$qt/stratavue-stamp" ] || { echo "No Qt for Windows in $qt." >&2; exit 1; }
sqlite=$(stratavue_sqlite_windows_prefix)
[ -f "$sqlite/stratavue-stamp" ] || { echo "No SQLite for Windows in $sqlite." >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
real_dpkg_query=$(command -v dpkg-query)
cat >"$work/bin/dpkg-query" <<SHIM
#!/bin/sh
case "\$*" in
*'\${Status}'*) echo "unknown ok not-installed" ;;
*) exec "$real_dpkg_query" "\$@" ;;
esac
SHIM
cat >"$work/bin/apt-get" <<'SHIM'
#!/bin/sh
echo "Reading package lists... Done"
echo "Building dependency tree... Done"
echo "0 upgraded, 0 newly installed, 0 to remove and 0 not upgraded."
SHIM
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin"/*
export PATH="$work/bin:$PATH"

fail() {
    echo "check-missing-packages: $*" >&2
    exit 1
}

printed=$("$source_dir/scripts/build-qt-windows.sh" 2>"$work/qt.log")
[ "$printed" = "$qt" ] || fail "build-qt-windows.sh printed \"$printed\", not only $qt"
grep -q "Reading package lists" "$work/qt.log" || fail "the stand-in apt-get was not asked"
printed=$("$source_dir/scripts/build-sqlite-windows.sh" 2>"$work/sqlite.log")
[ "$printed" = "$sqlite" ] || fail "build-sqlite-windows.sh printed \"$printed\", not only $sqlite"

"$source_dir/scripts/configure-windows.sh" "$work/build" -DSTRATAVUE_BUILD_TESTS=OFF \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure-windows.sh failed"; }
grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$qt/lib/cmake/Qt6/qt.toolchain.cmake" "$work/build/CMakeCache.txt" \
    || grep -qxF "CMAKE_TOOLCHAIN_FILE:UNINITIALIZED=$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        "$work/build/CMakeCache.txt" || fail "the build was not configured with $qt's toolchain file"
grep -qxF "SQLite3_LIBRARY:FILEPATH=$sqlite/lib/libsqlite3.a" "$work/build/CMakeCache.txt" \
    || fail "the build was not configured with $sqlite's library"
echo "With every package reported missing and apt talking on standard output," \
    "the Windows build configured against $qt and $sqlite."
