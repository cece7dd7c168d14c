#!/bin/sh
# Prints the folder that holds sdl12-compat's libSDL-1.2.so.0, for
# LD_LIBRARY_PATH: the same binaries then run on sdl12-compat instead of the
# system's own SDL 1.2.
# Exits 3, printing nothing, where the system's own libSDL-1.2 is sdl12-compat
# already (Debian 13 and later ship no classic SDL 1.2): there is only one
# library to run on.
set -eu
compat=$(dpkg -L libsdl1.2-compat 2>/dev/null | grep '/libSDL-1\.2\.so\.0$' | head -1)
[ -n "$compat" ] || { echo "sdl12-compat is not installed" >&2; exit 1; }
system=$(dpkg -L libsdl1.2debian 2>/dev/null | grep '/libSDL-1\.2\.so\.0$' | head -1)
if [ -n "$system" ] && [ "$(readlink -f "$system")" = "$(readlink -f "$compat")" ]; then
    exit 3
fi
dirname "$compat"
