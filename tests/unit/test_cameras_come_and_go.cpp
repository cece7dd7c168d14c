// Cameras that come and go while the program runs: the capture front's
// decisions, driven by a fake watcher (the facts a platform reports) and
// fake cameras, on a clock the test moves. Every platform's watcher reports
// the same facts, so the rules and the lines are tested here once.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "capture/camera_changes.h"
#include "capture/capture_front.h"

namespace {

// FakeCamera fills and reports exactly this many bytes per picture, and the end of each case
// counts the whole buffer against it.
const int frameSize = cameraFrameBytes;

// A camera the fake watcher knows: id "a" is "HD Webcam", "b" is "Other Cam",
// "x" is "Busy Cam", which cannot be opened.
WatchedCamera known(const std::string& id)
{
    if (id == "a")
        return {"a", "HD Webcam"};
    if (id == "b")
        return {"b", "Other Cam"};
    // Every id other than "a" and "b" lands here, so a step naming any other camera acts as the
    // one the watcher cannot open.
    return {"x", "Busy Cam"};
}

// An opened camera: says it is open, then gives the frames and the trouble
// the test hands it.
class FakeCamera : public CaptureBackend {
public:
    // The source id set here is what the loop compares with a leave step's camera to know whether
    // the front is letting go of this camera.
    explicit FakeCamera(const WatchedCamera& camera) { source = CaptureSource{SourceKind::camera, camera.name, camera.id}; }
    // Reports opened on the first poll only; after that, a pending unplug is reported once as
    // trouble, and otherwise there is nothing to report.
    CaptureEvent poll(CaptureTrouble* trouble) override
    {
        if (!openSaid) {
            openSaid = true;
            return CaptureEvent::opened;
        }
        // The flag is cleared as it is reported, so one streamUnplugged step gives the front
        // exactly one unplugged trouble.
        if (unplugged) {
            unplugged = false;
            trouble->problem = CaptureProblem::unplugged;
            return CaptureEvent::trouble;
        }
        return CaptureEvent::none;
    }
    // A frame of 0 means no new picture, so false is returned and the buffer keeps what it had;
    // otherwise every byte gets the frame value, e.g. frame 5 gives frameSize bytes of 5, which
    // the "frame 5" check counts.
    bool copyNewestFrame(unsigned char* buffer, int* bytes) override
    {
        if (!frame)
            return false;
        std::fill(buffer, buffer + frameSize, static_cast<unsigned char>(frame));
        *bytes = frameSize;
        // Clearing the frame gives each picture once, so a later pass without a picture step
        // copies nothing new.
        frame = 0;
        return true;
    }
    void rewind() override {}
    void stop() override {}
    bool stopsAtOnce() const override { return true; }  // what is tested here is which camera, not the stop

    // Set by a picture step; 0 means no picture waiting.
    int frame = 0;
    // Set by a streamUnplugged step, so the stream's own failure reaches the front before the
    // watcher says anything.
    bool unplugged = false;

private:
    bool openSaid = false;
};

// Replays the queued changes one per poll, records each poll's waiting flag and each open request,
// and refuses to open "x".
class FakeWatcher : public CameraWatcher {
public:
    CameraChange poll(WatchedCamera* camera, bool waiting) override
    {
        // Recorded before the empty check, so every poll counts, including those with nothing to
        // report; the end of each case reads this list.
        asked.push_back(waiting);
        if (changes.empty())
            return CameraChange::none;
        const auto next = changes.front();
        changes.pop_front();
        *camera = next.second;
        return next.first;
    }
    std::unique_ptr<CaptureBackend> open(const WatchedCamera& camera, int, int, CaptureTrouble* trouble) override
    {
        opened.push_back(camera.id);
        // Camera "x" yields held trouble with the detail "EBUSY" and no backend, which the front
        // turns into the "cannot be opened ... (EBUSY)" line.
        if (camera.id == "x") {
            *trouble = CaptureTrouble{CaptureProblem::held, "EBUSY"};
            return nullptr;
        }
        *latest = new FakeCamera(camera);
        return std::unique_ptr<CaptureBackend>(*latest);
    }

    // Queued by the steps and drained one change per poll, oldest first.
    std::deque<std::pair<CameraChange, WatchedCamera>> changes;
    std::vector<std::string> opened;  // ids, in order
    std::vector<bool> asked;          // whether the front was waiting, each time it asked
    FakeCamera** latest = nullptr;    // the camera the front holds now
};

// arriveUnseen queues an arrival without running a pass, so it and the next step's change reach
// the watcher in the same pass.
enum class Do { arrive, arriveUnseen, leave, streamUnplugged, picture, stop };

// One main-loop pass at time at: a change, then the pass.
struct Step {
    // The clock value set before this step's change and pass.
    double at;
    Do what;
    std::string camera = "";  // for arrive and leave
    int frame = 0;       // for picture
};

const std::string webcam = "Camera \"HD Webcam\"";
const std::string unpluggedLine = webcam + " was unplugged; keeping the last frame.";
const std::string backLine = webcam + " is back.";

// A camera unplugged and plugged back at one-second steps, times times.
std::vector<Step> flapping(int times)
{
    // The opening picture 1 gives the camera a frame, so each unplug keeps the last frame rather
    // than the test pattern. With times 10, leaves fall at 1, 3 … 19, arrivals at 2, 4 … 20, and
    // picture 9 comes at 22.
    std::vector<Step> steps = {{0, Do::picture, "", 1}};
    for (int i = 0; i < times; ++i) {
        steps.push_back({2.0 * i + 1, Do::leave, "a"});
        steps.push_back({2.0 * i + 2, Do::arrive, "a"});
    }
    steps.push_back({2.0 * times + 2, Do::picture, "", 9});
    return steps;
}

}  // namespace

TEST(CamerasComeAndGo, TheFrontTakesCamerasByTheSameRulesOnEveryPlatform)
{
    enum class Start { cameraA, none, namedDescription, namedCameraMissing };
    struct Case {
        const char* name;
        Start start;
        std::vector<Step> steps;
        std::vector<std::string> lines;
        std::vector<std::string> opened;  // what the watcher was asked to open
        std::string shows;                // "pattern" or "frame N"
    };
    // flapping(10) makes twenty changes, yet only three unplug/back pairs and one summary line are
    // expected.
    std::vector<std::string> flapLines = {unpluggedLine, backLine, unpluggedLine, backLine, unpluggedLine, backLine,
        webcam + " keeps coming and going; no more lines about it until it has kept still for a minute."};
    std::vector<Step> flapThenStill = flapping(10);
    // The leave at 200 comes 180 s after the last arrival at 20, longer than the still minute the
    // summary line names, so its unplug line is said again.
    flapThenStill.push_back({200, Do::leave, "a"});
    std::vector<std::string> flapThenStillLines = flapLines;
    flapThenStillLines.push_back(unpluggedLine);

    const std::vector<Case> cases = {
        {"unplugged and plugged in again", Start::cameraA,
         {{0, Do::picture, "", 1}, {1, Do::leave, "a"}, {2, Do::picture, "", 5}, {3, Do::arrive, "a"},
          {3.1, Do::picture, "", 2}},
         {unpluggedLine, backLine}, {"a"}, "frame 2"},
        {"the stream fails before the watcher hears of it", Start::cameraA,
         {{0, Do::picture, "", 1}, {1, Do::streamUnplugged}, {1.2, Do::leave, "a"}, {3, Do::arrive, "a"},
          {3.1, Do::picture, "", 2}},
         {unpluggedLine, backLine}, {"a"}, "frame 2"},
        {"none at start, then one arrives", Start::none,
         {{0, Do::picture, "", 0}, {4, Do::arrive, "a"}, {4.1, Do::picture, "", 3}},
         {"No camera found; showing a test pattern instead.",
          webcam + " found; showing it instead of the test pattern."},
         {"a"}, "frame 3"},
        {"the test pattern runs on until the camera's first picture", Start::none,
         {{4, Do::arrive, "a"}, {4.1, Do::picture, "", 0}},
         {"No camera found; showing a test pattern instead.",
          webcam + " found; showing it instead of the test pattern."},
         {"a"}, "pattern"},
        {"another camera is taken while its own is gone, and kept when its own is back", Start::cameraA,
         {{0, Do::picture, "", 1}, {1, Do::leave, "a"}, {2, Do::arrive, "b"}, {2.1, Do::picture, "", 4},
          {3, Do::arrive, "a"}},
         {unpluggedLine, "Camera \"Other Cam\" found; showing it instead of the last frame."}, {"b"}, "frame 4"},
        {"its own camera is taken ahead of another that arrives in the same pass", Start::cameraA,
         {{0, Do::picture, "", 1}, {1, Do::leave, "a"}, {2, Do::arriveUnseen, "b"}, {2, Do::arrive, "a"},
          {2.1, Do::picture, "", 8}},
         {unpluggedLine, backLine}, {"a"}, "frame 8"},
        {"cameras that arrive while one runs are left alone", Start::cameraA,
         {{0, Do::picture, "", 1}, {1, Do::arrive, "b"}, {2, Do::leave, "b"}}, {}, {}, "frame 1"},
        {"a named description is never replaced", Start::namedDescription,
         {{0, Do::arrive, "a"}}, {"Video source \"videotestsrc\" failed: no element; showing a test pattern instead."},
         {}, "pattern"},
        {"a named camera is the only one waited for", Start::namedCameraMissing,
         {{1, Do::arrive, "b"}, {2, Do::arrive, "a"}, {2.1, Do::picture, "", 6}},
         {webcam + " not found; showing a test pattern instead.",
          webcam + " found; showing it instead of the test pattern."},
         {"a"}, "frame 6"},
        {"a camera that cannot be opened is said, and the next one taken", Start::none,
         {{1, Do::arrive, "x"}, {2, Do::arrive, "a"}, {2.1, Do::picture, "", 7}},
         {"No camera found; showing a test pattern instead.",
          "Camera \"Busy Cam\" cannot be opened: another program holds it, or you may not open it (EBUSY); "
          "showing a test pattern instead.",
          webcam + " found; showing it instead of the test pattern."},
         {"x", "a"}, "frame 7"},
        {"nothing is taken on the way out", Start::none, {{1, Do::stop}, {2, Do::arrive, "a"}},
         {"No camera found; showing a test pattern instead."}, {}, "pattern"},
        {"a camera that flaps is said a few times, then once, never a flood", Start::cameraA, flapping(10),
         flapLines, std::vector<std::string>(10, "a"), "frame 9"},
        {"after a still minute its changes are said again", Start::cameraA, flapThenStill, flapThenStillLines,
         std::vector<std::string>(10, "a"), "frame 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double now = 0;
        // Raw pointer to the camera the front holds, or null when it holds none; the front owns
        // it.
        FakeCamera* current = nullptr;
        auto watcher = std::unique_ptr<FakeWatcher>(new FakeWatcher);
        // The watcher is moved into the front, so this pointer is kept to read the watcher
        // afterwards; every use is inside the block where the front is alive.
        FakeWatcher* watching = watcher.get();
        // This has to be set before the front can call open, which writes through it.
        watching->latest = &current;

        std::unique_ptr<CaptureBackend> first;
        CaptureSource source;
        CaptureTrouble failure;
        switch (c.start) {
        case Start::cameraA:
            // The front starts already holding "a", so the watcher is never asked to open it at
            // first and opened lists only what came later.
            first.reset(current = new FakeCamera(known("a")));
            break;
        case Start::none:
            failure.problem = CaptureProblem::noCamera;
            break;
        case Start::namedDescription:
            // A user-named description that failed; the case expects it never to be replaced and
            // the watcher never asked while waiting.
            source = CaptureSource{SourceKind::description, "videotestsrc", "", true};
            failure = CaptureTrouble{CaptureProblem::failed, "no element"};
            break;
        case Start::namedCameraMissing:
            // The user named "HD Webcam", so of "b" and "a" only "a" is expected to be opened.
            source = CaptureSource{SourceKind::camera, "HD Webcam", "", true};
            failure.problem = CaptureProblem::notFound;
            break;
        }
        std::vector<unsigned char> buffer(frameSize, 0);
        // The capture is read after the front's block ends, so lines said at the front's end are
        // included.
        testing::internal::CaptureStderr();
        {
            // The clock lambda reads now by reference, so each step's time is what the front sees.
            CaptureFront front(std::move(first), source, failure, cameraWidth, cameraHeight, [&now] { return now; },
                               std::move(watcher));
            for (const Step& step : c.steps) {
                now = step.at;
                switch (step.what) {
                case Do::arriveUnseen:  // told in the same pass as the next step
                    watching->changes.emplace_back(CameraChange::arrived, known(step.camera));
                    continue;
                case Do::arrive: watching->changes.emplace_back(CameraChange::arrived, known(step.camera)); break;
                case Do::leave: watching->changes.emplace_back(CameraChange::gone, known(step.camera)); break;
                // Only cases that start with camera "a" use this step, so current is not null
                // here.
                case Do::streamUnplugged: current->unplugged = true; break;
                // No camera may be held at this point, and frame 0 leaves it without a picture.
                case Do::picture: if (current) current->frame = step.frame; break;
                case Do::stop: front.stop(); break;
                }
                // The front lets go of (and deletes) the camera that goes.
                const bool goes = (step.what == Do::leave && current && current->source.id == step.camera) ||
                                  step.what == Do::streamUnplugged;
                // Each pass offers a full-size buffer; the return is not checked, since only the
                // buffer after the last step matters.
                int bytes = frameSize;
                front.copyNewestFrame(buffer.data(), &bytes);
                // Cleared after the pass, because the pass is what deletes the camera; goes is
                // decided before it, while current still points at it.
                if (goes)
                    current = nullptr;
            }
            EXPECT_EQ(front.showingTestPattern(), c.shows == "pattern");
            // Ids in the order the watcher was asked to open them; "x" then "a" shows a refused
            // open followed by the next camera.
            EXPECT_EQ(watching->opened, c.opened);
            // A watcher that looks for itself looks only while the front would take a camera.
            const std::vector<bool>& asked = watching->asked;
            // Only the stop-first case has stop as its first step: after the way out the watcher
            // must not be polled at all.
            if (c.steps.front().what == Do::stop)
                EXPECT_TRUE(asked.empty()) << "asked after the way out";
            else if (asked.empty())
                ADD_FAILURE() << "the watcher was never asked";
            else if (c.start == Start::namedDescription)
                EXPECT_EQ(std::count(asked.begin(), asked.end(), true), 0);
            else
                EXPECT_EQ(asked.front(), c.start != Start::cameraA);
        }
        std::vector<std::string> lines;
        std::string said = testing::internal::GetCapturedStderr();
        // Splits at each newline; a trailing piece without one is not taken as a line.
        for (size_t end; (end = said.find('\n')) != std::string::npos; said.erase(0, end + 1))
            lines.push_back(said.substr(0, end));
        EXPECT_EQ(lines, c.lines);
        if (c.shows == "pattern")
            EXPECT_NE(std::count(buffer.begin(), buffer.end(), buffer[0]), frameSize);
        else
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), std::stoi(c.shows.substr(6))), frameSize) << c.shows;
    }
}

// What a watcher that lists cameras reports, from one listing to the next.
TEST(CamerasComeAndGo, ListingsBecomeChangesGoneFirst)
{
    struct Case {
        const char* name;
        std::vector<std::string> start;  // ids
        std::vector<std::string> now;
        bool offerAgain;
        std::vector<std::string> changes;  // "+id" arrived, "-id" gone, in order
    };
    // With offerAgain, what went is reported first and then every camera in the new listing as
    // arrived, even "a", which was there before.
    const Case cases[] = {
        {"nothing changed", {"a", "b"}, {"a", "b"}, false, {}},
        {"one unplugged", {"a", "b"}, {"b"}, false, {"-a"}},
        {"one plugged in", {"a"}, {"a", "b"}, false, {"+b"}},
        {"one went and another came: gone first", {"a"}, {"b"}, false, {"-a", "+b"}},
        {"the first camera of all", {}, {"a"}, false, {"+a"}},
        {"offered again, all of them, after what went", {"a", "b"}, {"a", "c"}, true, {"-b", "+a", "+c"}},
    };
    // Each name is "Cam " plus the id, so the loop can check that a change carries the matching
    // name.
    auto cameras = [](const std::vector<std::string>& ids) {
        std::vector<WatchedCamera> list;
        for (const std::string& id : ids)
            list.push_back(WatchedCamera{id, "Cam " + id});
        return list;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraChanges changes;
        // The first listing only sets what later listings are compared with; the next line checks
        // that it yields no change.
        changes.start(cameras(c.start));
        WatchedCamera camera;
        EXPECT_EQ(changes.next(&camera), CameraChange::none) << "the start is no change";
        changes.listed(cameras(c.now), c.offerAgain);
        std::vector<std::string> seen;
        // Drains changes until none remains, writing each as "+id" or "-id".
        for (CameraChange change; (change = changes.next(&camera)) != CameraChange::none;) {
            seen.push_back((change == CameraChange::arrived ? "+" : "-") + camera.id);
            EXPECT_EQ(camera.name, "Cam " + camera.id);
        }
        EXPECT_EQ(seen, c.changes);
        // Nothing may be left pending once next has said none.
        EXPECT_FALSE(changes.pending());
        // The next listing compares with this one.
        changes.listed(cameras(c.now));
        EXPECT_EQ(changes.next(&camera), CameraChange::none);
    }
}
