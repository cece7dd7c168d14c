// Drawing under a real X server and Mesa: set GL up as the program does, draw
// chosen particles and read the back buffer before it would be swapped.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#undef main  // a console test program, without SDL's Windows entry shim

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/view_state.h"
#include "app/video_setup.h"
#include "bmp_builder.h"
#include "image/dib_loader.h"
#include "particles/particle_field.h"
#include "render/draw_frame.h"
#include "render/gl_setup.h"
#include "test_files.h"

namespace {

// The tests below hard-code a 640 by 480 viewport and a centre pixel of (320, 240), so they depend
// on these two sizes being 640 and 480.
const int screenWidth = displayWidth;
const int screenHeight = displayHeight;

// A global environment that opens SDL video and a GL window once, before any test runs, because
// initGL, drawing and every glGet call need a current context. requestGLAttributes is called
// before SDL_SetVideoMode, the order the program itself uses to set video up.
class Display : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        requestGLAttributes();
        ASSERT_NE(SDL_SetVideoMode(screenWidth, screenHeight, displayBitsPerPixel, SDL_OPENGL), nullptr)
            << SDL_GetError();
    }
    // Runs once after the last test and closes the window and its context.
    void TearDown() override { SDL_Quit(); }
};

// A sprite picture: (red, green, blue) per pixel, rows from the bottom.
struct Sprite {
    // rgb holds width * height * 3 bytes in red, green, blue order, with row 0 at the bottom as in
    // a BMP. initGLWith depends on that exact size and order.
    int width;
    int height;
    std::vector<unsigned char> rgb;
};

// Quarters: top-left red, top-right green, bottom-left blue, bottom-right white.
Sprite quarterSprite()
{
    Sprite s{64, 64, std::vector<unsigned char>(64 * 64 * 3, 0)};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            unsigned char* p = &s.rgb[(y * 64 + x) * 3];
            // Rows are stored bottom first, so y >= 32 is the top half. For example, (x 10, y 50)
            // is red and (x 40, y 10) is white.
            bool top = y >= 32, left = x < 32;
            if (top && left) p[0] = 255;
            else if (top) p[1] = 255;
            else if (left) p[2] = 255;
            else p[0] = p[1] = p[2] = 255;
        }
    return s;
}

Sprite whiteSprite()
{
    // With every byte at 255, the drawn colour depends only on the particle's colour and alpha.
    return Sprite{64, 64, std::vector<unsigned char>(64 * 64 * 3, 255)};
}

// Writes Data/Particle.bmp (or nothing) into a fresh directory and runs initGL
// there; what it printed on standard output and error goes to printed and complained.
void initGLWith(const Sprite* sprite, std::string* printed = nullptr, std::string* complained = nullptr)
{
    // Each call gets a new directory, so a sprite written by an earlier test cannot be found
    // again.
    TempDir dir("render_test_");
    ASSERT_FALSE(dir.path.empty());
    std::filesystem::create_directory(dir.file("Data"));
    // With no sprite, Data exists but is empty, which sends initGL down its missing-file path.
    if (sprite) {
        std::vector<unsigned char> bits;
        const size_t rowBytes = sprite->width * 3u;
        // Swaps each pixel to blue, green, red, the byte order of 24-bit BMP pixel data. The loop
        // expects rgb to hold exactly width * height * 3 bytes.
        for (size_t i = 0; i < sprite->rgb.size(); i += 3) {
            bits.push_back(sprite->rgb[i + 2]);
            bits.push_back(sprite->rgb[i + 1]);
            bits.push_back(sprite->rgb[i]);
            // After each full source row, pads the output total up to a multiple of 4. Earlier
            // rows are already padded, so rounding the running size pads only this row. For width
            // 64, a row is 192 bytes and gets no padding; for width 641, 1923 bytes become 1924.
            if ((i + 3) % rowBytes == 0)
                bits.resize((bits.size() + 3) / 4 * 4, 0);  // rows fill to 4 bytes
        }
        ASSERT_TRUE(writeFile(dir.file("Data/Particle.bmp"),
                              withFileHeader(infoHeader(sprite->width, sprite->height, 24), bits)));
    }

    // initGL looks for Data/Particle.bmp relative to this working directory.
    InDirectory there(dir.path);
    ASSERT_TRUE(there.entered);
    // Reset so a texture left by an earlier test cannot satisfy a non-zero check, and so failure
    // tests can expect 0.
    spriteTexture = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    initGL(screenWidth, screenHeight);
    // Flushes stdio's buffer so text initGL printed without a newline reaches the capture before
    // it is read.
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // Either output may be null, and then that stream's text is dropped.
    if (printed)
        *printed = out;
    if (complained)
        *complained = err;
}

// Particles placed by the test, drawn with the program's own drawing code.
struct Scene {
    // list owns the particles, and draw points the global particles at list.data(). cells gives
    // one colour per particle index. cellTable exists because cellColorGrid takes pointers to the
    // cells.
    std::vector<Particle> list;
    std::vector<CellColor> cells;
    std::vector<CellColor*> cellTable;

    // Sets home and view position to the same point, and alphaTarget to alpha, so the particle
    // sits at (x, y, z) at that alpha. The returned reference is valid only until the next add,
    // because push_back may reallocate.
    Particle& add(double x, double y, double z, double alpha, double r = 1, double g = 1, double b = 1)
    {
        Particle p;
        p.homeX = p.viewX = x;
        p.homeY = p.viewY = y;
        p.homeZ = p.viewZ = z;
        p.red = r;
        p.green = g;
        p.blue = b;
        p.alpha = alpha;
        p.alphaTarget = alpha;
        list.push_back(p);
        return list.back();
    }

    // Draws and returns the back buffer as RGB rows, bottom row first.
    std::vector<unsigned char> draw(float zoom = -35.0f, bool camera = false)
    {
        particles = list.data();
        particleCount = static_cast<int>(list.size());
        cellTable.clear();
        for (CellColor& c : cells)
            cellTable.push_back(&c);
        // With no cells the grid stays null.
        cellColorGrid = cellTable.empty() ? nullptr : cellTable.data();
        // zoomDepth sets how far the field is drawn from the eye. Nearer values give larger
        // sprites.
        viewState.zoomDepth = zoom;
        viewState.cameraColors = camera;
        drawParticles();
        // Waits for drawing to finish. The pixels are read from the back buffer, since nothing
        // swaps it.
        glFinish();
        std::vector<unsigned char> pixels(screenWidth * screenHeight * 3);
        // Packs rows with no padding so each row is exactly screenWidth * 3 bytes, matching the
        // size of the vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, screenWidth, screenHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        // Clears the globals so no later code keeps pointers into this Scene's vectors, and so
        // camera mode is off for the next draw.
        particles = nullptr;
        particleCount = 0;
        cellColorGrid = nullptr;
        viewState.cameraColors = false;
        return pixels;
    }
};

// Pixel (x, y) with y counted from the top of the screen.
const unsigned char* at(const std::vector<unsigned char>& frame, int x, int y)
{
    // GL returns rows bottom first, so y is flipped. For example, y 0 reads row 479, the last row
    // in the buffer.
    return &frame[((screenHeight - 1 - y) * screenWidth + x) * 3];
}

struct Box {
    // Starts inverted, so a frame with nothing lit gives width() = -1 - 640 + 1 = -640, never a
    // positive size.
    int left = screenWidth, right = -1, top = screenHeight, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    double centreX() const { return (left + right) / 2.0; }
    double centreY() const { return (top + bottom) / 2.0; }
};

Box litBox(const std::vector<unsigned char>& frame, int threshold = 8)
{
    Box b;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const unsigned char* p = at(frame, x, y);
            // A pixel counts as lit when any channel exceeds the threshold. This keeps dim
            // blending fringes out of the box.
            if (p[0] > threshold || p[1] > threshold || p[2] > threshold) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        }
    return b;
}

long total(const std::vector<unsigned char>& frame)
{
    // This is 0 only when every byte of the frame is black.
    long sum = 0;
    for (unsigned char v : frame)
        sum += v;
    return sum;
}

}  // namespace

TEST(InitGL, SetsTheFixedStateAndProjection)
{
    Sprite sprite = whiteSprite();
    std::string printed;
    // With a sprite present, initGL must print nothing and create a texture.
    initGLWith(&sprite, &printed);
    EXPECT_EQ(printed, "");
    EXPECT_NE(spriteTexture, 0u);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // initGL must leave the matrix mode at GL_PROJECTION.
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    // A source factor of alpha and a destination factor of one make blending additive. The overlap
    // and alpha tests rely on this.
    EXPECT_EQ(dst, GL_ONE);

    // gluPerspective(60, 4/3, 1, 1024): f = 1/tan(30 degrees).
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    // acos(-1) / 6 is 30 degrees in radians, so f is about 1.732 and m[0] is about 1.299. With
    // near 1 and far 1024, m[10] is about -1.00196 and m[14] about -2.00196. The matrix is
    // column-major, so m[14] is the depth translation.
    const double f = 1.0 / std::tan(std::acos(-1.0) / 6);
    EXPECT_NEAR(m[0], f / (640.0 / 480.0), 1e-5);
    EXPECT_NEAR(m[5], f, 1e-5);
    EXPECT_NEAR(m[10], (1024.0 + 1.0) / (1.0 - 1024.0), 1e-5);
    EXPECT_NEAR(m[14], 2 * 1024.0 * 1.0 / (1.0 - 1024.0), 1e-5);
    EXPECT_EQ(m[11], -1.0);

    GLint unpack = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    // An unpack alignment of 4 matches the 4-byte row padding of BMP pixel data.
    EXPECT_EQ(unpack, 4);
}

TEST(DrawFrame, ParticleAtTheOriginLandsInTheCentreAboutTwelvePixelsWide)
{
    Sprite sprite = whiteSprite();
    initGLWith(&sprite);
    Scene scene;
    scene.add(0, 0, 0, 1.0);
    std::vector<unsigned char> frame = scene.draw();
    Box box = litBox(frame);
    // 480 rows show 2 * 35 * tan(30 degrees) = 40.4 units: 11.9 pixels per unit.
    EXPECT_NEAR(box.width(), 12, 1);
    EXPECT_NEAR(box.height(), 12, 1);
    EXPECT_NEAR(box.centreX(), 319.5, 1.0);
    EXPECT_NEAR(box.centreY(), 239.5, 1.0);
    // The centre of a full-alpha white particle reaches nearly full red.
    const unsigned char* centre = at(frame, 320, 240);
    EXPECT_GE(centre[0], 250);

    // Bringing the grid nearer makes the same sprite larger.
    Scene nearer;
    nearer.add(0, 0, 0, 1.0);
    // At -20, 480 rows show 2 * 20 * tan(30 degrees) = 23.1 units, about 20.8 pixels per unit, so
    // one unit is well over 18 pixels.
    EXPECT_GT(litBox(nearer.draw(-20.0f)).width(), 18);
}

TEST(DrawFrame, AlphaWeighsAndOverlapsAddUp)
{
    Sprite sprite = whiteSprite();
    initGLWith(&sprite);

    Scene invisible;
    invisible.add(0, 0, 0, 0.0);
    // With alpha 0, the source factor zeroes the whole sprite, so not one byte changes.
    EXPECT_EQ(total(invisible.draw()), 0);

    Scene one, two;
    one.add(0, 0, 0, 1.0, 0.25, 0.25, 0.25);
    two.add(0, 0, 0, 1.0, 0.25, 0.25, 0.25);
    two.add(0, 0, 0, 1.0, 0.25, 0.25, 0.25);
    const int single = at(one.draw(), 320, 240)[0];
    const int doubled = at(two.draw(), 320, 240)[0];
    // 0.25 * 255 is about 64. Additive blending should give about 128 for two overlapping copies.
    EXPECT_NEAR(single, 64, 2);
    EXPECT_NEAR(doubled, 2 * single, 2);

    Scene half;
    half.add(0, 0, 0, 0.5);
    // Colour 1 at alpha 0.5 gives 0.5 * 255, about 128, in each channel.
    EXPECT_NEAR(at(half.draw(), 320, 240)[1], 128, 2);
}

TEST(DrawFrame, PaletteAndCameraColours)
{
    Sprite sprite = whiteSprite();
    initGLWith(&sprite);
    Scene scene;
    scene.add(5, 0, 0, 1.0, 1.0, 0.5, 0.5);   // particle 0, right of centre
    scene.add(-5, 0, 0, 1.0, 0.5, 0.5, 1.0);  // particle 1, left of centre
    // Cell 0 is magenta and cell 1 black, one cell per particle in list order.
    scene.cells = {{255, 0, 255}, {0, 0, 0}};
    // At 11.9 pixels per unit, x = 5 lands about 59 pixels right of centre and x = -5 about 60
    // pixels left.
    const int rightX = 320 + 59, leftX = 320 - 60;

    std::vector<unsigned char> palette = scene.draw(-35.0f, false);
    EXPECT_NEAR(at(palette, rightX, 240)[0], 255, 1);
    // In palette mode the particle's own green of 0.5 gives about 128.
    EXPECT_NEAR(at(palette, rightX, 240)[1], 128, 2);
    EXPECT_NEAR(at(palette, leftX, 240)[2], 255, 1);

    // Camera colours: cell 0 for particle 0 at 1/256 per step; a black cell adds nothing.
    std::vector<unsigned char> camera = scene.draw(-35.0f, true);
    // Cell red is 255, and at 1/256 per step this gives 255 / 256 * 255, about 254.
    EXPECT_NEAR(at(camera, rightX, 240)[0], 254, 1);
    EXPECT_EQ(at(camera, rightX, 240)[1], 0);
    EXPECT_NEAR(at(camera, rightX, 240)[2], 254, 1);
    long leftHalf = 0;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < 320; ++x)
            for (int c = 0; c < 3; ++c)
                leftHalf += at(camera, x, y)[c];
    // Particle 1's black cell adds nothing, so the whole left half stays black.
    EXPECT_EQ(leftHalf, 0);
    EXPECT_GT(total(camera), 0);
    // The particles keep their palette colours.
    EXPECT_EQ(scene.list[0].green, 0.5);
}

TEST(DrawFrame, SpriteStandsUprightAndIsNotMirrored)
{
    Sprite sprite = quarterSprite();
    initGLWith(&sprite);
    Scene scene;
    scene.add(0, 0, 0, 1.0);
    // At -2 there are about 208 pixels per unit, so every probe at 40 pixels from centre falls
    // well inside one quarter of the sprite.
    std::vector<unsigned char> frame = scene.draw(-2.0f);  // near: the sprite fills the centre
    const int d = 40;
    const unsigned char* topLeft = at(frame, 320 - d, 240 - d);
    const unsigned char* topRight = at(frame, 320 + d, 240 - d);
    const unsigned char* bottomLeft = at(frame, 320 - d, 240 + d);
    const unsigned char* bottomRight = at(frame, 320 + d, 240 + d);
    // Each corner must show its quarter's colour, which checks that texture row 0 is drawn at the
    // bottom and column 0 at the left.
    EXPECT_GT(topLeft[0], 200);
    EXPECT_LT(topLeft[1], 50);
    EXPECT_GT(topRight[1], 200);
    EXPECT_LT(topRight[0], 50);
    EXPECT_GT(bottomLeft[2], 200);
    EXPECT_LT(bottomLeft[0], 50);
    EXPECT_GT(bottomRight[0], 200);
    EXPECT_GT(bottomRight[1], 200);
}

TEST(DrawFrame, MissingSpriteGivesPlainSquaresAndTheExactMessage)
{
    std::string printed;
    initGLWith(nullptr, &printed);
    // The exact text, with no newline, is what the program prints when the sprite cannot be
    // loaded.
    EXPECT_EQ(printed, "failed loading texture!");
    EXPECT_EQ(spriteTexture, 0u);

    Scene scene;
    scene.add(0, 0, 0, 1.0, 1.0, 0.5, 0.5);
    std::vector<unsigned char> frame = scene.draw();
    Box box = litBox(frame);
    EXPECT_NEAR(box.width(), 12, 1);
    // A plain square: its edge is as bright as its centre.
    const unsigned char* centre = at(frame, 320, 240);
    // Taken one pixel inside the box, so an edge pixel that is only partly covered is not
    // compared.
    const unsigned char* edge = at(frame, box.left + 1, box.top + 1);
    EXPECT_NEAR(centre[0], 255, 1);
    EXPECT_NEAR(centre[1], 128, 2);
    EXPECT_EQ(edge[0], centre[0]);
    EXPECT_EQ(edge[1], centre[1]);
}

TEST(InitGL, ASpriteLargerThanThisGLTakesIsRefusedWithOneLineSayingWhy)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    // One pixel wider than GL_MAX_TEXTURE_SIZE, and one row high, to hit the size check with the
    // smallest file.
    Sprite wide{largest + 1, 1, std::vector<unsigned char>((largest + 1) * 3, 200)};
    std::string printed, complained;
    initGLWith(&wide, &printed, &complained);
    EXPECT_EQ(printed, "failed loading texture!");
    EXPECT_EQ(spriteTexture, 0u);
    const std::string size = std::to_string(largest + 1) + " by 1 pixels; this OpenGL takes at most " +
                             std::to_string(largest) + " by " + std::to_string(largest) + ".\n";
    // The message must give both the sprite's size and the limit.
    EXPECT_NE(complained.find(size), std::string::npos) << complained;
    // Exactly one newline across standard error means a single line.
    EXPECT_EQ(std::count(complained.begin(), complained.end(), '\n'), 1) << complained;

    // The largest side it takes still loads.
    Sprite widest{largest, 1, std::vector<unsigned char>(largest * 3, 200)};
    // At exactly the limit there must be no message on either stream.
    initGLWith(&widest, &printed, &complained);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(complained, "");
    EXPECT_NE(spriteTexture, 0u);
}

TEST(InitGL, ReadsTheSpriteUnderParticlesDataDirWhenSet)
{
    // The launchers leave the user's working directory alone and name the
    // data folder instead.
    TempDir elsewhere("render_test_");
    // An empty directory, so the sprite can only be found through PARTICLES_DATA_DIR.
    InDirectory there(elsewhere.path);
    ASSERT_TRUE(there.entered);
    setEnvironment("PARTICLES_DATA_DIR", PARTICLE_DATA_PARENT);
    spriteTexture = 0;
    testing::internal::CaptureStdout();
    initGL(screenWidth, screenHeight);
    std::string printed = testing::internal::GetCapturedStdout();
    // Cleared straight away so later tests look in their own working directory.
    clearEnvironment("PARTICLES_DATA_DIR");
    EXPECT_EQ(printed, "");
    EXPECT_NE(spriteTexture, 0u);
}

TEST(DrawFrame, ShippedSpriteIsASoftGlow)
{
    // The real Data/Particle.bmp: bright in the middle, black at the edges.
    {
        InDirectory there(PARTICLE_DATA_PARENT);
        ASSERT_TRUE(there.entered);
        testing::internal::CaptureStdout();
        initGL(screenWidth, screenHeight);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }

    Scene scene;
    scene.add(0, 0, 0, 1.0);
    // At -4, 480 rows show 2 * 4 * tan(30 degrees) = 4.62 units, about 104 pixels per unit, which
    // is where the 104-pixel square comes from.
    std::vector<unsigned char> frame = scene.draw(-4.0f);
    EXPECT_GT(at(frame, 320, 240)[0], 200);
    // A low threshold lets the faint outer glow count as lit.
    Box box = litBox(frame, 2);
    // The box's top-left corner lies outside a round glow, so it stays near black.
    const unsigned char* corner = at(frame, box.left, box.top);
    EXPECT_LT(corner[0], 3);  // the square's corner is black
    EXPECT_GT(box.width(), 60);  // the glow fills most of the 104-pixel square
}

// gtest takes ownership of the Display environment and runs its SetUp before the first test.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Display);
#ifdef _WIN32
    // Windows shows the loader's failures in a box; the tests read them as lines.
    dibErrorReporter = writeDibErrorLine;
#endif
    return RUN_ALL_TESTS();
}
