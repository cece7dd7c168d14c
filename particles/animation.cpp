#include "animation.h"

#include <cmath>

#include "app/view_state.h"
#include "capture/cell_color.h"
#include "capture/video_grabber.h"
#include "particle_field.h"
#include "random.h"

const float depthScale = 18.0f;
int* cellLuminanceGrid = nullptr;

namespace {

// Branch-free choices between two values.
unsigned int pick(bool first, unsigned int a, unsigned int b)
{
    const unsigned int mask = 0u - static_cast<unsigned int>(first);
    return (a & mask) | (b & ~mask);
}

// Exact for the finite, non-negative values it is used with: x * 1 + y * 0 is x.
double pick(bool first, double a, double b)
{
    return a * first + b * !first;
}

}  // namespace

void applyLuminance()
{
    // Whether or not a new frame came, the grid holds the latest luminances.
    if (videoGrabber)
        videoGrabber->grabFrame();
    if (!cellLuminanceGrid)
        return;

    for (int r = 0; r < gridRows; ++r) {
        for (int c = 0; c < gridColumns; ++c) {
            int k = r * gridColumns + c;
            double luminance = cellLuminanceGrid[k];
            particles[k].homeZ = (luminance * perLevel * depthScale + particles[k].homeZ) * 0.5;
        }
    }
}

void rotateParticles()
{
    double cA = std::cos(static_cast<double>(viewState.angleX));
    double sA = std::sin(static_cast<double>(viewState.angleX));
    double cB = std::cos(static_cast<double>(viewState.angleY));
    double sB = std::sin(static_cast<double>(viewState.angleY));

    for (int k = 0; k < particleCount; ++k) {
        Particle& p = particles[k];
        double x = p.homeX, y = p.homeY, z = p.homeZ;
        p.viewX = x * cB + y * sA * sB - z * cA * sB;
        p.viewY = y * cA + z * sA;
        p.viewZ = x * sB - y * sA * cB + z * cA * cB;
    }
}

void twinkleParticles()
{
    if (!viewState.twinkleEnabled)
        return;

    // Whether a particle draws is a coin toss for the branch predictor, and the
    // mispredictions cost more than the rest of the loop. So every particle
    // works out the draw, and only one that meets the test keeps it: the
    // generator advances exactly as if drawn one by one in index order.
    unsigned int state = randomState;
    for (int k = 0; k < particleCount; ++k) {
        Particle& p = particles[k];
        const double a = p.alpha - (p.alpha - p.alphaTarget) * 0.25;
        const bool draw = (a > p.alphaTarget - 0.16) & (a < p.alphaTarget + 0.16);
        const unsigned int next = advanceRandom(state);
        state = pick(draw, next, state);
        p.alphaTarget = pick(draw, randomFraction(randomValue(next)), p.alphaTarget);
        p.alpha = a;
    }
    randomState = state;
}
