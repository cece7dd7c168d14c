#pragma once

#include <gst/gst.h>
#include <string>

#include "frame_source.h"

// A GStreamer pipeline that ends in an appsink holding only the newest frame,
// already scaled and converted to width x height BGR.
class GstFrameSource : public FrameSource {
public:
    // Starts "description ! <tail>". On failure returns null and puts
    // GStreamer's message into *error.
    static GstFrameSource* launch(const std::string& description, int width, int height,
                                  std::string* error);

    // Starts source ! <between> ! <tail>; takes ownership of source.
    static GstFrameSource* launchElement(GstElement* source, const std::string& between, int width,
                                         int height, std::string* error);

    // Says "<reason>; showing a test pattern instead." and starts the moving
    // test pattern; null (with one more line) when not even that can run.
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

private:
    GstFrameSource() {}
    static GstFrameSource* start(GstElement* pipeline, int width, int height, std::string* error);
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
};

// The tail every source feeds: scale first, then convert (the cheaper order).
std::string frameTail(int width, int height);
