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
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

# ---------------------------------------------------------------------------------------
# Small helpers


def median_range(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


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
    return "met" if ok else "**missed**"


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def task_cpu_ns(pid):
    """Run time of every live thread of pid, in nanoseconds (schedstat)."""
    total = 0
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            ns = int((task / "schedstat").read_text().split()[0])
            name = (task / "comm").read_text().strip()
            status = (task / "status").read_text()
        except (OSError, ValueError):
            continue
        switches = sum(int(m) for m in re.findall(r"^(?:non)?voluntary_ctxt_switches:\s+(\d+)", status, re.M))
        total += ns
        threads[task.name] = (name, ns, switches)
    return total, threads


def stat_ticks(pid):
    """utime + stime of the whole process, in clock ticks, from /proc/PID/stat."""
    text = Path(f"/proc/{pid}/stat").read_text()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def memory(pid):
    text = Path(f"/proc/{pid}/smaps_rollup").read_text()
    get = lambda key: int(re.search(rf"^{key}:\s+(\d+) kB", text, re.M).group(1)) / 1024.0
    return {"rss": get("Rss"), "pss": get("Pss")}


class Window:
    """A measured span of a running process: CPU of all threads and their switches."""

    def __init__(self, pid):
        self.pid = pid
        self.wall = time.monotonic()
        self.ticks = stat_ticks(pid)
        self.ns, self.threads = task_cpu_ns(pid)

    def end(self):
        wall = time.monotonic() - self.wall
        ticks = stat_ticks(self.pid) - self.ticks
        _, threads = task_cpu_ns(self.pid)
        # Threads that ended inside the span are left out (their share is lost, never
        # negative); threads that began inside it count from zero.
        per_thread = {}
        seen = {}
        for tid, (name, tns, sw) in sorted(threads.items(), key=lambda t: int(t[0])):
            before = self.threads.get(tid, (name, 0, 0))
            # Threads that share a name (PipeWire's loops take the program's) are told apart
            # by their order of creation: the main thread keeps the plain name.
            seen[name] = seen.get(name, 0) + 1
            entry = per_thread.setdefault(name if seen[name] == 1 else f"{name}#{seen[name]}", [0.0, 0])
            entry[0] += (tns - before[1]) / 1e6
            entry[1] += sw - before[2]
        hz = os.sysconf("SC_CLK_TCK")
        return {
            "seconds": wall,
            "cpu_ms": sum(v[0] for v in per_thread.values()),
            "stat_cpu_ms": ticks * 1000.0 / hz,
            "switches": sum(v[1] for v in per_thread.values()),
            "threads": per_thread,
        }


# ---------------------------------------------------------------------------------------
# The X server and the programs under it


class Xvfb:
    """The X server, and a session bus beside it as on a desktop (the player and Audacious
    register MPRIS names on it; without one Audacious would try to start its own)."""

    def __init__(self):
        for number in range(90, 190):
            if not Path(f"/tmp/.X{number}-lock").exists() and not Path(f"/tmp/.X11-unix/X{number}").exists():
                break
        self.display = f":{number}"
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if subprocess.run(["xdpyinfo", "-display", self.display], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.05)
        else:
            raise RuntimeError("Xvfb did not start")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = self.bus.stdout.readline().strip()

    def close(self):
        self.bus.terminate()
        self.bus.wait()
        self.proc.terminate()
        self.proc.wait()


class Home:
    """A fresh HOME with its XDG folders, optionally seeded from a template HOME."""

    def __init__(self, root, template=None):
        self.path = Path(tempfile.mkdtemp(prefix="home-", dir=root))
        if template:
            shutil.copytree(template, self.path, dirs_exist_ok=True, symlinks=True)
        self.runtime = self.path / "run"
        self.runtime.mkdir(mode=0o700, exist_ok=True)

    def env(self, x, audio_file="/dev/null"):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "QT_", "SDL_"))}
        env.update({
            "HOME": str(self.path), "DISPLAY": x.display, "XDG_RUNTIME_DIR": str(self.runtime),
            "DBUS_SESSION_BUS_ADDRESS": x.bus_address,
            "XDG_CONFIG_HOME": str(self.path / ".config"), "XDG_CACHE_HOME": str(self.path / ".cache"),
            "XDG_DATA_HOME": str(self.path / ".local/share"), "XDG_STATE_HOME": str(self.path / ".local/state"),
            # The audio test driver, paced in real time like a sound card.
            "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": audio_file,
            # No sound server: with Debian's pulseaudio installed, ALSA's default device goes
            # to PulseAudio, and Qmmp's first start (ALSA output) waits for one for good.
            # A socket that is not there fails at once; SoundServer.env() sets a real one.
            "PULSE_SERVER": f"unix:{self.runtime}/no-sound-server",
        })
        return env

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class SoundServer:
    """A private sound server (tests/support/sound-server.sh): PulseAudio, or PipeWire with
    pipewire-pulse and WirePlumber, with its own session bus, runtime folder and null sink.
    Ended by its PID in stop(); the script ends the server processes by theirs."""

    SCRIPT = Path(__file__).resolve().parents[2] / "tests/support/sound-server.sh"

    def __init__(self, kind, folder):
        self.kind = kind
        self.variables, self.pids = {}, {}
        self.proc = subprocess.Popen(["bash", str(self.SCRIPT), kind, str(folder)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        for line in self.proc.stdout:
            word, _, rest = line.strip().partition(" ")
            if word == "env":
                name, _, value = rest.partition("=")
                self.variables[name] = value
            elif word == "pid":
                name, pid = rest.split()
                self.pids[name] = int(pid)
            elif word == "ready":
                break
        else:
            self.stop()
            raise RuntimeError(f"the private {kind} server did not start (logs in {folder})")

    def env(self, base):
        """base, with SDL left to pick its driver, as on a desktop, and this server's
        socket, runtime folder and session bus."""
        env = {k: v for k, v in base.items() if not k.startswith("SDL_")}
        env.update(self.variables)
        return env

    def streams(self):
        """The properties and cork state of every playback stream (`pactl list sink-inputs`)."""
        text = subprocess.run(["pactl", "-f", "json", "list", "sink-inputs"], env=self.env(os.environ),
                              capture_output=True, text=True, timeout=10).stdout
        return [dict(s["properties"], corked=s["corked"], buffered_ms=s["buffer_latency_usec"] / 1000)
                for s in json.loads(text or "[]")]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(15)


class Launched:
    """A program started through bench_xlaunch: its pid, when its window was mapped and
    when it was first painted (ms from exec)."""

    def __init__(self, xlaunch, argv, env, cwd, timeout=20.0):
        self.proc = subprocess.Popen([xlaunch, "--", *argv], env=env, cwd=cwd, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.pid = int(self.proc.stdout.readline().split()[1])
        self.map_ms = self.paint_ms = None
        self.window = None
        # A program that never maps a window prints nothing more: the watchdog ends it, and
        # the read below then sees the end of the output.
        watchdog = threading.Timer(timeout, self.stop)
        watchdog.start()
        while self.paint_ms is None:
            line = self.proc.stdout.readline()
            if not line:
                break
            words = line.split()
            # The program's own output shares the pipe (Qmmp writes blank lines).
            if not words:
                continue
            if words[0] == "map":
                self.map_ms, self.window = float(words[1]), words[2]
            elif words[0] == "paint":
                self.paint_ms = float(words[1])
        watchdog.cancel()
        if self.paint_ms is None:
            self.stop()
            raise RuntimeError(f"{argv[0]} showed no window")
        self.painted_at = time.monotonic()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                try:
                    os.kill(self.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.proc.wait(5)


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
        # The last: FluidSynth loads SoundFont samples in OpenMP threads that spin; with one
        # thread the first MIDI file opens sooner, which shows what that costs.
        # MIDI as a user meets it: told when the entry entered the list, before Enter; and
        # once untold, when the first MIDI file's open() loads the SoundFont.
        cases = [("mp3", {}, [], ""), ("wav", {}, [], ""), ("mid", {}, ["--expect-midi"], ""),
                 ("mid", {}, [], ", not expected"), ("mid", {"OMP_NUM_THREADS": "1"}, [], ", not expected, OMP_NUM_THREADS=1")]
        for _ in range(self.runs):
            for ext, extra, flags, label in cases:
                text = subprocess.run([str(self.tools / "bench_firstsound"), *flags, str(self.out / f"bench.{ext}"), "6"],
                                      env=dict(os.environ, **extra), capture_output=True, text=True, check=True).stdout
                for line in text.splitlines():
                    which, open_ms, sound_ms = line.split()
                    if label and which == "later":
                        continue
                    entry = raw.setdefault(f"{ext}/{which}{label}", {"open": [], "sound": []})
                    entry["open"].append(float(open_ms))
                    entry["sound"].append(float(sound_ms))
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

    # MIDI as a user meets it (the device told when the entry entered the list, before
    # Enter), and once untold, when the first MIDI file's open() loads the SoundFont.
    FIRST_SOUND_CASES = [("mp3", [], ""), ("wav", [], ""), ("mid", ["--expect-midi"], ""), ("mid", [], ", not expected")]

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
                for ext, flags, label in self.FIRST_SOUND_CASES:
                    text = subprocess.run([str(self.tools / "bench_firstsound"), *flags, str(self.out / f"bench.{ext}"),
                                           "4", "null.monitor"], env=env, capture_output=True, text=True, timeout=60,
                                          check=True).stdout
                    for line in text.splitlines():
                        which, open_ms, sound_ms = line.split()
                        if label and which == "later":
                            continue
                        entry = raw.setdefault(f"{ext}/{which}{label}", {"open": [], "sound": []})
                        entry["open"].append(float(open_ms))
                        entry["sound"].append(float(sound_ms))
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
    add("is the first file of a fresh process, \"later\" the reopens that follow. For MIDI the device is")
    add("told that a MIDI entry is in the list 300 ms before the first open(), as the player tells it when")
    add("the list fills; \"not expected\" rows are the first MIDI file untold, whose open() loads the")
    add("SoundFont (not counted in the goal).")
    add("")
    add("| file | open() (ms) | to the first sound (ms) |")
    add("|---|---|---|")
    worst = 0
    for key, v in fs.items():
        add(f"| {key} | {fmt(v['open'], digits=2)} | {fmt(v['sound'], digits=1)} |")
        if "not expected" not in key:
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
    for kind in ("pulseaudio", "pipewire"):
        rows = sv.get(kind)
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
    add("streams do. \"first\" is the first file of a fresh process. For MIDI the device is told that a")
    add("MIDI entry is in the list 300 ms before the first open() (`--expect-midi`), as the player tells it")
    add("when the list fills before Enter; \"not expected\" is the first MIDI file untold, whose open()")
    add("loads the SoundFont. The goal counts the rows a user meets, not the untold one.")
    add("")
    add("| server | file | open() (ms) | to the first sound (ms) |")
    add("|---|---|---|---|")
    worst = None
    for kind in ("pulseaudio", "pipewire"):
        fs = (sv.get(kind) or {}).get("first_sound", {})
        for key, v in fs.items():
            add(f"| {kind} | {key} | {fmt(v['open'], digits=2)} | {fmt(v['sound'], digits=1)} |")
            if kind == "pulseaudio" and "not expected" not in key:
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
