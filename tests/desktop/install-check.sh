#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` puts the player's desktop files where freedesktop.org desktops
# look for them, in a temporary prefix laid out as /usr:
#   install-check.sh <build folder> data <application id>
#       installs the desktop files alone (component "desktop") and checks them;
#   install-check.sh <build folder> <built program> <application id>
#       installs everything and checks the program too; skipped while it is not built.
set -eu
build=$1
program=$2
app_id=$3

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=$root/usr
share=$prefix/share
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if [ "$program" = data ]; then
    cmake --install "$build" --prefix "$prefix" --component desktop >/dev/null
else
    if [ ! -x "$program" ]; then
        echo "SKIPPED: the program is not built yet ($program)"
        exit 0
    fi
    cmake --install "$build" --prefix "$prefix" >/dev/null
    [ -f "$prefix/bin/orvik-media-player" ] && [ -x "$prefix/bin/orvik-media-player" ] \
        || fail "bin/orvik-media-player is not installed as a program"
fi

for file in applications/$app_id.desktop metainfo/$app_id.metainfo.xml \
            icons/hicolor/scalable/apps/$app_id.svg \
            icons/hicolor/48x48/apps/$app_id.png \
            icons/hicolor/128x128/apps/$app_id.png; do
    [ -s "$share/$file" ] || fail "share/$file is missing"
done

grep -q '<svg' "$share/icons/hicolor/scalable/apps/$app_id.svg" 2>/dev/null \
    || fail "the scalable icon is no SVG drawing"

# A theme's size folder holds pictures of exactly that size: the PNG header says which.
for size in 48 128; do
    png=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ -f "$png" ] || continue
    header=$(od -An -tu1 -N24 "$png" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
    expected="137 80 78 71 13 10 26 10 0 0 0 13 73 72 68 82 0 0 0 $size 0 0 0 $size"
    [ "$header" = "$expected" ] || fail "${size}x${size}/apps/$app_id.png is not a ${size}x${size} PNG ($header)"
done

# The installed tree as a software centre reads it: the metainfo finds its desktop entry.
appstreamcli validate-tree --strict --pedantic --no-net "$root" || fail "appstreamcli validate-tree"
desktop-file-validate "$share/applications/$app_id.desktop" || fail "desktop-file-validate"

[ $failed -eq 0 ] && echo "installed where freedesktop.org desktops look"
exit $failed
