/*
 * Keeps a path record's corridor in memory the record owns, growing the block in fixed steps so
 * that small changes in path length seldom reallocate.
 */
#include "Runtime/Navigation/Query/NavMeshPathData.h"

namespace
{
constexpr size_t kPathCapacityStep = 32;
}

bool NavMeshPathData::ReservePolygons(size_t count)
{
    if (polygons.owns_data() && polygons.capacity() >= count)
        return true;
    // Rounds up to whole steps: 33 becomes 64, 32 stays 32 and 0 stays 0.
    const size_t rounded = (count + kPathCapacityStep - 1) / kPathCapacityStep * kPathCapacityStep;
    if (!polygons.owns_data())
    {
        // A viewed block is never written: the contents move to a block of the record's own.
        dynamic_array<NavRef> owned(polygons.GetMemoryLabel());
        if (!owned.reserve(rounded > polygons.size() ? rounded : polygons.size()))
            return false;
        for (const NavRef ref : polygons)
            owned.push_back(ref);
        polygons.swap(owned);
        return true;
    }
    return polygons.reserve(rounded);
}

bool NavMeshPathData::SetPath(const NavRef* path, int count, uint32_t storeStamp, int32_t pathStatus)
{
    const size_t n = count > 0 ? size_t(count) : 0;
    // Reserving comes first, so a failure leaves the old stamp and status in place. A negative
    // count stores an empty path.
    if (!ReservePolygons(n))
        return false;
    polygons.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
        polygons[i] = path[i];
    stamp = int32_t(storeStamp);
    status = pathStatus;
    return true;
}
