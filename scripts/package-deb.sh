#!/usr/bin/env bash
# Builds the Debian package the Debian way, with debhelper and CMake from the
# debian/ folder, and writes OUTDIR/stratavue_<version>_<arch>.deb: the
# program folder in /usr/lib/stratavue, stratavue and stratavue-survey in
# /usr/bin, the desktop entry and the icon. Its dependencies come from the
# shared libraries the programs use, and qt6-translations-l10n for Qt's own
# Japanese texts. Installs what the build needs first. Prints the path.
#
#   package-deb.sh OUTDIR
#   STRATAVUE_JOBS  parallel build jobs (default: the number of cores)
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out_dir=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=${STRATAVUE_JOBS:-$(nproc)}
source "$source_dir/scripts/setup-deps.sh"
stratavue_install_build_deps "$source_dir"

# The package's version is the project's: a new version needs its entry in
# debian/changelog (dch -v <version>).
version=$(sed -n 's/^project(Stratavue VERSION \([^ )]*\).*/\1/p' "$source_dir/CMakeLists.txt")
changelog_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
if [ "$version" != "$changelog_version" ]; then
    echo "debian/changelog is at $changelog_version, the project at $version:" \
        "add an entry for $version (dch -v $version)." >&2
    exit 1
fi

# A copy of the sources, so that the build's files stay out of the clone.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/stratavue-$version"
stratavue_copy_sources "$source_dir" "$tree"

# Without the debugging symbols' package and without the test suite, which
# debian/rules leaves out of the build.
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck noddebs parallel=$jobs" \
    dpkg-buildpackage --build=binary --no-sign) >&2
deb=$(ls "$work"/stratavue_"$version"_*.deb)
cp "$deb" "$out_dir/"
echo "$out_dir/$(basename "$deb")"
