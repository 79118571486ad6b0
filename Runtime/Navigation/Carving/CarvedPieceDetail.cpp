/*
 * Answers two questions about a source polygon's detail triangles, which DetailIndex hands over in
 * batches: the height at a point, and the part of the surface that lies inside one carved piece.
 * Both classes gather their result over all batches of a query, so it is complete only once the
 * query has returned. A HeightSampler serves one point, while a DetailRebuilder is reused and
 * needs Begin before each piece.
 */
#include "Runtime/Navigation/Carving/CarvedPieceDetail.h"

#include "Runtime/Navigation/Query/NavGeometry.h"

void HeightSampler::ProcessTriangles(const DetailIndex& index, const DetailPolygonRecord& record,
    const int32_t* triangles, int count)
{
    constexpr float kFar = 3.4028235e38f;
    for (int t = 0; t < count; ++t)
    {
        const Vector3f& a = index.TriangleVertex(record, triangles[t], 0);
        const Vector3f& b = index.TriangleVertex(record, triangles[t], 1);
        const Vector3f& c = index.TriangleVertex(record, triangles[t], 2);
        float inside = 0.0f;
        if (PointInTriangleHeight(point, a, b, c, inside))
        {
            height = inside;
            bestDistance = 0.0f;
            continue;
        }
        // Once a triangle contains the point, edges no longer count, but later triangles are still
        // tested for containment.
        if (!(bestDistance > 0.0f))
            continue;
        float s = 0.0f;
        float d = SegmentDistanceSqr2D(point, a, b, s);
        // A distance that overflowed or is not a number becomes the largest float, which cannot
        // beat the initial best distance, so the height stays at the query point's own.
        if (!(d < kFar))
            d = kFar;
        float h = a.y + (b.y - a.y) * s;
        float e = SegmentDistanceSqr2D(point, b, c, s);
        if (e < d)
        {
            d = e;
            h = b.y + (c.y - b.y) * s;
        }
        e = SegmentDistanceSqr2D(point, c, a, s);
        if (e < d)
        {
            d = e;
            h = c.y + (a.y - c.y) * s;
        }
        if (d < bestDistance)
        {
            bestDistance = d;
            height = h;
        }
    }
}

DetailRebuilder::DetailRebuilder()
{
    m_Weld.Init(0.0f, &positions);
}

void DetailRebuilder::Begin(const ClipPlane* edgePlanes, int edgePlaneCount, float tolerance)
{
    positions.clear();
    triangleIndices.clear();
    overCapacity = false;
    // The planes are not copied: the caller's array has to stay unchanged until the queries for
    // this piece are done.
    m_Planes = edgePlanes;
    m_PlaneCount = edgePlaneCount;
    m_Weld.Init(tolerance, &positions);
}

void DetailRebuilder::ProcessTriangles(const DetailIndex& index, const DetailPolygonRecord& record,
    const int32_t* triangles, int count)
{
    for (int t = 0; t < count; ++t)
    {
        m_Triangle.clear();
        for (int v = 0; v < 3; ++v)
            m_Triangle.push_back(index.TriangleVertex(record, triangles[t], v));
        if (!ClipPlain(m_Triangle, m_Planes, m_PlaneCount, m_Scratch))
        {
            // The flag stays set until the next Begin, so one failed triangle marks the whole
            // piece.
            overCapacity = true;
            continue;
        }
        if (m_Triangle.size() < 3)
            continue;
        const Vector3f* p = m_Triangle.data();
        const int first = m_Weld.FindOrAdd(p[0]);
        int previous = m_Weld.FindOrAdd(p[1]);
        for (size_t i = 2; i < m_Triangle.size(); ++i)
        {
            const int current = m_Weld.FindOrAdd(p[i]);
            if (first < 0 || previous < 0 || current < 0)
            {
                overCapacity = true;
                break;
            }
            // Clockwise with twice the x-z area at least 1e-4, measured on the unwelded points.
            const float area = (p[i - 1].z - p[0].z) * (p[i].x - p[0].x) - (p[i - 1].x - p[0].x) * (p[i].z - p[0].z);
            // Corners can weld to one vertex although the unwelded area is large enough, so the
            // indices are compared as well.
            if (area >= 1e-4f && first != previous && previous != current && first != current)
            {
                triangleIndices.push_back(uint16_t(first));
                triangleIndices.push_back(uint16_t(previous));
                triangleIndices.push_back(uint16_t(current));
            }
            // This advances even past a dropped triangle; otherwise the next one would span a
            // stale corner.
            previous = current;
        }
    }
}
