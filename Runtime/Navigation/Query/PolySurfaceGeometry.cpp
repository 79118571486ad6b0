// Where a point lies on one polygon: inside its x-z outline or not, the nearest point of the
// outline, and the height of its detail surface there. World points are taken into the tile's
// frame first and results taken back; tiles without a transform skip both.
#include <cmath>
#include <limits>

#include "Runtime/Navigation/Query/NavGeometry.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// One index range spans two arrays: for a quad, 3 is its last corner and 4 is the vertex at
// firstDetailVertex.
Vector3f DetailTriangleVertex(const TileSlot& tile, const TilePolygon& polygon, const TileDetailRecord& record,
    uint16_t index)
{
    const float* v = index < polygon.vertexCount
                         ? tile.vertices + size_t(polygon.vertexIndices[index]) * 3
                         : tile.detailVertices + (size_t(record.firstDetailVertex) + index - polygon.vertexCount) * 3;
    return Vector3f(v[0], v[1], v[2]);
}

// Copies the corners in order, so edge e runs from out[e] to out[e + 1]. The caller's array must
// have room for vertexCount points.
int PolygonOutline(const TileSlot& tile, const TilePolygon& polygon, Vector3f* out)
{
    for (int v = 0; v < polygon.vertexCount; ++v)
    {
        const float* p = tile.vertices + size_t(polygon.vertexIndices[v]) * 3;
        out[v] = Vector3f(p[0], p[1], p[2]);
    }
    return polygon.vertexCount;
}
} // namespace

// Works in the tile's frame. A point inside comes back unchanged, its own height included; a point
// outside moves to the nearest edge and takes the height interpolated between that edge's corners.
// Neither height comes from the detail surface, which NearestPointOnPoly samples afterwards.
Vector3f NearestOutlinePoint(const TileSlot& tile, const TilePolygon& polygon, const Vector3f& local, bool& outInside)
{
    Vector3f outline[kNavMaxPolyVertices];
    float distances[kNavMaxPolyVertices];
    float parameters[kNavMaxPolyVertices];
    const int count = PolygonOutline(tile, polygon, outline);
    outInside = PointInOutlineWithEdgeDistances(local, outline, count, distances, parameters);
    if (outInside)
        return local;
    // Edges are compared by x-z distance, and the lowest index wins a tie.
    int nearest = 0;
    for (int e = 1; e < count; ++e)
    {
        if (distances[e] < distances[nearest])
            nearest = e;
    }
    const Vector3f& a = outline[nearest];
    // The modulo closes the outline: in a quad, edge 3 runs from corner 3 back to corner 0.
    const Vector3f& b = outline[(nearest + 1) % count];
    return a + (b - a) * parameters[nearest];
}

// Counts the edges crossed by a ray towards positive x; an odd count means inside, whichever way
// the outline winds. The same pass fills a squared distance and a position along the edge for
// every edge, also when the point is inside.
bool PointInOutlineWithEdgeDistances(const Vector3f& point, const Vector3f* vertices, int count, float* outEdgeDistSqr,
    float* outEdgeT)
{
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector3f& a = vertices[j];
        const Vector3f& b = vertices[i];
        // The height test comes first and guarantees that a.z and b.z differ before the division.
        // Being strict on one side, it counts a corner lying exactly on the ray's line once, not
        // twice, where the outline passes through.
        if ((a.z > point.z) != (b.z > point.z) && point.x < (a.x - b.x) * (point.z - b.z) / (a.z - b.z) + b.x)
            inside = !inside;
        // Stored under j, the edge's first corner, so slot e describes the edge from e to e + 1.
        // The first round, with i at 0, fills the last slot.
        outEdgeDistSqr[j] = SegmentDistanceSqr2D(point, a, b, outEdgeT[j]);
    }
    return inside;
}

// The first triangle that contains the point in x-z decides the height. Callers use outHeight only
// after a true result. polygonIndex must be valid, as it addresses both the polygon and its detail
// record.
bool DetailHeightInTriangles(const TileSlot& tile, int polygonIndex, const Vector3f& localPoint, float& outHeight)
{
    const TilePolygon& polygon = tile.polygons[polygonIndex];
    const TileDetailRecord& record = tile.detailRecords[polygonIndex];
    for (uint32_t t = 0; t < record.triangleCount; ++t)
    {
        const TileDetailTriangle& triangle = tile.detailTriangles[record.firstTriangle + t];
        const Vector3f a = DetailTriangleVertex(tile, polygon, record, triangle.vertices[0]);
        const Vector3f b = DetailTriangleVertex(tile, polygon, record, triangle.vertices[1]);
        const Vector3f c = DetailTriangleVertex(tile, polygon, record, triangle.vertices[2]);
        if (PointInTriangleHeight(localPoint, a, b, c, outHeight))
            return true;
    }
    return false;
}

// The fallback for a point that no detail triangle claims. It tries inner edges as well as border
// ones, so a point lost to rounding on a seam gets the height of that seam. Without triangles the
// result is the largest float.
float DetailHeightFromNearestEdge(const TileSlot& tile, int polygonIndex, const Vector3f& localPoint)
{
    const TilePolygon& polygon = tile.polygons[polygonIndex];
    const TileDetailRecord& record = tile.detailRecords[polygonIndex];
    float best = std::numeric_limits<float>::max();
    float height = std::numeric_limits<float>::max();
    for (uint32_t t = 0; t < record.triangleCount; ++t)
    {
        const TileDetailTriangle& triangle = tile.detailTriangles[record.firstTriangle + t];
        const Vector3f corners[3] = {DetailTriangleVertex(tile, polygon, record, triangle.vertices[0]),
            DetailTriangleVertex(tile, polygon, record, triangle.vertices[1]),
            DetailTriangleVertex(tile, polygon, record, triangle.vertices[2])};
        // Edges (c, a), (a, b), (b, c).
        for (int e = 0; e < 3; ++e)
        {
            const Vector3f& from = corners[(e + 2) % 3];
            const Vector3f& to = corners[e];
            float parameter = 0.0f;
            const float distance = SegmentDistanceSqr2D(localPoint, from, to, parameter);
            if (distance < best)
            {
                best = distance;
                // Heights of 2 and 4 with parameter 0.25 give 2.5.
                height = from.y + (to.y - from.y) * parameter;
            }
        }
    }
    return height;
}

// For a polygon the point must already be in the tile's frame; for a connection it is compared
// with the stored ends as they are. A failure leaves outHeight untouched, which NearestPointOnPoly
// relies on.
NavStatus NavQuery::SurfaceHeightLocal(NavRef ref, const Vector3f& localPoint, float& outHeight) const
{
    if (NavRefKind(ref) == kNavRefKindConnection)
    {
        const NavLinkRecord* record = m_Store != nullptr ? m_Store->NavLinkRecordOf(ref) : nullptr;
        if (record == nullptr)
            return kNavFailed | kNavBadArgument;
        const Vector3f& a = record->ends[0].segmentA;
        const Vector3f& b = record->ends[1].segmentA;
        const float d0 = Magnitude(localPoint - a);
        // The share comes from the two distances, not from a projection, so it stays between 0 and
        // 1 wherever the point is. Distances 1 and 3 give 0.25, and end heights 2 and 6 then give
        // 3.
        const float d1 = Magnitude(localPoint - b);
        // A point on both anchors (a connection of no length) takes the start's height.
        const float t = d0 + d1 > 0.0f ? d0 / (d0 + d1) : 0.0f;
        outHeight = a.y + (b.y - a.y) * t;
        return kNavSucceeded;
    }
    const TileSlot* tile = nullptr;
    const NavStatus status = m_Store != nullptr ? m_Store->ResolveRef(ref, &tile, nullptr) : kNavFailed;
    if (NavFailed(status))
        return kNavFailed | kNavBadArgument;
    const int polygon = int(NavRefIndex(ref));
    if (!DetailHeightInTriangles(*tile, polygon, localPoint, outHeight))
        outHeight = DetailHeightFromNearestEdge(*tile, polygon, localPoint);
    return kNavSucceeded;
}

// Finds the x-z position first and then the detail height there, both before returning to world
// space, because height is the y axis of the tile's frame and not necessarily of the world. For a
// connection the answer is one of its ends, and this fails if either is unattached;
// BeginPathSearch then uses the start position instead.
NavStatus NavQuery::NearestPointOnPoly(NavRef ref, const Vector3f& point, Vector3f& outClosest) const
{
    if (NavRefKind(ref) == kNavRefKindConnection)
        return NearestConnectionEnd(ref, point, outClosest);
    const TileSlot* tile = nullptr;
    const TilePolygon* polygon = nullptr;
    if (m_Store == nullptr || NavFailed(m_Store->ResolveRef(ref, &tile, &polygon)))
        return kNavFailed | kNavBadArgument;
    const Vector3f local = NavTileLocalPoint(*tile, point);
    bool inside = false;
    Vector3f candidate = NearestOutlinePoint(*tile, *polygon, local, inside);
    // Preset so that the outline's height stands if the lookup fails; its status is not checked.
    float height = candidate.y;
    SurfaceHeightLocal(ref, candidate, height);
    candidate.y = height;
    outClosest = NavTileWorldPoint(*tile, candidate);
    return kNavSucceeded;
}

// Skips the detail height, so a point above or below the polygon but inside its outline comes back
// as it went in. ExpandPathLink does the polygon part itself with a tile it has already resolved,
// so a change here must be matched there.
NavStatus NavQuery::NearestPointOnOutline(NavRef ref, const Vector3f& point, Vector3f& outClosest) const
{
    if (NavRefKind(ref) == kNavRefKindConnection)
        return NearestConnectionEnd(ref, point, outClosest);
    const TileSlot* tile = nullptr;
    const TilePolygon* polygon = nullptr;
    if (m_Store == nullptr || NavFailed(m_Store->ResolveRef(ref, &tile, &polygon)))
        return kNavFailed | kNavBadArgument;
    bool inside = false;
    outClosest = NavTileWorldPoint(*tile, NearestOutlinePoint(*tile, *polygon, NavTileLocalPoint(*tile, point), inside));
    return kNavSucceeded;
}

NavStatus NavQuery::DropPointOntoPoly(Vector3f& outProjected, NavRef ref, const Vector3f& point) const
{
    // Set first, so a failed call hands back the input point.
    outProjected = point;
    if (NavRefKind(ref) == kNavRefKindConnection)
    {
        const NavLinkRecord* record = m_Store != nullptr ? m_Store->NavLinkRecordOf(ref) : nullptr;
        if (record == nullptr)
            return kNavFailed | kNavBadArgument;
        // Interpolates between the midpoints of the two end segments, whereas SurfaceHeightLocal
        // uses the segmentA points.
        const Vector3f c0 = (record->ends[0].segmentA + record->ends[0].segmentB) * 0.5f;
        const Vector3f c1 = (record->ends[1].segmentA + record->ends[1].segmentB) * 0.5f;
        const float d0 = Magnitude(point - c0);
        const float d1 = Magnitude(point - c1);
        const float t = d0 + d1 > 0.0f ? d0 / (d0 + d1) : 0.0f;
        outProjected = c0 + (c1 - c0) * t;
        return kNavSucceeded;
    }
    const TileSlot* tile = nullptr;
    if (m_Store == nullptr || NavFailed(m_Store->ResolveRef(ref, &tile, nullptr)))
        return kNavFailed | kNavBadArgument;
    Vector3f local = NavTileLocalPoint(*tile, point);
    float height = 0.0f;
    if (!DetailHeightInTriangles(*tile, int(NavRefIndex(ref)), local, height))
        height = DetailHeightFromNearestEdge(*tile, int(NavRefIndex(ref)), local);
    // Only the local height changes. A point outside the polygon keeps its local x and z and takes
    // the height of the nearest detail edge; in a tilted tile the world x and z can still shift.
    local.y = height;
    outProjected = NavTileWorldPoint(*tile, local);
    return kNavSucceeded;
}

NavStatus NavQuery::PolyUpAxis(NavRef ref, Vector3f& outUp) const
{
    if (NavRefKind(ref) == kNavRefKindConnection)
    {
        const NavLinkRecord* record = m_Store != nullptr ? m_Store->NavLinkRecordOf(ref) : nullptr;
        if (record == nullptr)
            return kNavFailed | kNavBadArgument;
        outUp = record->upAxis;
        return kNavSucceeded;
    }
    // Only the tile part of the reference is checked: the up axis is the tile's.
    const TileSlot* tile = m_Store != nullptr ? m_Store->TileOfRef(ref) : nullptr;
    if (tile == nullptr || tile->tileHeader == nullptr || NavRefKind(ref) != kNavRefKindPolygon)
        return kNavFailed | kNavBadArgument;
    if (tile->hasTransform == 0)
    {
        outUp = Vector3f(0.0f, 1.0f, 0.0f);
        return kNavSucceeded;
    }
    const Quaternionf& q = tile->rotation;
    // This is the y axis turned by the quaternion, which must have unit length. A quarter turn
    // about x, with x and w near 0.7071, gives (0, 0, 1).
    outUp = Vector3f(2.0f * (q.x * q.y - q.z * q.w), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.x * q.w));
    return kNavSucceeded;
}

NavStatus NavQuery::NearestConnectionEnd(NavRef ref, const Vector3f& point, Vector3f& outClosest) const
{
    const NavLinkRecord* record = m_Store != nullptr ? m_Store->NavLinkRecordOf(ref) : nullptr;
    if (record == nullptr)
        return kNavFailed | kNavBadArgument;
    // Both ends must be attached, even if the nearer one is. The plain failure, without the bad
    // argument flag, tells this case from an unknown reference.
    if (record->ends[0].attachedRef == 0 || record->ends[1].attachedRef == 0)
        return kNavFailed;
    // End 1 wins a tie.
    const float d0 = SqrMagnitude(point - record->ends[0].segmentA);
    const float d1 = SqrMagnitude(point - record->ends[1].segmentA);
    outClosest = d0 < d1 ? record->ends[0].segmentA : record->ends[1].segmentA;
    return kNavSucceeded;
}
