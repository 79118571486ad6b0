#pragma once
// Which vertex or triangle of its mesh the mesh emitter spawns a particle on. Meshes come from
// files, so the emitter first checks that every index names a vertex, and a strip made only of
// degenerate triangles gives up after a bounded number of redraws instead of looping forever.
// Main thread (the generator is the mesh emitter's process-wide one).
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Random.h"

/// Redraws of a strip triangle after the first pick before the emitter gives up on the mesh.
constexpr int kLegacyStripMaxRedraws = 16;

/// True when the mesh can be spawned on: at least 3 indices and every one below vertexCount.
bool IsLegacySpawnMeshUsable(const uint16_t* indices, size_t indexCount, size_t vertexCount);

/// The systematic walk: the vertex to spawn on now, advancing the cursor and wrapping it at
/// vertexCount. The caller resets a cursor outside the vertices before the first particle.
uint32_t NextLegacySystematicVertex(int32_t& cursor, uint32_t vertexCount);

/// Triangles of a list of indexCount indices (left-over indices are never used).
inline uint32_t LegacyListTriangleCount(size_t indexCount)
{
    return static_cast<uint32_t>(indexCount / 3);
}

/// Two draws: the weights of a triangle's first two corners (the third gets 1 - u - v), folded
/// back into the triangle when they land in the other half of the unit square.
void DrawLegacyTriangleWeights(Rand& random, float& u, float& v);

/// A random non-degenerate triangle of a strip of indexCount (at least 3) indices: the index of
/// its last corner in `end`. A degenerate pick steps forward; running off the strip redraws.
/// False, after at most kLegacyStripMaxRedraws redraws, when no usable triangle was found.
bool PickLegacyStripTriangle(Rand& random, const uint16_t* indices, size_t indexCount, size_t& end);
