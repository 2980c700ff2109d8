#!/usr/bin/env python3
"""Measures the application's footprint beside the floor program; run through footprint.sh,
which puts it on its own X server. Prints one table: per state the time to the first frame on
screen, RSS, PSS, private memory, threads and the largest mappings, each with its ratio to the
floor program; then playback CPU per displayed picture beside a decode-only pipeline.

The machine may be shared, so one run of one program says little: the states are measured in
rounds (one start of each per round, the floor first), and the two playbacks run side by side
in each round. Each figure is the median over the rounds; each ratio is the median of the
rounds' own ratios, which cancels much of what the rest of the machine does to both programs of
a round alike."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
RUNS = int(os.environ.get("FOOTPRINT_RUNS", "3"))
PLAY_ROUNDS = int(os.environ.get("FOOTPRINT_PLAY_ROUNDS", "7"))
PARTS = os.environ.get("FOOTPRINT_PARTS", "states,playback").split(",")
VEXA = os.path.join(BUILD, "src", "vexa")
FLOOR = os.path.join(BUILD, "bench", "footprint", "footprint_floor")
PLAYER = os.path.join(BUILD, "bench", "footprint", "footprint_player")
PROBE = os.path.join(BUILD, "bench", "footprint", "footprint_start_probe")
CLOSER = os.path.join(BUILD, "tests", "window", "x11_probe")


def offline_env(home):
    """A private home, and every fetch pointed at a closed loopback port."""
    env = dict(os.environ)
    stand_in = os.path.join(home, "bin")
    os.makedirs(stand_in, exist_ok=True)
    with open(os.path.join(stand_in, "yt-dlp"), "w") as f:
        f.write("#!/bin/sh\nexit 1\n")
    os.chmod(os.path.join(stand_in, "yt-dlp"), 0o755)
    env["PATH"] = stand_in + ":" + env.get("PATH", "")
    env.update(HOME=home, XDG_DATA_HOME=home + "/data", XDG_STATE_HOME=home + "/state", XDG_CACHE_HOME=home + "/cache")
    for name in ("http_proxy", "https_proxy", "all_proxy"):
        env[name] = env[name.upper()] = "http://127.0.0.1:9"
    env.pop("no_proxy", None)
    env.pop("NO_PROXY", None)
    return env


def start(title, command, env, output="/dev/null"):
    """Starts `command` through the probe; returns (pid, ms to the first painted frame)."""
    out = subprocess.run([PROBE, "--title", title, "--timeout-ms", "20000", "--output", output, "--"] + command, env=env, capture_output=True, text=True)
    pid = re.search(r"^pid (\d+)", out.stdout, re.M)
    first = re.search(r"^first_frame_ms ([\d.]+)", out.stdout, re.M)
    if not pid or not first:
        if pid:
            stop(int(pid.group(1)), title)
        raise RuntimeError(f"{command[0]} showed no painted window: {out.stdout} {out.stderr}")
    return int(pid.group(1)), float(first.group(1))


def alive(pid):
    """Whether the process runs (the probe's child is no child of ours: no waiting for it)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def stop(pid, title):
    """Closes the program's window, asking again if it is still there after a while (a busy
    machine can take a close request a long time to deliver); kills it only as a last resort."""
    for _ in range(3):
        subprocess.run([CLOSER, "--title", title, "--timeout-ms", "3000", "--close"], capture_output=True)
        for _ in range(50):
            if not alive(pid):
                return
            time.sleep(0.1)
    print(f"footprint: {title} did not close; killed", file=sys.stderr)
    os.kill(pid, 9)


def memory(pid):
    """RSS, PSS and private memory in MB, the thread count, and the largest mappings."""
    rollup = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            m = re.match(r"(\w+):\s+(\d+) kB", line)
            if m:
                rollup[m.group(1)] = int(m.group(2)) / 1024
    with open(f"/proc/{pid}/status") as f:
        threads = int(re.search(r"^Threads:\s+(\d+)", f.read(), re.M).group(1))
    mappings = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
            if head:
                name = os.path.basename(head.group(1)) or "[anonymous]"
                continue
            m = re.match(r"^Rss:\s+(\d+) kB", line)
            if m:
                mappings[name] = mappings.get(name, 0) + int(m.group(1)) / 1024
    largest = sorted(mappings.items(), key=lambda kv: -kv[1])[:5]
    return {
        "rss": rollup.get("Rss", 0),
        "pss": rollup.get("Pss", 0),
        "private": rollup.get("Private_Clean", 0) + rollup.get("Private_Dirty", 0),
        "threads": threads,
        "largest": largest,
    }


def window_id(title):
    out = subprocess.run([CLOSER, "--title", title, "--timeout-ms", "5000"], capture_output=True, text=True).stdout
    m = re.search(r"^id (\d+)", out, re.M)
    return m.group(1) if m else None


def scroll_to_end_and_back(title):
    window = window_id(title)
    if not window:
        raise RuntimeError("no window to scroll")
    subprocess.run(["xdotool", "mousemove", "--window", window, "--sync", "700", "500"], check=True)
    for button in ("5", "4"):
        subprocess.run(["xdotool", "click", "--repeat", "150", "--delay", "8", button], check=True)
    time.sleep(1)


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def measure_state(title, command, env, settle, after_start=None):
    pid, first = start(title, command, env)
    try:
        if after_start:
            after_start(title)
        time.sleep(settle)
        figures = memory(pid)
    finally:
        stop(pid, title)
    figures["first"] = first
    return figures


def measure_states(states, env):
    """Every state once a round, the floor program first; per state the medians over the rounds,
    and the median of each round's first frame over the floor's first frame in that round."""
    rounds = [[measure_state(title, command, env, settle, after) for _, title, command, settle, after in states] for _ in range(RUNS)]
    results = []
    for index, (label, *_) in enumerate(states):
        runs = [round_[index] for round_ in rounds]
        result = {key: median([r[key] for r in runs]) for key in ("first", "rss", "pss", "private", "threads")}
        result["largest"] = runs[len(runs) // 2]["largest"]
        result["first_ratio"] = median([round_[index]["first"] / round_[0]["first"] for round_ in rounds])
        results.append((label, result))
    return results


def clip(work):
    """The 720p VP8 clip the media benchmark also plays, 10 s longer than what is measured."""
    path = os.path.join(work, "clip-720p.webm")
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=420", "horizontal-speed=4", "!",
                    "video/x-raw,width=1280,height=720,framerate=30/1", "!", "vp8enc", "deadline=1", "!", "webmmux", "!",
                    "filesink", f"location={path}"], check=True, timeout=300)
    return path


def thread_group(name):
    """What a thread does, by the name GStreamer or the program gave it."""
    if name.startswith("multiqueue"):
        return "decoder"
    if name.startswith("vqueue"):
        return "sink"
    return "other"


def thread_cpu(pid):
    """CPU seconds of each live thread of the process, by thread id: (name, seconds). Read from
    the scheduler's own count (nanoseconds), not from clock ticks."""
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                threads[tid] = (name, int(f.read().split()[0]) / 1e9)
        except (FileNotFoundError, ProcessLookupError):
            continue
    return threads


class CpuSpan:
    """CPU a running process uses from now until `end`, in ms per picture at 30 per second: the
    whole process (its threads that live to the end), and its threads grouped (the process's
    first thread is `main_group`)."""

    def __init__(self, pid, main_group):
        self.pid, self.main_group = pid, main_group
        self.started = time.monotonic()
        self.threads = thread_cpu(pid)

    def end(self):
        seconds = time.monotonic() - self.started
        threads = thread_cpu(self.pid)
        per_picture = 1000 / (seconds * 30)
        groups = {"decoder": 0.0, "sink": 0.0, self.main_group: 0.0, "other": 0.0}
        for tid, (name, used) in threads.items():
            group = self.main_group if tid == str(self.pid) else thread_group(name)
            groups[group] += (used - self.threads.get(tid, (name, 0.0))[1]) * per_picture
        return {"total": sum(groups.values()), "groups": groups}


def start_decode_only(path):
    """playbin decoding the file into fake sinks, in real time."""
    command = ["gst-launch-1.0", "-q", "playbin", f"uri=file://{path}", "video-sink=fakesink sync=true", "audio-sink=fakesink sync=true"]
    return subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def start_player(path, env):
    """The player harness playing the file in a window, in real time; returns its pid."""
    pid, _ = start("Player", [PLAYER, path], env, os.path.join(os.path.dirname(path), "player.out"))
    return pid


def stop_player(path, pid):
    """Closes the harness; returns how many pictures it was handed."""
    stop(pid, "Player")
    with open(os.path.join(os.path.dirname(path), "player.out")) as f:
        pictures = re.search(r"^pictures (\d+)", f.read(), re.M)
    if not pictures:
        raise RuntimeError("the player harness did not say how many pictures it showed")
    return int(pictures.group(1))


def compare_playback(path, env, seconds):
    """Decode-only and the player, side by side for `seconds` each round: whatever else the
    machine does then weighs on both alike. Which one starts first alternates."""
    rounds = []
    for index in range(PLAY_ROUNDS):
        decoder = player = None
        try:
            if index % 2 == 0:
                decoder = start_decode_only(path)
                player = start_player(path, env)
            else:
                player = start_player(path, env)
                decoder = start_decode_only(path)
            time.sleep(1)
            spans = CpuSpan(decoder.pid, "bus"), CpuSpan(player, "window")
            time.sleep(seconds)
            decode, play = (span.end() for span in spans)
            play["rss"] = memory(player)["rss"]
        finally:
            if player:
                pictures = stop_player(path, player)
            if decoder:
                decoder.kill()
                decoder.wait()
        play["pictures"] = pictures
        rounds.append((decode, play))
    return rounds


def groups_text(runs):
    names = [name for name in runs[0]["groups"] if any(run["groups"][name] for run in runs)]
    return ", ".join(f"{name} {median([run['groups'][name] for run in runs]):.2f}" for name in names)


def ratio(value, floor):
    return f"{value / floor:.2f}x" if floor else "-"


def print_states(results):
    """The start-up and memory table."""
    floor = results[0][1]
    print(f"footprint (median of {RUNS} rounds; MB; ratios to the floor program, first frame's the median of the rounds' ratios)")
    print(f"{'state':30} {'first frame':>17} {'RSS':>14} {'PSS':>14} {'private':>14} {'threads':>8}")
    for label, r in results:
        print(f"{label:30} {r['first']:7.0f} ms {r['first_ratio']:5.2f}x "
              f"{r['rss']:6.1f} {ratio(r['rss'], floor['rss']):>6} {r['pss']:6.1f} {ratio(r['pss'], floor['pss']):>6} "
              f"{r['private']:6.1f} {ratio(r['private'], floor['private']):>6} {r['threads']:8.0f}")
    for label, r in results:
        print(f"  largest mappings, {label}: " + ", ".join(f"{name} {mb:.1f}" for name, mb in r["largest"]))


def print_playback(work, env):
    """Playback CPU beside decode-only, with each one's threads: the program's own (its window
    or bus thread), GStreamer's decoder and sink threads, and the rest."""
    path = clip(work)
    seconds = 10
    rounds = compare_playback(path, env, seconds)
    decodes = [decode for decode, _ in rounds]
    plays = [play for _, play in rounds]
    decode = median([d["total"] for d in decodes])
    played = median([p["total"] for p in plays])
    ratios = sorted(p["total"] / d["total"] for d, p in rounds)
    print(f"playback of the 720p WebM for {seconds} s ({PLAY_ROUNDS} rounds of both side by side; CPU ms per picture at 30 per second, medians)")
    print(f"  decode only (playbin into fake sinks) {decode:6.2f} ms  ({groups_text(decodes)})")
    print(f"  media engine + player in a window     {played:6.2f} ms  ({groups_text(plays)})")
    print(f"  ratio {median(ratios):.2f}x (rounds {' '.join(f'{r:.2f}' for r in ratios)}; of the medians {ratio(played, decode)})"
          f"  RSS {median([p['rss'] for p in plays]):.1f} MB  pictures handed to the player {median([p['pictures'] for p in plays]):.0f}"
          f" in about {seconds + 1} s")


def main():
    for program in (VEXA, FLOOR, PLAYER, PROBE, CLOSER):
        if not os.access(program, os.X_OK):
            sys.exit(f"footprint: {program} is not built")
    work = tempfile.mkdtemp(prefix="vexa-footprint-")
    try:
        env = offline_env(work)
        states = [
            ("floor program", "Floor", [FLOOR], 5, None),
            ("Home, idle 5 s", "Vexa", [VEXA, "--route=home"], 5, None),
            ("Watch, 720p demo 10 s", "Vexa", [VEXA, "--play-demo"], 10, None),
            ("Home, scrolled end and back", "Vexa", [VEXA, "--route=home"], 2, scroll_to_end_and_back),
        ]
        if "states" in PARTS:
            print_states(measure_states(states, env))
        if "playback" in PARTS:
            print_playback(work, env)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
