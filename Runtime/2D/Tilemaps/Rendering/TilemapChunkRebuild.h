#pragma once
// Rebuilding the meshes of a tilemap's dirty chunks. On the main thread the sprites the tilemap
// uses are resolved once into a sprite table (texture, texel size and a reference on each sprite's
// geometry) and the chunks to rebuild get writable data blocks; on the workers stage one walks each
// chunk's tiles in the sort order and groups them into batches by texture within the 16-bit
// limits, and stage two writes each batch's vertices, moved into the tilemap's local space and
// tinted, and its indices into one chunk mesh. Every chunk's block carries the fence of its stage
// two, which every reader waits on.
#include <cstdint>

#include "Runtime/2D/Grid/Vector3Int.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunk.h"

class Material;
class Tilemap;
struct TilemapChunkRange;

/// The vertex channels a pass may add to the sprites' own (normal, colour, tangent).
constexpr uint32_t kTilemapExtraChannelMask = 0x86;

/// Rebuilds every chunk of `range` that is missing from `chunks` or was built before
/// `changeFrame`, in jobs; answers how many it scheduled. `material` may be null (no extra
/// channels).
int32_t RebuildDirtyChunks(const TilemapChunkRange& range, const Vector3Int& chunkSize, TilemapChunkCache& chunks,
    int32_t changeFrame, int32_t sortOrder, const Tilemap& tilemap, Material* material);
