#pragma once
// The unit cube the drawing benchmarks and their hand-written peers draw: eight corners (side 1,
// centred, positions only) and twelve triangles of 16-bit indices. Header only; benchmark programs
// are the only users.
#include <cstdint>

constexpr int32_t kCoreBenchmarkCubeIndices = 36;
constexpr float kCoreBenchmarkCubeCorners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
    {0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
constexpr uint16_t kCoreBenchmarkCubeTriangles[kCoreBenchmarkCubeIndices] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
