#pragma once

#include <gst/gst.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "capture_pipeline.h"
#include "capture/frame_source.h"

// A frame source on a GStreamer pipeline (capture/gstreamer/capture_pipeline.h) that
// reports its failures, each once, in words that name it.
class GstFrameSource : public FrameSource {
public:
    // Takes over a started pipeline. label names the source in messages, e.g.
    // "Video source \"...\""; with fallBackOnFailure a failure before the first
    // frame switches to the moving test pattern (later ones keep the last frame).
    // deviceGone, where given, tells whether the source's device has been
    // unplugged, so that a failure it causes is told as that.
    GstFrameSource(std::unique_ptr<CapturePipeline> pipeline, std::string label,
                   bool fallBackOnFailure, int width, int height,
                   std::function<bool()> deviceGone = {});

    // Starts the moving test pattern and says "<reason>; showing a test pattern
    // instead."; when not even that can run, says so in that one line instead
    // and returns null.
    static GstFrameSource* launchTestPatternInstead(const std::string& reason, int width,
                                                    int height);

    bool copyNewestFrame(unsigned char* buffer, int* bytes) override;
    void stop() override;

    // How long a source may show nothing before the user is told, and how
    // long after a device's failure its unplugging may still be heard of.
    static constexpr std::chrono::seconds silenceBeforeNotice{5};
    static constexpr std::chrono::milliseconds unplugGrace{1000};

    // Frames handed out so far.
    long framesCopied = 0;

    // The appsink, for measuring tools; owned by the source.
    GstElement* appSink() const { return pipeline ? pipeline->sink() : nullptr; }

private:
    void drainBus();
    // Reports a failure once: before the first frame it may switch to the test
    // pattern, later the last frame stays.
    void fail(const std::string& why);
    // Says why a running device stopped, once its unplugging is known or the
    // grace has passed.
    void reportStop();

    std::unique_ptr<CapturePipeline> pipeline;
    std::string label;
    bool fallBackOnFailure;
    int width;
    int height;
    bool running;
    std::chrono::steady_clock::time_point startedAt;
    bool silenceReported = false;
    std::function<bool()> deviceGone;
    std::string stopReason;  // a failure not yet told
    std::chrono::steady_clock::time_point stoppedAt;
};
