#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program with a sound server that is there and will not play it, read over MPRIS
# as a desktop's sound menu reads it: every read is answered within 250 ms while the player
# tries the server again and again.
#   hung:    a socket that takes the connection and never answers;
#   refused: a PulseAudio (running as another user) that the player's cookie does not open.
#            The refusal is said once, in the server's own words, and the tries come less
#            and less often.
#   hungserver.sh <program>
set -Eeuo pipefail
exe=$(realpath "$1")
work=$(mktemp -d)
chmod 755 "$work" # the refusing server runs as nobody
bus= hung= server= player=
cleanup() {
    for p in $player $server $hung $bus; do kill -KILL "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }
trap 'fail "line $LINENO: $BASH_COMMAND"' ERR
cd "$work"
sox -n -r 44100 -c 2 tone.wav synth 60 sine 440 gain -12

# A bus, runtime folder and home of the test's own; no PipeWire, no display.
{ read -r address; read -r bus; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$address
mkdir -m 700 run home
export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen
unset SDL_AUDIODRIVER PULSE_PROP DISPLAY WAYLAND_DISPLAY

until_true() {
    local tries=$(($1 * 20))
    shift
    for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    return 1
}
# One MPRIS property of the player, with the time it took in ms on standard error.
get() {
    dbus-send --session --print-reply --reply-timeout=10000 --dest=org.mpris.MediaPlayer2.orvik \
        /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get \
        string:org.mpris.MediaPlayer2.Player "string:$1"
}
playing() { get PlaybackStatus | grep -q '"Playing"'; }
# 40 reads of the position and the status, 100 ms apart; fails on the first that is late.
answers_in_time() {
    local slowest=0 start took
    for i in $(seq 40); do
        start=$(date +%s%N)
        if [ $((i % 2)) -eq 0 ]; then get Position >/dev/null; else get PlaybackStatus >/dev/null; fi
        took=$((($(date +%s%N) - start) / 1000000))
        [ "$took" -gt "$slowest" ] && slowest=$took
        [ "$took" -le 250 ] || fail "$1: read $i took $took ms"
        sleep 0.1
    done
    echo "$1: the slowest of 40 MPRIS reads took $slowest ms"
}
start_player() {
    : >log
    "$exe" "$work/tone.wav" >>log 2>&1 &
    player=$!
    until_true 10 playing || fail "$1: not Playing over MPRIS"
}
stop_player() {
    kill -KILL "$player"
    wait "$player" 2>/dev/null || true
    player=
}

# hung
python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1]); s.listen(64); held = []
while True: held.append(s.accept()[0])
' "$work/hung.sock" &
hung=$!
until_true 5 test -S "$work/hung.sock" || fail "no hung socket"
export PULSE_SERVER=unix:$work/hung.sock
start_player hung
answers_in_time hung
stop_player

# refused
if ! command -v pulseaudio >/dev/null; then
    echo "SKIPPED: pulseaudio is not installed: the refusing server is not tried (the hung one was)"
    exit 0
fi
mkdir -p server/home server/run
chmod 700 server/run
head -c 256 /dev/urandom >server/cookie
head -c 256 /dev/urandom >wrong.cookie
cat >server/refusing.pa <<EOF
load-module module-native-protocol-unix socket=$work/server/pulse auth-anonymous=0 auth-cookie-enabled=1 auth-cookie=$work/server/cookie
load-module module-null-sink sink_name=null
EOF
chown -R nobody:nogroup server
HOME=$work/server/home XDG_CONFIG_HOME=$work/server/home/.config XDG_RUNTIME_DIR=$work/server/run \
    DBUS_SESSION_BUS_ADDRESS= setpriv --reuid=nobody --regid=nogroup --clear-groups \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr --log-level=info \
    -F "$work/server/refusing.pa" >server.log 2>&1 &
server=$!
export PULSE_SERVER=unix:$work/server/pulse PULSE_COOKIE=$work/wrong.cookie
until_true 10 test -S "$work/server/pulse" || fail "the refusing server did not start: $(cat server.log)"
begun=$(date +%s%N)
start_player refused
answers_in_time refused
until_true 5 grep -q "no sound output" log || fail "the refusal was not said"
grep "no sound output" log | grep -q "Access denied" || fail "the refusal is not the server's: $(grep "no sound output" log)"
# Each try knocks twice (libpulse, and ALSA's plugin for the same server). A try every
# second would be 15 in the first 14 s; backing off after five, 8.
sleep $(((begun + 14000000000 - $(date +%s%N)) / 1000000000))
tries=$(($(grep -c "Denied access" server.log) / 2))
[ "$tries" -ge 3 ] && [ "$tries" -le 10 ] || fail "refused: $tries tries in 14 s"
[ "$(grep -c "no sound output" log)" -eq 1 ] || fail "the refusal was said more than once"
answers_in_time "refused, later"
echo "PASS: refused with '$(grep -o "no sound output.*" log)', $tries tries in 14 s"
