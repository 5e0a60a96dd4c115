#!/usr/bin/env bash
# Installs what is missing, builds Stratavue and runs every test: the test
# suite, the window and its Details window under a real window manager
# (openbox on a virtual X screen of each size tested), a start of the real
# program, an install into a fresh prefix and a
# start from there, the Debian package built on a fresh Debian root, checked
# with lintian and installed into another (debootstrap; the root is kept in a
# cache outside the clone), clang-tidy over the sources, the same suite under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, the GUI suites of both builds a few times over
# with both cores busy, each fuzz target from its seeds, the Windows build
# (Qt for Windows built once into a cache outside the clone) with its tests
# under Wine, the Windows program folder started under Wine on a virtual
# display, the Windows installer run, started and uninstalled under Wine, and
# the benchmark once on a tiny tree.
#
#   STRATAVUE_FUZZ_SECONDS  seconds per fuzz target (default 60)
#   STRATAVUE_STRESS_REPS   runs of each GUI suite per build on the loaded machine (default 3)
#   STRATAVUE_QT_WINDOWS_MINUTES
#                           the bound on building Qt for Windows when its cache is
#                           cold (default 45); past it the Windows stages are left out
#   STRATAVUE_QUICK=1       only the plain test suite, the start and the install
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$source_dir/scripts/setup-deps.sh"
stratavue_install_deps "${stratavue_windows_packages[@]}"

build_root=${STRATAVUE_BUILD_ROOT:-$source_dir/build-test}
jobs=${STRATAVUE_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

stage() { printf '\n==== %s\n' "$*"; }

stage "Format check"
(cd "$source_dir" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

stage "Build and test"
cmake -S "$source_dir" -B "$build_root/main" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRATAVUE_WERROR=ON
cmake --build "$build_root/main" -j "$jobs"
ctest --test-dir "$build_root/main" --output-on-failure -j "$jobs" -LE window-manager

stage "The window under a window manager"
# Each run starts Xvfb on a free display with openbox on it, and stops both when
# it ends (tests/with_window_manager.sh).
ctest --test-dir "$build_root/main" --output-on-failure -j "$jobs" -L window-manager

stage "Start the program"
"$source_dir/scripts/smoke-test.sh" "$build_root/main/program/stratavue"

stage "Install into a fresh prefix and start from there"
"$source_dir/scripts/check-install.sh" "$build_root/main"

[ "${STRATAVUE_QUICK:-0}" = 1 ] && exit 0

stage "Debian package built on a fresh Debian machine, checked and installed on another"
"$source_dir/scripts/check-deb.sh" "$build_root/deb" "$build_root/main/program/samples"

stage "clang-tidy"
# The checks of .clang-tidy over every file the plain build compiles; any
# finding fails the run.
run-clang-tidy -p "$build_root/main" -j "$jobs" -quiet "$source_dir/(src|bench|tests|tools)/" \
    >"$build_root/clang-tidy.log" 2>&1 || { grep -E 'error:|warning:' "$build_root/clang-tidy.log"; exit 1; }

stage "Sanitizer build and test"
cmake -S "$source_dir" -B "$build_root/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DSTRATAVUE_SANITIZE=ON -DSTRATAVUE_WERROR=ON -DSTRATAVUE_BUILD_BENCH=OFF
cmake --build "$build_root/sanitize" -j "$jobs"
# The sanitizer options, leak detection included, are set on each test by the build.
ctest --test-dir "$build_root/sanitize" --output-on-failure -j "$jobs"

stage "GUI suites repeated on a loaded machine"
"$source_dir/scripts/stress-gui-tests.sh" -n "${STRATAVUE_STRESS_REPS:-3}" --burn \
    "$build_root/main" "$build_root/sanitize"

stage "Fuzz targets"
CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_root/fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRATAVUE_BUILD_FUZZERS=ON
cmake --build "$build_root/fuzz" -j "$jobs"
"$source_dir/fuzz/run_fuzzers.sh" "${STRATAVUE_FUZZ_SECONDS:-60}" "$build_root/fuzz"

stage "Qt for Windows"
# On a fresh machine this is the longest stage by far, so it is the one given a
# bound: at the bound the build stops, the Windows stages below are left out of
# this run with a line that says so, and the next run on the machine goes on
# from where the build stopped (its build folder is kept). Everything else has
# been tested by then, and a run stays within its time.
qt_minutes=${STRATAVUE_QT_WINDOWS_MINUTES:-45}
if timeout --kill-after=60 "${qt_minutes}m" "$source_dir/scripts/build-qt-windows.sh" >/dev/null; then
    windows_qt=built
else
    status=$?
    [ "$status" = 124 ] || [ "$status" = 137 ] || exit "$status"
    windows_qt=
    echo "Qt for Windows was not built within $qt_minutes minutes: the Windows build," \
        "its tests under Wine and the program folder are LEFT OUT of this run."
fi

if [ -n "$windows_qt" ]; then
    stage "The Windows build configured on a machine that lacks its packages"
    "$source_dir/scripts/check-missing-packages.sh"

    stage "Windows build under Wine"
    "$source_dir/scripts/windows-check.sh" "$build_root/windows" "$build_root/main/program/stratavue-survey"

    stage "Windows program folder started under Wine"
    rm -rf "$build_root/windows-package"
    STRATAVUE_WINDOWS_BUILD="$build_root/windows" "$source_dir/scripts/package-windows.sh" \
        "$build_root/windows-package"
    # Documents written by other programs: the corpus's PSDs, less the damaged
    # ones, which the window would report in a box of their own. Without the
    # corpus (never in CI, where windows-check.sh requires it), the samples.
    documents="$build_root/main/program/samples"
    corpus="$source_dir/../shared/psd-corpus"
    if [ -f "$corpus/expected.tsv" ]; then
        documents="$build_root/windows-package/documents"
        mkdir -p "$documents"
        awk -F'\t' 'NR > 1 && $1 ~ /\.psd$/ && $10 !~ /^damaged/ { print $1 }' "$corpus/expected.tsv" \
            | while IFS= read -r name; do cp "$corpus/$name" "$documents/"; done
    fi
    WINEPREFIX="$build_root/windows/wine-prefix" "$source_dir/scripts/windows-start-check.sh" \
        "$build_root/windows-package"/stratavue-*-windows-x86_64.zip "$documents"

    stage "Windows installer run silently under Wine, started and uninstalled"
    "$source_dir/scripts/windows-installer-check.sh" \
        "$build_root/windows-package"/stratavue-*-windows-x86_64-setup.exe "$build_root/main/program/samples"
fi

stage "Benchmark on a tiny tree"
"$build_root/main/bench/stratavue_bench" --documents 40 --launch-documents 40 --large-documents 0 --peer-documents 5 \
    --corpus-documents 60 --cold-documents 20

if [ -n "$windows_qt" ]; then
    stage "All tests passed"
else
    stage "All tests passed but the Windows stages, which were left out (see \"Qt for Windows\")"
fi
