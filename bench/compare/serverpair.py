#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Two or more builds of the player (each a build folder of bench/run.sh's kind: Release,
with ORVIK_BUILD_BENCH) and `audacious -H` playing the bench's MP3 through one private
PulseAudio server, alternated run by run: the CPU of each program and of the server over
a window of steady playback, as figure 8 of bench/run.sh counts it, and each player's
figure as a ratio to Audacious's. For a change to the player's PulseAudio output: build the
tree with and without it, and compare.

    serverpair.py [--runs N] [--window S] --out DIR BUILD BUILD...

DIR holds bench.mp3 (bench/run.sh makes it in bench/out).
"""
import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from drive import Bench, server_row  # noqa: E402
from world import SoundServer  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--window", type=float, default=20.0)
    ap.add_argument("--out", required=True)
    ap.add_argument("builds", nargs="+")
    args = ap.parse_args()
    builds = [Path(b).resolve() for b in args.builds]
    bench = Bench(argparse.Namespace(build=str(builds[0]), out=args.out, runs=args.runs))
    mp3 = bench.out / "bench.mp3"
    server = SoundServer("pulseaudio", bench.scratch / "server")
    raw = {str(b): [] for b in builds}
    raw["audacious-H"] = []
    try:
        for _ in range(args.runs):
            for b in builds:
                bench.player = b / "src/app/orvik-media-player"
                raw[str(b)].append(bench.playing("player", mp3, warmup=3.0, window=args.window, server=server))
            raw["audacious-H"].append(bench.playing("audacious-H", mp3, warmup=3.0, window=args.window, server=server))
    finally:
        server.stop()
        bench.close()
    rows = {name: server_row(runs) for name, runs in raw.items()}
    reference = rows["audacious-H"]["total_ms_per_s"]["median"]
    print("| program | program ms/s | server ms/s | together ms/s | ÷ audacious -H + server | busiest thread, wake-ups/s |")
    print("|---|---|---|---|---|---|")
    for name, row in rows.items():
        total = row["total_ms_per_s"]
        print(f"| {name} | {row['cpu_ms_per_s']['median']:.2f} | {row['server_ms_per_s']['median']:.2f} | "
              f"{total['median']:.2f} ({total['min']:.2f}–{total['max']:.2f}) | {total['median'] / reference:.2f}× | "
              f"{row['output_thread']} {row['output_wakeups_per_s']['median']:.1f} |")
        for thread, t in sorted(row["threads"].items(), key=lambda t: -t[1]["cpu_ms_per_s"])[:4]:
            print(f"|   {thread} | {t['cpu_ms_per_s']:.2f} | | | | {t['switches_per_s']:.1f} |")
        if not all(row["sound"]):
            print(f"|   (not playing in every run: {row['sound']}) | | | | | |")


if __name__ == "__main__":
    main()
