#pragma once

// Depth of a cell of luminance L: L / 256 * depthScale.
extern const float depthScale;

// The grabber's luminance grid, fetched once at start-up; row-major like the particles.
extern int* cellLuminanceGrid;

// Samples the newest camera frame and moves every depth half-way to its cell's target.
void applyLuminance();

// Turns every particle by the two view angles into its view position.
void rotateParticles();

// Eases every opacity a quarter of the way to its target, drawing a new target
// once it comes within 0.16. Does nothing while twinkling is off.
void twinkleParticles();
