// Linux's capture backend, on GStreamer.
//   Does: PARTICLES_VIDEO_SOURCE as a GStreamer description (a file, a
//   network stream, a test source); else the first camera the device monitor
//   lists, in the mode the shared rules choose (capture/camera_mode.h) from
//   the modes it lists; every source cropped to 4:3 by the shared rule for
//   whatever size it turns out to give, scaled and converted in the pipeline;
//   a clip's end (EOS), errors, a busy camera and missing plug-ins as facts;
//   tells an unplugged camera (udev) from a failing one; starts off the main
//   thread, so no source can stall a pass.
//   Does not: show the camera's own preview window; stop with a time limit
//   (the capture front calls stop on a thread of its own).
#include <cstdlib>
#include <string>

#include "capture/capture_backend.h"
#include "gst_backend.h"
#include "gst_camera.h"

bool startGstreamer(std::string* error)
{
    // libcamera's element (a Raspberry Pi's camera modules), where installed,
    // logs on standard error each time cameras are listed, errors about the
    // machine's set-up included (a kernel without dma-buf heaps) even when it
    // has no camera. What goes wrong with the camera reaches the user as our
    // lines; libcamera's own errors go to the system log. The user's own
    // settings are kept.
    setenv("LIBCAMERA_LOG_FILE", "syslog", 0);
    setenv("LIBCAMERA_LOG_LEVELS", "*:ERROR", 0);

    GError* err = nullptr;
    if (gst_init_check(nullptr, nullptr, &err))
        return true;
    *error = errorDetail(err, "");
    g_clear_error(&err);
    return false;
}

std::unique_ptr<CaptureBackend> openCaptureBackend(int width, int height, CaptureSource* source,
                                                   CaptureTrouble* trouble)
{
    std::string error;
    if (!startGstreamer(&error)) {
        *source = CaptureSource{SourceKind::library, "GStreamer"};
        *trouble = CaptureTrouble{CaptureProblem::cannotStart, error};
        return nullptr;
    }

    const char* description = std::getenv("PARTICLES_VIDEO_SOURCE");
    if (description && *description) {
        *source = CaptureSource{SourceKind::description, description, "", true};
        std::string error;
        std::unique_ptr<CapturePipeline> pipeline = CapturePipeline::launch(description, width, height, &error);
        if (!pipeline) {
            *trouble = CaptureTrouble{CaptureProblem::failed, error};
            return nullptr;
        }
        return std::unique_ptr<CaptureBackend>(new GstBackend(std::move(pipeline), *source, width, height));
    }
    return launchFirstCamera(width, height, source, trouble);
}
