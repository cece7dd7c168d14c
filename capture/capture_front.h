#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "capture_backend.h"
#include "frame_source.h"
#include "test_pattern.h"

// The one capture front: a backend's frames and events in, the frames the
// sampler gets and the lines the user reads out, the same on every platform.
//   - No source, or a failure before the first picture (an end included):
//     one line "...; showing a test pattern instead." and the test pattern.
//   - A clip that ends after its first picture plays again from its start.
//   - A failure later: "... stopped: <why>; keeping the last frame."; an
//     unplugged camera: "... was unplugged; keeping the last frame."
//   - Open for 5 s without a picture: "... has shown no picture yet; still
//     waiting for it.", once.
//   - Stopping never blocks the exit: the backend stops on a thread of its
//     own, and one that has not stopped within stopLimit is left behind with
//     "... does not stop; leaving it behind."
// The words are capture/capture_lines.cpp's.
class CaptureFront : public FrameSource {
public:
    typedef std::function<double()> Clock;  // seconds, from any start

    // backend may be null: source and failure then say which and why.
    CaptureFront(std::unique_ptr<CaptureBackend> backend, const CaptureSource& source,
                 const CaptureTrouble& failure, int width, int height, Clock clock = steadySeconds);
    ~CaptureFront() override;

    bool copyNewestFrame(unsigned char* buffer, int* bytes) override;
    void stop() override;

    static constexpr double silenceBeforeNotice = 5.0;
    static constexpr std::chrono::milliseconds stopLimit{1000};
    static double steadySeconds();

    // What the user sees now.
    bool showingTestPattern() const { return pattern != nullptr; }

private:
    void handle(CaptureEvent event, const CaptureTrouble& trouble);
    // The source is gone: before its first picture the test pattern takes
    // over, after it the last frame stays. line says so.
    void giveUp(const std::string& line, const std::string& kind);
    void letGoOfBackend();

    std::unique_ptr<CaptureBackend> backend;
    std::unique_ptr<TestPatternSource> pattern;
    int width, height;
    Clock clock;
    bool pictureShown = false;  // the source has given at least one frame
    bool open = false;
    double openedAt = 0;
    bool silenceSaid = false;
};
