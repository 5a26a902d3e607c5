#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test in a world of its own, so that it passes on a bare CI machine and on a
# contributor's desktop alike:
#  - a private session bus (dbus-run-session): the player never hands its files to a
#    player the user runs, and a display with dbus-x11 cannot autolaunch a shared bus;
#  - private runtime, config, data, cache and state folders and home;
#  - none of the caller's display, Wayland compositor, accessibility bus or sound server:
#    a test that wants sound starts its own server (support/sound-server.sh);
#  - with --x11, an X server of its own (Xvfb, 1280x1024x24), ended by PID.
#   own-world.sh [--x11] <program> [arguments...]
set -euo pipefail
x11=0
if [ "${1:-}" = --x11 ]; then
    x11=1
    shift
fi
world=$(mktemp -d "${TMPDIR:-/tmp}/orvik-world.XXXXXX")
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$world"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
mkdir -m 700 "$world/runtime"
mkdir "$world/home" "$world/config" "$world/data" "$world/cache" "$world/state"
export HOME=$world/home XDG_RUNTIME_DIR=$world/runtime XDG_CONFIG_HOME=$world/config \
    XDG_DATA_HOME=$world/data XDG_CACHE_HOME=$world/cache XDG_STATE_HOME=$world/state
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS \
    PULSE_SERVER PULSE_COOKIE PULSE_SINK PIPEWIRE_REMOTE SESSION_MANAGER XDG_SESSION_TYPE \
    XDG_CURRENT_DESKTOP DESKTOP_SESSION DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN

if [ "$x11" = 1 ]; then
    # -displayfd names a display no other server holds, once this one is ready for clients.
    mkfifo "$world/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$world/display" \
        >"$world/xvfb.log" 2>&1 &
    xvfb=$!
    number=
    read -r -t 20 number <"$world/display" || true
    if [ -z "$number" ]; then
        echo "own-world: Xvfb did not start"
        cat "$world/xvfb.log"
        exit 1
    fi
    export DISPLAY=:$number
fi

status=0
dbus-run-session -- "$@" || status=$?
exit $status
