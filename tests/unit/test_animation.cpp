#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "capture/video_grabber.h"
#include "fixed_frame_source.h"
#include "particles/animation.h"
#include "test_support.h"

FixedFrameSource* FixedFrameSource::current = nullptr;

// A field wired to a grabber whose frames the test chooses.
struct FieldWithCamera : FreshField {
    std::unique_ptr<VideoGrabber> grabber;
    FieldWithCamera()
    {
        grabber.reset(new VideoGrabber(cameraWidth, cameraHeight, gridColumns, gridRows, FixedFrameSource::start));
        videoGrabber = grabber.get();
        cellLuminanceGrid = grabber->cellLuminance();
    }
    ~FieldWithCamera()
    {
        videoGrabber = nullptr;
        cellLuminanceGrid = nullptr;
        FixedFrameSource::current = nullptr;  // the grabber deletes it
    }
    void showGrey(unsigned char level)
    {
        FixedFrameSource::current->show(std::vector<unsigned char>(cameraFrameBytes, level));
    }
};

TEST(ApplyLuminance, DepthMovesHalfWayToEighteenTimesLuminanceOver256)
{
    FieldWithCamera f;
    f.showGrey(129);  // luminance 128 in every cell
    applyLuminance();
    EXPECT_EQ(particles[0].homeZ, 4.5);
    EXPECT_EQ(particles[1199].homeZ, 4.5);
    applyLuminance();  // no new frame: the grid keeps its luminance
    EXPECT_EQ(particles[600].homeZ, 6.75);
    for (int i = 0; i < 60; ++i)
        applyLuminance();
    EXPECT_DOUBLE_EQ(particles[600].homeZ, 9.0);

    f.showGrey(0);  // dark: the depth halves every pass
    applyLuminance();
    EXPECT_DOUBLE_EQ(particles[600].homeZ, 4.5);
    applyLuminance();
    EXPECT_DOUBLE_EQ(particles[600].homeZ, 2.25);
}

TEST(ApplyLuminance, EachParticleFollowsItsOwnCell)
{
    FieldWithCamera f;
    // The picture's top-right 4x4 block is white: bytes at the end of the buffer.
    std::vector<unsigned char> frame(cameraFrameBytes, 0);
    for (int row = 116; row < 120; ++row)
        for (int col = 156; col < 160; ++col)
            for (int b = 0; b < 3; ++b)
                frame[(row * 160 + col) * 3 + b] = 255;
    FixedFrameSource::current->show(frame);
    applyLuminance();
    EXPECT_EQ(particles[0].homeZ, 8.9296875);  // half-way to 18 x 254 / 256
    for (int k = 1; k < particleCount; ++k)
        ASSERT_EQ(particles[k].homeZ, 0.0) << k;
    // The brightest cell stays below 18 however long it shines.
    for (int i = 0; i < 100; ++i)
        applyLuminance();
    EXPECT_LT(particles[0].homeZ, 18.0);
    EXPECT_NEAR(particles[0].homeZ, 17.859375, 1e-12);
}

TEST(RotateParticles, ThreeAngleCases)
{
    FreshField field;
    for (int k = 0; k < particleCount; ++k)
        particles[k].homeZ = (k % 7) * 0.75;

    const float halfPi = static_cast<float>(std::acos(-1.0) / 2);
    struct Case { float angleX, angleY; int map[3]; int sign[3]; double tolerance; };
    // map: which home coordinate (0 x, 1 y, 2 z) each view coordinate equals, with sign.
    const Case cases[] = {
        {0.0f, 0.0f, {0, 1, 2}, {1, 1, 1}, 0.0},        // identity, exactly
        {0.0f, halfPi, {2, 1, 0}, {-1, 1, 1}, 1e-6},    // (-z, y, x)
        {halfPi, 0.0f, {0, 2, 1}, {1, 1, -1}, 1e-6},    // (x, z, -y)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angleX << ", " << c.angleY);
        viewState.angleX = c.angleX;
        viewState.angleY = c.angleY;
        rotateParticles();
        for (int k = 0; k < particleCount; ++k) {
            const Particle& p = particles[k];
            const double home[3] = {p.homeX, p.homeY, p.homeZ};
            const double view[3] = {p.viewX, p.viewY, p.viewZ};
            for (int i = 0; i < 3; ++i)
                ASSERT_NEAR(view[i], c.sign[i] * home[c.map[i]], c.tolerance * 30) << k << " " << i;
        }
    }
}

TEST(RotateParticles, TurnsAboutTheHomeOriginByTheTableTerms)
{
    FreshField field;
    viewState.angleX = 0.4f;
    viewState.angleY = -1.1f;
    particles[5].homeZ = 3.25;
    rotateParticles();
    const double cA = std::cos(double(0.4f)), sA = std::sin(double(0.4f));
    const double cB = std::cos(double(-1.1f)), sB = std::sin(double(-1.1f));
    const Particle& p = particles[5];
    // The same rotation told as two turns about the home origin: first about
    // x by angleX, then about y by angleY.
    const double y1 = p.homeY * cA + p.homeZ * sA;
    const double z1 = p.homeZ * cA - p.homeY * sA;
    EXPECT_NEAR(p.viewX, p.homeX * cB - z1 * sB, 1e-12);
    EXPECT_NEAR(p.viewY, y1, 1e-12);
    EXPECT_NEAR(p.viewZ, p.homeX * sB + z1 * cB, 1e-12);
    // A rotation keeps distances from the origin.
    EXPECT_NEAR(std::hypot(std::hypot(p.viewX, p.viewY), p.viewZ),
                std::hypot(std::hypot(p.homeX, p.homeY), p.homeZ), 1e-12);
}

TEST(TwinkleParticles, EasesByAQuarterAndDrawsInTheSeventhPass)
{
    FreshField field;
    particles[0].alpha = 1.0;
    particles[0].alphaTarget = 0.0;
    const double expected[] = {0.75, 0.5625, 0.421875, 0.31640625, 0.2373046875, 0.177978515625};
    for (double a : expected) {
        twinkleParticles();
        EXPECT_EQ(particles[0].alpha, a);
        EXPECT_EQ(particles[0].alphaTarget, 0.0);
    }
    // The seventh pass comes within 0.16 and draws a fresh target in the same pass.
    const unsigned int stateBefore = randomState;
    twinkleParticles();
    EXPECT_EQ(particles[0].alpha, 0.13348388671875);
    unsigned int replay = stateBefore;
    std::swap(replay, randomState);
    const double fresh = nextRandom() / 32768.0;  // particle 0 draws first
    randomState = replay;
    EXPECT_EQ(particles[0].alphaTarget, fresh);
}

// The alpha, next to start, whose eased value lands exactly on bound.
static double alphaLandingOn(double start, double target, double bound)
{
    double alpha = start;
    for (int i = 0; i < 256; ++i) {
        double a = alpha - (alpha - target) * 0.25;
        if (a == bound)
            return alpha;
        alpha = std::nextafter(alpha, a < bound ? 2.0 : -2.0);
    }
    return -1.0;
}

TEST(TwinkleParticles, BoundsAreStrict)
{
    FreshField field;
    for (int k = 0; k < particleCount; ++k) {
        particles[k].alpha = 0.0;
        particles[k].alphaTarget = 0.99;  // far away: nobody else draws
    }
    struct Case { double alpha, target, eased; bool draws; };
    const Case cases[] = {
        {alphaLandingOn(0.5 + 0.16 / 0.75, 0.5, 0.5 + 0.16), 0.5, 0.5 + 0.16, false},  // exactly +0.16
        {alphaLandingOn(0.5 - 0.16 / 0.75, 0.5, 0.5 - 0.16), 0.5, 0.5 - 0.16, false},  // exactly -0.16
        {0.7, 0.5, 0.65, true},     // within
        {0.5, 0.5, 0.5, true},      // equal: stays equal and draws
        {0.95, 0.5, 0.8375, false}, // still far
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.alpha, 0.0);
        particles[0].alpha = c.alpha;
        particles[0].alphaTarget = c.target;
        const unsigned int before = randomState;
        twinkleParticles();
        EXPECT_EQ(randomState != before, c.draws) << c.alpha;
        EXPECT_DOUBLE_EQ(particles[0].alpha, c.eased);
        if (!c.draws) {
            EXPECT_EQ(particles[0].alphaTarget, c.target);
        }
        particles[0].alpha = 0.0;
        particles[0].alphaTarget = 0.99;
    }
}

TEST(TwinkleParticles, OffMeansNoChangeAndNoDraw)
{
    FreshField field;
    viewState.twinkleEnabled = false;
    particles[9].alpha = 0.3;
    particles[9].alphaTarget = 0.3;
    const unsigned int before = randomState;
    twinkleParticles();
    EXPECT_EQ(randomState, before);
    EXPECT_EQ(particles[9].alpha, 0.3);
    EXPECT_EQ(particles[9].alphaTarget, 0.3);
}

TEST(TwinkleParticles, AlphaStaysBetweenZeroAndOne)
{
    FreshField field;
    for (int pass = 0; pass < 300; ++pass) {
        twinkleParticles();
        for (int k = 0; k < particleCount; ++k) {
            ASSERT_GE(particles[k].alpha, 0.0);
            ASSERT_LE(particles[k].alpha, 1.0);
            ASSERT_LT(particles[k].alphaTarget, 1.0);
        }
    }
}

TEST(TwinkleParticles, SameAsDrawingOneByOneOverManyPasses)
{
    // The operation as written out plainly: ease, test, draw in index order.
    FreshField field;
    std::vector<Particle> plain(particles, particles + particleCount);
    unsigned int plainState = randomState;
    for (int pass = 0; pass < 200; ++pass) {
        twinkleParticles();
        const unsigned int fastState = randomState;
        randomState = plainState;
        for (Particle& p : plain) {
            double a = p.alpha - (p.alpha - p.alphaTarget) * 0.25;
            if (a > p.alphaTarget - 0.16 && a < p.alphaTarget + 0.16)
                p.alphaTarget = nextRandom() / 32768.0;
            p.alpha = a;
        }
        plainState = randomState;
        randomState = fastState;
        ASSERT_EQ(fastState, plainState) << "pass " << pass;
        for (int k = 0; k < particleCount; ++k) {
            ASSERT_EQ(particles[k].alpha, plain[k].alpha) << "pass " << pass << " particle " << k;
            ASSERT_EQ(particles[k].alphaTarget, plain[k].alphaTarget) << "pass " << pass << " particle " << k;
        }
    }
}
