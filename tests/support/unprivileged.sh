#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program as the user nobody, with a private home and runtime folder:
# permissions bind every user but root, and CI runs as root.
#   unprivileged.sh <program> [arguments...]
set -eu
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: not root; the test's own run is already unprivileged"
    exit 0
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
chown nobody:nogroup "$home"
chmod 700 "$home"
status=0
HOME=$home XDG_RUNTIME_DIR=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state TMPDIR=$home \
    setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all "$@" || status=$?
exit $status
