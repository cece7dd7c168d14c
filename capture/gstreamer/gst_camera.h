#pragma once

#include <gst/gst.h>

#include <memory>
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

// GStreamer started for our use (libcamera's own log lines sent to the
// system log); false, with GStreamer's words in *error, when it cannot start.
bool startGstreamer(std::string* error);

// The device monitor for "Video/Source", started: the one already running,
// else a new one; *watching says whether it keeps watching udev (else it
// only lists what was there).
std::shared_ptr<GstDeviceMonitor> startCameraMonitor(bool* watching);

// The cameras monitor lists now, each once (see distinctCameras), in its order.
std::vector<std::shared_ptr<GstDevice>> listedCameras(GstDeviceMonitor* monitor);

// What stays the same of a camera unplugged and plugged in again: a USB
// camera's port (and serial, where it has one), else its node, libcamera's id.
std::string cameraIdentity(GstDevice* device);

// Starts device in the mode the shared rules choose; monitor, where watching,
// tells the backend when the device is unplugged. Null when it cannot be set
// up; *source and *trouble then say which and why.
std::unique_ptr<CaptureBackend> launchCamera(GstDevice* device, const std::shared_ptr<GstDeviceMonitor>& monitor,
                                             bool watching, int width, int height, CaptureSource* source,
                                             CaptureTrouble* trouble);
