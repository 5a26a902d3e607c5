#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the bench runs its programs in and how it reads them: a private X server and
session bus, fresh HOMEs, private sound servers, and the CPU and memory of a process."""
import json
import os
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


def end(proc, pid):
    """Ends a program started as proc: SIGTERM, and after 5 s SIGKILL to pid (the program
    itself, where proc is a launcher that started it)."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait(5)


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
    # What each kind runs; scripts/deps.sh installs none of it beside a desktop's own server
    # of the other kind, which it would replace.
    PROGRAMS = {"pulseaudio": ["pulseaudio", "pactl"],
                "pipewire": ["pipewire", "wireplumber", "pipewire-pulse", "pactl"]}

    @classmethod
    def unavailable(cls, kind):
        """Why a server of this kind cannot be started here; None if it can."""
        missing = [p for p in cls.PROGRAMS[kind] if not shutil.which(p)]
        return f"{', '.join(missing)} not installed" if missing else None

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
        end(self.proc, self.pid)


