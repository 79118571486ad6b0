#pragma once
// The sliced and tiled meshes of a sprite drawn at a size of its own: the sprite's rectangle cut
// along its border into at most nine slices, each placed in the drawn rectangle (borders shrunk
// when the size is smaller than they are), and in tiled mode each slice's texture region repeated
// at its natural size with a partial last tile (continuous) or stretched to a whole number of tiles
// (adaptive). Layout and counts are decided on the calling thread; a job writes the vertices and
// indices, four vertices of their own per quad. The slice and tile layout are also what the
// collider outlines are fitted to.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Sprite;
struct JobFence;
struct SharedMeshGeometry;

/// The most vertices and indices a generated mesh may have (16-bit indices into separate quads).
constexpr uint32_t kSpriteTilingMaxVertices = 65534;
constexpr uint32_t kSpriteTilingMaxIndices = 3 * 65535 - 1;

/// One kept cell of the nine-slice grid; world units.
struct SpriteSlice
{
    /// column + 3 * row, column 0 left and row 0 bottom: 4 is the centre.
    int32_t id = 0;
    /// The slice's lower-left corner in the sprite rectangle, from the rectangle's corner.
    Vector2f sourceOffset;
    Vector2f sourceSize;
    /// The slice's lower-left corner in the renderer's local space, and what it covers there.
    Vector2f targetPosition;
    Vector2f targetSize;
};

/// The tile size and counts of one slice (counts fractional in continuous tiled mode).
struct SpriteTileLayout
{
    Vector2f tileSize;
    Vector2f tileCounts;
};

namespace SpriteTiling
{
/// Up to nine slices of a sprite of `spriteSize` with `border` (left, bottom, right, top) drawn
/// at `size` from `origin`, bottom row first, left to right; the number written. A slice with
/// no source or no target extent (or a non-finite one) is dropped.
int32_t ComputeSlices(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize,
    SpriteSlice slices[9]);
/// Sliced (drawMode 1): the slice as one tile. Tiled: source-size tiles (continuous) or the whole
/// number of stretched tiles the threshold gives (adaptive).
SpriteTileLayout GetTileLayout(const SpriteSlice& slice, int32_t drawMode, bool adaptive, float threshold);
/// Lays out the mesh of `sprite` at `size` into `geometry` (made private by the caller, handed
/// over with one reference). True when a job writing it was scheduled into `fence` (sync it
/// before reading the geometry); false when the single quad over the size was written here
/// instead (no slice, counts past the limits, no memory for the job).
bool GenerateMesh(JobFence& fence, SharedMeshGeometry* geometry, const Vector2f& size, int32_t drawMode, bool adaptive,
    const Sprite& sprite, float adaptiveThreshold);
} // namespace SpriteTiling
