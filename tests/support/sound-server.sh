#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private sound server for one test or one bench run, as a desktop has one, but nobody
# else's: a session bus, a runtime folder and a null sink of its own, all under FOLDER.
#
#   bash tests/support/sound-server.sh pulseaudio|pipewire FOLDER
#
# pulseaudio: Debian's PulseAudio, `-n` with only the native protocol on FOLDER/pulse and a
# null sink. pipewire: PipeWire with pipewire-pulse and WirePlumber, and a null sink made
# through the PulseAudio service. Either way the null sink is the default sink.
#
# Once the server takes clients it prints, one per line:
#   env NAME=VALUE   what a client needs (PULSE_SERVER, XDG_RUNTIME_DIR, the session bus)
#   pid NAME PID     each server process (for counting the server's CPU)
#   ready
# Then it runs until its standard input ends (the owner closed it or died) or it gets
# SIGTERM, and ends every process it started by its PID. Exits 1 if the server did not
# come up within 10 s (its log is FOLDER/*.log).
set -euo pipefail
kind=${1:?usage: sound-server.sh pulseaudio|pipewire FOLDER}
folder=$(mkdir -p "${2:?usage: sound-server.sh pulseaudio|pipewire FOLDER}" && cd "$2" && pwd)

runtime=$folder/run
mkdir -p "$runtime" "$folder/home"
chmod 700 "$runtime"
# The servers' own state (cookie, WirePlumber's state) stays in the folder too.
export HOME=$folder/home XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$folder/home/.config \
  XDG_STATE_HOME=$folder/home/.local/state XDG_DATA_HOME=$folder/home/.local/share
unset PULSE_SERVER PIPEWIRE_REMOTE DBUS_SESSION_BUS_ADDRESS

pids=()
names=()
finish() {
  trap - TERM INT EXIT
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
}
trap finish EXIT
trap 'exit 0' TERM INT

# start NAME ARGS...: starts a server process with its output in FOLDER/NAME.log.
start() {
  local name=$1
  shift
  "$@" </dev/null >"$folder/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
}
# until_true SECONDS COMMAND...: polls COMMAND every 20 ms until it succeeds.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}
failed() {
  echo "sound-server.sh: $1 (logs in $folder)" >&2
  exit 1
}

# A session bus of its own: PipeWire and WirePlumber use one, as on a desktop.
bus_file=$folder/bus-address
: >"$bus_file"
start dbus dbus-daemon --session --nofork --address="unix:path=$runtime/bus" --print-address=3 3>"$bus_file"
until_true 10 grep -q . "$bus_file" || failed "no session bus"
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$bus_file")

case $kind in
  pulseaudio)
    export PULSE_SERVER=unix:$folder/pulse
    cat >"$folder/pulseaudio.pa" <<EOF
load-module module-native-protocol-unix socket=$folder/pulse auth-anonymous=1
load-module module-null-sink sink_name=null
set-default-sink null
EOF
    start pulseaudio pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
      --log-target=stderr -F "$folder/pulseaudio.pa"
    until_true 10 pactl info || failed "PulseAudio did not start"
    ;;
  pipewire)
    export PULSE_SERVER=unix:$runtime/pulse/native
    # No Bluetooth: its monitor watches logind's seats, and where no systemd runs (a
    # container, a chroot) /run/systemd is missing and WirePlumber ends at start.
    mkdir -p "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
    echo 'bluez_monitor.enabled = false' >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/80-off.lua"
    start pipewire pipewire
    until_true 10 test -S "$runtime/pipewire-0" || failed "PipeWire did not start"
    start wireplumber wireplumber
    start pipewire-pulse pipewire-pulse
    until_true 10 pactl info || failed "pipewire-pulse did not start"
    pactl load-module module-null-sink sink_name=null >/dev/null || failed "no null sink"
    # The default sink is WirePlumber's to keep; it takes it once it is up.
    until_true 10 sh -c 'pactl set-default-sink null && [ "$(pactl get-default-sink)" = null ]' ||
      failed "WirePlumber did not take the default sink"
    ;;
  *)
    failed "unknown server $kind"
    ;;
esac

echo "env PULSE_SERVER=$PULSE_SERVER"
echo "env XDG_RUNTIME_DIR=$runtime"
echo "env DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
for i in "${!pids[@]}"; do
  [ "${names[i]}" = dbus ] || echo "pid ${names[i]} ${pids[i]}"
done
echo ready
while read -r _; do :; done
