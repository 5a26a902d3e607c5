#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program on a weston of its own that draws into a window on the X server the
# test's world gives (own-world.sh --x11), so that the pointer reaches the compositor as a
# mouse would: xdotool moves and clicks on the X server, weston's X11 backend hands that to
# its seat, and the test reads the screen back from the X server. Weston is ended by its PID.
#   weston-x11.sh <test program> [arguments...]
set -euo pipefail
[ -n "${DISPLAY:-}" ] || { echo "weston-x11.sh needs an X server"; exit 1; }
work=$(mktemp -d)
weston_pid=
cleanup() {
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/weston.sh"
# Pixman draws the clients' pixels as they are, where Xvfb has no GL to draw them with.
start_weston "$work" orvik-weston --backend=x11-backend.so --use-pixman --width=1024 --height=768
QT_QPA_PLATFORM=wayland "$@"
