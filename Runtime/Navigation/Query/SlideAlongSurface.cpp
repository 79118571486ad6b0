// Sliding a point along the surface: a breadth-first search through the polygons that the circle
// spanned by the start and the target touches, ending at the target when a polygon holds it and
// else at the wall point nearest it. The small pool (64 nodes) and a queue of 48 bound the work.
#include <limits>

#include "Runtime/Navigation/Query/NavGeometry.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/SearchNodePool.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// A polygon is closed as it is queued and so enters once, which lets head and tail run forward
// without wrapping.
constexpr int kSlideQueueSize = 48;
constexpr int kSlideSlotsPerEdge = 4;

// Inside in x-z for the outline order the tiles keep: no edge has the point on its outer side.
bool OutlineHoldsPoint(const Vector3f* outline, int count, const Vector3f& p)
{
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector3f& a = outline[j];
        const Vector3f& b = outline[i];
        // For an edge from (0, 0) to (0, 1) in x-z this reads 0 > p.x, so x = -0.5 is outside
        // while x = 0, on the edge, still counts as inside.
        if ((b.x - a.x) * (p.z - a.z) > (b.z - a.z) * (p.x - a.x))
            return false;
    }
    return true;
}

SearchNode* SlideParent(const SearchNodePool& pool, const SearchNode& node)
{
    // The parent is stored as index + 1: 1 means node 0, and 0 ends the chain at the start node.
    const uint32_t parent = node.word & kSearchNodeParentMask;
    return parent != 0 ? pool.NodeAt(int(parent) - 1) : nullptr;
}
} // namespace

NavStatus NavQuery::SlideAlongSurface(NavRef startRef, const Vector3f& startPos, const Vector3f& endPos,
    const NavAreaFilter& filter, Vector3f& outResultPos, NavRef* outVisited, int* outVisitedCount, int maxVisited)
{
    // Zeroed before the checks, so a refused call also reports no visited polygons.
    if (outVisitedCount != nullptr)
        *outVisitedCount = 0;
    const TileSlot* startTile = nullptr;
    if (m_Store == nullptr || m_LocalNodePool == nullptr || !NavIsFinite(startPos) || !NavIsFinite(endPos) ||
        NavRefKind(startRef) != kNavRefKindPolygon || NavFailed(m_Store->ResolveRef(startRef, &startTile, nullptr)))
        return kNavFailed | kNavBadArgument;
    if (!filter.Passes(m_Store->FlagsOfRef(startRef)))
        return kNavFailed;
    // The search works in the frame of the start's tile, and the result goes back through the same
    // tile at the end.
    const Vector3f start = NavTileLocalPoint(*startTile, startPos);
    const Vector3f end = NavTileLocalPoint(*startTile, endPos);

    SearchNodePool& pool = *m_LocalNodePool;
    pool.Clear();
    SearchNode* startNode = pool.GetNode(startRef);
    startNode->word = kSearchNodeClosed;

    const Vector3f centre = (start + end) * 0.5f;
    // A start at (0, 0, 0) and an end at (2, 0, 0) give a radius of 1.001. The margin keeps the
    // circle from shrinking to a point when both positions coincide.
    const float radius = Magnitude(end - start) * 0.5f + 0.001f;
    const float radiusSqr = radius * radius;
    Vector3f bestPos = start;
    float bestDistSqr = std::numeric_limits<float>::max();
    SearchNode* bestNode = nullptr;

    SearchNode* queue[kSlideQueueSize];
    int head = 0;
    int tail = 0;
    queue[tail++] = startNode;
    while (head < tail)
    {
        SearchNode* node = queue[head++];
        Vector3f outline[kNavMaxPolyVertices];
        NavRef neighbours[kNavMaxPolyVertices * kSlideSlotsPerEdge];
        const int count = m_Store->PolyOutline(node->ref, outline, neighbours, kSlideSlotsPerEdge);
        if (count == 0)
            continue;
        if (OutlineHoldsPoint(outline, count, end))
        {
            // The test ignores height, so the result takes the target's own y.
            bestNode = node;
            bestPos = end;
            break;
        }
        // j trails i by one, so edge j runs from vertex j to vertex i, beginning with the closing
        // edge. Its neighbours fill four slots from j * 4: edge 2 owns slots 8 to 11.
        for (int i = 0, j = count - 1; i < count; j = i++)
        {
            bool passable = false;
            float edgeT = 0.0f;
            const float edgeDistSqr = SegmentDistanceSqr2D(centre, outline[j], outline[i], edgeT);
            for (int k = 0; k < kSlideSlotsPerEdge; ++k)
            {
                const NavRef neighbourRef = neighbours[j * kSlideSlotsPerEdge + k];
                if (neighbourRef == 0)
                    continue;
                // GetNode adds a missing polygon before the filter and distance tests, so a
                // polygon refused by them still takes a pool slot.
                SearchNode* neighbour = pool.GetNode(neighbourRef);
                if (neighbour == nullptr || (neighbour->word & kSearchNodeClosed) != 0 ||
                    !filter.Passes(m_Store->FlagsOfRef(neighbourRef)) || edgeDistSqr > radiusSqr)
                    continue;
                // Set even when the queue is full, so an edge that leads on does not supply a wall
                // point.
                passable = true;
                if (tail < kSlideQueueSize)
                {
                    neighbour->word = kSearchNodeClosed | uint32_t(pool.IndexOf(node) + 1);
                    queue[tail++] = neighbour;
                }
            }
            if (passable)
                continue;
            float wallT = 0.0f;
            const float wallDistSqr = SegmentDistanceSqr2D(end, outline[j], outline[i], wallT);
            if (wallDistSqr < bestDistSqr)
            {
                bestDistSqr = wallDistSqr;
                // The distance is measured in x-z, but the point is interpolated in all three
                // axes: an edge from (0, 0, 0) to (4, 1, 0) with wallT 0.25 gives (1, 0.25, 0).
                bestPos = outline[j] + (outline[i] - outline[j]) * wallT;
                bestNode = node;
            }
        }
    }

    NavStatus status = kNavSucceeded;
    int written = 0;
    if (bestNode != nullptr)
    {
        // The chain runs from the best node back to the start; at most the pool's nodes.
        NavRef chain[64];
        int length = 0;
        for (const SearchNode* n = bestNode; n != nullptr && length < 64; n = SlideParent(pool, *n))
            chain[length++] = n->ref;
        // Written in reverse, so the list begins at the start polygon and a short array loses the
        // far end. A null outVisited also reports truncation, with a count of 0.
        for (int i = length - 1; i >= 0; --i)
        {
            if (outVisited == nullptr || written >= maxVisited)
            {
                status |= kNavResultTruncated;
                break;
            }
            outVisited[written++] = chain[i];
        }
    }
    outResultPos = NavTileWorldPoint(*startTile, bestPos);
    if (outVisitedCount != nullptr)
        *outVisitedCount = written;
    return status;
}
