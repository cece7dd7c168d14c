#!/bin/sh
# The virtual camera's modes for one camera of tests/data/camera_listings.txt,
# a line each: FORMAT WIDTH HEIGHT RATE... (V4L2's names: YUY2 is YUYV,
# image/jpeg is MJPG); fixed sizes and rate lists only, as V4L2 lists them.
# With --chosen, the mode the listing must give, as the camera logs what it
# was set to: "YUYV 320x240 1/30" (the frame interval, the rate upside down).
#   modes_from_listing.sh [--chosen] LISTINGS NAME
set -eu
chosen=0
[ "$1" = "--chosen" ] && { chosen=1; shift; }
awk -v name="$2" -v chosen="$chosen" '
    function fields(caps,    format, w, h, rates, rest, f) {
        gsub(/\([a-z]+\)/, "", caps)  # the type marks: (string), (int), (fraction)
        if (caps ~ /^image\/jpeg/) format = "MJPG"
        else if (match(caps, /format=[A-Z0-9]+/)) format = substr(caps, RSTART + 7, RLENGTH - 7)
        if (format == "YUY2") format = "YUYV"
        if (match(caps, /width=[0-9]+/)) w = substr(caps, RSTART + 6, RLENGTH - 6)
        if (match(caps, /height=[0-9]+/)) h = substr(caps, RSTART + 7, RLENGTH - 7)
        rates = ""
        if (match(caps, /framerate=(\{[^}]*\}|[0-9]+\/[0-9]+)/)) {
            rest = substr(caps, RSTART, RLENGTH)
            while (match(rest, /[0-9]+\/[0-9]+/)) {
                rates = rates " " substr(rest, RSTART, RLENGTH)
                rest = substr(rest, RSTART + RLENGTH)
            }
        }
        return format " " w " " h rates
    }
    $1 == "listing" { inside = ($2 == name); next }
    !inside { next }
    $1 == "caps" && !chosen { sub(/^caps /, ""); print fields($0) }
    $1 == "chooses" && chosen {
        sub(/^chooses /, "")
        n = split(fields($0), f, " ")
        split(f[4], rate, "/")
        print f[1] " " f[2] "x" f[3] " " rate[2] "/" rate[1]
    }
' "$1"
