#!/usr/bin/env bash
# Runs every fuzz target for a while from a copy of its committed seeds.
#
#   fuzz/run_fuzzers.sh [seconds-per-target] [build-dir]
#
# The build directory must already hold the targets (configure it with clang and
# -DSTRATAVUE_BUILD_FUZZERS=ON, then build). Each target's growing corpus, log and
# any crashing inputs stay under <build-dir>/fuzz-work/<target>/, never in the
# repository. Exits non-zero when any target crashes, leaks, times out or runs
# out of memory.
set -u

fuzz_dir=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-60}
build_dir=${2:-$(dirname "$fuzz_dir")/build-fuzz}

case $seconds in
'' | *[!0-9]*)
    echo "seconds-per-target must be a whole number, not '$seconds'" >&2
    exit 2
    ;;
esac

# ASan keeps freed memory in quarantine; left at its default it alone would
# pass the 64 MB limit on a long run and be reported as an out-of-memory.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=8:malloc_context_size=30}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# No single allocation may pass 64 MB: the readers allocate by what they read,
# never by what a length field claims. The process as a whole gets twice that,
# since libFuzzer's own corpus and the sanitizers' shadow memory count too.
status=0
for target in psd preview ini mo profile; do
    binary=$build_dir/fuzz/fuzz_$target
    work=$build_dir/fuzz-work/$target
    # The preview reader reads the same documents as the PSD reader.
    seeds=$target
    [ "$target" = preview ] && seeds=psd
    if [ ! -x "$binary" ]; then
        echo "fuzz_$target: not built ($binary missing)" >&2
        status=1
        continue
    fi
    # Inputs found by an earlier run are kept aside, so that what is reported is this run's.
    if [ -d "$work/crashes" ]; then
        rm -rf "$work/crashes.earlier"
        mv "$work/crashes" "$work/crashes.earlier"
    fi
    mkdir -p "$work/corpus" "$work/crashes"
    cp "$fuzz_dir/corpus/$seeds/"* "$work/corpus/"
    # Inputs that once broke a reader are the likeliest starting points for the next fault.
    if [ -d "$fuzz_dir/crashers/$seeds" ]; then
        find "$fuzz_dir/crashers/$seeds" -maxdepth 1 -type f -exec cp {} "$work/corpus/" \;
    fi

    "$binary" "$work/corpus" \
        -max_total_time="$seconds" -rss_limit_mb=128 -malloc_limit_mb=64 -timeout=10 \
        -dict="$fuzz_dir/$seeds.dict" -artifact_prefix="$work/crashes/" \
        -print_final_stats=1 >"$work/log" 2>&1
    result=$?

    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
    coverage=$(grep -E '(cov|ft): [0-9]+' "$work/log" | tail -n 1 |
        grep -oE '(cov|ft): [0-9]+' | tr '\n' ' ')
    findings=$(find "$work/crashes" -type f | wc -l)
    echo "fuzz_$target: execs ${execs:-?}  ${coverage:-no coverage line}" \
        " findings $findings  (exit $result)"

    if [ "$result" -ne 0 ] || [ "$findings" -ne 0 ]; then
        status=1
        # The report from its first line to the stack traces; ASan's shadow map is left out.
        echo "---- fuzz_$target: from $work/log ----"
        awk '/ERROR|runtime error|Timeout|out-of-memory/ { on = 1 }
             /^Shadow bytes around/ { on = 0 }
             on && shown++ < 80' "$work/log"
        find "$work/crashes" -type f -printf '  finding: %p\n'
    fi
done
exit $status
