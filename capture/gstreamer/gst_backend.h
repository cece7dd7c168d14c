#pragma once

#include <gst/gst.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "capture_pipeline.h"
#include "capture/capture_backend.h"

// A capture backend on a GStreamer pipeline (capture_pipeline.h): the newest
// frame from its appsink, the bus's end, errors and missing plug-ins as events.
class GstBackend : public CaptureBackend {
public:
    // Takes over a started pipeline on source. deviceGone, where given,
    // tells whether the source's device has been unplugged.
    GstBackend(std::unique_ptr<CapturePipeline> pipeline, CaptureSource source, int width, int height,
               std::function<bool()> deviceGone = {});

    CaptureEvent poll(CaptureTrouble* trouble) override;
    bool copyNewestFrame(unsigned char* buffer, int* bytes) override;
    void rewind() override { pipeline->playFromStart(); }
    void stop() override { pipeline->stopStreaming(); }

    // How long after a device's failure its unplugging may still be heard of.
    static constexpr std::chrono::milliseconds unplugGrace{1000};

    // Frames handed out so far, and the appsink, for measuring tools.
    long framesCopied = 0;
    GstElement* appSink() const { return pipeline->sink(); }

private:
    std::unique_ptr<CapturePipeline> pipeline;
    int width;
    int height;
    bool openSaid = false;
    std::function<bool()> deviceGone;
    CaptureTrouble failure;  // a device's failure, held while udev may still report it gone
    std::chrono::steady_clock::time_point failedAt;
};
