#!/usr/bin/env bash
# A change made while the data folder is read-only, in a real window on its own Xvfb server: the
# data folder is a memory file system of the test's own, made read-only in a private mount
# namespace. Started on the Settings page, Autoplay is switched: a notice shows above the
# settings and the switch stays on; the log keeps the lock file's path and the system's error.
# Once the folder is writable again, switching Autoplay from the page (now below the notice) is
# written to the library file and takes the notice away.
#   library_read_only.sh VEXA PROBE
# Exits 77 (skipped) where no private mount namespace can be had.
set -u
. "$(dirname "$0")/private_mount.sh"
vexa=$1 probe=$2
. "$(dirname "$0")/session.sh"
mount_data 1m
# Read-only through a bind mount of it onto itself: a user namespace may remount a bind mount,
# where it may not remount the file system itself.
mount --bind "$data" "$data" && mount -o bind,remount,ro "$data" || fail "the data folder could not be made read-only"
touch "$data/kaso/vexa/probe" 2>/dev/null && fail "the data folder is still writable"

# Window coordinates at 1280x800, Settings page: the Autoplay switch is the first row's, and a
# notice above the settings moves it down by the notice's height (two lines of text, the
# folder being ~/data/kaso/vexa whatever the test's home). The notice's mark sits at its start.
autoplay=838,207
autoplay_below_notice=838,268
notice_mark=128,155
click_at() { at "${1%,*}" "${1#*,}"; xdotool click 1; park; }
look() { window_hash; }

start --route=settings
await_window 1280x800
park
settled_look >/dev/null || fail "Settings did not settle"
no_notice=$(pixel "$notice_mark")
switch_on=$(pixel "$autoplay")

click_at "$autoplay"
wait_pixel "$notice_mark" "$no_notice" changed || fail "no notice showed after a change in a read-only data folder"
[ "$(pixel "$autoplay_below_notice")" = "$switch_on" ] || fail "the Autoplay switch does not show as on below the notice"
lock="$data/kaso/vexa/library.automerge.lock"
grep -q "cannot open the lock file $lock: Read-only file system" "$log" || fail "the log does not keep the lock file's path and the error"
[ -e "$data/kaso/vexa/library.automerge" ] && fail "a library file was written in a read-only folder"
echo "a change in a read-only data folder was told, and the log keeps the path and the error"

mount -o bind,remount,rw "$data" || fail "the data folder could not be made writable again"
click_at "$autoplay_below_notice"
wait_pixel "$notice_mark" "$no_notice" same || fail "the notice stayed after a later change on the page was written"
[ -s "$data/kaso/vexa/library.automerge" ] || fail "the later change was not written to the library file"
[ "$(pixel "$autoplay")" != "$switch_on" ] || fail "the Autoplay switch still shows as on after it was switched off"
echo "the notice went once a later change on the page was written"
stop
