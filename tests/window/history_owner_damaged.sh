#!/usr/bin/env bash
# The watch history when its owner file was damaged between two runs, on its own Xvfb server
# with a private data directory: three videos are opened from Home (each by a click on its card,
# then Escape back), the window is closed, the owner file's first byte is changed, and the
# application started again on the History page lists the same three videos, newest first, as
# the offscreen reference shows; the damaged owner file is kept beside the new one.
#   history_owner_damaged.sh VEXA PROBE COMPARE REFERENCE_DIR HISTORY_PROBE
set -u
if [ -z "${VEXA_IN_XVFB:-}" ]; then
    exec env VEXA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
vexa=$1 probe=$2 compare=$3 references=$4 history_probe=$5
. "$(dirname "$0")/session.sh"

look() { window_hash --hash-exclude-right 20 --hash-from-y 80; }
owner_file=$home/data/kaso/vexa/history-owner

start --route=home
await_window 1280x800
watch_first_row_from_home
stop

first_owner=$(cat "$owner_file")
printf 'U' | dd of="$owner_file" bs=1 count=1 conv=notrunc status=none
damaged=$(cat "$owner_file")
[ "$damaged" != "$first_owner" ] || fail "the owner file did not change"

start --route=history
await_window 1280x800
xdotool mousemove 0 0
matches_reference "$references/window-history-three-dark-1280.png" \
    || fail "after the owner file was damaged the History page does not list the three videos as the reference does"

kept=$(ls "$home/data/kaso/vexa" | grep '^history-owner\.damaged-[0-9]*$')
[ "$(wc -l <<<"$kept")" -eq 1 ] || fail "not one damaged owner file kept aside: $kept"
[ "$(cat "$home/data/kaso/vexa/$kept")" = "$damaged" ] || fail "the owner file kept aside is not the damaged one"
new_owner=$(cat "$owner_file")
[ "$new_owner" != "$damaged" ] && [ "${new_owner#user:}" != "$new_owner" ] || fail "no new owner file: $new_owner"
grep -q "history owner file could not be used and was kept aside" "$log" || fail "no warning names the owner file kept aside"
stop

listed=$(HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state "$history_probe" 2>>"$log") || fail "the history probe failed"
[ "$listed" = $'vid_solder\nvid_moon_base\nvid_donut' ] || fail "the history after the damage is not the three videos: $(tr '\n' ' ' <<<"$listed")"
echo "a damaged owner file is kept aside and the same three videos stay in the history"
