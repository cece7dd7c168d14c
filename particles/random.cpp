/*
 * Holds the generator state, which starts at 1 so every run repeats.
 */
#include "random.h"

unsigned int randomState = 1;
