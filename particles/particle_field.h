#pragma once

#include "particle.h"

// The process-wide particle field: row-major, particle k = row * gridColumns + column.
extern int gridColumns;
extern int gridRows;
extern int particleCount;
extern Particle* particles;

// Twelve pale hues running once across the columns.
extern const float particlePalette[12][3];

void createParticleField();
