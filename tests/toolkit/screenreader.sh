#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one function of a Qt test program as a screen reader's user runs the player: under
# a real X server, with a session bus of its own on which at-spi2-core's launcher brings
# up the accessibility bus with a screen reader on, so that Qt's AT-SPI bridge is active.
#   screenreader.sh <test program> <function>
set -euo pipefail
exe=$1
function=$2
work=$(mktemp -d)
bus_pid=
launcher_pid=
cleanup() {
    # The launcher ends the accessibility bus it started; the bus, what it activated.
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null && wait "$launcher_pid" 2>/dev/null || true
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work"

source "$(dirname "$0")/../support/accessibility-bus.sh"
start_accessibility_bus
ORVIK_TEST_SCREEN_READER=1 QT_QPA_PLATFORM=xcb "$exe" "$function"
