#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the benchmark's media, builds the player's media library in Release and prints
# the figures: CPU per second of audio for an MP3, a WAV and a MIDI file played through
# SDL's disk driver (beside mpg123 -t on the MP3), first sound after play(), peak memory.
#   bench/media/run.sh [BUILD_DIR]      (default: build-bench-media in the repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench-media}
command -v mpg123 >/dev/null || { echo "mpg123 is needed beside the player (apt-get install mpg123)" >&2; exit 1; }

# -O2 rather than CMake's -O3: GCC 12 warns falsely (-Wrestrict) on std::string code at -O3,
# and warnings are errors.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DORVIK_BUILD_BENCH=ON -DORVIK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target media_bench >/dev/null || { cmake --build "$build" --target media_bench | tail -20; exit 1; }

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# A minute of pink noise under a tone: something like music for the MP3 encoder.
sox -n -r 44100 -c 2 "$data/bench.wav" synth 60 pinknoise vol 0.3 synth 60 sine mix 440 vol 0.5
lame --quiet "$data/bench.wav" "$data/bench.mp3"
"$build/bench/media/media_bench" --make-midi "$data/bench.mid" 60

for f in bench.mp3 bench.wav bench.mid; do
  "$build/bench/media/media_bench" "$data/$f" 20 2>/dev/null
done
