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

eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
    read -r address; read -r p; echo "export DBUS_SESSION_BUS_ADDRESS='$address'; bus_pid=$p"; })"
/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 --screen-reader=1 &
launcher_pid=$!
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.a11y.Bus 2>/dev/null | grep -q "boolean true" && break
    sleep 0.05
done
ORVIK_TEST_SCREEN_READER=1 QT_QPA_PLATFORM=xcb "$exe" "$function"
