# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by a test script: start_accessibility_bus starts a session bus of the script's own
# and on it the accessibility bus a screen reader listens on, with a screen reader said to
# be running (so Qt's AT-SPI bridge comes up), and waits until the latter has its name.
# It sets bus_pid and launcher_pid, which the script ends in its own clean-up.
start_accessibility_bus() {
    eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
        read -r address; read -r p; echo "export DBUS_SESSION_BUS_ADDRESS='$address'; bus_pid=$p"; })"
    /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 --screen-reader=1 &
    launcher_pid=$!
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
            string:org.a11y.Bus 2>/dev/null | grep -q "boolean true" && return 0
        sleep 0.05
    done
    return 0
}
