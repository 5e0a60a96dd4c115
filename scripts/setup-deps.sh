#!/usr/bin/env bash
# Installs the Debian packages that building, testing and packaging Stratavue
# need, when any is missing, and holds what the scripts share. Sourced by the
# scripts.
set -euo pipefail

stratavue_packages=(
    build-essential cmake ninja-build pkg-config gettext
    qt6-base-dev libgl-dev qt6-translations-l10n libxcb1-dev liburing-dev libsqlite3-dev
    clang clang-format clang-tidy libclang-rt-dev git
    libimage-exiftool-perl desktop-file-utils
    stress-ng python3-psd-tools python3-jsonschema libxml2-utils
    fonts-noto-cjk
    # The slow share of the benchmark and the tests (tools/slow_share).
    libfuse3-dev fuse3
    # A virtual X screen with a real window manager, for the tests of the
    # window's frame (tests/with_window_manager.sh).
    xvfb openbox x11-utils
)

# The Windows cross-build (Qt for Windows is built from Debian's source) and
# Wine on a virtual display, which only the test and packaging scripts need.
# SQLite for Windows is built from Debian's source too, whose amalgamation is
# generated with Tcl.
stratavue_windows_packages=(g++-mingw-w64-x86-64-posix xz-utils tcl wine wine64 xdotool xclip)

# Qt for Windows, built by scripts/build-qt-windows.sh into a cache outside the
# clone. The scripts that use it find it here, never in another script's output.
stratavue_qt_windows_version=6.4.2
stratavue_qt_windows_prefix() {
    echo "${STRATAVUE_QT_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/stratavue/qt-$stratavue_qt_windows_version-windows-x86_64}"
}

# SQLite for Windows, built by scripts/build-sqlite-windows.sh from the source of
# the same release as the Linux build's libsqlite3-dev, into a cache outside the
# clone; found here like Qt's.
stratavue_sqlite_windows_prefix() {
    local version
    version=$(dpkg-query -W -f='${Version}' libsqlite3-dev)
    echo "${STRATAVUE_SQLITE_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/stratavue/sqlite-${version%%-*}-windows-x86_64}"
}

# stratavue_as_root COMMAND...: through sudo unless already root.
stratavue_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# stratavue_install_packages PACKAGE...: installs those that are missing. What
# apt says goes to standard error, so that the standard output of the scripts
# that call this carries only what they print themselves.
stratavue_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    {
        echo "Installing: ${missing[*]}"
        stratavue_as_root apt-get update -qq
        stratavue_as_root env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${missing[@]}"
    } >&2
}

# stratavue_install_deps [more packages...]: what building and testing need.
stratavue_install_deps() {
    stratavue_install_packages "${stratavue_packages[@]}" "$@"
}

# stratavue_install_build_deps SOURCE_DIR: what debian/control names for
# building the Debian package, and the tools that build it.
stratavue_install_build_deps() {
    stratavue_install_packages build-essential dpkg-dev
    (cd "$1" && dpkg-checkbuilddeps) 2>/dev/null && return 0
    {
        echo "Installing the build dependencies of the Debian package"
        stratavue_as_root apt-get update -qq
        stratavue_as_root env DEBIAN_FRONTEND=noninteractive \
            apt-get build-dep -y -qq --no-install-recommends "$(cd "$1" && pwd)"
    } >&2
}

# stratavue_copy_sources SOURCE_DIR DEST_DIR: the sources alone, without build
# folders: the files git knows, with the changes not yet committed, or the
# whole folder but its build folders when it is no git clone.
stratavue_copy_sources() {
    mkdir -p "$2"
    if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$1" && git ls-files -z --cached --others --exclude-standard \
            | while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done \
            | tar --null -T - -cf -) | tar -xf - -C "$2"
    else
        tar -C "$1" --exclude='./build*' -cf - . | tar -xf - -C "$2"
    fi
}

# stratavue_start_xvfb WORK_DIR SCREEN: a virtual X display (SCREEN as
# WIDTHxHEIGHTxDEPTH) on the first free number from STRATAVUE_FIRST_DISPLAY
# (default 70, which leaves the low numbers to desktops and other servers).
# Exports DISPLAY and sets stratavue_xvfb_pid; the caller stops the server.
# Xvfb writes the number of its display to descriptor 3 once it serves it, and
# ends without a word when the number is taken: then the next one is tried.
stratavue_start_xvfb() {
    local first=${STRATAVUE_FIRST_DISPLAY:-70}
    local display=$first served
    mkfifo "$1/xvfb-ready"
    while :; do
        Xvfb ":$display" -screen 0 "$2" -nolisten tcp -displayfd 3 3>"$1/xvfb-ready" \
            2>"$1/xvfb.log" &
        stratavue_xvfb_pid=$!
        served=""
        read -r -t 60 served <"$1/xvfb-ready" || true
        [ "$served" = "$display" ] && break
        kill "$stratavue_xvfb_pid" 2>/dev/null || true
        wait "$stratavue_xvfb_pid" 2>/dev/null || true
        stratavue_xvfb_pid=""
        display=$((display + 1))
        if [ "$display" -ge $((first + 100)) ]; then
            echo "No free X display from :$first on." >&2
            return 1
        fi
    done
    export DISPLAY=":$display"
}

# stratavue_wait_for WHAT COMMAND...: runs COMMAND until it succeeds, a
# fifth of a second apart. Every wait is for a state; the limit of five
# minutes only turns a hang into a failure, told by the caller's own
# fail "gave up waiting: WHAT".
stratavue_wait_for() {
    local what=$1
    shift
    local deadline=$((SECONDS + 300))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "gave up waiting: $what"
        sleep 0.2
    done
}

# stratavue_enable_deb_src PACKAGE VERSION
# apt-get source needs the source archive of the Debian archive the machine
# already uses: the same entries, as deb-src. Added when PACKAGE's source of
# VERSION is not known to apt yet.
stratavue_enable_deb_src() {
    local package=$1 version=$2
    if apt-cache showsrc "$package" 2>/dev/null | grep -q "^Version: $version"; then
        return 0
    fi
    local deb822="" legacy="" file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # The stanzas that name a Debian archive, with their type changed.
        deb822+=$(awk -v RS= -v ORS='\n\n' '/URIs:[^\n]*debian/ && /Types:[^\n]*deb([ \n]|$)/' "$file" \
            | sed 's/^Types:.*/Types: deb-src/')$'\n\n'
    done
    deb822=$(echo "$deb822" | grep -v '^$' | sed 's/^Types:/\nTypes:/' | tail -n +2)
    if [ -f /etc/apt/sources.list ]; then
        legacy=$(sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list)
    fi
    if [ -z "$deb822$legacy" ]; then
        echo "No Debian archive found in the apt sources to take the source package from."
        exit 1
    fi
    # Each form of entry in a file of its own kind.
    if [ -n "$deb822" ]; then
        echo "$deb822" | stratavue_as_root tee /etc/apt/sources.list.d/stratavue-debian-src.sources >/dev/null
    fi
    if [ -n "$legacy" ]; then
        echo "$legacy" | stratavue_as_root tee /etc/apt/sources.list.d/stratavue-debian-src.list >/dev/null
    fi
    stratavue_as_root apt-get update -qq
}
