#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program with no sound device (ALSA with no card, no sound server) plays a file
# in silence for a few seconds and says so once: one line on standard error, nothing from
# libasound, though the player tries the device again while it plays.
#   quiet.sh <program>
set -euo pipefail
exe=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
sox -n -r 44100 -c 2 tone.wav synth 10 sine 440 gain -12
# An ALSA with no card at all, as on a machine without one, whatever this machine has.
: >empty.conf
ALSA_CONFIG_PATH=$work/empty.conf SDL_AUDIODRIVER=alsa "$exe" tone.wav 2>err.txt >/dev/null &
pid=$!
sleep 4
kill -0 "$pid" || { echo "FAIL: the player ended"; cat err.txt; exit 1; }
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "standard error:"
cat err.txt
lines=$(grep -vc '^dbus-daemon' err.txt || true)
grep -q 'no sound output.*playing in silence' err.txt || { echo "FAIL: it did not say it plays in silence"; exit 1; }
[ "$lines" -eq 1 ] || { echo "FAIL: $lines lines on standard error, not one"; exit 1; }
