# Sourced by the test scripts: a private Xvfb per caller.
#   start_xvfb [EXTRA SERVER OPTIONS...]   sets DISPLAY and XVFB_PID; the screen
#                                          is XVFB_SCREEN (default 640x480x24)
#   stop_xvfb                              stops it by its process id

start_xvfb() {
    local fifo display_number
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # -noreset: without it the server resets when its last client leaves and
    # refuses connections meanwhile.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${XVFB_SCREEN:-640x480x24}" "$@" 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    display_number=""
    read -r -t 20 display_number <"$fifo"
    rm -f "$fifo"
    if [ -z "$display_number" ]; then
        echo "Xvfb did not start" >&2
        kill "$XVFB_PID" 2>/dev/null
        return 1
    fi
    export DISPLAY=":$display_number"
}

stop_xvfb() {
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    unset XVFB_PID
}
