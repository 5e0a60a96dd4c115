#!/usr/bin/env bash
# Installs the Debian packages that building and testing Stratavue need, when
# any is missing. Sourced by run.sh and test.sh.
set -euo pipefail

stratavue_packages=(
    build-essential cmake ninja-build pkg-config gettext
    qt6-base-dev libgl-dev qt6-translations-l10n libxcb1-dev liburing-dev
    clang clang-format clang-tidy libclang-rt-dev git
    libimage-exiftool-perl desktop-file-utils
    stress-ng python3-psd-tools python3-jsonschema libxml2-utils
    fonts-noto-cjk
    # A virtual X screen with a real window manager, for the tests of the
    # window's frame (tests/with_window_manager.sh).
    xvfb openbox x11-utils
)

# The Windows cross-build (Qt for Windows is built from Debian's source) and
# Wine on a virtual display, which only the test and packaging scripts need.
stratavue_windows_packages=(g++-mingw-w64-x86-64-posix xz-utils wine wine64 xdotool xclip)

# stratavue_install_deps [more packages...]
stratavue_install_deps() {
    local missing=()
    local package
    for package in "${stratavue_packages[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
