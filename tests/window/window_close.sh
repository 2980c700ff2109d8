#!/usr/bin/env bash
# The ways a window is closed from outside end vexa with status 0 within 5 s, whatever its size:
# WM_DELETE_WINDOW, as a window manager asks, at sizes a pixel or two tall and a normal one; and
# the window destroyed outright by another client. The probe takes any picture of the windows,
# since at the smallest sizes whatever is painted may show a single colour.
#   window_close.sh VEXA PROBE
set -u
if [ -z "${VEXA_IN_XVFB:-}" ]; then
    exec env VEXA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
vexa=$1 probe=$2
. "$(dirname "$0")/session.sh"

# size|how (the probe's --close or --destroy)|arguments: the launch route, the start with only a
# size, and the plain live start. No two cases in a row share a size, so the window of one that
# has just gone is never taken for the next.
cases=(
    "1x1|close|--window-size=1x1 --route=home"
    "2x2|close|--window-size=2x2"
    "800x1|close|--window-size=800x1 --route=home"
    "1x1|close|--window-size=1x1"
    "800x1|close|--window-size=800x1"
    "1280x800|close|"
    "1x1|destroy|--window-size=1x1"
    "1280x800|destroy|"
)
for case in "${cases[@]}"; do
    IFS='|' read -r size how arguments <<<"$case"
    what="$how $size '$arguments'"
    # shellcheck disable=SC2086
    start $arguments
    "$probe" --title Vexa --expect-size "$size" --min-colours 1 --timeout-ms 20000 "--$how" >/dev/null ||
        fail "$what: no window"
    closed_at=$(date +%s%N)
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$pid" 2>/dev/null && fail "$what: vexa did not exit within 5 s"
    wait "$pid"
    status=$?
    pid=
    [ "$status" -eq 0 ] || fail "$what: vexa exited with status $status"
    echo "$what: exited $(( ($(date +%s%N) - closed_at) / 1000000 )) ms later"
done
echo "every window closed"
