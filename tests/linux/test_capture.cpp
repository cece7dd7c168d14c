// The frame source on real GStreamer pipelines: test sources, files, bad
// descriptions and fake cameras. No display and no camera needed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <fstream>
#include <memory>
#include <sstream>

#include "capture/gstreamer/gst_camera.h"
#include "capture/capture_front.h"
#include "capture/gstreamer/gst_backend.h"
#include "capture/video_grabber.h"
#include "particles/particle_field.h"
#include "camera_listings.h"
#include "capture_support.h"
#include "fake_camera.h"

namespace {

// pixel() below assumes frames of 160 by 120 pixels at 3 bytes each.
const int frameSize = cameraFrameBytes;

// Starts GStreamer once and registers the fake camera provider inside this process. This lets
// device monitors list fake cameras without GST_PLUGIN_PATH.
class Gst : public ::testing::Environment {
public:
    void SetUp() override
    {
        gst_init(nullptr, nullptr);
        ASSERT_TRUE(gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "fakecamera",
                                               "Fake cameras for tests", registerFakeCameras, "1.0",
                                               "Proprietary", "particles-tests", "particles-tests",
                                               "https://localhost/"));
    }
};

// A source on description, named after it, through the capture front.
std::unique_ptr<FrameSource> launch(const std::string& description)
{
    // Builds the pipeline straight from description, bypassing PARTICLES_VIDEO_SOURCE. It wraps
    // the pipeline in GstBackend and CaptureFront so tests get the same kind of FrameSource the
    // program uses.
    std::string error;
    std::unique_ptr<CapturePipeline> pipeline = CapturePipeline::launch(description, cameraWidth, cameraHeight, &error);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The null result makes the caller's ASSERT_TRUE stop the test.
    EXPECT_TRUE(pipeline) << description << ": " << error;
    if (!pipeline)
        return nullptr;
    std::unique_ptr<CaptureBackend> backend(new GstBackend(
        std::move(pipeline), CaptureSource{SourceKind::description, description}, cameraWidth, cameraHeight));
    return std::make_unique<CaptureFront>(std::move(backend), CaptureSource{}, CaptureTrouble{}, cameraWidth,
                                          cameraHeight);
}

// Pixel (x, y) of a frame, y counted from the top of the picture.
const unsigned char* pixel(const std::vector<unsigned char>& frame, int x, int y)
{
    // The first buffer row is the bottom of the picture, so y is flipped. For example, (0, 0)
    // starts at byte 119 * 160 * 3 = 57120.
    return &frame[((119 - y) * 160 + x) * 3];
}

// Runs a pipeline to its end (for making test clips).
bool runToEnd(const std::string& description)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits up to 20 seconds for end-of-stream or an error. Only end-of-stream counts as success;
    // an error or a timeout gives false.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // The pipeline is set to NULL before the last unref so it releases its resources first.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// Starts the program's own capture with PARTICLES_VIDEO_SOURCE set (or unset),
// returning the source and what it printed on standard error.
std::unique_ptr<FrameSource> buildWith(const char* description, std::string* printed)
{
    if (description)
        setEnvironment("PARTICLES_VIDEO_SOURCE", description);
    else
        clearEnvironment("PARTICLES_VIDEO_SOURCE");
    // Captures only what is printed while the graph is built. Messages that appear later while
    // frames are pulled need their own capture, as the tests below do.
    testing::internal::CaptureStderr();
    std::unique_ptr<FrameSource> source(buildCaptureGraph(cameraWidth, cameraHeight));
    *printed = testing::internal::GetCapturedStderr();
    // Always unset afterwards so the next test starts without a source description.
    clearEnvironment("PARTICLES_VIDEO_SOURCE");
    return source;
}

int lineCount(const std::string& text)
{
    // Counts newlines, so text without a final newline counts one line fewer than it shows.
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

}  // namespace

TEST(Capture, SolidColourArrivesBlueGreenRed)
{
    // Red 0x10, green 0x20, blue 0x30.
    auto source = launch("videotestsrc is-live=true pattern=solid-color foreground-color=0xff102030");
    ASSERT_TRUE(source);
    std::vector<unsigned char> frame(frameSize, 0);
    ASSERT_TRUE(waitForFrame(source.get(), frame));
    for (int i = 0; i < frameSize; i += 3) {
        // Bytes arrive in blue, green, red order, so every pixel reads 0x30, 0x20, 0x10.
        ASSERT_EQ(frame[i], 0x30) << i;
        ASSERT_EQ(frame[i + 1], 0x20) << i;
        ASSERT_EQ(frame[i + 2], 0x10) << i;
    }
    // A full buffer is needed: a short one is left alone.
    std::vector<unsigned char> small(100, 7);
    int bytes = 100;
    EXPECT_FALSE(source->copyNewestFrame(small.data(), &bytes));
    // bytes carries the buffer size in, and a refused copy leaves it unchanged.
    EXPECT_EQ(bytes, 100);
}

TEST(Capture, PictureArrivesUprightAndTheSamplerKeepsItSo)
{
    TempDir dir;
    const std::string png = dir.file("quarters.png");
    ASSERT_TRUE(writePng(png, 320, 240, quarterPicture(320, 240)));
    auto source = launch("filesrc location=" + png + " ! pngdec ! imagefreeze is-live=true");
    ASSERT_TRUE(source);
    std::vector<unsigned char> frame(frameSize, 0);
    ASSERT_TRUE(waitForFrame(source.get(), frame));

    // The first buffer row is the bottom of the picture: blue left, white right.
    struct Probe { int x, y; unsigned char b, g, r; };
    // Expected colours are given as blue, green, red, the order of the frame's bytes.
    const Probe probes[] = {
        {20, 20, 0, 0, 255},      // top-left red
        {140, 20, 0, 255, 0},     // top-right green
        {20, 100, 255, 0, 0},     // bottom-left blue
        {140, 100, 255, 255, 255} // bottom-right white
    };
    for (const Probe& p : probes) {
        const unsigned char* px = pixel(frame, p.x, p.y);
        EXPECT_NEAR(px[0], p.b, 8) << p.x << "," << p.y;
        EXPECT_NEAR(px[1], p.g, 8) << p.x << "," << p.y;
        EXPECT_NEAR(px[2], p.r, 8) << p.x << "," << p.y;
    }
    // Byte 0 is the picture's bottom-left pixel, which is blue.
    EXPECT_NEAR(frame[0], 255, 8);   // buffer starts bottom-left: blue
    EXPECT_NEAR(frame[2], 0, 8);

    // Through the sampler: grid row 0 is the top, column 0 the right edge.
    static std::vector<unsigned char>* shown;
    shown = &frame;
    struct Replay : FrameSource {
        bool copyNewestFrame(unsigned char* buffer, int* bytes) override
        {
            std::copy(shown->begin(), shown->end(), buffer);
            *bytes = static_cast<int>(shown->size());
            return true;
        }
    };
    // The factory hands the grabber a Replay that returns the same frame each time, so the grid
    // samples a known picture.
    VideoGrabber grabber(cameraWidth, cameraHeight, fieldColumns, fieldRows, [](int, int) -> FrameSource* { return new Replay; });
    grabber.grabFrame();
    CellColor** cells = grabber.cellColors();
    // Cells are indexed row * 40 + column, with 30 rows. Column 0 is the picture's right edge, so
    // cells[0] is top-right and cells[39] top-left.
    EXPECT_GT(cells[0]->green, 240);            // top-right
    EXPECT_LT(cells[0]->red, 16);
    EXPECT_GT(cells[39]->red, 240);             // top-left
    EXPECT_LT(cells[39]->green, 16);
    EXPECT_GT(cells[29 * 40]->red, 240);        // bottom-right white
    EXPECT_GT(cells[29 * 40]->blue, 240);
    EXPECT_GT(cells[29 * 40 + 39]->blue, 240);  // bottom-left blue
    EXPECT_LT(cells[29 * 40 + 39]->red, 16);
}

// A picture of width x height, grey 80, whose outer eighths (left and right
// when it is wider than 4:3, top and bottom otherwise) are white.
std::vector<unsigned char> framedPicture(int width, int height)
{
    std::vector<unsigned char> rgb(width * height * 3, 80);
    // Wider than 4:3 when width * 3 > height * 4. For 320x180, 960 > 720, so columns below 40 and
    // from 280 on are white. For 320x240, 960 is not more than 960, so the top and bottom 30 rows
    // are white.
    const bool wide = width * 3 > height * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (wide ? (x < width / 8 || x >= width - width / 8) : (y < height / 8 || y >= height - height / 8))
                std::fill_n(&rgb[(y * width + x) * 3], 3, 255);
    return rgb;
}

TEST(Capture, EverySourceIsCroppedTo4by3AroundItsCentre)
{
    struct Case {
        int width, height;
        bool flat;  // the crop takes the white away
    };
    // A centred 4:3 crop of 320x180 keeps 240 columns, x 40 to 279, exactly the grey. Of 180x320
    // it keeps 135 rows, 92 to 227, also all grey.
    const Case cases[] = {
        {320, 180, true},   // 16:9: its outer eighths are what 4:3 leaves out
        {180, 320, true},   // 9:16, a phone's video: its top and bottom go
        {320, 240, false},  // 4:3: untouched, white edges and all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TempDir dir;
        const std::string png = dir.file("framed.png");
        ASSERT_TRUE(writePng(png, c.width, c.height, framedPicture(c.width, c.height)));
        // Given the way a user gives a file: through PARTICLES_VIDEO_SOURCE.
        std::string printed;
        std::unique_ptr<FrameSource> source =
            buildWith(("filesrc location=" + png + " ! pngdec ! imagefreeze is-live=true").c_str(), &printed);
        ASSERT_TRUE(source);
        EXPECT_EQ(printed, "");
        std::vector<unsigned char> frame(frameSize, 0);
        ASSERT_TRUE(waitForFrame(source.get(), frame));
        if (c.flat) {
            const auto extremes = std::minmax_element(frame.begin(), frame.end());
            // Allows every byte a tolerance of 2 either side of grey 80.
            EXPECT_GE(*extremes.first, 78);
            EXPECT_LE(*extremes.second, 82);
        } else {
            // The 30 white rows of 240 become 15 of 120, so rows 2 and 117 are white and row 60 is
            // grey.
            for (int x : {2, 80, 157}) {
                EXPECT_GT(pixel(frame, x, 2)[1], 240) << "top edge, column " << x;
                EXPECT_NEAR(pixel(frame, x, 60)[1], 80, 2) << "centre, column " << x;
                EXPECT_GT(pixel(frame, x, 117)[1], 240) << "bottom edge, column " << x;
            }
        }
    }
}

TEST(Capture, ClipPlaysAtItsOwnSpeedAndLoops)
{
    TempDir dir;
    const std::string clip = dir.file("clip.webm");
    // 20 frames at 20 fps: one second of a moving ball.
    ASSERT_TRUE(runToEnd("videotestsrc num-buffers=20 pattern=ball ! video/x-raw,width=160,height=120,framerate=20/1"
                         " ! vp8enc deadline=1 ! webmmux ! filesink location=" + clip));
    auto source = launch("filesrc location=" + clip + " ! decodebin");
    ASSERT_TRUE(source);

    std::vector<unsigned char> first(frameSize), frame(frameSize);
    ASSERT_TRUE(waitForFrame(source.get(), first));
    const auto start = std::chrono::steady_clock::now();
    int frames = 1;
    bool sawFirstAgain = false;
    // Pulls for 2.6 seconds, each wait allowed up to 500 ms.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2600)) {
        if (waitForFrame(source.get(), frame, 500)) {
            ++frames;
            sawFirstAgain |= frame == first;
        }
    }
    // Played in real time (not all at once) and more than one clip's worth.
    EXPECT_GT(frames, 30);
    EXPECT_LT(frames, 80);
    EXPECT_TRUE(sawFirstAgain) << "the clip did not start again";
}

TEST(Capture, NoFrameYetLeavesTheBufferUntouched)
{
    // An appsrc that never pushes anything.
    auto source = launch("appsrc is-live=true caps=video/x-raw,format=BGR,width=160,height=120,framerate=30/1");
    ASSERT_TRUE(source);
    // The marker byte shows whether any copy wrote to the buffer.
    std::vector<unsigned char> frame(frameSize, 0xab);
    int bytes = frameSize;
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(source->copyNewestFrame(frame.data(), &bytes));
        g_usleep(5000);
    }
    EXPECT_EQ(bytes, frameSize);
    EXPECT_EQ(frame, std::vector<unsigned char>(frameSize, 0xab));
}

TEST(Capture, BadSourcesGiveOneLineAndTheTestPattern)
{
    TempDir dir;
    // A transport stream: found by type, but no demuxer is installed for it.
    {
        std::ofstream ts(dir.file("fake.ts"), std::ios::binary);
        // A 4-byte header followed by 184 bytes of 0xff, for 188 bytes per packet, repeated 50
        // times.
        std::string packet = std::string("\x47\x1f\xff\x10", 4) + std::string(184, '\xff');
        for (int i = 0; i < 50; ++i)
            ts << packet;
    }
    struct Case { std::string description; std::string message; };
    const Case cases[] = {
        {"videotestsrc ! ! fakesink", "syntax error"},
        {"nosuchsrc", "no element \"nosuchsrc\""},
        {"videotestsrc nosuchproperty=1", "no property \"nosuchproperty\" in element"},
        {"filesrc location=" + dir.file("missing.webm") + " ! decodebin", "Resource not found."},
        {"filesrc location=" + dir.file("fake.ts") + " ! decodebin", "no plug-in for"},
        {"videotestsrc num-buffers=0", "ended before its first picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::string printed;
        std::unique_ptr<FrameSource> source = buildWith(c.description.c_str(), &printed);
        ASSERT_TRUE(source);
        // Some failures only show on the bus: keep pulling until the pattern runs.
        std::vector<unsigned char> frame(frameSize, 0);
        // buildWith's capture has already ended, so a new capture collects errors that arrive on
        // the bus while frames are pulled.
        testing::internal::CaptureStderr();
        bool gotFrame = waitForFrame(source.get(), frame);
        for (int i = 0; i < 20; ++i) {
            int bytes = frameSize;
            source->copyNewestFrame(frame.data(), &bytes);
        }
        printed += testing::internal::GetCapturedStderr();

        EXPECT_TRUE(gotFrame) << "no test pattern";
        // buildWith's text and the later text together must make one line that names the
        // description in quotes, gives the reason and mentions the test pattern.
        EXPECT_EQ(lineCount(printed), 1) << printed;
        EXPECT_NE(printed.find("\"" + c.description + "\""), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_NE(printed.find("test pattern"), std::string::npos) << printed;
    }
}

TEST(Capture, FailureWhileRunningKeepsTheLastFrame)
{
    std::string printed;
    std::unique_ptr<FrameSource> source =
        buildWith("videotestsrc is-live=true pattern=ball ! identity error-after=15", &printed);
    ASSERT_TRUE(source);
    EXPECT_EQ(printed, "");
    std::vector<unsigned char> frame(frameSize, 0);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(waitForFrame(source.get(), frame));
    std::vector<unsigned char> last = frame;
    for (int i = 0; i < 200; ++i) {  // about a second of passes
        int bytes = frameSize;
        if (source->copyNewestFrame(frame.data(), &bytes))
            last = frame;
        g_usleep(5000);
    }
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(printed), 1) << printed;
    EXPECT_NE(printed.find("stopped"), std::string::npos) << printed;
    EXPECT_NE(printed.find("keeping the last frame"), std::string::npos) << printed;
    // last changes only on a successful copy, so equality shows that failed copies did not
    // overwrite the buffer.
    EXPECT_EQ(frame, last);
}

TEST(Capture, ASourceThatBlocksStallsNeitherStartNorPassesNorStop)
{
    // filesrc on a FIFO blocks in open() until a writer comes, maybe never.
    TempDir dir;
    const std::string fifo = dir.file("clip.webm");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening the write end and closing it again lets filesrc's blocked open return, so threads
    // stuck in it can finish.
    auto letGo = [&] {  // a writer that comes and goes unblocks the open
        int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    };
    const std::string description = "filesrc location=" + fifo + " ! decodebin";
    std::string printed;
    auto started = std::async(std::launch::async, [&] { return buildWith(description.c_str(), &printed); });
    // The future returned by std::async waits in its destructor, so the FIFO is released before
    // failing. Otherwise the test would hang.
    if (started.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        letGo();
        FAIL() << "starting the pipeline blocked";
    }
    std::unique_ptr<FrameSource> source = started.get();
    ASSERT_TRUE(source);
    EXPECT_EQ(printed, "");

    std::vector<unsigned char> frame(frameSize, 0);
    const auto passes = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        int bytes = frameSize;
        EXPECT_FALSE(source->copyNewestFrame(frame.data(), &bytes));
    }
    // Twenty passes must together take under a second while the source is still blocked.
    EXPECT_LT(std::chrono::steady_clock::now() - passes, std::chrono::seconds(1));

    testing::internal::CaptureStderr();
    auto stopped = std::async(std::launch::async, [&] { source->stop(); });
    const bool stoppedInTime =
        stopped.wait_for(CaptureFront::stopLimit + std::chrono::seconds(2)) == std::future_status::ready;
    if (!stoppedInTime)
        letGo();
    stopped.wait();
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(stoppedInTime) << "stopping blocked";
    EXPECT_EQ(printed, "Video source \"" + description + "\" does not stop; leaving it behind.\n");
    // Releases the FIFO at the end so the source that was left behind can finish its open.
    letGo();
}

TEST(Capture, ASourceThatShowsNothingIsNamedOnceAndStillWaitedFor)
{
    const char* description = "appsrc is-live=true caps=video/x-raw,format=BGR,width=160,height=120,framerate=30/1";
    std::string printed;
    std::unique_ptr<FrameSource> source = buildWith(description, &printed);
    ASSERT_TRUE(source);
    testing::internal::CaptureStderr();
    std::vector<unsigned char> frame(frameSize, 0);
    // Runs 1.5 seconds past silenceBeforeNotice, so the notice has had time to appear once and
    // must not appear twice.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(CaptureFront::silenceBeforeNotice + 1.5);
    while (std::chrono::steady_clock::now() < end) {
        int bytes = frameSize;
        EXPECT_FALSE(source->copyNewestFrame(frame.data(), &bytes));
        g_usleep(10000);
    }
    printed += testing::internal::GetCapturedStderr();
    // printed also holds buildWith's output, so the build step must have printed nothing.
    EXPECT_EQ(printed, std::string("Video source \"") + description +
                           "\" has shown no picture yet; still waiting for it.\n");
}

TEST(Messages, AHugeDescriptionWithRawBytesGivesOneShortLine)
{
    // Raw non-printable bytes followed by 100000 letters, to check that the message is shortened
    // and stripped.
    std::string description = "nosuchsrc name=\x01\xff";
    description += std::string(100000, 'x');
    std::string printed;
    std::unique_ptr<FrameSource> source = buildWith(description.c_str(), &printed);
    ASSERT_TRUE(source);
    EXPECT_EQ(lineCount(printed), 1) << printed.substr(0, 300);
    EXPECT_LT(printed.size(), 600u);
    for (char c : printed)
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(static_cast<unsigned char>(c));
    EXPECT_NE(printed.find("showing a test pattern instead."), std::string::npos) << printed;
}

// --- Cameras ---------------------------------------------------------------------

TEST(CameraCaps, ModesFromADeviceCapsList)
{
    GstCaps* caps = gst_caps_from_string(
        "video/x-raw,format=YUY2,width=640,height=480,framerate={ 30/1, 15/1 }; "
        "image/jpeg,width=1280,height=720,framerate=[ 5/1, 60/1 ]; "
        "video/x-h264,width=1920,height=1080; "
        "video/x-raw,format=NV12,width=[ 16, 4096 ],height=[ 16, 4096 ],framerate=25/1");
    std::vector<CameraMode> modes = cameraModesFromCaps(caps);
    gst_caps_unref(caps);
    // The H.264 structure gives no mode, so the four structures yield three modes.
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_FALSE(modes[0].jpeg);
    EXPECT_EQ(modes[0].rawFormat, "YUY2");
    ASSERT_EQ(modes[0].rates.size(), 2u);  // a list, one by one
    EXPECT_EQ(modes[0].rates[1].numerator, 15);
    EXPECT_TRUE(modes[1].jpeg);
    ASSERT_EQ(modes[1].rateRanges.size(), 1u);  // a range, whole
    EXPECT_EQ(modes[1].rateRanges[0].fastest.numerator, 60);
    EXPECT_EQ(chooseFrameRate(modes[1]).numerator, 30);  // from a range, 30 rather than its 60
    // The NV12 size range gives 160 by 120, the size the capture needs.
    EXPECT_EQ(modes[2].width, 160);  // a size range gives the size we need
    EXPECT_EQ(modes[2].height, 120);
}

TEST(CameraCaps, RealCamerasListingsGiveTheModeTheListingsFileNames)
{
    // The chain's caps for each listing, as the camera is asked for them.
    const std::vector<CameraListing> listings = readCameraListings(CAMERA_LISTINGS_FILE);
    // At least nine listings are expected in the file.
    ASSERT_GE(listings.size(), 9u) << CAMERA_LISTINGS_FILE;
    for (const CameraListing& listing : listings) {
        SCOPED_TRACE(listing.name + ": " + listing.description);
        GstCaps* caps = gst_caps_from_string(listing.allCaps().c_str());
        ASSERT_TRUE(caps) << "not caps: " << listing.allCaps();
        std::vector<CameraMode> modes = cameraModesFromCaps(caps);
        gst_caps_unref(caps);
        ASSERT_FALSE(modes.empty());
        for (const CameraMode& m : modes)
            EXPECT_TRUE(m.width > 0 && m.height > 0) << m.width << "x" << m.height;
        const CameraChoice choice = chooseCameraMode(modes);
        ASSERT_GE(choice.index, 0);
        const std::string chain = cameraModeChain(modes[choice.index], choice.rate);
        const std::string expected = "capsfilter caps=\"" + listing.chooses + "\"";
        // The chain must begin with a capsfilter on exactly the caps the listing names.
        EXPECT_EQ(chain.substr(0, expected.size()), expected);
    }
}

TEST(CameraDevice, FirstFakeCameraIsTakenInTheExpectedMode)
{
    TempDir dir;
    const std::string log = dir.file("caps.log");
    const std::string png = dir.file("quarters.png");
    ASSERT_TRUE(writePng(png, 320, 240, quarterPicture(320, 240)));
    // A 16:9 picture with red bars in the outer eighths: cropping to 4:3 removes them.
    std::vector<unsigned char> wide(320 * 180 * 3, 0);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            unsigned char* p = &wide[(y * 320 + x) * 3];
            // The source is red, green, blue: red bars where x < 40 or x >= 280, white where y <
            // 90 and 160 <= x < 280.
            if (x < 40 || x >= 280)
                p[0] = 255;
            else if (y < 90 && x >= 160)
                p[0] = p[1] = p[2] = 255;
        }
    const std::string widePng = dir.file("wide.png");
    ASSERT_TRUE(writePng(widePng, 320, 180, wide));

    struct Case { std::string cameras; std::string picture; std::string expectCaps; };
    std::vector<Case> cases = {
        {"webcam,mjpeg", png, "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1"},
        {"mjpeg", png, "image/jpeg,width=640,height=480,framerate=30/1"},
        {"wide", widePng, "video/x-raw,format=YUY2,width=640,height=360,framerate=30/1"},
    };
    // Real cameras' listings, negotiated whole through the real chain.
    for (const CameraListing& listing : readCameraListings(CAMERA_LISTINGS_FILE))
        cases.push_back(Case{listing.name, png, listing.chooses});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameras);
        // Removed first so only this case's negotiation is read.
        std::remove(log.c_str());
        setEnvironment("FAKE_CAMERAS", c.cameras.c_str());
        setEnvironment("FAKE_CAMERA_PICTURE", c.picture.c_str());
        setEnvironment("FAKE_CAMERA_LOG", log.c_str());
        std::string printed;
        std::unique_ptr<FrameSource> source = buildWith(nullptr, &printed);
        ASSERT_TRUE(source);
        std::vector<unsigned char> frame(frameSize, 0);
        ASSERT_TRUE(waitForFrame(source.get(), frame));
        source->stop();
        EXPECT_EQ(printed, "") << "the camera was not taken";

        // The first camera listed negotiated the expected mode.
        std::ifstream in(log);
        std::string name, caps;
        in >> name;
        std::getline(in, caps);
        // Only the first camera in FAKE_CAMERAS must have been opened, for example webcam for
        // "webcam,mjpeg".
        EXPECT_EQ(name, c.cameras.substr(0, c.cameras.find(',')));
        GstCaps* negotiated = gst_caps_from_string(caps.c_str());
        GstCaps* expected = gst_caps_from_string(c.expectCaps.c_str());
        ASSERT_TRUE(negotiated) << caps;
        // The negotiated caps must fall within the expected mode.
        EXPECT_TRUE(gst_caps_is_subset(negotiated, expected)) << caps;
        gst_caps_unref(negotiated);
        gst_caps_unref(expected);

        // Upright and, for the wide camera, cropped: no red bar, white top-right.
        const unsigned char* topRight = pixel(frame, 130, 25);
        const unsigned char* bottomLeft = pixel(frame, 25, 95);
        if (c.cameras == "wide") {
            EXPECT_GT(topRight[0], 220);
            EXPECT_GT(topRight[1], 220);
            // Red without green is the bar; the white corner has both.
            for (int y = 0; y < 120; ++y)
                for (int x : {0, 1, 158, 159}) {
                    const unsigned char* edge = pixel(frame, x, y);
                    // Frame bytes are blue, green, red, so edge[2] is red. Strong red with weak
                    // green marks a bar that the crop left in.
                    ASSERT_FALSE(edge[2] > 120 && edge[1] < 120) << "red bar at " << x << "," << y;
                }
        } else {
            EXPECT_GT(topRight[1], 200);  // green
            EXPECT_LT(topRight[2], 60);
            EXPECT_GT(bottomLeft[0], 200);  // blue
            EXPECT_LT(bottomLeft[2], 60);
        }
    }
    // Cleared so later tests, such as the no-camera test, see no fake cameras.
    clearEnvironment("FAKE_CAMERAS");
    clearEnvironment("FAKE_CAMERA_PICTURE");
    clearEnvironment("FAKE_CAMERA_LOG");
}

TEST(CameraDevice, NoCameraGivesOneLineAndTheTestPattern)
{
    // With FAKE_CAMERAS unset, the fake provider lists no devices.
    clearEnvironment("FAKE_CAMERAS");
    std::string printed;
    std::unique_ptr<FrameSource> source = buildWith(nullptr, &printed);
    ASSERT_TRUE(source);
    EXPECT_EQ(printed, "No camera found; showing a test pattern instead.\n");
    std::vector<unsigned char> frame(frameSize, 0);
    // The test pattern must still deliver frames.
    EXPECT_TRUE(waitForFrame(source.get(), frame));
}

// gtest takes ownership of the Gst environment, whose SetUp runs before any test.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Gst);
    return RUN_ALL_TESTS();
}
