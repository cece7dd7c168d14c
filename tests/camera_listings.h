/*
 * Holds a fixed table of seven camera capture listings, each pairing a short name and a plain
 * description with one caps string in GStreamer's text form. Nothing here parses or checks the
 * strings; they are data for whatever reads the table. The strings differ in shape. Some type
 * every field as (int) or (string) and some type none. Some give one frame rate, others a brace
 * list. Listing-e gives its sizes as a bracketed range with a step. Listing-g puts a caps feature
 * in parentheses after the media type and lists several heights and formats.
 */
#pragma once

// Capture modes as real cameras report them (gst-device-monitor-1.0 and
// v4l2src output quoted in public bug reports), one caps string per camera.
// Several listings were cut short where they were quoted; the shapes are what
// matters.

struct CameraListing {
    // Short label, different for each entry, running from listing-a to listing-g; it identifies an
    // entry and carries nothing about the camera itself.
    const char* name;
    // A sentence for a person reading the entry: the kind of device and what stands out in its
    // modes, in no fixed form.
    const char* description;
    // Every mode in the listing, as caps structures joined by "; " with no separator after the
    // last. Listing-a has five, each YUY2 at 30/1, from 1920 by 1080 down to 320 by 240. Fractions
    // may have large terms: listing-g's 10000000/333333 is just over 30 fps, 5000000/333333 just
    // over 15, and listing-f's 2997/100 is 29.97.
    const char* caps;
};

// An inline variable (C++17), so every file that includes this header sees the one array rather
// than a copy of its own. Its length comes from the initialiser, seven entries now, so a reader
// should count it with std::size or a range-for instead of a number written down.
inline const CameraListing cameraListings[] = {
    {"listing-a", "1080p UVC webcam (driver uvcvideo): every raw size at 30 fps, one rate each",
     "video/x-raw, format=(string)YUY2, width=(int)1920, height=(int)1080, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction)30/1; "
     "video/x-raw, format=(string)YUY2, width=(int)1280, height=(int)720, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction)30/1; "
     "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction)30/1; "
     "video/x-raw, format=(string)YUY2, width=(int)352, height=(int)288, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction)30/1; "
     "video/x-raw, format=(string)YUY2, width=(int)320, height=(int)240, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction)30/1"},
    {"listing-b", "Popular 1080p webcam: raw only slow at large sizes (2 to 24 fps), rate lists",
     "video/x-raw, format=(string)YUY2, width=(int)2560, height=(int)1472, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction)2/1; "
     "video/x-raw, format=(string)YUY2, width=(int)1920, height=(int)1080, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction)5/1; "
     "video/x-raw, format=(string)YUY2, width=(int)1600, height=(int)896, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction){ 15/2, 5/1 }; "
     "video/x-raw, format=(string)YUY2, width=(int)1280, height=(int)720, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction){ 10/1, 15/2, 5/1 }; "
     "video/x-raw, format=(string)YUY2, width=(int)960, height=(int)720, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction){ 15/1, 10/1, 15/2, 5/1 }; "
     "video/x-raw, format=(string)YUY2, width=(int)1024, height=(int)576, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction){ 15/1, 10/1, 15/2, 5/1 }; "
     "video/x-raw, format=(string)YUY2, width=(int)800, height=(int)600, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction){ 24/1, 20/1, 15/1, 10/1, 15/2, 5/1 }; "
     "video/x-raw, format=(string)YUY2, width=(int)864, height=(int)480, pixel-aspect-ratio=(fraction)1/1, framerate=(fraction){ 24/1, 20/1, 15/1, 10/1, 15/2, 5/1 }"},
    {"listing-c", "Large raw sizes at 5 to 10 fps beside MJPEG at 30 fps (part of a listing; lines in between left out)",
     "video/x-raw, format=YUY2, width=1392, height=768, framerate={ (fraction)10/1, (fraction)15/2, (fraction)5/1 }; "
     "video/x-raw, format=YUY2, width=1280, height=960, framerate={ (fraction)15/2, (fraction)5/1 }; "
     "video/x-raw, format=YUY2, width=1920, height=1080, framerate=5/1; "
     "image/jpeg, width=640, height=480, framerate={ (fraction)30/1, (fraction)24/1, (fraction)20/1, (fraction)15/1, (fraction)10/1, (fraction)15/2, (fraction)5/1 }; "
     "image/jpeg, width=160, height=120, framerate={ (fraction)30/1, (fraction)24/1, (fraction)20/1, (fraction)15/1, (fraction)10/1, (fraction)15/2, (fraction)5/1 }; "
     "image/jpeg, width=176, height=144, framerate={ (fraction)30/1, (fraction)24/1, (fraction)20/1, (fraction)15/1, (fraction)10/1, (fraction)15/2, (fraction)5/1 }; "
     "image/jpeg, width=320, height=176, framerate={ (fraction)30/1, (fraction)24/1, (fraction)20/1, (fraction)15/1, (fraction)10/1, (fraction)15/2, (fraction)5/1 }"},
    {"listing-d", "4K webcam: MJPEG only in the listing quoted, up to 90 and 120 fps at small sizes",
     "image/jpeg, width=4096, height=2160, pixel-aspect-ratio=1/1, framerate={ (fraction)30/1, (fraction)24/1, (fraction)20/1, (fraction)15/1, (fraction)10/1, (fraction)15/2, (fraction)5/1 }; "
     "image/jpeg, width=1920, height=1080, pixel-aspect-ratio=1/1, framerate={ (fraction)60/1, (fraction)30/1, (fraction)24/1, (fraction)20/1, (fraction)15/1, (fraction)10/1, (fraction)15/2, (fraction)5/1 }; "
     "image/jpeg, width=1280, height=720, pixel-aspect-ratio=1/1, framerate={ (fraction)90/1, (fraction)60/1, (fraction)30/1, (fraction)24/1, (fraction)20/1, (fraction)15/1, (fraction)10/1, (fraction)15/2, (fraction)5/1 }; "
     "image/jpeg, width=640, height=480, pixel-aspect-ratio=1/1, framerate={ (fraction)120/1, (fraction)90/1, (fraction)60/1, (fraction)30/1, (fraction)24/1, (fraction)20/1, (fraction)15/1, (fraction)10/1, (fraction)15/2, (fraction)5/1 }; "
     "image/jpeg, width=640, height=360, pixel-aspect-ratio=1/1, framerate={ (fraction)30/1, (fraction)24/1, (fraction)20/1, (fraction)15/1, (fraction)10/1, (fraction)15/2, (fraction)5/1 }; "
     "image/jpeg, width=424, height=240, pixel-aspect-ratio=1/1, framerate={ (fraction)30/1, (fraction)24/1, (fraction)20/1, (fraction)15/1, (fraction)10/1, (fraction)15/2, (fraction)5/1 }"},
    {"listing-e", "Capture card with stepwise sizes (a range with a step) and several raw formats",
     "video/x-raw, format=(string)YUY2, width=(int)[ 360, 720, 360 ], height=(int)[ 288, 576, 288 ], framerate=(fraction){ 2/1, 4/1, 6/1, 8/1, 10/1, 12/1, 14/1, 16/1, 18/1, 20/1, 22/1, 24/1, 25/1 }; "
     "video/x-raw, format=(string)UYVY, width=(int)[ 360, 720, 360 ], height=(int)[ 288, 576, 288 ], framerate=(fraction){ 2/1, 4/1, 6/1, 8/1, 10/1, 12/1, 14/1, 16/1, 18/1, 20/1, 22/1, 24/1, 25/1 }; "
     "video/x-raw, format=(string)RGB16, width=(int)[ 360, 720, 360 ], height=(int)[ 288, 576, 288 ], framerate=(fraction){ 2/1, 4/1, 6/1, 8/1, 10/1, 12/1, 14/1, 16/1, 18/1, 20/1, 22/1, 24/1, 25/1 }"},
    {"listing-f", "Built-in laptop camera (another platform's source): NTSC rates, colorimetry, interlace-mode",
     "video/x-raw, format=(string)YUY2, width=(int)1280, height=(int)720, pixel-aspect-ratio=(fraction)1/1, interlace-mode=(string)progressive, colorimetry=(string)2:4:7:1, framerate=(fraction)10/1; "
     "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, pixel-aspect-ratio=(fraction)1/1, interlace-mode=(string)progressive, colorimetry=(string)2:4:7:1, framerate=(fraction){ 2997/100, 25/1, 24/1, 15/1 }; "
     "video/x-raw, format=(string)YUY2, width=(int)320, height=(int)240, pixel-aspect-ratio=(fraction)1/1, interlace-mode=(string)progressive, colorimetry=(string)2:4:7:1, framerate=(fraction){ 2997/100, 25/1, 24/1, 15/1 }; "
     "video/x-raw, format=(string)YUY2, width=(int)176, height=(int)144, pixel-aspect-ratio=(fraction)1/1, interlace-mode=(string)progressive, colorimetry=(string)2:4:7:1, framerate=(fraction){ 2997/100, 25/1, 24/1, 15/1 }"},
    {"listing-g", "USB camera on another platform: size lists, format lists, caps features, odd rates",
     "video/x-raw(memory:GLMemory), width=640, height={ (int)360, (int)480 }, format=UYVY, framerate={ (fraction)10000000/333333, (fraction)25/1, (fraction)5000000/333333 }, texture-target=rectangle; "
     "video/x-raw, width=640, height=480, format={ (string)UYVY, (string)YUY2, (string)NV12, (string)BGRA }, framerate={ (fraction)10000000/333333, (fraction)25/1, (fraction)5000000/333333 }"},
};
