#pragma once

// The one pseudo-random source of the program: integers 0..32767, never seeded,
// so every run draws the same sequence.
extern unsigned int randomState;

int nextRandom();
