/*
 * Cuts an obstacle's volume against a tile's detail triangles and reduces the cut parts to convex
 * outlines in plan view. BuildFootprintHulls picks the polygons whose bounds meet the query box,
 * floods them into patches, then queries the detail index with one FootprintCollector per polygon.
 * The collectors of a patch append to one shared point list, from which the hull's planes are
 * made. CarveHulls later reads those planes and the polygons still listed.
 */
#include "Runtime/Navigation/Carving/CarveFootprint.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Navigation/Carving/CarveVolume.h"
#include "Runtime/Navigation/Query/NavGeometry.h"

void FootprintCollector::ProcessTriangles(const DetailIndex& index, const DetailPolygonRecord& record,
    const int32_t* triangles, int count)
{
    for (int t = 0; t < count; ++t)
    {
        m_Triangle.clear();
        for (int v = 0; v < 3; ++v)
            m_Triangle.push_back(index.TriangleVertex(record, triangles[t], v));
        // A triangle that fails to clip adds no points, but the batch goes on, so hit and
        // overCapacity can both end up set for one polygon.
        if (!ClipPlain(m_Triangle, m_Planes, m_PlaneCount, m_Scratch))
        {
            overCapacity = true;
            continue;
        }
        if (m_Triangle.empty())
            continue;
        // Height is dropped only after clipping, so the volume's extent in y has already decided
        // which parts count.
        for (const Vector3f& p : m_Triangle)
            m_Points.push_back(Vector3f(p.x, 0.0f, p.z));
        hit = true;
    }
}

bool BuildFootprintHulls(dynamic_array<CarveHull>& hulls, const dynamic_array<ClipPlane>& volume,
    const Vector3f& boxMin, const Vector3f& boxMax, const DetailIndex& index, const TileHeader& header,
    const TilePolygon* polygons, float tolerance, const Vector3f& centre, bool& outOverCapacity)
{
    hulls.clear();
    const int32_t polygonCount = header.polygonCount;
    // 0 not near, 1 near and not yet in a patch, 2 in a patch.
    dynamic_array<uint8_t> state(kMemTempAlloc);
    state.resize_initialized(size_t(polygonCount), 0);
    int nearCount = 0;
    for (int32_t p = 0; p < polygonCount; ++p)
    {
        const DetailPolygonRecord& record = index.records[size_t(p)];
        if (record.vertexCount <= 0)
            continue;
        Vector3f low = index.positions[size_t(record.vertexBase)], high = low;
        for (int32_t v = 1; v < record.vertexCount; ++v)
        {
            low = Min(low, index.positions[size_t(record.vertexBase + v)]);
            high = Max(high, index.positions[size_t(record.vertexBase + v)]);
        }
        if (low.x <= boxMax.x && boxMin.x <= high.x && low.y <= boxMax.y && boxMin.y <= high.y &&
            low.z <= boxMax.z && boxMin.z <= high.z)
        {
            state[size_t(p)] = 1;
            ++nearCount;
        }
    }
    if (nearCount == 0)
        return false;

    // Each hull is seeded by a different near polygon, so there can never be more than nearCount
    // hulls.
    hulls.reserve(size_t(nearCount));
    dynamic_array<int32_t> stack(kMemTempAlloc);
    for (int32_t j = 0; j < polygonCount; ++j)
    {
        if (state[size_t(j)] != 1)
            continue;
        CarveHull& hull = *hulls.emplace_back();
        state[size_t(j)] = 2;
        stack.push_back(j);
        while (!stack.empty())
        {
            const int32_t q = stack.back();
            stack.pop_back();
            hull.polygons.push_back(q);
            const TilePolygon& polygon = polygons[q];
            for (int k = 0; k < polygon.vertexCount && k < 6; ++k)
            {
                const uint16_t e = polygon.edgeLinks[k];
                // A link from 1 to 0x7FFF holds a polygon index + 1, so 5 leads to polygon 4; the
                // flood does not pass an edge with another value, nor one leading to a polygon
                // that is not near or already taken.
                if (e < 1 || e > 0x7FFF || int32_t(e) > polygonCount || state[size_t(e - 1)] != 1)
                    continue;
                // Marking on push rather than on pop keeps a polygon reached through two edges
                // from being stacked and listed twice.
                state[size_t(e - 1)] = 2;
                stack.push_back(int32_t(e - 1));
            }
        }
    }

    dynamic_array<Vector3f> points(kMemTempAlloc);
    dynamic_array<Vector3f> outline(kMemTempAlloc);
    const float tileMinX = header.boundsMin[0] - centre.x, tileMinZ = header.boundsMin[2] - centre.z;
    const float tileMaxX = header.boundsMax[0] - centre.x, tileMaxZ = header.boundsMax[2] - centre.z;
    for (CarveHull& hull : hulls)
    {
        points.clear();
        for (size_t i = 0; i < hull.polygons.size();)
        {
            // A new collector per polygon makes hit speak for that polygon alone, while points
            // keeps growing for the whole patch.
            FootprintCollector collector(volume.data(), int(volume.size()), points);
            index.Query(index.records[size_t(hull.polygons[i])], boxMin, boxMax, collector);
            if (collector.overCapacity)
                outOverCapacity = true;
            if (collector.hit)
            {
                ++i;
                continue;
            }
            // The last entry fills the gap and i stays put so that it is tested next: {4, 7, 9}
            // without 4 becomes {9, 7}.
            hull.polygons[i] = hull.polygons.back();
            hull.polygons.pop_back();
        }
        if (points.empty())
        {
            hull.polygons.clear();
            continue;
        }
        outline.resize_uninitialized(points.size() + 1);
        outline.resize_uninitialized(size_t(ConvexHull2D(points.data(), int(points.size()), outline.data())));
        float minX = outline[0].x, maxX = minX, minZ = outline[0].z, maxZ = minZ;
        for (const Vector3f& p : outline)
        {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        }
        // A footprint reaching a tile side keeps every outline point, so that the cut along the
        // side matches the neighbour tile's.
        const auto square = [](float v) { return v * v; };
        // The squared limit 1e-4 means within 0.01 of a side: with the side at -5, a minX of
        // -4.995 is near (0.000025) and -4.98 is not (0.0004).
        const bool nearSide = square(minX - tileMinX) < 1e-4f || square(minZ - tileMinZ) < 1e-4f ||
                              square(maxX - tileMaxX) < 1e-4f || square(maxZ - tileMaxZ) < 1e-4f;
        if (!nearSide)
            SimplifyOutline(outline, tolerance);
        if (outline.size() < 3)
        {
            // Emptying the polygon list is what disables the hull, since CarveHulls applies a hull
            // only to polygons found in that list.
            hull.polygons.clear();
            continue;
        }
        for (size_t i = 0; i < outline.size(); ++i)
        {
            const Vector3f& cur = outline[i];
            const Vector3f& next = outline[i + 1 == outline.size() ? 0 : i + 1];
            const float dx = next.x - cur.x, dz = next.z - cur.z;
            const float length = std::sqrt(dx * dx + dz * dz);
            if (length <= 1e-5f)
                continue;
            // The normal is the edge direction turned a quarter in plan, so the side it faces
            // depends on the outline's winding. An edge from (0, 0) to (2, 0) gives normal (0, 1)
            // and distance 0. Shorter edges were skipped above because dividing by a length near
            // zero gives no usable direction.
            const float nx = -dz / length, nz = dx / length;
            hull.planes.push_back(ClipPlane{nx, 0.0f, nz, -(nx * cur.x + nz * cur.z)});
        }
    }
    return true;
}
