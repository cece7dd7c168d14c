# Sourced by the test scripts that run the programs: report checks, start a
# program and wait for its window, end it. Needs WORK (a scratch folder) and a
# running Xvfb (xvfb_lib.sh).

# A check reports either FAIL lines or one "ok", never both: fail() marks the
# check under way as failed, pass() speaks only for a check that did not fail,
# and launch() begins a new check.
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

# launch COMMAND...: starts COMMAND with its output in $WORK/out and $WORK/err
# and waits for its window; sets PID and WID. Fails when no window appears.
launch() {
    check_failed=0
    "$@" >"$WORK/out" 2>"$WORK/err" &
    PID=$!
    await_window "$*" --pid "$PID"
}

# await_window NAME SEARCH...: waits for the window that xdotool's SEARCH
# finds (--pid of PID or of a child it started; --classname under Wine) and
# gives it the focus, as a desktop would: a full-screen program that ended may
# have left the focus nowhere. Fails, and stops PID, when no window appears;
# NAME says whose window in the message.
await_window() {
    local name=$1
    shift
    WID=$(timeout 60 xdotool search --sync --onlyvisible "$@" 2>/dev/null | head -1)
    if [ -z "$WID" ]; then
        fail "$name: no window"
        kill "$PID" 2>/dev/null
        wait "$PID" 2>/dev/null
        return 1
    fi
    xdotool windowfocus "$WID" 2>/dev/null
    return 0
}

gone() { ! kill -0 "$PID" 2>/dev/null; }

# captioned CAPTION: the window's title is CAPTION (the program sets it just
# after its window appears, so callers wait for it).
captioned() { [ "$(xprop -id "$WID" WM_NAME 2>/dev/null)" = "WM_NAME(STRING) = \"$1\"" ]; }

# finish HOW: ends the program with "escape" (a real key; without a window
# manager keys go to the window under the pointer) or "close" (a window-close
# request); sets STATUS to its exit status.
finish() {
    case "$1" in
        escape) xdotool mousemove --window "$WID" 320 240 key Escape ;;
        close) "$BUILD/tests/xprobe" close "$WID" ;;
    esac
    if ! wait_for 10 gone; then
        fail "still running after $1"
        kill -9 "$PID"
    fi
    wait "$PID"
    STATUS=$?
}

# end_runs N HOW START...: N times, starts a program with START (which sets PID
# and WID) and ends it as finish HOW does; every run must end with status 0.
end_runs() {
    local n=$1 how=$2 bad=0 run
    shift 2
    for run in $(seq 1 "$n"); do
        if "$@"; then
            finish "$how"
            [ "$STATUS" -eq 0 ] || { bad=$((bad + 1)); echo "run $run: status $STATUS after $how" >&2; }
        else
            bad=$((bad + 1))
        fi
    done
    [ "$bad" -eq 0 ] || fail "$how gave a status other than 0 in $bad of $n runs"
    pass "$how ends the program with status 0, $n times out of $n"
}
