#include "gst_frame_source.h"

#include "message_text.h"

#include <gst/app/gstappsink.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/video.h>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

// The moving picture shown when there is no usable source.
static const char* const testPatternSource = "videotestsrc is-live=true pattern=ball";

std::string errorText(GError* err, const char* otherwise)
{
    return printableExcerpt(err ? err->message : otherwise, 200);
}

std::string frameTail(int width, int height)
{
    return "videoscale add-borders=false ! videoconvert ! video/x-raw,format=BGR,width=" +
           std::to_string(width) + ",height=" + std::to_string(height) +
           " ! appsink name=particles_sink max-buffers=1 drop=true";
}

// Runs the pipeline's state changes on a thread of their own: a source can
// block in them for ever (a FIFO opens only when a writer comes), and the main
// loop must go on drawing and reading input meanwhile. The thread holds its
// own reference; the result arrives through the future.
static std::shared_future<void> changeStateAside(GstElement* pipeline, GstState target,
                                                 std::shared_future<void> after)
{
    std::promise<void> done;
    std::shared_future<void> result = done.get_future().share();
    gst_object_ref(pipeline);
    std::thread([pipeline, target, after, done = std::move(done)]() mutable {
        if (after.valid())
            after.wait();  // one change after the other, in the order asked
        if (target == GST_STATE_PLAYING) {
            // A live source answers NO_PREROLL and must not be synchronised (it
            // would only add latency); a file plays at its own speed.
            GstStateChangeReturn ret = gst_element_set_state(pipeline, GST_STATE_PAUSED);
            if (ret != GST_STATE_CHANGE_FAILURE) {
                GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "particles_sink");
                g_object_set(sink, "sync", ret == GST_STATE_CHANGE_NO_PREROLL ? FALSE : TRUE, nullptr);
                gst_object_unref(sink);
                ret = gst_element_set_state(pipeline, GST_STATE_PLAYING);
            }
            if (ret == GST_STATE_CHANGE_FAILURE) {
                // Most elements say why on the bus first; this covers the rest.
                GError* err = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE,
                                                  "the pipeline did not start");
                gst_element_post_message(pipeline,
                                         gst_message_new_error(GST_OBJECT(pipeline), err, nullptr));
                g_error_free(err);
            }
        } else {
            gst_element_set_state(pipeline, target);
        }
        gst_object_unref(pipeline);
        done.set_value();
    }).detach();
    return result;
}

GstFrameSource* GstFrameSource::start(GstElement* pipeline, int width, int height)
{
    GstFrameSource* source = new GstFrameSource;
    source->pipeline = pipeline;
    source->sink = gst_bin_get_by_name(GST_BIN(pipeline), "particles_sink");
    source->bus = gst_element_get_bus(pipeline);
    source->width = width;
    source->height = height;
    source->startedAt = std::chrono::steady_clock::now();
    // Failures to start arrive on the bus, like every later failure.
    source->lastChange = changeStateAside(pipeline, GST_STATE_PLAYING, {});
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
        *error = errorText(err, "cannot build the pipeline");
        g_clear_error(&err);
        return nullptr;
    }
    return start(pipeline, width, height);
}

GstFrameSource* GstFrameSource::launchElement(GstElement* element, const std::string& between,
                                              int width, int height, std::string* error)
{
    std::string rest = (between.empty() ? "" : between + " ! ") + frameTail(width, height);
    GError* err = nullptr;
    GstElement* bin = gst_parse_bin_from_description_full(rest.c_str(), TRUE, nullptr,
                                                          GST_PARSE_FLAG_FATAL_ERRORS, &err);
    if (!bin) {
        *error = errorText(err, "cannot build the pipeline");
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
    return start(pipeline, width, height);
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
    lastChange = {};
    running = false;
    stopped = false;
}

GstFrameSource::~GstFrameSource()
{
    release();
}

void GstFrameSource::stop()
{
    // Waits for the streaming threads to finish, but not for ever: a source
    // blocked in the kernel may never let go, and the program must still end.
    if (pipeline && !stopped) {
        lastChange = changeStateAside(pipeline, GST_STATE_NULL, lastChange);
        if (lastChange.wait_for(stopTimeout) != std::future_status::ready)
            std::fprintf(stderr, "%s does not stop; leaving it behind.\n", label.c_str());
        stopped = true;
    }
    running = false;
}

GstFrameSource* GstFrameSource::launchTestPatternInstead(const std::string& reason, int width,
                                                         int height)
{
    std::string error;
    GstFrameSource* source = launch(testPatternSource, width, height, &error);
    if (!source) {
        std::fprintf(stderr, "%s; no test pattern either (%s): running without a picture.\n",
                     reason.c_str(), error.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "%s; showing a test pattern instead.\n", reason.c_str());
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
    std::swap(lastChange, fallback->lastChange);
    startedAt = fallback->startedAt;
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
            failure = errorText(err, "unknown error");
            g_clear_error(&err);
            break;
        }
        case GST_MESSAGE_ELEMENT:
            // decodebin reports a stream it has no decoder for here, not as an error.
            if (gst_is_missing_plugin_message(message)) {
                gchar* what = gst_missing_plugin_message_get_description(message);
                failure = "Your GStreamer installation is missing a plug-in: " +
                          printableExcerpt(what ? what : "unknown");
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
    if (framesCopied == 0 && !silenceReported &&
        std::chrono::steady_clock::now() - startedAt > silenceBeforeNotice) {
        // Some sources wait without failing (an appsrc, a network source with
        // no sender): say so once, and keep waiting.
        std::fprintf(stderr, "%s has shown no picture yet; still waiting for it.\n", label.c_str());
        silenceReported = true;
    }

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
