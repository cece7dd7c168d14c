#pragma once

#include <memory>
#include <string>

#include "capture_backend.h"

// What a platform's camera watcher reports: cameras that come and go while
// the program runs, as facts. Which camera to take, and what to say, is the
// capture front's (capture/capture_front.cpp), the same on every platform.

// A camera as the watcher lists it.
struct WatchedCamera {
    std::string id;    // the same camera gives the same id when it comes back
    std::string name;  // as the platform names it
};

enum class CameraChange {
    none,     // nothing new
    arrived,  // a camera was plugged in (or became usable)
    gone,     // a camera was taken away
};

class CameraWatcher {
public:
    virtual ~CameraWatcher() {}

    // The next change since the watcher started, oldest first; cameras there
    // at its start are not reported. camera is filled for arrived and gone.
    // waiting: the program has no camera and would take one that arrives (a
    // watcher that must look for changes itself may look only then).
    virtual CameraChange poll(WatchedCamera* camera, bool waiting) = 0;

    // Opens camera in the mode the shared rules choose (capture/camera_mode.h)
    // for frames of width x height. Null when it cannot: *trouble says why.
    // The backend's source carries the camera's id.
    virtual std::unique_ptr<CaptureBackend> open(const WatchedCamera& camera, int width, int height,
                                                 CaptureTrouble* trouble) = 0;
};

// Starts watching the platform's cameras for the whole run. Null where the
// platform cannot watch, and on Linux when PARTICLES_VIDEO_SOURCE names a
// pipeline description (the front never replaces a file or a description
// the user named). Call it before openCaptureBackend, so that no change
// falls between the two.
std::unique_ptr<CameraWatcher> watchCameras();
