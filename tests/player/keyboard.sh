#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program driven by the keyboard alone, heard as a screen reader hears it: under a
# real X server, with a session bus of its own on which at-spi2-core's launcher brings up
# the accessibility bus with a screen reader on, and keyboard.py listening there.
#   keyboard.sh <player> <walk>     (the walks are keyboard.py's)
# A window manager (openbox) stands in for the desktop's.
set -euo pipefail
exe=$1
walk=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
bus_pid=
launcher_pid=
wm_pid=
cleanup() {
    [ -f "$work/player.pid" ] && kill "$(cat "$work/player.pid")" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    # The launcher ends the accessibility bus it started; the bus, what it activated.
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null && wait "$launcher_pid" 2>/dev/null || true
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
# Two tracks long enough for the whole walk.
sox -n -r 44100 -c 2 tone.wav synth 40 sine 440 gain -6
lame --quiet tone.wav a.mp3
cp a.mp3 b.mp3
rm tone.wav
mkdir -p home run
chmod 700 run
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config \
  XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache
unset PULSE_SERVER

source "$(dirname "$0")/../support/accessibility-bus.sh"
start_accessibility_bus

# A window manager, as on a desktop: it gives the keyboard back to the player when a
# dialog closes, and minimises.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
done
# It names its check window before it has finished starting.
sleep 0.5

status=0
# The system's Python, whose GObject introspection reaches libatspi. It starts the player
# once it listens, so the player's bridge knows of its listener from the start.
export QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
PLAYER="$exe" PLAYER_PID_FILE="$work/player.pid" PLAYER_LOG="$work/log" SOUND="$work/sound.raw" \
    /usr/bin/python3 "$here/keyboard.py" "$walk" || status=$?
if [ "$status" -ne 0 ]; then
    echo "--- the player's log"
    cat "$work/log"
fi
exit "$status"
