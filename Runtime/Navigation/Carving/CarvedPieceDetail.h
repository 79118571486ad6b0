#pragma once
// Carved pieces have new vertices and no detail of their own: the carved-tile builder gives every
// vertex of a piece the height of its source polygon's detail surface (HeightSampler) and every
// piece its own detail triangles cut from that surface (DetailRebuilder). Both are queries on the
// tile's DetailIndex; all positions are tile-centred. One carving job.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Carving/ConvexClipper.h"
#include "Runtime/Navigation/Carving/DetailIndex.h"
#include "Runtime/Navigation/Carving/VertexWeldGrid.h"

/// The height of the last triangle containing `point` in x-z, else of the nearest edge point seen.
class HeightSampler : public TriangleBatchCallback
{
public:
    explicit HeightSampler(const Vector3f& queryPoint) : point(queryPoint), height(queryPoint.y) {}
    /// See TriangleBatchCallback.
    void ProcessTriangles(const DetailIndex& index, const DetailPolygonRecord& record, const int32_t* triangles,
        int count) override;

    Vector3f point;
    float height;
    float bestDistance = 3.4028235e38f; // squared x-z distance of the answer; 0 inside a triangle
};

/// The detail mesh of one piece: the source triangles clipped to the piece's vertical edge planes,
/// fanned, welded within the tolerance; fan triangles thinner than 1e-4 (twice the x-z area) dropped.
class DetailRebuilder : public TriangleBatchCallback
{
public:
    DetailRebuilder();
    DetailRebuilder(const DetailRebuilder&) = delete; // the weld grid points at this object's positions
    DetailRebuilder& operator=(const DetailRebuilder&) = delete;
    /// Empties the output and the weld grid and takes the piece's edge planes for the next queries.
    void Begin(const ClipPlane* edgePlanes, int edgePlaneCount, float tolerance);
    /// See TriangleBatchCallback.
    void ProcessTriangles(const DetailIndex& index, const DetailPolygonRecord& record, const int32_t* triangles,
        int count) override;

    dynamic_array<Vector3f> positions{kMemTempAlloc};
    dynamic_array<uint16_t> triangleIndices{kMemTempAlloc}; // three per triangle
    /// A clip passed the clipper's capacity or the output its 16-bit indices: the detail is incomplete.
    bool overCapacity = false;

private:
    const ClipPlane* m_Planes = nullptr;
    int m_PlaneCount = 0;
    DetailWeldGrid m_Weld;
    dynamic_array<Vector3f> m_Triangle{kMemTempAlloc};
    dynamic_array<Vector3f> m_Scratch{kMemTempAlloc};
};
