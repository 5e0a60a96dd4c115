#!/usr/bin/env bash
# Starts the built program without a display and checks that it comes up and
# keeps running; the real program has no option to quit by itself.
set -uo pipefail
program=$1
log=$(mktemp)
QT_QPA_PLATFORM=offscreen timeout 5 "$program" >"$log" 2>&1
status=$?
if [ "$status" -ne 124 ]; then
    echo "The program stopped on its own with status $status:"
    cat "$log"
    exit 1
fi
echo "The program started and ran until stopped."
