#pragma once
// The transform update of particle renderers (type 8): a moved or marked renderer takes its new
// world matrix and the world box its system handed it last, and keeps that box in its own space
// too (through the pseudo-inverse of the matrix, so a zero scale gives a zero box rather than a
// division by zero). Main thread, inside the renderer update pass.
#include <cstdint>

struct TransformHandle;

void UpdateParticleRendererTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles, const uint64_t* masks,
    int32_t count);
/// Lists the update for type 8 once.
void RegisterParticleRendererTransforms();
