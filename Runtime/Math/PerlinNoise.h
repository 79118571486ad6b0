#pragma once
// Two-dimensional gradient noise (improved noise in the plane z = 0). A pure function: any thread.

/// Noise at (x, y), roughly in [-1, 1]; 0 at every lattice point and mirrored about both axes.
float PerlinNoise(float x, float y);
