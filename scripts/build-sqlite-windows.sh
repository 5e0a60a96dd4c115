#!/usr/bin/env bash
# Builds SQLite for 64-bit Windows from Debian's own sqlite3 source, with
# Debian's patches, as a static library for mingw-w64, and installs it into a
# cache folder outside the clone (include/sqlite3.h, lib/libsqlite3.a). The
# amalgamation is generated from the source with the host's compiler and Tcl,
# then compiled with the cross compiler. A stamp in the folder records the
# version and the options; later runs reuse the folder while the stamp
# matches and rebuild it when it does not.
#
# Ends by printing the installed folder on standard output; everything else,
# the installing of packages and the build, goes to standard error. Scripts
# take the folder from stratavue_sqlite_windows_prefix (setup-deps.sh) instead.
#
#   STRATAVUE_SQLITE_WINDOWS  the folder to install into
#                             (default ~/.cache/stratavue/sqlite-VERSION-windows-x86_64)
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$source_dir/scripts/setup-deps.sh"
exec 3>&1 1>&2
stratavue_install_deps "${stratavue_windows_packages[@]}"

# The same release as the Linux build's libsqlite3-dev.
version=$(dpkg-query -W -f='${Version}' libsqlite3-dev)
upstream=${version%%-*}
prefix=$(stratavue_sqlite_windows_prefix)
# As Debian builds its own library, less what the program has no use for.
options=(-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_WAL_SYNCHRONOUS=1 -DSQLITE_OMIT_LOAD_EXTENSION
    -DSQLITE_DQS=0 -DSQLITE_WIN32_MALLOC)
compiler=$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix 2>/dev/null || echo unknown)
stamp="sqlite3 $version; mingw-w64 gcc $compiler; ${options[*]}"
if [ -f "$prefix/stratavue-stamp" ] && [ "$(cat "$prefix/stratavue-stamp")" = "$stamp" ]; then
    echo "$prefix" >&3
    exit 0
fi

echo "Building SQLite $upstream for Windows into $prefix (the first time only)..."
stratavue_enable_deb_src sqlite3 "$version"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Debian's patches (its security fixes among them) are applied on unpacking.
(cd "$work" && apt-get source -qq "sqlite3=$version" >/dev/null)
tree=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'sqlite3-*' | head -n 1)
[ -n "$tree" ] || { echo "Debian's sqlite3 source did not unpack into $work"; exit 1; }
mkdir -p "$work/host"
(cd "$work/host" && "$tree/configure" --quiet >/dev/null && make -s sqlite3.c >/dev/null)
rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"
x86_64-w64-mingw32-gcc-posix "${options[@]}" -c "$work/host/sqlite3.c" -o "$work/sqlite3.o"
x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
cp "$work/host/sqlite3.h" "$prefix/include/"
cp "$tree/LICENSE.md" "$prefix/" 2>/dev/null || true
echo "$stamp" >"$prefix/stratavue-stamp"
echo "SQLite $upstream for Windows built."
echo "$prefix" >&3
