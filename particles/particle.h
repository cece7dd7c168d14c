#pragma once

// One sprite of the grid. Only alpha is set on construction; createParticleField
// fills in the rest.
struct Particle {
    double homeX, homeY, homeZ;   // resting grid position and depth
    double viewX, viewY, viewZ;   // position after the view rotation
    double red, green, blue;      // palette colour
    double alphaTarget;           // opacity that alpha eases toward
    double alpha;                 // current opacity

    Particle() : alpha(0.0) {}
    ~Particle() {}
};
