#!/bin/sh
# Cross-builds both programs for Windows with MinGW-w64 and writes
# dist/particles-win64.zip: the programs, SDL.dll, Data/Particle.bmp and a
# README.txt. Installs what is missing; builds SDL 1.2 for Windows from
# Debian's own source once and keeps it in build-win/sdl-prefix.
#   scripts/build-windows.sh [--tests]
# --tests also builds the unit and rendering tests for Windows in
# build-win/tests (GoogleTest, libpng and zlib built once into
# build-win/test-prefix); tests/windows/wine_test.sh runs them under Wine.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
work="$root/build-win"
sdl="$work/sdl-prefix"
tests="$work/test-prefix"
toolchain="$root/cmake/mingw-w64.cmake"
mkdir -p "$work" "$root/dist"
log="$work/deps-build.log"

# debian_source PACKAGE: unpacks Debian's source of PACKAGE (bookworm) into
# build-win/src and prints its folder.
debian_source() {
    if ! apt-get source --print-uris "$1/bookworm" >/dev/null 2>&1; then
        # Source entries made from the machine's own package sources.
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] && awk 'BEGIN { RS = ""; ORS = "\n\n" } /Types: deb/ { sub(/Types: deb( deb-src)?/, "Types: deb-src"); print }' "$f"
        done | $SUDO tee /etc/apt/sources.list.d/particles-deb-src.sources >/dev/null
        [ -f /etc/apt/sources.list ] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
            $SUDO tee /etc/apt/sources.list.d/particles-deb-src.list >/dev/null
        $SUDO apt-get update -qq
    fi
    rm -rf "$work/src/$1"
    mkdir -p "$work/src/$1"
    (cd "$work/src/$1" && apt-get source -qq "$1/bookworm") >>"$log" 2>&1
    find "$work/src/$1" -mindepth 1 -maxdepth 1 -type d | head -1
}
failed() { tail -30 "$log" >&2; exit 1; }

if [ ! -f "$sdl/bin/SDL.dll" ]; then
    src=$(debian_source libsdl1.2) || failed
    (cd "$src" && ./configure --host=x86_64-w64-mingw32 --disable-static --enable-shared --prefix="$sdl" &&
        make -j "$(nproc)" && make install) >>"$log" 2>&1 || failed
fi

SDLDIR="$sdl" cmake -S "$root" -B "$work/programs" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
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

if [ "${1:-}" = "--tests" ]; then
    if [ ! -f "$tests/lib/libgtest.a" ]; then
        src=$(debian_source zlib) || failed
        (cd "$src" && CHOST=x86_64-w64-mingw32 ./configure --static --prefix="$tests" &&
            make -j "$(nproc)" libz.a && make install) >>"$log" 2>&1 || failed
        src=$(debian_source libpng1.6) || failed
        (cmake -S "$src" -B "$work/src/libpng-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTEST_PREFIX="$tests" \
            -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$tests" &&
            cmake --build "$work/src/libpng-build" -j "$(nproc)" && cmake --install "$work/src/libpng-build") \
            >>"$log" 2>&1 || failed
        (cmake -S /usr/src/googletest -B "$work/src/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DBUILD_GMOCK=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$tests" &&
            cmake --build "$work/src/googletest-build" -j "$(nproc)" && cmake --install "$work/src/googletest-build") \
            >>"$log" 2>&1 || failed
    fi
    SDLDIR="$sdl" cmake -S "$root" -B "$work/tests" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DSDL_PREFIX="$sdl" -DTEST_PREFIX="$tests" -DBUILD_TESTING=ON >/dev/null
    cmake --build "$work/tests" -j "$(nproc)"
fi
echo "$root/dist/particles-win64.zip"
