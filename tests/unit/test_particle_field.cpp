/*
 * Checks the particle grid that FreshField sets up and the random source behind it. The grid is
 * 1200 particles in 30 rows of 40, with home positions one unit apart and colours from
 * particlePalette in bands of columns. Alpha targets are drawn from nextRandom in index order. The
 * tests also check that nextRandom gives 15-bit values that repeat from a fixed starting state.
 */
#include <gtest/gtest.h>

#include "particles/particle_field.h"
#include "particles/random.h"
#include "test_support.h"

TEST(ParticleField, GridPositionsAndCornerParticles)
{
    FreshField field;
    ASSERT_EQ(particleCount, 1200);

    // k indexes the corners: 0 and 39 end the first row, and 1160 (29 × 40) and 1199 end the last
    // row.
    struct Case { int k; double x, y; int entry; };
    const Case cases[] = {
        {0, 20, 15, 0},       // top-right of the screen
        {39, -19, 15, 11},
        {1160, 20, -14, 0},
        {1199, -19, -14, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        const Particle& p = particles[c.k];
        EXPECT_EQ(p.homeX, c.x);
        EXPECT_EQ(p.homeY, c.y);
        EXPECT_EQ(p.homeZ, 0.0);
        EXPECT_EQ(p.red, particlePalette[c.entry][0]);
        EXPECT_EQ(p.green, particlePalette[c.entry][1]);
        EXPECT_EQ(p.blue, particlePalette[c.entry][2]);
        EXPECT_EQ(p.alpha, 1.0);
    }
    // Neighbours are exactly one unit apart, row 0 at the top, column 0 at the right.
    for (int k = 0; k < particleCount; ++k) {
        // Worked example: k = 1199 is column 39 and row 29, so x = 20 − 39 = −19 and y = 15 − 29 =
        // −14, matching the corner case above.
        EXPECT_EQ(particles[k].homeX, 20 - k % 40);
        EXPECT_EQ(particles[k].homeY, 15 - k / 40);
    }
}

TEST(ParticleField, PaletteBandsRunAcrossColumns)
{
    FreshField field;
    // Bands of 4, 3, 3 columns, repeated; exact products 3.0, 6.0, 9.0 take the upper entry.
    const int entryOfColumn[40] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 5, 5,
                                   6, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 11, 11, 11};
    // The table is looked up by column alone, so every one of the 30 rows must repeat the same
    // band pattern.
    for (int r = 0; r < 30; ++r) {
        for (int c = 0; c < 40; ++c) {
            const Particle& p = particles[r * 40 + c];
            const float* want = particlePalette[entryOfColumn[c]];
            ASSERT_EQ(p.red, want[0]) << "row " << r << " column " << c;
            ASSERT_EQ(p.green, want[1]) << "row " << r << " column " << c;
            ASSERT_EQ(p.blue, want[2]) << "row " << r << " column " << c;
        }
    }
}

TEST(ParticleField, PaletteIsPaleHueCircle)
{
    // Every component of every entry must lie in [0.5, 1].
    for (const auto& entry : particlePalette)
        for (float component : entry) {
            EXPECT_GE(component, 0.5f);
            EXPECT_LE(component, 1.0f);
        }
    EXPECT_EQ(particlePalette[6][0], 0.5f);  // cyan
    EXPECT_EQ(particlePalette[6][1], 1.0f);
    EXPECT_EQ(particlePalette[6][2], 1.0f);
}

TEST(ParticleField, AlphaTargetsComeFromTheRandomSourceInIndexOrder)
{
    // The draws are recorded from state 1 before FreshField runs, so they match only if FreshField
    // restarts the generator from that same state.
    randomState = 1;
    std::vector<int> draws;
    for (int i = 0; i < 1200; ++i)
        draws.push_back(nextRandom());

    FreshField field;  // resets the generator to its start
    for (int k = 0; k < particleCount; ++k) {
        // Dividing by 32768 maps 0..32767 onto [0, 32767/32768], so a target never reaches 1.
        EXPECT_EQ(particles[k].alphaTarget, draws[k] / 32768.0);
        EXPECT_GE(particles[k].alphaTarget, 0.0);
        EXPECT_LE(particles[k].alphaTarget, 32767.0 / 32768.0);
    }
}

TEST(RandomSource, FifteenBitsFromAFixedStart)
{
    randomState = 1;
    int first[3] = {nextRandom(), nextRandom(), nextRandom()};
    randomState = 1;
    int again[3] = {nextRandom(), nextRandom(), nextRandom()};
    EXPECT_EQ(std::vector<int>(first, first + 3), std::vector<int>(again, again + 3));

    // Over many draws the whole range is used and nothing falls outside it.
    int low = 32767, high = 0;
    long long sum = 0;
    for (int i = 0; i < 200000; ++i) {
        int n = nextRandom();
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 32767);
        low = std::min(low, n);
        high = std::max(high, n);
        sum += n;
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 32767);
    // The mean of values spread evenly over 0..32767 is 16383.5.
    EXPECT_NEAR(sum / 200000.0, 16383.5, 100.0);
}

TEST(ParticleDefaults, ConstructionSetsOnlyAlpha)
{
    Particle p;
    // Only alpha is checked; the other fields may be left as they are.
    EXPECT_EQ(p.alpha, 0.0);
}
