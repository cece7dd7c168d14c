#pragma once

#include <gst/gst.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

// One GStreamer pipeline that ends in an appsink holding only the newest
// frame, already scaled and converted to width x height BGR. It owns the
// pipeline, its sink and its bus, and lets go of all three together. Its
// state changes run on a thread of their own, so a source that blocks in them
// (a FIFO opens only when a writer comes) never stalls the caller.
class CapturePipeline {
public:
    // Builds "description ! <tail>" and starts it without waiting for it to
    // play. Null when GStreamer cannot build it, with its message in *error;
    // failures to start come later, on the bus.
    static std::unique_ptr<CapturePipeline> launch(const std::string& description, int width,
                                                   int height, std::string* error);

    // The same for source ! <between> ! <tail>; takes ownership of source.
    static std::unique_ptr<CapturePipeline> launchElement(GstElement* source,
                                                          const std::string& between, int width,
                                                          int height, std::string* error);

    // How long stopping may take before the pipeline is left to its threads.
    static constexpr std::chrono::milliseconds stopTimeout{1000};

    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // Stops the streaming threads; false when they did not stop in time (a
    // source blocked in the kernel may never let go).
    bool stop();
    // Plays a finished source again from its start.
    void rewind();

    GstElement* sink() const { return appSink; }
    GstBus* bus() const { return messages; }

private:
    explicit CapturePipeline(GstElement* pipeline);

    GstElement* pipeline;
    GstElement* appSink;
    GstBus* messages;
    // The state change asked last; the next one waits for it.
    std::shared_future<void> lastChange;
    bool stopped = false;
};

// The tail every pipeline feeds: scale first, then convert (the cheaper order).
std::string frameTail(int width, int height);

// GStreamer's error text, fit for one line; otherwise when there is none.
std::string errorText(GError* err, const char* otherwise);
