#!/usr/bin/env bash
# Windows a pixel or two tall (and a normal one beside them) close as a window manager closes
# them: after WM_DELETE_WINDOW vexa exits with status 0 within 5 s. The probe takes any picture
# of these windows, since at that size whatever is painted may show a single colour.
#   tiny_window_close.sh VEXA PROBE
set -u
if [ -z "${VEXA_IN_XVFB:-}" ]; then
    exec env VEXA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
vexa=$1 probe=$2
. "$(dirname "$0")/session.sh"

# size|arguments: the launch route, the start with only a size, and the plain live start. No two
# cases in a row share a size, so the window of one that has just gone is never taken for the next.
cases=(
    "1x1|--window-size=1x1 --route=home"
    "2x2|--window-size=2x2"
    "800x1|--window-size=800x1 --route=home"
    "1x1|--window-size=1x1"
    "800x1|--window-size=800x1"
    "1280x800|"
)
for case in "${cases[@]}"; do
    size=${case%%|*} arguments=${case#*|}
    # shellcheck disable=SC2086
    start $arguments
    "$probe" --title Vexa --expect-size "$size" --min-colours 1 --timeout-ms 20000 --close >/dev/null ||
        fail "'$arguments': no ${size} window to close"
    closed_at=$(date +%s%N)
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$pid" 2>/dev/null && fail "'$arguments': vexa did not exit within 5 s of WM_DELETE_WINDOW"
    wait "$pid"
    status=$?
    pid=
    [ "$status" -eq 0 ] || fail "'$arguments': vexa exited with status $status"
    echo "$size '$arguments': exited $(( ($(date +%s%N) - closed_at) / 1000000 )) ms after WM_DELETE_WINDOW"
done
echo "every window closed"
