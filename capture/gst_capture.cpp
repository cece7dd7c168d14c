// The platform's frame source: a GStreamer pipeline on PARTICLES_VIDEO_SOURCE,
// else the first camera, else a moving test pattern.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame_source.h"
#include "gst_camera.h"
#include "gst_frame_source.h"

// Labels the test pattern for later messages; when even it cannot start, reports why and returns
// null.
static GstFrameSource* launchTestPattern(int width, int height)
{
    std::string error;
    GstFrameSource* source = GstFrameSource::launch(testPatternSource, width, height, &error);
    if (!source)
        std::fprintf(stderr, "The test pattern cannot start either: %s\n", error.c_str());
    else
        source->label = "The test pattern";
    return source;
}

FrameSource* buildCaptureGraph(int width, int height)
{
    GError* err = nullptr;
    // Without GStreamer, null is returned and no source of any kind is started.
    if (!gst_init_check(nullptr, nullptr, &err)) {
        std::fprintf(stderr, "GStreamer cannot start (%s); running without a camera.\n",
                     err ? err->message : "unknown error");
        g_clear_error(&err);
        return nullptr;
    }

    std::string error;
    const char* description = std::getenv("PARTICLES_VIDEO_SOURCE");
    // An empty variable counts as unset, so the camera is tried instead.
    if (description && *description) {
        std::string label = std::string("Video source \"") + description + "\"";
        GstFrameSource* source = GstFrameSource::launch(description, width, height, &error);
        if (source) {
            source->label = label;
            source->fallBackOnFailure = true;
            return source;
        }
        std::fprintf(stderr, "%s failed: %s; showing a test pattern instead.\n", label.c_str(),
                     error.c_str());
        // A description that cannot be built goes straight to the test pattern; no camera is
        // tried.
        return launchTestPattern(width, height);
    }

    bool found = false;
    GstFrameSource* camera = launchFirstCamera(width, height, &found, &error);
    if (camera)
        return camera;
    // found chooses between the camera's own failure text and the plain no-camera notice.
    if (found)
        std::fprintf(stderr, "%s; showing a test pattern instead.\n", error.c_str());
    else
        std::fprintf(stderr, "No camera found; showing a test pattern instead.\n");
    return launchTestPattern(width, height);
}
