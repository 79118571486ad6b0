#pragma once
// Turns an obstacle's carving volume into the plan-view footprints the carving pass applies. The
// tile polygons near the obstacle are grouped into patches connected through their in-tile links
// (never across tile borders or solid edges); for each patch the volume cuts the patch's detail
// triangles, and the convex outline of what remains becomes one hull with vertical planes whose
// candidates are the patch polygons actually cut. An obstacle hanging higher than the agent height
// above the surface, or standing beside a polygon without touching its surface, so carves nothing
// there. One carving job; scratch under "TempAlloc".
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Carving/CarvePass.h"
#include "Runtime/Navigation/Carving/DetailIndex.h"

/// Collects the (x, z) of every part of a detail triangle inside the volume.
class FootprintCollector : public TriangleBatchCallback
{
public:
    FootprintCollector(const ClipPlane* planes, int planeCount, dynamic_array<Vector3f>& points)
        : m_Planes(planes), m_PlaneCount(planeCount), m_Points(points)
    {
    }
    /// See TriangleBatchCallback.
    void ProcessTriangles(const DetailIndex& index, const DetailPolygonRecord& record, const int32_t* triangles,
        int count) override;

    bool hit = false;
    /// A clipped triangle passed the plain clipper's capacity: the footprint is incomplete.
    bool overCapacity = false;

private:
    const ClipPlane* m_Planes;
    int m_PlaneCount;
    dynamic_array<Vector3f> m_Triangle{kMemTempAlloc};
    dynamic_array<Vector3f> m_Scratch{kMemTempAlloc};
    dynamic_array<Vector3f>& m_Points;
};

/// Fills `hulls` (emptied first) with one hull per patch of near polygons; false when no polygon of
/// the tile is near the query box (tile-centred), true otherwise, even when no hull keeps a
/// candidate. `outOverCapacity` is set when a clip passed the clipper's fixed capacity.
bool BuildFootprintHulls(dynamic_array<CarveHull>& hulls, const dynamic_array<ClipPlane>& volume,
    const Vector3f& boxMin, const Vector3f& boxMax, const DetailIndex& index, const TileHeader& header,
    const TilePolygon* polygons, float tolerance, const Vector3f& centre, bool& outOverCapacity);
