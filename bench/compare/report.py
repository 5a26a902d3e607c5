#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""bench/RESULTS.md from the figures drive.py measured (its results.json)."""
import os
import platform
import re
import subprocess
from pathlib import Path


def fmt(stat, unit="", digits=1):
    if not stat:
        return "n/a"
    f = f"{{:.{digits}f}}"
    return f"{f.format(stat['median'])}{unit} ({f.format(stat['min'])}–{f.format(stat['max'])})"


def ratio(a, b):
    if not a or not b or not b["median"]:
        return None
    return a["median"] / b["median"]


def fmt_ratio(r, digits=2):
    return "n/a" if r is None else f"{r:.{digits}f}×"


def verdict(ok):
    """ok is None where the figure could not be measured on this machine."""
    return "skipped" if ok is None else "met" if ok else "**missed**"


# ---------------------------------------------------------------------------------------
# The report


def versions():
    def dpkg(pkg):
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True, text=True)
        return r.stdout or "not installed"
    pkgs = ["audacious", "qmmp", "mpg123", "libtag1-dev", "qt6-base-dev", "libsdl2-2.0-0", "libmpg123-0",
            "libfluidsynth3", "libsndfile1", "xvfb", "linux-perf", "pulseaudio", "pipewire", "wireplumber", "mpv"]
    return {p: dpkg(p) for p in pkgs}


def machine():
    cpu = "unknown"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    mem = re.search(r"MemTotal:\s+(\d+)", Path("/proc/meminfo").read_text()).group(1)
    return {"nproc": os.cpu_count(), "cpu": cpu, "memory_gib": int(mem) / 1024 / 1024, "kernel": platform.release()}


def write_report(results, path, args):
    r = results
    L = []
    add = L.append
    m = r["machine"]
    add("# Benchmarks beside the players people would pick instead")
    add("")
    add(f"Written by `bench/run.sh` on {r['date']}; {args.runs} runs of each contender, in alternation; "
        "every figure is the median with the range (min–max) in brackets.")
    add("")
    add(f"Machine: {m['nproc']} CPUs ({m['cpu']}), {m['memory_gib']:.1f} GiB memory, Linux {m['kernel']}. "
        f"Player commit {r['commit']}, built Release into `{args.build_name}`.")
    add("")
    add("Versions: " + ", ".join(f"{k} {v}" for k, v in r["versions"].items()) + ".")
    add("")
    goals = []

    # 1
    s = r["start"]
    add("## 1. Start to the main window mapped and painted (Xvfb, fresh HOME and XDG folders)")
    add("")
    add("Milliseconds from exec to the first MapNotify of the first top-level window, and to the first")
    add("DAMAGE report on it that the program drew (not the server's background fill).")
    add("Audacious and Qmmp are timed twice: in an empty HOME (their first start ever, which builds")
    add("their plugin caches) and in a HOME where they had started once (\"2nd\"). Audio: SDL disk")
    add("driver for the player, their own fallbacks for the others (no sound server here).")
    add("")
    add("| program | mapped (ms) | painted (ms) | painted ÷ player's |")
    add("|---|---|---|---|")
    labels = {"player": "Orvik Media Player (empty folder)", "empty-qt": "empty Qt 6 window",
              "label-qt": "Qt 6 window with one text label (fonts loaded)",
              "audacious": "Audacious, empty HOME", "qmmp": "Qmmp, empty HOME",
              "audacious-2nd": "Audacious, 2nd start", "qmmp-2nd": "Qmmp, 2nd start",
              "player-10k": "Orvik Media Player in the 10,000-file folder",
              "player-m3u": "Orvik Media Player given a 100,000-line M3U (its first entry plays)"}
    for k, label in labels.items():
        if k in s:
            add(f"| {label} | {fmt(s[k]['map'])} | {fmt(s[k]['paint'])} | "
                f"{fmt_ratio(ratio(s[k]['paint'], s['player']['paint']))} |")
    add("")
    r_qt = ratio(s["player"]["paint"], s["empty-qt"]["paint"])
    r_label = ratio(s["player"]["paint"], s["label-qt"]["paint"])
    r_ref = ratio(s["player"]["paint"], s["audacious-2nd"]["paint"]) if "audacious-2nd" in s else None
    goals.append(("Start ≤ 1.2× the Qt window with one label", fmt_ratio(r_label), r_label <= 1.2))
    goals.append(("Start ≤ 0.5× Audacious's 2nd start", fmt_ratio(r_ref), r_ref is not None and r_ref <= 0.5))
    add(f"Player ÷ Qt window with one label: **{fmt_ratio(r_label)}** (goal ≤ 1.2×, {verdict(r_label <= 1.2)}); "
        f"÷ empty Qt window: {fmt_ratio(r_qt)}. "
        f"Player ÷ Audacious's 2nd start: **{fmt_ratio(r_ref)}** "
        f"(goal ≤ 0.5×, {verdict(r_ref is not None and r_ref <= 0.5)}).")
    if "player-m3u" in s:
        late = s["player-m3u"]["paint"]["median"] - s["player"]["paint"]["median"]
        goals.append(("100,000-line M3U on the command line: painted ≤ 10 ms after the empty start",
                      f"{late:+.1f} ms", late <= 10))
        add(f"Given a 100,000-line M3U, the player paints **{late:+.1f} ms** after its empty start "
            f"(goal ≤ +10 ms, {verdict(late <= 10)}).")
    add("")
    if r.get("profile_start"):
        prof = r["profile_start"]
        total = dict(prof["player"]).get("whole process")
        floor = dict(prof.get("empty-qt", [])).get("whole process")
        text = dict(prof.get("label-qt", []))
        add("Where the player's start goes: callgrind of one start to shortly after the first paint")
        add("(instructions, inclusive), beside the same steps of the Qt window with one label and the")
        add("empty Qt window's whole process. The wall time at the paint is mostly CPU of the main")
        add("thread, so instructions are a fair guide.")
        add("")
        add("| step | million instructions | share of the player's | Qt window with one label |")
        add("|---|---|---|---|")
        if floor:
            add(f"| empty Qt window, whole process | {floor / 1e6:.1f} | {floor / total * 100:.0f}% | |")
        for label, n in prof["player"]:
            beside = f"{text[label] / 1e6:.1f}" if label in text else ""
            add(f"| {label} | {n / 1e6:.1f} | {n / total * 100:.0f}% | {beside} |")
        add("")
    # 2
    im = r["idle_memory"]
    p = r["playing"]
    add("## 2. Memory: idle 5 s after the first paint with an empty playlist, and while playing")
    add("")
    add("MiB from /proc/PID/smaps_rollup. \"Playing\" is read after 6 s of the 60 s MP3 (the player")
    add("started in a folder holding only that file and sent Enter; the others given the file).")
    add("")
    add("| program | idle RSS | idle PSS | playing RSS | playing PSS |")
    add("|---|---|---|---|---|")
    for k, label, pk in (("player", "Orvik Media Player", "player/mp3"), ("empty-qt", "empty Qt 6 window", None),
                         ("audacious", "Audacious (GTK)", "audacious/mp3"), ("qmmp", "Qmmp", "qmmp/mp3")):
        play = p.get(pk) if pk else None
        if k not in im:
            continue
        add(f"| {label} | {fmt(im[k]['rss'])} | {fmt(im[k]['pss'])} | "
            f"{fmt(play['rss']) if play else '—'} | {fmt(play['pss']) if play else '—'} |")
    add("")
    extra = im["player"]["rss"]["median"] - im["empty-qt"]["rss"]["median"]
    goals.append(("Idle RSS ≤ the empty Qt window + 10 MiB", f"+{extra:.1f} MiB", extra <= 10))
    add(f"Player idle RSS − empty Qt window: **{extra:+.1f} MiB** (goal ≤ +10 MiB, {verdict(extra <= 10)}).")
    add("")

    # 3
    add("## 3. CPU per second of audio while playing")
    add("")
    add("CPU of all threads (sum of /proc/PID/task/*/schedstat run time; /proc/PID/stat utime+stime")
    add("beside it, which counts in 10 ms ticks) over a 5 s window that starts 1 s into playback, in")
    add("real time. The player and Audacious play through SDL's disk driver into /dev/null (paced like")
    add("a sound card; Audacious's SDL output plugin set in its HOME); Qmmp through its null output;")
    add("`mpg123 -t -q` decodes the whole file as fast as it can (total CPU ÷ 60 s of audio). The")
    add("playing column checks each run afterwards: MPRIS PlaybackStatus and Position (Qmmp: `qmmp")
    add("--status`). The WAV and MIDI files reach the player's start-up scan under an .mp3 name; its")
    add("device picks the decoder by content.")
    add("")
    add("| program / file | CPU ms per s (schedstat) | CPU ms per s (stat) | playing, position advanced | RSS |")
    add("|---|---|---|---|---|")
    plabels = {"player": "Orvik Media Player", "audacious-H": "Audacious -H (SDL output)",
               "audacious": "Audacious GUI (SDL output)", "qmmp": "Qmmp GUI (null output)"}
    for key, v in p.items():
        kind, ext = key.split("/")
        label = plabels.get(kind, "`mpg123 -t -q`")
        sound = v.get("sound")
        sound_text = "—" if sound is None else f"{sum(1 for x in sound if x)}/{len(sound)}"
        add(f"| {label} / {ext.upper()} | {fmt(v['cpu_ms_per_s'], digits=2)} | "
            f"{fmt(v.get('stat_cpu_ms_per_s'), digits=1)} | {sound_text} | {fmt(v.get('rss'))} |")
    add("")
    r_mp3 = ratio(p["player/mp3"]["cpu_ms_per_s"], p["mpg123-t/mp3"]["cpu_ms_per_s"])
    r_aud = ratio(p["player/mp3"]["cpu_ms_per_s"], p["audacious-H/mp3"]["cpu_ms_per_s"])
    goals.append(("MP3 CPU ≤ 1.3× `mpg123 -t`", fmt_ratio(r_mp3), r_mp3 is not None and r_mp3 <= 1.3))
    add(f"Player MP3 ÷ `mpg123 -t`: **{fmt_ratio(r_mp3)}** (goal ≤ 1.3×, "
        f"{verdict(r_mp3 is not None and r_mp3 <= 1.3)}); ÷ Audacious -H: {fmt_ratio(r_aud)}.")
    add("")
    add("The player's threads while playing the MP3 (medians, CPU ms per s and switches per s):")
    add("")
    add("| thread | CPU ms/s | switches/s |")
    add("|---|---|---|")
    for name, t in p["player/mp3"]["threads"].items():
        add(f"| {name} | {t['cpu_ms_per_s']:.2f} | {t['switches_per_s']:.1f} |")
    add("")
    if r.get("media_bench"):
        add("`bench/media/media_bench` (the device alone, unpaced through the disk")
        add("driver, beside mpg123 -t; first sound after play()):")
        add("")
        add("```")
        L.extend(r["media_bench"])
        add("```")
        add("")

    # 4
    w = r["wakeups"]
    add("## 4. Wake-ups and CPU while idle with 10,000 entries")
    add("")
    add("The player started in the folder of 10,000 MP3 files (the start-up scan lists them). Counted")
    add("from 5 s after the first paint for 10 s: voluntary + involuntary context switches of the")
    add("threads alive at both ends (/proc/PID/task/*/status), and `perf stat -p` over the same span,")
    add("which also counts threads that start or end inside it. The first 5 s after the paint")
    add("(\"settling\") are counted by perf alone. The empty Qt window beside it is the floor. SDL's")
    add("disk driver is the audio output.")
    add("")
    add("| program | switches/s (/proc) | CPU ms/s | perf context-switches/s | poll+ppoll calls/s | "
        "settling: perf context-switches/s |")
    add("|---|---|---|---|---|---|")
    for k, label in (("player", "Orvik Media Player, 10,000 entries"), ("empty-qt", "empty Qt 6 window")):
        v = w[k]
        pf = v["perf"]
        cs = pf.get("context-switches")
        polls = None
        if pf.get("syscalls:sys_enter_poll") and pf.get("syscalls:sys_enter_ppoll"):
            polls = pf["syscalls:sys_enter_poll"]["median"] + pf["syscalls:sys_enter_ppoll"]["median"]
        settling = v.get("perf_settling", {}).get("context-switches")
        cs_text = "n/a" if not cs else f"{cs['median'] / 10:.1f}"
        polls_text = "n/a" if polls is None else f"{polls / 10:.1f}"
        add(f"| {label} | {fmt(v['switches_per_s'])} | {fmt(v['cpu_ms_per_s'], digits=3)} | {cs_text} | {polls_text} | "
            f"{fmt(settling)} |")
    add("")
    add("By thread (/proc, medians over the runs):")
    add("")
    add("| program | thread | switches/s | CPU ms/s |")
    add("|---|---|---|---|")
    for k in ("player", "empty-qt"):
        for name, t in w[k]["threads"].items():
            add(f"| {k} | {name} | {t['switches_per_s']:.1f} | {t['cpu_ms_per_s']:.3f} |")
    add("")
    perf_cs = w["player"]["perf"].get("context-switches")
    total = perf_cs["median"] / 10 if perf_cs else w["player"]["switches_per_s"]["median"]
    main_thread = w["player"]["threads"].get("orvik-media-pla", {"switches_per_s": 0})["switches_per_s"]
    goals.append(("Zero timer wake-ups while idle (all threads, from 5 s after the paint)",
                  f"{total:.1f}/s (main thread {main_thread:.1f}/s)", total < 0.5))
    add(f"Wake-ups of the player while nothing plays: **{total:.1f} per second** over all threads, "
        f"{main_thread:.1f} on the main thread (goal: zero, {verdict(total < 0.5)}).")
    add("")

    # 5
    li = r["lists"]
    add("## 5. Folder fill and playlist files")
    add("")
    add("In one process (`bench_lists`, Qt offscreen), reference and player's code alternating; the")
    add("first pass of each is dropped (cold caches). `ls -f | wc -l`, `wc -l` and `cp` are timed as")
    add("processes, so they include about a millisecond of exec.")
    add("")
    f = li["fill"]
    add("| 10,000-file folder | ms |")
    add("|---|---|")
    add(f"| bare readdir loop (count of *.mp3 names) | {fmt(f['listing'], digits=2)} |")
    add(f"| `ls -f \\| wc -l` | {fmt(li['ls-f'], digits=2)} |")
    add(f"| orvik::findFilesWithSuffix | {fmt(f['scan'], digits=2)} |")
    add(f"| findFilesWithSuffix + PlaylistBox::addMany | {fmt(f['fill'], digits=2)} |")
    st = r["start"]
    diff = st["player-10k"]["paint"]["median"] - st["player"]["paint"]["median"]
    add(f"| player's start in the 10,000-file folder − in an empty folder (painted) | {diff:.1f} |")
    add("")
    add("The last row is the difference of two medians of figure 1, whose ranges are wider than the")
    add("scan itself; the rows above time the scan alone.")
    add("")
    r_fill = ratio(f["fill"], f["listing"])
    goals.append(("Folder fill ≤ 3× the bare listing", fmt_ratio(r_fill), r_fill <= 3))
    add(f"Fill ÷ bare readdir listing: **{fmt_ratio(r_fill)}** (goal ≤ 3×, {verdict(r_fill <= 3)}); "
        f"÷ `ls -f | wc -l`: {fmt_ratio(ratio(f['fill'], li['ls-f']))}.")
    add("")
    add("| playlist | loadPlaylist | load + fill PlaylistBox | savePlaylist | read + count lines | "
        "`wc -l` | copy + fsync + rename | `cp` |")
    add("|---|---|---|---|---|---|---|---|")
    for name in ("playlist-10000.orv", "playlist-100000.orv"):
        v = li[name]
        add(f"| {name} | {fmt(v['load'], digits=2)} | {fmt(v['load+fill'], digits=2)} | {fmt(v['save'], digits=2)} | "
            f"{fmt(v['count-lines'], digits=2)} | {fmt(v['wc -l'], digits=2)} | {fmt(v['copy-flushed'], digits=2)} | "
            f"{fmt(v['cp'], digits=2)} |")
    add("")
    big = li["playlist-100000.orv"]
    ok = big["load+fill"]["median"] <= 150
    goals.append(("100,000-line load (and fill) ≤ 150 ms", f"{big['load+fill']['median']:.1f} ms", ok))
    add(f"100,000 lines loaded and filled: **{big['load+fill']['median']:.1f} ms** (goal ≤ 150 ms, {verdict(ok)}); "
        f"÷ `wc -l`: {fmt_ratio(ratio(big['load+fill'], big['wc -l']))}; save ÷ `cp`: "
        f"{fmt_ratio(ratio(big['save'], big['cp']))}, save ÷ copy+fsync+rename: "
        f"{fmt_ratio(ratio(big['save'], big['copy-flushed']))}.")
    add("")

    # 6
    t = r["tags"]
    add("## 6. Reading the tags of 10,000 tagged MP3 files")
    add("")
    add("`bench_tags`: readId3v2File + id3v2Texts + readId3v1File against TagLib's MPEG::File (no audio")
    add("properties) with its ID3v2 and ID3v1 tags, the same fields read, passes alternating, warm cache.")
    add("")
    add("| reader | ms for all files | files per second |")
    add("|---|---|---|")
    for k, label in (("orvik", "the player's ID3 readers"), ("taglib", "TagLib")):
        add(f"| {label} | {fmt(t[k], digits=1)} | {t['files'] / t[k]['median'] * 1000:,.0f} |")
    add("")
    speed = t["taglib"]["median"] / t["orvik"]["median"]
    goals.append(("Tag reading ≥ 1× TagLib's speed", fmt_ratio(speed), speed >= 1))
    add(f"Speed ÷ TagLib's: **{fmt_ratio(speed)}** (goal ≥ 1×, {verdict(speed >= 1)}).")
    add("")

    # 7
    fs = r["first_sound"]
    add("## 7. Time to the first sound")
    add("")
    add("`bench_firstsound`: setFileName + open + play on the player's AudioDevice, SDL's disk driver")
    add("paced in real time into a FIFO; from before open() to the first sample above -80 dBFS. \"first\"")
    add("is the first file of a fresh process, \"later\" the reopens that follow. The device is told the")
    add("file 300 ms before the first open(), as the player tells it when the list fills, and loads its")
    add("decoder's and the output's modules (for MIDI the SoundFont too) meanwhile; \"not told ahead\" rows")
    add("are the first file untold, whose open() loads them (not counted in the goal).")
    add("")
    add("| file | open() (ms) | to the first sound (ms) |")
    add("|---|---|---|")
    worst = 0
    for key, v in fs.items():
        add(f"| {key} | {fmt(v['open'], digits=2)} | {fmt(v['sound'], digits=1)} |")
        if "not told" not in key:
            worst = max(worst, v["sound"]["median"])
    add("")
    goals.append(("First sound ≤ 30 ms (worst median)", f"{worst:.1f} ms", worst <= 30))
    add(f"Worst median: **{worst:.1f} ms** (goal ≤ 30 ms, {verdict(worst <= 30)}).")
    add("")

    # 8
    if r.get("servers"):
        report_servers(r["servers"], add, goals)

    # Goals
    head = ["## Goals", "", "| goal | figure | |", "|---|---|---|"]
    head += [f"| {g} | {v} | {verdict(ok)} |" for g, v, ok in goals]
    head.append("")
    notes = Path(args.notes)
    L[8:8] = head
    if notes.exists():
        L += [notes.read_text().rstrip(), ""]
    Path(path).write_text("\n".join(L) + "\n")


SERVER_LABELS = {"pulseaudio": "PulseAudio 16 (`pulseaudio -n`, null sink)",
                 "pipewire": "PipeWire 0.3 with pipewire-pulse and WirePlumber (null sink)"}
SERVER_PROGRAMS = {"player": "Orvik Media Player (the driver SDL picks)", "audacious-H": "Audacious -H (PulseAudio output)",
                   "qmmp": "Qmmp GUI (PulseAudio output)", "mpv": "`mpv --ao=pulse --no-video`"}


def report_servers(sv, add, goals):
    """Section 8: the MP3 through each private sound server, and the first sound heard on
    its sink's monitor."""
    add("## 8. Through a sound server: CPU, wake-ups and first sound")
    add("")
    if sv.get("commit"):
        add(f"Measured on {sv['date']} at player commit {sv['commit']}.")
        add("")
    add("`bench/run.sh` starts a private server of each kind in turn (`tests/support/sound-server.sh`:")
    add("its own session bus, runtime folder and null sink as the default sink), and every program")
    add("plays the 60 s, 192 kbps MP3 through it, in alternation: the player started in a folder")
    add("holding the file and sent Enter, with no `SDL_AUDIODRIVER`, so SDL (or the player) picks the")
    add("driver; the others given the file. CPU over a 20 s window 3 s into playback (schedstat of")
    add("every thread) of the program and of the server's processes (PulseAudio; or PipeWire,")
    add("pipewire-pulse and WirePlumber) over the same window. Output thread: the program's thread")
    add("with the most context switches in the window, its switches per second. Playing: the program's")
    add("stream on the server, uncorked, and MPRIS or `qmmp --status` as in figure 3. The window")
    add("opens 3 s in because a new stream on an idle null sink starts up to 2 s late (the player's")
    add("MPRIS position is 4.1 s after 6 s of PulseAudio), which a sound card's sink does not do.")
    add("")
    skipped = sv.get("skipped", {})
    for kind in ("pulseaudio", "pipewire"):
        rows = sv.get(kind)
        if kind in skipped:
            add(f"### {SERVER_LABELS[kind]}: skipped")
            add("")
            add(f"Not measured on this machine: {skipped[kind]}. `scripts/deps.sh` installs no server of")
            add("one kind beside the machine's own server of the other, which it would replace.")
            add("")
            goals.append((f"Player + server ≤ 0.6× Audacious + server, {kind}", f"no {kind} here", None))
            if kind == "pulseaudio":
                goals.append(("Player's own CPU through PulseAudio ≤ 2× `mpg123 -t`", "no pulseaudio here", None))
                goals.append(("First sound through PulseAudio ≤ 30 ms (worst median)", "no pulseaudio here", None))
            continue
        if not rows:
            continue
        add(f"### {SERVER_LABELS[kind]}")
        add("")
        add("| program | program + server CPU ms/s | program | server | output thread | its wake-ups/s | "
            "server switches/s | stream | playing |")
        add("|---|---|---|---|---|---|---|---|---|")
        for c, label in SERVER_PROGRAMS.items():
            v = rows[c]
            stream = v.get("stream") or {}
            if stream.get("node.latency"):
                stream_text = f"{stream.get('client.api') or 'native'}, node.latency {stream['node.latency']}"
            else:
                stream_text = f"pulse protocol, {stream.get('buffered_ms', 0):.0f} ms buffered"
            stream_text = f"\"{stream.get('application.name')}\": {stream_text}"
            add(f"| {label} | {fmt(v['total_ms_per_s'], digits=2)} | {fmt(v['cpu_ms_per_s'], digits=2)} | "
                f"{fmt(v['server_ms_per_s'], digits=2)} | {v['output_thread']} | {fmt(v['output_wakeups_per_s'])} | "
                f"{fmt(v['server_switches_per_s'])} | {stream_text} | {sum(1 for x in v['sound'] if x)}/{len(v['sound'])} |")
        add("")
        r_total = ratio(rows["player"]["total_ms_per_s"], rows["audacious-H"]["total_ms_per_s"])
        goals.append((f"Player + server ≤ 0.6× Audacious + server, {kind}", fmt_ratio(r_total),
                      r_total is not None and r_total <= 0.6))
        add(f"Player + server ÷ Audacious + server: **{fmt_ratio(r_total)}** (goal ≤ 0.6×, "
            f"{verdict(r_total is not None and r_total <= 0.6)}); ÷ Qmmp + server: "
            f"{fmt_ratio(ratio(rows['player']['total_ms_per_s'], rows['qmmp']['total_ms_per_s']))}; ÷ mpv + server: "
            f"{fmt_ratio(ratio(rows['player']['total_ms_per_s'], rows['mpv']['total_ms_per_s']))}.")
        if kind == "pulseaudio":
            r_own = ratio(rows["player"]["cpu_ms_per_s"], sv["mpg123-t/mp3"]["cpu_ms_per_s"])
            ok = r_own is not None and r_own <= 2
            goals.append(("Player's own CPU through PulseAudio ≤ 2× `mpg123 -t`", fmt_ratio(r_own), ok))
            add(f"The player's own CPU ÷ `mpg123 -t -q` ({fmt(sv['mpg123-t/mp3']['cpu_ms_per_s'], digits=2)} ms per s "
                f"of audio): **{fmt_ratio(r_own)}** (goal ≤ 2×, {verdict(ok)}).")
        add("")
        add("The player's threads (medians, CPU ms per s and switches per s):")
        add("")
        add("| thread | CPU ms/s | switches/s |")
        add("|---|---|---|")
        for name, t in rows["player"]["threads"].items():
            add(f"| {name} | {t['cpu_ms_per_s']:.2f} | {t['switches_per_s']:.1f} |")
        add("")
    add("### First sound through the server")
    add("")
    add("`bench_firstsound FILE 4 null.monitor`: setFileName + open + play on the player's AudioDevice")
    add("with the driver it picks, heard on the null sink's monitor through `parec --latency-msec=5`,")
    add("from before open() to the first sample above -80 dBFS; a silent keeper stream")
    add("(`pacat --latency-msec=10 /dev/zero`) holds the sink at a low latency, as a desktop's other")
    add("streams do. \"first\" is the first file of a fresh process. The device is told the file 300 ms")
    add("before the first open(), as the player tells it when the list fills before Enter; \"not told")
    add("ahead\" is the first MIDI file untold (`--untold`), whose open() loads the SoundFont. The goal")
    add("counts the rows a user meets, not the untold one.")
    add("")
    add("| server | file | open() (ms) | to the first sound (ms) |")
    add("|---|---|---|---|")
    worst = None
    for kind in ("pulseaudio", "pipewire"):
        fs = (sv.get(kind) or {}).get("first_sound", {})
        for key, v in fs.items():
            add(f"| {kind} | {key} | {fmt(v['open'], digits=2)} | {fmt(v['sound'], digits=1)} |")
            if kind == "pulseaudio" and "not told" not in key:
                worst = max(worst or 0, v["sound"]["median"])
    add("")
    if worst is not None:
        goals.append(("First sound through PulseAudio ≤ 30 ms (worst median)",
                      f"{worst:.1f} ms", worst <= 30))
        add(f"Worst median through PulseAudio: **{worst:.1f} ms** (goal ≤ 30 ms, "
            f"{verdict(worst <= 30)}).")
        add("")


def write_servers_report(results, path, args):
    """The report of `--only servers`: section 8 alone, with its goals."""
    L = [f"# Through a sound server (`bench/run.sh --only servers`, {args.runs} runs, "
         f"{results.get('date', '')}, commit {results.get('commit', '')})", ""]
    goals = []
    report_servers(results["servers"], L.append, goals)
    L[2:2] = ["| goal | figure | |", "|---|---|---|"] + [f"| {g} | {v} | {verdict(ok)} |" for g, v, ok in goals] + [""]
    Path(path).write_text("\n".join(L) + "\n")


