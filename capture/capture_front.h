#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera_watcher.h"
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
//   - Cameras that come and go (a watcher's facts): with no camera running
//     (none at start, or its own unplugged), the first camera that arrives
//     is taken, in the mode the shared rules choose: "Camera "X" is back."
//     for the one that was lost, else "Camera "X" found; showing it instead
//     of the test pattern." (or "... of the last frame."). A file or a
//     description the user named is never replaced; a camera the user named
//     is the only one waited for. A camera that comes and goes more than
//     changesPerMinute times a minute is said to do so once, then not again
//     until it has kept still for a minute.
//   - Stopping never blocks the exit: the backend stops on a thread of its
//     own, and one that has not stopped within stopLimit is left behind with
//     "... does not stop; leaving it behind."
// The words are capture/capture_lines.cpp's.
class CaptureFront : public FrameSource {
public:
    typedef std::function<double()> Clock;  // seconds, from any start

    // backend may be null: source and failure then say which and why.
    // watcher may be null: the source is then never replaced.
    CaptureFront(std::unique_ptr<CaptureBackend> backend, const CaptureSource& source,
                 const CaptureTrouble& failure, int width, int height, Clock clock = steadySeconds,
                 std::unique_ptr<CameraWatcher> watcher = nullptr);
    ~CaptureFront() override;

    bool copyNewestFrame(unsigned char* buffer, int* bytes) override;
    void stop() override;

    static constexpr double silenceBeforeNotice = 5.0;
    static constexpr int changesPerMinute = 6;
    static constexpr std::chrono::milliseconds stopLimit{1000};
    static double steadySeconds();

    // What the user sees now.
    bool showingTestPattern() const { return pattern != nullptr; }

private:
    void handle(CaptureEvent event, const CaptureTrouble& trouble);
    void follow(CameraChange change, const WatchedCamera& camera);
    void take(const WatchedCamera& camera);
    // The camera is gone: its line, then what giveUp does.
    void lose(const CaptureTrouble& trouble);
    // A camera came or went: said unless it does so too often.
    void sayChange(const std::string& line, const std::string& kind, const CaptureSource& camera);
    // The source is gone: before its first picture the test pattern takes
    // over, after it the last frame stays. line says so.
    void giveUp(const std::string& line, const std::string& kind);
    void showWithoutSource();
    // Whether a camera that arrives may take the place of what was wanted:
    // not a file or a description the user named.
    bool replaceable() const;
    void letGoOfBackend();

    std::unique_ptr<CaptureBackend> backend;
    std::unique_ptr<TestPatternSource> pattern;
    std::unique_ptr<CameraWatcher> watcher;
    CaptureSource wanted;  // the source the program follows: the one it opened or named
    std::string lostId;    // the camera it had, while it is gone
    std::vector<double> changes;  // when cameras came or went, this last minute
    bool quiet = false;          // too many of them: no more lines until they settle
    bool stopped = false;
    int width, height;
    Clock clock;
    bool pictureShown = false;  // a source has given at least one frame
    bool backendShown = false;  // the source now open has
    bool open = false;
    double openedAt = 0;
    bool silenceSaid = false;
};
