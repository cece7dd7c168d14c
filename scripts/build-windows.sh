#!/bin/sh
# Cross-builds both programs for Windows with MinGW-w64 and writes
# dist/particles-win64.zip: the programs, SDL.dll, Data/Particle.bmp and a
# README.txt. Installs what is missing; builds SDL 1.2 for Windows from
# Debian's own source once and keeps it in build-win/sdl-prefix.
#   scripts/build-windows.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
work="$root/build-win"
sdl="$work/sdl-prefix"
mkdir -p "$work" "$root/dist"

if [ ! -f "$sdl/bin/SDL.dll" ]; then
    if ! apt-get source --print-uris libsdl1.2/bookworm >/dev/null 2>&1; then
        # Source entries made from the machine's own package sources.
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] && awk 'BEGIN { RS = ""; ORS = "\n\n" } /Types: deb/ { sub(/Types: deb( deb-src)?/, "Types: deb-src"); print }' "$f"
        done | $SUDO tee /etc/apt/sources.list.d/particles-deb-src.sources >/dev/null
        [ -f /etc/apt/sources.list ] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
            $SUDO tee /etc/apt/sources.list.d/particles-deb-src.list >/dev/null
        $SUDO apt-get update -qq
    fi
    rm -rf "$work/sdl-src"
    mkdir -p "$work/sdl-src"
    (cd "$work/sdl-src" && apt-get source -qq libsdl1.2/bookworm) >"$work/sdl-build.log" 2>&1
    (cd "$work"/sdl-src/libsdl1.2-*/ &&
        ./configure --host=x86_64-w64-mingw32 --disable-static --enable-shared --prefix="$sdl" &&
        make -j "$(nproc)" && make install) >>"$work/sdl-build.log" 2>&1 ||
        { tail -30 "$work/sdl-build.log" >&2; exit 1; }
fi

SDLDIR="$sdl" cmake -S "$root" -B "$work/programs" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DSDL_PREFIX="$sdl" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/programs" -j "$(nproc)"

stage="$work/zip/particles-win64"
rm -rf "$work/zip"
mkdir -p "$stage/Data"
cp "$work/programs/particles_windowed.exe" "$work/programs/particles_fullscreen.exe" "$sdl/bin/SDL.dll" "$stage/"
cp "$root/Data/Particle.bmp" "$stage/Data/"
sed 's/$/\r/' "$root/packaging/windows/README.txt" >"$stage/README.txt"
rm -f "$root/dist/particles-win64.zip"
(cd "$work/zip" && zip -qr "$root/dist/particles-win64.zip" particles-win64)
echo "$root/dist/particles-win64.zip"
