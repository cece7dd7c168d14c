#!/bin/sh
# Installs the Debian packages the build, the programs and the tests need.
# Quick when everything is present: it asks dpkg first and calls apt only for what is missing.
set -eu

PACKAGES="
g++ cmake make pkg-config
libsdl1.2-dev libsdl1.2-compat libgl-dev libglu1-mesa-dev
libgtest-dev libbenchmark-dev libpng-dev
libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
libgl1-mesa-dri libglx-mesa0 xvfb xauth xdotool x11-utils libx11-dev libxtst-dev
clang libclang-rt-14-dev
debhelper dpkg-dev lintian desktop-file-utils appstream man-db git
umockdev libumockdev-dev libjpeg-dev
emscripten chromium
g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 wine zip unzip
"

# Commands the tests need that a machine may already have from elsewhere
# (Node's own npm, a Python of its own): only where the command is missing.
command -v python3 >/dev/null 2>&1 || PACKAGES="$PACKAGES python3"
command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES npm"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
