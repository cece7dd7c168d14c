// What the user sees and reads, whatever the platform: the capture front
// driven by a scripted backend (facts and frames in; lines and the picture
// out) on a clock the test moves. The backends of Linux, Windows and the
// browser report the same facts, so their lines are all tested here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_front.h"
#include "capture/capture_lines.h"
#include "capture/printable_text.h"

namespace {

const int frameSize = cameraFrameBytes;

// What became of the fake backend, kept by the test after the front drops it.
struct Record {
    int rewinds = 0;
    std::atomic<bool> stopped{false};  // its stop returned (on the front's thread)
    bool deleted = false;
};

// One main-loop pass: at this time the backend reports event (none: nothing)
// and has a new frame whose every byte is frame (0: no new frame).
struct Pass {
    double at;
    CaptureEvent event;
    int frame;
    CaptureProblem problem = CaptureProblem::failed;  // for a trouble event
};

class ScriptedBackend : public CaptureBackend {
public:
    // A backend whose stop hangs returns from it only once hang is released.
    ScriptedBackend(Record* record, bool namedAtOpen, std::shared_future<void> hang)
        : record(record), namedAtOpen(namedAtOpen), hang(std::move(hang))
    {
        if (!namedAtOpen)
            source.name = "Fake 2.0";
    }
    ~ScriptedBackend() override { record->deleted = true; }

    void next(const Pass& pass)
    {
        event = pass.event;
        problem = pass.problem;
        if (pass.frame)
            frame = pass.frame;
    }

    CaptureEvent poll(CaptureTrouble* trouble) override
    {
        const CaptureEvent e = event;
        event = CaptureEvent::none;
        if (e == CaptureEvent::opened && namedAtOpen)
            source.name = "Fake 2.0";
        if (e == CaptureEvent::trouble)
            *trouble = CaptureTrouble{problem, "the device broke"};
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
    void stop() override
    {
        if (hang.valid())
            hang.wait();
        record->stopped = true;
    }

private:
    Record* record;
    bool namedAtOpen;
    std::shared_future<void> hang;
    CaptureEvent event = CaptureEvent::none;
    CaptureProblem problem = CaptureProblem::failed;
    int frame = 0;
};

const CaptureEvent none = CaptureEvent::none, opened = CaptureEvent::opened, ended = CaptureEvent::ended,
                   trouble = CaptureEvent::trouble;
const CaptureProblem unplugged = CaptureProblem::unplugged, refused = CaptureProblem::refused,
                     streamEnded = CaptureProblem::streamEnded;

}  // namespace

TEST(CaptureFront, EventsGiveTheSameLinesAndPicturesOnEveryPlatform)
{
    const char* pattern = "the test pattern";
    const char* black = "black";
    struct Case {
        const char* name;
        bool openFails;  // no backend: nothing found
        std::vector<Pass> passes;
        std::vector<std::string> lines;  // said, in order, stop included
        std::string shows;               // after the passes: pattern, black or "frame N"
        int rewinds;
        bool namedAtOpen = false;  // a browser knows its camera's name once allowed
        bool stopHangs = false;
    };
    const std::string fake = "Camera \"Fake 2.0\"";
    const Case cases[] = {
        {"frames pass through", false, {{0, opened, 1}, {0.1, none, 2}, {0.2, none, 0}}, {}, "frame 2", 0},
        {"no camera at all", true, {{0, none, 0}}, {"No camera found; showing a test pattern instead."}, pattern, 0},
        {"a failure before the first picture", false, {{0, opened, 0}, {1, trouble, 0}, {2, none, 5}},
         {fake + " failed: the device broke; showing a test pattern instead."}, pattern, 0},
        {"a failure later keeps the last frame", false, {{0, opened, 3}, {1, trouble, 0}, {2, none, 5}},
         {fake + " stopped: the device broke; keeping the last frame."}, "frame 3", 0},
        {"unplugged while running", false,
         {{0, opened, 3}, {0.5, none, 4}, {1, trouble, 0, unplugged}, {2, none, 5}},
         {fake + " was unplugged; keeping the last frame."}, "frame 4", 0},
        {"unplugged before its first picture", false, {{0, opened, 0}, {1, trouble, 0, unplugged}},
         {fake + " was unplugged; showing a test pattern instead."}, pattern, 0},
        {"a clip whose pictures change size keeps its last frame", false,
         {{0, opened, 3}, {1, trouble, 0, CaptureProblem::sizeChanged}},
         {fake + " stopped: its pictures changed size; keeping the last frame."}, "frame 3", 0},
        {"a browser's stream ended from outside", false, {{0, opened, 3}, {1, trouble, 0, streamEnded}},
         {fake + " stopped: its stream ended (unplugged, or the permission taken back); keeping the last frame."},
         "frame 3", 0},
        {"a clip plays again from its start", false, {{0, opened, 1}, {1, ended, 0}, {1.1, none, 2}, {2, ended, 3}},
         {}, "frame 3", 2},
        {"an end before the first picture", false, {{0, opened, 0}, {0.1, ended, 0}},
         {fake + " failed: it ended before its first picture; showing a test pattern instead."}, pattern, 0},
        {"5 s of silence is said once, then still waited for", false,
         {{0, opened, 0}, {4.9, none, 0}, {5, none, 0}, {9, none, 0}, {20, none, 0}, {21, none, 6}},
         {fake + " has shown no picture yet; still waiting for it."}, "frame 6", 0},
        {"the silence counts from the opening, not the asking", false,
         {{0, none, 0}, {30, opened, 0}, {34.9, none, 0}}, {}, black, 0, true},
        {"refused before it opened", false, {{0, none, 0}, {3, trouble, 0, refused}},
         {"The camera was refused; showing a test pattern instead."}, pattern, 0, true},
        {"a stop that hangs is left behind", false, {{0, opened, 1}},
         {fake + " does not stop; leaving it behind."}, "frame 1", 0, false, true},
        {"a failed source that does not stop is left behind too", false, {{0, opened, 0}, {1, trouble, 0}},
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
        std::promise<void> release;
        if (!c.openFails)
            opening.reset(backend = new ScriptedBackend(&record, c.namedAtOpen,
                                                        c.stopHangs ? release.get_future().share()
                                                                    : std::shared_future<void>()));
        std::vector<unsigned char> buffer(frameSize, 0);

        testing::internal::CaptureStderr();
        {
            CaptureFront front(std::move(opening), CaptureSource{}, CaptureTrouble{}, cameraWidth, cameraHeight,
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
            EXPECT_EQ(record.stopped, !c.stopHangs) << "stopped, or left hanging in its stop";
            // Deleting a backend whose threads still run would crash the exit.
            EXPECT_EQ(record.deleted, !c.stopHangs);
            if (!record.deleted) {
                // The test's own: let its stop return, then take it back (a program leaves it).
                release.set_value();
                for (int i = 0; i < 200 && !record.stopped; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                delete backend;
            }
        }
    }
}

// What each platform's backend reports when it cannot open a source, and
// the one line the user reads for it, test pattern and all.
TEST(CaptureFront, EveryPlatformsOpeningFailuresAreWordedHere)
{
    const SourceKind camera = SourceKind::camera, file = SourceKind::file,
                     description = SourceKind::description, library = SourceKind::library;
    struct Case {
        CaptureSource source;
        CaptureTrouble trouble;
        std::string line;  // before "; showing a test pattern instead."
    };
    const Case cases[] = {
        // Every platform.
        {{camera, ""}, {CaptureProblem::noCamera, ""}, "No camera found"},
        {{camera, ""}, {CaptureProblem::none, ""}, "No camera found"},
        {{camera, "HD Webcam"}, {CaptureProblem::failed, "it broke"}, "Camera \"HD Webcam\" failed: it broke"},
        {{camera, "HD Webcam"}, {CaptureProblem::failed, ""}, "Camera \"HD Webcam\" failed: unknown error"},
        // Linux.
        {{library, "GStreamer"}, {CaptureProblem::cannotStart, "no registry"}, "GStreamer cannot start (no registry)"},
        {{library, "GStreamer"}, {CaptureProblem::noCapturePlugins, ""}, "GStreamer has no plug-in that finds cameras"},
        {{description, "nosuchsrc"}, {CaptureProblem::failed, "no element \"nosuchsrc\""},
         "Video source \"nosuchsrc\" failed: no element \"nosuchsrc\""},
        {{camera, "HD Webcam"}, {CaptureProblem::held, "Device '/dev/video0' is busy"},
         "Camera \"HD Webcam\" cannot be opened: another program holds it, or you may not open it "
         "(Device '/dev/video0' is busy)"},
        {{description, "filesrc location=a.ts ! decodebin"}, {CaptureProblem::notPlayable, "no plug-in for MPEG-2"},
         "Video source \"filesrc location=a.ts ! decodebin\" is not a video this computer can play "
         "(no plug-in for MPEG-2)"},
        // Windows.
        {{library, "Windows' COM"}, {CaptureProblem::cannotStart, "HRESULT 0x8001010e"},
         "Windows' COM cannot start (HRESULT 0x8001010e)"},
        {{camera, "No Such Camera"}, {CaptureProblem::notFound, ""}, "Camera \"No Such Camera\" not found"},
        {{file, "Z:\\no\\clip.avi"}, {CaptureProblem::notFound, ""}, "Video file \"Z:\\no\\clip.avi\" not found"},
        {{file, "C:\\v\\empty.avi"}, {CaptureProblem::emptyFile, ""}, "Video file \"C:\\v\\empty.avi\" is empty"},
        {{file, "C:\\v"}, {CaptureProblem::folder, ""}, "Video file \"C:\\v\" is a folder, not a video file"},
        {{file, "a.avi"}, {CaptureProblem::held, "HRESULT 0x80070020"},
         "Video file \"a.avi\" cannot be opened: another program holds it, or you may not open it "
         "(HRESULT 0x80070020)"},
        {{file, "a.txt"}, {CaptureProblem::notPlayable, "HRESULT 0x80040265"},
         "Video file \"a.txt\" is not a video this computer can play (HRESULT 0x80040265)"},
        {{camera, "\xd0\x92\xd0\xb5\xd0\xb1-\xd0\xba\xd0\xb0\xd0\xbc\xd0\xb5\xd1\x80\xd0\xb0"}, {CaptureProblem::notFound, ""},
         "Camera \"\xd0\x92\xd0\xb5\xd0\xb1-\xd0\xba\xd0\xb0\xd0\xbc\xd0\xb5\xd1\x80\xd0\xb0\" not found"},
        // The browser.
        {{camera, ""}, {CaptureProblem::noCameraSupport, ""}, "This browser offers no camera"},
        {{camera, ""}, {CaptureProblem::refused, "NotAllowedError"}, "The camera was refused"},
        {{camera, ""}, {CaptureProblem::held, "NotReadableError"},
         "The camera cannot be opened: another program holds it, or you may not open it (NotReadableError)"},
        // Names from the hardware or the user are cleaned, wherever they come from.
        {{camera, "Cam\x1b[2J\n\xff"}, {CaptureProblem::notFound, ""}, "Camera \"Cam?[2J??\" not found"},
        {{file, std::string(300, 'x')}, {CaptureProblem::emptyFile, ""},
         "Video file \"" + std::string(160, 'x') + "...\" is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testing::internal::CaptureStderr();
        {
            CaptureFront front(nullptr, c.source, c.trouble, cameraWidth, cameraHeight);
            EXPECT_TRUE(front.showingTestPattern());
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line + "; showing a test pattern instead.\n");
    }
}

TEST(CaptureFront, TheOtherLinesNameTheSourceTheSameWay)
{
    const CaptureSource clip{SourceKind::file, "clip.avi"};
    EXPECT_EQ(endedEarlyLine(clip), "Video file \"clip.avi\" failed: it ended before its first picture; "
                                    "showing a test pattern instead.");
    EXPECT_EQ(silenceLine(clip), "Video file \"clip.avi\" has shown no picture yet; still waiting for it.");
    EXPECT_EQ(leftBehindLine(clip), "Video file \"clip.avi\" does not stop; leaving it behind.");
    // The page acts on the kind, not on the words.
    EXPECT_STREQ(problemName(CaptureProblem::refused), "refused");
    EXPECT_STREQ(problemName(CaptureProblem::unplugged), "unplugged");
}

TEST(PrintableText, KeepsOneLineOfValidTextAndCutsItShort)
{
    struct Case { std::string text; size_t limit; std::string shown; };
    const Case cases[] = {
        {"videotestsrc is-live=true", 160, "videotestsrc is-live=true"},
        {"a\tb\nc\rd\x1b[2Je\x7f", 160, "a b?c?d?[2Je?"},
        {"caf\xc3\xa9 \xff\xfe ok", 160, "caf\xc3\xa9 ?? ok"},       // UTF-8 kept, stray bytes not
        {"\xe2\x82", 160, "??"},                                   // a sequence cut short
        {"\xc0\xaf \xed\xa0\x80", 160, "?? ???"},                  // overlong, a surrogate
        {"\xc2\x85|\xe2\x80\xae|\xe2\x81\xa6", 160, "?|?|?"},      // C1 and the direction marks
        {"\xf0\x9f\x8e\xa5 \xe6\x97\xa5\xe6\x9c\xac", 160, "\xf0\x9f\x8e\xa5 \xe6\x97\xa5\xe6\x9c\xac"},  // 4-byte, CJK
        {"abcdefghij", 4, "abcd..."},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9..."},  // counts characters, not bytes
        {"abcd", 4, "abcd"},
        {"", 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printableText(c.text, c.limit), c.shown) << c.text;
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
