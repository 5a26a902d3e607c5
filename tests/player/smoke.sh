#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program under a real X server: it starts, shows its main window with the
# application title, lists the MP3 of the folder it starts in and plays it on Enter
# through the real decoder and audio output (SDL's disk driver), and ends when Esc
# closes it. Started with a file, as the desktop's "Open with" does, it plays that file.
# Given the desktop entry, its window's class on the X server is the entry's
# StartupWMClass, by which a desktop ties the window to the entry (its icon, its launcher).
#   smoke.sh <program> [desktop entry]
set -Eeuo pipefail
exe=$1
entry=${2:-}
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "failed at line $LINENO: $BASH_COMMAND"; cat "$work/log" 2>/dev/null' ERR
cd "$work"
sox -n -r 44100 -c 2 tone.wav synth 4 sine 440 gain -6
lame --quiet tone.wav tone.mp3
mkdir elsewhere
mv tone.wav elsewhere/

# start OUTPUT ARGS...: starts the player writing its sound to OUTPUT; sets pid and win.
start() {
    local output=$1
    shift
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$output" "$exe" "$@" >>"$work/log" 2>&1 &
    pid=$!
    win=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^Orvik Media Player$' | head -n 1)
    [ -n "$win" ] || { echo "no main window"; cat "$work/log"; exit 1; }
    echo "main window $win: $(xdotool getwindowgeometry "$win" | tr '\n' ' ')"
}
# expect_sound OUTPUT: within 15 s the loudest sample written is clearly not silence.
expect_sound() {
    local level=0
    for _ in $(seq 150); do
        # The output file appears only once the player opens its output, on the first
        # play: until then sox fails, which is no sound yet, not a failure of the test.
        level=$(sox -t f32 -r 44100 -c 2 "$1" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}') || level=0
        awk -v l="${level:-0}" 'BEGIN { exit !(l > 0.2) }' && break
        sleep 0.1
    done
    echo "loudest sample: $level"
    awk -v l="${level:-0}" 'BEGIN { exit !(l > 0.2) }' || { echo "no sound came out"; cat "$work/log"; exit 1; }
}
# focus: the main window has the keyboard, as the X server says, within 10 s. Keys are
# then sent as a keyboard sends them (XTEST), to whatever window has the focus.
focus() {
    for _ in $(seq 100); do
        xdotool windowfocus --sync "$win" 2>/dev/null || true
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ] && return 0
        sleep 0.1
    done
    echo "the main window never had the keyboard"
    exit 1
}
# quit: Esc ends the program, with exit status 0.
quit() {
    # The window is gone before the key is released: xdotool may complain about that.
    xdotool key Escape 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "Esc did not end the program"
        exit 1
    fi
    local status=0
    wait "$pid" || status=$?
    pid=
    echo "exit status $status"
    [ "$status" -eq 0 ]
}

start "$work/enter.raw"
if [ -n "$entry" ]; then
    class=$(sed -n 's/^StartupWMClass=//p' "$entry")
    [ -n "$class" ] || { echo "the desktop entry names no StartupWMClass"; exit 1; }
    xprop -id "$win" WM_CLASS | grep -q "\"$class\"\$" || { echo "window class $(xprop -id "$win" WM_CLASS), the entry's $class"; exit 1; }
fi
focus
xdotool key Return
expect_sound "$work/enter.raw"
quit

start "$work/given.raw" elsewhere/tone.wav
expect_sound "$work/given.raw"
focus
quit
