#!/usr/bin/env bash
# Runs every GUI test suite of one or more build trees many times in a row, so
# that a test whose outcome depends on timing shows up here and not at random
# in CI. With --burn, both cores are kept busy meanwhile: a race that a fast
# machine hides is far likelier on a loaded one.
#
#   scripts/stress-gui-tests.sh [-n REPS] [--burn] BUILD_DIR...
#
# Stops at the first failing run and says which suite, in which build, on which
# repetition. Each build tree must already be built; the GUI suites are the
# tests labelled "gui".
set -euo pipefail

usage() {
    echo "usage: $0 [-n REPS] [--burn] BUILD_DIR..." >&2
    exit 2
}

reps=20
burn=0
build_dirs=()
while [ $# -gt 0 ]; do
    case $1 in
    -n)
        [ $# -ge 2 ] || usage
        reps=$2
        shift 2
        ;;
    --burn)
        burn=1
        shift
        ;;
    -h | --help) usage ;;
    -*) usage ;;
    *)
        build_dirs+=("$1")
        shift
        ;;
    esac
done
[ ${#build_dirs[@]} -gt 0 ] || usage
case $reps in
'' | *[!0-9]* | 0)
    echo "REPS must be a positive whole number, not '$reps'" >&2
    exit 2
    ;;
esac

export QT_QPA_PLATFORM=offscreen

# The burner's processes, ended by their ids when the script ends however it ends.
burner_pids=()
stop_burner() {
    local pid
    for pid in "${burner_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${burner_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    burner_pids=()
}
trap stop_burner EXIT
trap 'exit 130' INT TERM

if [ "$burn" = 1 ]; then
    cores=$(nproc)
    if command -v stress-ng >/dev/null; then
        stress-ng --cpu "$cores" --quiet &
        burner_pids+=($!)
        echo "Burning $cores cores with stress-ng (pid ${burner_pids[*]})"
    else
        for _ in $(seq "$cores"); do
            (while :; do :; done) &
            burner_pids+=($!)
        done
        echo "Burning $cores cores with shell loops (pids ${burner_pids[*]})"
    fi
fi

for build_dir in "${build_dirs[@]}"; do
    suites=$(ctest --test-dir "$build_dir" -N -L '^gui$' | sed -n 's/^ *Test *#[0-9]*: *//p')
    if [ -z "$suites" ]; then
        echo "$build_dir: no GUI tests found (is it built?)" >&2
        exit 1
    fi
    for suite in $suites; do
        printf '%s: %s x%d ... ' "$build_dir" "$suite" "$reps"
        log=$(mktemp)
        for ((rep = 1; rep <= reps; rep++)); do
            # One suite at a time, never in parallel: the burner is the load.
            if ! ctest --test-dir "$build_dir" -R "^${suite}\$" --output-on-failure >"$log" 2>&1; then
                echo "FAILED on run $rep of $reps"
                cat "$log"
                rm -f "$log"
                exit 1
            fi
        done
        rm -f "$log"
        echo "passed"
    done
done
echo "Every GUI suite passed $reps times in a row in: ${build_dirs[*]}"
