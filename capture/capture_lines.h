#pragma once

#include <string>

#include "capture_backend.h"

// Every line the program says about its picture source, on every platform.
// Names and details are cleaned for printing here (capture/printable_text.h).

// Camera "HD Webcam", Video file "clip.avi", Video source "videotestsrc",
// GStreamer; "The camera" for a camera whose name is not known yet.
std::string sourceLabel(const CaptureSource& source);

// The source is gone (trouble), or never came: the line, ending in what the
// user sees now: the last frame once a picture was shown, else the test pattern.
std::string troubleLine(const CaptureSource& source, const CaptureTrouble& trouble, bool pictureShown);

// A clip that ended before its first picture (it is not looped).
std::string endedEarlyLine(const CaptureSource& source);

// A source open for a while without a picture; the program keeps waiting.
std::string silenceLine(const CaptureSource& source);

// A source that did not stop in time; the program ends without it.
std::string leftBehindLine(const CaptureSource& source);

// A camera that was unplugged is back, and shown.
std::string backLine(const CaptureSource& camera);

// A camera arrived while the program had none, and is shown instead of the
// test pattern or of the last frame of the camera that went.
std::string foundLine(const CaptureSource& camera, bool insteadOfTestPattern);

// A camera that comes and goes too often for a line each time.
std::string restlessLine(const CaptureSource& camera);

// The page hidden: its camera is let go; and shown again, the camera back on.
std::string pageHiddenLine();
std::string pageShownLine();
