#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from this tree with `dpkg-buildpackage -us -uc -b` (the test
# suite does not run again in there), checks it with lintian (no errors, no warnings),
# checks that apt could install it here, and runs the program as the package installs it
# through the smoke test. The package and the logs stay in build/package/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --package
source=$PWD
out=$source/build/package
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tree as it is, committed or not, without build folders; dpkg-buildpackage writes its
# results beside the folder it builds in.
mkdir "$work/orvik-media-player"
git ls-files -z --cached --others --exclude-standard \
    | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done \
    | tar --null -T - -cf - | tar -xf - -C "$work/orvik-media-player"

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
echo "package: building"
if ! (cd "$work/orvik-media-player" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
        >"$out/build.log" 2>&1; then
    tail -40 "$out/build.log"
    exit 1
fi
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out"/
deb=$(ls "$out"/orvik-media-player_*.deb)
echo "package: $(basename "$deb")"

echo "package: lintian"
lintian --fail-on error,warning --display-info "$out"/*.changes | tee "$out/lintian.log"

# The version in one place: the package's (debian/changelog) is the one the build made
# from CMakeLists.txt into the metainfo.
root=$work/root
dpkg-deb -x "$deb" "$root"
package_version=$(dpkg-deb -f "$deb" Version)
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$root"/usr/share/metainfo/*.metainfo.xml | head -n 1)
if [ "$package_version" != "$release" ]; then
    echo "debian/changelog says $package_version, CMakeLists.txt says $release"
    exit 1
fi

echo "package: apt could install it"
apt-get install --simulate --no-install-recommends "$deb" >"$out/apt.log" 2>&1 \
    || { cat "$out/apt.log"; exit 1; }
grep -q '^Inst orvik-media-player' "$out/apt.log" || { cat "$out/apt.log"; exit 1; }

echo "package: the installed program"
bash tests/support/own-world.sh --x11 bash tests/player/smoke.sh "$root/usr/bin/orvik-media-player"
