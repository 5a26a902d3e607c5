#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures the player beside the programs people would pick instead, and writes
bench/RESULTS.md. Started by bench/run.sh, which installs the packages, builds the
player and the bench programs, and makes the data; this file only measures.

Every figure runs its contenders in alternation (A B C, A B C, ...), RUNS times each,
and reports the median and the range. Programs under X run on a private Xvfb with no
window manager, each start with a fresh HOME and fresh XDG folders.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

from report import fmt, machine, versions, write_report, write_servers_report
from world import Home, Launched, SoundServer, Window, Xvfb, log, median_range, memory

# ---------------------------------------------------------------------------------------
# The contenders


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = Path(args.build).resolve()
        self.out = Path(args.out).resolve()
        self.player = self.build / "src/app/orvik-media-player"
        self.tools = self.build / "bench/compare"
        self.xlaunch = str(self.tools / "bench_xlaunch")
        self.runs = args.runs
        self.x = Xvfb()
        self.scratch = Path(tempfile.mkdtemp(prefix="orvik-bench-", dir=self.out))
        self.templates = {}
        self.results = {}
        self.notes = []

    def close(self):
        self.x.close()
        shutil.rmtree(self.scratch, ignore_errors=True)

    # Folders the programs start in.
    def folder(self, name, files=()):
        """A folder under out/folders holding hard links: files are (source, name)."""
        path = self.out / "folders" / name
        if not path.exists():
            path.mkdir(parents=True)
            for source, link in files:
                os.link(source, path / link)
        return path

    def template(self, kind, pulse=False):
        """A HOME in which Audacious or Qmmp has started once and whose output is set to
        a test output: Audacious's SDL output (SDL's disk driver, as the player), Qmmp's
        null output; or with pulse, the PulseAudio output of each."""
        if (kind, pulse) in self.templates:
            return self.templates[(kind, pulse)]
        home = Home(self.scratch)
        empty = self.folder("empty")
        argv = ["audacious"] if kind == "audacious" else ["qmmp"]
        launched = Launched(self.xlaunch, argv, home.env(self.x), empty)
        time.sleep(1.0)
        launched.stop()
        if kind == "audacious":
            registry = home.path / ".config/audacious/plugin-registry"
            lines = registry.read_text().split("\n")
            block = ""
            for i, line in enumerate(lines):
                word = line.split(" ")[0]
                if word in ("transport", "playlist", "input", "effect", "output", "visualization", "general",
                            "iface"):
                    block = line
                if line.startswith("enabled") and block.startswith("output "):
                    output = "/pulse_audio.so" if pulse else "/sdlout.so"
                    lines[i] = "enabled 1" if block.endswith(output) else "enabled 0"
            registry.write_text("\n".join(lines))
            config = home.path / ".config/audacious/config"
            text = config.read_text() if config.exists() else ""
            text += "\n[amidiplug]\nfsyn_soundfont_file=/usr/share/sounds/sf2/default-GM.sf2\n"
            config.write_text(text)
        else:
            rc = home.path / ".qmmp/qmmprc"
            rc.write_text(rc.read_text() + f"\n[Output]\ncurrent_plugin={'pulse' if pulse else 'null'}\n")
        self.templates[(kind, pulse)] = home.path
        return home.path

    def gui(self, kind):
        if kind == "player":
            return [str(self.player)]
        if kind == "empty-qt":
            return [str(self.tools / "bench_emptywindow")]
        if kind == "label-qt":
            return [str(self.tools / "bench_emptywindow"), "--label"]
        return [kind]

    # -----------------------------------------------------------------------------------
    # 1. Start to the main window mapped and painted

    def start(self, kind, folder, seeded=False, arguments=()):
        home = Home(self.scratch, self.template(kind) if seeded else None)
        try:
            launched = Launched(self.xlaunch, self.gui(kind) + list(arguments), home.env(self.x), folder)
            launched.stop()
            return launched.map_ms, launched.paint_ms
        finally:
            home.remove()

    def figure_start(self):
        log("start-up ...")
        empty = self.folder("empty")
        tags = self.out / "tagged"
        contenders = [
            ("player", lambda: self.start("player", empty)),
            ("empty-qt", lambda: self.start("empty-qt", empty)),
            ("label-qt", lambda: self.start("label-qt", empty)),
            ("audacious", lambda: self.start("audacious", empty)),
            ("qmmp", lambda: self.start("qmmp", empty)),
            ("audacious-2nd", lambda: self.start("audacious", empty, seeded=True)),
            ("qmmp-2nd", lambda: self.start("qmmp", empty, seeded=True)),
            ("player-10k", lambda: self.start("player", tags)),
            # The desktop's "Open with" on a long list: its first entry plays.
            ("player-m3u", lambda: self.start("player", empty, arguments=[str(self.out / "playlist-100000.m3u")])),
        ]
        # One start of each, not counted: the page cache holds every program afterwards. A
        # program that shows no window in three tries is left out of the figure (Audacious
        # now and then starts without mapping its window).
        for name, run in list(contenders):
            for attempt in range(3):
                try:
                    run()
                    break
                except RuntimeError as error:
                    log(f"    {name}: {error}" + ("; left out" if attempt == 2 else "; again"))
            else:
                contenders.remove((name, run))
        raw = {name: {"map": [], "paint": []} for name, _ in contenders}
        for _ in range(self.runs):
            for name, run in contenders:
                try:
                    m, p = run()
                except RuntimeError as error:
                    # Counted as a missing run: the median is of the starts that showed a window.
                    log(f"    {name}: {error}")
                    m = p = None
                raw[name]["map"].append(m)
                raw[name]["paint"].append(p)
        self.results["start"] = {n: {k: median_range(v) for k, v in d.items()} for n, d in raw.items()}
        for name, stat in self.results["start"].items():
            log(f"    {name:14} painted at {fmt(stat['paint'])} ms")

    # -----------------------------------------------------------------------------------
    # 2, 3. Memory idle and while playing; CPU per second of audio

    def idle(self, kind, folder, settle, window=0.0, perf=False):
        """Starts kind in folder, waits settle seconds from the paint, reads its memory,
        then measures window seconds. With perf, the settling seconds are counted too
        (perf stat -p sees threads that start and end inside a span; /proc does not)."""
        base = kind.split("-")[0]
        home = Home(self.scratch, self.template(base) if base in ("audacious", "qmmp") else None)
        try:
            launched = Launched(self.xlaunch, self.gui(kind), home.env(self.x), folder)
            try:
                result = {}
                rest = max(0.0, settle - (time.monotonic() - launched.painted_at))
                if perf and self.args.perf:
                    result["perf_settling"] = perf_stat(launched.pid, rest)
                else:
                    time.sleep(rest)
                result["memory"] = memory(launched.pid)
                if window:
                    span = Window(launched.pid)
                    if perf and self.args.perf:
                        result["perf"] = perf_stat(launched.pid, window)
                    else:
                        time.sleep(window)
                    result["window"] = span.end()
                return result
            finally:
                launched.stop()
        finally:
            home.remove()

    def playing(self, kind, media, warmup=1.0, window=5.0, server=None):
        """Starts kind on media, plays it, and measures CPU over window seconds of
        playback after warmup, then memory. The player is started in a folder holding
        only the file and told to play with its shortcut; Audacious, Qmmp and mpv take the
        file on their command line. With a server (SoundServer), every program plays
        through it, the player with the driver SDL picks, and the server's processes are
        measured over the same window."""
        base = kind.split("-")[0]
        template = self.template(base, pulse=server is not None) if base in ("audacious", "qmmp") else None
        home = Home(self.scratch, template)
        env = home.env(self.x, "/dev/null")
        if server:
            env = server.env(env)
        try:
            if kind in ("audacious-H", "mpv"):
                argv = ["audacious", "-H"] if kind == "audacious-H" else ["mpv", "--no-video", "--ao=pulse",
                                                                          "--no-terminal"]
                proc = subprocess.Popen(argv + [str(media)], env=env, cwd=home.path,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                pid, stop = proc.pid, lambda: (proc.terminate(), proc.wait())
                time.sleep(0.5)
            else:
                argv = self.gui(kind)
                # The start-up scan lists only *.mp3 names, and the player's device picks the
                # decoder by content: the WAV and the MIDI file go in under an .mp3 name.
                link = media.name if media.suffix == ".mp3" else f"{media.stem}-{media.suffix[1:]}.mp3"
                cwd = self.folder("only-" + link, [(media, link)]) if kind == "player" else home.path
                if kind != "player":
                    argv = argv + [str(media)]
                launched = Launched(self.xlaunch, argv, env, cwd)
                pid, stop = launched.pid, launched.stop
                if kind == "player":
                    win = launched.window
                    subprocess.run(["xdotool", "windowfocus", "--sync", win], env=env, timeout=10)
                    subprocess.run(["xdotool", "key", "--window", win, "Return"], env=env, timeout=10)
            try:
                time.sleep(warmup)
                span = Window(pid)
                server_spans = [Window(p) for p in server.pids.values()] if server else []
                time.sleep(window)
                result = {"window": span.end(), "memory": memory(pid)}
                if server:
                    result["server"] = [w.end() for w in server_spans]
                    stream = next((p for p in server.streams() if p.get("application.process.id") == str(pid)), None)
                    result["stream"] = stream and {k: stream.get(k) for k in ("corked", "client.api", "node.latency",
                                                                              "buffered_ms", "application.name")}
                # Playing, and far enough into the file: MPRIS where the program has it on by
                # default (the player, Audacious), else Qmmp's own status command; mpv's
                # stream on the server, uncorked.
                if kind == "qmmp":
                    status = subprocess.run(["qmmp", "--status"], env=env, capture_output=True, text=True,
                                            timeout=10).stdout
                    m = re.match(r"\[playing\].*?(\d+):(\d+)/", status)
                    result["sound"] = bool(m) and int(m.group(1)) * 60 + int(m.group(2)) >= window
                elif kind == "mpv":
                    result["sound"] = bool(result["stream"]) and not result["stream"]["corked"]
                else:
                    status, position = mpris(env)
                    result["sound"] = status == "Playing" and position is not None and position >= window * 1e6
                if server:
                    result["sound"] = result["sound"] and bool(result["stream"]) and not result["stream"]["corked"]
                return result
            finally:
                stop()
        finally:
            home.remove()

    def figure_memory_idle(self):
        log("idle memory ...")
        empty = self.folder("empty")
        kinds = ["player", "empty-qt", "audacious", "qmmp"]
        raw = {k: [] for k in kinds}
        for _ in range(self.runs):
            for k in list(kinds):
                try:
                    raw[k].append(self.idle(k, empty, settle=5.0))
                except RuntimeError as error:
                    log(f"    {k}: {error}; left out")
                    kinds.remove(k)
                    del raw[k]
        self.results["idle_memory"] = {
            k: {m: median_range([r["memory"][m] for r in v]) for m in ("rss", "pss")} for k, v in raw.items()}
        for name, stat in self.results["idle_memory"].items():
            log(f"    {name:14} idle RSS {fmt(stat['rss'])} MiB")

    def figure_playing(self):
        log("playing ...")
        media = {ext: self.out / f"bench.{ext}" for ext in ("mp3", "wav", "mid")}
        contenders = [
            ("player", "mp3"), ("audacious-H", "mp3"), ("audacious", "mp3"), ("qmmp", "mp3"),
            ("player", "wav"), ("audacious-H", "wav"),
            ("player", "mid"), ("audacious-H", "mid"),
        ]
        raw = {c: [] for c in contenders}
        mpg123 = []
        for _ in range(self.runs):
            for kind, ext in contenders:
                raw[(kind, ext)].append(self.playing(kind, media[ext]))
            mpg123.append(self.mpg123(media["mp3"]))
        out = {}
        for (kind, ext), runs in raw.items():
            out[f"{kind}/{ext}"] = {
                "cpu_ms_per_s": median_range([r["window"]["cpu_ms"] / r["window"]["seconds"] for r in runs]),
                "stat_cpu_ms_per_s": median_range([r["window"]["stat_cpu_ms"] / r["window"]["seconds"] for r in runs]),
                "rss": median_range([r["memory"]["rss"] for r in runs]),
                "pss": median_range([r["memory"]["pss"] for r in runs]),
                "sound": [r["sound"] for r in runs],
                "threads": thread_medians([r["window"] for r in runs]),
            }
        out["mpg123-t/mp3"] = {"cpu_ms_per_s": median_range(mpg123)}
        self.results["playing"] = out

    def mpg123(self, mp3):
        start = time.monotonic()
        proc = subprocess.Popen(["mpg123", "-t", "-q", str(mp3)], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = status
        seconds = self.args.audio_seconds
        return (usage.ru_utime + usage.ru_stime) * 1000.0 / seconds

    # -----------------------------------------------------------------------------------
    # 4. Wake-ups while idle with 10,000 entries

    def figure_wakeups(self):
        log("idle wake-ups ...")
        tags = self.out / "tagged"
        empty = self.folder("empty")
        contenders = [("player", tags), ("empty-qt", empty)]
        raw = {k: [] for k, _ in contenders}
        for _ in range(self.runs):
            for kind, folder in contenders:
                raw[kind].append(self.idle(kind, folder, settle=5.0, window=10.0, perf=True))
        out = {}
        for kind, runs in raw.items():
            windows = [r["window"] for r in runs]
            out[kind] = {
                "switches_per_s": median_range([w["switches"] / w["seconds"] for w in windows]),
                "cpu_ms_per_s": median_range([w["cpu_ms"] / w["seconds"] for w in windows]),
                "threads": thread_medians(windows),
                "perf": {e: median_range([r.get("perf", {}).get(e) for r in runs]) for e in PERF_NAMES},
                "perf_settling": {e: median_range([(r["perf_settling"].get(e) or 0) / r["perf_settling"]["seconds"]
                                                   for r in runs if r.get("perf_settling")]) for e in PERF_NAMES},
                "rss": median_range([r["memory"]["rss"] for r in runs]),
            }
        self.results["wakeups"] = out

    # -----------------------------------------------------------------------------------
    # 5. Folder fill and playlist files

    def figure_lists(self):
        log("lists ...")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        tags = self.out / "tagged"
        fill = self.lines([str(self.tools / "bench_lists"), "fill", str(tags), str(self.runs + 1)], env)
        ls = []
        for _ in range(self.runs + 1):
            start = time.monotonic()
            subprocess.run("ls -f | wc -l", shell=True, cwd=tags, stdout=subprocess.DEVNULL, check=True)
            ls.append((time.monotonic() - start) * 1000)
        out = {"fill": {k: median_range(v[1:]) for k, v in fill.items()}, "ls-f": median_range(ls[1:])}
        for name in ("playlist-10000.orv", "playlist-100000.orv"):
            path = self.out / name
            got = self.lines([str(self.tools / "bench_lists"), "playlist", str(path), str(self.runs + 1)], env)
            wc, cp = [], []
            for _ in range(self.runs + 1):
                start = time.monotonic()
                subprocess.run(["wc", "-l", str(path)], stdout=subprocess.DEVNULL, check=True)
                wc.append((time.monotonic() - start) * 1000)
                start = time.monotonic()
                subprocess.run(["cp", str(path), str(self.scratch / "copy.orv")], check=True)
                cp.append((time.monotonic() - start) * 1000)
            entry = {k: median_range(v[1:]) for k, v in got.items()}
            entry["wc -l"] = median_range(wc[1:])
            entry["cp"] = median_range(cp[1:])
            out[name] = entry
        self.results["lists"] = out

    def lines(self, argv, env=None):
        text = subprocess.run(argv, env=env, capture_output=True, text=True, check=True).stdout
        got = {}
        for line in text.splitlines():
            words = line.split()
            got.setdefault(words[0], []).append(float(words[1]))
        return got

    # -----------------------------------------------------------------------------------
    # 6. Tags

    def figure_tags(self):
        log("tags ...")
        got = self.lines([str(self.tools / "bench_tags"), str(self.out / "tagged"), str(self.runs + 1)])
        files = len(list((self.out / "tagged").iterdir()))
        self.results["tags"] = {k: median_range(v[1:]) for k, v in got.items()}
        self.results["tags"]["files"] = files

    # -----------------------------------------------------------------------------------
    # 7. First sound

    def figure_first_sound(self):
        log("first sound ...")
        raw = {}
        # Each kind as a user meets it, told as the list filled, before Enter (a MIDI file
        # under an .mp3 name too: the device knows it by its content); and untold, when the
        # first open() loads the decoder's and the output's modules (and the SoundFont).
        # The last: FluidSynth loads SoundFont samples in OpenMP threads that spin; with one
        # thread the first MIDI file opens sooner, which shows what that costs.
        shutil.copyfile(self.out / "bench.mid", self.out / "bench-midi.mp3")
        cases = [(key, file, {}, flags, label) for key, file in self.FIRST_SOUND_FILES
                 for flags, label in (([], ""), (["--untold"], ", not told ahead"))]
        cases.append(("mid", "bench.mid", {"OMP_NUM_THREADS": "1"}, ["--untold"], ", not told ahead, OMP_NUM_THREADS=1"))
        for _ in range(self.runs):
            for key, file, extra, flags, label in cases:
                text = subprocess.run([str(self.tools / "bench_firstsound"), *flags, str(self.out / file), "6"],
                                      env=dict(os.environ, **extra), capture_output=True, text=True, check=True).stdout
                add_first_sounds(raw, text, key, label)
        self.results["first_sound"] = {k: {m: median_range(v) for m, v in d.items()} for k, d in raw.items()}
        media_bench = self.build / "bench/media/media_bench"
        if media_bench.exists():
            lines = []
            for ext in ("mp3", "wav", "mid"):
                proc = subprocess.run([str(media_bench), str(self.out / f"bench.{ext}"), "10"], capture_output=True,
                                      text=True, timeout=120)
                lines += proc.stdout.strip().splitlines()
            self.results["media_bench"] = lines

    # -----------------------------------------------------------------------------------
    # 8. Through a sound server: PulseAudio, then PipeWire with pipewire-pulse

    SERVER_CONTENDERS = ["player", "audacious-H", "qmmp", "mpv"]

    def figure_servers(self):
        """Each contender plays the MP3 through a private server of each kind, in
        alternation, with the server started once per kind."""
        mp3 = self.out / "bench.mp3"
        out = {}
        mpg123 = []
        for kind in ("pulseaudio", "pipewire"):
            why = SoundServer.unavailable(kind)
            if why:
                log(f"through {kind}: skipped, {why}")
                out.setdefault("skipped", {})[kind] = why
                continue
            log(f"through {kind} ...")
            server = SoundServer(kind, self.scratch / f"server-{kind}")
            try:
                raw = {c: [] for c in self.SERVER_CONTENDERS}
                for _ in range(self.runs):
                    for c in self.SERVER_CONTENDERS:
                        # A new stream on an idle null sink starts up to 2 s late: the window
                        # opens 3 s after the start, on steady playback. It spans many of the
                        # player's decode and output cycles (one a request of the server's,
                        # about 2 s), which fall at about the same time after Enter in every
                        # run: a 5 s window held three of them as often as not, 5.85 s of
                        # decoding counted as 5.
                        raw[c].append(self.playing(c, mp3, warmup=3.0, window=20.0, server=server))
                    mpg123.append(self.mpg123(mp3))
                out[kind] = {c: server_row(runs) for c, runs in raw.items()}
                out[kind]["first_sound"] = self.first_sound_through(server)
            finally:
                server.stop()
        out["mpg123-t/mp3"] = {"cpu_ms_per_s": median_range(mpg123)}
        # `--only servers` may add these rows to a report whose other figures are older.
        out["commit"] = git_commit()
        out["date"] = time.strftime("%Y-%m-%d %H:%M %Z")
        self.results["servers"] = out

    # What bench_firstsound plays: each kind, and MIDI under a name that does not say so.
    FIRST_SOUND_FILES = [("mp3", "bench.mp3"), ("wav", "bench.wav"), ("mid", "bench.mid"), ("mid named .mp3", "bench-midi.mp3")]
    # Each kind as a user meets it (the device told when the entry entered the list, before
    # Enter), and MIDI once untold, when the first MIDI file's open() loads the SoundFont.
    FIRST_SOUND_CASES = [("mp3", "bench.mp3", [], ""), ("wav", "bench.wav", [], ""), ("mid", "bench.mid", [], ""),
                         ("mid", "bench.mid", ["--untold"], ", not told ahead")]

    def first_sound_through(self, server):
        """bench_firstsound on the server's null sink monitor, the device's own driver.
        A silent keeper stream holds the sink at a low latency, as a desktop's other
        streams would; an idle null sink starts a new stream late by up to a second."""
        env = server.env(os.environ)
        keeper = subprocess.Popen(["pacat", "--latency-msec=10", "/dev/zero"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        raw = {}
        try:
            time.sleep(0.5)
            for _ in range(self.runs):
                for key, file, flags, label in self.FIRST_SOUND_CASES:
                    text = subprocess.run([str(self.tools / "bench_firstsound"), *flags, str(self.out / file),
                                           "4", "null.monitor"], env=env, capture_output=True, text=True, timeout=60,
                                          check=True).stdout
                    add_first_sounds(raw, text, key, label)
        finally:
            keeper.terminate()
            keeper.wait()
        return {k: {m: median_range(v) for m, v in d.items()} for k, d in raw.items()}

    # -----------------------------------------------------------------------------------
    # Profiles of the goals that are missed

    def profile_start(self):
        """Instructions of one start, from exec to shortly after the first paint, under
        callgrind: the player's and the empty window's, and the player's by step."""
        if not shutil.which("valgrind"):
            return
        log("callgrind of the start ...")
        empty = self.folder("empty")
        out = {}
        for kind in ("player", "empty-qt", "label-qt"):
            home = Home(self.scratch)
            data = self.scratch / f"callgrind-{kind}.out"
            argv = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={data}", *self.gui(kind)]
            try:
                launched = Launched(self.xlaunch, argv, home.env(self.x), empty, timeout=90)
                time.sleep(0.5)
                launched.stop()
            finally:
                home.remove()
            text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", str(data)],
                                  capture_output=True, text=True).stdout
            out[kind] = callgrind_steps(text)
        self.results["profile_start"] = out


# What the start is made of, by inclusive instruction counts: (label, function name part).
START_STEPS = [
    ("whole process", "PROGRAM TOTALS"),
    ("dynamic loader: mapping and relocating the libraries", "rtld.c:_dl_start"),
    ("main", "???:main "),
    ("QApplication constructor (xcb platform plugin, X connection)", "QApplication::QApplication("),
    ("createAudioDevice (SDL audio set-up)", "orvik::createAudioDevice"),
    ("PlayerWindows: the four windows", "orvik::PlayerWindows::PlayerWindows("),
    ("  TForm1::createControls", "TForm1::createControls"),
    ("  TForm1::loadSkin", "TForm1::loadSkin"),
    ("  TPlaylistF constructor", "TPlaylistF::TPlaylistF"),
    ("  TInfoF constructor", "TInfoF::TInfoF"),
    ("  TOptionsF constructor", "TOptionsF::TOptionsF"),
    ("desktop::install (MPRIS on the session bus)", "orvik::desktop::install"),
    ("main window shown (QWidget::show: its X window and icon)", "QWidget::show("),
    ("event loop up to the paint (QApplication::exec)", "QApplication::exec("),
    ("across steps: Label::fit (font metrics of auto-size labels)", "orvik::Label::fit"),
    ("across steps: font database set-up (fontconfig FcInit)", "QFontDatabasePrivate::ensureFontDatabase"),
    ("across steps: QFontDatabasePrivate::findFont", "QFontDatabasePrivate::findFont"),
    ("  of which font engines loaded (loadEngine)", "QFontDatabasePrivate::loadEngine("),
    ("  of which fontconfig fallbacks (fallbacksForFamily)", "fallbacksForFamily"),
    ("across steps: QSvgRenderer::load (parsing the skin's SVG)", "QSvgRenderer::load("),
    ("across steps: QSvgTinyDocument::draw (rendering SVG)", "QSvgTinyDocument::draw("),
    ("across steps: lazy symbol binding (_dl_fixup)", "_dl_fixup"),
]


def callgrind_steps(text):
    rows = []
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*)", line)
        if m:
            rows.append((int(m.group(1).replace(",", "")), m.group(2)))
    steps = []
    for label, part in START_STEPS:
        # The first (largest) row naming the function; recursion rows ('2) come later.
        hit = next((n for n, name in rows if part in name + " "), None)
        if hit is not None:
            steps.append((label, hit))
    return steps


def perf_stat(pid, seconds):
    """perf stat -p over the next seconds: counts of PERF_EVENTS over all threads."""
    proc = subprocess.run(["perf", "stat", "-x", ",", "-p", str(pid), "-e", PERF_EVENTS, "--", "sleep",
                           f"{seconds:.3f}"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    got = parse_perf(proc.stderr)
    got["seconds"] = seconds
    return got


PERF_EVENTS = "task-clock,context-switches,cpu-migrations,syscalls:sys_enter_poll,syscalls:sys_enter_ppoll"
PERF_NAMES = ["task-clock", "context-switches", "syscalls:sys_enter_poll", "syscalls:sys_enter_ppoll"]


def parse_perf(text):
    got = {}
    for line in text.splitlines():
        parts = line.split(",")
        if len(parts) > 3:
            try:
                got[parts[2]] = float(parts[0])
            except ValueError:
                # "<not counted>": the process never ran inside the span.
                got[parts[2]] = 0.0
    return got


def perf_report(data):
    """Self time by shared object, and the top symbols, of a perf record."""
    def report(sort, limit):
        text = subprocess.run(["perf", "report", "-i", str(data), "--stdio", "--no-children", "--sort", sort,
                               "-g", "none", "--percent-limit", "1.5"], capture_output=True, text=True).stdout
        rows = []
        for line in text.splitlines():
            m = re.match(r"\s+([\d.]+)%\s+(.*)", line)
            if m:
                rows.append((float(m.group(1)), m.group(2).strip()))
        return rows[:limit]
    return {"dso": report("dso", 12), "symbol": report("dso,sym", 15)}


def add_first_sounds(raw, text, ext, label):
    """bench_firstsound's lines ("first|later OPEN_MS SOUND_MS") into raw's rows; a labelled
    case (a first file untold) keeps only its first."""
    for line in text.splitlines():
        which, open_ms, sound_ms = line.split()
        if label and which == "later":
            continue
        entry = raw.setdefault(f"{ext}/{which}{label}", {"open": [], "sound": []})
        entry["open"].append(float(open_ms))
        entry["sound"].append(float(sound_ms))


def server_row(runs):
    """Medians of one contender's runs through a server: its CPU, the server's, both
    together, and the wake-ups of its busiest thread (the output thread, as it plays)."""
    def per_s(w):
        return w["cpu_ms"] / w["seconds"]
    busiest = []
    for r in runs:
        name, (cpu, switches) = max(r["window"]["threads"].items(), key=lambda t: t[1][1])
        busiest.append((name, switches / r["window"]["seconds"]))
    names = [n for n, _ in busiest]
    return {
        "cpu_ms_per_s": median_range([per_s(r["window"]) for r in runs]),
        "server_ms_per_s": median_range([sum(per_s(w) for w in r["server"]) for r in runs]),
        "total_ms_per_s": median_range([per_s(r["window"]) + sum(per_s(w) for w in r["server"]) for r in runs]),
        "server_switches_per_s": median_range([sum(w["switches"] / w["seconds"] for w in r["server"]) for r in runs]),
        "output_thread": max(set(names), key=names.count),
        "output_wakeups_per_s": median_range([v for _, v in busiest]),
        "sound": [r["sound"] for r in runs],
        "stream": next((r["stream"] for r in runs if r.get("stream")), None),
        "threads": thread_medians([r["window"] for r in runs]),
    }


def thread_medians(windows):
    names = sorted({n for w in windows for n in w["threads"]})
    out = {}
    for name in names:
        cpu = [w["threads"].get(name, [0, 0])[0] / w["seconds"] for w in windows]
        sw = [w["threads"].get(name, [0, 0])[1] / w["seconds"] for w in windows]
        out[name] = {"cpu_ms_per_s": statistics.median(cpu), "switches_per_s": statistics.median(sw)}
    return out


def mpris(env):
    """PlaybackStatus and Position (microseconds) of the one MPRIS player on the bus."""
    def call(*args):
        return subprocess.run(["dbus-send", "--session", "--print-reply", *args], env=env, capture_output=True,
                              text=True, timeout=10).stdout
    names = re.findall(r'"(org\.mpris\.MediaPlayer2\.[^"]+)"',
                       call("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"))
    if not names:
        return None, None
    get = lambda prop: call(f"--dest={names[0]}", "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                            "string:org.mpris.MediaPlayer2.Player", f"string:{prop}")
    status = re.search(r'string "(\w+)"', get("PlaybackStatus"))
    position = re.search(r"int64 (\d+)", get("Position"))
    return (status.group(1) if status else None), (int(position.group(1)) if position else None)


def git_commit():
    return subprocess.run(["git", "-C", str(Path(__file__).parent), "rev-parse", "--short", "HEAD"],
                          capture_output=True, text=True).stdout.strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--build-name", default="build-bench")
    ap.add_argument("--out", required=True)
    ap.add_argument("--results", required=True)
    ap.add_argument("--notes", default=str(Path(__file__).with_name("notes.md")))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--audio-seconds", type=float, default=60.0)
    ap.add_argument("--perf", action="store_true")
    ap.add_argument("--only", default="")
    ap.add_argument("--report-only", action="store_true", help="rewrite the report from OUT/results.json")
    args = ap.parse_args()
    if args.report_only:
        write_report(json.loads(Path(args.out, "results.json").read_text()), args.results, args)
        return
    bench = Bench(args)
    started = time.monotonic()
    results = bench.results
    try:
        figures = [("start", bench.figure_start), ("idle_memory", bench.figure_memory_idle),
                   ("playing", bench.figure_playing), ("wakeups", bench.figure_wakeups),
                   ("lists", bench.figure_lists), ("tags", bench.figure_tags),
                   ("first_sound", bench.figure_first_sound), ("servers", bench.figure_servers),
                   ("profile_start", bench.profile_start)]
        for name, run in figures:
            if not args.only or name in args.only.split(","):
                t0 = time.monotonic()
                run()
                log(f"  {name}: {time.monotonic() - t0:.0f} s")
    finally:
        bench.close()
    results["machine"] = machine()
    results["versions"] = versions()
    results["date"] = time.strftime("%Y-%m-%d %H:%M %Z")
    results["commit"] = git_commit()
    results["elapsed_s"] = time.monotonic() - started
    if args.only:
        # A partial run updates the figures it measured, keeping the others for --report-only.
        previous = Path(args.out, "results.json")
        merged = json.loads(previous.read_text()) if previous.exists() else {}
        # The report's date and commit stay those of its full run; the rows say their own.
        merged.update({k: v for k, v in results.items() if k not in ("date", "commit", "elapsed_s") or k not in merged})
        Path(args.out, "results.json").write_text(json.dumps(merged, indent=1, default=str))
        if "servers" in results:
            write_servers_report(results, Path(args.out, "RESULTS-servers.md"), args)
            log(f"wrote {Path(args.out, 'RESULTS-servers.md')}")
    else:
        Path(args.out, "results.json").write_text(json.dumps(results, indent=1, default=str))
        write_report(results, args.results, args)
    log(f"done in {results['elapsed_s']:.0f} s")


if __name__ == "__main__":
    main()
