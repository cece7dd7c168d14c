# Sourced by the end-to-end scripts with the build tree as its argument:
#   . e2e_lib.sh BUILD_DIR
# sets BUILD and WORK (a scratch folder); then: start a program, look at it,
# drive it. Each script starts its own Xvfb. At exit the script's own
# extra_cleanup runs (if it has one), then its Xvfb stops and WORK goes.
BUILD=$(cd "$1" && pwd) || exit 1
WORK=$(mktemp -d)
e2e_cleanup() {
    declare -F extra_cleanup >/dev/null && extra_cleanup
    [ -n "${XVFB_PID:-}" ] && stop_xvfb
    rm -rf "$WORK"
}
trap e2e_cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/program_lib.sh"

# What the picture shows (each reads stats): the grid lights enough of it; a
# bright top-right (top-left) quarter of the camera picture raised its part of
# the grid; the sprites are red, as a red picture's camera colours are.
grid_shows() { stats && [ "$LIT" -gt 15000 ]; }
top_right_raised() { grid_shows && [ "$TR" -gt $((TL * 13 / 10)) ]; }
top_left_raised() { grid_shows && [ "$TL" -gt $((TR * 13 / 10)) ]; }
red_sprites() { stats && [ "$RED" -gt 0 ] && [ "$GREEN" -lt $((RED / 50)) ] && [ "$BLUE" -lt $((RED / 50)) ]; }

# settled: the picture did not change over 200 ms.
settled() { [ "$(change 200)" -eq 0 ]; }
# moving: the picture changed over 300 ms.
moving() { [ "$(change 300)" -gt 0 ]; }
# said TEXT: the program's standard error holds TEXT.
said() { grep -qF "$1" "$WORK/err"; }

probe() { "$BUILD/tests/xprobe" "$@"; }

# still_picture KIND: a PARTICLES_VIDEO_SOURCE that shows a still picture.
still_picture() {
    local file="$WORK/$1.png"
    [ -f "$file" ] || "$BUILD/tests/make_picture" "$1" "$file"
    # Quoted for GStreamer: the path may hold spaces.
    echo "filesrc location=\"$file\" ! pngdec ! imagefreeze is-live=true"
}

# start PROGRAM [DIR]: starts BUILD/PROGRAM in DIR (default BUILD) with the
# current environment; sets PID, WID (its window) and LOOK (what to look at:
# the window, or the screen for the full-screen program); output in $WORK/out
# and $WORK/err.
start() {
    local program=$1 dir=${2:-$BUILD}
    launch env -C "$dir" "$BUILD/$program" || return 1
    LOOK=$WID
    # A full-screen GL window reads back black; the screen shows its picture.
    [ "$program" = particles_fullscreen ] && LOOK=$(xwininfo -root | awk '/Window id:/ {print $4}')
    # Keys go to the window under the pointer; the first motion primes SDL's
    # relative motion (classic SDL reports the absolute position first).
    xdotool mousemove --window "$WID" 320 240 mousemove_relative 1 1
}

# stats: sets LIT TL TR BL BR RED GREEN BLUE, the lit box LEFT TOP RIGHT
# BOTTOM and the picture's WIDTH HEIGHT from what LOOK shows.
stats() {
    local line field name value
    line=$(probe stats "$LOOK") || return 1
    for field in $line; do
        name=${field%%=*}
        value=${field#*=}
        if [[ ! "$name" =~ ^[a-z]+$ || ! "$value" =~ ^-?[0-9]+$ ]]; then
            fail "xprobe stats said '$line'"
            return 1
        fi
        printf -v "${name^^}" '%s' "$value"
    done
}

key() { xdotool mousemove --window "$WID" 320 240 key "$1"; }

# still_until SECONDS COMMAND...: stops the twinkling (Return), so that the
# picture holds still, and waits until COMMAND (which may read stats) holds.
still_until() {
    key Return
    wait_for "$@"
}

# change MS / motion MS: how much the picture changes over MS milliseconds.
change() { probe change "$LOOK" "$1"; }
motion() { probe motion "$LOOK" "$1"; }
