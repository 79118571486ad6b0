#pragma once
// The billboard mesh of a list of single-mesh trees, shared by the billboard cells and the near
// billboards: four 32-byte vertices a tree (its world position at every corner, its tint, the
// corner's place in the prototype's atlas cell and its offset from the tree in billboard units),
// channels position, colour, uv0 and uv1 (mask 29), and the box of all the quads. Main thread.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Mesh;
struct ColorRGBA32;
struct TreeCellSource;

/// Vertex channels of a billboard mesh.
constexpr uint32_t kTreeBillboardChannels = 29;
/// The trees one mesh holds: four vertices each within 16-bit indices.
constexpr size_t kMaxTreeBillboardsPerMesh = 16384;

/// Writes the first trees of `instances` of `source`, at most kMaxTreeBillboardsPerMesh, into
/// `mesh` (4 vertices each; bytes blue-first where the device reads colours so), with indices in
/// list order when `writeIndices`; returns how many it took, so that a longer list continues in
/// another mesh. `atlasCells` holds one cell per prototype record (a record without one draws
/// from (0, 0, 1, 1)).
size_t BuildTreeBillboardMesh(Mesh& mesh, const TreeCellSource& source, const int64_t* instances, size_t count,
    const dynamic_array<Rectf>& atlasCells, bool writeIndices);

/// A tree's tint as stored: (colour / 255) · (lightmap colour / 255) per channel, red, green and
/// blue turned linear when `linear`, each clamped to [0, 1] and stored as truncate(c · 255 + 0.5).
void ComputeTreeBillboardTint(const ColorRGBA32& color, const ColorRGBA32& lightmapColor, bool linear, uint8_t out[4]);
