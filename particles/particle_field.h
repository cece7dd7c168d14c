#pragma once

#include "particle.h"

// The process-wide particle field: row-major, particle k = row * gridColumns + column.
extern int gridColumns;
extern int gridRows;
extern int particleCount;
extern Particle* particles;

// Twelve pale hues running once across the columns.
extern const float particlePalette[12][3];

// The grid's fixed size: one particle for each cell of the camera picture.
constexpr int fieldColumns = 40;
constexpr int fieldRows = 30;

// Sets gridColumns and gridRows to the fixed size; start-up does this before
// it makes the grabber and the field.
void setGridSize();

void createParticleField();
