// Portals between corridor neighbours and the funnel over them. The funnel works in the frame of
// the tile holding its apex (connections have no tile: world space) so that rotated surfaces pull
// strings in their own plane; portals and corners are exchanged in world space.
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
constexpr uint8_t kFullSpanEnd = 255;

Vector3f LerpPoint(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}

float SpanFraction(uint8_t value)
{
    const float t = float(value) / 255.0f;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Positive when b lies clockwise of a seen from above (y up), both relative to the apex.
float FunnelArea(const Vector3f& a, const Vector3f& b)
{
    return a.z * b.x - a.x * b.z;
}

const PolyLink* FindLinkTo(const NavMeshTileStore& store, NavRef from, NavRef to)
{
    for (const PolyLink* link = store.LinkHeadOf(from); link != nullptr; link = store.LinkAt(link->nextLink))
    {
        if (link->target == to)
            return link;
    }
    return nullptr;
}

// The frame of a corridor entry: its tile's, or world space for a connection (null).
const TileSlot* FrameOf(const NavMeshTileStore& store, NavRef ref)
{
    if (NavRefKind(ref) == kNavRefKindConnection)
        return nullptr;
    const TileSlot* tile = nullptr;
    return NavFailed(store.ResolveRef(ref, &tile, nullptr)) ? nullptr : tile;
}

Vector3f ToFrame(const TileSlot* frame, const Vector3f& world)
{
    return frame != nullptr ? NavTileLocalPoint(*frame, world) : world;
}

Vector3f FromFrame(const TileSlot* frame, const Vector3f& local)
{
    return frame != nullptr ? NavTileWorldPoint(*frame, local) : local;
}

// The straight path's output arrays with their stated size.
struct CornerOutput
{
    Vector3f* points;
    uint8_t* flags;
    NavRef* refs;
    int count;
    int maxPoints;

    bool Full() const { return count >= maxPoints; }
    void Append(const Vector3f& point, uint8_t flag, NavRef ref)
    {
        points[count] = point;
        if (flags != nullptr)
            flags[count] = flag;
        if (refs != nullptr)
            refs[count] = ref;
        ++count;
    }
};

uint8_t FlagOfEntry(NavRef ref)
{
    return NavRefKind(ref) == kNavRefKindConnection ? kNavCornerConnection : uint8_t(0);
}

// Between the last point and the corner, the points where the line crosses into or out of a
// connection (the closest approach of the line to that portal), then the corner itself. False
// when the array filled before the corner was stored.
bool AppendTransitionPoints(const NavQuery& query, int startIndex, int endIndex, const NavRef* path,
    const Vector3f& corner, CornerOutput& out)
{
    for (int k = startIndex + 1; k < endIndex; ++k)
    {
        if (NavRefKind(path[k - 1]) == NavRefKind(path[k]))
            continue;
        Vector3f left, right;
        if (NavFailed(query.SharedPortal(path[k - 1], path[k], left, right)))
            continue;
        // Only a dropped start (start on the end) leaves nothing before: the line is then the end.
        const Vector3f last = out.count > 0 ? out.points[out.count - 1] : corner;
        const Vector3f d = right - left;
        const Vector3f u = corner - last;
        const Vector3f w = left - last;
        const float a = Dot(d, d);
        const float b = Dot(d, u);
        const float c = Dot(u, u);
        const float denominator = a * c - b * b;
        float s = 0.5f;
        if (denominator != 0.0f)
        {
            s = (b * Dot(u, w) - c * Dot(d, w)) / denominator;
            s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
        }
        out.Append(left + d * s, FlagOfEntry(path[k]), path[k]);
        if (out.Full())
            return false;
    }
    if (out.Full())
        return false;
    out.Append(corner, FlagOfEntry(path[endIndex]), path[endIndex]);
    return true;
}
} // namespace

NavStatus NavQuery::SharedPortal(NavRef fromRef, NavRef toRef, Vector3f& outLeft, Vector3f& outRight) const
{
    if (m_Store == nullptr)
        return kNavFailed | kNavBadArgument;
    if (NavRefKind(fromRef) == kNavRefKindPolygon && NavRefKind(toRef) == kNavRefKindPolygon)
    {
        // The corridor's common case, walked for every portal of every corner search: the
        // polygon is resolved once for its liveness, its links and its edge.
        const TileSlot* tile = nullptr;
        const TilePolygon* polygon = nullptr;
        if (NavFailed(m_Store->ResolveRef(fromRef, &tile, &polygon)) || !m_Store->IsLiveRef(toRef))
            return kNavFailed | kNavBadArgument;
        for (const PolyLink* link = m_Store->LinkAt(tile->polyLinkHeads[NavRefIndex(fromRef)]); link != nullptr;
             link = m_Store->LinkAt(link->nextLink))
        {
            if (link->target == toRef)
                return PolygonPortal(*tile, *polygon, *link, outLeft, outRight);
        }
        return kNavFailed | kNavBadArgument;
    }
    const bool connection = NavRefKind(fromRef) == kNavRefKindConnection || NavRefKind(toRef) == kNavRefKindConnection;
    if (!connection && (!m_Store->IsLiveRef(fromRef) || !m_Store->IsLiveRef(toRef)))
        return kNavFailed | kNavBadArgument;
    const PolyLink* link = FindLinkTo(*m_Store, fromRef, toRef);
    if (link == nullptr)
        return connection ? kNavFailed : (kNavFailed | kNavBadArgument);
    return PortalOfLink(fromRef, *link, toRef, outLeft, outRight);
}

// The world-space portal of a polygon's link: its edge, or the stretch of the edge the link spans.
NavStatus NavQuery::PolygonPortal(const TileSlot& tile, const TilePolygon& polygon, const PolyLink& link, Vector3f& outLeft,
    Vector3f& outRight)
{
    if (link.edgeIndex >= polygon.vertexCount)
        return kNavFailed | kNavBadArgument;
    const int j = link.edgeIndex;
    const float* a = tile.vertices + size_t(polygon.vertexIndices[j]) * 3;
    const float* b = tile.vertices + size_t(polygon.vertexIndices[(j + 1) % polygon.vertexCount]) * 3;
    Vector3f left(a[0], a[1], a[2]);
    Vector3f right(b[0], b[1], b[2]);
    if (link.borderSide != 0xFF && (link.spanStart != 0 || link.spanEnd != kFullSpanEnd))
    {
        const Vector3f edgeStart = left;
        left = LerpPoint(edgeStart, right, SpanFraction(link.spanStart));
        right = LerpPoint(edgeStart, right, SpanFraction(link.spanEnd));
    }
    outLeft = NavTileWorldPoint(tile, left);
    outRight = NavTileWorldPoint(tile, right);
    return kNavSucceeded;
}

NavStatus NavQuery::PortalOfLink(NavRef fromRef, const PolyLink& link, NavRef toRef, Vector3f& outLeft,
    Vector3f& outRight) const
{
    if (NavRefKind(fromRef) == kNavRefKindConnection || NavRefKind(toRef) == kNavRefKindConnection)
    {
        const NavLinkRecord* record =
            m_Store->NavLinkRecordOf(NavRefKind(fromRef) == kNavRefKindConnection ? fromRef : toRef);
        if (record == nullptr || link.edgeIndex > 1)
            return kNavFailed | kNavBadArgument;
        const NavLinkEnd& end = record->ends[link.edgeIndex];
        outLeft = end.segmentA;
        outRight = end.segmentB;
        if (link.spanStart != 0 || link.spanEnd != kFullSpanEnd)
        {
            outLeft = LerpPoint(end.segmentA, end.segmentB, SpanFraction(link.spanStart));
            outRight = LerpPoint(end.segmentA, end.segmentB, SpanFraction(link.spanEnd));
        }
        return kNavSucceeded;
    }
    const TileSlot* tile = nullptr;
    const TilePolygon* polygon = nullptr;
    if (NavFailed(m_Store->ResolveRef(fromRef, &tile, &polygon)))
        return kNavFailed | kNavBadArgument;
    return PolygonPortal(*tile, *polygon, link, outLeft, outRight);
}

NavStatus NavQuery::CornerPath(const Vector3f& startPos, const Vector3f& endPos, const NavRef* path, int pathSize,
    Vector3f* outPoints, uint8_t* outFlags, NavRef* outRefs, int* outCount, int maxPoints) const
{
    if (outCount != nullptr)
        *outCount = 0;
    if (m_Store == nullptr || path == nullptr || pathSize < 1 || outPoints == nullptr || maxPoints < 1 ||
        !NavIsFinite(startPos) || !NavIsFinite(endPos) || !m_Store->IsLiveRef(path[0]))
        return kNavFailed | kNavBadArgument;

    CornerOutput out{outPoints, outFlags, outRefs, 0, maxPoints};
    out.Append(startPos, kNavCornerStart, path[0]);
    int apexIndex = 0;
    if (pathSize > 1)
    {
        // The apex is kept in world space and taken into each working frame: a corridor may pass
        // between surfaces of different placements.
        Vector3f apexWorld = startPos;
        Vector3f side1, side2; // relative to the apex
        int side1Index = -1;
        int side2Index = -1;
        // The apex's frame changes only at a corner.
        const TileSlot* frame = FrameOf(*m_Store, path[apexIndex]);
        for (int i = 1; i <= pathSize; ++i)
        {
            const Vector3f apex = ToFrame(frame, apexWorld);
            Vector3f left = endPos;
            Vector3f right = endPos;
            if (i < pathSize && NavFailed(SharedPortal(path[i - 1], path[i], left, right)))
                return kNavFailed | kNavBadArgument;
            Vector3f p1 = ToFrame(frame, left) - apex;
            Vector3f p2 = ToFrame(frame, right) - apex;
            if (FunnelArea(p1, p2) < 0.0f)
            {
                const Vector3f swap = p1;
                p1 = p2;
                p2 = swap;
            }
            int cornerIndex = -1;
            Vector3f cornerLocal;
            if (FunnelArea(side1, p2) < 0.0f)
            {
                cornerIndex = side1Index;
                cornerLocal = apex + side1;
            }
            else if (FunnelArea(side2, p1) > 0.0f)
            {
                cornerIndex = side2Index;
                cornerLocal = apex + side2;
            }
            if (cornerIndex >= 0)
            {
                const Vector3f corner = FromFrame(frame, cornerLocal);
                if (!AppendTransitionPoints(*this, apexIndex, cornerIndex, path, corner, out) || out.Full())
                {
                    if (outCount != nullptr)
                        *outCount = out.count;
                    return kNavSucceeded | kNavResultTruncated;
                }
                apexWorld = corner;
                apexIndex = cornerIndex;
                frame = FrameOf(*m_Store, path[apexIndex]);
                side1 = side2 = Vector3f();
                side1Index = side2Index = apexIndex;
                i = apexIndex;
                continue;
            }
            if (FunnelArea(side1, p1) >= 0.0f)
            {
                side1 = p1;
                side1Index = i;
            }
            if (FunnelArea(side2, p2) <= 0.0f)
            {
                side2 = p2;
                side2Index = i;
            }
        }
    }
    const Vector3f& last = out.points[out.count - 1];
    if (last.x == endPos.x && last.y == endPos.y && last.z == endPos.z)
        --out.count;
    // The end point stored as the array's last entry is a complete path, not a truncated one.
    if (!AppendTransitionPoints(*this, apexIndex, pathSize - 1, path, endPos, out))
    {
        if (outCount != nullptr)
            *outCount = out.count;
        return kNavSucceeded | kNavResultTruncated;
    }
    if (outFlags != nullptr)
        outFlags[out.count - 1] = kNavCornerEnd;
    if (outCount != nullptr)
        *outCount = out.count;
    return kNavSucceeded;
}
