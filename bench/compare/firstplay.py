#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The first play of a player process, from the key to the sound, through a private
PulseAudio server (tests/support/sound-server.sh), each way a user starts one.

    python3 bench/compare/firstplay.py [--build DIR] [--runs N] [--only CASE,...] [--log]

DIR is a build of the `release` preset (default build/release; its bench_xlaunch times the
command-line start). Each run starts a new player on a private Xvfb with its own HOME and
XDG folders, does what the user does up to the key, and sends that key through XTEST to
the window the X server says has the focus. The sound is heard on the null sink's monitor
(parec, 5 ms fragments), while a silent keeper stream holds the sink at a low latency, as a
desktop's other streams do. Prints each run and then the median and range of each case, in
milliseconds from the key (for the command line, from the main window's first paint) to the
first sample above -80 dBFS. --log keeps each player's standard error (the player's and
the media engine's debug lines, timed since boot as the key is) under the scratch folder
and prints where it is.
"""
import argparse
import ctypes
import os
import shutil
import statistics
import struct
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from world import SoundServer, end, log

ROOT = Path(__file__).resolve().parents[2]


class Xvfb:
    def __init__(self):
        # -displayfd: a display number no other server holds, told once this one is ready.
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as told:
            number = told.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(self.display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open the display")

    def key(self, name):
        """Presses and releases a key as a keyboard does; returns the time of the press,
        once the X server has it."""
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.x11.XFlush(self.dpy)
        at = time.monotonic()
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XSync(self.dpy, 0)
        return at

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class HeardServer(SoundServer):
    """The private PulseAudio server, a keeper stream of silence on its sink, and parec on
    the sink's monitor, read by a thread that notes when sound first comes once armed."""

    def __init__(self, folder):
        super().__init__("pulseaudio", folder)
        env = self.env(os.environ)
        self.keeper = subprocess.Popen(["pacat", "--latency-msec=10", "/dev/zero"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.recorder = subprocess.Popen(["parec", "--raw", "--format=float32le", "--channels=2", "--rate=44100",
                                          "--latency-msec=5", "-d", "null.monitor"], env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.armed = threading.Event()
        self.heard = threading.Event()
        self.flowing = threading.Event()
        self.heard_at = None
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        if not self.flowing.wait(10):
            raise RuntimeError("parec delivers nothing from the monitor")

    def read(self):
        fd = self.recorder.stdout.fileno()
        while True:
            chunk = os.read(fd, 8192)
            if not chunk:
                return
            self.flowing.set()
            if not self.armed.is_set():
                continue
            samples = struct.unpack(f"<{len(chunk) // 4}f", chunk[:len(chunk) // 4 * 4])
            if any(abs(v) > 1e-4 for v in samples):
                self.heard_at = time.monotonic()
                self.armed.clear()
                self.heard.set()

    def arm(self):
        self.heard.clear()
        self.heard_at = None
        self.armed.set()

    def quiet(self, seconds=0.3):
        """Waits until the monitor has been silent for a while (at most 5 s)."""
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            self.arm()
            if not self.heard.wait(seconds):
                self.armed.clear()
                return
        raise RuntimeError("the sink does not go quiet")

    def close(self):
        for proc in (self.recorder, self.keeper):
            proc.terminate()
            proc.wait()
        self.stop()


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), capture_output=True,
                          text=True).stdout.split()


class Player:
    def __init__(self, bench, folder, arguments=(), launch=None):
        self.bench = bench
        self.home = Path(tempfile.mkdtemp(prefix="home-", dir=bench.scratch))
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "QT_", "SDL_", "PULSE_"))}
        env.update(bench.server.variables)
        env.update({"HOME": str(self.home), "DISPLAY": bench.x.display,
                    "XDG_CONFIG_HOME": str(self.home / ".config"), "XDG_CACHE_HOME": str(self.home / ".cache"),
                    "XDG_DATA_HOME": str(self.home / ".local/share"),
                    "XDG_STATE_HOME": str(self.home / ".local/state")})
        if bench.args.log:
            env["QT_LOGGING_RULES"] = "orvik.media.debug=true;orvik.player.debug=true"
            env["QT_MESSAGE_PATTERN"] = "%{time boot} %{category} %{message}"
        self.stderr = open(self.home / "player.log", "w")
        argv = [str(bench.player), *arguments]
        self.started_at = time.monotonic()
        self.paint_at = None
        if launch:
            self.proc = subprocess.Popen([launch, "--", *argv], env=env, cwd=folder, stdout=subprocess.PIPE,
                                         stderr=self.stderr, text=True)
            self.pid = int(self.proc.stdout.readline().split()[1])
            for line in self.proc.stdout:
                words = line.split()
                if words and words[0] == "paint":
                    self.paint_at = self.started_at + float(words[1]) / 1000
                    break
        else:
            self.proc = subprocess.Popen(argv, env=env, cwd=folder, stdout=subprocess.DEVNULL, stderr=self.stderr)
            self.pid = self.proc.pid
        self.main = self.window("Orvik Media Player")

    def windows(self):
        return set(xdotool(self.bench.x.display, "search", "--onlyvisible", "--pid", str(self.pid), "--name", "."))

    def window(self, name, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = xdotool(self.bench.x.display, "search", "--onlyvisible", "--pid", str(self.pid), "--name",
                            f"^{name}$")
            if found:
                return found[0]
            time.sleep(0.05)
        raise RuntimeError(f"no window {name}")

    def new_window(self, before, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            fresh = self.windows() - before
            if fresh:
                return fresh.pop()
            time.sleep(0.05)
        raise RuntimeError("no new window")

    def focus(self, window):
        display = self.bench.x.display
        for _ in range(100):
            xdotool(display, "windowfocus", window)
            if xdotool(display, "getwindowfocus") == [window]:
                time.sleep(0.05)
                if xdotool(display, "getwindowfocus") == [window]:
                    return
            time.sleep(0.05)
        raise RuntimeError(f"window {window} does not take the focus")

    def type(self, text):
        xdotool(self.bench.x.display, "type", "--delay", "5", text)

    def click(self, window, x, y):
        xdotool(self.bench.x.display, "mousemove", "--window", window, str(x), str(y), "click", "1")

    def stop(self):
        end(self.proc, self.pid)
        self.stderr.close()
        if self.bench.args.log:
            log(f"    log: {self.home / 'player.log'}")
        else:
            shutil.rmtree(self.home, ignore_errors=True)


def midi_file(path):
    """One piano chord at once, held for two seconds."""
    def var_len(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, (n & 0x7F) | 0x80)
            n >>= 7
        return bytes(out)
    events = b"\x00\xC0\x00" + b"".join(b"\x00\x90" + bytes([k, 100]) for k in (60, 64, 67))
    events += var_len(1920) + b"\x80\x3C\x40" + b"\x00\x80\x40\x40\x00\x80\x43\x40" + b"\x00\xFF\x2F\x00"
    track = b"MTrk" + struct.pack(">I", len(events)) + events
    path.write_bytes(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + track)


class Bench:
    def __init__(self, args):
        self.args = args
        build = Path(args.build).resolve()
        self.player = build / "src/app/orvik-media-player"
        self.xlaunch = build / "bench/compare/bench_xlaunch"
        if not self.player.exists():
            raise SystemExit(f"no player at {self.player}: build the release preset first")
        self.scratch = Path(tempfile.mkdtemp(prefix="orvik-firstplay-"))
        self.media = self.scratch / "media"
        self.media.mkdir()
        wav = self.media / "tone.wav"
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", str(wav), "synth", "10", "sine", "440", "vol", "0.5"],
                       check=True)
        self.mp3 = self.media / "tone.mp3"
        subprocess.run(["lame", "--quiet", str(wav), str(self.mp3)], check=True)
        self.midi = self.media / "chord.mid"
        midi_file(self.midi)
        self.x = Xvfb()
        self.wm = None
        if args.wm:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.x.display),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        self.server = HeardServer(self.scratch / "pulse")

    def folder(self, name, files):
        path = self.scratch / name
        path.mkdir(exist_ok=True)
        for source, link in files:
            if not (path / link).exists():
                shutil.copy(source, path / link)
        return path

    def close(self):
        self.server.close()
        if self.wm:
            self.wm.terminate()
            self.wm.wait()
        self.x.close()
        if not self.args.log:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def heard(self, since):
        if not self.server.heard.wait(5):
            raise RuntimeError("no sound within 5 s")
        if self.args.log:
            log(f"    key {since:.6f}, heard {self.server.heard_at:.6f} (monotonic)")
        return (self.server.heard_at - since) * 1000

    def settled(self, player):
        # The start's own work (the scan, the first paints) is over, as when a user acts.
        time.sleep(0.7)
        self.server.quiet()

    # The cases: each returns the milliseconds from the key to the first sound.

    def case_scan(self):
        """The start-up scan lists an MP3; Enter plays it."""
        return self.enter_after_scan(self.folder("scan", [(self.mp3, "tone.mp3")]))

    def case_scan_midi(self):
        """The start-up scan lists a MIDI file named .mp3; Enter plays it."""
        return self.enter_after_scan(self.folder("scanmidi", [(self.midi, "chord.mp3")]))

    def enter_after_scan(self, folder):
        player = Player(self, folder)
        try:
            self.settled(player)
            player.focus(player.main)
            self.server.arm()
            return self.heard(self.x.key("Return"))
        finally:
            player.stop()

    def case_open(self):
        """Ctrl+O, the file's path typed in the dialog; its Enter plays it."""
        player = Player(self, self.folder("empty", []))
        try:
            self.settled(player)
            player.focus(player.main)
            before = player.windows()
            xdotool(self.x.display, "key", "ctrl+o")
            dialog = player.new_window(before)
            player.focus(dialog)
            player.type(str(self.mp3))
            time.sleep(0.5)
            self.server.quiet()
            self.server.arm()
            return self.heard(self.x.key("Return"))
        finally:
            player.stop()

    def load(self, keep_open):
        playlist = self.scratch / "list.m3u"
        playlist.write_text(f"{self.mp3}\n")
        player = Player(self, self.folder("empty", []))
        try:
            self.settled(player)
            player.focus(player.main)
            before = player.windows()
            xdotool(self.x.display, "key", "ctrl+p")
            window = player.new_window(before)
            time.sleep(0.3)
            before = player.windows()
            player.click(window, 107, 243)  # the Load button
            dialog = player.new_window(before)
            player.focus(dialog)
            player.type(str(playlist))
            time.sleep(0.3)
            xdotool(self.x.display, "key", "Return")
            time.sleep(0.5)
            if not keep_open:
                player.click(window, 197, 242)  # Close
                time.sleep(0.3)
            player.focus(player.main)
            self.settled(player)
            self.server.arm()
            return self.heard(self.x.key("Return"))
        finally:
            player.stop()

    def case_load(self):
        """The playlist window's Load; then Enter on the main window, the list still open."""
        return self.load(True)

    def case_load_closed(self):
        """The same with the playlist window closed before Enter."""
        return self.load(False)

    def case_cmdline(self):
        """The file on the command line: it plays once the window has painted."""
        if not self.xlaunch.exists():
            raise RuntimeError(f"no {self.xlaunch}")
        self.server.arm()
        player = Player(self, self.folder("empty", []), [str(self.mp3)], launch=str(self.xlaunch))
        try:
            return self.heard(player.paint_at)
        finally:
            player.stop()

    def case_midi_after_mp3(self):
        """An MP3 and a MIDI file on the command line: the MP3 plays, Space stops it, and
        X starts the MIDI file, the first of the run."""
        player = Player(self, self.folder("empty", []), [str(self.mp3), str(self.midi)])
        try:
            time.sleep(0.7)
            player.focus(player.main)
            self.x.key("space")
            time.sleep(0.5)
            self.server.quiet()
            self.server.arm()
            return self.heard(self.x.key("x"))
        finally:
            player.stop()


CASES = ["scan", "load", "load_closed", "open", "cmdline", "midi_after_mp3", "scan_midi"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build/release"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--only", default=",".join(CASES))
    parser.add_argument("--log", action="store_true")
    parser.add_argument("--wm", action="store_true", help="run openbox on the display")
    args = parser.parse_args()
    cases = args.only.split(",")
    bench = Bench(args)
    results = {case: [] for case in cases}
    try:
        for run in range(args.runs):
            for case in cases:
                ms = getattr(bench, f"case_{case}")()
                results[case].append(ms)
                log(f"run {run + 1} {case}: {ms:.1f} ms")
    finally:
        bench.close()
    print(f"first play, key to heard through PulseAudio, ms (median of {args.runs}, range)")
    for case in cases:
        v = results[case]
        print(f"  {case:16} {statistics.median(v):7.1f}   {min(v):6.1f} .. {max(v):6.1f}")


if __name__ == "__main__":
    main()
