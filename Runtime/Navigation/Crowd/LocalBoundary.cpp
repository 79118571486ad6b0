/*
 * Keeps up to eight wall segments near an agent, sorted by squared x-z distance.
 * UpdateLocalBoundary empties the boundary, gathers polygons around the agent's polygon and passes
 * their impassable edges within range to InsertLocalBoundarySegment, which holds the order. Only
 * the first segmentCount entries are meaningful, since neither a reset nor an update clears the
 * array.
 */
#include "Runtime/Navigation/Crowd/LocalBoundary.h"

#include <cfloat>

#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
constexpr int kLocalBoundaryMaxPolygons = 16;
constexpr int kLocalBoundaryMaxPolygonSegments = 18;
} // namespace

void ResetLocalBoundary(LocalBoundary& boundary)
{
    boundary.centre = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    boundary.polygon = 0;
    boundary.range = 0.0f;
    boundary.segmentCount = 0;
}

float SegmentDistanceSqrXZ(const Vector3f& point, const Vector3f& start, const Vector3f& end)
{
    const float dx = end.x - start.x;
    const float dz = end.z - start.z;
    const float lengthSqr = dx * dx + dz * dz;
    // A segment with no x-z extent keeps t at 0, which avoids dividing by zero and measures to its
    // start point.
    float t = 0.0f;
    if (lengthSqr > 0.0f)
    {
        t = ((point.x - start.x) * dx + (point.z - start.z) * dz) / lengthSqr;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const float ex = start.x + t * dx - point.x;
    const float ez = start.z + t * dz - point.z;
    return ex * ex + ez * ez;
}

void InsertLocalBoundarySegment(LocalBoundary& boundary, const Vector3f& start, const Vector3f& end, float distanceSqr)
{
    int at = 0;
    // Entries at an equal distance are passed over, so a newcomer goes after them, and on a full
    // boundary a tie with the farthest is dropped.
    while (at < boundary.segmentCount && boundary.segments[at].distanceSqr <= distanceSqr)
        ++at;
    if (at >= kLocalBoundaryMaxSegments)
        return;
    // With 3 held, last is 3 and the tail moves into a free slot; with 8 held, last is 7 and the
    // shift overwrites the farthest.
    const int last = boundary.segmentCount < kLocalBoundaryMaxSegments ? boundary.segmentCount : kLocalBoundaryMaxSegments - 1;
    for (int i = last; i > at; --i)
        boundary.segments[i] = boundary.segments[i - 1];
    boundary.segments[at] = LocalBoundarySegment{start, end, distanceSqr};
    if (boundary.segmentCount < kLocalBoundaryMaxSegments)
        ++boundary.segmentCount;
}

void UpdateLocalBoundary(LocalBoundary& boundary, NavRef polygon, const Vector3f& centre, NavQuery& query,
    const NavAreaFilter& filter, float range)
{
    if (polygon == 0)
    {
        ResetLocalBoundary(boundary);
        return;
    }
    boundary.centre = centre;
    boundary.polygon = polygon;
    boundary.range = range;
    // Emptied before the polygon search, so a failed search leaves no walls from the previous
    // position, though centre, polygon and range are already the new ones.
    boundary.segmentCount = 0;

    NavRef polygons[kLocalBoundaryMaxPolygons];
    int polygonCount = 0;
    if (NavFailed(query.CollectLocalPolys(polygon, centre, range, filter, polygons, nullptr, &polygonCount,
            kLocalBoundaryMaxPolygons)))
        return;
    const NavMeshTileStore* store = query.Store();
    const TileSlot* startTile = store != nullptr ? store->TileOfRef(polygon) : nullptr;
    const float rangeSqr = range * range;
    for (int p = 0; p < polygonCount; ++p)
    {
        // Each segment takes six floats: x, y, z of its start, then of its end.
        float segments[kLocalBoundaryMaxPolygonSegments * 6];
        NavRef across[kLocalBoundaryMaxPolygonSegments];
        int segmentCount = 0;
        if (NavFailed(query.PolyBoundarySegments(polygons[p], filter, segments, across, &segmentCount,
                kLocalBoundaryMaxPolygonSegments)))
            continue;
        for (int s = 0; s < segmentCount; ++s)
        {
            // An edge is an opening rather than a wall when a polygon lies across it and the
            // filter lets that polygon through. A neighbour the filter rejects still counts as a
            // wall.
            if (across[s] != 0 && filter.Passes(store->FlagsOfRef(across[s])))
                continue;
            const float* segment = segments + s * 6;
            Vector3f start(segment[0], segment[1], segment[2]);
            Vector3f end(segment[3], segment[4], segment[5]);
            if (startTile != nullptr)
            {
                start = NavTileWorldPoint(*startTile, start);
                end = NavTileWorldPoint(*startTile, end);
            }
            // Measured after the conversion, so the distance belongs to the same points that are
            // stored.
            const float distanceSqr = SegmentDistanceSqrXZ(centre, start, end);
            if (distanceSqr <= rangeSqr)
                InsertLocalBoundarySegment(boundary, start, end, distanceSqr);
        }
    }
}
