#!/usr/bin/env bash
# The live window against a stand-in yt-dlp at its limits, on its own Xvfb server:
#  - every listing at yt-dlp's 8 MiB output limit (66,000 entries): the home feed and a search
#    come back, the window still answers a rail click after the search, and the program's
#    peak resident memory stays under 300 MB;
#  - a yt-dlp that never answers: once vexa's exit status is collected, no yt-dlp it started is
#    left.
#   ytdlp_limits.sh VEXA PROBE
set -u
if [ -z "${VEXA_IN_XVFB:-}" ]; then
    exec env VEXA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
vexa=$1 probe=$2
. "$(dirname "$0")/session.sh"

# The stand-in goes first on PATH, before the fence's failing one. Each run records its pid.
standin_dir=$(mktemp -d)
trap 'cleanup; rm -rf "$standin_dir"' EXIT
export YTDLP_PIDS=$standin_dir/pids
cat >"$standin_dir/yt-dlp" <<'STANDIN'
#!/bin/sh
echo $$ >> "$YTDLP_PIDS"
if [ "$1" = "--version" ]; then echo 2099.01.01; exit 0; fi
if [ "$YTDLP_MODE" = hang ]; then sleep 3600; exit 0; fi
awk -v count=66000 'BEGIN {
    printf "{\"id\": \"listing\", \"entries\": ["
    for (i = 0; i < count; i++)
        printf "%s{\"id\": \"v%07d\", \"title\": \"Listed video %d\", \"channel\": \"Maker %d\", \"channel_id\": \"UC%022d\"}", (i ? ", " : ""), i, i, i % 500, i % 500
    printf "]}\n"
}'
STANDIN
chmod +x "$standin_dir/yt-dlp"
export PATH="$standin_dir:$PATH"

rail=15151a # the rail's fill in the dark theme
at() { xdotool mousemove --window "$window" --sync "$1" "$2"; }
park() { at 900 33; }
# The page below the top bar, right of the rail.
look() { window_hash --hash-from-y 80 --hash-exclude-right 20; }
# Waits until the log shows $1, at most 30 s.
wait_log() {
    for _ in $(seq 1 300); do grep -q "$1" "$log" && return 0; sleep 0.1; done
    return 1
}
peak_resident_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"; }

# Listings at the output limit.
YTDLP_MODE=long open_window
park
home=$(look)
wait_look "$home" changed >/dev/null || true
home=$(settled_look) || fail "Home did not settle after the feed"
active=$(pixel 14,174) # Home's rail entry, marked active
at 350 33
xdotool click 1
xdotool type --window "$window" --delay 20 "cats"
xdotool key --window "$window" Return
park
searched=$(wait_look "$home" changed) || fail "the search page did not show"
searched=$(settled_look) || fail "the search page did not settle"
[ "$(grep -c . "$YTDLP_PIDS")" -ge 3 ] || fail "yt-dlp was not asked for the feed and the search"
at 42 237
xdotool click 1
park
wait_pixel 14,237 "$active" same || fail "after the search, a click on the rail's Trending entry did not open its page"
peak=$(peak_resident_kb)
[ -n "$peak" ] && [ "$peak" -lt $((300 * 1024)) ] || fail "peak resident memory ${peak} kB is not under 300 MB"
echo "peak resident memory with listings at the output limit: ${peak} kB"
stop

# A yt-dlp that never answers: the feed's run is still waiting when the window closes.
: >"$YTDLP_PIDS"
YTDLP_MODE=hang open_window
for _ in $(seq 1 300); do [ "$(grep -c . "$YTDLP_PIDS")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c . "$YTDLP_PIDS")" -ge 2 ] || fail "the hanging yt-dlp was never started"
stop
left=
for started in $(cat "$YTDLP_PIDS"); do
    state=$(awk '{ sub(/.*\) /, ""); print substr($0, 1, 1) }' "/proc/$started/stat" 2>/dev/null)
    if [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]; then left="$left $started"; fi
done
[ -z "$left" ] || fail "yt-dlp runs left after vexa exited:$left"
echo "yt-dlp at its output limit and yt-dlp that never answers: both as they should be"
