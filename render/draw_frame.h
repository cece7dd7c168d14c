#pragma once

#include "capture/cell_color.h"

// The grabber's cell colour grid, fetched once at start-up; row-major like the particles.
extern CellColor** cellColorGrid;

// Draws every particle into the back buffer (no swap); split out so tests can
// read the frame back before it is presented.
void drawParticles();

// Draws every particle and presents the frame.
void drawFrame();
