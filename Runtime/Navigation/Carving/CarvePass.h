#pragma once
// Applies obstacle footprints to a carving mesh: every polygon a footprint reaches is replaced by
// the convex pieces of its remainder. Pieces keep the source polygon of the polygon they replace,
// so a later footprint finds them among its candidates and cuts them again, and the written tile
// gives them the source's area. It leaves neighbours unset and may leave unused vertices and
// degenerate pieces behind; the clean-up removes them. One carving job; scratch under "TempAlloc".
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Carving/ConvexClipper.h"

struct CarveMesh;

/// One footprint: the region inside all of its (vertical, outward) planes, and the source polygons
/// it may touch.
struct CarveHull
{
    dynamic_array<ClipPlane> planes{kMemTempAlloc};
    dynamic_array<int32_t> polygons{kMemTempAlloc};
};

template<>
struct IsByteRelocatable<CarveHull> : std::true_type
{
};

/// Cuts the hulls, in list order, out of the mesh; true when at least one polygon was replaced.
/// A polygon past the clipper's capacities, or a piece past the mesh's limits, sets the mesh's
/// limitExceeded and stops the pass.
bool CarveHulls(CarveMesh& mesh, const dynamic_array<CarveHull>& hulls);
