// The neighbourhood of an agent: the polygons around it that do not overlap in x-z (an agent on
// the lower of two stacked floors must never see the upper one), and each polygon's boundary split
// into walls and the portals of its links.
#include <algorithm>

#include "Runtime/Navigation/Query/NavGeometry.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/SearchNodePool.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// The queue array is filled front to back and its slots are not reused, so at most this many
// polygons, the start included, have their links followed in one search.
constexpr int kLocalQueueSize = 48;
// Counts the two sentinels as well as the linked spans of one border edge.
constexpr int kBoundaryIntervalTable = 16;
// An overlap smaller than this still counts as separated. The axes are not normalised, so the
// allowed distance shrinks as the edge grows: an edge 2 long tolerates 0.00005.
constexpr float kSeparationEpsilon = 0.0001f;
// Results whose outlines CollectLocalPolys keeps, and link targets of the polygon it expands.
constexpr int kCachedResultOutlines = 16;
constexpr int kCachedLinkTargets = 32;

// Convex outlines whose x-z boxes lie this far apart are separated along one of their edges as
// well, well beyond the separation test's tolerance and rounding: the boxes settle them.
constexpr float kBoxSeparation = 0.001f;

// Bound must run once vertices and count are filled, since BoxesApart reads only the box.
struct LocalResultOutline
{
    Vector3f vertices[kNavMaxPolyVertices];
    int count = 0;
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;

    void Bound()
    {
        minX = maxX = count > 0 ? vertices[0].x : 0.0f;
        minZ = maxZ = count > 0 ? vertices[0].z : 0.0f;
        for (int i = 1; i < count; ++i)
        {
            minX = std::min(minX, vertices[i].x);
            maxX = std::max(maxX, vertices[i].x);
            minZ = std::min(minZ, vertices[i].z);
            maxZ = std::max(maxZ, vertices[i].z);
        }
    }
    // True settles a pair as not overlapping. False proves nothing, as the boxes of slanted
    // outlines can meet while the outlines do not; the edge test then decides.
    bool BoxesApart(const LocalResultOutline& other) const
    {
        return minX > other.maxX + kBoxSeparation || other.minX > maxX + kBoxSeparation ||
            minZ > other.maxZ + kBoxSeparation || other.minZ > maxZ + kBoxSeparation;
    }
};

// Reads outline[0] unconditionally, so count must be at least 1; CollectLocalPolys checks both
// counts first.
void ProjectOutline(const Vector3f* outline, int count, float axisX, float axisZ, float& outMin, float& outMax)
{
    outMin = outMax = outline[0].x * axisX + outline[0].z * axisZ;
    for (int i = 1; i < count; ++i)
    {
        const float d = outline[i].x * axisX + outline[i].z * axisZ;
        outMin = d < outMin ? d : outMin;
        outMax = d > outMax ? d : outMax;
    }
}

// Takes the x-z perpendicular of each edge as an axis and compares the projected ranges. With
// ranges 0 to 1 and 1 to 2 on a unit axis, 1 > 1 - 0.0001 holds, so outlines that share an edge
// come out as separated.
bool SeparatedAlongEdgesOf(const Vector3f* edges, int edgeCount, const Vector3f* a, int countA, const Vector3f* b,
    int countB)
{
    for (int i = 0, j = edgeCount - 1; i < edgeCount; j = i++)
    {
        const float axisX = edges[i].z - edges[j].z;
        const float axisZ = -(edges[i].x - edges[j].x);
        float minA, maxA, minB, maxB;
        ProjectOutline(a, countA, axisX, axisZ, minA, maxA);
        ProjectOutline(b, countB, axisX, axisZ, minB, maxB);
        if (minA + kSeparationEpsilon > maxB || minB > maxA - kSeparationEpsilon)
            return true;
    }
    return false;
}

// Separating axis test for convex outlines: the dividing axis may belong to either one, so both
// edge sets are tried. Height plays no part, which is what makes stacked floors overlap.
bool OutlinesOverlapXZ(const Vector3f* a, int countA, const Vector3f* b, int countB)
{
    return !SeparatedAlongEdgesOf(a, countA, a, countA, b, countB) && !SeparatedAlongEdgesOf(b, countB, a, countA, b, countB);
}

bool LinksTo(const NavMeshTileStore& store, NavRef from, NavRef to)
{
    for (const PolyLink* link = store.LinkHeadOf(from); link != nullptr; link = store.LinkAt(link->nextLink))
    {
        if (link->target == to)
            return true;
    }
    return false;
}

// A stretch of a border edge in steps of 1/255. The ends are int so that the sentinels can hold -1
// and 256; target 0 marks a sentinel.
struct BoundaryInterval
{
    int spanStart;
    int spanEnd;
    NavRef target;
};

// Packs each segment as six floats, start then end. Once full it drops further segments and
// records that in status, while count stays at the number stored.
struct SegmentOutput
{
    float* segments;
    NavRef* refs;
    int count;
    int maxSegments;
    NavStatus status;

    void Append(const Vector3f& a, const Vector3f& b, NavRef ref)
    {
        if (count >= maxSegments)
        {
            status |= kNavResultTruncated;
            return;
        }
        float* s = segments + size_t(count) * 6;
        s[0] = a.x;
        s[1] = a.y;
        s[2] = a.z;
        s[3] = b.x;
        s[4] = b.y;
        s[5] = b.z;
        if (refs != nullptr)
            refs[count] = ref;
        ++count;
    }
};

// Span 0 gives a and 255 gives b; on an edge from x = 0 to x = 10, span 51 gives x = 2.
Vector3f SpanPoint(const Vector3f& a, const Vector3f& b, int span)
{
    return a + (b - a) * (float(span) / 255.0f);
}
} // namespace

// Breadth-first search over polygon links. A neighbour joins when it passes the filter, its portal
// comes within radius of centerPos in x-z, and its outline overlaps no earlier result, apart from
// results the current polygon links to. The local node pool is the visited set and is cleared
// here, so its earlier content is lost. The start polygon is neither filtered nor measured.
NavStatus NavQuery::CollectLocalPolys(NavRef startRef, const Vector3f& centerPos, float radius,
    const NavAreaFilter& filter, NavRef* outResultRef, NavRef* outResultParent, int* outResultCount, int maxResult)
{
    if (outResultCount != nullptr)
        *outResultCount = 0;
    // The negated comparison refuses a NaN radius along with negative ones. A null outResultRef is
    // accepted only when maxResult is below 1, where nothing is written to it.
    if (m_Store == nullptr || m_LocalNodePool == nullptr || !m_Store->IsLiveRef(startRef) || !NavIsFinite(centerPos) ||
        !(radius >= 0.0f) || (maxResult > 0 && outResultRef == nullptr))
        return kNavFailed | kNavBadArgument;

    SearchNodePool& pool = *m_LocalNodePool;
    pool.Clear();
    SearchNode* startNode = pool.GetNode(startRef);
    // Closed from the outset, so links leading back to the start polygon do not add it twice.
    startNode->word = kSearchNodeClosed;
    SearchNode* queue[kLocalQueueSize];
    int head = 0;
    int tail = 0;
    queue[tail++] = startNode;

    NavStatus status = kNavSucceeded;
    int count = 0;
    if (maxResult < 1)
    {
        status |= kNavResultTruncated;
    }
    else
    {
        outResultRef[count] = startRef;
        if (outResultParent != nullptr)
            outResultParent[count] = 0;
        ++count;
    }
    // The overlap test compares each new polygon with every result so far: the first results'
    // outlines and the current polygon's link targets are read once, not once a pair.
    LocalResultOutline cachedOutlines[kCachedResultOutlines];
    if (count > 0)
    {
        // Slot k must hold the outline of outResultRef[k]; the overlap loop relies on the shared
        // index.
        cachedOutlines[0].count = m_Store->PolyOutline(startRef, cachedOutlines[0].vertices, nullptr, 0);
        cachedOutlines[0].Bound();
    }
    const float radiusSqr = radius * radius;
    while (head < tail)
    {
        SearchNode* current = queue[head++];
        NavRef currentTargets[kCachedLinkTargets];
        int currentTargetCount = 0;
        bool allTargetsCached = true;
        for (const PolyLink* link = m_Store->LinkHeadOf(current->ref); link != nullptr && allTargetsCached;
             link = m_Store->LinkAt(link->nextLink))
        {
            // Reached on the 33rd link: the array is then incomplete and a miss in it would prove
            // nothing, so currentLinksTo walks the links instead.
            if (currentTargetCount == kCachedLinkTargets)
                allTargetsCached = false;
            else
                currentTargets[currentTargetCount++] = link->target;
        }
        auto currentLinksTo = [&](NavRef to) {
            if (!allTargetsCached)
                return LinksTo(*m_Store, current->ref, to);
            return std::find(currentTargets, currentTargets + currentTargetCount, to) != currentTargets + currentTargetCount;
        };
        for (const PolyLink* link = m_Store->LinkHeadOf(current->ref); link != nullptr; link = m_Store->LinkAt(link->nextLink))
        {
            const NavRef neighbourRef = link->target;
            if (neighbourRef == 0 || NavRefKind(neighbourRef) != kNavRefKindPolygon)
                continue;
            SearchNode* neighbour = pool.GetNode(neighbourRef);
            if (neighbour == nullptr || (neighbour->word & kSearchNodeClosed) != 0 ||
                !filter.Passes(m_Store->FlagsOfRef(neighbourRef)))
                continue;
            Vector3f left, right;
            if (NavFailed(SharedPortal(current->ref, neighbourRef, left, right)))
                continue;
            float t = 0.0f;
            // Measured to the portal rather than the polygon, and a portal exactly at radius still
            // counts. A neighbour refused here is not closed, so it may yet be reached through a
            // nearer portal.
            if (SegmentDistanceSqr2D(centerPos, left, right, t) > radiusSqr)
                continue;
            // Closed before the overlap test, so a polygon rejected for overlap is not tried again
            // from another side. The parent's pool index is stored plus one, which leaves zero for
            // the start node.
            neighbour->word = kSearchNodeClosed | uint32_t(pool.IndexOf(current) + 1);

            LocalResultOutline candidate;
            candidate.count = m_Store->PolyOutline(neighbourRef, candidate.vertices, nullptr, 0);
            candidate.Bound();
            const Vector3f* outline = candidate.vertices;
            const int outlineCount = candidate.count;
            bool overlaps = false;
            for (int k = 0; k < count && !overlaps; ++k)
            {
                if (currentLinksTo(outResultRef[k]))
                    continue;
                Vector3f scratch[kNavMaxPolyVertices];
                const Vector3f* other = scratch;
                int otherCount = 0;
                if (k < kCachedResultOutlines)
                {
                    if (candidate.BoxesApart(cachedOutlines[k]))
                        continue;
                    other = cachedOutlines[k].vertices;
                    otherCount = cachedOutlines[k].count;
                }
                else
                {
                    otherCount = m_Store->PolyOutline(outResultRef[k], scratch, nullptr, 0);
                }
                overlaps = outlineCount > 0 && otherCount > 0 && OutlinesOverlapXZ(outline, outlineCount, other, otherCount);
            }
            // Not queued either, so the search does not spread over the other floor from here.
            if (overlaps)
                continue;
            if (count < maxResult)
            {
                if (count < kCachedResultOutlines)
                    cachedOutlines[count] = candidate;
                outResultRef[count] = neighbourRef;
                if (outResultParent != nullptr)
                    outResultParent[count] = current->ref;
                ++count;
            }
            else
            {
                status |= kNavResultTruncated;
            }
            // With the queue full, the polygon can still be a result but its own links are not
            // followed.
            if (tail < kLocalQueueSize)
                queue[tail++] = neighbour;
        }
    }
    if (outResultCount != nullptr)
        *outResultCount = count;
    return status;
}

// Without outSegmentRefs only walls are stored; with it, portals are stored too, each beside its
// neighbour's ref, and walls carry 0.
NavStatus NavQuery::PolyBoundarySegments(NavRef ref, const NavAreaFilter& filter, float* outSegments,
    NavRef* outSegmentRefs, int* outSegmentCount, int maxSegments) const
{
    if (outSegmentCount != nullptr)
        *outSegmentCount = 0;
    const TileSlot* tile = nullptr;
    const TilePolygon* polygon = nullptr;
    if (m_Store == nullptr || NavRefKind(ref) != kNavRefKindPolygon || NavFailed(m_Store->ResolveRef(ref, &tile, &polygon)) ||
        (maxSegments > 0 && outSegments == nullptr))
        return kNavFailed | kNavBadArgument;
    const bool storePortals = outSegmentRefs != nullptr;
    const NavRef tileRef = m_Store->RefOfTile(tile);
    SegmentOutput out{outSegments, outSegmentRefs, 0, maxSegments < 0 ? 0 : maxSegments, kNavSucceeded};

    Vector3f outline[kNavMaxPolyVertices];
    const int count = m_Store->PolyOutline(ref, outline, nullptr, 0);
    // Edge j runs from vertex j to vertex i, beginning with the closing edge; link->edgeIndex uses
    // the same numbering.
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector3f& a = outline[j];
        const Vector3f& b = outline[i];
        const uint16_t edgeLink = polygon->edgeLinks[j];
        if ((edgeLink & 0x8000u) != 0)
        {
            // The linked parts of a border edge in span order, between sentinels for its two ends.
            BoundaryInterval intervals[kBoundaryIntervalTable];
            int intervalCount = 0;
            for (const PolyLink* link = m_Store->LinkHeadOf(ref); link != nullptr; link = m_Store->LinkAt(link->nextLink))
            {
                // A link the filter refuses leaves a gap between the spans, which comes out as a
                // wall below.
                if (link->edgeIndex != j || link->target == 0 || !filter.Passes(m_Store->FlagsOfRef(link->target)))
                    continue;
                if (intervalCount >= kBoundaryIntervalTable)
                    break;
                const BoundaryInterval entry{link->spanStart, link->spanEnd, link->target};
                int at = 0;
                // Keeps spans that do not overlap in order: with 0-100 and 200-255 stored, 100-200
                // passes the first (0 < 200), stops at the second (200 < 200 fails) and lands
                // between them.
                while (at < intervalCount && intervals[at].spanStart < entry.spanEnd)
                    ++at;
                for (int k = intervalCount; k > at; --k)
                    intervals[k] = intervals[k - 1];
                intervals[at] = entry;
                ++intervalCount;
            }
            if (intervalCount < kBoundaryIntervalTable)
            {
                for (int k = intervalCount; k > 0; --k)
                    intervals[k] = intervals[k - 1];
                intervals[0] = BoundaryInterval{-1, 0, 0};
                ++intervalCount;
            }
            if (intervalCount < kBoundaryIntervalTable)
                intervals[intervalCount++] = BoundaryInterval{255, 256, 0};
            // Each step looks at the gap before interval k. Links over 0-100 and 150-255 give two
            // portals and the wall 100-150; with no links, only the sentinels remain and the whole
            // edge, 0 to 255, is a wall.
            for (int k = 1; k < intervalCount; ++k)
            {
                if (storePortals && intervals[k].target != 0)
                    out.Append(SpanPoint(a, b, intervals[k].spanStart), SpanPoint(a, b, intervals[k].spanEnd),
                        intervals[k].target);
                if (intervals[k - 1].spanEnd != intervals[k].spanStart)
                    out.Append(SpanPoint(a, b, intervals[k - 1].spanEnd), SpanPoint(a, b, intervals[k].spanStart), 0);
            }
            continue;
        }
        // Zero means no neighbour; otherwise the value is one more than a polygon index in the
        // same tile, so 3 names index 2.
        NavRef neighbour = edgeLink != 0 ? (tileRef | NavRef(edgeLink - 1)) : 0;
        if (!storePortals)
        {
            // When only walls are wanted, an edge to a passable neighbour is left out and one to a
            // refused neighbour counts as a wall.
            if (neighbour != 0 && filter.Passes(m_Store->FlagsOfRef(neighbour)))
                continue;
            neighbour = 0;
        }
        out.Append(a, b, neighbour);
    }
    if (outSegmentCount != nullptr)
        *outSegmentCount = out.count;
    return out.status;
}
