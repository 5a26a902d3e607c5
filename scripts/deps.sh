#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building, running and testing the player need.
set -euo pipefail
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
  # the Debian package and its check (scripts/package.sh; dpkg-buildpackage wants
  # build-essential)
  debhelper lintian build-essential
  # tests: media made at run time, a real X server for the screenshots
  sox lame xvfb xauth x11-utils xdotool dbus desktop-file-utils appstream
  # tests: the accessibility bus a screen reader listens on (tests/toolkit/screenreader.sh),
  # and a listener on it as a screen reader's (tests/player/keyboard.sh)
  at-spi2-core gir1.2-atspi-2.0
  # tests: a window manager on the X server, a Wayland compositor
  openbox weston
  # tests: the desktop's own clients: what media keys and status bars read over MPRIS,
  # gio launch of the desktop entry, a GTK program as the drag source of a drop
  playerctl libglib2.0-bin python3-gi gir1.2-gtk-3.0
  # tests on private sound servers (tests/support/sound-server.sh)
  pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber
  # the fuzz targets: clang's libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # bench/media: mpg123's own decoder, measured beside the player's; the gapless test
  # compares the player's output with what it decodes
  mpg123
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
