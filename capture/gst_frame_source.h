#pragma once

#include <gst/gst.h>

#include <chrono>
#include <future>
#include <string>

#include "frame_source.h"

// A GStreamer pipeline that ends in an appsink holding only the newest frame,
// already scaled and converted to width x height BGR.
class GstFrameSource : public FrameSource {
public:
    // Starts "description ! <tail>" without waiting for it to play. When
    // GStreamer cannot build the pipeline returns null and puts its message
    // into *error; failures to start come later, on the bus.
    static GstFrameSource* launch(const std::string& description, int width, int height,
                                  std::string* error);

    // Starts source ! <between> ! <tail>; takes ownership of source.
    static GstFrameSource* launchElement(GstElement* source, const std::string& between, int width,
                                         int height, std::string* error);

    // Starts the moving test pattern and says "<reason>; showing a test pattern
    // instead."; when not even that can run, says so in that one line instead
    // and returns null.
    static GstFrameSource* launchTestPatternInstead(const std::string& reason, int width,
                                                    int height);

    ~GstFrameSource() override;

    bool copyNewestFrame(unsigned char* buffer, int* bytes) override;
    void stop() override;

    // What the user is told about when this source fails, e.g. "Video source \"...\"".
    std::string label;
    // While true, a failure before the first frame switches to the test pattern.
    bool fallBackOnFailure = false;

    // Frames handed out so far.
    long framesCopied = 0;

    // The appsink, for measuring tools; owned by the source.
    GstElement* appSink() const { return sink; }

    // How long a source may show nothing before the user is told, and how long
    // stopping may take before the source is left behind.
    static constexpr std::chrono::seconds silenceBeforeNotice{5};
    static constexpr std::chrono::milliseconds stopTimeout{1000};

private:
    GstFrameSource() {}
    // Starts pipeline without waiting for it; failures show on the bus.
    static GstFrameSource* start(GstElement* pipeline, int width, int height);
    void drainBus();
    // Reports a failure once: before the first frame it may switch to the test
    // pattern, later the last frame stays.
    void fail(const std::string& why);
    void replaceWithTestPattern(const std::string& reason);
    void release();

    GstElement* pipeline = nullptr;
    GstElement* sink = nullptr;
    GstBus* bus = nullptr;
    int width = 0;
    int height = 0;
    bool running = false;
    bool stopped = false;
    // The state change asked last; the next one waits for it.
    std::shared_future<void> lastChange;
    std::chrono::steady_clock::time_point startedAt;
    bool silenceReported = false;
};

// GStreamer's error text, fit for one line; otherwise when there is none.
std::string errorText(GError* err, const char* otherwise);

// The tail every source feeds: scale first, then convert (the cheaper order).
std::string frameTail(int width, int height);
