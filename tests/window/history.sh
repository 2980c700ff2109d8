#!/usr/bin/env bash
# The watch history across runs, on its own Xvfb server with a private data directory: on the
# sample catalogue's Home page three videos are opened one after another (each by a click on its
# card, then Escape back to Home), the window is closed, and the application started again holds
# them in its model's history list, newest first.
#   history.sh VEXA PROBE HISTORY_PROBE
set -u
if [ -z "${VEXA_IN_XVFB:-}" ]; then
    exec env VEXA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
vexa=$1 probe=$2 history_probe=$3
. "$(dirname "$0")/session.sh"

look() { window_hash --hash-exclude-right 20 --hash-from-y 80; }

start --route=home
await_window 1280x800
watch_first_row_from_home
stop

listed=$(HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state "$history_probe" 2>>"$log") || fail "the history probe failed"
expected=$'vid_solder\nvid_moon_base\nvid_donut'
[ "$listed" = "$expected" ] || fail "the history list after a restart is not the three videos newest first: $(tr '\n' ' ' <<<"$listed")"
echo "three opened videos are the history list after a restart, newest first"
