#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the tests need, builds the player and runs the whole test suite.
# ORVIK_SANITIZE_RUN=1 (as CI sets it) runs the suite a second time in the sanitizer build,
# the fuzz targets over their corpora, and the audio engine's tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests
# The tests wait on real time (sound played at its own pace) more than they compute: as
# many at once as the machine has cores, and two at least.
jobs=$(nproc)
[ "$jobs" -ge 2 ] || jobs=2
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j "$jobs"
if [ "${ORVIK_SANITIZE_RUN:-0}" = 1 ]; then
  # The fuzz targets once over their corpora, where the inputs of past faults are kept.
  bash fuzz/run.sh 0
  cmake --preset asan >/dev/null
  cmake --build --preset asan
  ctest --preset asan -j "$jobs"
  # The audio engine's threads (decoding, output callback, main) under ThreadSanitizer.
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan
  ctest --preset tsan -j "$jobs"
fi
