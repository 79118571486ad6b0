#pragma once
// The native record behind a script path object: the corridor of the last path computed into it,
// the status of that computation and the store's change stamp then (0 before any). The path
// object creates and destroys it; main thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"

struct NavMeshPathData
{
    /// The store's change stamp when a path was computed into the record; 0 when none was.
    int32_t stamp = 0;
    /// 2 (invalid) until a path is computed.
    int32_t status = 2;
    dynamic_array<NavRef> polygons{kMemDynamicArray};
    /// Where the path starts and ends on the mesh: the nearest points to the requested ones, the
    /// end moved onto the last polygon's boundary for a partial path.
    Vector3f sourcePoint;
    Vector3f targetPoint;

    /// Room for `count` polygons: the capacity rises to the next multiple of 32, the contents
    /// kept; polygons viewed in memory the record does not own are copied into a block of its own.
    bool ReservePolygons(size_t count);
    /// Copies a computed corridor in with the stamp and status it was computed under.
    bool SetPath(const NavRef* path, int count, uint32_t storeStamp, int32_t pathStatus);
};
