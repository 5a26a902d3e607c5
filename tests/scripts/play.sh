#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The start command as a new user runs it, with apt, dpkg-query, sudo and cmake replaced by
# recorders and the build by the program already built:
#  - with no display it says so and neither installs nor builds anything;
#  - started from a folder with one MP3 it lists and plays that MP3 on Enter, and a file
#    named relative to that folder plays (the smoke test, run through the start command);
#  - on a machine with nothing installed it asks apt for what building and running need,
#    and for no sound server, compositor, window manager, test or packaging tool.
#   play.sh <source folder> <program>
set -euo pipefail
source=$1
exe=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

tree=$work/tree
mkdir -p "$tree/build/default/src/app" "$work/bin"
cp -r "$source/scripts" "$tree/"
ln -s "$exe" "$tree/build/default/src/app/orvik-media-player"
for tool in apt-get dpkg-query sudo cmake; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
# sudo runs what it is given, as a real one would.
printf '#!/bin/sh\necho "sudo $*" >>"%s/calls"\nwhile [ "${1#-}" != "$1" ]; do shift; done\nexec "$@"\n' "$work" >"$work/bin/sudo"
printf '#!/bin/sh\nPATH="%s/bin:$PATH" exec bash "%s/scripts/play.sh" "$@"\n' "$work" "$tree" >"$work/start"
chmod +x "$work/start"

status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$work/start" >"$work/nodisplay" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "started with no display, and said nothing"
grep -q "no display" "$work/nodisplay" || fail "with no display it said: $(cat "$work/nodisplay")"
[ ! -e "$work/calls" ] || fail "with no display it still ran: $(cat "$work/calls")"

bash "$source/tests/player/smoke.sh" "$work/start"

grep -q '^cmake --build --preset default' "$work/calls" || fail "it built nothing: $(cat "$work/calls")"
asked=$(sed -n 's/^apt-get install //p' "$work/calls" | tr ' ' '\n' | grep -v '^-' | sort -u)
for needed in qt6-base-dev libmpg123-dev libsndfile1-dev libfluidsynth-dev libsdl2-dev libpulse-dev \
    timgm6mb-soundfont fonts-liberation qt6-translations-l10n; do
  grep -qx "$needed" <<<"$asked" || fail "it did not ask for $needed"
done
for unwanted in pulseaudio pipewire pipewire-bin pipewire-pulse pipewire-audio wireplumber \
    weston openbox xvfb xauth xdotool x11-utils at-spi2-core playerctl sox lame mpg123 \
    clang libclang-rt-14-dev lintian debhelper build-essential desktop-file-utils appstream; do
  if grep -qx "$unwanted" <<<"$asked"; then fail "the start command asks apt for $unwanted"; fi
done
echo "asked apt for: $(echo $asked)"
