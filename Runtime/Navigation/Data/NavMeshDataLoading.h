#pragma once
// Turning a navigation data asset into a surface of the tile store: what the navigation manager
// does when a scene or a script adds the data. Main thread.
#include <cstdint>

class NavMeshData;
class NavMeshTileStore;

/// Creates a surface at the data's pose with its build settings, attaches every non-empty tile
/// (the data keeps the blobs, so it must outlive the tiles), then adds one off-mesh connection per
/// generated link. A refused tile is reported ("Loading NavMesh failed - wrong format. Please
/// rebake the NavMesh.", "Loading NavMesh failed - out of memory." or "Loading NavMesh tile #%d
/// failed. Error code: %x") and the next one is tried. When the data has tiles and none attaches,
/// the surface is deleted again: false with `outSurfaceId` 0. A link whose area names no flag bit
/// (32 or more) makes no connection.
bool LoadNavMeshDataIntoStore(NavMeshTileStore& store, NavMeshData& data, int32_t& outSurfaceId);
