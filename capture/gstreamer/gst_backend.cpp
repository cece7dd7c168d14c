#include "gst_backend.h"

#include <gst/app/gstappsink.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/video.h>

#include <cstring>
#include <utility>

#include "message_text.h"

GstBackend::GstBackend(std::unique_ptr<CapturePipeline> pipeline, std::string label, int width,
                       int height, std::function<bool()> deviceGone)
    : pipeline(std::move(pipeline)), width(width), height(height), deviceGone(std::move(deviceGone))
{
    this->label = std::move(label);
}

// The bus's next message that matters, as an event.
static CaptureEvent nextBusEvent(GstBus* bus, std::string* why)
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
            *why = errorText(err, "unknown error");
            g_clear_error(&err);
            event = CaptureEvent::failed;
            break;
        }
        case GST_MESSAGE_ELEMENT:
            // decodebin reports a stream it has no decoder for here, not as an error.
            if (gst_is_missing_plugin_message(message)) {
                gchar* what = gst_missing_plugin_message_get_description(message);
                *why = "Your GStreamer installation is missing a plug-in: " + printableExcerpt(what ? what : "unknown");
                g_free(what);
                event = CaptureEvent::failed;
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

CaptureEvent GstBackend::poll(std::string* why)
{
    if (!openSaid) {
        openSaid = true;
        return CaptureEvent::opened;
    }
    if (failure.empty()) {
        const CaptureEvent event = nextBusEvent(pipeline->bus(), &failure);
        if (event != CaptureEvent::failed)
            return event;
        failedAt = std::chrono::steady_clock::now();
    }
    // An unplugged camera fails with GStreamer's words for the failed call
    // ("Failed to allocate a buffer"); udev may say it is gone a moment
    // later, so a device's failure waits for that, briefly.
    if (deviceGone && deviceGone())
        return CaptureEvent::unplugged;
    if (deviceGone && std::chrono::steady_clock::now() - failedAt <= unplugGrace)
        return CaptureEvent::none;
    *why = failure;
    return CaptureEvent::failed;
}

bool GstBackend::copyNewestFrame(unsigned char* buffer, int* bytes)
{
    const int rowBytes = width * 3;
    const int frameSize = rowBytes * height;
    if (*bytes < frameSize || !failure.empty())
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
