#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The player beside the programs people would pick instead: start-up, memory, CPU while
# playing, idle wake-ups, folder fill, playlist files, tag reading, first sound, and the
# same MP3 through private PulseAudio and PipeWire servers.
#
#   bash bench/run.sh [--runs N] [--no-install] [--only FIGURES | --start]
#
# Installs what it needs from Debian (`scripts/deps.sh --bench`), builds the player and the
# bench programs in Release into build-bench/, makes its data under bench/out/, measures
# (bench/compare/drive.py) and writes bench/RESULTS.md. apt-get runs through sudo unless
# root (skipped with --no-install). It installs no sound server beside the machine's own:
# where the machine has one kind, the figures through a private server of the other kind
# are skipped, and the report and the goals say so.
# --only runs some figures (comma-separated: start, idle_memory, playing, wakeups, lists,
# tags, first_sound, servers, profile_start) and leaves RESULTS.md alone; `--only servers`
# (about 15 minutes) writes its own report to bench/out/RESULTS-servers.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$root/build-bench
out=$here/out
runs=5
install=1
only=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --no-install) install=0; shift ;;
    --only) only=(--only "$2"); shift 2 ;;
    # The start alone (to the first paint, and idle memory after it), in a minute or two.
    --start) only=(--only start,idle_memory); shift ;;
    -h | --help) sed -n '3,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "usage: bench/run.sh [--runs N] [--no-install] [--only FIGURES | --start]" >&2; exit 2 ;;
  esac
done

# The bench's own packages beside the tests' (the same rule for sound servers: none is
# installed where the machine has one); deps.sh's notes on skipped servers go to stderr.
if [ "$install" = 1 ]; then bash "$root/scripts/deps.sh" --bench >&2; fi

echo "building into $build ..." >&2
# Warnings stay warnings here: the bench measures whatever the tree holds.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_BENCH=ON -DORVIK_BUILD_TESTS=OFF \
  -DORVIK_WERROR=OFF >/dev/null
# Six jobs: the machine is shared with other builds.
cmake --build "$build" -j 6 >/dev/null || { cmake --build "$build" -j 6 2>&1 | tail -30; exit 1; }

echo "making data in $out ..." >&2
mkdir -p "$out"
# 192 kbps: a minute of it is 1.44 MB (a bench/out of older runs holds a 128 kbps file).
if [ ! -f "$out/bench.mp3" ] || [ "$(stat -c %s "$out/bench.mp3")" -lt 1400000 ]; then
  # A minute of pink noise under a tone: something like music for the encoder.
  sox -n -r 44100 -c 2 "$out/bench.wav" synth 60 pinknoise vol 0.3 synth 60 sine mix 440 vol 0.5
  lame --quiet -b 192 "$out/bench.wav" "$out/bench.mp3"
fi
if [ ! -f "$out/small.mp3" ]; then
  sox -n -r 44100 -c 2 "$out/small.wav" synth 0.5 sine 440 gain -6
  lame --quiet --add-id3v2 --tt "Lazy Afternoon" --ta "The Orvik Players" --tl "Bench Sessions" --ty 1988 \
    --tg Rock --tn 7 --tc "made for the bench" "$out/small.wav" "$out/small.mp3"
  rm "$out/small.wav"
fi
python3 "$here/compare/makedata.py" "$out" "$out/small.mp3"

# One run at a time on a machine: every run shares Qmmp's single-instance socket
# (/tmp/qmmp.sock.UID, where a second Qmmp hands its file to the first and shows no window),
# and each would count the other's load in its CPU figures.
exec 9>/tmp/orvik-bench.lock
flock -n 9 || { echo "waiting for another bench run to end ..." >&2; flock 9; }

perf=()
command -v perf >/dev/null && perf stat -e task-clock true >/dev/null 2>&1 && perf=(--perf)
python3 "$here/compare/drive.py" --build "$build" --out "$out" --results "$here/RESULTS.md" --runs "$runs" \
  "${perf[@]}" "${only[@]}"
[ ${#only[@]} -gt 0 ] || echo "wrote $here/RESULTS.md" >&2
