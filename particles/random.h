#pragma once

// The one pseudo-random source of the program: integers 0..32767, never seeded,
// so every run draws the same sequence.
extern unsigned int randomState;

// A 32-bit linear congruential generator that hands out bits 16..30 of its state.
inline unsigned int advanceRandom(unsigned int state)
{
    return state * 214013u + 2531011u;
}

inline int randomValue(unsigned int state)
{
    return static_cast<int>((state >> 16) & 0x7fff);
}

inline int nextRandom()
{
    randomState = advanceRandom(randomState);
    return randomValue(randomState);
}

// A value of the source as a fraction in [0, 1): n / 32768.
inline double randomFraction(int n)
{
    return n / 32768.0;
}
