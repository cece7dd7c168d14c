#include "random.h"

// A 32-bit linear congruential generator that hands out bits 16..30 of its state.
unsigned int randomState = 1;

int nextRandom()
{
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 0x7fff);
}
