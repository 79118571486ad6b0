// The distance to the nearest wall: a Dijkstra search from the centre over edge midpoints whose
// radius shrinks to the best wall found so far, so only polygons nearer than that wall are opened.
#include <cmath>
#include <limits>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/Query/NavGeometry.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/SearchNodePool.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// The neighbours of edge j fill slots j * 4 to j * 4 + 3, and a 0 marks an unused slot.
constexpr int kWallSlotsPerEdge = 4;
}

NavStatus NavQuery::NearestWall(NavRef startRef, const Vector3f& centerPos, const NavAreaFilter& filter,
    float& outHitDistance, Vector3f& outHitPos, Vector3f& outHitNormal, uint32_t* outHitFlags)
{
    const TileSlot* tile = nullptr;
    // Only a polygon can start the search, because its tile supplies the frame for all the
    // distances below. These early returns leave every output unwritten.
    if (m_Store == nullptr || !NavIsFinite(centerPos) || NavRefKind(startRef) != kNavRefKindPolygon ||
        NavFailed(m_Store->ResolveRef(startRef, &tile, nullptr)))
        return kNavFailed | kNavBadArgument;
    // A query initialised with maxNodes 0 has neither of these and ends here.
    if (m_MainNodePool == nullptr || m_OpenQueue == nullptr)
        return kNavFailed | kNavNoMemory;
    const Vector3f centre = NavTileLocalPoint(*tile, centerPos);

    // The nodes of a sliced search would be reused under it.
    m_Search = PathSearchState();
    SearchNodePool& pool = *m_MainNodePool;
    SearchOpenList& open = *m_OpenQueue;
    pool.Clear();
    open.Clear();
    SearchNode* start = pool.GetNode(startRef);
    start->position[0] = centre.x;
    start->position[1] = centre.y;
    start->position[2] = centre.z;
    start->cost = 0.0f;
    start->total = 0.0f;
    start->word = kSearchNodeOpen;
    open.Push(start);

    NavStatus status = kNavSucceeded;
    // The largest float lets the first wall found at any finite distance set the radius.
    float radiusSqr = std::numeric_limits<float>::max();
    Vector3f hitPos = centre;
    float edgeDx = 0.0f, edgeDz = 0.0f;
    while (!open.Empty())
    {
        SearchNode* current = open.Pop();
        // Moves the node from open to closed but keeps its parent bits, which the next line reads.
        current->word = (current->word & kSearchNodeParentMask) | kSearchNodeClosed;
        const uint32_t parentIndex = current->word & kSearchNodeParentMask;
        const SearchNode* parent = parentIndex != 0 ? pool.NodeAt(int(parentIndex) - 1) : nullptr;
        const NavRef parentRef = parent != nullptr ? parent->ref : 0;
        Vector3f outline[kNavMaxPolyVertices];
        NavRef neighbours[kNavMaxPolyVertices * kWallSlotsPerEdge];
        const int count = m_Store->PolyOutline(current->ref, outline, neighbours, kWallSlotsPerEdge);
        if (count == 0)
            continue;

        // Edge j runs from vertex j to vertex i, beginning with the closing edge: for four
        // vertices 3-0, 0-1, 1-2, 2-3. All walls are measured before any portal, so the portals
        // below are tested against the radius this polygon has already shrunk.
        for (int i = 0, j = count - 1; i < count; j = i++)
        {
            bool wall = true;
            // One passing neighbour opens the whole edge; an edge whose neighbours are all
            // excluded counts as a wall, just like one without neighbours.
            for (int k = 0; k < kWallSlotsPerEdge && neighbours[j * kWallSlotsPerEdge + k] != 0; ++k)
            {
                if (filter.Passes(m_Store->FlagsOfRef(neighbours[j * kWallSlotsPerEdge + k])))
                {
                    wall = false;
                    break;
                }
            }
            if (!wall)
                continue;
            float t = 0.0f;
            const float d = SegmentDistanceSqr2D(centre, outline[j], outline[i], t);
            // An equal distance gets through, so the later of two tied walls wins.
            if (d > radiusSqr)
                continue;
            // Written only when a wall is taken; with no wall the caller's value stays as it was.
            if (outHitFlags != nullptr)
                *outHitFlags = m_Store->FlagsOfRef(current->ref);
            radiusSqr = d;
            hitPos = outline[j] + (outline[i] - outline[j]) * t;
            edgeDx = outline[i].x - outline[j].x;
            edgeDz = outline[i].z - outline[j].z;
        }

        const Vector3f currentPos(current->position[0], current->position[1], current->position[2]);
        for (int i = 0, j = count - 1; i < count; j = i++)
        {
            for (int k = 0; k < kWallSlotsPerEdge; ++k)
            {
                const NavRef neighbourRef = neighbours[j * kWallSlotsPerEdge + k];
                // A neighbour that is not a polygon can keep an edge from being a wall above, but
                // the search does not walk through it.
                if (neighbourRef == 0 || neighbourRef == parentRef || NavRefKind(neighbourRef) != kNavRefKindPolygon)
                    continue;
                float t = 0.0f;
                // With a wall 2 away radiusSqr is 4, so a portal whose nearest point is 3 away (9)
                // is passed over. Testing before GetNode also keeps rejected neighbours from using
                // up pool nodes.
                if (SegmentDistanceSqr2D(centre, outline[j], outline[i], t) > radiusSqr ||
                    !filter.Passes(m_Store->FlagsOfRef(neighbourRef)))
                    continue;
                SearchNode* node = pool.GetNode(neighbourRef);
                if (node == nullptr)
                {
                    // The search goes on with the nodes it has, so the result is then the nearest
                    // wall among the polygons reached.
                    status |= kNavNodesExhausted;
                    continue;
                }
                if ((node->word & kSearchNodeClosed) != 0)
                    continue;
                // The position is fixed at the midpoint of the first portal that reaches the
                // polygon. A later, shorter route changes the total and parent, not this point.
                if ((node->word & kSearchNodeOpen) == 0)
                {
                    const Vector3f mid = (outline[j] + outline[i]) * 0.5f;
                    node->position[0] = mid.x;
                    node->position[1] = mid.y;
                    node->position[2] = mid.z;
                }
                const Vector3f nodePos(node->position[0], node->position[1], node->position[2]);
                // Length of the route over portal midpoints. It ranks the nodes only; the radius
                // and the reported distance are measured straight from the centre, and area costs
                // play no part.
                const float total = current->total + Magnitude(nodePos - currentPos);
                const bool wasOpen = (node->word & kSearchNodeOpen) != 0;
                if (wasOpen && total >= node->total)
                    continue;
                node->total = total;
                // The parent is stored as index + 1 so that 0 can mean none, matching the - 1
                // where it is read. The open bit survives for nodes already queued.
                node->word = (node->word & ~(kSearchNodeParentMask | kSearchNodeClosed)) | uint32_t(pool.IndexOf(current) + 1);
                if (wasOpen)
                {
                    open.Modify(node);
                }
                else
                {
                    node->word |= kSearchNodeOpen;
                    open.Push(node);
                }
            }
        }
    }

    // The normal points from the wall towards the centre; from a centre on the wall line, the
    // edge's own inward side.
    Vector3f normal;
    const Vector3f w(centre.x - hitPos.x, 0.0f, centre.z - hitPos.z);
    // Positive when the centre lies on the inward side of the edge. For an edge with dx 0, dz 2
    // and a centre 3 along x from the hit, 2 * 3 = 6 and the normal is (1, 0, 0); with the centre
    // on the edge the product is 0 and the branch below gives the same (1, 0, 0).
    if (edgeDz * w.x - edgeDx * w.z > 0.0001f)
    {
        normal = Normalize(w);
    }
    else
    {
        const float length = std::sqrt(edgeDz * edgeDz + edgeDx * edgeDx);
        if (length >= 0.00001f)
            normal = Vector3f(edgeDz / length, 0.0f, -edgeDx / length);
    }
    outHitDistance = std::sqrt(radiusSqr);
    outHitPos = NavTileWorldPoint(*tile, hitPos);
    // A direction takes the tile's rotation alone, while the hit point needs the full placement.
    outHitNormal = tile->hasTransform != 0 ? RotateVectorByQuat(tile->rotation, normal) : normal;
    return status;
}
