#pragma once
// Two-dimensional gradient noise (improved noise in the plane z = 0). A pure function: any thread.
#include <cstdint>

/// Noise at (x, y), roughly in [-1, 1]; 0 at every lattice point and mirrored about both axes.
float PerlinNoise(float x, float y);

/// The noise's permutation of 0..255 written twice in a row (512 entries), so that a cell index
/// plus one entry never needs wrapping; shared by every gradient noise of the engine.
const int32_t* GetNoisePermutationTable();
