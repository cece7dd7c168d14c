// Linux's capture backend, on GStreamer.
//   Does: PARTICLES_VIDEO_SOURCE as a GStreamer description (a file, a
//   network stream, a test source); else the first camera the device monitor
//   lists, in the mode the shared rules choose (capture/camera_mode.h) from
//   the modes it lists, cropped to 4:3 and scaled in the pipeline; tells an
//   unplugged camera (udev) from a failing one; state changes off the main
//   thread, so no source can stall a pass or the exit.
//   Does not: show the camera's own preview window.
#include <cstdlib>
#include <string>

#include "capture/capture_backend.h"
#include "gst_backend.h"
#include "gst_camera.h"
#include "message_text.h"

std::unique_ptr<CaptureBackend> openCaptureBackend(int width, int height, std::string* failure)
{
    GError* err = nullptr;
    if (!gst_init_check(nullptr, nullptr, &err)) {
        *failure = "GStreamer cannot start (" + errorText(err, "unknown error") + ")";
        g_clear_error(&err);
        return nullptr;
    }

    const char* description = std::getenv("PARTICLES_VIDEO_SOURCE");
    if (description && *description) {
        const std::string label = "Video source \"" + printableExcerpt(description) + "\"";
        std::string error;
        std::unique_ptr<CapturePipeline> pipeline = CapturePipeline::launch(description, width, height, &error);
        if (!pipeline) {
            *failure = label + " failed: " + error;
            return nullptr;
        }
        return std::unique_ptr<CaptureBackend>(new GstBackend(std::move(pipeline), label, width, height));
    }
    return launchFirstCamera(width, height, failure);
}
