/*
 * Checks a loader that turns device-independent bitmaps into RGB images, whether handed bytes in
 * memory, with or without the 14-byte "BM" file header, or a path on disk. Small pictures are
 * built with the bmp_builder helpers and decoded through decode, which captures anything the
 * loader writes to standard error, and the pixels are compared byte for byte, bottom row first,
 * three bytes per pixel. Files the loader refuses must produce exactly one of its own error lines,
 * and a global switch silences them. Paths that cannot be opened, including folders, FIFOs and
 * device names, must be refused with their path and reason without blocking. Finally, every file
 * of the bmpsuite corpus and several truncations of each must either decode the same way twice or
 * be refused, and the good files must match their PNG references.
 */
#include <gtest/gtest.h>

#include <png.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <future>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bmp_builder.h"
#include "test_files.h"
#include "image/dib_loader.h"
#include "render/gl_setup.h"

#ifndef BMPSUITE_DIR
#error "BMPSUITE_DIR must name the bmpsuite corpus"
#endif

namespace {

// Releases both the pixel buffer and the struct with std::free, and accepts null so a refused
// decode can sit in an Image.
struct ImageDeleter {
    void operator()(RgbImage* image) const
    {
        if (image) {
            std::free(image->data);
            std::free(image);
        }
    }
};
using Image = std::unique_ptr<RgbImage, ImageDeleter>;

// Decodes from memory, capturing what the loader wrote to standard error.
Image decode(const std::vector<unsigned char>& file, std::string* messages = nullptr)
{
    // Standard error is captured even when the caller does not ask for it, so loader messages
    // never reach the test output.
    testing::internal::CaptureStderr();
    Image image(decodeDibImage(file.data(), file.size()));
    std::string err = testing::internal::GetCapturedStderr();
    if (messages)
        *messages = err;
    return image;
}

// width × height × 3 bytes, rows in the loader's order with no padding between them.
std::vector<unsigned char> pixels(const RgbImage& image)
{
    return std::vector<unsigned char>(image.data, image.data + image.width * image.height * 3);
}

// A temporary file holding bytes, removed at the end of the test; path is
// empty if it could not be written.
struct TempFile {
    TempDir dir{"dib_test_"};
    std::string path;
    explicit TempFile(const std::vector<unsigned char>& bytes)
    {
        // path stays empty if the folder could not be made or the write failed; callers check that
        // before using it.
        if (!dir.path.empty() && writeFile(dir.file("picture.bmp"), bytes))
            path = dir.file("picture.bmp");
    }
};

#ifdef _WIN32
// Windows shows the loader's failures in a box; the tests read them as lines.
const bool failuresAsLines = (dibErrorReporter = writeDibErrorLine, true);
#endif

}  // namespace

// --- Layout of the file --------------------------------------------------------

TEST(DibLoader, TwentyFourBitPixelsComeOutRedGreenBlue)
{
    // 3 pixels wide: 9 bytes of pixels and 3 of fill per source row.
    std::vector<unsigned char> bits = {
        0x10, 0x20, 0x30, 1, 2, 3, 4, 5, 6, 0, 0, 0,        // bottom row
        0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0xff, 0, 0, 0,
    };
    // Each 3-pixel row is 9 bytes padded to 12 in the file. Stored blue-green-red pixels come out
    // red-green-blue, so 0x10 0x20 0x30 becomes 0x30 0x20 0x10, and output rows carry no padding.
    Image image = decode(withFileHeader(infoHeader(3, 2, 24), bits));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    const std::vector<unsigned char> want = {
        0x30, 0x20, 0x10, 3, 2, 1, 6, 5, 4,                  // 9 bytes per output row
        0x00, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0x00,
    };
    EXPECT_EQ(pixels(*image), want);
}

// Palette sizes of 1, 4 and 8 bits default to 2, 16 and 256 entries; a nonzero colours-used field
// takes over, with only its low 16 bits read, so 0x10005 gives 5; deeper pixels have no table
// unless that field asks for one, as 24 bits with 3 does.
TEST(DibColorCount, FromBitCountOrColorsUsed)
{
    struct Case { Bytes header; unsigned n; };
    const Case cases[] = {
        {infoHeader(1, 1, 1), 2},
        {infoHeader(1, 1, 4), 16},
        {infoHeader(1, 1, 8), 256},
        {infoHeader(1, 1, 8, 0, 16), 16},
        {infoHeader(1, 1, 8, 0, 0x10005), 5},  // only the low 16 bits count
        {infoHeader(1, 1, 16), 0},
        {infoHeader(1, 1, 24), 0},
        {infoHeader(1, 1, 32), 0},
        {infoHeader(1, 1, 24, 0, 3), 3},
        {coreHeader(1, 1, 1), 2},
        {coreHeader(1, 1, 8), 256},
        {coreHeader(1, 1, 24), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DibColorCount(c.header.data.data()), c.n);
}

TEST(DibLoader, PackedDibsFindTheirBitsBehindTheColourTable)
{
    // Each layout as a packed DIB and with a "BM" header must give the same picture.
    struct Case { const char* name; Bytes dib; std::vector<unsigned char> bits; std::vector<unsigned char> want; };
    // Header 40 bytes plus 16 four-byte entries puts the bits at byte 104 of the packed DIB. Entry
    // i is stored blue i, green 0, red 255 - i, so index 3 reads back as (252, 0, 3).
    Bytes pal16 = infoHeader(2, 1, 8, 0, 16);  // 40 + 64 bytes before the bits
    for (int i = 0; i < 16; ++i)
        pal16.u8(i).u8(0).u8(255 - i).u8(0);
    // Entry i is (red 255 - i, green i / 2, blue i): index 200 gives (55, 100, 200).
    Bytes pal256 = infoHeader(2, 1, 8);  // biClrUsed 0: 256 entries
    for (int i = 0; i < 256; ++i)
        pal256.u8(i).u8(i / 2).u8(255 - i).u8(0);
    // Core entries are three bytes with no reserved byte, so all 256 entries take 768 bytes.
    Bytes core = coreHeader(2, 1, 8);  // 12 + 768 bytes before the bits
    for (int i = 0; i < 256; ++i)
        core.u8(i).u8(i / 2).u8(255 - i);
    Bytes rgb32 = infoHeader(1, 1, 32);

    // Each 8-bit row holds two indices padded to four bytes; in the 32-bit case the fourth byte,
    // 0x99, must be ignored.
    const Case cases[] = {
        {"8-bit, 16 colours", pal16, {3, 15, 0, 0}, {252, 0, 3, 240, 0, 15}},
        {"8-bit, 256 colours", pal256, {3, 200, 0, 0}, {252, 1, 3, 55, 100, 200}},
        {"core, 8-bit", core, {3, 200, 0, 0}, {252, 1, 3, 55, 100, 200}},
        {"32-bit", rgb32, {0x10, 0x20, 0x30, 0x99}, {0x30, 0x20, 0x10}},
        {"24-bit", infoHeader(1, 1, 24), {0x10, 0x20, 0x30, 0}, {0x30, 0x20, 0x10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image fromPacked = decode(packed(c.dib, c.bits));
        Image fromFile = decode(withFileHeader(c.dib, c.bits));
        ASSERT_TRUE(fromPacked);
        ASSERT_TRUE(fromFile);
        EXPECT_EQ(pixels(*fromPacked), c.want);
        EXPECT_EQ(pixels(*fromFile), c.want);
    }
}

TEST(DibLoader, CoreWidthIsUnsigned)
{
    // bcWidth 0x8001 is a large positive width: the 24-bit rows must then be in
    // the file, and a file that has them decodes.
    Bytes core = coreHeader(0x8001, 1, 24);
    // Rows are padded to whole 32-bit words: 32769 × 24 = 786456 bits, and (786456 + 31) / 32 × 4
    // = 98308 bytes. Read as a signed 16-bit value, 0x8001 would be negative, so a width of 32769
    // shows it is read unsigned.
    std::vector<unsigned char> row(((0x8001 * 24 + 31) / 32) * 4, 0x40);
    std::string err;
    Image image = decode(packed(core, row), &err);
    ASSERT_TRUE(image) << err;
    EXPECT_EQ(image->width, 0x8001);
    EXPECT_EQ(image->height, 1);
}

TEST(DibLoader, TopDownBitmapsStartWithTheBottomRow)
{
    // Height -2 marks rows stored top first. The stored second row (4, 5, 6) is the bottom, so it
    // comes out first as 6, 5, 4.
    std::vector<unsigned char> bits = {1, 2, 3, 0, 4, 5, 6, 0};  // stored top row first
    Image image = decode(withFileHeader(infoHeader(1, -2, 24), bits));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(pixels(*image), (std::vector<unsigned char>{6, 5, 4, 3, 2, 1}));
}

TEST(DibLoader, IndexedDepthsAndIndicesPastTheTable)
{
    struct Case { const char* name; unsigned bitCount; unsigned colours; int width; std::vector<unsigned char> bits; std::vector<unsigned char> want; };
    // Palette entry i is (red 10i, green 1, blue 2); entries past the table are black.
    const Case cases[] = {
        {"1 bit, msb first", 1, 2, 9, {0xa0, 0x80, 0, 0},
         {10, 1, 2, 0, 1, 2, 10, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 10, 1, 2}},
        {"4 bits, high half first", 4, 16, 3, {0x1f, 0x20, 0, 0}, {10, 1, 2, 150, 1, 2, 20, 1, 2}},
        {"4 bits, index past a 3-entry table", 4, 3, 2, {0x2e, 0, 0, 0}, {20, 1, 2, 0, 0, 0}},
        {"8 bits, index past a 2-entry table", 8, 2, 2, {1, 200, 0, 0}, {10, 1, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fourth argument is the compression, which is 0 here, and the fifth is the
        // colours-used count. Each entry is stored blue 2, green 1, red 10i, so entry 15 comes out
        // as (150, 1, 2).
        Bytes dib = infoHeader(c.width, 1, c.bitCount, 0, c.colours);
        for (unsigned i = 0; i < c.colours; ++i)
            dib.u8(2).u8(1).u8(10 * i).u8(0);
        Image image = decode(withFileHeader(dib, c.bits));
        ASSERT_TRUE(image);
        EXPECT_EQ(pixels(*image), c.want);
    }
}

TEST(DibLoader, RunLengthBitmaps)
{
    // Compression 1, run-length coding of 8-bit indices, with three entries: index 0 gives red 10,
    // index 1 red 20, index 2 red 30. The absolute run of three is followed by one pad byte to
    // keep it word-aligned.
    Bytes pal = infoHeader(4, 3, 8, 1, 3);
    pal.u8(0).u8(0).u8(10).u8(0).u8(0).u8(0).u8(20).u8(0).u8(0).u8(0).u8(30).u8(0);
    // Row 0: run of 3 x index 1, end of line. Row 1: absolute 3 pixels (2, 1, 2)
    // padded, end of line. Row 2: delta 2 right, run of 2 x index 2 (the last
    // clipped), end of bitmap.
    std::vector<unsigned char> rle8 = {3, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 0,
                                       0, 2, 2, 0, 3, 2, 0, 1};
    // In row 2 the run of three starts at x = 2 after the delta, so its third pixel would fall at
    // x = 4, past the 4-pixel row. Pixels the data never reaches, such as x = 3 of row 0, stay (0,
    // 0, 0).
    Image image = decode(withFileHeader(pal, rle8));
    ASSERT_TRUE(image);
    const std::vector<unsigned char> want = {
        20, 0, 0, 20, 0, 0, 20, 0, 0, 0, 0, 0,
        30, 0, 0, 20, 0, 0, 30, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 30, 0, 0, 30, 0, 0,
    };
    EXPECT_EQ(pixels(*image), want);

    // Compression 2, run-length coding of 4-bit indices. Index 0 is red 10, so the unwritten ninth
    // pixel, left at (0, 0, 0), can be told apart from a written index 0.
    Bytes pal4 = infoHeader(9, 1, 4, 2, 3);
    pal4.u8(0).u8(0).u8(10).u8(0).u8(0).u8(0).u8(20).u8(0).u8(0).u8(0).u8(30).u8(0);
    // Run of 3 alternating 1, 2; absolute 5 pixels (2, 0, 1, 2, 0) in 3 bytes
    // padded to a word; end of bitmap before the last pixel, which stays black.
    std::vector<unsigned char> rle4 = {3, 0x12, 0, 5, 0x20, 0x12, 0x00, 0, 0, 1};
    // Trace: the run gives 1, 2, 1; the absolute five nibbles give 2, 0, 1, 2, 0 and take three
    // bytes plus one pad; then 0, 1 ends the bitmap after eight of the nine pixels.
    image = decode(withFileHeader(pal4, rle4));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixels(*image), (std::vector<unsigned char>{20, 0, 0, 30, 0, 0, 20, 0, 0, 30, 0, 0,
                                                          10, 0, 0, 20, 0, 0, 30, 0, 0, 10, 0, 0,
                                                          0, 0, 0}));
}

TEST(DibLoader, SixteenAndThirtyTwoBitsWithAndWithoutMasks)
{
    // 16-bit BI_RGB is 5-5-5; white becomes 255, not 248.
    Image image = decode(withFileHeader(infoHeader(2, 1, 16), {0xff, 0x7f, 0x1f, 0x00}));
    ASSERT_TRUE(image);
    // 0x7fff has all fifteen bits set, and 31 is scaled to 255 rather than shifted to 248; 0x001f
    // is blue alone, the low five bits.
    EXPECT_EQ(pixels(*image), (std::vector<unsigned char>{255, 255, 255, 0, 0, 255}));

    // Compression 3 takes red, green and blue masks that follow the 40-byte header; 0x07e0 holding
    // all six green bits gives green 255.
    Bytes masks565 = infoHeader(1, 1, 16, 3);
    masks565.u32(0xf800).u32(0x07e0).u32(0x001f);
    image = decode(withFileHeader(masks565, {0xe0, 0x07, 0, 0}));  // pure green
    ASSERT_TRUE(image);
    EXPECT_EQ(pixels(*image), (std::vector<unsigned char>{0, 255, 0}));
    // In a packed DIB the bits start right after the three masks; 0xf800 is red alone.
    image = decode(packed(masks565, {0x00, 0xf8, 0, 0}));  // packed: bits follow the masks
    ASSERT_TRUE(image);
    EXPECT_EQ(pixels(*image), (std::vector<unsigned char>{255, 0, 0}));

    Bytes masks32 = infoHeader(1, 1, 32, 3);
    masks32.u32(0x000000ff).u32(0x0000ff00).u32(0x00ff0000);  // red in the low byte
    // The little-endian value is 0x44332211, so the masks give red 0x11, green 0x22 and blue 0x33,
    // and the top byte is dropped.
    image = decode(withFileHeader(masks32, {0x11, 0x22, 0x33, 0x44}));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixels(*image), (std::vector<unsigned char>{0x11, 0x22, 0x33}));
}

// --- Refusals and messages -----------------------------------------------------

TEST(DibLoader, RefusesWhatItCannotReadWithOneMessage)
{
    // Only the 108- and 124-byte headers get the unknown-format line; every other refusal here
    // gets the conversion line.
    const std::string unknown = "Error: Unknown DIB file format.\n";
    const std::string conversion = "Error: Image file conversion error.\n";
    Bytes v4 = infoHeader(1, 1, 24);
    // The first header byte is the low byte of the header size field.
    v4.data[0] = 108;
    Bytes v5 = infoHeader(1, 1, 24);
    v5.data[0] = 124;
    Bytes bigPalette = infoHeader(1, 1, 8, 0, 200);  // a 200-entry table that is not there
    // Each side is 2^30, about 2^60 pixels in all, which the loader must refuse rather than try to
    // allocate.
    Bytes hugeSides = infoHeader(1 << 30, 1 << 30, 24);
    Bytes noMasks = infoHeader(1, 1, 16, 3);

    struct Case { const char* name; std::vector<unsigned char> file; std::string message; };
    const Case cases[] = {
        {"108-byte header", withFileHeader(v4, {0, 0, 0, 0}), unknown},
        {"124-byte header", withFileHeader(v5, {0, 0, 0, 0}), unknown},
        {"truncated rows", withFileHeader(infoHeader(4, 4, 24), std::vector<unsigned char>(40)), conversion},
        {"bits past the end", [] {
             auto f = withFileHeader(infoHeader(1, 1, 24), {1, 2, 3, 0});
             // Bytes 10 and 11 of the file header are the low half of bfOffBits, which puts the
             // bits at least 0xfff0 bytes in.
             f[10] = 0xf0; f[11] = 0xff;  // bfOffBits far beyond the file
             return f; }(), conversion},
        {"colour table past the end", withFileHeader(bigPalette, {}), conversion},
        {"zero width", withFileHeader(infoHeader(0, 1, 24), {}), conversion},
        {"zero height", withFileHeader(infoHeader(1, 0, 24), {}), conversion},
        {"negative width", withFileHeader(infoHeader(-4, 1, 24), std::vector<unsigned char>(16)), conversion},
        {"absurd size", withFileHeader(hugeSides, {0, 0, 0, 0}), conversion},
        {"bit count 7", withFileHeader(infoHeader(1, 1, 7), {0, 0, 0, 0}), conversion},
        {"bit count 64", withFileHeader(infoHeader(1, 1, 64), std::vector<unsigned char>(8)), conversion},
        {"JPEG inside", withFileHeader(infoHeader(1, 1, 24, 4), {0, 0, 0, 0}), conversion},
        {"RLE8 at 24 bits", withFileHeader(infoHeader(1, 1, 24, 1), {0, 1}), conversion},
        {"RLE without an end", withFileHeader(infoHeader(4, 4, 8, 1, 1), {2, 0, 0}), conversion},
        {"top-down RLE", withFileHeader(infoHeader(1, -1, 8, 1, 1), {0, 1}), conversion},
        {"bit fields cut off", withFileHeader(noMasks, {}), conversion},
        {"a few bytes", {'B', 'M', 1, 2, 3}, conversion},
        {"header cut off", {40, 0, 0, 0, 1, 0}, conversion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        Image image = decode(c.file, &err);
        EXPECT_FALSE(image);
        EXPECT_EQ(err, c.message);
    }
}

TEST(DibLoader, MessagesFollowShowDibErrors)
{
    Bytes v5 = infoHeader(1, 1, 24);
    v5.data[0] = 124;
    const std::vector<unsigned char> good = withFileHeader(infoHeader(1, 1, 24), {1, 2, 3, 0});
    const std::vector<unsigned char> bad = withFileHeader(v5, {0, 0, 0, 0});

    // The switch is restored before any assertion, since a failed ASSERT returns at once and would
    // leave messages off for later tests.
    showDibErrors = false;
    std::string quietErr, quietBad;
    Image quiet = decode(good, &quietErr);
    Image refused = decode(bad, &quietBad);
    showDibErrors = true;

    ASSERT_TRUE(quiet);
    EXPECT_EQ(pixels(*quiet), (std::vector<unsigned char>{3, 2, 1}));
    EXPECT_FALSE(refused);
    EXPECT_EQ(quietErr, "");
    EXPECT_EQ(quietBad, "");
}

// The loader's open failure: the path as the platform writes it, and why.
static std::string openFailure(std::string path, const std::string& why)
{
#ifdef _WIN32
    // On Windows the expected path uses backslashes, because the loader's message writes the path
    // that way.
    for (char& c : path)
        if (c == '/')
            c = '\\';
#endif
    return "Error: Failed to open DIB file " + path + ".\n" + why + "\n";
}

TEST(DibLoader, FilesThatCannotBeOpenedNameTheirPathAndWhy)
{
    TempFile empty({});
    ASSERT_FALSE(empty.path.empty());
    struct Case { std::string path, why; };
    // An empty file, a path through a folder that does not exist, the folder itself, and a
    // 150-character name that must appear in full.
    const Case cases[] = {
        {empty.path, "The file is empty."},
        {empty.dir.file("no such dir/Particle.bmp"), "There is no such file."},
        {empty.dir.path, "It is a folder, not a file."},
        // A long path is not cut short.
        {empty.dir.file(std::string(150, 'x') + ".bmp"), "There is no such file."},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        RgbImage* image = LoadDibImage(c.path.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(err, openFailure(c.path, c.why));
    }
}

TEST(DibLoader, NonRegularFilesAreRefusedWithoutBlocking)
{
#ifdef _WIN32
    // Device names: reading CON waits for a line typed at the console.
    const std::vector<std::string> paths = {"CON", "NUL", "Data/CON"};
    auto letGo = [](const std::string&) {};
#else
    // A FIFO: open() waits for a writer, maybe forever.
    TempDir dir("dib_fifo_");
    const std::string fifo = dir.file("Particle.bmp");
    // mkfifo makes a named pipe at the path, and the test stops at once if it cannot be made.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> paths = {fifo};
    auto letGo = [](const std::string& path) {  // a writer that comes and goes unblocks the open
        int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    };
#endif
    for (const std::string& path : paths) {
        struct Reader { const char* name; RgbImage* (*read)(const char*); std::string message; };
        const Reader readers[] = {
            {"LoadDibImage", LoadDibImage, openFailure(path, "It is not a regular file.")},
            {"loadImageFile", loadImageFile, ""},  // the sprite probe stays quiet
        };
        for (const Reader& r : readers) {
            SCOPED_TRACE(path);
            testing::internal::CaptureStderr();
            // Run on its own thread so a blocked open can be noticed after 3 s instead of hanging
            // the run.
            auto result = std::async(std::launch::async, r.read, path.c_str());
            if (result.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
                // Opening the FIFO for writing lets the blocked reader's open return, so
                // result.get() below does not wait forever; the failure is still recorded.
                letGo(path);
                ADD_FAILURE() << r.name << " blocked on " << path;
            }
            // get waits for the reader even after a timeout; the Image frees whatever it returned.
            Image image(result.get());
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(image, nullptr) << r.name;
            EXPECT_EQ(err, r.message) << r.name;
        }
    }
}

TEST(DibLoader, ReadsAFileFromDisk)
{
    TempFile file(withFileHeader(infoHeader(1, 1, 24), {0x10, 0x20, 0x30, 0}));
    // If the temporary file could not be written, path is empty and the ASSERT below fails.
    Image image(LoadDibImage(file.path.c_str()));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixels(*image), (std::vector<unsigned char>{0x30, 0x20, 0x10}));
}

// --- The bmpsuite corpus ---------------------------------------------------------

namespace {

// Reads a reference PNG as RGB rows, top row first.
bool readPng(const std::string& path, int* width, int* height, std::vector<unsigned char>* rgb)
{
    // libpng's simplified API needs the struct zeroed and its version set before reading.
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    // Asks libpng for 8-bit RGB, three bytes per pixel; PNG_IMAGE_SIZE then sizes the buffer for
    // that format.
    png.format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means tightly packed rows, top row first.
    if (!png_image_finish_read(&png, nullptr, rgb->data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    *width = static_cast<int>(png.width);
    *height = static_cast<int>(png.height);
    return true;
}

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> listBmps(const std::string& dir)
{
    std::vector<std::string> names;
    // With an error code, a missing folder gives an empty list instead of throwing; the caller
    // checks for that.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.path().extension() == ".bmp")
            names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(Bmpsuite, EveryGoodFileDecodesToItsReference)
{
    const std::string suite = BMPSUITE_DIR;
    // The reference image of each good file, as bmpsuite.html pairs them. Files
    // with newer, larger headers are refused by design.
    const std::pair<const char*, const char*> references[] = {
        {"pal1.bmp", "pal1.png"}, {"pal1wb.bmp", "pal1.png"}, {"pal1bg.bmp", "pal1bg.png"},
        {"pal4.bmp", "pal4.png"}, {"pal4gs.bmp", "pal4gs.png"}, {"pal4rle.bmp", "pal4.png"},
        {"pal8.bmp", "pal8.png"}, {"pal8-0.bmp", "pal8.png"}, {"pal8gs.bmp", "pal8gs.png"},
        {"pal8rle.bmp", "pal8.png"}, {"pal8w126.bmp", "pal8w126.png"},
        {"pal8w125.bmp", "pal8w125.png"}, {"pal8w124.bmp", "pal8w124.png"},
        {"pal8topdown.bmp", "pal8.png"}, {"pal8nonsquare.bmp", "pal8nonsquare-e.png"},
        {"pal8os2.bmp", "pal8.png"}, {"rgb24.bmp", "rgb24.png"}, {"rgb24pal.bmp", "rgb24.png"},
        {"rgb16.bmp", "rgb16.png"}, {"rgb16bfdef.bmp", "rgb16.png"},
        {"rgb16-565.bmp", "rgb16-565.png"}, {"rgb16-565pal.bmp", "rgb16-565.png"},
        {"rgb32.bmp", "rgb24.png"}, {"rgb32bf.bmp", "rgb24.png"}, {"rgb32bfdef.bmp", "rgb24.png"},
    };
    // The two files of the corpus with 108- and 124-byte headers, which must be refused with the
    // unknown-format line.
    const char* refused[] = {"pal8v4.bmp", "pal8v5.bmp"};

    std::vector<std::string> good = listBmps(suite + "/g");
    ASSERT_FALSE(good.empty()) << "no corpus at " << suite;
    for (const std::string& name : good) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> file = readFile(suite + "/g/" + name);
        std::string err;
        Image image = decode(file, &err);

        bool isRefused = false;
        for (const char* r : refused)
            isRefused |= name == r;
        if (isRefused) {
            EXPECT_FALSE(image);
            EXPECT_EQ(err, "Error: Unknown DIB file format.\n");
            continue;
        }

        const char* reference = nullptr;
        for (const auto& pair : references)
            if (name == pair.first)
                reference = pair.second;
        // Any good file added to the corpus without a listed reference fails here rather than
        // going untested.
        ASSERT_NE(reference, nullptr) << "a good file without a listed reference";
        ASSERT_TRUE(image) << err;

        int width = 0, height = 0;
        std::vector<unsigned char> want;
        ASSERT_TRUE(readPng(suite + "/html/" + reference, &width, &height, &want));
        ASSERT_EQ(image->width, width);
        ASSERT_EQ(image->height, height);
        // Our first row is the bottom of the picture; the PNG's is the top.
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            // With height 3, PNG row 0 (the top) is compared with our row 2.
            const unsigned char* ours = image->data + (height - 1 - y) * width * 3;
            const unsigned char* theirs = want.data() + y * width * 3;
            // Counts every differing row rather than stopping at the first.
            wrong += std::memcmp(ours, theirs, width * 3) != 0;
        }
        EXPECT_EQ(wrong, 0) << "rows that differ from " << reference;
    }
}

// A file is either decoded into a whole picture, the same twice over (every
// byte written, nothing read from chance memory), or refused in one line with
// one of the loader's own texts.
static void expectDecodedOrRefused(const std::vector<unsigned char>& file)
{
    std::string err;
    Image image = decode(file, &err);
    if (!image) {
        EXPECT_TRUE(err == "Error: Unknown DIB file format.\n" ||
                    err == "Error: Image file conversion error.\n")
            << err;
        return;
    }
    EXPECT_EQ(err, "");
    ASSERT_GT(image->width, 0);
    ASSERT_GT(image->height, 0);
    // A second decode of the same bytes must match byte for byte, which a picture with any byte
    // left unwritten would be unlikely to do.
    Image again = decode(file);
    ASSERT_TRUE(again);
    // The size is computed in size_t, so large sides cannot overflow an int.
    const size_t bytes = size_t(image->width) * image->height * 3;
    EXPECT_EQ(std::vector<unsigned char>(image->data, image->data + bytes),
              std::vector<unsigned char>(again->data, again->data + bytes));
}

TEST(Bmpsuite, EveryFileAndEveryTruncationIsDecodedOrRefusedInOneLine)
{
    const std::string suite = BMPSUITE_DIR;
    int seen = 0;
    for (const char* dir : {"g", "q", "b", "x"}) {
        for (const std::string& name : listBmps(suite + "/" + dir)) {
            SCOPED_TRACE(std::string(dir) + "/" + name);
            std::vector<unsigned char> file = readFile(suite + "/" + dir + "/" + name);
            expectDecodedOrRefused(file);
            ++seen;
            // The cuts fall inside the 14-byte file header, right at its end, inside the 40-byte
            // info header, right after it, halfway, and one byte short.
            for (size_t cut : {size_t(1), size_t(13), size_t(14), size_t(30), size_t(54),
                               file.size() / 2, file.size() - 1}) {
                // Cuts at or past the end are skipped; for an empty file, size - 1 wraps to the
                // largest size_t and is skipped too.
                if (cut >= file.size())
                    continue;
                SCOPED_TRACE("cut to " + std::to_string(cut) + " bytes");
                expectDecodedOrRefused(std::vector<unsigned char>(file.begin(), file.begin() + cut));
            }
        }
    }
    // Fails if only a few files were found, for instance with a wrong corpus path.
    EXPECT_GT(seen, 80);
}
