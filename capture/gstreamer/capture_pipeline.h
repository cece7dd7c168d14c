#pragma once

#include <gst/gst.h>

#include <future>
#include <memory>
#include <string>

// One GStreamer pipeline that ends in an appsink holding only the newest
// frame, already cropped to 4:3 around its centre (the shared rule,
// capture/camera_mode.h, whatever size the source turns out to give), scaled
// and converted to width x height BGR. It owns the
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

    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // Stops the streaming threads and returns once they have stopped, after
    // any state change still under way (a source blocked in the kernel may
    // never let go: callers that cannot wait call this on a thread aside).
    void stopStreaming();
    // Plays a finished source again from its start.
    void playFromStart();

    GstElement* sink() const { return sinkElement; }
    GstBus* bus() const { return messages; }

private:
    explicit CapturePipeline(GstElement* pipeline);

    GstElement* pipeline;
    GstElement* sinkElement;
    GstBus* messages;
    // The state change asked last; the next one waits for it.
    std::shared_future<void> lastChange;
    bool stopped = false;
};

// The tail every pipeline feeds: the 4:3 crop, then scale, then convert (the
// cheaper order).
std::string frameTail(int width, int height);

// GStreamer's words in err; otherwise when there are none.
std::string errorDetail(GError* err, const char* otherwise);
