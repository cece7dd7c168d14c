#include "gst_frame_source.h"

#include <gst/app/gstappsink.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/video.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "message_text.h"

// The moving picture shown when there is no usable source.
static const char* const testPatternSource = "videotestsrc is-live=true pattern=ball";

static const char* const testPatternLabel = "The test pattern";

// Starts the test pattern in place of a failed source and says so in one line.
static std::unique_ptr<CapturePipeline> startTestPattern(const std::string& reason, int width,
                                                         int height)
{
    std::string error;
    std::unique_ptr<CapturePipeline> pipeline =
        CapturePipeline::launch(testPatternSource, width, height, &error);
    if (pipeline)
        std::fprintf(stderr, "%s; showing a test pattern instead.\n", reason.c_str());
    else
        std::fprintf(stderr, "%s; no test pattern either (%s): running without a picture.\n",
                     reason.c_str(), error.c_str());
    return pipeline;
}

GstFrameSource::GstFrameSource(std::unique_ptr<CapturePipeline> pipeline, std::string label,
                               bool fallBackOnFailure, int width, int height,
                               std::function<bool()> deviceGone)
    : pipeline(std::move(pipeline)),
      label(std::move(label)),
      fallBackOnFailure(fallBackOnFailure),
      width(width),
      height(height),
      running(this->pipeline != nullptr),
      startedAt(std::chrono::steady_clock::now()),
      deviceGone(std::move(deviceGone))
{
}

GstFrameSource* GstFrameSource::launchTestPatternInstead(const std::string& reason, int width,
                                                         int height)
{
    std::unique_ptr<CapturePipeline> pipeline = startTestPattern(reason, width, height);
    if (!pipeline)
        return nullptr;
    return new GstFrameSource(std::move(pipeline), testPatternLabel, false, width, height);
}

void GstFrameSource::stop()
{
    // A source blocked in the kernel may never let go; the program must still end.
    if (pipeline && !pipeline->stop())
        std::fprintf(stderr, "%s does not stop; leaving it behind.\n", label.c_str());
    running = false;
}

void GstFrameSource::fail(const std::string& why)
{
    if (fallBackOnFailure && framesCopied == 0) {
        // This object stays the grabber's source; only its pipeline changes.
        stop();
        pipeline = startTestPattern(label + " failed: " + why, width, height);
        label = testPatternLabel;
        fallBackOnFailure = false;
        running = pipeline != nullptr;
        startedAt = std::chrono::steady_clock::now();
    } else {
        // An unplugged camera fails with GStreamer's words for the failed
        // call ("Failed to allocate a buffer"); udev may say it is gone a
        // moment later, so the line waits for that, briefly.
        stop();
        stopReason = why;
        stoppedAt = std::chrono::steady_clock::now();
        reportStop();
    }
}

void GstFrameSource::reportStop()
{
    if (stopReason.empty())
        return;
    if (deviceGone && deviceGone()) {
        std::fprintf(stderr, "%s was unplugged; keeping the last frame.\n", label.c_str());
    } else if (!deviceGone || std::chrono::steady_clock::now() - stoppedAt > unplugGrace) {
        std::fprintf(stderr, "%s stopped: %s; keeping the last frame.\n", label.c_str(),
                     stopReason.c_str());
    } else {
        return;
    }
    stopReason.clear();
}

void GstFrameSource::drainBus()
{
    // Every message is popped, so nothing piles up without a main loop.
    while (GstMessage* message = gst_bus_pop(pipeline->bus())) {
        std::string failure;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            if (framesCopied == 0) {
                // Looping a source that never shows a picture would spin for ever.
                failure = "it ended before its first picture";
            } else {
                pipeline->rewind();  // a clip loops at its end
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
    reportStop();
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

    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline->sink()), 0);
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
