#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the test and bench commands ask apt for on machines with each kind of sound server,
# with apt-get, apt-cache, dpkg-query and sudo replaced by recorders (dpkg-query answers
# from the row's list of installed packages). Debian's pulseaudio and pipewire-audio
# replace each other: where the machine has either, no server of the other kind may be
# asked for, and the command says which figures or tests are skipped. JACK 1's and JACK 2's
# libraries replace each other too.
#   deps.sh <source folder>
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

mkdir -p "$work/bin"
printf '#!/bin/sh\necho "apt-get $*" >>"$CALLS"\n' >"$work/bin/apt-get"
# linux-perf: as where Debian has none for the kernel.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/apt-cache"
printf '#!/bin/sh\nfor asked; do :; done\nfor p in $INSTALLED; do [ "$p" = "$asked" ] && { printf "install ok installed"; exit 0; }; done\nexit 1\n' \
  >"$work/bin/dpkg-query"
printf '#!/bin/sh\nwhile [ "${1#-}" != "$1" ]; do shift; done\nexec "$@"\n' >"$work/bin/sudo"
# The bench's build stops the bench once the packages are in.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/cmake"
chmod +x "$work/bin/"*

pipewire_desktop="pipewire pipewire-bin pipewire-pulse pipewire-audio pipewire-alsa wireplumber"
pulseaudio_desktop="pulseaudio pulseaudio-utils libjack-jackd2-0"
pulseaudio_kind="pulseaudio"
pipewire_kind="pipewire pipewire-bin pipewire-pulse wireplumber"

# name | command | installed | asked for | never asked for | said (a piece of a line)
rows=(
  "bare machine, tests|scripts/deps.sh --tests||$pulseaudio_kind $pipewire_kind pulseaudio-utils xvfb||"
  "PipeWire desktop, tests|scripts/deps.sh --tests|$pipewire_desktop|pulseaudio-utils xvfb|$pulseaudio_kind|tests on a private PulseAudio server are skipped"
  "PulseAudio desktop, tests|scripts/deps.sh --tests|$pulseaudio_desktop|xvfb|$pipewire_kind pipewire-audio|tests on a private PipeWire server are skipped"
  "PulseAudio desktop, start|scripts/deps.sh|$pulseaudio_desktop|libfluidsynth-dev libjack-jackd2-dev|libjack-dev libjack0 $pipewire_kind|"
  "JACK 1 machine, start|scripts/deps.sh|libjack0|libfluidsynth-dev|libjack-jackd2-dev libjack-jackd2-0|"
  "bare machine, bench|bench/run.sh||$pulseaudio_kind $pipewire_kind audacious qmmp mpv libtag1-dev valgrind qt6-base-dev||"
  "PipeWire desktop, bench|bench/run.sh|$pipewire_desktop|audacious qmmp mpv libxdamage-dev qt6-base-dev|$pulseaudio_kind|figures on a private PulseAudio server are skipped"
  "PulseAudio desktop, bench|bench/run.sh|$pulseaudio_desktop|audacious qmmp mpv|$pipewire_kind pipewire-audio|figures on a private PipeWire server are skipped"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name command installed wanted unwanted said <<<"$row"
  : >"$work/calls"
  # shellcheck disable=SC2086 # the command's words
  CALLS=$work/calls INSTALLED=$installed PATH="$work/bin:$PATH" bash "$source"/$command >"$work/said" 2>&1 || true
  asked=$(sed -n 's/^apt-get install //p' "$work/calls" | tr ' ' '\n' | grep -v '^-' | sort -u)
  for p in $wanted; do
    grep -qx "$p" <<<"$asked" || fail "$name: not asked for $p"
  done
  for p in $unwanted; do
    if grep -qx "$p" <<<"$asked"; then fail "$name: asked for $p, which would replace the machine's sound server"; fi
  done
  for p in $installed; do
    if grep -qx "$p" <<<"$asked"; then fail "$name: asked again for $p, which is installed"; fi
  done
  if [ -n "$said" ]; then
    grep -qF "$said" "$work/said" || fail "$name: did not say \"$said\"; said: $(cat "$work/said")"
  elif grep -q "skipped" "$work/said"; then
    fail "$name: said something is skipped: $(cat "$work/said")"
  fi
  echo "$name: asked apt for $(wc -w <<<"$asked") packages"
done
[ "$failures" -eq 0 ] || exit 1
echo PASS
