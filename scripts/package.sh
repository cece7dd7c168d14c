#!/bin/sh
# Builds the Debian package the Debian way (dpkg-buildpackage, debhelper, the
# CMake build system) from a clean copy of the project's files, and puts it in
# dist/: dist/particles_<version>_<arch>.deb. Installs what is missing first.
#   scripts/package.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/lib/deps.sh" package

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
work="$root/build-deb"
src="$work/particles-$version"
rm -rf "$work"
mkdir -p "$src" "$root/dist"
# The project's files as they are in the working tree, without build trees.
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$src")
(cd "$src" && dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || {
    tail -40 "$work/build.log" >&2
    echo "package.sh: dpkg-buildpackage failed; the whole log is $work/build.log" >&2
    exit 1
}
deb=$(ls "$work"/particles_"$version"_*.deb)
cp "$deb" "$root/dist/"
echo "$root/dist/$(basename "$deb")"
