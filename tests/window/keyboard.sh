#!/usr/bin/env bash
# The keyboard in the real window, on its own Xvfb server, over the sample catalogue. The
# control that Enter or Space used keeps the focus while its page is built anew, so:
#  - on Settings, Tab to the first switch, then Space, Tab, Space, Tab, Space change three
#    settings, read back from the library document the application wrote;
#  - on a Watch page, Enter on Like likes the video and Space right after takes the like back.
# Space acts on nothing the user did not choose:
#  - Tab to Like, a click on Add to queue, Space: the click took the focus away, so Space likes
#    nothing;
#  - Tab to Like, then the palette opens the lunar video from the keyboard: Space there likes
#    nothing.
# A Tab after each Space shows its ring once both were handled; only then is the library read.
# With VEXA_SHOTS set to a folder, a picture of each end state is left there.
#   keyboard.sh VEXA PROBE LIBRARY_PROBE
set -u
if [ -z "${VEXA_IN_XVFB:-}" ]; then
    exec env VEXA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
vexa=$1 probe=$2 library_probe=$3
. "$(dirname "$0")/session.sh"

look() { window_hash; }
shot() { "$probe" --title Vexa --timeout-ms 20000 --png "$1" >/dev/null; }
press() { xdotool key --window "$window" "$@"; }
# Presses Tab $1 times.
tabs() {
    local keys=()
    for _ in $(seq 1 "$1"); do keys+=(Tab); done
    press "${keys[@]}"
}
# What `library_probe $1` prints about the library document, once there is one.
library() {
    local file
    file=$(find "$home/data" -name library.automerge -type f)
    [ -n "$file" ] && "$library_probe" "$1" "$file"
}
# Waits (at most 10 s) until `library $1` prints the line $2 ("holds") or not ("lacks").
library_wait() {
    local mode=$1 line=$2 want=$3
    for _ in $(seq 1 100); do
        if library "$mode" | grep -qxF -- "$line"; then
            [ "$want" = holds ] && return 0
        else
            [ "$want" = lacks ] && return 0
        fi
        sleep 0.1
    done
    return 1
}

# Opens the Watch page of vid_solder at 1280x800 and moves the focus to Like: the top bar's two
# stops, the rail's six, the player and its settings button come before it.
like_on_watch_page() {
    open_window --route=watch:vid_solder --window-size=1280x800
    xdotool mousemove 0 0
    settled_look >/dev/null || fail "the Watch page did not settle"
    tabs 11
}

# Settings at 1280x800: the top bar's two stops and the rail's six come before the page's
# first switch, Autoplay; Comments and Dislikes follow it. All three start on.
open_window --route=settings --window-size=1280x800
xdotool mousemove 0 0
settled_look >/dev/null || fail "Settings did not settle"
tabs 9
press space
library_wait --settings "autoplay false" holds || fail "Space on the first switch did not turn Autoplay off"
press Tab space
library_wait --settings "show_comments false" holds || fail "Tab and Space after the first switch did not turn the comments off"
press Tab space
library_wait --settings "return_dislike false" holds || fail "Tab and Space after the second switch did not turn the dislike counts off"
library --settings | grep -qxF "autoplay false" || fail "Autoplay came back on: $(library --settings | tr '\n' ' ')"
${VEXA_SHOTS:+shot "$VEXA_SHOTS/settings.png"}
stop

# A Watch page: Enter on Like, then Space.
like_on_watch_page
press Return
library_wait --likes vid_solder holds || fail "Enter on Like did not like the video"
${VEXA_SHOTS:+shot "$VEXA_SHOTS/liked.png"}
press space
library_wait --likes vid_solder lacks || fail "Space after Enter on Like did not take the like back"
${VEXA_SHOTS:+shot "$VEXA_SHOTS/unliked.png"}
stop

# Once the look has changed from $1 (by $2) and settled, Space and then Tab; when Tab's ring
# shows, both were handled, and the video $3 must not be liked.
space_likes_nothing() {
    local before
    wait_look "$1" changed >/dev/null || fail "$2 changed nothing"
    before=$(settled_look) || fail "the page did not settle after $2"
    press space Tab
    wait_look "$before" changed >/dev/null || fail "Tab after $2 showed no ring"
    if library --likes | grep -qxF "$3"; then fail "Space after $2 liked $3"; fi
}

# The same page anew: Tab to Like, then a click on Add to queue (which takes no focus).
like_on_watch_page
before=$(settled_look) || fail "the ring did not settle on Like"
xdotool mousemove --window "$window" --sync 703 717 click 1
xdotool mousemove --window "$window" --sync 1000 33
space_likes_nothing "$before" "the click on Add to queue" vid_solder
${VEXA_SHOTS:+shot "$VEXA_SHOTS/clicked.png"}
stop

# Tab to Like, then another video from the palette by the keyboard: nothing is focused on its
# page, so Space there likes nothing.
like_on_watch_page
press ctrl+k
xdotool type --window "$window" --delay 20 moon
before=$(settled_look) || fail "the palette did not settle"
press Tab Return
space_likes_nothing "$before" "Return on the palette's row" vid_moon_base
${VEXA_SHOTS:+shot "$VEXA_SHOTS/palette_opened.png"}
stop
echo "three settings and a like changed from the keyboard, the focus kept after each; Space after a click or another page liked nothing"
