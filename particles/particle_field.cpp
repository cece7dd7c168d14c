/*
 * Builds the process-wide particle grid. setGridSize must run first, because createParticleField
 * sizes and fills the row-major array from gridColumns and gridRows.
 */
#include "particle_field.h"

#include "random.h"

int gridColumns = 0;
int gridRows = 0;
int particleCount = 0;
Particle* particles = nullptr;

const float particlePalette[12][3] = {
    {1.0f, 0.5f, 0.5f},  {1.0f, 0.75f, 0.5f}, {1.0f, 1.0f, 0.5f},  {0.75f, 1.0f, 0.5f},
    {0.5f, 1.0f, 0.5f},  {0.5f, 1.0f, 0.75f}, {0.5f, 1.0f, 1.0f},  {0.5f, 0.75f, 1.0f},
    {0.5f, 0.5f, 1.0f},  {0.75f, 0.5f, 1.0f}, {1.0f, 0.5f, 1.0f},  {1.0f, 0.5f, 0.75f},
};

void setGridSize()
{
    gridColumns = fieldColumns;
    gridRows = fieldRows;
}

void createParticleField()
{
    particleCount = gridRows * gridColumns;
    particles = new Particle[particleCount];

    for (int r = 0; r < gridRows; ++r) {
        for (int c = 0; c < gridColumns; ++c) {
            Particle& p = particles[r * gridColumns + c];

            // Column 0 sits at the largest x and row 0 at the largest y, so the
            // grid shows the camera picture upright and not mirrored.
            p.homeX = static_cast<double>(gridColumns / 2 - c);
            // With 40 columns, column 0 gets x 20 and column 39 gets x -19; rows work the same way
            // on y.
            p.homeY = static_cast<double>(gridRows / 2 - r);
            p.homeZ = 0.0;

            // Because c is below gridColumns, entry stays in 0..11. With 40 columns, c 39 gives
            // 11.7, which truncates to 11, so each hue covers about three columns.
            int entry = static_cast<int>(static_cast<double>(c) / gridColumns * 12.0);
            p.red = particlePalette[entry][0];
            p.green = particlePalette[entry][1];
            p.blue = particlePalette[entry][2];

            p.alpha = 1.0;
            // Each particle draws one value in index order, which advances randomState gridRows *
            // gridColumns times.
            p.alphaTarget = randomFraction(nextRandom());
        }
    }
}
