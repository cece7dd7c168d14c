#!/bin/bash
# The Windows programs as a Windows user meets them, under Wine on one Xvfb:
# the unit and rendering tests built for Windows, the zip built from the
# project, unpacked into a fresh folder, both programs opening and quitting,
# the DirectShow graph on video clips, a virtual USB webcam and a test camera,
# the files the programs write their messages to, and what they import.
#   wine_test.sh BUILD_DIR     (BUILD_DIR: the Linux build, for its probes)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/support/e2e_lib.sh" "$1"
# Wine's 64-bit loader and server, where the system's wine64 package puts them.
WINE64=$(dpkg -L wine64 | grep '/wine64$' | head -1)
WINESERVER=$(dpkg -L wine64 | grep '/wineserver64$' | head -1)
[ -x "$WINE64" ] && [ -x "$WINESERVER" ] || { echo "FAIL: wine64 is not installed" >&2; exit 1; }
extra_cleanup() {
    if [ -n "${WINESERVER_STARTED:-}" ]; then
        "$WINESERVER" -k 2>/dev/null  # with its Windows processes
        "$WINESERVER" -w 2>/dev/null
    fi
    rm -rf "$BUILD/wine-prefix"
}

zip=$("$root/scripts/build-windows.sh" --tests | tail -1)
[ -f "$zip" ] || { echo "FAIL: no zip" >&2; exit 1; }

# --- What the programs need ---------------------------------------------------------
unzip -q "$zip" -d "$WORK/unpacked"
app="$WORK/unpacked/particles-win64"
for program in particles_windowed particles_fullscreen; do
    imports=$(x86_64-w64-mingw32-objdump -p "$app/$program.exe" | sed -n 's/.*DLL Name: //p' | tr '\n' ' ')
    # SDL.dll ships in the zip; everything else comes with Windows.
    for dll in $imports; do
        case "${dll,,}" in
            sdl.dll | kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | \
                opengl32.dll | glu32.dll | advapi32.dll) ;;
            *) fail "$program.exe needs $dll, which a stock Windows does not have" ;;
        esac
    done
    pass "$program.exe imports only SDL.dll and Windows' own DLLs: $imports"
done

# --- Under Wine ----------------------------------------------------------------------
rm -rf "$BUILD/wine-prefix"
export WINEPREFIX="$BUILD/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
# Wine's client area sits at (3, 22) without a window manager: a screen larger
# than the window keeps all of it visible.
XVFB_SCREEN=1024x768x24 start_xvfb || exit 1
# Names outside ASCII (a Cyrillic folder, a camera's name) pass between Linux
# and Wine as UTF-8.
export LC_ALL=C.UTF-8
# One wineserver for the whole session, kept until the end. It opens the
# files for Wine's programs; as root it drops the right to ignore file
# permissions, so that a read-only folder is one, as for a standard user. It
# returns once it listens (a Wine program started before that would start a
# server of its own, with every right).
mkdir -p "$WINEPREFIX"
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-dac_override,-dac_read_search --)
if "${as_user[@]}" "$WINESERVER" -p >/dev/null 2>&1; then
    WINESERVER_STARTED=1
else
    fail "Wine's server did not start"
fi
"$WINE64" wineboot -i >/dev/null 2>&1

# --- The unit and rendering tests, built for Windows ------------------------------
if ctest --test-dir "$root/build-win/tests" -j 2 --timeout 120 --output-on-failure >"$WORK/ctest.log" 2>&1; then
    pass "the unit and rendering tests for Windows under Wine: $(grep -o '[0-9]*% tests passed.*' "$WORK/ctest.log")"
else
    cat "$WORK/ctest.log" >&2
    fail "the unit and rendering tests for Windows"
fi

# run_exe DIR PROGRAM [WRAPPER...]: starts DIR/PROGRAM.exe in DIR (under
# WRAPPER, a command that runs the command it is given); sets PID and WID.
run_exe() {
    local dir=$1 program=$2
    shift 2
    check_failed=0
    rm -f "$dir/stdout.txt" "$dir/stderr.txt"
    (cd "$dir" && exec "$@" "$WINE64" "$program.exe") >"$WORK/out" 2>"$WORK/err" &
    PID=$!
    await_window "$program.exe" --classname "$program.exe" || return 1
    xdotool mousemove --window "$WID" 320 240 2>/dev/null
    LOOK=$WID
}

if run_exe "$app" particles_windowed; then
    # Wine maps the window before the program sets its caption: wait for it.
    wait_for 10 captioned Razudadad1 || fail "caption: $(xprop -id "$WID" WM_NAME)"
    wait_for 20 grid_shows || fail "windowed: the grid does not light up ($LIT lit)"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "windowed: status $STATUS after Escape"
    [ "$(tr -d '\r' <"$app/stderr.txt" 2>/dev/null)" = "No camera found; showing a test pattern instead." ] ||
        fail "windowed: stderr.txt '$(cat "$app/stderr.txt" 2>/dev/null)'"
    [ -e "$app/stdout.txt" ] && fail "windowed: an empty stdout.txt was left"
    pass "the unzipped particles_windowed.exe: window \"Razudadad1\", the grid lit, Escape gives 0, no camera said in stderr.txt next to it"
fi

if run_exe "$app" particles_fullscreen; then
    # Xvfb cannot switch modes: the picture is the bottom-left 640x480 of the screen.
    wait_for 20 grid_shows || fail "full screen: the grid does not light up ($LIT lit)"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "full screen: status $STATUS after Escape"
    pass "particles_fullscreen.exe opens, lights the grid, and Escape gives 0"
fi

# A folder without the sprite: the message goes to stdout.txt there.
mkdir -p "$WORK/nosprite"
cp "$app"/*.exe "$app/SDL.dll" "$WORK/nosprite/"
if run_exe "$WORK/nosprite" particles_windowed; then
    wait_for 20 grid_shows || fail "without a sprite nothing is drawn"
    finish escape
    [ "$(cat "$WORK/nosprite/stdout.txt" 2>/dev/null)" = "failed loading texture!" ] ||
        fail "without a sprite, stdout.txt was '$(cat "$WORK/nosprite/stdout.txt" 2>/dev/null)'"
    pass "without a sprite: \"failed loading texture!\" in stdout.txt, plain squares, Escape gives 0"
fi

# Started from another folder (a shortcut's "Start in", a command prompt
# elsewhere): the programs find their sprite and write their files beside
# the program, not in the working directory.
mkdir -p "$WORK/elsewhere"
for program in particles_windowed particles_fullscreen; do
    rm -f "$app/stdout.txt" "$app/stderr.txt"
    (cd "$WORK/elsewhere" && exec "$WINE64" "$app/$program.exe") >/dev/null 2>&1 &
    PID=$!
    WID=$(timeout 60 xdotool search --sync --onlyvisible --classname "$program.exe" 2>/dev/null | head -1)
    if [ -n "$WID" ]; then
        LOOK=$WID
        xdotool mousemove --window "$WID" 320 240 2>/dev/null
        wait_for 20 grid_shows || fail "$program started elsewhere: the grid does not light up ($LIT lit)"
        xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1 && fail "$program started elsewhere: an \"Error\" box"
        finish escape
        [ -z "$(ls "$WORK/elsewhere")" ] || fail "files in the working directory: $(ls "$WORK/elsewhere")"
        [ -e "$app/stdout.txt" ] && fail "$program started elsewhere: stdout.txt says '$(cat "$app/stdout.txt")'"
        [ "$(tr -d '\r' <"$app/stderr.txt" 2>/dev/null)" = "No camera found; showing a test pattern instead." ] ||
            fail "$program started elsewhere: stderr.txt beside the program was '$(cat "$app/stderr.txt" 2>/dev/null)'"
        pass "$program started from another folder: the sprite found beside it (no \"failed loading texture!\", no box), its stderr.txt beside it"
    else
        fail "$program started elsewhere: no window"
    fi
done

# --- Messages never lost -------------------------------------------------------------
# copy_app DIR: the unzipped programs and their data in DIR.
copy_app() { mkdir -p "$1" && cp -r "$app"/. "$1/" && rm -f "$1"/std*.txt; }
nocamera_line='Camera "No Such Camera" not found; showing a test pattern instead.'
export PARTICLES_VIDEO_SOURCE="No Such Camera"

# A folder the user may not write to (a standard user's copy under Program
# Files): the lines go to the user's own folder, and say why they are there.
copy_app "$WORK/readonly"
chmod a-w "$WORK/readonly"
peruser="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Particles"
rm -rf "$peruser"
if run_exe "$WORK/readonly" particles_windowed; then
    wait_for 20 grid_shows || fail "read-only folder: no grid"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "read-only folder: status $STATUS"
    [ -n "$(ls "$WORK/readonly" | grep std)" ] && fail "read-only folder: written into it"
    said=$(tr -d '\r' 2>/dev/null <"$peruser/stderr.txt")
    want="These messages are here because the program's folder Z:${WORK//\//\\}\\readonly cannot be written.
$nocamera_line"
    [ "$said" = "$want" ] || fail "read-only folder: %LOCALAPPDATA%\\Particles\\stderr.txt holds '$said'"
    [ -e "$peruser/stdout.txt" ] && fail "read-only folder: an empty stdout.txt was left"
    pass "a read-only folder: stderr.txt in %LOCALAPPDATA%\\Particles, its first line saying why"
fi
chmod u+w "$WORK/readonly"

# Two instances from one folder: both lines stay.
copy_app "$WORK/twice"
if run_exe "$WORK/twice" particles_windowed; then
    FIRST_PID=$PID FIRST_WID=$WID
    (cd "$WORK/twice" && exec "$WINE64" particles_windowed.exe) >/dev/null 2>&1 &
    PID=$!
    two_windows() { [ "$(xdotool search --onlyvisible --classname particles_windowed.exe 2>/dev/null | wc -l)" -eq 2 ]; }
    if wait_for 60 two_windows; then
        WID=$(xdotool search --onlyvisible --classname particles_windowed.exe | grep -vx "$FIRST_WID" | head -1)
        sleep 1
        # Closed, not by Escape: two windows in one place share the pointer.
        finish close
        [ "$STATUS" -eq 0 ] || fail "two instances: the second's status $STATUS"
        PID=$FIRST_PID WID=$FIRST_WID
        finish close
        [ "$STATUS" -eq 0 ] || fail "two instances: the first's status $STATUS"
        said=$(tr -d '\r' 2>/dev/null <"$WORK/twice/stderr.txt")
        [ "$said" = "$nocamera_line
$nocamera_line" ] || fail "two instances: stderr.txt holds '$said'"
        pass "two instances from one folder: each one's line in stderr.txt"
    else
        fail "two instances: the second window did not open"
        kill "$PID" "$FIRST_PID" 2>/dev/null
    fi
fi

# Two writers as fast as they can into one stderr.txt, through the programs'
# own redirection: every line of both arrives whole. One is started by a
# path spelt in other letters, which must not matter.
copy_app "$WORK/writers"
cp "$root/build-win/tests/tests/output_writer.exe" "$WORK/writers/"
(cd "$WORK/writers" && exec "$WINE64" output_writer.exe A 4) >/dev/null 2>&1 &
writer_a=$!
(cd "$WORK/writers" && exec "$WINE64" OUTPUT_WRITER.EXE B 4) >/dev/null 2>&1 &
writer_b=$!
wait "$writer_a" "$writer_b"
if tr -d '\r' <"$WORK/writers/stderr.txt" | awk '
    $1 == "A" || $1 == "B" {
        if ($2 == "wrote") { total[$1] = $3; next }
        want = sprintf("%s %d %s end", $1, $2, substr("'"$(printf '%097d' 0 | tr 0 .)"'", $2 % 97 + 1))
        if ($0 != want || $2 != seen[$1]) { print "broken or out of order: " $0 > "/dev/stderr"; bad = 1; exit 1 }
        seen[$1]++
        next
    }
    { print "a stray line: " $0 > "/dev/stderr"; bad = 1; exit 1 }
    END {
        if (bad) exit 1
        for (w in total) if (seen[w] != total[w]) { print w ": " seen[w] " of " total[w] > "/dev/stderr"; exit 1 }
        if (!("A" in total) || !("B" in total)) { print "a writer did not finish" > "/dev/stderr"; exit 1 }
        printf "%d and %d lines\n", total["A"], total["B"] > "/dev/stderr"
    }' 2>"$WORK/writers.log"; then
    pass "two instances writing as fast as they can into one stderr.txt: every line of both, whole ($(cat "$WORK/writers.log"))"
else
    fail "two writers: $(cat "$WORK/writers.log")"
fi

# A folder and a camera named outside the ANSI code page.
cyrillic="$WORK/Программы/частицы"
copy_app "$cyrillic"
export PARTICLES_VIDEO_SOURCE="Веб-камера HD"
if run_exe "$cyrillic" particles_windowed; then
    wait_for 20 grid_shows || fail "Cyrillic names: no grid"
    finish escape
    said=$(tr -d '\r' 2>/dev/null <"$cyrillic/stderr.txt")
    [ "$said" = 'Camera "Веб-камера HD" not found; showing a test pattern instead.' ] ||
        fail "Cyrillic names: stderr.txt holds '$said'"
    # The sprite is read from beside the program through the wide API.
    [ -e "$cyrillic/stdout.txt" ] && fail "Cyrillic names: stdout.txt says '$(cat "$cyrillic/stdout.txt")'"
    pass "in a folder named частицы, a camera named Веб-камера HD: '$said'; the sprite read from there"
fi
unset PARTICLES_VIDEO_SOURCE

# A sprite with a 124-byte header: the loader's box titled "Error", which the
# user dismisses; then the program runs on without a texture, and the
# full-screen one comes back to the screen (it minimises itself when the box
# takes the focus).
mkdir -p "$WORK/v5/Data"
cp "$app"/*.exe "$app/SDL.dll" "$WORK/v5/"
"$BUILD/tests/make_picture" sprite-v5 "$WORK/v5/Data/Particle.bmp"
for program in particles_windowed particles_fullscreen; do
    rm -f "$WORK/v5/stdout.txt"
    (cd "$WORK/v5" && exec "$WINE64" "$program.exe") >/dev/null 2>&1 &
    PID=$!
    box=$(timeout 60 xdotool search --sync --onlyvisible --name '^Error$' 2>/dev/null | head -1)
    if [ -n "$box" ]; then
        xdotool windowfocus "$box" key Return
        WID=$(timeout 60 xdotool search --sync --onlyvisible --classname "$program.exe" 2>/dev/null | head -1)
        LOOK=$WID
        wait_for 20 grid_shows || fail "$program after the box: the grid does not show ($LIT lit)"
        finish escape
        [ "$STATUS" -eq 0 ] || fail "$program after the box: status $STATUS"
        [ "$(cat "$WORK/v5/stdout.txt" 2>/dev/null)" = "failed loading texture!" ] ||
            fail "$program, 124-byte sprite: stdout.txt '$(cat "$WORK/v5/stdout.txt" 2>/dev/null)'"
        pass "$program: a 124-byte-header sprite shows the \"Error\" box; dismissed, the grid shows ($LIT lit) and the program runs on"
    else
        fail "$program, 124-byte sprite: no \"Error\" box"
        kill "$PID" 2>/dev/null
    fi
done

# --- Keys and drags, and Escape many times --------------------------------------------
"$BUILD/tests/make_picture" top-right "$WORK/top-right.png"
"$BUILD/tests/make_picture" top-left "$WORK/top-left.png"
# Frames at 30 per second: 1.5 s of the top-right picture, then 1.5 s of the top-left one.
mkdir -p "$WORK/frames"
for i in $(seq 0 89); do
    picture=top-right
    [ "$i" -ge 45 ] && picture=top-left
    ln -s "$WORK/$picture.png" "$WORK/frames/$(printf %03d "$i").png"
done
make_clip() {  # make_clip NAME FORMAT LAST ENCODER...: an AVI of frames 0 to LAST
    local name=$1 format=$2 last=$3
    shift 3
    gst-launch-1.0 -q multifilesrc location="$WORK/frames/%03d.png" index=0 stop-index="$last" \
        caps=image/png,framerate=30/1 ! pngdec ! videoconvert ! video/x-raw,format="$format" ! "$@" ! \
        avimux ! filesink location="$WORK/$name.avi" >/dev/null 2>&1 || fail "cannot make the $name clip"
}
make_clip still I420 44 identity  # the top-right picture alone
make_clip raw BGR 89 identity     # uncompressed, bottom-up rows as a DIB stores them
make_clip i420 I420 89 identity
make_clip mjpeg I420 89 jpegenc
clip_source() { echo "Z:${WORK//\//\\}\\$1.avi"; }
spin() { [ "$(motion 100)" -gt 0 ]; }
darker() { stats && [ "$GREEN" -lt $((before_green / 2)) ]; }
# A still picture keeps the grid steady.
export PARTICLES_VIDEO_SOURCE
PARTICLES_VIDEO_SOURCE=$(clip_source still)
if run_exe "$app" particles_windowed; then
    wait_for 20 grid_shows || fail "keys: no grid"
    key Return
    wait_for 10 settled || fail "Return did not stop the twinkling"
    stats
    before_green=$GREEN
    key space
    # In camera colours the picture's black three quarters go dark.
    wait_for 10 darker || fail "Space: the colours did not change (green $GREEN, before $before_green)"
    xdotool mousedown 1
    for _ in 1 2 3 4 5 6; do xdotool mousemove_relative -- 0 8; done
    xdotool mouseup 1
    wait_for 5 spin || fail "a left drag did not turn the grid"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "keys: status $STATUS"
    pass "Return stills the sprites, Space shows the camera colours (green $before_green, then $GREEN), a left drag turns the grid"
fi
unset PARTICLES_VIDEO_SOURCE
end_runs 20 escape run_exe "$app" particles_windowed
end_runs 20 close run_exe "$app" particles_windowed

# --- The DirectShow graph on clips ---------------------------------------------------
for clip in raw i420 mjpeg; do
    export PARTICLES_VIDEO_SOURCE
    PARTICLES_VIDEO_SOURCE=$(clip_source "$clip")
    if run_exe "$app" particles_windowed; then
        key Return
        wait_for 20 top_right_raised || fail "$clip clip: picture not upright ($TR vs $TL)"
        wait_for 10 top_left_raised || fail "$clip clip: the picture did not move on ($TR vs $TL)"
        # Held at its last frame, the top left would stay raised: it starts again.
        wait_for 10 top_right_raised || fail "$clip clip: it did not loop at its end ($TR vs $TL)"
        finish escape
        [ "$STATUS" -eq 0 ] || fail "$clip clip: status $STATUS"
        [ -s "$app/stderr.txt" ] && fail "$clip clip: stderr.txt '$(cat "$app/stderr.txt")'"
        pass "$clip AVI through the DirectShow graph: upright, not mirrored, moving, and looping at its end"
    fi
done

# The 4:3 crop of a file: a 16:9 clip whose outer eighths are white shows the
# same flat grey grid as an all-grey one (the white is cut away); a 4:3 clip
# with white outer eighths keeps them (its top and bottom rows rise, white).
# Still, in camera colours: the grid's lit box and its green.
for picture in grey-wide framed-wide framed; do
    "$BUILD/tests/make_picture" "$picture" "$WORK/$picture.png"
    gst-launch-1.0 -q filesrc location="$WORK/$picture.png" ! pngdec ! imagefreeze num-buffers=30 ! videoconvert ! \
        video/x-raw,format=BGR,framerate=30/1 ! avimux ! filesink location="$WORK/$picture.avi" >/dev/null 2>&1 ||
        fail "cannot make the $picture clip"
    export PARTICLES_VIDEO_SOURCE
    PARTICLES_VIDEO_SOURCE=$(clip_source "$picture")
    if run_exe "$app" particles_windowed; then
        key Return
        key space
        sleep 2
        wait_for 10 settled || fail "$picture clip: the grid does not settle"
        stats
        printf -v "box_${picture//-/_}" '%s' "$LEFT $TOP $RIGHT $BOTTOM"
        printf -v "green_${picture//-/_}" '%s' "$GREEN"
        finish escape
        [ "$STATUS" -eq 0 ] || fail "$picture clip: status $STATUS"
    fi
done
unset PARTICLES_VIDEO_SOURCE
# near A B: the numbers of A within 2 of those of B
near() {
    local a=($1) b=($2) i
    for i in "${!a[@]}"; do [ $((a[i] - b[i])) -le 2 ] && [ $((b[i] - a[i])) -le 2 ] || return 1; done
}
if near "$box_framed_wide" "$box_grey_wide" && [ "$green_framed_wide" -le $((green_grey_wide * 103 / 100)) ]; then
    pass "a 16:9 clip with white outer eighths shows the flat grey grid of an all-grey clip (box $box_framed_wide, green $green_framed_wide against $green_grey_wide)"
else
    fail "16:9 clip: box $box_framed_wide and green $green_framed_wide, flat grey gives $box_grey_wide and $green_grey_wide"
fi
# Its white rows rise out of the grid (near enough to leave the view), so
# the grid differs from the flat one in its lit box or its green by a tenth.
green_change=$(( (green_framed - green_grey_wide) * 100 / green_grey_wide ))
if ! near "$box_framed" "$box_grey_wide" || [ "${green_change#-}" -ge 10 ]; then
    pass "a 4:3 clip keeps its white edges: not the flat grid (box $box_framed, green $green_framed against $box_grey_wide, $green_grey_wide)"
else
    fail "4:3 clip: its white edges are gone (box $box_framed, green $green_framed, as the flat $box_grey_wide, $green_grey_wide)"
fi

# A clip pasted with Explorer's "Copy as path" (quotes) and a stray space.
export PARTICLES_VIDEO_SOURCE=" \"$(clip_source i420)\" "
if run_exe "$app" particles_windowed; then
    key Return
    wait_for 20 top_right_raised || fail "quoted path: picture not upright ($TR vs $TL)"
    finish escape
    [ -s "$app/stderr.txt" ] && fail "quoted path: stderr.txt '$(cat "$app/stderr.txt")'"
    pass "a path in quotes with spaces around it plays"
fi

# An MJPEG clip whose header says 320x240 around one 160x120 frame: a clip
# that once kept Escape from ending the program.
gst-launch-1.0 -q videotestsrc num-buffers=1 ! video/x-raw,width=160,height=120,framerate=30/1 ! jpegenc ! \
    avimux ! filesink location="$WORK/liar.avi" >/dev/null 2>&1 || fail "cannot make the lying clip"
python3 - "$WORK/liar.avi" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
avih = data.index(b"avih") + 8            # dwWidth, dwHeight at 32 and 36
struct.pack_into("<II", data, avih + 32, 320, 240)
strf = data.index(b"strf", data.index(b"vids")) + 8  # biWidth, biHeight at 4 and 8
struct.pack_into("<ii", data, strf + 4, 320, 240)
open(sys.argv[1], "wb").write(bytes(data))
PY
export PARTICLES_VIDEO_SOURCE="Z:${WORK//\//\\}\\liar.avi"
if run_exe "$app" particles_windowed; then
    wait_for 20 grid_shows || fail "lying clip: nothing is drawn"
    sleep 6
    finish escape
    [ "$STATUS" -eq 0 ] || fail "lying clip: status $STATUS"
    pass "a clip whose frame does not match its header: Escape ends the program (said: '$(tr -d '\r' 2>/dev/null <"$app/stderr.txt")')"
fi
unset PARTICLES_VIDEO_SOURCE

# An MJPEG clip whose frames change size mid-stream (320x240, one 160x120
# frame at 1 s, 320x240 again): Wine's GStreamer splitter stalls on it, and
# its Stop does not return. The graph is left behind (never released: its
# threads still run in it), and Escape ends the program within 10 s. From
# Wine 9 on, with status 0, every time. Wine 8 itself dies (SIGSEGV, 139)
# when it ends a process whose splitter threads are still blocked inside
# GStreamer, however the process ends (exit, ExitProcess, TerminateProcess,
# or those threads terminated first): that is said, not asserted.
gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=ball ! video/x-raw,width=320,height=240 ! jpegenc ! \
    filesink location="$WORK/big.jpg" >/dev/null 2>&1 &&
    gst-launch-1.0 -q videotestsrc num-buffers=1 ! video/x-raw,width=160,height=120 ! jpegenc ! \
        filesink location="$WORK/small.jpg" >/dev/null 2>&1 &&
    python3 "$root/tests/windows/mjpeg_avi.py" "$WORK/sizes.avi" $(printf "$WORK/big.jpg %.0s" $(seq 30)) \
        "$WORK/small.jpg" $(printf "$WORK/big.jpg %.0s" $(seq 30)) || fail "cannot make the size-changing clip"
wine_major=$("$WINE64" --version 2>/dev/null | sed -n 's/^wine-\([0-9]*\).*/\1/p')
export PARTICLES_VIDEO_SOURCE="Z:${WORK//\//\\}\\sizes.avi"
statuses=""
for run in 1 2 3 4 5; do
    run_exe "$app" particles_windowed || continue
    wait_for 20 grid_shows || fail "size-changing clip: nothing is drawn"
    sleep 2  # past the change of size
    finish escape  # within 10 s, or it fails
    statuses="$statuses $STATUS"
    said=$(tr -d '\r' 2>/dev/null <"$app/stderr.txt")
    [ "$said" = "Video file \"$PARTICLES_VIDEO_SOURCE\" does not stop; leaving it behind." ] ||
        fail "size-changing clip, run $run: stderr.txt '$said'"
done
if [ "${wine_major:-0}" -ge 9 ]; then
    [ "$statuses" = " 0 0 0 0 0" ] || fail "size-changing clip: statuses$statuses after Escape"
    pass "a clip whose frames change size: left behind, and Escape ends the program with 0 in 5 of 5 runs"
else
    echo "known: Wine $wine_major dies when it ends a process with its GStreamer splitter stalled; a clip whose frames change size ended within 10 s with statuses$statuses (0 from Wine 9 on)"
fi
unset PARTICLES_VIDEO_SOURCE

# pattern_after SOURCE WHAT LINE: started on SOURCE, the program says LINE
# (and nothing else) in stderr.txt and shows the test pattern.
pattern_after() {
    local what=$2 line=$3 said
    export PARTICLES_VIDEO_SOURCE=$1
    run_exe "$app" particles_windowed || return
    wait_for 20 grid_shows || fail "$what: no test pattern"
    finish escape
    said=$(tr -d '\r' <"$app/stderr.txt" 2>/dev/null)
    [ "$said" = "$line" ] || fail "$what: stderr.txt '$said'"
    pass "$what: one line, and the test pattern"
}
pattern_after 'Z:\no\such\clip.avi' "a missing clip" \
    'Video file "Z:\no\such\clip.avi" not found; showing a test pattern instead.'
# Files that are no video, each named for what is wrong with it.
printf 'not a video' >"$WORK/notvideo.avi"
: >"$WORK/empty.avi"
mkdir -p "$WORK/folder.avi"
winpath() { echo "Z:${WORK//\//\\}\\$1"; }
pattern_after "$(winpath empty.avi)" "an empty file" \
    "Video file \"$(winpath empty.avi)\" is empty; showing a test pattern instead."
pattern_after "$(winpath folder.avi)" "a folder" \
    "Video file \"$(winpath folder.avi)\" is a folder, not a video file; showing a test pattern instead."
export PARTICLES_VIDEO_SOURCE=$(winpath notvideo.avi)
if run_exe "$app" particles_windowed; then
    wait_for 20 grid_shows || fail "not a video: no test pattern"
    finish escape
    said=$(tr -d '\r' 2>/dev/null <"$app/stderr.txt")
    case "$said" in
        "Video file \"$PARTICLES_VIDEO_SOURCE\" is not a video this computer can play (HRESULT 0x"*"); showing a test pattern instead.") ;;
        *) fail "not a video: stderr.txt '$said'" ;;
    esac
    pass "a file that is not video: '$said'"
fi
unset PARTICLES_VIDEO_SOURCE

# --- A USB webcam through Wine's own capture filter ----------------------------------
# Wine reads V4L2 devices through libv4l2; the virtual webcam of the Linux
# tests (tests/linux/virtual_camera/) stands in front of it, with the modes of real
# cameras. Wine lists each size as RGB24 without a frame rate, so the rules
# can only choose by size; for these two cameras that is the mode the
# listings file names too: 320x240 of one (raw through libv4l2), 160x120 of
# the other (which has it in MJPEG only).
export VIRTUAL_CAMERA_PRELOAD="$BUILD/tests/libvirtual_camera_dup.so"
listings="$root/tests/data/camera_listings.txt"
webcam() {  # webcam LISTING: the unzipped program with the virtual webcam in front of it
    "$root/tests/linux/virtual_camera/modes_from_listing.sh" "$listings" "$1" >"$WORK/$1.modes"
    run_exe "$app" particles_windowed umockdev-wrapper "$BUILD/tests/virtual_camera" \
        --modes "$WORK/$1.modes" --picture "$WORK/top-right.png" --log "$WORK/webcam.log" --
}
for listing in listing-a listing-c; do
    read -r format size _ < <("$root/tests/linux/virtual_camera/modes_from_listing.sh" --chosen "$listings" "$listing")
    rm -f "$WORK/webcam.log"
    if webcam "$listing"; then
        key Return
        wait_for 30 top_right_raised || fail "webcam $listing: picture not upright ($TR vs $TL)"
        finish escape
        [ "$STATUS" -eq 0 ] || fail "webcam $listing: status $STATUS"
        [ -s "$app/stderr.txt" ] && fail "webcam $listing: stderr.txt '$(cat "$app/stderr.txt")'"
        [ "$(grep '^format' "$WORK/webcam.log" 2>/dev/null | tail -1)" = "format $format $size" ] ||
            fail "webcam $listing: set to '$(tr '\n' ' ' <"$WORK/webcam.log" 2>/dev/null)', expected $format $size last"
        pass "a USB webcam ($listing) through Wine's capture filter: set to $format $size, the picture upright"
    fi
done
unset VIRTUAL_CAMERA_PRELOAD

# --- A camera -----------------------------------------------------------------------
# The test device, registered in this prefix only: "USB2.0 HD Test Cam", four
# modes listed, 320x180 top-down RGB24 at 30 a second the one the shared
# rules choose. (The crop of its wide frames is the copy's own table test.)
"$WINE64" regsvr32 /s "Z:${root//\//\\}\\build-win\\tests\\tests\\test_camera.dll" ||
    fail "cannot register the test camera"
export TEST_CAMERA_LOG="$WORK/camera.log"
export PARTICLES_VIDEO_SOURCE
for PARTICLES_VIDEO_SOURCE in "" "USB2.0 HD Test Cam"; do
    rm -f "$TEST_CAMERA_LOG"
    if run_exe "$app" particles_windowed; then
        key Return
        wait_for 20 top_right_raised || fail "camera '$PARTICLES_VIDEO_SOURCE': picture not upright ($TR vs $TL)"
        finish escape
        [ "$STATUS" -eq 0 ] || fail "camera: status $STATUS"
        [ -s "$app/stderr.txt" ] && fail "camera: stderr.txt '$(cat "$app/stderr.txt")'"
        for line in "asked for 320x-180: kept" "connected 320x180 RGB24 top-down" "first frame sent"; do
            grep -qxF "$line" "$TEST_CAMERA_LOG" 2>/dev/null || fail "camera: the device's log lacks '$line'"
        done
        grep -q "^asked for" <(grep -vxF "asked for 320x-180: kept" "$TEST_CAMERA_LOG") &&
            fail "camera: asked for another mode too: $(grep '^asked' "$TEST_CAMERA_LOG" | tr '\n' ' ')"
        pass "a camera chosen ${PARTICLES_VIDEO_SOURCE:+by its name, dots and spaces and all, }${PARTICLES_VIDEO_SOURCE:-as the first device}: of its four modes the 320x180 one the rules choose, shown upright"
    fi
done

# Real cameras' listings, as a Windows driver gives them (rates as frame
# interval ranges, the fastest the default): the camera is asked for the mode
# and rate the listings file names, the same as on Linux.
export TEST_CAMERA_LISTINGS="Z:${root//\//\\}\\tests\\data\\camera_listings.txt" PARTICLES_VIDEO_SOURCE=
for TEST_CAMERA_LISTING in listing-a listing-b listing-d listing-f listing-h; do
    export TEST_CAMERA_LISTING
    want=$(awk -v name="$TEST_CAMERA_LISTING" '
        $1 == "listing" { inside = ($2 == name) }
        inside && $1 == "chooses" {
            format = $2 ~ /^image\/jpeg/ ? "MJPG" : $2
            sub(/.*format=/, "", format); sub(/,.*/, "", format)
            match($2, /width=[0-9]+/); w = substr($2, RSTART + 6, RLENGTH - 6)
            match($2, /height=[0-9]+/); h = substr($2, RSTART + 7, RLENGTH - 7)
            match($2, /framerate=[0-9]+\/[0-9]+/); split(substr($2, RSTART + 10, RLENGTH - 10), r, "/")
            printf "asked for %s %sx%s every %d\n", format, w, h, int(1e7 * r[2] / r[1] + 0.5)
        }' "$root/tests/data/camera_listings.txt")
    rm -f "$TEST_CAMERA_LOG"
    if run_exe "$app" particles_windowed; then
        wait_for 20 grid_shows || fail "$TEST_CAMERA_LISTING: no grid"
        finish escape
        [ "$STATUS" -eq 0 ] || fail "$TEST_CAMERA_LISTING: status $STATUS"
        asked=$(grep '^asked for' "$TEST_CAMERA_LOG" 2>/dev/null)
        [ "$asked" = "$want" ] || fail "$TEST_CAMERA_LISTING: the camera was $asked, not $want"
        pass "$TEST_CAMERA_LISTING as a Windows driver lists it: $asked, as on Linux"
    fi
done
unset TEST_CAMERA_LISTINGS TEST_CAMERA_LISTING

# Unplugged after 2 s: one line, and the last frame stays.
export TEST_CAMERA_UNPLUG_AFTER=60 PARTICLES_VIDEO_SOURCE=
rm -f "$TEST_CAMERA_LOG"
if run_exe "$app" particles_windowed; then
    key Return
    wait_for 20 top_right_raised || fail "unplug: picture not upright ($TR vs $TL)"
    wait_for 10 grep -qxF unplugged "$TEST_CAMERA_LOG" || fail "unplug: the device was never unplugged"
    sleep 2
    top_right_raised || fail "unplug: the last frame was not kept ($TR vs $TL)"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "unplug: status $STATUS"
    said=$(tr -d '\r' <"$app/stderr.txt" 2>/dev/null)
    [ "$said" = 'Camera "USB2.0 HD Test Cam" was unplugged; keeping the last frame.' ] ||
        fail "unplug: stderr.txt '$said'"
    pass "a camera unplugged while running: '$said', the picture kept"
fi
unset TEST_CAMERA_UNPLUG_AFTER

# A camera whose frames grow after 2 s (twice the bytes of the connected
# format): they no longer fit; one line, and the last frame stays.
export TEST_CAMERA_GROW_AFTER=60 PARTICLES_VIDEO_SOURCE=
if run_exe "$app" particles_windowed; then
    key Return
    wait_for 20 top_right_raised || fail "growing frames: picture not upright ($TR vs $TL)"
    wait_for 10 grep -qF "changed size" "$app/stderr.txt" || fail "growing frames: nothing said"
    sleep 1
    top_right_raised || fail "growing frames: the last frame was not kept ($TR vs $TL)"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "growing frames: status $STATUS"
    said=$(tr -d '\r' <"$app/stderr.txt" 2>/dev/null)
    [ "$said" = 'Camera "USB2.0 HD Test Cam" stopped: its pictures changed size; keeping the last frame.' ] ||
        fail "growing frames: stderr.txt '$said'"
    pass "frames that grow mid-stream: '$said', the picture kept"
fi
unset TEST_CAMERA_GROW_AFTER

# Unplugged after 2 s and listed again 1 s later, as a camera plugged back in:
# taken again by itself, one line each.
export TEST_CAMERA_UNPLUG_AFTER=60 TEST_CAMERA_BACK_AFTER=1000 PARTICLES_VIDEO_SOURCE=
rm -f "$TEST_CAMERA_LOG"
if run_exe "$app" particles_windowed; then
    key Return
    wait_for 20 top_right_raised || fail "replug: picture not upright ($TR vs $TL)"
    wait_for 10 grep -qxF "plugged in again" "$TEST_CAMERA_LOG" || fail "replug: the device never came back"
    wait_for 10 test "$(grep -cxF "first frame sent" "$TEST_CAMERA_LOG" 2>/dev/null)" -ge 2 ||
        fail "replug: the camera was not taken again ($(tr '\n' ' ' <"$TEST_CAMERA_LOG" 2>/dev/null))"
    top_right_raised || fail "replug: not its picture after it came back ($TR vs $TL)"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "replug: status $STATUS"
    said=$(tr -d '\r' <"$app/stderr.txt" 2>/dev/null)
    [ "$said" = 'Camera "USB2.0 HD Test Cam" was unplugged; keeping the last frame.
Camera "USB2.0 HD Test Cam" is back.' ] || fail "replug: stderr.txt '$said'"
    pass "a camera unplugged and listed again: taken again by itself, its picture shown, said in two lines"
fi
unset TEST_CAMERA_UNPLUG_AFTER TEST_CAMERA_BACK_AFTER

# A camera listed only after the program has started: taken instead of the
# test pattern.
"$WINE64" regsvr32 /s /u "Z:${root//\//\\}\\build-win\\tests\\tests\\test_camera.dll"
rm -f "$TEST_CAMERA_LOG"
if run_exe "$app" particles_windowed; then
    key Return
    sleep 2
    "$WINE64" regsvr32 /s "Z:${root//\//\\}\\build-win\\tests\\tests\\test_camera.dll" ||
        fail "late camera: cannot register the test camera"
    wait_for 20 grep -qxF "first frame sent" "$TEST_CAMERA_LOG" || fail "late camera: never taken"
    wait_for 10 top_right_raised || fail "late camera: not its picture ($TR vs $TL)"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "late camera: status $STATUS"
    said=$(tr -d '\r' <"$app/stderr.txt" 2>/dev/null)
    [ "$said" = 'No camera found; showing a test pattern instead.
Camera "USB2.0 HD Test Cam" found; showing it instead of the test pattern.' ] || fail "late camera: stderr.txt '$said'"
    pass "a camera listed after the start: taken instead of the test pattern, said in one line"
fi
"$WINE64" regsvr32 /s "Z:${root//\//\\}\\build-win\\tests\\tests\\test_camera.dll"

# A camera whose Stop never returns: left behind, and the program still ends.
export TEST_CAMERA_STOP_HANGS=1
rm -f "$TEST_CAMERA_LOG"
if run_exe "$app" particles_windowed; then
    wait_for 20 grid_shows || fail "stop hangs: nothing is drawn"
    started=$(date +%s)
    finish escape
    took=$(($(date +%s) - started))
    [ "$STATUS" -eq 0 ] || fail "stop hangs: status $STATUS"
    grep -qxF "stop hangs" "$TEST_CAMERA_LOG" 2>/dev/null || fail "stop hangs: the device's Stop was never called"
    said=$(tr -d '\r' <"$app/stderr.txt" 2>/dev/null)
    [ "$said" = 'Camera "USB2.0 HD Test Cam" does not stop; leaving it behind.' ] || fail "stop hangs: stderr.txt '$said'"
    pass "a camera that never stops: '$said', and Escape ends the program in ${took} s"
fi
unset TEST_CAMERA_STOP_HANGS
pattern_after "No Such Camera" "a camera name that no device has" \
    'Camera "No Such Camera" not found; showing a test pattern instead.'
unset PARTICLES_VIDEO_SOURCE TEST_CAMERA_LOG

[ "$failures" -eq 0 ] && echo "all Windows checks passed"
exit "$failures"
