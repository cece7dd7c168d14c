#!/bin/bash
# The README's two commands on a new, minimal Debian system, as a new user
# meets them: debootstrap makes the system from the mirror this machine uses,
# git is added, the repository's committed state is cloned into it, then
#   1. scripts/run.sh, until its window shows on an X server out here; Escape
#      must end it with status 0, and none of the other platforms' toolchains
#      may have been installed by it;
#   2. scripts/test.sh, which must end with status 0.
#   scripts/ci/test-fresh.sh SUITE     a codename (trixie) or stable, oldstable
# Needs root (debootstrap, chroot, mounts). The system is built in
# build-fresh/SUITE and removed after a pass; a failed one is kept, unmounted,
# for a look. The base system debootstrap downloads is kept as a tarball under
# ~/.cache/particles-fresh for a week, never a system that a run has changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=${1:?usage: test-fresh.sh SUITE}
[ "$(id -u)" -eq 0 ] || { echo "test-fresh.sh: needs root (debootstrap, chroot, mount)" >&2; exit 2; }

# --- What this machine needs for it ---------------------------------------------------------
need=""
for pair in debootstrap:debootstrap distro-info:debian-distro-info xvfb:Xvfb xdotool:xdotool git:git; do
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

work="$root/build-fresh/$suite"
target="$work/root"
cache="${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/particles-fresh"
xvfb_pid=""
run_pid=""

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
    if [ "$status" -eq 0 ]; then
        remove_system
    else
        echo "test-fresh.sh: $suite failed; the system stays in $target (unmounted)" >&2
    fi
}
trap cleanup EXIT

# --- A new minimal system ------------------------------------------------------------------------
remove_system
mkdir -p "$work" "$cache"
base="$cache/$suite-minbase.tar"
if [ ! -f "$base" ] || [ -n "$(find "$base" -mtime +7)" ]; then
    echo "== debootstrap $suite from $mirror"
    rm -rf --one-file-system "$work/base"
    debootstrap --variant=minbase "$suite" "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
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

echo "== $suite: git, and a clone of $(git -C "$root" rev-parse --short HEAD)"
chroot "$target" sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git' \
    >"$work/git.log" 2>&1 || { tail -20 "$work/git.log" >&2; exit 1; }
git clone -q --no-hardlinks "$root" "$target/root/particles"
installed >"$work/before-run"

# --- 1. scripts/run.sh, on an X server out here --------------------------------------------------
fifo="$work/displayfd"
mkfifo "$fifo"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 640x480x24 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
display_number=""
read -r -t 20 display_number <"$fifo" || true
[ -n "$display_number" ] || { echo "test-fresh.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"
mkdir -p "$target/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$target/tmp/.X11-unix"

echo "== $suite: scripts/run.sh"
start=$(date +%s)
DISPLAY_THERE=$DISPLAY in_system scripts/run.sh >"$work/run.log" 2>&1 &
run_pid=$!
window=""
while kill -0 "$run_pid" 2>/dev/null && [ -z "$window" ]; do
    window=$(xdotool search --onlyvisible --name '^Razudadad1$' 2>/dev/null | head -1) || true
    [ -n "$window" ] || sleep 1
done
[ -n "$window" ] || { tail -30 "$work/run.log" >&2; echo "FAIL: scripts/run.sh showed no window" >&2; exit 1; }
run_seconds=$(($(date +%s) - start))
sleep 2  # some passes of the loop
xdotool mousemove --window "$window" 320 240 key Escape
status=0
for _ in $(seq 100); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
wait "$run_pid" || status=$?
run_pid=""
[ "$status" -eq 0 ] || { tail -30 "$work/run.log" >&2; echo "FAIL: scripts/run.sh ended with $status after Escape" >&2; exit 1; }
umount "$target/tmp/.X11-unix"
kill "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""

installed >"$work/after-run"
added=$(comm -13 "$work/before-run" "$work/after-run")
others=$(grep -xE 'wine|wine64|libwine|g\+\+-mingw-w64.*|mingw-w64.*|chromium|emscripten|clang|clang-[0-9]+|lintian|debhelper|umockdev' <<<"$added" | tr '\n' ' ' || true)
[ -z "$others" ] || { echo "FAIL: scripts/run.sh installed other platforms' tools: $others" >&2; exit 1; }
echo "ok: scripts/run.sh installed $(wc -l <<<"$added") packages, built, showed the window in ${run_seconds} s; Escape ended it with 0"

# --- 2. scripts/test.sh --------------------------------------------------------------------------
echo "== $suite: scripts/test.sh"
start=$(date +%s)
status=0
# dpkg's lines about each package it unpacks stay in the log only.
in_system scripts/test.sh 2>&1 | tee "$work/test.log" |
    grep --line-buffered -vE '^(Selecting previously|Preparing to unpack|Unpacking|Setting up|Processing triggers|\(Reading database)' ||
    status=$?
echo "== $suite: scripts/test.sh ended with $status in $(($(date +%s) - start)) s; the whole leg took $SECONDS s"
exit "$status"
