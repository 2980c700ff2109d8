#!/usr/bin/env bash
# The watch history when its owner file cannot be read for one run, on its own Xvfb server with
# a private data directory: three videos are opened from Home, the window is closed, and the
# application is started again on the History page with every read of the owner file failing
# (OWNER_READ_FAILURE, preloaded). That run's History page says the owner file could not be
# read, as the offscreen reference shows, and nothing in the data directory changes: no file is
# moved aside, renamed or written beside the owner file or in the history folder. The next run, which reads the file, has the same three videos.
#   history_owner_unreadable.sh VEXA PROBE COMPARE REFERENCE_DIR HISTORY_PROBE OWNER_READ_FAILURE
set -u
if [ -z "${VEXA_IN_XVFB:-}" ]; then
    exec env VEXA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
vexa=$1 probe=$2 compare=$3 references=$4 history_probe=$5 owner_read_failure=$6
. "$(dirname "$0")/session.sh"

look() { window_hash --hash-exclude-right 20 --hash-from-y 80; }
# The owner file, whatever lies beside it under its name, and the history folder: every entry,
# with the checksum of each file.
history_state() {
    (cd "$home/data/kaso/vexa" && find history-owner* history -print | sort && find history-owner* history -type f -print0 | sort -z | xargs -0 sha256sum)
}

start --route=home
await_window 1280x800
watch_first_row_from_home
stop
before=$(history_state)
[ -n "$(ls "$home/data/kaso/vexa/history")" ] || fail "no history file was written"

LD_PRELOAD=$owner_read_failure start --route=history
await_window 1280x800
xdotool mousemove 0 0
matches_reference "$references/window-history-owner-unreadable-dark-1280.png" \
    || fail "with the owner file unreadable the History page does not say so as the reference does"
grep -q "history owner file could not be read; it and the history files are left as they are" "$log" \
    || fail "no warning says the owner file could not be read"
stop
after=$(history_state)
[ "$after" = "$before" ] || fail "the run that could not read the owner file changed the owner or history files: $(diff <(echo "$before") <(echo "$after"))"

listed=$(HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state "$history_probe" 2>>"$log") || fail "the history probe failed"
[ "$listed" = $'vid_solder\nvid_moon_base\nvid_donut' ] || fail "the history after the unreadable run is not the three videos: $(tr '\n' ' ' <<<"$listed")"
echo "an owner file that cannot be read is left as it is, the History page says so, and the next run has the same history"
