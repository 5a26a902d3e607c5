# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by a test script: start_weston FOLDER SOCKET WESTON-ARGUMENTS... starts a weston of
# the script's own with FOLDER (made private) as its runtime folder and SOCKET as its
# Wayland display, both exported for the clients, and waits until it takes clients; on
# failure it prints weston's log and exits 1. It sets weston_pid, which the script ends in
# its own clean-up.
start_weston() {
    local folder=$1 socket=$2
    shift 2
    chmod 700 "$folder"
    export XDG_RUNTIME_DIR=$folder WAYLAND_DISPLAY=$socket
    weston "$@" --socket="$socket" --idle-time=0 >"$folder/weston.log" 2>&1 &
    weston_pid=$!
    for _ in $(seq 100); do
        [ -S "$folder/$socket" ] && return 0
        sleep 0.05
    done
    echo "weston did not start"
    cat "$folder/weston.log"
    exit 1
}
