#!/usr/bin/env bash
# Builds Qt 6.4.2 for 64-bit Windows from Debian's own qt6-base source with
# mingw-w64, against Debian's host tools (moc, rcc, uic), and installs it into
# a cache folder outside the clone. Only what the window uses is built: Core,
# Gui, Widgets and Test, the platform plugins, the image plugins and the
# bundled third-party libraries. A stamp in the folder records the version and
# the options; later runs reuse the folder while the stamp matches and rebuild
# it when it does not.
#
# Ends by printing the installed folder on standard output; everything else,
# the installing of packages and the build, goes to standard error. Scripts
# take the folder from stratavue_qt_windows_prefix (setup-deps.sh) instead.
#
#   STRATAVUE_QT_WINDOWS  the folder to install into
#                         (default ~/.cache/stratavue/qt-6.4.2-windows-x86_64)
#   STRATAVUE_JOBS        parallel build jobs (default: the number of cores)
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$source_dir/scripts/setup-deps.sh"
exec 3>&1 1>&2

qt_version=$stratavue_qt_windows_version
prefix=$(stratavue_qt_windows_prefix)
jobs=${STRATAVUE_JOBS:-$(nproc)}
toolchain=$source_dir/cmake/toolchains/mingw-w64-x86_64.cmake

# OpenGL, and with it the choice between OpenGL drivers at run time, is off:
# the window draws with the raster engine. The wintab headers for pen tablets
# are not in Debian's source, so tablet events are off too.
options=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_libpng=OFF -DFEATURE_system_libjpeg=OFF
    -DFEATURE_system_doubleconversion=OFF
)

stratavue_install_deps "${stratavue_windows_packages[@]}"
host_tools=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
compiler=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
stamp="qt $qt_version; host tools $host_tools; mingw-w64 g++ $compiler; ${options[*]}"
if [ -f "$prefix/stratavue-stamp" ] && [ "$(cat "$prefix/stratavue-stamp")" = "$stamp" ]; then
    echo "$prefix" >&3
    exit 0
fi

echo "Building Qt $qt_version for Windows into $prefix (the first time only)..."
started=$SECONDS

stratavue_enable_deb_src qt6-base "$qt_version"

# The build folder outlives a failed or interrupted build, so that the next
# run with the same stamp goes on from where it stopped.
work="$prefix.build"
rm -rf "$prefix"
if [ ! -f "$work/stratavue-stamp" ] || [ "$(cat "$work/stratavue-stamp")" != "$stamp" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    # Only the upstream archive: Debian's patches are for its Linux build.
    (cd "$work" && apt-get source --download-only --tar-only -qq "qt6-base" >/dev/null)
    archive=$(ls "$work"/qt6-base_"$qt_version"+*.orig.tar.xz 2>/dev/null | head -n 1)
    if [ -z "$archive" ]; then
        echo "Debian's qt6-base source is not Qt $qt_version:" "$work"/*
        exit 1
    fi
    tar -xf "$archive" -C "$work"
    rm "$archive"
    echo "$stamp" >"$work/stratavue-stamp"
fi

cmake -S "$work/qtbase-everywhere-src-$qt_version" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake" \
    "${options[@]}"
cmake --build "$work/build" -j "$jobs"
cmake --install "$work/build"
# Like Qt's own MinGW packages, the folder runs as it is: Qt's DLLs find the
# MinGW runtime beside them, and Qt's Japanese texts (the same file on every
# system) are where Qt looks for them.
for runtime in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$(x86_64-w64-mingw32-g++-posix -print-file-name="$runtime")" "$prefix/bin/"
done
mkdir -p "$prefix/translations"
cp /usr/share/qt6/translations/qtbase_ja.qm "$prefix/translations/"
echo "$stamp" >"$prefix/stratavue-stamp"
rm -rf "$work"
echo "Qt $qt_version for Windows built in $(((SECONDS - started + 30) / 60)) minutes."
echo "$prefix" >&3
