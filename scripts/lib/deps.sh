#!/bin/sh
# Installs the Debian packages one purpose needs, and nothing else:
#   scripts/lib/deps.sh PURPOSE...
#     run       build and run the two programs (scripts/run.sh)
#     test      what the tests add (scripts/test.sh)
#     web       build the browser page (scripts/build-web.sh)
#     browsers  the browsers its tests drive
#     windows   cross-build the Windows zip and its tests (scripts/build-windows.sh)
#     wine      run them (x86-64 machines only)
#     package   build the Debian package (scripts/package.sh); its build
#               dependencies are the ones debian/control names
# Quick when everything is present: it asks dpkg first and calls apt only for
# what is missing. The names are the same on Debian 12 and 13.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)

run="g++ make cmake pkg-config
libsdl1.2-dev libx11-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0
libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
gstreamer1.0-plugins-base gstreamer1.0-plugins-good"

# The unit tests and benchmarks, Xvfb and X input, the virtual webcam and
# libcamera's element, the fuzzer (clang's runtime), Python for the web
# page's tests, and the package's validators.
test="libsdl1.2-compat libgtest-dev libbenchmark-dev libpng-dev gstreamer1.0-tools
xvfb xauth xdotool x11-utils libx11-dev libxtst-dev libxfixes-dev libxss-dev
umockdev libumockdev-dev libjpeg-dev gstreamer1.0-libcamera
clang libclang-rt-dev
python3
lintian desktop-file-utils appstream man-db"

web="emscripten"
browsers="chromium firefox-esr webkit2gtk-driver"

# apt-get source and distro-info find Debian's sources of SDL 1.2, zlib and
# libpng; googletest is GoogleTest's source.
windows="g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev zip dpkg-dev distro-info googletest"
wine="wine wine64 unzip"

package="build-essential dpkg-dev debhelper git"

usage="run, test, web, browsers, windows, wine, package"
[ $# -gt 0 ] || { echo "usage: deps.sh PURPOSE... ($usage)" >&2; exit 2; }
packages=""
for purpose in "$@"; do
    case $purpose in
        run) packages="$packages $run" ;;
        test) packages="$packages $test" ;;
        web) packages="$packages $web" ;;
        browsers) packages="$packages $browsers" ;;
        windows) packages="$packages $windows" ;;
        wine) packages="$packages $wine" ;;
        package) packages="$packages $package" ;;
        *) echo "deps.sh: unknown purpose '$purpose' ($usage)" >&2; exit 2 ;;
    esac
done

missing=""
# shellcheck disable=SC2086
for p in $(printf '%s\n' $packages | awk '!seen[$0]++'); do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
build_deps_missing=0
case " $* " in
    *" package "*)
        # dpkg-checkbuilddeps comes with dpkg-dev, one of the packages above.
        if [ -n "$missing" ] || ! (cd "$root" && dpkg-checkbuilddeps) >/dev/null 2>&1; then
            build_deps_missing=1
        fi ;;
esac

[ -z "$missing" ] && [ "$build_deps_missing" -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
if [ "$build_deps_missing" -eq 1 ] && ! (cd "$root" && dpkg-checkbuilddeps) >/dev/null 2>&1; then
    echo "Installing the build dependencies that debian/control names"
    $SUDO apt-get build-dep -y -qq --no-install-recommends "$root"
fi
