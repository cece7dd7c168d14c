// The platform's frame source: a GStreamer pipeline on PARTICLES_VIDEO_SOURCE,
// else the first camera, else a moving test pattern.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/frame_source.h"
#include "gst_camera.h"
#include "gst_frame_source.h"
#include "message_text.h"

FrameSource* buildCaptureGraph(int width, int height)
{
    GError* err = nullptr;
    if (!gst_init_check(nullptr, nullptr, &err)) {
        std::fprintf(stderr, "GStreamer cannot start (%s); running without a camera.\n",
                     errorText(err, "unknown error").c_str());
        g_clear_error(&err);
        return nullptr;
    }

    std::string error;
    const char* description = std::getenv("PARTICLES_VIDEO_SOURCE");
    if (description && *description) {
        std::string label = "Video source \"" + printableExcerpt(description) + "\"";
        std::unique_ptr<CapturePipeline> pipeline = CapturePipeline::launch(description, width, height, &error);
        if (!pipeline)
            return GstFrameSource::launchTestPatternInstead(label + " failed: " + error, width, height);
        return new GstFrameSource(std::move(pipeline), label, true, width, height);
    }

    GstFrameSource* camera = launchFirstCamera(width, height, &error);
    if (camera)
        return camera;
    return GstFrameSource::launchTestPatternInstead(error.empty() ? "No camera found" : error, width,
                                                    height);
}
