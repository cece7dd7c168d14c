#pragma once

// A camera's listed modes in the shared rules' terms (capture/camera_mode.h),
// and the mode they choose set on the camera.
#include <windows.h>
#include <dshow.h>

#include "capture/camera_mode.h"

// A listed mode (GetStreamCaps' media type and, where given, its caps: the
// entry's default rate and its frame interval range); false for a format the
// copy cannot take (not VIDEOINFOHEADER).
bool cameraModeOf(const AM_MEDIA_TYPE* type, const VIDEO_STREAM_CONFIG_CAPS* caps, CameraMode* mode);

// Sets the camera to the mode and rate the shared rules choose of those it
// lists; a camera that lists none usable keeps the mode it is in.
void setCameraMode(IAMStreamConfig* config);
