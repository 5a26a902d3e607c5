#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages the player needs, with apt (through sudo unless root).
#   deps.sh             building and running the player (scripts/play.sh)
#   deps.sh --tests     and the test tools (scripts/test.sh)
#   deps.sh --package   and the Debian packaging tools (scripts/package.sh)
#   deps.sh --bench     the test tools and the programs the bench compares (bench/run.sh)
# Nothing here installs or removes the desktop's own sound server, compositor or window
# manager: the tests' private sound servers come from packages that are installed only
# where no sound server is (see below).
set -euo pipefail
want=run
case "${1:-}" in
  "") ;;
  --tests) want=tests ;;
  --package) want=package ;;
  --bench) want=bench ;;
  *) echo "usage: deps.sh [--tests | --package | --bench]" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-svg-dev libqt6svg6
  # a start that hands its files over ends its launcher's startup notification on X11;
  # the playlist window reads its frame from the X server
  libxcb1-dev
  # the toggle button's role for screen readers (the AT-SPI constants' header)
  libatspi2.0-dev
  libmpg123-dev libsndfile1-dev libfluidsynth-dev libsdl2-dev libpulse-dev timgm6mb-soundfont
  fonts-liberation
  # Qt's own dialogs in Russian; the native Wayland platform
  qt6-translations-l10n qt6-wayland
  # the icon's PNGs and the skin's pictures, drawn at build time
  librsvg2-bin python3
)
# FluidSynth's headers take JACK's, of JACK 1 (libjack-dev) or JACK 2: apt picks the first,
# whose libjack0 replaces JACK 2's library that PulseAudio's ALSA plugins and JACK's own
# programs use. JACK 2's, then, unless the machine has JACK 1.
installed libjack0 || packages+=(libjack-jackd2-dev)
if [ "$want" = tests ] || [ "$want" = bench ]; then
  packages+=(
    # media made at run time, an X server of each test's own, the desktop entry's checks
    sox lame xvfb xauth x11-utils xdotool dbus desktop-file-utils appstream
    # the accessibility bus a screen reader listens on (tests/toolkit/screenreader.sh),
    # and a listener on it as a screen reader's (tests/player/keyboard.sh)
    at-spi2-core gir1.2-atspi-2.0
    # a window manager on the tests' X server, a Wayland compositor of their own
    openbox weston
    # the desktop's own clients: what media keys and status bars read over MPRIS, gio
    # launch of the desktop entry, a GTK program as the drag source of a drop
    playerctl libglib2.0-bin python3-gi gir1.2-gtk-3.0
    # the sound servers' clients (pactl, pacat)
    pulseaudio-utils
    # the fuzz targets: clang's libFuzzer and sanitizer runtimes
    clang libclang-rt-14-dev
    # the sources' layout (.clang-format)
    clang-format
    # mpg123's own decoder: the gapless test compares the player's output with it
    mpg123
  )
  # The tests start private PulseAudio and PipeWire servers. Debian's pulseaudio and
  # PipeWire's pipewire-audio replace each other, and pipewire-pulse beside a running
  # PulseAudio would take its socket at the next login: where the machine has a sound
  # server of either kind, the tests use what is installed, and skip the other's.
  # The bench measures through the same private servers, so the same holds for its figures.
  if installed pulseaudio || installed pipewire-pulse || installed pipewire-audio; then
    what="the tests"
    [ "$want" = bench ] && what="the bench's figures"
    installed pulseaudio || echo "deps.sh: this machine's sound server is PipeWire; pulseaudio would replace it, so $what on a private PulseAudio server are skipped"
    installed pipewire-pulse || echo "deps.sh: this machine's sound server is PulseAudio; PipeWire is not installed beside it, so $what on a private PipeWire server are skipped"
  else
    packages+=(pulseaudio pipewire pipewire-bin pipewire-pulse wireplumber)
  fi
fi
if [ "$want" = bench ]; then
  packages+=(
    # the players it is compared with, and TagLib for the tag-reading figure
    audacious qmmp mpv libtag1-dev
    # the launcher that times the first paint (X11's DAMAGE), the start's profile
    libx11-dev libxdamage-dev valgrind
  )
  # perf only where Debian has it for this machine's kernel.
  apt-cache show linux-perf >/dev/null 2>&1 && packages+=(linux-perf)
fi
if [ "$want" = package ]; then
  # dpkg-buildpackage wants build-essential
  packages+=(debhelper lintian build-essential xvfb xauth xdotool dbus sox lame)
fi

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
