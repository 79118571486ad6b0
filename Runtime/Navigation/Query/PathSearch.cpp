// The sliced A* search over polygon links. Three choices shape its corridors: a node's position is
// where the path enters its polygon, on the shared portal near the parent's position (kept off the
// portal's ends so that corners are not hugged); the heuristic measures from the goal to the
// nearest point of the neighbour's outline, not to the node's position; and the best node kept for
// partial paths is the one with the smallest heuristic, so an unreachable goal yields the corridor
// to the polygon that comes nearest it.
#include <cmath>
#include <limits>

#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/SearchNodePool.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
constexpr float kHeuristicScale = 0.999f;
constexpr float kPortalClampLow = 0.05f;
constexpr float kPortalClampHigh = 0.95f;
constexpr float kDegeneratePortalSqr = 0.0001f;
constexpr NavStatus kSearchDetailMask = 0x00FFFFFFu;

Vector3f NodePosition(const SearchNode& node)
{
    return Vector3f(node.position[0], node.position[1], node.position[2]);
}

void SetNodePosition(SearchNode& node, const Vector3f& p)
{
    node.position[0] = p.x;
    node.position[1] = p.y;
    node.position[2] = p.z;
}

SearchNode* ParentOf(const SearchNodePool& pool, const SearchNode& node)
{
    const uint32_t parent = node.word & kSearchNodeParentMask;
    return parent != 0 ? pool.NodeAt(int(parent) - 1) : nullptr;
}

void SetParent(const SearchNodePool& pool, SearchNode& node, const SearchNode* parent)
{
    const uint32_t index = parent != nullptr ? uint32_t(pool.IndexOf(parent) + 1) : 0u;
    node.word = (node.word & ~kSearchNodeParentMask) | index;
}
} // namespace

bool NavIsFinite(const Vector3f& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

float NavQuery::CostOfRef(NavRef ref, const NavAreaFilter& filter) const
{
    if (NavRefKind(ref) == kNavRefKindConnection)
    {
        const NavLinkRecord* record = m_Store->NavLinkRecordOf(ref);
        if (record == nullptr)
            return 1.0f;
        if (record->costOverride != -1.0f)
            return record->costOverride;
        return filter.AreaCost(record->area);
    }
    return filter.AreaCost(m_Store->AreaOfRef(ref));
}

NavStatus NavQuery::BeginPathSearch(NavRef startRef, NavRef endRef, const Vector3f& startPos, const Vector3f& endPos,
    const NavAreaFilter& filter)
{
    m_Search = PathSearchState();
    m_Search.status = kNavFailed;
    m_Search.startRef = startRef;
    m_Search.endRef = endRef;
    m_Search.startPos = startPos;
    m_Search.endPos = endPos;
    m_Search.filter = &filter;
    // NaN positions would pass every "not less" comparison of the costs and the funnel.
    if (m_Store == nullptr || !NavIsFinite(startPos) || !NavIsFinite(endPos) || !m_Store->IsLiveRef(startRef) ||
        !m_Store->IsLiveRef(endRef))
        return m_Search.status = kNavFailed | kNavBadArgument;
    if (!filter.Passes(m_Store->FlagsOfRef(startRef)))
        return kNavFailed;
    if (startRef == endRef)
        return m_Search.status = kNavSucceeded;
    if (m_MainNodePool == nullptr || m_OpenQueue == nullptr)
        return m_Search.status = kNavFailed | kNavNoMemory;
    m_MainNodePool->Clear();
    m_OpenQueue->Clear();

    // A connection start with an end left unattached has no nearest end: its own position anchors.
    Vector3f anchor = startPos;
    if (NavFailed(NearestPointOnPoly(startRef, endPos, anchor)))
        anchor = startPos;
    const float heuristic = Magnitude(endPos - anchor) * kHeuristicScale;

    SearchNode* start = m_MainNodePool->GetNode(startRef);
    SetNodePosition(*start, startPos);
    start->cost = 0.0f;
    start->total = heuristic;
    start->word = kSearchNodeOpen;
    // The start's heuristic came from its anchor, not its outline: a link back to it works the
    // outline value out as for any unseen polygon.
    m_MainNodePool->EstimateOf(*start) = std::numeric_limits<float>::quiet_NaN();
    m_OpenQueue->Push(start);
    m_Search.bestNode = start;
    m_Search.bestNodeHeuristic = heuristic;
    return m_Search.status = kNavRunning;
}

NavStatus NavQuery::StepPathSearch(int maxIterations, int* outDoneIterations)
{
    if (outDoneIterations != nullptr)
        *outDoneIterations = 0;
    if ((m_Search.status & kNavRunning) == 0)
        return m_Search.status;
    if (!m_Store->IsLiveRef(m_Search.startRef) || !m_Store->IsLiveRef(m_Search.endRef))
        return m_Search.status = kNavFailed;

    int done = 0;
    while (done < maxIterations && !m_OpenQueue->Empty())
    {
        SearchNode* current = m_OpenQueue->Pop();
        ++done;
        current->word = (current->word & kSearchNodeParentMask) | kSearchNodeClosed;
        if (current->ref == m_Search.endRef)
        {
            m_Search.bestNode = current;
            m_Search.status = kNavSucceeded | (m_Search.status & kSearchDetailMask);
            break;
        }
        const SearchNode* parent = ParentOf(*m_MainNodePool, *current);
        const NavRef parentRef = parent != nullptr ? parent->ref : 0;
        // A polygon is resolved once for its liveness, its cost, its links and its portals.
        const TileSlot* currentTile = nullptr;
        const TilePolygon* currentPolygon = nullptr;
        const bool polygon = NavRefKind(current->ref) == kNavRefKindPolygon;
        const bool live = polygon ? !NavFailed(m_Store->ResolveRef(current->ref, &currentTile, &currentPolygon))
                                  : m_Store->IsLiveRef(current->ref);
        // A tile or connection removed between slices ends the search rather than reading it.
        if (!live || (parentRef != 0 && !m_Store->IsLiveRef(parentRef)))
        {
            m_Search.status = kNavFailed;
            break;
        }
        const float currentCost =
            polygon ? m_Search.filter->AreaCost(currentPolygon->area) : CostOfRef(current->ref, *m_Search.filter);
        const PolyLink* head = polygon ? m_Store->LinkAt(currentTile->polyLinkHeads[NavRefIndex(current->ref)])
                                       : m_Store->LinkHeadOf(current->ref);
        for (const PolyLink* link = head; link != nullptr; link = m_Store->LinkAt(link->nextLink))
            ExpandPathLink(*current, currentTile, currentPolygon, currentCost, parentRef, *link);
    }
    if ((m_Search.status & kNavRunning) != 0 && m_OpenQueue->Empty())
        m_Search.status = kNavSucceeded | (m_Search.status & kSearchDetailMask);
    if (outDoneIterations != nullptr)
        *outDoneIterations = done;
    return m_Search.status;
}

void NavQuery::ExpandPathLink(SearchNode& current, const TileSlot* currentTile, const TilePolygon* currentPolygon,
    float currentCost, NavRef parentRef, const PolyLink& link)
{
    const NavAreaFilter& filter = *m_Search.filter;
    const NavRef neighbourRef = link.target;
    if (neighbourRef == 0 || neighbourRef == parentRef)
        return;
    // The neighbour is resolved once for its flags, its cost and its outline.
    const TileSlot* tile = nullptr;
    const TilePolygon* polygon = nullptr;
    const NavLinkRecord* record = nullptr;
    uint32_t flags = 0;
    if (NavRefKind(neighbourRef) == kNavRefKindConnection)
    {
        record = m_Store->NavLinkRecordOf(neighbourRef);
        if (record == nullptr)
            return;
        flags = record->flags;
    }
    else
    {
        if (NavFailed(m_Store->ResolveRef(neighbourRef, &tile, &polygon)))
            return;
        flags = polygon->flags;
    }
    if (!filter.Passes(flags))
        return;
    SearchNode* neighbour = m_MainNodePool->GetNode(neighbourRef);
    if (neighbour == nullptr)
    {
        m_Search.status |= kNavNodesExhausted;
        return;
    }
    const Vector3f currentPos = NodePosition(current);
    const bool seen = (neighbour->word & (kSearchNodeOpen | kSearchNodeClosed)) != 0;
    if (!seen)
    {
        Vector3f left, right;
        const NavStatus portal = currentPolygon != nullptr && record == nullptr
            ? PolygonPortal(*currentTile, *currentPolygon, link, left, right)
            : PortalOfLink(current.ref, link, neighbourRef, left, right);
        if (NavFailed(portal))
            return;
        const Vector3f d = right - left;
        const float lengthSqr = SqrMagnitude(d);
        Vector3f position = left;
        if (lengthSqr > kDegeneratePortalSqr)
        {
            float t = Dot(currentPos - left, d) / lengthSqr;
            t = t < kPortalClampLow ? kPortalClampLow : (t > kPortalClampHigh ? kPortalClampHigh : t);
            position = left + d * t;
        }
        SetNodePosition(*neighbour, position);
    }
    const Vector3f neighbourPos = NodePosition(*neighbour);
    float cost = current.cost + Magnitude(neighbourPos - currentPos) * currentCost;
    float heuristic = 0.0f;
    if (neighbourRef == m_Search.endRef)
    {
        const float endCost = record != nullptr ? CostOfRef(neighbourRef, filter) : filter.AreaCost(polygon->area);
        cost += Magnitude(m_Search.endPos - neighbourPos) * endCost;
    }
    else if (seen && !std::isnan(m_MainNodePool->EstimateOf(*neighbour)))
    {
        // The same polygon and goal give the same value, and it was weighed against the best
        // heuristic when the node first opened, so it cannot become the best node again.
        heuristic = m_MainNodePool->EstimateOf(*neighbour);
    }
    else
    {
        Vector3f nearest;
        if (record != nullptr)
        {
            if (NavFailed(NearestPointOnOutline(neighbourRef, m_Search.endPos, nearest)))
                return;
        }
        else
        {
            bool inside = false;
            nearest = NavTileWorldPoint(*tile,
                NearestOutlinePoint(*tile, *polygon, NavTileLocalPoint(*tile, m_Search.endPos), inside));
        }
        heuristic = Magnitude(m_Search.endPos - nearest) * kHeuristicScale;
    }
    if (heuristic < m_Search.bestNodeHeuristic)
    {
        m_Search.bestNodeHeuristic = heuristic;
        m_Search.bestNode = neighbour;
    }
    const float total = cost + heuristic;
    if (seen && total >= neighbour->total)
        return;
    neighbour->cost = cost;
    neighbour->total = total;
    SetParent(*m_MainNodePool, *neighbour, &current);
    neighbour->word &= ~kSearchNodeClosed;
    if ((neighbour->word & kSearchNodeOpen) != 0)
    {
        m_OpenQueue->Modify(neighbour);
    }
    else
    {
        neighbour->word |= kSearchNodeOpen;
        m_MainNodePool->EstimateOf(*neighbour) = heuristic;
        m_OpenQueue->Push(neighbour);
    }
}

int NavQuery::ReverseSearchChain(SearchNode* last)
{
    SearchNode* previous = nullptr;
    SearchNode* node = last;
    int count = 0;
    // Parent indices only ever point at nodes made earlier in this search, so the chain ends.
    while (node != nullptr && count <= m_MainNodePool->NodeCount())
    {
        SearchNode* next = ParentOf(*m_MainNodePool, *node);
        SetParent(*m_MainNodePool, *node, previous);
        previous = node;
        node = next;
        ++count;
    }
    m_Search.corridorHead = previous;
    return count;
}

NavStatus NavQuery::SealPathSearch(int* outPathCount)
{
    if (outPathCount != nullptr)
        *outPathCount = 0;
    // A cleared search (status 0: none begun, or its result already taken) reads as a failure.
    if (NavFailed(m_Search.status) || m_Search.status == 0)
    {
        m_Search = PathSearchState();
        return kNavFailed;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        if (outPathCount != nullptr)
            *outPathCount = 1;
        return kNavSucceeded | (m_Search.status & kSearchDetailMask);
    }
    if (m_Search.bestNode == nullptr)
    {
        m_Search = PathSearchState();
        return kNavFailed;
    }
    if (m_Search.bestNode->ref != m_Search.endRef)
        m_Search.status |= kNavGoalNotReached;
    const int count = ReverseSearchChain(m_Search.bestNode);
    if (outPathCount != nullptr)
        *outPathCount = count;
    return kNavSucceeded | (m_Search.status & kSearchDetailMask);
}

NavStatus NavQuery::SealPathSearchPartial(const NavRef* existingPath, int existingCount, int* outPathCount)
{
    if (outPathCount != nullptr)
        *outPathCount = 0;
    if (existingPath == nullptr || existingCount <= 0)
        return kNavFailed;
    if (NavFailed(m_Search.status) || m_Search.status == 0)
    {
        m_Search = PathSearchState();
        return kNavFailed;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        if (outPathCount != nullptr)
            *outPathCount = 1;
        return kNavSucceeded | (m_Search.status & kSearchDetailMask);
    }
    if (m_MainNodePool == nullptr)
        return kNavFailed;
    SearchNode* furthest = nullptr;
    for (int i = existingCount - 1; i >= 0 && furthest == nullptr; --i)
    {
        SearchNode* node = m_MainNodePool->FindNode(existingPath[i]);
        // A node made for a link that was then skipped has no place in the search's tree.
        if (node != nullptr && (node->word & (kSearchNodeOpen | kSearchNodeClosed)) != 0)
            furthest = node;
    }
    if (furthest == nullptr)
        return kNavFailed;
    const int count = ReverseSearchChain(furthest);
    if (outPathCount != nullptr)
        *outPathCount = count;
    return kNavSucceeded | (m_Search.status & kSearchDetailMask);
}

NavStatus NavQuery::TakeCorridor(NavRef* outPath, int* outPathCount, int maxPath)
{
    if (outPathCount != nullptr)
        *outPathCount = 0;
    if (NavFailed(m_Search.status) || m_Search.status == 0)
    {
        m_Search = PathSearchState();
        return kNavFailed;
    }
    NavStatus status = m_Search.status;
    int count = 0;
    if (m_Search.startRef == m_Search.endRef)
    {
        if (maxPath >= 1 && outPath != nullptr)
            outPath[count++] = m_Search.startRef;
        else
            status |= kNavResultTruncated;
    }
    else
    {
        if (m_Search.corridorHead == nullptr || outPath == nullptr)
        {
            m_Search = PathSearchState();
            return kNavFailed;
        }
        for (const SearchNode* node = m_Search.corridorHead; node != nullptr;
             node = ParentOf(*m_MainNodePool, *node))
        {
            if (count >= maxPath)
            {
                status |= kNavResultTruncated;
                break;
            }
            outPath[count++] = node->ref;
        }
    }
    m_Search = PathSearchState();
    if (outPathCount != nullptr)
        *outPathCount = count;
    return kNavSucceeded | (status & kSearchDetailMask);
}

bool NavQuery::WasClosedInSearch(NavRef ref) const
{
    const SearchNode* node = m_MainNodePool != nullptr ? m_MainNodePool->FindNode(ref) : nullptr;
    return node != nullptr && (node->word & kSearchNodeClosed) != 0;
}
