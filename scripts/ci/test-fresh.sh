#!/bin/bash
# The README's two commands on a new, minimal Debian system, as a new user
# meets them: debootstrap makes the system from the mirror this machine uses,
# git is added, the repository's committed state is cloned into it, then
#   1. scripts/run.sh, until its window shows on an X server out here; Escape
#      must end it with status 0, and none of the other platforms' toolchains
#      may have been installed by it;
#   2. scripts/test.sh, which must end with status 0;
#   3. on another architecture than this machine's, also scripts/package.sh:
#      the package built there must pass lintian, install there, and its
#      program, started by its installed command, must show its window.
#   scripts/ci/test-fresh.sh SUITE [ARCH [TEST_OPTIONS...]]
#     SUITE         a codename (trixie) or stable, oldstable
#     ARCH          a Debian architecture (arm64); another than this machine's
#                   runs through qemu's user emulation, switched on for the
#                   run only
#     TEST_OPTIONS  given to scripts/test.sh (--without KINDS)
#   With RUN_ONLY=1 in the environment, only step 1 runs: for a leg too slow
#   for the rest in CI.
# Needs root (debootstrap, chroot, mounts). The system is built in
# build-fresh/SUITE (SUITE-ARCH for another architecture) and removed after a
# pass; a failed one is kept, unmounted, for a look. The base system
# debootstrap downloads is kept as a tarball under ~/.cache/particles-fresh
# for a week, never a system that a run has changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=${1:?usage: test-fresh.sh SUITE [ARCH [TEST_OPTIONS...]]}
own_arch=$(dpkg --print-architecture)
arch=${2:-$own_arch}
shift $(($# < 2 ? $# : 2))
[ "$(id -u)" -eq 0 ] || { echo "test-fresh.sh: needs root (debootstrap, chroot, mount)" >&2; exit 2; }

# --- What this machine needs for it ---------------------------------------------------------
need=""
pairs="debootstrap:debootstrap distro-info:debian-distro-info xvfb:Xvfb xdotool:xdotool git:git"
# qemu names arm64 aarch64; the other architectures by Debian's own names.
emulator=""
if [ "$arch" != "$own_arch" ]; then
    case $arch in arm64) emulator=qemu-aarch64 ;; *) emulator=qemu-$arch ;; esac
    pairs="$pairs qemu-user-static:$emulator-static binfmt-support:update-binfmts"
fi
for pair in $pairs; do
    command -v "${pair#*:}" >/dev/null 2>&1 || need="$need ${pair%%:*}"
done
if [ -n "$need" ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $need >/dev/null
fi
case $suite in
    stable | oldstable | oldoldstable) suite=$(debian-distro-info "--$suite") ;;
esac

# The mirror of this machine's own release, and its security mirror.
own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
targets=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' | sort -u)
mirror=$(awk -v r="$own" '$2 == r { print $1; exit }' <<<"$targets")
security=$(awk -v r="$own-security" '$2 == r { print $1; exit }' <<<"$targets")
[ -n "$mirror" ] || { echo "test-fresh.sh: no mirror for '$own' in apt's configuration" >&2; exit 1; }

name=$suite
[ "$arch" = "$own_arch" ] || name=$suite-$arch
work="$root/build-fresh/$name"
target="$work/root"
cache="${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/particles-fresh"
xvfb_pid=""
run_pid=""
emulator_enabled=""
binfmt_mounted=""

# --- Clean-up: stop what we started, unmount, delete only what nothing is mounted below -------
unmount_all() {
    # Processes still running inside the system (a test's server left behind).
    local pid
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$target" ] && kill -9 "$pid" 2>/dev/null
    done
    local point
    for point in $(findmnt -rn -o TARGET | grep -F "$target/" | sort -r); do
        umount -R -l "$point" 2>/dev/null || true
    done
    while findmnt -rn -o TARGET | grep -qxF "$target"; do umount -l "$target" || break; done
}
remove_system() {
    unmount_all
    if findmnt -rn -o TARGET | grep -qF "$target/"; then
        echo "test-fresh.sh: still mounted below $target; not deleting it" >&2
        return 1
    fi
    rm -rf --one-file-system "$work"
}
cleanup() {
    local status=$?
    [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    unmount_all
    # The emulator left as it was found.
    [ -n "$emulator_enabled" ] && update-binfmts --disable "$emulator" >/dev/null 2>&1
    [ -n "$binfmt_mounted" ] && umount /proc/sys/fs/binfmt_misc 2>/dev/null
    if [ "$status" -eq 0 ]; then
        remove_system
    else
        echo "test-fresh.sh: $suite failed; the system stays in $target (unmounted)" >&2
    fi
}
trap cleanup EXIT

# --- The emulator, for another architecture: registered for this run only ---------------------
if [ -n "$emulator" ]; then
    findmnt -rn /proc/sys/fs/binfmt_misc >/dev/null || binfmt_mounted=yes
    if ! update-binfmts --display "$emulator" | grep -q "^$emulator (enabled)"; then
        update-binfmts --enable "$emulator"
        emulator_enabled=yes
    fi
fi

# --- A new minimal system ------------------------------------------------------------------------
remove_system
mkdir -p "$work" "$cache"
base="$cache/$name-minbase.tar"
if [ ! -f "$base" ] || [ -n "$(find "$base" -mtime +7)" ]; then
    echo "== debootstrap $suite ($arch) from $mirror"
    rm -rf --one-file-system "$work/base"
    debootstrap --arch="$arch" --variant=minbase "$suite" "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -20 "$work/debootstrap.log" >&2; exit 1; }
    tar -C "$work/base" -cf "$base.new" . && mv "$base.new" "$base"
    rm -rf --one-file-system "$work/base"
fi
mkdir -p "$target"
tar -C "$target" -xf "$base"

# Its package sources, as Debian's installer writes them; no daemon starts.
rm -f "$target/etc/apt/sources.list"
{
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$mirror" "$suite" "$suite"
    [ -n "$security" ] &&
        printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$security" "$suite"
} >"$target/etc/apt/sources.list.d/debian.sources"
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod +x "$target/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$target/etc/resolv.conf"

# The system's root a mount point, as on a booted machine: a test's private
# mount namespace needs one.
mount --bind "$target" "$target"
mount -t proc proc "$target/proc"
for fs in sys dev; do
    mount --rbind "/$fs" "$target/$fs"
    mount --make-rslave "$target/$fs"
done

in_system() {  # in_system COMMAND...: as a new root user there, in the clone
    chroot "$target" env -i HOME=/root LANG=C.UTF-8 TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${DISPLAY_THERE:+DISPLAY=$DISPLAY_THERE} sh -c 'cd /root/particles && exec "$@"' sh "$@"
}
installed() { chroot "$target" dpkg-query -W -f '${Status} ${Package}\n' | awk '/ installed / { print $4 }' | sort; }

echo "== $name: git, and a clone of $(git -C "$root" rev-parse --short HEAD)"
chroot "$target" sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git' \
    >"$work/git.log" 2>&1 || { tail -20 "$work/git.log" >&2; exit 1; }
git clone -q --no-hardlinks "$root" "$target/root/particles"
installed >"$work/before-run"

# --- A program's window, on an X server out here -------------------------------------------------
# show_window WHAT LOG COMMAND...: runs COMMAND in the system until the
# program's window shows, then Escape must end it with status 0.
show_window() {
    local what=$1 log=$2
    shift 2
    rm -f "$work/displayfd"
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 640x480x24 3>"$work/displayfd" >/dev/null 2>&1 &
    xvfb_pid=$!
    local display_number=""
    read -r -t 20 display_number <"$work/displayfd" || true
    [ -n "$display_number" ] || { echo "test-fresh.sh: Xvfb did not start" >&2; exit 1; }
    mkdir -p "$target/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$target/tmp/.X11-unix"

    local start window="" status=0
    start=$(date +%s)
    DISPLAY_THERE=":$display_number" in_system "$@" >"$log" 2>&1 &
    run_pid=$!
    while kill -0 "$run_pid" 2>/dev/null && [ -z "$window" ]; do
        window=$(DISPLAY=":$display_number" xdotool search --onlyvisible --name '^Razudadad1$' 2>/dev/null | head -1) || true
        [ -n "$window" ] || sleep 1
    done
    [ -n "$window" ] || { tail -30 "$log" >&2; echo "FAIL: $what showed no window" >&2; exit 1; }
    window_seconds=$(($(date +%s) - start))
    sleep 2  # some passes of the loop
    DISPLAY=":$display_number" xdotool mousemove --window "$window" 320 240 key Escape
    for _ in $(seq 100); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$run_pid" || status=$?
    run_pid=""
    [ "$status" -eq 0 ] || { tail -30 "$log" >&2; echo "FAIL: $what ended with $status after Escape" >&2; exit 1; }
    umount "$target/tmp/.X11-unix"
    kill "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
}

# --- 1. scripts/run.sh ---------------------------------------------------------------------------
echo "== $name: scripts/run.sh"
show_window scripts/run.sh "$work/run.log" scripts/run.sh
installed >"$work/after-run"
added=$(comm -13 "$work/before-run" "$work/after-run")
others=$(grep -xE 'wine|wine64|libwine|g\+\+-mingw-w64.*|mingw-w64.*|chromium|emscripten|clang|clang-[0-9]+|lintian|debhelper|umockdev' <<<"$added" | tr '\n' ' ' || true)
[ -z "$others" ] || { echo "FAIL: scripts/run.sh installed other platforms' tools: $others" >&2; exit 1; }
echo "ok: scripts/run.sh installed $(wc -l <<<"$added") packages, built, showed the window in ${window_seconds} s; Escape ended it with 0"
if [ -n "${RUN_ONLY:-}" ]; then
    echo "== $name: scripts/run.sh only (RUN_ONLY); the whole leg took $SECONDS s"
    exit 0
fi

# --- 2. scripts/test.sh --------------------------------------------------------------------------
# run_tests LOG OPTIONS...: scripts/test.sh, dpkg's lines about each package it
# unpacks in the log only.
run_tests() {
    local log=$1 start status=0
    shift
    start=$(date +%s)
    echo "== $name: scripts/test.sh $*"
    in_system scripts/test.sh "$@" 2>&1 | tee "$log" |
        grep --line-buffered -vE '^(Selecting previously|Preparing to unpack|Unpacking|Setting up|Processing triggers|\(Reading database)' ||
        status=$?
    echo "== $name: scripts/test.sh $* ended with $status in $(($(date +%s) - start)) s"
    return "$status"
}

# --- 3. On another architecture: the package built there, checked, installed, started --------------
# build_package: scripts/package.sh, then lintian on what it made; sets deb.
build_package() {
    local start
    start=$(date +%s)
    echo "== $name: scripts/package.sh"
    deb=$(in_system scripts/package.sh 2>"$work/package.log" | tail -1) || { tail -30 "$work/package.log" >&2; exit 1; }
    case $deb in */particles_*_"$arch".deb) ;; *) echo "FAIL: scripts/package.sh made '$deb', not an $arch package" >&2; exit 1 ;; esac
    in_system tests/linux/lint_package.sh "$deb" >"$work/lintian.log" 2>&1 ||
        { cat "$work/lintian.log" >&2; echo "FAIL: lintian on $(basename "$deb")" >&2; exit 1; }
    echo "ok: $(basename "$deb") built in $(($(date +%s) - start)) s; lintian: no errors, no warnings"
}
# install_package: installs deb there and starts its program from its installed
# command, in another folder than the clone's.
install_package() {
    in_system sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$1"' sh "$deb" >"$work/install.log" 2>&1 ||
        { tail -30 "$work/install.log" >&2; echo "FAIL: $(basename "$deb") did not install" >&2; exit 1; }
    show_window "the installed particles_windowed" "$work/installed.log" sh -c 'cd / && exec particles_windowed'
    echo "ok: $(basename "$deb") installed; particles_windowed from PATH showed its window in ${window_seconds} s; Escape ended it with 0"
}

run_tests "$work/test.log" "$@" || exit
if [ "$arch" != "$own_arch" ]; then
    build_package
    install_package
fi
echo "== $name: the whole leg took $SECONDS s"
