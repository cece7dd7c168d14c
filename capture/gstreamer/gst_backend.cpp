#include "gst_backend.h"

#include <gst/app/gstappsink.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/video.h>

#include <cstring>
#include <utility>

GstBackend::GstBackend(std::unique_ptr<CapturePipeline> pipeline, CaptureSource source, int width,
                       int height, std::function<bool()> deviceGone)
    : pipeline(std::move(pipeline)), width(width), height(height), deviceGone(std::move(deviceGone))
{
    this->source = std::move(source);
}

// The bus's next message that matters, as an event.
static CaptureEvent nextBusEvent(GstBus* bus, CaptureTrouble* trouble)
{
    // Every message is popped, so nothing piles up without a main loop.
    while (GstMessage* message = gst_bus_pop(bus)) {
        CaptureEvent event = CaptureEvent::none;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            event = CaptureEvent::ended;
            break;
        case GST_MESSAGE_ERROR: {
            GError* err = nullptr;
            gst_message_parse_error(message, &err, nullptr);
            const bool busy = err && err->domain == GST_RESOURCE_ERROR && err->code == GST_RESOURCE_ERROR_BUSY;
            trouble->problem = busy ? CaptureProblem::held : CaptureProblem::failed;
            trouble->detail = errorDetail(err, "");
            g_clear_error(&err);
            event = CaptureEvent::trouble;
            break;
        }
        case GST_MESSAGE_ELEMENT:
            // decodebin reports a stream it has no decoder for here, not as an error.
            if (gst_is_missing_plugin_message(message)) {
                gchar* what = gst_missing_plugin_message_get_description(message);
                trouble->problem = CaptureProblem::notPlayable;
                trouble->detail = std::string("no plug-in for ") + (what ? what : "its format");
                g_free(what);
                event = CaptureEvent::trouble;
            }
            break;
        default:
            break;
        }
        gst_message_unref(message);
        if (event != CaptureEvent::none)
            return event;
    }
    return CaptureEvent::none;
}

CaptureEvent GstBackend::poll(CaptureTrouble* trouble)
{
    if (!openSaid) {
        openSaid = true;
        return CaptureEvent::opened;
    }
    if (failure.problem == CaptureProblem::none) {
        const CaptureEvent event = nextBusEvent(pipeline->bus(), &failure);
        if (event != CaptureEvent::trouble)
            return event;
        failedAt = std::chrono::steady_clock::now();
    }
    // An unplugged camera fails with GStreamer's words for the failed call
    // ("Failed to allocate a buffer"); udev may say it is gone a moment
    // later, so a device's failure waits for that, briefly.
    if (deviceGone && deviceGone()) {
        trouble->problem = CaptureProblem::unplugged;
        return CaptureEvent::trouble;
    }
    if (deviceGone && std::chrono::steady_clock::now() - failedAt <= unplugGrace)
        return CaptureEvent::none;
    *trouble = failure;
    return CaptureEvent::trouble;
}

bool GstBackend::copyNewestFrame(unsigned char* buffer, int* bytes)
{
    const int rowBytes = width * 3;
    const int frameSize = rowBytes * height;
    if (*bytes < frameSize || failure.problem != CaptureProblem::none)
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
