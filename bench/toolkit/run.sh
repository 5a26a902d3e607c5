#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Instructions of the main thread per change of a label's caption, painted (callgrind):
# the elapsed time and the title's marquee, each by orvik::Label and by a plain QLabel.
#   bench/toolkit/run.sh [BUILD_DIR]      (default: build-bench-toolkit in the repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench-toolkit}
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DORVIK_BUILD_BENCH=ON -DORVIK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 6 --target bench_labelpaint >/dev/null \
  || { cmake --build "$build" -j 6 --target bench_labelpaint | tail -20; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
runtime=$out/runtime
mkdir -m 700 "$runtime"
# Instructions of a whole run, start-up included: two runs differ only in their ticks.
instructions() {
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime valgrind --tool=callgrind \
    --callgrind-out-file="$out/cg.out" "$build/bench/toolkit/bench_labelpaint" "$@" >/dev/null 2>&1
  awk '/^summary:/ { print $2 }' "$out/cg.out"
}
few=50
many=250
printf '%-8s %-7s %s\n' scene label 'instructions per tick'
for scene in elapsed marquee; do
  for label in qlabel label; do
    a=$(instructions "$scene" "$label" $few)
    b=$(instructions "$scene" "$label" $many)
    printf '%-8s %-7s %d\n' "$scene" "$label" $(( (b - a) / (many - few) ))
  done
done
