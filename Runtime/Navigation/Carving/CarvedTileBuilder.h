#pragma once
// Turns one baked navigation tile and the obstacles touching it into a new, self-contained tile
// blob of the same format with the obstacles' footprints cut out of the walkable polygons: the
// body of one carve job. It reads only what it is handed and returns a blob that the caller gives
// to the tile store. Any thread; several calls may run at once. Working memory is "TempAlloc" and
// freed before it returns; the result is allocated under "AI" (alignment 16) and owned by the
// caller.
//
// Obstacles whose values are not finite contribute nothing, as do kinds other than box and
// capsule. A blob that is not a valid tile of this format, or a carve that would pass the carved
// tile's 16-bit indices or the clipper's fixed capacities, is refused (NotBuilt): the uncarved
// tile stays in use.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

enum class CarveStatus : int32_t
{
    Carved = 0,        // a new blob is in outTile, its size in outSize
    NothingCarved = 1, // no blob: the baked tile stands
    NotBuilt = 2,      // no blob: the tile is not a tile of this format, or the carve passed a limit
};

enum ObstacleCarveKind : int32_t
{
    kObstacleCarveCapsule = 0,
    kObstacleCarveBox = 1,
};

/// The carve record of one obstacle, in world space.
struct ObstacleCarveData
{
    int32_t kind;      // ObstacleCarveKind; any other value is ignored
    Vector3f centre;
    Vector3f extents;  // box: half extents along the axes; capsule: as CapsuleDimensions reads them
    Vector3f axisX, axisY, axisZ; // axisY is the capsule's long axis
    Vector3f boundsMin, boundsMax;
};

/// The order carve jobs hand obstacles over in: centre x, then z, then y ascending; on equal
/// positions the larger squared extents first. True when a comes before b.
bool CompareObstaclesForCarve(const ObstacleCarveData& a, const ObstacleCarveData& b);

/// Carves the obstacles (sorted by CompareObstaclesForCarve) out of the tile blob of `tileSize`
/// bytes. `weldTolerance` is the surface's cell size / 64; the surface placement takes world
/// obstacles into the tile's frame. outTile and outSize are cleared first and set only for Carved.
CarveStatus BuildCarvedTile(uint8_t*& outTile, uint32_t& outSize, const uint8_t* tileBlob, size_t tileSize,
    const ObstacleCarveData* obstacles, int obstacleCount, float agentHeight, float agentRadius, float weldTolerance,
    const Vector3f& surfacePosition, const Quaternionf& surfaceRotation);
