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
"$root/scripts/lib/deps.sh" windows
work="$root/build-win"
sdl="$work/sdl-prefix"
tests="$work/test-prefix"
toolchain="$root/cmake/mingw-w64.cmake"
mkdir -p "$work" "$root/dist"
log="$work/deps-build.log"

# Debian's sources come through apt with a configuration of our own under
# build-win/apt: deb-src entries for the mirrors the system already uses, with
# their own lists and cache, so the system's apt configuration stays as it is.
# The suites: the system's own release, then Debian's stable and oldstable
# (distro-info knows them): classic SDL 1.2 left Debian with 13, so from 13 on
# its source comes from an older release that the mirror still serves.
apt_dir="$work/apt"
private_apt() {
    [ -f "$apt_dir/lists/ready" ] && return 0
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
    printf '%s\n' "Dir::Etc::SourceList \"$apt_dir/sources.list\";" \
        "Dir::Etc::SourceParts \"$apt_dir/sources.list.d\";" \
        "Dir::State::Lists \"$apt_dir/lists\";" "Dir::Cache \"$apt_dir/cache\";" \
        "APT::Sandbox::User \"$(id -un)\";" >"$apt_dir/apt.conf"
    own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    suites=$(printf '%s\n' "$own" "$(debian-distro-info --stable 2>/dev/null)" \
        "$(debian-distro-info --oldstable 2>/dev/null)" | awk 'NF && !seen[$0]++')
    # The mirrors of the system's own release, as apt itself reports them.
    mirrors=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
        awk -v own="$own" '$2 == own { print $1 }' | sort -u)
    if [ -z "$mirrors" ]; then
        echo "no package source for the release '$own' in apt's configuration" >>"$log"
        return 1
    fi
    for mirror in $mirrors; do
        for suite in $suites; do
            echo "deb-src $mirror $suite main"
        done
    done >"$apt_dir/sources.list"
    # A suite that a mirror does not serve (another distribution's mirror) only
    # warns; apt-get source below says what is missing.
    APT_CONFIG="$apt_dir/apt.conf" apt-get update -qq >>"$log" 2>&1 || true
    touch "$apt_dir/lists/ready"
}

# debian_source PACKAGE: unpacks Debian's source of PACKAGE into
# build-win/src and prints its folder: the newest version those suites list
# whose files the mirror serves (a mirror may list a point release's version
# before it holds its files).
debian_source() {
    private_apt || return 1
    rm -rf "$work/src/$1"
    mkdir -p "$work/src/$1"
    versions=$(APT_CONFIG="$apt_dir/apt.conf" apt-cache showsrc --only-source "$1" 2>/dev/null |
        sed -n 's/^Version: //p' | sort -urV)
    for version in $versions; do
        if (cd "$work/src/$1" && APT_CONFIG="$apt_dir/apt.conf" apt-get source -qq "$1=$version") >>"$log" 2>&1; then
            find "$work/src/$1" -mindepth 1 -maxdepth 1 -type d | head -1
            return 0
        fi
    done
    echo "no source of '$1' to download from: $(tr '\n' ';' <"$apt_dir/sources.list")" >>"$log"
    return 1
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
        gtest=$(dpkg -L googletest | grep '/CMakeLists\.txt$' | awk '{ print length, $0 }' | sort -n | head -1 | cut -d' ' -f2-)
        (cmake -S "$(dirname "$gtest")" -B "$work/src/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DBUILD_GMOCK=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$tests" &&
            cmake --build "$work/src/googletest-build" -j "$(nproc)" && cmake --install "$work/src/googletest-build") \
            >>"$log" 2>&1 || failed
    fi
    SDLDIR="$sdl" cmake -S "$root" -B "$work/tests" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DSDL_PREFIX="$sdl" -DTEST_PREFIX="$tests" -DBUILD_TESTING=ON >/dev/null
    cmake --build "$work/tests" -j "$(nproc)"
fi
echo "$root/dist/particles-win64.zip"
