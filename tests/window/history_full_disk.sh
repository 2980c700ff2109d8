#!/usr/bin/env bash
# A watch while the disk is full, then another once it has room again, in a real window on its own
# Xvfb server: the data folder is a small memory file system of the test's own, in a private mount
# namespace, filled to the last block. The History page then says the history could not be saved
# (why, the unit tests read); once the disk has room, the next watch is written, listed, and takes
# the notice away.
#   history_full_disk.sh VEXA PROBE HISTORY_PROBE
# Exits 77 (skipped) where no private mount namespace can be had.
set -u
. "$(dirname "$0")/private_mount.sh"
vexa=$1 probe=$2 history_probe=$3
. "$(dirname "$0")/session.sh"
mount_data 512k
mkdir -p "$data/kaso/vexa/history"
chmod 700 "$data/kaso/vexa/history"

# Window coordinates at 1280x800: the rail's Home and History entries, the first row's donut and
# moon base cards on Home. On the History page nothing but the recovery notice reaches below
# y=330 here: not "Nothing watched yet", not one row.
home_entry=42,172
history_entry=42,425
donut=1071,220
moon_base=295,220
click_at() { at "${1%,*}" "${1#*,}"; xdotool click 1; park; }
# The page below the top bar, or (look_from=330) what is below the rows.
look_from=80
look() { window_hash --hash-exclude-right 20 --hash-from-y "$look_from"; }
below_rows() { look_from=330; look; look_from=80; }
# Waits (at most 10 s) until what is below the rows equals $1 ("same") or differs ("changed").
wait_below_rows() {
    look_from=330
    wait_look "$1" "$2" >/dev/null
    local status=$?
    look_from=80
    return $status
}
# From the History page, opens a video from Home and comes back to History by the rail.
watch_from_home() {
    local before
    before=$(settled_look)
    click_at "$home_entry"
    before=$(wait_look "$before" changed) || fail "the rail's Home entry did nothing"
    click_at "$1"
    before=$(wait_look "$before" changed) || fail "the card did nothing"
    click_at "$history_entry"
    wait_look "$before" changed >/dev/null || fail "the rail's History entry did nothing"
    settled_look >/dev/null
}

start --route=history
await_window 1280x800
park
settled_look >/dev/null || fail "History did not settle"
no_notice=$(below_rows)

dd if=/dev/zero of="$data/filler" bs=4k 2>/dev/null
[ "$(df --output=avail "$data" | tail -1 | tr -d ' ')" = 0 ] || fail "the data folder is not full"
watch_from_home "$donut"
wait_below_rows "$no_notice" changed || fail "no notice showed after a watch on a full disk"
grep -q "No space left on device" "$log" || fail "the log does not keep the system's error"
echo "a watch on a full disk was told on the History page"

rm "$data/filler"
watch_from_home "$moon_base"
wait_below_rows "$no_notice" same || fail "the notice stayed after a later watch was written"
listed=$(HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state "$history_probe" 2>>"$log")
[ "$listed" = vid_moon_base ] || fail "the history file does not hold the later watch alone: $(tr '\n' ' ' <<<"$listed")"
echo "once the disk had room the next watch was written and listed, and the notice went"
stop
