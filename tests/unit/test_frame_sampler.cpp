#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "capture/video_grabber.h"
#include "particles/particle_field.h"
#include "fixed_frame_source.h"

namespace {

struct Sampler {
    std::unique_ptr<VideoGrabber> grabber{
        new VideoGrabber(cameraWidth, cameraHeight, fieldColumns, fieldRows, FixedFrameSource::start)};
    FixedFrameSource* source = FixedFrameSource::current;

    void sample(const std::vector<unsigned char>& frame)
    {
        source->show(frame);
        grabber->grabFrame();
    }
};

std::vector<unsigned char> blackFrame()
{
    return std::vector<unsigned char>(cameraFrameBytes, 0);
}

std::vector<unsigned char> solidFrame(unsigned char blue, unsigned char green, unsigned char red)
{
    std::vector<unsigned char> frame(cameraFrameBytes);
    for (size_t i = 0; i < frame.size(); i += 3) {
        frame[i] = blue;
        frame[i + 1] = green;
        frame[i + 2] = red;
    }
    return frame;
}

}  // namespace

TEST(FrameSampler, StartsBlackUntilTheFirstFrame)
{
    Sampler s;
    s.grabber->grabFrame();  // no frame has arrived
    for (int k = 0; k < 1200; ++k) {
        ASSERT_EQ(s.grabber->cellLuminance()[k], 0);
        ASSERT_EQ(s.grabber->cellColors()[k]->red, 0);
    }
    EXPECT_EQ(s.grabber->frameBytes, 57600);  // 160 x 120 pixels of 3 bytes
    EXPECT_FLOAT_EQ(s.grabber->columnScale, 0.25f);
    EXPECT_FLOAT_EQ(s.grabber->rowScale, 0.25f);
}

TEST(FrameSampler, UniformFramesGiveUniformCells)
{
    struct Case { unsigned char blue, green, red; int luminance; };
    std::vector<Case> cases = {
        {0, 0, 0, 0},
        {255, 255, 255, 254},  // the weights sum to 0.999
        {0, 0, 255, 54},       // pure red
        {0, 255, 0, 182},      // pure green
        {255, 0, 0, 18},       // pure blue
    };
    for (int v = 1; v <= 255; ++v)
        cases.push_back({static_cast<unsigned char>(v), static_cast<unsigned char>(v),
                         static_cast<unsigned char>(v), v - 1});

    Sampler s;
    for (const Case& c : cases) {
        s.sample(solidFrame(c.blue, c.green, c.red));
        for (int k = 0; k < 1200; ++k) {
            const CellColor* cell = s.grabber->cellColors()[k];
            ASSERT_EQ(cell->red, c.red) << k;
            ASSERT_EQ(cell->green, c.green) << k;
            ASSERT_EQ(cell->blue, c.blue) << k;
            ASSERT_EQ(s.grabber->cellLuminance()[k], c.luminance)
                << "b" << int(c.blue) << " g" << int(c.green) << " r" << int(c.red);
        }
    }
}

TEST(FrameSampler, SinglePixelsLandInTheirCellOrNowhere)
{
    // A pixel at byte offset o (blue, green, red); the one cell it changes.
    struct Case { int offset; unsigned char blue, green, red; int cell; CellColor colour; int luminance; };
    const Case cases[] = {
        {57597, 0, 0, 255, 0, {15, 0, 0}, 3},      // top-right of the picture: cell 0
        {3, 0, 0, 255, 1199, {21, 0, 0}, 4},       // bottom row, second from left: 12-pixel cell
        {3, 255, 0, 0, 1199, {0, 0, 21}, 1},
        {0, 255, 255, 255, -1, {0, 0, 0}, 0},      // bottom-left: the column never summed
        {57120, 0, 0, 255, -1, {0, 0, 0}, 0},      // top-left: the same column
        {477, 0, 0, 255, 1160, {15, 0, 0}, 3},     // bottom-right: row 29, column 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Sampler s;
        std::vector<unsigned char> frame = blackFrame();
        frame[c.offset] = c.blue;
        frame[c.offset + 1] = c.green;
        frame[c.offset + 2] = c.red;
        s.sample(frame);
        for (int k = 0; k < 1200; ++k) {
            const CellColor* cell = s.grabber->cellColors()[k];
            const bool hit = k == c.cell;
            ASSERT_EQ(cell->red, hit ? c.colour.red : 0) << k;
            ASSERT_EQ(cell->green, hit ? c.colour.green : 0) << k;
            ASSERT_EQ(cell->blue, hit ? c.colour.blue : 0) << k;
            ASSERT_EQ(s.grabber->cellLuminance()[k], hit ? c.luminance : 0) << k;
        }
    }
}

TEST(FrameSampler, RepeatedCallsAreIdenticalAndGridsNeverMove)
{
    Sampler s;
    CellColor** colours = s.grabber->cellColors();
    int* luminance = s.grabber->cellLuminance();
    const CellColor* firstCell = colours[0];

    std::vector<unsigned char> frame(cameraFrameBytes);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i * 7 + i / 480);
    s.sample(frame);
    std::vector<int> first(luminance, luminance + 1200);
    std::vector<int> firstRed;
    for (int k = 0; k < 1200; ++k)
        firstRed.push_back(colours[k]->red);

    // Same buffer, no new frame: the sums start from zero again.
    s.grabber->grabFrame();
    s.grabber->grabFrame();
    EXPECT_EQ(std::vector<int>(luminance, luminance + 1200), first);
    for (int k = 0; k < 1200; ++k)
        ASSERT_EQ(colours[k]->red, firstRed[k]);

    EXPECT_EQ(s.grabber->cellColors(), colours);
    EXPECT_EQ(s.grabber->cellColors()[0], firstCell);
    EXPECT_EQ(s.grabber->cellLuminance(), luminance);
    EXPECT_EQ(s.source->copies, 1);
}

TEST(FrameSampler, GridIsThePictureUprightWithColumnZeroAtTheRight)
{
    // The picture's top-left quarter is green, its top-right red; the buffer's
    // first row is the bottom of the picture.
    Sampler s;
    std::vector<unsigned char> frame = blackFrame();
    for (int row = 60; row < 120; ++row)
        for (int col = 0; col < 160; ++col) {
            unsigned char* p = &frame[(row * 160 + col) * 3];
            (col < 80 ? p[1] : p[2]) = 200;
        }
    s.sample(frame);
    CellColor** cells = s.grabber->cellColors();
    EXPECT_EQ(cells[0]->red, 200);          // grid row 0 column 0: top right
    EXPECT_EQ(cells[39]->green, 200);       // grid row 0 column 39: top left
    EXPECT_EQ(cells[14 * 40 + 19]->red, 200);
    EXPECT_EQ(cells[14 * 40 + 20]->green, 200);
    EXPECT_EQ(cells[15 * 40]->red, 0);      // bottom half black
    EXPECT_EQ(cells[29 * 40 + 39]->green, 0);
}

TEST(FrameSampler, ASourceReportingAShortCopyNeverMovesTheWalk)
{
    // The walk starts at the reported size; a short report must not move it
    // (it would read before the buffer), so the whole frame is sampled.
    struct ShortReport : FrameSource {
        bool copyNewestFrame(unsigned char* buffer, int* bytes) override
        {
            std::fill(buffer, buffer + cameraFrameBytes, 200);
            *bytes = 300;
            return true;
        }
    };
    VideoGrabber grabber(cameraWidth, cameraHeight, fieldColumns, fieldRows, [](int, int) -> FrameSource* { return new ShortReport; });
    grabber.grabFrame();
    EXPECT_EQ(grabber.frameBytes, cameraFrameBytes);
    for (int k = 0; k < 1200; ++k)
        ASSERT_EQ(grabber.cellLuminance()[k], 199) << k;
}
