/*
 * Keeps an agent's polygon list usable between full searches: local queries answer short polygon
 * lists, and these are joined to the corridor at a polygon both share. FindCommon picks that
 * polygon, and Replace writes the new head and the kept tail into the scratch list, then swaps the
 * two lists. The stamp ties the corridor to one state of the tile store; splices leave it alone,
 * so a stale corridor stays stale until it is reset or stamped again.
 */
#include "Runtime/Navigation/Crowd/PathCorridor.h"

#include <algorithm>

#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
constexpr int kRaycastShortcutPolygons = 32;
constexpr int kSearchShortcutIterations = 8;
constexpr int kSearchShortcutPolygons = 8;
constexpr int kSlideVisitedPolygons = 16;
constexpr int kRepairCheckedPolygons = 8;
constexpr int kRepairLookAhead = 20;
constexpr int kRepairSearchIterations = 128;
constexpr int kRepairPathPolygons = 128;
constexpr float kCornerAtPositionSqr = 0.0001f;
constexpr size_t kCorridorFirstRoom = 32;
} // namespace

// Without a tile store this is 0, which IsCorridorStale takes as stale, so such a corridor never
// counts as current.
uint32_t PathCorridor::CurrentStamp() const
{
    return m_TileStore != nullptr ? m_TileStore->ChangeStamp() : 0u;
}

// The path and its scratch list trade places on every splice, so both keep the same room, and it
// doubles: an agent's corridor stops allocating once it has held its longest path.
void PathCorridor::MakeRoom(size_t count, bool scratchInUse)
{
    if (m_Path.capacity() >= count && (scratchInUse || m_Scratch.capacity() >= count))
        return;
    // Doubles from the larger list, since a swap can leave either with more room. A first request
    // for 1 polygon reserves 32; 40 polygons when both hold 32 reserve 64.
    const size_t doubled = 2 * std::max(m_Path.capacity(), m_Scratch.capacity());
    const size_t room = std::max(std::max(count, doubled), kCorridorFirstRoom);
    m_Path.reserve(room);
    // The caller reads the scratch list: its block must not move.
    if (!scratchInUse)
        m_Scratch.reserve(room);
}

void PathCorridor::ResetCorridor(NavRef ref, const Vector3f& point)
{
    MakeRoom(1, false);
    m_Path.resize_uninitialized(1);
    m_Path[0] = ref;
    m_Position = point;
    m_Target = point;
    m_Flags = ref != 0 ? kCorridorValid : 0;
    m_Stamp = CurrentStamp();
}

void PathCorridor::InvalidateCorridor()
{
    m_Path.resize_uninitialized(1);
    m_Path[0] = 0;
    m_Flags = 0;
    m_Stamp = CurrentStamp();
}

void PathCorridor::CollapseToTarget()
{
    m_Position = m_Target;
    if (m_Path.empty())
        return;
    const NavRef last = m_Path[m_Path.size() - 1];
    m_Path.resize_uninitialized(1);
    m_Path[0] = last;
}

void PathCorridor::SetCorridorPath(const Vector3f& target, const NavRef* polygons, int count, bool partial,
    const NavQuery& query)
{
    if (count < 0)
        count = 0;
    // RepairCorridorStart hands in the scratch list itself. Growing that list could free the block
    // being read, so MakeRoom then grows only the path.
    const bool fromScratch = m_Scratch.data() != nullptr && polygons >= m_Scratch.data() &&
                             polygons < m_Scratch.data() + m_Scratch.capacity();
    MakeRoom(size_t(count), fromScratch);
    m_Path.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
        m_Path[size_t(i)] = polygons[i];
    m_Flags = partial ? (kCorridorValid | kCorridorPartial) : kCorridorValid;
    m_Target = target;
    if (count > 0)
    {
        // The requested target may lie off the last polygon; later corner queries aim at the
        // placed point. If placing fails, the target stays as given.
        Vector3f placed;
        if (!NavFailed(query.NearestPointOnPoly(polygons[count - 1], target, placed)))
            m_Target = placed;
    }
}

bool PathCorridor::RetargetOnLastPolygon(NavRef ref, const Vector3f& point)
{
    if (m_Path.empty() || ref != LastPolygon() || IsCorridorStale())
        return false;
    m_Target = point;
    return true;
}

bool PathCorridor::IsCorridorStale() const
{
    return m_Stamp == 0 || m_Stamp != CurrentStamp();
}

void PathCorridor::SetCorridorStale(bool stale)
{
    m_Stamp = stale ? 0u : CurrentStamp();
}

void PathCorridor::SetCorridorValid(bool valid)
{
    m_Flags = valid ? uint8_t(m_Flags | kCorridorValid) : uint8_t(m_Flags & ~kCorridorValid);
}

void PathCorridor::SetCorridorPartial(bool partial)
{
    m_Flags = partial ? uint8_t(m_Flags | kCorridorPartial) : uint8_t(m_Flags & ~kCorridorPartial);
}

NavStatus PathCorridor::ComputeCorners(Vector3f* outPoints, uint8_t* outFlags, NavRef* outRefs, int& outCount,
    int maxCorners, const NavQuery& query) const
{
    outCount = 0;
    if (maxCorners > kCorridorMaxCorners)
        maxCorners = kCorridorMaxCorners;
    if (maxCorners < 1 || m_Path.empty())
        return kNavSucceeded;
    Vector3f points[kCorridorMaxCorners];
    uint8_t flags[kCorridorMaxCorners];
    NavRef refs[kCorridorMaxCorners];
    int count = 0;
    // Asks for all 4 corners even when the caller wants fewer, because leading ones may be
    // dropped: with maxCorners 1 and the first corner at the position, the second can still be
    // returned.
    const NavStatus status = query.CornerPath(m_Position, m_Target, m_Path.data(), int(m_Path.size()), points, flags,
        refs, &count, kCorridorMaxCorners);
    if (NavFailed(status))
        return status;
    if (count == 0)
        return kNavSucceeded;
    int first = 0;
    // Height is ignored in this test. A link entry is kept even when the agent stands on it, or
    // the crossing would go unnoticed.
    while (first < count && (flags[first] & kNavCornerConnection) == 0)
    {
        const float dx = points[first].x - m_Position.x;
        const float dz = points[first].z - m_Position.z;
        if (dx * dx + dz * dz > kCornerAtPositionSqr)
            break;
        ++first;
    }
    for (int i = first; i < count && outCount < maxCorners; ++i)
    {
        outPoints[outCount] = points[i];
        if (outFlags != nullptr)
            outFlags[outCount] = flags[i];
        if (outRefs != nullptr)
            outRefs[outCount] = refs[i];
        ++outCount;
        // The agent must reach a link's entry before the corners beyond it mean anything.
        if ((flags[i] & kNavCornerConnection) != 0)
            break;
    }
    return kNavSucceeded | (status & kNavGoalNotReached);
}

// Both lists are walked from their ends and the corridor index decides first, so as much of the
// corridor's start as possible is cut. Corridor [5, 6, 7, 8] and list [5, 9, 7] give 2 and 2, and
// SpliceShortcut then makes [5, 9, 7, 8].
bool PathCorridor::FindCommon(const NavRef* list, int count, int& outCorridorIndex, int& outListIndex) const
{
    for (int i = int(m_Path.size()) - 1; i >= 0; --i)
    {
        for (int j = count - 1; j >= 0; --j)
        {
            if (m_Path[size_t(i)] == list[j])
            {
                outCorridorIndex = i;
                outListIndex = j;
                return true;
            }
        }
    }
    return false;
}

// The new path is built in the scratch list because a head longer than the part it replaces would
// overwrite tail entries not yet moved. head must not point into either list, since MakeRoom may
// move both and the scratch list is written here.
void PathCorridor::Replace(const NavRef* head, int headCount, bool headReversed, int tailFrom)
{
    const int tailCount = int(m_Path.size()) - tailFrom;
    MakeRoom(size_t(headCount + tailCount), false);
    m_Scratch.resize_uninitialized(size_t(headCount + tailCount));
    for (int k = 0; k < headCount; ++k)
        m_Scratch[size_t(k)] = headReversed ? head[headCount - 1 - k] : head[k];
    for (int k = 0; k < tailCount; ++k)
        m_Scratch[size_t(headCount + k)] = m_Path[size_t(tailFrom + k)];
    m_Path.swap(m_Scratch);
}

bool PathCorridor::SpliceShortcut(const NavRef* list, int count)
{
    int i = 0, j = 0;
    if (list == nullptr || !FindCommon(list, count, i, j))
        return false;
    Replace(list, j, false, i);
    return true;
}

// A slide lists polygons in the order it crossed them, but the corridor must start where it ended,
// hence the reversal. Leaving corridor [5, 6] through [5, 9, 4] gives [4, 9, 5, 6]; following it
// through [5, 6] leaves just [6].
bool PathCorridor::SpliceMoved(const NavRef* visited, int count)
{
    int i = 0, j = 0;
    if (visited == nullptr || !FindCommon(visited, count, i, j))
        return false;
    Replace(visited + j + 1, count - j - 1, true, i);
    return true;
}

void PathCorridor::ShortenByRaycast(const Vector3f& nextPoint, const NavQuery& query, const NavAreaFilter& filter)
{
    if (m_Path.empty())
        return;
    NavRef crossed[kRaycastShortcutPolygons];
    int count = 0;
    RayWalkResult hit{};
    const NavStatus status = query.WalkRay(m_Path[0], m_Position, nextPoint, filter, hit, crossed, &count,
        kRaycastShortcutPolygons);
    // A ray stopped before the point shows no straight way there, so its list is not used. One
    // crossed polygon means the ray never left the first, and there is nothing to shorten.
    if (!NavFailed(status) && count > 1 && hit.t > 0.99f)
        SpliceShortcut(crossed, count);
}

// Two polygons or fewer have nothing between their ends to cut. At most 8 polygons are taken from
// the search, and the old corridor supplies everything after the join.
bool PathCorridor::ShortenBySearch(NavQuery& query, const NavAreaFilter& filter)
{
    if (m_Path.size() <= 2)
        return false;
    if (query.BeginPathSearch(m_Path[0], LastPolygon(), m_Position, m_Target, filter) != kNavRunning)
        return false;
    const NavStatus status = query.StepPathSearch(kSearchShortcutIterations);
    if ((status & kNavSucceeded) == 0)
        return false;
    int count = 0;
    if (NavFailed(query.SealPathSearchPartial(m_Path.data(), int(m_Path.size()), &count)))
        return false;
    NavRef shortcut[kSearchShortcutPolygons];
    if (NavFailed(query.TakeCorridor(shortcut, &count, kSearchShortcutPolygons)) || count == 0)
        return false;
    return SpliceShortcut(shortcut, count);
}

void PathCorridor::AdvancePosition(const Vector3f& point, NavQuery& query, const NavAreaFilter& filter)
{
    if (m_Path.empty() || (point.x == m_Position.x && point.z == m_Position.z))
        return;
    NavRef visited[kSlideVisitedPolygons];
    int count = 0;
    Vector3f result;
    if (NavFailed(query.SlideAlongSurface(m_Path[0], m_Position, point, filter, result, visited, &count,
            kSlideVisitedPolygons)))
        return;
    // This must come before the placing below: it makes m_Path[0] the polygon where the slide
    // ended, and the final point is taken from that polygon.
    SpliceMoved(visited, count);
    Vector3f placed = result;
    if (!NavFailed(query.NearestPointOnPoly(m_Path[0], result, placed)))
        result = placed;
    m_Position = result;
}

bool PathCorridor::LeaveOffMeshLink(NavRef link)
{
    if (link == 0 || m_Path.size() < 2 || m_Path[0] != link)
        return false;
    Replace(nullptr, 0, false, 1);
    return true;
}

// Cuts the corridor so that the link is its first entry; it stays there during the crossing until
// LeaveOffMeshLink removes it. If the link's record or crossing points cannot be had, the answer
// is false, but the polygons before the link are already gone.
bool PathCorridor::EnterOffMeshLink(NavRef link, const Vector3f& agentPosition, Vector3f& outStart, Vector3f& outEnd)
{
    int at = -1;
    for (size_t k = 0; k < m_Path.size() && at < 0; ++k)
    {
        if (m_Path[k] == link)
            at = int(k);
    }
    if (at < 0 || m_TileStore == nullptr)
        return false;
    // Both neighbours are read before Replace, which moves the link to index 0. Polygon 0 stands
    // for no neighbour.
    const NavRef previous = at > 0 ? m_Path[size_t(at - 1)] : 0;
    const NavRef next = size_t(at + 1) < m_Path.size() ? m_Path[size_t(at + 1)] : 0;
    Replace(nullptr, 0, false, at);
    const NavLinkRecord* record = m_TileStore->NavLinkRecordOf(link);
    if (record == nullptr)
        return false;
    const NavStatus status = record->width > 0.0f
                                 ? m_TileStore->NavLinkCrossingPointsAt(previous, link, next, agentPosition, outStart, outEnd)
                                 : m_TileStore->NavLinkCrossingPoints(previous, link, outStart, outEnd);
    if (NavFailed(status))
        return false;
    m_Position = outEnd;
    return true;
}

// Finds the first refused polygon, picks a usable goal beyond it, searches from the start to that
// goal and joins the result to the old tail. The stamp is not renewed by a repair, only by the
// reset of an idle agent.
bool PathCorridor::RepairCorridorStart(const CorridorRepairAgent& agent, NavQuery& query, const NavAreaFilter& filter,
    NavRef& outPolygon, Vector3f& outPoint, bool& outRequestRepath)
{
    outRequestRepath = false;
    NavRef first = FirstPolygon();
    Vector3f point = m_Position;
    outPolygon = first;
    outPoint = point;
    if (m_TileStore == nullptr)
        return false;
    const Vector3f extents(20.0f * agent.radius, 15.0f * agent.radius, 20.0f * agent.radius);
    auto usable = [&](NavRef ref) { return filter.Passes(m_TileStore->FlagsOfRef(ref)); };
    // The polygon under the agent is refused, so the agent moves to the nearest usable one.
    // m_Position changes here even if a later step answers false.
    if (!usable(first))
    {
        NavRef nearest = 0;
        Vector3f nearestPoint;
        query.NearestPoly(m_Position, extents, filter, &nearest, &nearestPoint);
        outPolygon = nearest;
        if (nearest == 0)
            return false;
        first = nearest;
        m_Position = point = nearestPoint;
        outPoint = point;
    }
    if (agent.idle)
    {
        ResetCorridor(first, point);
        return true;
    }
    const int size = int(m_Path.size());
    int failing = -1;
    for (int k = 0; k < size && k < kRepairCheckedPolygons && failing < 0; ++k)
    {
        if (!usable(m_Path[size_t(k)]))
            failing = k;
    }
    if (failing < 0)
        return true;

    int goalIndex = -1;
    // Covers up to 20 polygons after the refused one: with failing 2 and size 40, indices 3 to 22.
    const int windowEnd = size < failing + kRepairLookAhead + 1 ? size : failing + kRepairLookAhead + 1;
    for (int k = failing + 1; k < windowEnd && goalIndex < 0; ++k)
    {
        if (usable(m_Path[size_t(k)]))
            goalIndex = k;
    }
    NavRef goal = goalIndex >= 0 ? m_Path[size_t(goalIndex)] : 0;
    Vector3f goalPoint = m_Target;
    // Nothing usable is left up to the corridor's end, so the polygon nearest the target becomes
    // the new end. Setting goalIndex to size - 1 leaves no tail to append.
    if (goalIndex < 0 && windowEnd == size)
    {
        NavRef nearest = 0;
        Vector3f nearestPoint;
        query.NearestPoly(m_Target, extents, filter, &nearest, &nearestPoint);
        if (nearest != 0)
        {
            goalIndex = size - 1;
            goal = nearest;
            goalPoint = nearestPoint;
        }
    }
    // With at least two usable polygons before the refused one, the agent can walk on without a
    // repair for now; with fewer, the corridor counts as broken.
    if (goalIndex < 0)
        return failing > 1;

    NavStatus status = query.BeginPathSearch(first, goal, m_Position, goalPoint, filter);
    if ((status & kNavRunning) != 0)
        status = query.StepPathSearch(kRepairSearchIterations);
    int count = 0;
    status = query.SealPathSearch(&count);
    if (NavFailed(status) || (status & kNavGoalNotReached) != 0)
        return false;
    NavRef found[kRepairPathPolygons];
    status = query.TakeCorridor(found, &count, kRepairPathPolygons);
    if (NavFailed(status) || count == 0)
        return false;

    const NavRef oldLast = LastPolygon();
    // The found list already ends on the goal, so the tail starts one past it. With size 6,
    // goalIndex 3 and 4 polygons found, the tail holds 2 and the new path 6.
    const int tailFrom = goalIndex + 1;
    const int tailCount = size - tailFrom;
    MakeRoom(size_t(count + tailCount), false);
    m_Scratch.resize_uninitialized(size_t(count + tailCount));
    for (int k = 0; k < count; ++k)
        m_Scratch[size_t(k)] = found[k];
    for (int k = 0; k < tailCount; ++k)
        m_Scratch[size_t(count + k)] = m_Path[size_t(tailFrom + k)];
    const int newCount = count + tailCount;
    if (newCount < kRepairCheckedPolygons && agent.autoRepath && m_Scratch[size_t(newCount - 1)] != oldLast)
        outRequestRepath = true;
    // SetCorridorPath copies into the path, never into the scratch list it reads.
    SetCorridorPath(goalPoint, m_Scratch.data(), newCount, IsPartial(), query);
    return true;
}
