#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the Wayland tests in a compositor of their own: a headless weston on a private
# runtime folder, ended by its PID when they are done.
#   weston.sh <test program> <player program>
# The test program runs with QT_QPA_PLATFORM=wayland; then the player itself starts
# there with a file, on the platform Qt picks in a Wayland session, plays it through
# SDL's disk driver, and ends on MPRIS Quit.
set -euo pipefail
tests=$1
exe=$2
work=$(mktemp -d)
weston_pid=
bus_pid=
player_pid=
cleanup() {
    for p in $player_pid $weston_pid $bus_pid; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/weston.sh"
start_weston "$work" orvik-wayland --backend=headless-backend.so
export QT_QPA_PLATFORM=wayland
unset DISPLAY
# Under the sanitizers: Mesa's EGL, which the Wayland platform starts, is built without
# frame pointers, and only the slow unwinder finds it in a leak's stack for lsan.supp.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"

"$tests"

# The program as the user starts it, on the compositor's default platform plugin.
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
    read -r address; read -r p; echo "export DBUS_SESSION_BUS_ADDRESS='$address'; bus_pid=$p"; })"
cd "$work"
sox -n -r 44100 -c 2 tone.wav synth 4 sine 440 gain -6
# No platform named: in a Wayland session Qt picks its Wayland plugin (there is no X
# server to fall back on here).
env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" \
    "$exe" tone.wav >"$work/player.log" 2>&1 &
player_pid=$!
level=0
for _ in $(seq 100); do
    if [ -s out.raw ]; then
        level=$(sox -t f32 -r 44100 -c 2 out.raw -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
        awk -v l="$level" 'BEGIN { exit !(l > 0.2) }' && break
    fi
    sleep 0.05
done
awk -v l="$level" 'BEGIN { exit !(l > 0.2) }' || { echo "the player made no sound on Wayland"; cat "$work/player.log"; exit 1; }
echo "the player plays on Wayland, loudest sample $level"
dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.orvik /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Quit >/dev/null
status=0
for _ in $(seq 100); do
    kill -0 "$player_pid" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$player_pid" 2>/dev/null && { echo "Quit left the player running"; exit 1; }
wait "$player_pid" || status=$?
player_pid=
[ "$status" -eq 0 ] || { echo "the player ended with status $status"; cat "$work/player.log"; exit 1; }
grep -qi "wayland" "$work/player.log" && { echo "the player complained about Wayland:"; cat "$work/player.log"; exit 1; }
echo "Quit ended it with status 0"
