// What the user sees and reads, whatever the platform: the capture front
// driven by a scripted backend (events and frames in; lines and the picture
// out) on a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_front.h"

namespace {

const int frameSize = cameraFrameBytes;

// What became of the fake backend, kept by the test after the front drops it.
struct Record {
    int rewinds = 0;
    bool stopped = false;
    bool deleted = false;
};

// One main-loop pass: at this time the backend reports event (none: nothing)
// and has a new frame whose every byte is frame (0: no new frame).
struct Pass {
    double at;
    CaptureEvent event;
    int frame;
};

class ScriptedBackend : public CaptureBackend {
public:
    ScriptedBackend(Record* record, bool namedAtOpen, bool stopHangs)
        : record(record), namedAtOpen(namedAtOpen), stopHangs(stopHangs)
    {
        if (!namedAtOpen)
            label = "Camera \"Fake 2.0\"";
    }
    ~ScriptedBackend() override { record->deleted = true; }

    void next(const Pass& pass)
    {
        event = pass.event;
        if (pass.frame)
            frame = pass.frame;
    }

    CaptureEvent poll(std::string* why) override
    {
        const CaptureEvent e = event;
        event = CaptureEvent::none;
        if (e == CaptureEvent::opened && namedAtOpen)
            label = "Camera \"Fake 2.0\"";
        if (e == CaptureEvent::failed)
            *why = label.empty() ? "The camera was refused" : "the device broke";
        return e;
    }
    bool copyNewestFrame(unsigned char* buffer, int* bytes) override
    {
        if (!frame || *bytes < frameSize)
            return false;
        std::fill(buffer, buffer + frameSize, static_cast<unsigned char>(frame));
        *bytes = frameSize;
        frame = 0;
        return true;
    }
    void rewind() override { ++record->rewinds; }
    bool stop() override
    {
        record->stopped = true;
        return !stopHangs;
    }

private:
    Record* record;
    bool namedAtOpen;
    bool stopHangs;
    CaptureEvent event = CaptureEvent::none;
    int frame = 0;
};

const CaptureEvent none = CaptureEvent::none, opened = CaptureEvent::opened, ended = CaptureEvent::ended,
                   failed = CaptureEvent::failed, unplugged = CaptureEvent::unplugged;

}  // namespace

TEST(CaptureFront, EventsGiveTheSameLinesAndPicturesOnEveryPlatform)
{
    const char* pattern = "the test pattern";
    const char* black = "black";
    struct Case {
        const char* name;
        const char* openFailure;  // null: a backend opened
        std::vector<Pass> passes;
        std::vector<std::string> lines;  // said, in order, stop included
        std::string shows;               // after the passes: pattern, black or "frame N"
        int rewinds;
        bool namedAtOpen = false;  // a browser knows its camera's name once allowed
        bool stopHangs = false;
    };
    const std::string fake = "Camera \"Fake 2.0\"";
    const Case cases[] = {
        {"frames pass through", nullptr, {{0, opened, 1}, {0.1, none, 2}, {0.2, none, 0}}, {}, "frame 2", 0},
        {"no camera at all", "", {{0, none, 0}}, {"No camera found; showing a test pattern instead."}, pattern, 0},
        {"a source that cannot open", "Camera \"X.Y\" not found", {{0, none, 0}},
         {"Camera \"X.Y\" not found; showing a test pattern instead."}, pattern, 0},
        {"a failure before the first picture", nullptr, {{0, opened, 0}, {1, failed, 0}, {2, none, 5}},
         {fake + " failed: the device broke; showing a test pattern instead."}, pattern, 0},
        {"a failure later keeps the last frame", nullptr, {{0, opened, 3}, {1, failed, 0}, {2, none, 5}},
         {fake + " stopped: the device broke; keeping the last frame."}, "frame 3", 0},
        {"unplugged while running", nullptr, {{0, opened, 3}, {0.5, none, 4}, {1, unplugged, 0}, {2, none, 5}},
         {fake + " was unplugged; keeping the last frame."}, "frame 4", 0},
        {"unplugged before its first picture", nullptr, {{0, opened, 0}, {1, unplugged, 0}},
         {fake + " was unplugged; showing a test pattern instead."}, pattern, 0},
        {"a clip plays again from its start", nullptr, {{0, opened, 1}, {1, ended, 0}, {1.1, none, 2}, {2, ended, 3}},
         {}, "frame 3", 2},
        {"an end before the first picture", nullptr, {{0, opened, 0}, {0.1, ended, 0}},
         {fake + " failed: it ended before its first picture; showing a test pattern instead."}, pattern, 0},
        {"5 s of silence is said once, then still waited for", nullptr,
         {{0, opened, 0}, {4.9, none, 0}, {5, none, 0}, {9, none, 0}, {20, none, 0}, {21, none, 6}},
         {fake + " has shown no picture yet; still waiting for it."}, "frame 6", 0},
        {"the silence counts from the opening, not the asking", nullptr,
         {{0, none, 0}, {30, opened, 0}, {34.9, none, 0}}, {}, black, 0, true},
        {"refused before it opened", nullptr, {{0, none, 0}, {3, failed, 0}},
         {"The camera was refused; showing a test pattern instead."}, pattern, 0, true},
        {"a stop that hangs is left behind", nullptr, {{0, opened, 1}},
         {fake + " does not stop; leaving it behind."}, "frame 1", 0, false, true},
        {"a failed source that does not stop is left behind too", nullptr, {{0, opened, 0}, {1, failed, 0}},
         {fake + " failed: the device broke; showing a test pattern instead.",
          fake + " does not stop; leaving it behind."},
         pattern, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record record;
        double now = 0;
        ScriptedBackend* backend = nullptr;
        std::unique_ptr<CaptureBackend> opening;
        if (!c.openFailure)
            opening.reset(backend = new ScriptedBackend(&record, c.namedAtOpen, c.stopHangs));
        std::vector<unsigned char> buffer(frameSize, 0);

        testing::internal::CaptureStderr();
        {
            CaptureFront front(std::move(opening), c.openFailure ? c.openFailure : "", cameraWidth, cameraHeight,
                               [&now] { return now; });
            for (const Pass& pass : c.passes) {
                now = pass.at;
                if (backend && !record.stopped)
                    backend->next(pass);
                int bytes = frameSize;
                front.copyNewestFrame(buffer.data(), &bytes);
                ASSERT_EQ(bytes, frameSize);
            }
            EXPECT_EQ(front.showingTestPattern(), c.shows == pattern);
            front.stop();
            front.stop();  // the way out may come twice; it says nothing more
        }
        std::vector<std::string> lines;
        std::string said = testing::internal::GetCapturedStderr();
        for (size_t end; (end = said.find('\n')) != std::string::npos; said.erase(0, end + 1))
            lines.push_back(said.substr(0, end));
        EXPECT_EQ(said, "") << "a line without its end";
        EXPECT_EQ(lines, c.lines);

        if (c.shows == pattern) {
            // The test pattern is bars and a ball, never one flat value.
            EXPECT_NE(std::count(buffer.begin(), buffer.end(), buffer[0]), frameSize);
        } else {
            const int value = c.shows == black ? 0 : std::stoi(c.shows.substr(6));
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), value), frameSize) << "not " << c.shows;
        }
        EXPECT_EQ(record.rewinds, c.rewinds);
        if (backend) {
            EXPECT_TRUE(record.stopped) << "the backend was never stopped";
            // Deleting a backend whose threads still run would crash the exit.
            EXPECT_EQ(record.deleted, !c.stopHangs);
            if (!record.deleted)
                delete backend;  // the test's own; a program leaves it
        }
    }
}

TEST(CaptureFront, TheTestPatternMovesAtItsOwnPaceWhateverThePassRate)
{
    double now = 0;
    TestPatternSource pattern(cameraWidth, cameraHeight, [&now] { return now; });
    std::vector<unsigned char> small(100, 7);
    int bytes = 100;
    EXPECT_FALSE(pattern.copyNewestFrame(small.data(), &bytes));  // a short buffer is left alone
    EXPECT_EQ(bytes, 100);

    std::vector<unsigned char> first(frameSize), again(frameSize, 9), next(frameSize);
    bytes = frameSize;
    ASSERT_TRUE(pattern.copyNewestFrame(first.data(), &bytes));
    EXPECT_EQ(bytes, frameSize);
    now = 0.02;  // within the same thirtieth of a second: nothing new
    EXPECT_FALSE(pattern.copyNewestFrame(again.data(), &bytes));
    EXPECT_EQ(again, std::vector<unsigned char>(frameSize, 9));
    now = 0.04;
    ASSERT_TRUE(pattern.copyNewestFrame(next.data(), &bytes));
    EXPECT_NE(first, next);
    now = 4.0;  // one turn: the first picture again
    ASSERT_TRUE(pattern.copyNewestFrame(next.data(), &bytes));
    EXPECT_EQ(first, next);

    // The first frame's ball is right of centre at mid height; bottom row first.
    auto at = [&](int x, int yFromTop) { return &first[((cameraHeight - 1 - yFromTop) * cameraWidth + x) * 3]; };
    EXPECT_EQ(at(128, 60)[0], 255);
    EXPECT_EQ(at(128, 60)[2], 255);
    EXPECT_LT(at(20, 60)[0], 60);  // the bars stay dark
    EXPECT_LT(at(128, 5)[0], 60);
}
