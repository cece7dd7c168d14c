#!/bin/bash
# The Debian package as a user meets it: built the Debian way from the
# project's files, checked by lintian and the desktop validators, installed for
# real, started from PATH and from its menu entries, and removed without a
# trace. The machine is left as it was, even when a check fails half way.
#   package_test.sh BUILD_DIR
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/support/e2e_lib.sh" "$1"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
installed_here=0
extra_cleanup() { [ "$installed_here" -eq 1 ] && $SUDO apt-get purge -y -qq particles >/dev/null 2>&1; }

# A developer's own installed package is theirs: the package is then built and
# checked, but not installed over it, nor removed.
theirs=""
if dpkg-query -W -f='${Status}' particles 2>/dev/null | grep -q "install ok installed"; then
    theirs=$(dpkg-query -W -f='${Version}' particles)
fi

# --- Build and static checks -------------------------------------------------------
deb=$("$root/scripts/package.sh" | tail -1)
[ -f "$deb" ] || { echo "FAIL: no package built" >&2; exit 1; }
pass "built $(basename "$deb")"

"$root/tests/linux/lint_package.sh" "$deb" >"$WORK/lintian" 2>&1 || fail "lintian: $(cat "$WORK/lintian")"
pass "lintian: no errors, no warnings"

dpkg-deb -x "$deb" "$WORK/tree"
for f in "$WORK"/tree/usr/share/applications/*.desktop "$WORK"/tree/usr/share/particles/autostart/*.desktop; do
    desktop-file-validate "$f" >"$WORK/validate" 2>&1 && [ ! -s "$WORK/validate" ] ||
        fail "$(basename "$f"): $(cat "$WORK/validate")"
done
# The project has no web site, so its record names no homepage. AppStream 1.0
# warns of that (0.16 has no such check and refuses to hear of it): there,
# that one warning counts as a note, and every other finding still fails.
record=$(ls "$WORK"/tree/usr/share/metainfo/*.metainfo.xml)
status=0
appstreamcli validate --no-net "$record" >"$WORK/appstream" 2>&1 || status=$?
if [ "$status" -ne 0 ] && grep -q url-homepage-missing "$WORK/appstream"; then
    status=0
    appstreamcli validate --no-net --override=url-homepage-missing=info "$record" >"$WORK/appstream" 2>&1 || status=$?
fi
[ "$status" -eq 0 ] || fail "appstream: $(cat "$WORK/appstream")"
for page in particles_windowed particles_fullscreen; do
    (cd "$WORK/tree/usr/share/man" && man --warnings -l "man6/$page.6.gz" 2>&1 >/dev/null) >"$WORK/man"
    [ -s "$WORK/man" ] && fail "man $page: $(cat "$WORK/man")"
done
pass "desktop entries, AppStream record and manual pages validate"

# A system with only sdl12-compat: apt must find an installation on it (a
# simulation; nothing changes). Where libsdl1.2debian is classic SDL 1.2,
# sdl12-compat's shim must stand in for it; from Debian 13 on,
# libsdl1.2debian is sdl12-compat itself and is all there is.
sdl_source=$(apt-cache show --no-all-versions libsdl1.2debian | sed -n 's/^Source: \([^ ]*\).*/\1/p')
if [ "$sdl_source" = sdl12-compat ]; then
    asked="" expected="Inst particles" case_name="with sdl12-compat, this release's only SDL 1.2"
else
    asked="libsdl1.2-compat-shim libsdl1.2debian-"
    expected="Inst particles|Inst libsdl1.2-compat-shim|Remv libsdl1.2debian"
    case_name="where sdl12-compat replaces classic SDL"
fi
# shellcheck disable=SC2086
$SUDO apt-get -s -y install "$deb" $asked >"$WORK/simulate" 2>&1
simulated=yes
IFS='|' read -ra lines <<<"$expected"
for line in "${lines[@]}"; do
    # Over the developer's own package of the same version apt reinstalls nothing.
    grep -q "^$line " "$WORK/simulate" ||
        { [ -n "$theirs" ] && [ "$line" = "Inst particles" ] && grep -q "^particles is already the newest" "$WORK/simulate"; } ||
        simulated=no
done
if [ "$simulated" = yes ]; then
    pass "installable $case_name (apt simulation)"
else
    fail "not installable $case_name: $(tail -20 "$WORK/simulate")"
fi

# --- Installed for real --------------------------------------------------------------
if [ -n "$theirs" ]; then
    echo "not run: installing, starting and removing the package, because particles $theirs is installed on this machine and stays as it is (apt-get purge particles, and run the test again, to have them)"
    [ "$failures" -eq 0 ] && echo "the package's build and static checks passed"
    exit "$failures"
fi
$SUDO apt-get install -y -qq "$deb" >"$WORK/install" 2>&1 || {
    fail "apt-get install: $(tail -20 "$WORK/install")"
    exit "$failures"
}
installed_here=1
for f in /usr/bin/particles_windowed /usr/bin/particles_fullscreen /usr/share/particles/Data/Particle.bmp; do
    [ -e "$f" ] || fail "$f not installed"
done
[ -z "$(dpkg -L particles | grep '^/usr/local')" ] || fail "files in /usr/local"

start_xvfb || exit 1
export PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=smpte"
# run_installed NAME CAPTION COMMAND...: from /, the window maps with CAPTION,
# the grid lights up with the sprite found, and Escape ends it with 0.
run_installed() {
    local name=$1 caption=$2
    shift 2
    launch env -C / "$@" || return
    # A full-screen GL window reads back black; the screen shows its picture.
    LOOK=$WID
    [[ "$*" == *fullscreen* ]] && LOOK=$(xwininfo -root | awk '/Window id:/ {print $4}')
    if [ -n "$caption" ]; then
        wait_for 10 captioned "$caption" || fail "$name: caption"
    fi
    wait_for 10 grid_shows || fail "$name: the grid does not light up"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "$name: status $STATUS after Escape"
    [ -s "$WORK/out" ] && fail "$name printed: $(cat "$WORK/out")"  # "failed loading texture!"
    [ -s "$WORK/err" ] && fail "$name: $(cat "$WORK/err")"
    pass "$name: from /, window, grid with its sprite, Escape gives 0"
}
run_installed "particles_windowed from PATH" Razudadad1 particles_windowed
for entry in particles-windowed particles-fullscreen; do
    exec_line=$(sed -n 's/^Exec=//p' "/usr/share/applications/$entry.desktop")
    caption=""
    [ "$entry" = particles-windowed ] && caption=Razudadad1
    # shellcheck disable=SC2086  # the Exec line has no field codes or quoting
    run_installed "$entry.desktop: $exec_line" "$caption" $exec_line
done
stop_xvfb

# --- Removed without a trace -----------------------------------------------------------
$SUDO apt-get purge -y -qq particles >"$WORK/remove" 2>&1 || fail "apt-get purge: $(cat "$WORK/remove")"
installed_here=0
dpkg -L particles >/dev/null 2>&1 && fail "dpkg still lists particles' files"
for f in /usr/share/particles /usr/bin/particles_windowed /usr/libexec/particles /usr/share/applications/particles-windowed.desktop; do
    [ -e "$f" ] && fail "$f left behind"
done
pass "removed: dpkg lists nothing, /usr/share/particles is gone"

[ "$failures" -eq 0 ] && echo "all package checks passed"
exit "$failures"
