#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the player needs (apt asks for root through sudo; nothing else does),
# builds it and starts it in the folder this is called from, with the arguments given:
# the player lists that folder's MP3 files, and relative file names are taken from there.
#   bash path/to/scripts/play.sh [files...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play.sh: there is no display to show the player on (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session" >&2
  exit 1
fi
if [ "${ORVIK_DEPS_DONE:-}" != 1 ]; then
  bash "$repo/scripts/deps.sh"
  # Started with sudo: the build and the player are the user's, not root's (root's player
  # would have no sound from the user's session).
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    exec sudo -u "$SUDO_USER" --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY \
      env ORVIK_DEPS_DONE=1 XDG_RUNTIME_DIR="/run/user/$(id -u "$SUDO_USER")" bash "$0" "$@"
  fi
fi
(cd "$repo" && cmake --preset default >/dev/null && cmake --build --preset default --target orvik-media-player)
exec "$repo/build/default/src/app/orvik-media-player" "$@"
