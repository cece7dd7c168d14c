#pragma once

#include <gst/gst.h>
#include <string>
#include <vector>

#include "capture/camera_mode.h"
#include "capture/frame_source.h"
#include "gst_backend.h"

// The capture modes that caps describe, one for each format and size they
// list (raw video and MJPEG in system memory; others are skipped), with the
// rates each offers. A size range gives the size nearest 160x120 it allows.
std::vector<CameraMode> cameraModesFromCaps(const GstCaps* caps);

// The elements between a camera in this mode and the frame tail (which crops
// to 4:3): the mode's caps and a JPEG decoder when needed.
std::string cameraModeChain(const CameraMode& mode, FrameRate rate);

// Starts the first camera the device monitor lists under "Video/Source",
// counting each camera once (see distinctCameras). Null when there is none or
// when it cannot be set up; *source and *trouble then say which and why.
std::unique_ptr<CaptureBackend> launchFirstCamera(int width, int height, CaptureSource* source,
                                                  CaptureTrouble* trouble);
