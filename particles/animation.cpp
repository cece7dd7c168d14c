#include "animation.h"

#include <cmath>

#include "app/view_state.h"
#include "capture/video_grabber.h"
#include "particle_field.h"
#include "random.h"

const float depthScale = 18.0f;
int* cellLuminanceGrid = nullptr;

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
            particles[k].homeZ = (luminance * 0.00390625 * depthScale + particles[k].homeZ) * 0.5;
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

    for (int k = 0; k < particleCount; ++k) {
        Particle& p = particles[k];
        double a = p.alpha - (p.alpha - p.alphaTarget) * 0.25;
        if (a > p.alphaTarget - 0.16 && a < p.alphaTarget + 0.16)
            p.alphaTarget = nextRandom() / 32768.0;
        p.alpha = a;
    }
}
