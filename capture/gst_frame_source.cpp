#include "gst_frame_source.h"

#include <gst/app/gstappsink.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/video.h>
#include <cstdio>
#include <cstring>
#include <utility>

// The moving picture shown when there is no usable source.
static const char* const testPatternSource = "videotestsrc is-live=true pattern=ball";

std::string frameTail(int width, int height)
{
    return "videoscale add-borders=false ! videoconvert ! video/x-raw,format=BGR,width=" +
           std::to_string(width) + ",height=" + std::to_string(height) +
           " ! appsink name=particles_sink max-buffers=1 drop=true";
}

// Takes the text of the first error waiting on the bus, if any.
static bool popError(GstBus* bus, std::string* error)
{
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    if (!message)
        return false;
    GError* err = nullptr;
    gst_message_parse_error(message, &err, nullptr);
    *error = err ? err->message : "unknown error";
    g_clear_error(&err);
    gst_message_unref(message);
    return true;
}

GstFrameSource* GstFrameSource::start(GstElement* pipeline, int width, int height,
                                      std::string* error)
{
    GstFrameSource* source = new GstFrameSource;
    source->pipeline = pipeline;
    source->sink = gst_bin_get_by_name(GST_BIN(pipeline), "particles_sink");
    source->bus = gst_element_get_bus(pipeline);
    source->width = width;
    source->height = height;

    // A live source answers NO_PREROLL and must not be synchronised (it would
    // only add latency); a file plays at its own speed.
    GstStateChangeReturn ret = gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (ret != GST_STATE_CHANGE_FAILURE) {
        g_object_set(source->sink, "sync", ret == GST_STATE_CHANGE_NO_PREROLL ? FALSE : TRUE,
                     nullptr);
        ret = gst_element_set_state(pipeline, GST_STATE_PLAYING);
    }
    if (ret == GST_STATE_CHANGE_FAILURE) {
        if (!popError(source->bus, error))
            *error = "the pipeline did not start";
        delete source;
        return nullptr;
    }
    source->running = true;
    return source;
}

GstFrameSource* GstFrameSource::launch(const std::string& description, int width, int height,
                                       std::string* error)
{
    std::string full = description + " ! " + frameTail(width, height);
    GError* err = nullptr;
    GstElement* pipeline =
        gst_parse_launch_full(full.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &err);
    if (!pipeline) {
        *error = err ? err->message : "cannot build the pipeline";
        g_clear_error(&err);
        return nullptr;
    }
    return start(pipeline, width, height, error);
}

GstFrameSource* GstFrameSource::launchElement(GstElement* element, const std::string& between,
                                              int width, int height, std::string* error)
{
    std::string rest = (between.empty() ? "" : between + " ! ") + frameTail(width, height);
    GError* err = nullptr;
    GstElement* bin = gst_parse_bin_from_description_full(rest.c_str(), TRUE, nullptr,
                                                          GST_PARSE_FLAG_FATAL_ERRORS, &err);
    if (!bin) {
        *error = err ? err->message : "cannot build the pipeline";
        g_clear_error(&err);
        gst_object_unref(gst_object_ref_sink(element));
        return nullptr;
    }
    GstElement* pipeline = gst_pipeline_new("particles_capture");
    gst_bin_add_many(GST_BIN(pipeline), element, bin, nullptr);
    if (!gst_element_link(element, bin)) {
        *error = "the camera cannot deliver a usable picture";
        gst_object_unref(pipeline);
        return nullptr;
    }
    return start(pipeline, width, height, error);
}

void GstFrameSource::release()
{
    stop();
    if (sink)
        gst_object_unref(sink);
    if (bus)
        gst_object_unref(bus);
    if (pipeline)
        gst_object_unref(pipeline);
    pipeline = sink = nullptr;
    bus = nullptr;
    running = false;
}

GstFrameSource::~GstFrameSource()
{
    release();
}

void GstFrameSource::stop()
{
    // Waits for the streaming threads to finish.
    if (pipeline)
        gst_element_set_state(pipeline, GST_STATE_NULL);
    running = false;
}

GstFrameSource* GstFrameSource::launchTestPatternInstead(const std::string& reason, int width,
                                                         int height)
{
    std::fprintf(stderr, "%s; showing a test pattern instead.\n", reason.c_str());
    std::string error;
    GstFrameSource* source = launch(testPatternSource, width, height, &error);
    if (!source) {
        std::fprintf(stderr, "The test pattern cannot start either: %s\n", error.c_str());
        return nullptr;
    }
    source->label = "The test pattern";
    return source;
}

void GstFrameSource::replaceWithTestPattern(const std::string& reason)
{
    release();
    GstFrameSource* fallback = launchTestPatternInstead(reason, width, height);
    if (!fallback)
        return;
    // Take over the fallback's pipeline; this object stays the grabber's source.
    std::swap(pipeline, fallback->pipeline);
    std::swap(sink, fallback->sink);
    std::swap(bus, fallback->bus);
    running = true;
    label = fallback->label;
    fallBackOnFailure = false;
    delete fallback;
}

void GstFrameSource::fail(const std::string& why)
{
    if (fallBackOnFailure && framesCopied == 0) {
        replaceWithTestPattern(label + " failed: " + why);
    } else {
        std::fprintf(stderr, "%s stopped: %s; keeping the last frame.\n", label.c_str(), why.c_str());
        stop();
    }
}

void GstFrameSource::drainBus()
{
    // Every message is popped, so nothing piles up without a main loop.
    while (GstMessage* message = gst_bus_pop(bus)) {
        std::string failure;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            if (framesCopied == 0) {
                // Looping a source that never shows a picture would spin for ever.
                failure = "it ended before its first picture";
            } else if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0)) {
                // A clip loops at its end; a source that cannot seek starts again.
                gst_element_set_state(pipeline, GST_STATE_READY);
                gst_element_set_state(pipeline, GST_STATE_PLAYING);
            }
            break;
        case GST_MESSAGE_ERROR: {
            GError* err = nullptr;
            gst_message_parse_error(message, &err, nullptr);
            failure = err ? err->message : "unknown error";
            g_clear_error(&err);
            break;
        }
        case GST_MESSAGE_ELEMENT:
            // decodebin reports a stream it has no decoder for here, not as an error.
            if (gst_is_missing_plugin_message(message)) {
                gchar* what = gst_missing_plugin_message_get_description(message);
                failure = std::string("Your GStreamer installation is missing a plug-in: ") +
                          (what ? what : "unknown");
                g_free(what);
            }
            break;
        default:
            break;
        }
        gst_message_unref(message);
        if (!failure.empty()) {
            fail(failure);
            return;
        }
    }
}

bool GstFrameSource::copyNewestFrame(unsigned char* buffer, int* bytes)
{
    if (!running)
        return false;
    drainBus();
    if (!running)
        return false;

    const int rowBytes = width * 3;
    const int frameSize = rowBytes * height;
    if (*bytes < frameSize)
        return false;

    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0);
    if (!sample)
        return false;

    bool copied = false;
    GstVideoInfo info;
    GstVideoFrame frame;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        GST_VIDEO_INFO_WIDTH(&info) == width && GST_VIDEO_INFO_HEIGHT(&info) == height &&
        gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        const unsigned char* pixels = static_cast<const unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        // GStreamer frames are top-down; ours start with the bottom row.
        for (int r = 0; r < height; ++r)
            std::memcpy(buffer + r * rowBytes, pixels + (height - 1 - r) * stride, rowBytes);
        gst_video_frame_unmap(&frame);
        *bytes = frameSize;
        ++framesCopied;
        copied = true;
    }
    gst_sample_unref(sample);
    return copied;
}
