#pragma once
// Turning a navigation data asset into a surface of the tile store: what the navigation manager
// does when a scene or a script adds the data. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Tiles/NavStatus.h" // NavRef

class NavMeshData;
class NavMeshTileStore;
struct Quaternionf;
struct Vector3f;

/// What one load left in the store.
struct LoadedNavMeshData
{
    int32_t surfaceId = 0;
    /// One entry per tile record of the data, in the data's order, so that tile index i always
    /// names record i; 0 for an empty record.
    dynamic_array<NavRef> tileRefs{kMemDynamicArray};
    /// The connections made for the data's generated links.
    dynamic_array<NavRef> linkRefs{kMemDynamicArray};
};

/// Creates a surface at the pose with the data's build settings, attaches every non-empty tile (the
/// data keeps the blobs, so it must outlive the tiles), then adds one off-mesh connection per
/// generated link. The first refused tile is reported ("Loading NavMesh failed - wrong format.
/// Please rebake the NavMesh.", "Loading NavMesh failed - out of memory." or "Loading NavMesh tile
/// #%d failed. Error code: %x") and ends the load: the tiles attached so far are detached and the
/// surface deleted, so the store is as before, and the result is false with every output empty. A
/// link whose area names no flag bit (32 or more) makes no connection.
bool LoadNavMeshDataIntoStore(NavMeshTileStore& store, NavMeshData& data, const Vector3f& position,
    const Quaternionf& rotation, LoadedNavMeshData& out);
