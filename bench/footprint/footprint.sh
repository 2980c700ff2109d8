#!/usr/bin/env bash
# Memory, start-up and playback CPU of vexa beside the floor program, on an X server of its own.
#   bench/footprint/footprint.sh BUILD_DIR
# FOOTPRINT_RUNS=N sets the rounds of start-ups (3), FOOTPRINT_PLAY_ROUNDS=N those of playback (7);
# FOOTPRINT_PARTS=states or FOOTPRINT_PARTS=playback measures only that part.
set -euo pipefail
if [ -z "${VEXA_FOOTPRINT_IN_XVFB:-}" ]; then
    exec env VEXA_FOOTPRINT_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
exec python3 "$(dirname "$0")/footprint.py" "$1"
