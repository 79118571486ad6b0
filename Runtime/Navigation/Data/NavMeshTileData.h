#pragma once
// One stored tile of a navigation data asset: the tile blob and the 128-bit hash of its sources.
#include <cstdint>
#include <type_traits>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Hashing/Hash128.h"

struct NavMeshTileData
{
    dynamic_array<uint8_t> m_MeshData{kMemDynamicArray};
    Hash128 m_Hash;
};

template<>
struct IsByteRelocatable<NavMeshTileData> : std::true_type
{
};

/// The tile update of a rebuild: frees the tiles at the removal indices (an index that names no
/// tile is ignored), drops every tile whose blob is empty, keeps the rest in order and appends the
/// added tiles (their blobs moved out, `added` emptied); `outIndices` receives the position of
/// each added tile. Main thread.
void UpdateNavMeshTiles(dynamic_array<NavMeshTileData>& tiles, const dynamic_array<int32_t>& removals,
    dynamic_array<NavMeshTileData>& added, dynamic_array<int32_t>& outIndices);
