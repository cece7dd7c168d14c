#!/bin/sh
# Prints the folder that holds sdl12-compat's libSDL-1.2.so.0, for
# LD_LIBRARY_PATH: the same binaries then run on sdl12-compat.
set -eu
lib=$(dpkg -L libsdl1.2-compat | grep '/libSDL-1\.2\.so\.0$' | head -1)
[ -n "$lib" ] || { echo "sdl12-compat is not installed" >&2; exit 1; }
dirname "$lib"
