#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs all of them at once, each for the given
# number of seconds (default 60), from its seed corpus in fuzz/corpus/<target>/.
# Fails when any target finds a crash, a leak, a timeout (5 s for one input, 30 s for the
# file reader's, whose largest files take long under the sanitizers) or an input
# that needs more than 2 GB. What a run finds is kept in <build>/artifacts/<target>/, the
# corpus it grew in <build>/corpus/<target>/, its log in <build>/logs/<target>.log.
# 0 seconds runs each target once over its seed corpus and nothing else: the regression
# check of CI, where the inputs of past faults sit beside the seeds.
#
#   bash fuzz/run.sh [seconds] [targets...]      ORVIK_FUZZ_BUILD=folder (build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(id3v2 id3v1 playlist midi sniff decoder filename textcodec playlistfile filedrop arguments)
build=${ORVIK_FUZZ_BUILD:-build/fuzz}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target fuzz

mkdir -p "$build/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  # The file reader's inputs reach past the longest line taken (32 KiB), and some of them
  # make a file of the largest size read (64 MiB), whose read and decoding take about 2 s
  # under the sanitizers on an idle machine.
  max_len=8192
  timeout=5
  [ "$t" = playlistfile ] && max_len=70000 && timeout=30
  if [ "$seconds" = 0 ]; then
    run=(-runs=0 "fuzz/corpus/$t")
  else
    run=(-max_total_time="$seconds" "$build/corpus/$t" "fuzz/corpus/$t")
  fi
  "$build/fuzz/fuzz_$t" "${dict[@]}" -timeout=$timeout -rss_limit_mb=2048 -max_len=$max_len -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" "${run[@]}" >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    status=ok
  else
    status=FAILED
    failed=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$build/logs/$t.log" | tail -n 1)
  echo "fuzz_$t: $status, ${runs:-0} runs, $coverage"
  if [ $status = FAILED ]; then
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written|.*runtime error)' "$build/logs/$t.log" | head -n 20 || true
  fi
done
exit $failed
