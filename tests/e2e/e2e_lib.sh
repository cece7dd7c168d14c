# Sourced by the end-to-end scripts: start a program, look at it, drive it.
# Needs BUILD (the build tree) and a running Xvfb (xvfb_lib.sh).

# A check reports either FAIL lines or one "ok", never both: fail() marks the
# check under way as failed, pass() speaks only for a check that did not fail,
# and start() begins a new check.
failures=0
check_failed=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
    check_failed=1
}
pass() {
    [ "$check_failed" -eq 0 ] && echo "ok: $*"
    check_failed=0
}

# wait_for SECONDS COMMAND...: polls COMMAND until it succeeds; fails (status 1)
# when the time runs out.
wait_for() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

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
    check_failed=0
    (cd "$dir" && exec "$BUILD/$program") >"$WORK/out" 2>"$WORK/err" &
    PID=$!
    WID=$(timeout 20 xdotool search --sync --onlyvisible --pid "$PID" 2>/dev/null | head -1)
    if [ -z "$WID" ]; then
        fail "$program: no window"
        kill "$PID" 2>/dev/null
        return 1
    fi
    LOOK=$WID
    # A full-screen GL window reads back black; the screen shows its picture.
    [ "$program" = particles_fullscreen ] && LOOK=$(xwininfo -root | awk '/Window id:/ {print $4}')
    # Keys go to the window under the pointer; the first motion primes SDL's
    # relative motion (classic SDL reports the absolute position first).
    xdotool mousemove --window "$WID" 320 240 mousemove_relative 1 1
}

# finish HOW: ends the program with "escape" or "close" and checks status 0.
finish() {
    case "$1" in
        escape) xdotool mousemove --window "$WID" 320 240 key Escape ;;
        close) probe close "$WID" ;;
    esac
    local i=0
    while kill -0 "$PID" 2>/dev/null && [ $i -lt 100 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    if kill -0 "$PID" 2>/dev/null; then
        fail "still running after $1"
        kill -9 "$PID"
    fi
    wait "$PID"
    STATUS=$?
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
