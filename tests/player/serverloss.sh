#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program through a private PulseAudio that goes and comes back, as a desktop's
# sound menu and media keys see it over MPRIS (playerctl on the server's session bus):
# it plays a file given on its command line; the server is killed by its PID, and the
# player stays Playing with its position standing where it was heard; a new server on
# the same socket takes its stream, and the position goes on from there.
#   serverloss.sh <program>
set -Eeuo pipefail
if ! command -v pulseaudio >/dev/null; then
    echo "SKIPPED: pulseaudio is not installed: the tests on a private pulseaudio server are skipped"
    exit 0
fi
exe=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid= script= again=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$again" ] && kill "$again" 2>/dev/null || true
    [ -n "$script" ] && kill "$script" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }
trap 'fail "line $LINENO: $BASH_COMMAND"' ERR
cd "$work"
sox -n -r 44100 -c 2 tone.wav synth 30 sine 440 gain -12
lame --quiet tone.wav tone.mp3

# The server runs until the script gets SIGTERM; its standard input is held open meanwhile.
mkfifo hold
exec 3<>hold
bash "$here/../support/sound-server.sh" pulseaudio "$work/server" <&3 >server.out 2>server.err &
script=$!
for _ in $(seq 500); do grep -q '^ready' server.out && break; sleep 0.02; done
grep -q '^ready' server.out || fail "no sound server: $(cat server.err)"
while read -r word rest; do
    [ "$word" = env ] && export "${rest?}"
done <server.out
server_pid=$(awk '$1 == "pid" && $2 == "pulseaudio" {print $3}' server.out)

# until_true SECONDS COMMAND...: polls COMMAND every 50 ms until it succeeds.
until_true() {
    local tries=$(($1 * 20))
    shift
    for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    return 1
}
status() { playerctl --player=orvik status 2>/dev/null || true; }
# The position in milliseconds, as MPRIS gives it.
position() { { playerctl --player=orvik position 2>/dev/null || echo -1; } | awk '{printf "%d", $1 * 1000}'; }
playing() { [ "$(status)" = Playing ]; }
beyond() { [ "$(position)" -ge "$1" ]; }
streams() { [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]; }
# The position stands still: two reads half a second apart agree.
standing() {
    local first
    first=$(position)
    sleep 0.5
    [ "$(position)" -eq "$first" ]
}

mkdir home
unset SDL_AUDIODRIVER
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen \
    "$exe" "$work/tone.mp3" >>log 2>&1 &
pid=$!
until_true 10 playing || fail "not Playing over MPRIS (status: $(status))"
until_true 5 beyond 1000 || fail "the position does not move: $(position)"
until_true 5 streams || fail "no stream on the server"

kill -KILL "$server_pid"
until_true 3 grep -q "sound output lost" log || fail "the loss was not said"
until_true 5 standing || fail "the position runs on with the server gone: $(position)"
heard=$(position)
[ "$(status)" = Playing ] || fail "not Playing once the server went: $(status)"

HOME="$work/server/home" XDG_RUNTIME_DIR="$work/server/run" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -F "$work/server/pulseaudio.pa" >again.log 2>&1 &
again=$!
until_true 10 pactl info || fail "the second server did not start"
until_true 5 streams || fail "no stream on the second server"
until_true 5 beyond $((heard + 500)) || fail "the position stands at $(position), heard to $heard"
[ "$(status)" = Playing ] || fail "not Playing after the server came back: $(status)"
[ "$(grep -c "sound output lost" log)" -eq 1 ] || fail "the loss was said more than once"
grep -q "sound output back" log || fail "the return was not said"
echo "PASS: stood at $heard ms while the server was gone, playing on at $(position) ms"
