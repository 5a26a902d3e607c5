#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The start of two or more builds of the player (each a build folder of bench/run.sh's
kind: Release, with ORVIK_BUILD_BENCH) beside the Qt window with one label, alternated,
under one private Xvfb: milliseconds from exec to the first paint, medians with their
ranges, each as a ratio to the window with one label. For a change that claims to make the
start faster, or says it costs nothing: build the tree with and without it, and compare.

    startpair.py [--runs N] [--folder DIR] [--arg FILE] [--callgrind] BUILD BUILD...

A BUILD may carry variables for the player's environment after it, BUILD,NAME=VALUE,...
(the same build with and without QT_XCB_NO_MITSHM, say). The first build's bench_emptywindow is the reference. --folder is where the player starts
(an empty one by default); --arg gives it a file to open. --callgrind counts instead the
instructions of each start to half a second after its paint (valgrind), which a loaded
machine changes less than the time.
"""
import argparse
import re
import statistics
import sys
import tempfile
import time
from pathlib import Path

from world import Home, Launched, Xvfb


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--folder")
    ap.add_argument("--arg", action="append", default=[])
    ap.add_argument("--callgrind", action="store_true")
    ap.add_argument("builds", nargs="+")
    args = ap.parse_args()
    first = Path(args.builds[0].split(",")[0]).resolve()
    xlaunch = str(first / "bench/compare/bench_xlaunch")
    contenders = [("label window", [str(first / "bench/compare/bench_emptywindow"), "--label"], {})]
    for spec in args.builds:
        build, *variables = spec.split(",")
        player = str(Path(build).resolve() / "src/app/orvik-media-player")
        contenders.append((spec, [player, *args.arg], dict(v.split("=", 1) for v in variables)))
    x = Xvfb()
    scratch = Path(tempfile.mkdtemp(prefix="orvik-startpair-"))
    folder = Path(args.folder).resolve() if args.folder else scratch
    painted = {name: [] for name, _, _ in contenders}
    try:
        # One start of each first, not counted: the page cache then holds every program.
        for run in range(args.runs + 1):
            for name, argv, variables in contenders:
                home = Home(scratch)
                data = scratch / "callgrind.out"
                grind = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={data}"] if args.callgrind else []
                try:
                    launched = Launched(xlaunch, grind + argv, {**home.env(x), **variables}, folder, timeout=90 if grind else 20)
                    if grind:
                        time.sleep(0.5)
                    launched.stop()
                    if run and grind:
                        totals = re.search(r"^totals: (\d+)", data.read_text(), re.M)
                        painted[name].append(int(totals.group(1)) / 1e6)
                    elif run:
                        painted[name].append(launched.paint_ms)
                except (RuntimeError, IndexError) as error:
                    # Counted as a missing run (no window, or bench_xlaunch found no X server).
                    print(f"    {name}: {error}", file=sys.stderr)
                finally:
                    home.remove()
    finally:
        x.close()
    reference = statistics.median(painted["label window"])
    for name, values in painted.items():
        median = statistics.median(values)
        unit = "M instructions" if args.callgrind else "ms"
        print(f"{median:6.1f} {unit} ({min(values):.1f}-{max(values):.1f})  {median / reference:.2f}x  {name}")


if __name__ == "__main__":
    main()
