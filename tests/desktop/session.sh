#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a real X server (no window manager, no input events) with a
# session bus of its own:
#  - the fade-in reaches the X server: _NET_WM_WINDOW_OPACITY, read from the server,
#    climbs from 50 to 245 within 1.5 s of the window's appearance;
#  - a start with a file lists that file alone, not the MP3 files of its folder;
#  - MPRIS Quit ends the process, with status 0 and the bus name given up, while a box is
#    up before the event loop runs (a file given on the command line fails to open) and
#    while a box is up inside the event loop (an OpenUri of a file that fails to open).
#   session.sh <program>
set -euo pipefail
exe=$1
work=$(mktemp -d)
pid=
bus_pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export XDG_RUNTIME_DIR="$work"
export SDL_AUDIODRIVER=dummy
head -c 4000 /dev/urandom | tr -d '\377' >bad.mp3
sox -n -r 44100 -c 2 -t wav - synth 3 sine 440 gain -6 | lame --quiet - one.mp3
cp one.mp3 two.mp3

eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
    read -r address; read -r p; echo "export DBUS_SESSION_BUS_ADDRESS='$address'; bus_pid=$p"; })"

fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }

# start ARGS...: starts the player; sets pid and win (its main window).
start() {
    "$exe" "$@" >>"$work/log" 2>&1 &
    pid=$!
    win=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^Orvik Media Player$' | head -n 1)
    [ -n "$win" ] || fail "no main window"
}
# wait_for_box: a second window of the player, a message box, is up.
wait_for_box() {
    for _ in $(seq 100); do
        [ "$(xdotool search --onlyvisible --pid "$pid" --name '^Orvik Media Player$' | wc -l)" -ge 2 ] && return 0
        sleep 0.05
    done
    fail "no message box came up"
}
mpris() {
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.orvik /org/mpris/MediaPlayer2 "$@" >/dev/null
}
# property NAME: the value of a Player property, as dbus-send prints it.
property() {
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.orvik /org/mpris/MediaPlayer2 \
        org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player "string:$1" |
        awk 'NR == 2 {print $NF}' | tr -d '"'
}
# quit_ends_it: MPRIS Quit, and the process is gone within 5 s with status 0.
quit_ends_it() {
    mpris org.mpris.MediaPlayer2.Quit
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && fail "Quit left the process running ($1)"
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "exit status $status ($1)"
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames | grep -q orvik && fail "the bus name outlived the process ($1)"
    echo "Quit ended the player ($1)"
}

# The fade-in, as the X server has it: 0x32323232 at 50, 0xf5f5f5f5 at 245.
start
began=$(date +%s%N)
opacity=
while :; do
    elapsed=$((($(date +%s%N) - began) / 1000000))
    opacity=$(xprop -id "$win" _NET_WM_WINDOW_OPACITY | awk '{print $3}')
    [ "$opacity" = 4126537205 ] && break
    [ "$elapsed" -gt 1500 ] && fail "_NET_WM_WINDOW_OPACITY is $opacity after $elapsed ms, not 245"
    sleep 0.05
done
echo "_NET_WM_WINDOW_OPACITY reached 245 after $elapsed ms"
quit_ends_it "no box"

# Listed with the scan, two.mp3 would be the third entry, with two before it.
start two.mp3
[ "$(property PlaybackStatus)" = Playing ] || fail "two.mp3 does not play"
[ "$(property CanGoPrevious)" = false ] && [ "$(property CanGoNext)" = false ] \
    || fail "the list holds more than the file given"
echo "a start with a file lists that file alone"
quit_ends_it "playing"

start bad.mp3
wait_for_box
quit_ends_it "a box before the event loop"

start
mpris org.mpris.MediaPlayer2.Player.OpenUri "string:file://$work/bad.mp3"
wait_for_box
quit_ends_it "a box inside the event loop"
