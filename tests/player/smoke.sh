#!/usr/bin/env bash
# The real program under a real X server: it starts, shows its main window with the
# application title, lists the MP3 of the folder it starts in, plays it on Enter through
# the real decoder and audio output (SDL's disk driver), and ends when Esc closes it.
set -euo pipefail
exe=$1
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
sox -n -r 44100 -c 2 tone.wav synth 4 sine 440 gain -6
lame --quiet tone.wav tone.mp3
rm tone.wav
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" XDG_RUNTIME_DIR="$work"
"$exe" >"$work/log" 2>&1 &
pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Orvik Media Player$' | head -n 1)
[ -n "$win" ] || { echo "no main window"; cat "$work/log"; exit 1; }
echo "main window $win: $(xdotool getwindowgeometry "$win" | tr '\n' ' ')"
xdotool windowfocus --sync "$win"
sleep 0.5
xdotool key --window "$win" Return
sleep 2
level=$(sox -t f32 -r 44100 -c 2 "$work/out.raw" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
echo "loudest sample after Enter: $level"
awk -v l="$level" 'BEGIN { exit !(l > 0.2) }' || { echo "no sound came out"; cat "$work/log"; exit 1; }
# The window is gone before the key is released: xdotool may complain about that.
xdotool key --window "$win" Escape 2>/dev/null || true
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "Esc did not end the program"
    exit 1
fi
wait "$pid"
status=$?
pid=
echo "exit status $status"
exit "$status"
