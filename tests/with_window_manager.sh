#!/usr/bin/env bash
# Runs a program on a virtual X screen of its own that a real window manager
# manages, as on a desktop: starts Xvfb at the size asked for on the first free
# display from STRATAVUE_FIRST_DISPLAY (default 70, which leaves the low
# numbers to desktops and to other servers) upward, then openbox on it, runs
# the program there with Qt's xcb platform, and stops both again however the
# program ends. The exit status is the program's.
#
#   with_window_manager.sh WIDTHxHEIGHT PROGRAM [ARGUMENTS...]
#
# Every wait is for a state, never for a time; the limits only turn a hang
# into a failure.
set -euo pipefail
[ $# -ge 2 ] || {
    echo "usage: $0 WIDTHxHEIGHT PROGRAM [ARGUMENTS...]" >&2
    exit 2
}
size=$1
shift

work=$(mktemp -d)
xvfb_pid=""
openbox_pid=""
cleanup() {
    local pid
    for pid in $openbox_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "with_window_manager: $*" >&2
    local log
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log"):" >&2; cat "$log" >&2; }
    done
    exit 1
}

# Xvfb writes the number of its display to descriptor 3 once it serves it, and
# ends without a word when the number is taken: then the next one is tried.
first=${STRATAVUE_FIRST_DISPLAY:-70}
display=$first
mkfifo "$work/ready"
while :; do
    Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp -displayfd 3 \
        3>"$work/ready" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    served=""
    read -r -t 60 served <"$work/ready" || true
    # Served, and answering a client of its own: a display that said it is
    # ready and then took no client was seen to leave openbox without a
    # screen, and the next number is tried as for one taken.
    [ "$served" = "$display" ] && DISPLAY=":$display" xprop -root >/dev/null 2>&1 && break
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    display=$((display + 1))
    [ "$display" -lt $((first + 100)) ] || fail "no free display from :$first on"
done
export DISPLAY=":$display"

# openbox with its stock configuration, whatever the user running the tests has
# set up for themselves.
# On a loaded machine openbox was seen, now and then, to end at once, unable
# to open a display that answers other clients; it is started again then, a
# few times, before the run fails.
mkdir -p "$work/config"
starts=0
deadline=$((SECONDS + 60))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if [ -z "$openbox_pid" ] || ! kill -0 "$openbox_pid" 2>/dev/null; then
        [ -z "$openbox_pid" ] || wait "$openbox_pid" 2>/dev/null || true
        [ "$starts" -lt 3 ] || fail "openbox ended"
        starts=$((starts + 1))
        XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
        openbox_pid=$!
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "openbox did not take the screen"
    sleep 0.1
done

status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
