// The link pool of the tile store: per polygon a singly linked list of PolyLinks, newest first,
// threaded by index so that growing (moving) the pool keeps every list valid. Links inside a tile
// come from the blob's edge links; links across a tile border are found by matching the height
// profiles of the two tiles' border edges, subdivided by the detail mesh so that a border that
// climbs or bends still matches. A link that cannot be allocated is simply missing.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavGeometry.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// Room every caller of EdgeDetailPolyline must provide; the stack arrays in StitchTileBorder are
// sized by it, so the reduction loop there has to end at or below this count.
constexpr int kMaxEdgePoints = 16;
// Working room for one edge before reduction: its two end vertices and at most 62 detail vertices;
// further ones are not looked at.
constexpr int kMaxEdgeCandidates = 64;
// Neighbour polygons one border edge can link to. Once four are found the search stops, so polygon
// order in the neighbour decides which ones are kept.
constexpr int kMaxBorderConnections = 4;

// One point of a border edge seen side-on: u is the tile-local z for sides 0 and 4 and x
// otherwise, y the height. Profiles of two tiles are compared without applying either pose.
struct ProfilePoint
{
    float u;
    float y;
};

constexpr int kMaxFacingEdges = 512;

struct FacingEdge
{
    int32_t polygon;
    int32_t edge;
};

// Border edges of the neighbour in polygon order, so edges of one polygon are adjacent. While
// usable is false the list may be incomplete and must not be searched.
struct FacingEdges
{
    FacingEdge edges[kMaxFacingEdges];
    int count = 0;
    int side = -1;
    bool usable = true;
};

// A point of the subdivided edge with its fraction t from the first vertex (0) to the second (1),
// measured in the xz plane.
struct EdgeCandidate
{
    Vector3f point;
    float t;
};

Vector3f TileVertex(const TileSlot& tile, uint16_t index)
{
    const float* v = tile.vertices + size_t(index) * 3;
    return Vector3f(v[0], v[1], v[2]);
}

// Sides number 0 to 7 and the opposite one is (side + 4) % 8, so a side and its opposite give the
// same answer here.
bool BorderRunsAlongZ(int side)
{
    return side == 0 || side == 4;
}

// Points of an edge as (u, y) along the border, u ascending.
int BuildBorderProfile(const Vector3f* points, int count, int side, ProfilePoint* out)
{
    const bool alongZ = BorderRunsAlongZ(side);
    for (int i = 0; i < count; ++i)
        out[i] = ProfilePoint{alongZ ? points[i].z : points[i].x, points[i].y};
    // Edges may run either way along the border, but ProfileSegmentsOverlap expects u to ascend
    // within each segment. An edge with z 5, 3, 1 becomes 1, 3, 5.
    if (count >= 2 && !(out[count - 1].u > out[0].u))
        std::reverse(out, out + count);
    return count;
}

float ProfileHeightAt(const ProfilePoint& a, const ProfilePoint& b, float u)
{
    const float span = b.u - a.u;
    // A segment with no extent along the border has no slope; its first height stands in, which
    // avoids dividing by zero.
    if (span == 0.0f)
        return a.y;
    return a.y + (b.y - a.y) * (u - a.u) / span;
}

bool ProfileSegmentsOverlap(const ProfilePoint& a0, const ProfilePoint& a1, const ProfilePoint& b0,
    const ProfilePoint& b1, float py)
{
    // The shared range is trimmed by 0.01 at both ends so that edges meeting only at a corner do
    // not link: ranges 0..2 and 2..4 give minU 2.01 and maxU 1.99, which is no overlap.
    const float minU = std::max(a0.u, b0.u) + 0.01f;
    const float maxU = std::min(a1.u, b1.u) - 0.01f;
    if (minU > maxU)
        return false;
    const float dmin = ProfileHeightAt(b0, b1, minU) - ProfileHeightAt(a0, a1, minU);
    const float dmax = ProfileHeightAt(b0, b1, maxU) - ProfileHeightAt(a0, a1, maxU);
    // Heights match when the profiles cross (the differences have opposite signs) or lie within 2
    // * py at either end of the shared range. The comparison is squared: with py 0.1, a gap of up
    // to 0.2 passes as 0.04.
    const float tolerance = (2.0f * py) * (2.0f * py);
    return dmin * dmax < 0.0f || dmin * dmin <= tolerance || dmax * dmax <= tolerance;
}

// Maps the fraction 0..1 of an edge to 0..255, rounding down: 0.5 becomes 127, and only 1 or more
// gives 255.
uint8_t SpanByte(float t)
{
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return uint8_t(clamped * 255.0f);
}
} // namespace

// Pops the free list, doubling the pool (4, 8, 16 and so on) when it is empty, and returns -1 if
// it cannot grow. Growth may move m_Links, so no pointer or reference to a link may be held across
// this call.
int32_t NavMeshTileStore::TakeLink()
{
    if (m_LinkFreeHead < 0)
    {
        const uint32_t capacity = m_LinkCapacity == 0 ? 4u : m_LinkCapacity * 2u;
        // Refuses a doubling that wraps around or exceeds what the signed 32-bit link indices can
        // address.
        if (capacity <= m_LinkCapacity || capacity > uint32_t(INT32_MAX))
            return -1;
        void* grown = ReallocateMemory(m_Links, sizeof(PolyLink) * capacity, 16, kMemAI,
            kAllocateOptionReturnNullIfOutOfMemory);
        if (grown == nullptr)
            return -1;
        m_Links = static_cast<PolyLink*>(grown);
        // The free list is empty at this point, so the new entries form the whole of it: growing
        // from 4 to 8 chains 4, 5, 6, 7 and ends with -1.
        for (uint32_t i = m_LinkCapacity; i < capacity; ++i)
        {
            m_Links[i] = PolyLink{};
            m_Links[i].nextLink = i + 1 < capacity ? int32_t(i + 1) : -1;
        }
        m_LinkFreeHead = int32_t(m_LinkCapacity);
        m_LinkCapacity = capacity;
    }
    const int32_t index = m_LinkFreeHead;
    m_LinkFreeHead = m_Links[index].nextLink;
    // 0 is a valid link index, not an end mark, so the caller must overwrite nextLink before the
    // entry joins a list.
    m_Links[index].nextLink = 0;
    return index;
}

// Pushes the entry on the free list by reusing nextLink. The entry must already be off its
// polygon's list, and a walker must have read nextLink beforehand.
void NavMeshTileStore::ReturnLink(int32_t index)
{
    m_Links[index].nextLink = m_LinkFreeHead;
    m_LinkFreeHead = index;
}

void NavMeshTileStore::LinkTileInterior(TileSlot& tile)
{
    const int32_t polygonCount = tile.tileHeader->polygonCount;
    const NavRef tileRef = RefOfTile(&tile);
    for (int32_t i = 0; i < polygonCount; ++i)
    {
        // Whatever list the polygon had is dropped without being returned to the pool, so this has
        // to run before any border or connection link is added to the tile.
        tile.polyLinkHeads[i] = -1;
        const TilePolygon& polygon = tile.polygons[i];
        // Links are pushed at the head, so going from the last edge to the first leaves the list
        // in ascending edge order.
        for (int j = polygon.vertexCount - 1; j >= 0; --j)
        {
            // A positive value is the neighbour polygon's index plus one: 5 names polygon 4. Zero,
            // and values whose top bit makes them negative, give no interior link.
            const int16_t value = int16_t(polygon.edgeLinks[j]);
            if (value <= 0)
                continue;
            const int32_t link = TakeLink();
            if (link < 0)
                continue;
            m_Links[link] = PolyLink{tileRef | NavRef(value - 1), tile.polyLinkHeads[i], uint8_t(j), 0xFF, 0, 0};
            tile.polyLinkHeads[i] = link;
        }
    }
}

// Collects the detail vertices lying on the edge, orders them from its first vertex to its second
// and thins them to the limit. Both end vertices are always kept on success.
NavStatus NavMeshTileStore::EdgeDetailPolyline(const TileSlot& tile, int polygonIndex, int edge, Vector3f* outPoints,
    int& outCount) const
{
    const TilePolygon& polygon = tile.polygons[polygonIndex];
    const Vector3f va = TileVertex(tile, polygon.vertexIndices[edge]);
    const Vector3f vb = TileVertex(tile, polygon.vertexIndices[(edge + 1) % polygon.vertexCount]);
    const TileDetailRecord& record = tile.detailRecords[polygonIndex];
    if (record.extraVertexCount == 0)
    {
        outPoints[0] = va;
        outPoints[1] = vb;
        outCount = 2;
        return kNavSucceeded;
    }
    const float dx = vb.x - va.x;
    const float dz = vb.z - va.z;
    const float lengthSqr = dx * dx + dz * dz;
    // Projecting onto an edge this short in the xz plane would divide by nearly zero. The count is
    // set to 0 because StitchTileBorder tests the count, not the status.
    if (lengthSqr < 0.0001f)
    {
        outCount = 0;
        return kNavFailed;
    }
    EdgeCandidate candidates[kMaxEdgeCandidates];
    int count = 0;
    candidates[count++] = EdgeCandidate{va, 0.0f};
    // The bound keeps one entry free for the end vertex appended after the sort.
    for (uint32_t k = 0; k < record.extraVertexCount && count < kMaxEdgeCandidates - 1; ++k)
    {
        const float* p = tile.detailVertices + (size_t(record.firstDetailVertex) + k) * 3;
        const float t = ((p[0] - va.x) * dx + (p[2] - va.z) * dz) / lengthSqr;
        // Drops points beyond or practically at the ends, which would repeat the end vertices;
        // written negated, the test also drops a NaN.
        if (!(t >= 0.0001f && t <= 0.9999f))
            continue;
        const float ex = va.x + t * dx - p[0];
        const float ez = va.z + t * dz - p[2];
        // Only vertices within 0.01 of the edge horizontally belong to it. Height is ignored,
        // since the height differences are what the polyline is meant to capture.
        if (ex * ex + ez * ez > 0.0001f)
            continue;
        candidates[count++] = EdgeCandidate{Vector3f(p[0], p[1], p[2]), t};
    }
    std::sort(candidates + 1, candidates + count,
        [](const EdgeCandidate& a, const EdgeCandidate& b) { return a.t < b.t; });
    candidates[count++] = EdgeCandidate{vb, 1.0f};
    // Each round removes the interior point nearest the segment between its two neighbours, the
    // one whose loss changes the shape least. Distances are recomputed each time because a removal
    // changes the neighbours' segments.
    while (count > kMaxEdgePoints)
    {
        int weakest = 1;
        float weakestDistance = std::numeric_limits<float>::max();
        for (int i = 1; i < count - 1; ++i)
        {
            float t;
            const float distance =
                SegmentDistanceSqr3D(candidates[i].point, candidates[i - 1].point, candidates[i + 1].point, t);
            if (distance < weakestDistance)
            {
                weakestDistance = distance;
                weakest = i;
            }
        }
        std::copy(candidates + weakest + 1, candidates + count, candidates + weakest);
        --count;
    }
    for (int i = 0; i < count; ++i)
        outPoints[i] = candidates[i].point;
    outCount = count;
    return kNavSucceeded;
}

// Adds links from this tile to the neighbour only; the opposite direction needs a call with the
// tiles exchanged. A side of -1 takes every border edge of the tile. The tile's list heads must
// already be initialised.
void NavMeshTileStore::StitchTileBorder(TileSlot& tile, const TileSlot* neighbour, int side, float cellSize)
{
    if (neighbour == nullptr || neighbour->tileHeader == nullptr)
        return;
    const float py = cellSize * 0.5f;
    const NavRef neighbourRef = RefOfTile(neighbour);
    // For one side the neighbour's edges on the facing border are listed once, not walked again
    // for every border edge of this tile; a border with more edges than the list holds is walked.
    FacingEdges facingEdges;
    if (side >= 0)
    {
        facingEdges.side = (side + 4) % 8;
        for (int32_t p = 0; p < neighbour->tileHeader->polygonCount && facingEdges.usable; ++p)
        {
            const TilePolygon& other = neighbour->polygons[p];
            for (int k = 0; k < other.vertexCount; ++k)
            {
                if (other.edgeLinks[k] != (kNavEdgeOnBorder | facingEdges.side))
                    continue;
                // An overflow discards the list rather than truncating it, so the full walk below
                // still sees every facing edge.
                if (facingEdges.count == kMaxFacingEdges)
                {
                    facingEdges.usable = false;
                    break;
                }
                facingEdges.edges[facingEdges.count++] = FacingEdge{p, k};
            }
        }
    }
    else
    {
        facingEdges.usable = false;
    }
    for (int32_t i = 0; i < tile.tileHeader->polygonCount; ++i)
    {
        const TilePolygon& polygon = tile.polygons[i];
        for (int j = 0; j < polygon.vertexCount; ++j)
        {
            const uint16_t value = polygon.edgeLinks[j];
            if ((value & kNavEdgeOnBorder) == 0)
                continue;
            const int edgeSide = value & 0xFF;
            if (side != -1 && edgeSide != side)
                continue;
            Vector3f sourcePoints[kMaxEdgePoints];
            int sourceCount = 0;
            EdgeDetailPolyline(tile, i, j, sourcePoints, sourceCount);
            if (sourceCount < 2)
                continue;
            // Passing the opposite side to both profiles is sound because opposite sides share an
            // axis; both get the same u coordinate.
            const int facing = (edgeSide + 4) % 8;
            ProfilePoint profileA[kMaxEdgePoints];
            BuildBorderProfile(sourcePoints, sourceCount, facing, profileA);
            const Vector3f va = sourcePoints[0];
            const Vector3f vb = TileVertex(tile, polygon.vertexIndices[(j + 1) % polygon.vertexCount]);

            // tryEdge writes at foundCount without a bounds check; the loops calling it must stop
            // at kMaxBorderConnections.
            int32_t found[kMaxBorderConnections];
            float intervalLow[kMaxBorderConnections];
            float intervalHigh[kMaxBorderConnections];
            int foundCount = 0;
            // Whether edge k of neighbour polygon p meets the source edge; records it when it does.
            auto tryEdge = [&](int32_t p, int k) {
                const TilePolygon& other = neighbour->polygons[p];
                if (other.edgeLinks[k] != (kNavEdgeOnBorder | facing))
                    return false;
                const Vector3f first = TileVertex(*neighbour, other.vertexIndices[k]);
                // Edges must lie on the same border line: equal x for sides 0 and 4, equal z for 2
                // and 6, within 0.01. Other sides get no such test.
                if (BorderRunsAlongZ(edgeSide) && std::fabs(first.x - va.x) > 0.01f)
                    return false;
                if ((edgeSide == 2 || edgeSide == 6) && std::fabs(first.z - va.z) > 0.01f)
                    return false;
                Vector3f targetPoints[kMaxEdgePoints];
                int targetCount = 0;
                EdgeDetailPolyline(*neighbour, p, k, targetPoints, targetCount);
                if (targetCount < 2)
                    return false;
                ProfilePoint profileB[kMaxEdgePoints];
                BuildBorderProfile(targetPoints, targetCount, facing, profileB);
                // One matching pair of segments is enough to connect the polygons. The recorded
                // interval is then the overlap of the two whole edges, not just of that pair.
                for (int a = 0; a + 1 < sourceCount; ++a)
                {
                    for (int b = 0; b + 1 < targetCount; ++b)
                    {
                        if (!ProfileSegmentsOverlap(profileA[a], profileA[a + 1], profileB[b], profileB[b + 1], py))
                            continue;
                        found[foundCount] = p;
                        intervalLow[foundCount] = std::max(profileA[0].u, profileB[0].u);
                        intervalHigh[foundCount] = std::min(profileA[sourceCount - 1].u, profileB[targetCount - 1].u);
                        ++foundCount;
                        return true;
                    }
                }
                return false;
            };
            if (facingEdges.usable && facingEdges.side == facing)
            {
                // The same polygons and edges in the same order as the full walk, without it.
                int32_t connectedPolygon = -1;
                for (int e = 0; e < facingEdges.count && foundCount < kMaxBorderConnections; ++e)
                {
                    const FacingEdge& candidate = facingEdges.edges[e];
                    // A polygon is linked at most once per source edge. Its edges are adjacent in
                    // the list, so remembering the last linked polygon skips the rest, as the
                    // break does in the full walk.
                    if (candidate.polygon != connectedPolygon && tryEdge(candidate.polygon, candidate.edge))
                        connectedPolygon = candidate.polygon;
                }
            }
            else
            {
                for (int32_t p = 0; p < neighbour->tileHeader->polygonCount && foundCount < kMaxBorderConnections; ++p)
                {
                    for (int k = 0; k < neighbour->polygons[p].vertexCount; ++k)
                    {
                        if (tryEdge(p, k))
                            break;
                    }
                }
            }

            const bool alongZ = BorderRunsAlongZ(edgeSide);
            const float start = alongZ ? va.z : va.x;
            const float length = alongZ ? vb.z - va.z : vb.x - va.x;
            for (int c = 0; c < foundCount; ++c)
            {
                // The link is taken before m_Links is indexed, because taking it may move the
                // pool.
                const int32_t link = TakeLink();
                if (link < 0)
                    continue;
                float t0 = length != 0.0f ? (intervalLow[c] - start) / length : 0.0f;
                float t1 = length != 0.0f ? (intervalHigh[c] - start) / length : 1.0f;
                // The span is measured from the edge's first vertex, so an edge running against u
                // yields reversed ends. With z from 8 to 0 and interval 2..4, t0 is 0.75 and t1 is
                // 0.5; swapped, they are stored as 127 and 191.
                if (t0 > t1)
                    std::swap(t0, t1);
                m_Links[link] = PolyLink{neighbourRef | NavRef(found[c]), tile.polyLinkHeads[i], uint8_t(j),
                    uint8_t(edgeSide), SpanByte(t0), SpanByte(t1)};
                tile.polyLinkHeads[i] = link;
            }
        }
    }
}

// Removes the first link from ref to targetRef, if there is one. A ref that no longer resolves is
// ignored, so callers need not check that the other side still exists.
void NavMeshTileStore::UnlinkTarget(NavRef ref, NavRef targetRef)
{
    int32_t* head = nullptr;
    NavLinkRecord* connection = nullptr;
    if (NavRefKind(ref) == kNavRefKindConnection)
    {
        connection = ConnectionOfRef(ref);
        if (connection == nullptr)
            return;
        head = &connection->linkHead;
    }
    else
    {
        const TileSlot* owner = nullptr;
        if (NavFailed(ResolveRef(ref, &owner, nullptr)))
            return;
        head = &owner->polyLinkHeads[NavRefIndex(ref)];
    }
    // Here `at` addresses the index that leads to the current link, be it the list head or a
    // previous nextLink, so removing the first entry needs no special case.
    for (int32_t* at = head; *at >= 0; at = &m_Links[*at].nextLink)
    {
        const int32_t link = *at;
        if (m_Links[link].target != targetRef)
            continue;
        *at = m_Links[link].nextLink;
        // In a connection's list, edgeIndex 0 or 1 tells which end the link belongs to; that end
        // must stop naming the polygon it has just lost.
        if (connection != nullptr && m_Links[link].edgeIndex < 2)
            connection->ends[m_Links[link].edgeIndex].attachedRef = 0;
        ReturnLink(link);
        return;
    }
}

// Empties every list of the tile and removes one matching back link for each entry. It needs the
// header and the tile's reference still valid, so it must run before the slot is cleared.
void NavMeshTileStore::UnlinkTile(TileSlot& tile)
{
    const NavRef tileRef = RefOfTile(&tile);
    for (int32_t i = 0; i < tile.tileHeader->polygonCount; ++i)
    {
        // The list is taken off the polygon first, so a link back to the polygon itself (a blob
        // may claim an edge shared with its own polygon) cannot unlink the entry being walked.
        int32_t link = tile.polyLinkHeads[i];
        tile.polyLinkHeads[i] = -1;
        while (link >= 0)
        {
            // Read first, because ReturnLink overwrites nextLink with the free list's head.
            const int32_t next = m_Links[link].nextLink;
            UnlinkTarget(m_Links[link].target, tileRef | NavRef(i));
            ReturnLink(link);
            link = next;
        }
    }
}
