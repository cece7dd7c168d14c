#pragma once

// Shared set-up for tests of the process-wide state.
#include "app/view_state.h"
#include "particles/particle_field.h"
#include "particles/random.h"

// The program's view state as it starts: viewState is constant-initialised, so
// this copy is taken before any test changes it.
inline const ViewState startViewState = viewState;

// A freshly created 40 x 30 field, the random source back at its start, and the
// view state at its initial values; released when the test ends.
struct FreshField {
    FreshField()
    {
        viewState = startViewState;
        randomState = 1;
        setGridSize();
        createParticleField();
    }
    ~FreshField()
    {
        delete[] particles;
        particles = nullptr;
        particleCount = 0;
    }
};
