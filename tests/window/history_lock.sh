#!/usr/bin/env bash
# The window while another process holds the history file's lock, on its own Xvfb server with a
# private data directory: a video opened from Home is recorded while the lock is held for five
# seconds, and the window goes on: a click on the rail's History entry is handled before the
# lock is let go. Once it is, the watch is in the file (read by a second application object while
# the window still runs).
#   history_lock.sh VEXA PROBE HISTORY_PROBE
set -u
if [ -z "${VEXA_IN_XVFB:-}" ]; then
    exec env VEXA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
vexa=$1 probe=$2 history_probe=$3
. "$(dirname "$0")/session.sh"

look() { window_hash --hash-exclude-right 20 --hash-from-y 80; }
holder=
trap 'cleanup; [ -n "$holder" ] && kill "$holder" 2>/dev/null' EXIT

# A known owner, so that the test knows the history file's name.
owner=user:window-lock-test
mkdir -p "$home/data/kaso/vexa/history"
chmod 700 "$home/data/kaso/vexa/history"
printf %s "$owner" >"$home/data/kaso/vexa/history-owner"
lock=$home/data/kaso/vexa/history/$(printf %s "$owner" | b3sum --no-names).automerge.lock

start --route=home
await_window 1280x800
park
home_look=$(settled_look) || fail "Home did not settle"

# Another process takes the lock for five seconds: long enough for two clicks on a loaded machine,
# and well inside the ten seconds after which a change waiting for the lock is given up.
flock -x "$lock" sleep 5 &
holder=$!
for _ in $(seq 1 100); do flock -n "$lock" true || break; sleep 0.01; done
flock -n "$lock" true && fail "the other process did not take the lock"

# The donut video's card, then the rail's History entry.
at 1071 220
xdotool click 1
park
watch_look=$(wait_look "$home_look" changed) || fail "opening a video while the lock was held was not handled"
at 42 425
xdotool click 1
park
wait_look "$watch_look" changed >/dev/null || fail "the rail click was not handled"
kill -0 "$holder" 2>/dev/null || fail "the rail click was handled only after the lock was let go: the window waited for it"
echo "a video was opened and a rail click handled while another process held the history lock"

wait "$holder"
holder=
listed=
for _ in $(seq 1 50); do
    listed=$(HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state "$history_probe" 2>>"$log")
    [ "$listed" = vid_donut ] && break
    sleep 0.1
done
[ "$listed" = vid_donut ] || fail "once the lock was let go the history file does not hold the watch: $(tr '\n' ' ' <<<"$listed")"
echo "the watch was written once the lock was let go"
stop
