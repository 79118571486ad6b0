#pragma once
// The polygons a crowd agent walks through, from the one under it to the one of its target, kept
// short and current by local queries (sliding along the surface, shortcuts by ray and by a small
// search, entering off-mesh links, repairing the start when polygons become unusable) so that full
// searches are only needed when the target changes or the path breaks. One agent's corridor is
// touched by one job at a time, with that job's own query object.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"

class NavMeshTileStore;
class NavQuery;
struct NavAreaFilter;

constexpr uint8_t kCorridorValid = 0x01;
/// The path ends short of the requested target.
constexpr uint8_t kCorridorPartial = 0x02;
/// ComputeCorners answers at most this many corners.
constexpr int kCorridorMaxCorners = 4;

/// What the start repair needs of the agent whose corridor it repairs.
struct CorridorRepairAgent
{
    float radius = 0.5f;
    /// Not moving: the corridor is simply reset onto a usable polygon.
    bool idle = false;
    /// Short repaired paths that changed their end ask for a new path.
    bool autoRepath = false;
};

class PathCorridor
{
public:
    explicit PathCorridor(const NavMeshTileStore* store = nullptr) : m_TileStore(store) {}

    void SetTileStore(const NavMeshTileStore* store) { m_TileStore = store; }
    const NavMeshTileStore* TileStore() const { return m_TileStore; }

    /// path = [ref], position = target = point, valid when ref is not 0, stamped now.
    void ResetCorridor(NavRef ref, const Vector3f& point);
    /// path = [0], no flags, stamped now; position and target kept.
    void InvalidateCorridor();
    void ClearCorridor() { m_Path.clear(); }
    /// position = target on the last polygon alone.
    void CollapseToTarget();
    /// Copies the polygons (the stamp is left alone); the target is placed onto the last polygon.
    void SetCorridorPath(const Vector3f& target, const NavRef* polygons, int count, bool partial, const NavQuery& query);
    /// On the last polygon of a current corridor: target = point, true.
    bool RetargetOnLastPolygon(NavRef ref, const Vector3f& point);

    bool IsCorridorStale() const;
    void SetCorridorStale(bool stale);
    void SetCorridorValid(bool valid);
    void SetCorridorPartial(bool partial);
    bool IsValid() const { return (m_Flags & kCorridorValid) != 0; }
    bool IsPartial() const { return (m_Flags & kCorridorPartial) != 0; }
    uint32_t Stamp() const { return m_Stamp; }
    /// The tile-store stamp of the search that made the path (0: stale at once).
    void SetStamp(uint32_t stamp) { m_Stamp = stamp; }

    /// The next corners of the straight path to the target (at most maxCorners, up to 4), without
    /// those at the position and ending at the first off-mesh link entry.
    NavStatus ComputeCorners(Vector3f* outPoints, uint8_t* outFlags, NavRef* outRefs, int& outCount, int maxCorners,
        const NavQuery& query) const;
    /// Splices in the polygons a ray towards nextPoint crosses when it gets all the way there.
    void ShortenByRaycast(const Vector3f& nextPoint, const NavQuery& query, const NavAreaFilter& filter);
    /// An 8-iteration search towards the target; true when it spliced a shorter start.
    bool ShortenBySearch(NavQuery& query, const NavAreaFilter& filter);
    /// Slides the position towards the point and keeps the corridor joined to where it ended.
    void AdvancePosition(const Vector3f& point, NavQuery& query, const NavAreaFilter& filter);
    /// Drops the polygons before the connection and moves the position to its far end; false
    /// when the connection is not in the corridor or gone.
    bool EnterOffMeshLink(NavRef link, const Vector3f& agentPosition, Vector3f& outStart, Vector3f& outEnd);
    /// Once the link is crossed: it leaves the corridor's front, which then starts on the polygon
    /// at its far end (the surface queries start on polygons, never on a connection). False when
    /// the corridor does not start with the link or holds nothing after it.
    bool LeaveOffMeshLink(NavRef link);
    /// Whether the corridor is usable after mending polygons the filter now refuses near its
    /// start; when not, outPolygon and outPoint are where to reset it (polygon 0: nowhere).
    /// outRequestRepath asks for a fresh path after a short repair.
    bool RepairCorridorStart(const CorridorRepairAgent& agent, NavQuery& query, const NavAreaFilter& filter,
        NavRef& outPolygon, Vector3f& outPoint, bool& outRequestRepath);

    /// The corridor becomes list[0..j) then corridor[i..] for the furthest common polygon
    /// (corridor[i] = list[j]); false, unchanged, when they share none.
    bool SpliceShortcut(const NavRef* list, int count);
    /// The corridor becomes the visited polygons after the furthest common one, last first, then
    /// corridor[i..]; false, unchanged, when they share none.
    bool SpliceMoved(const NavRef* visited, int count);

    const Vector3f& Position() const { return m_Position; }
    const Vector3f& Target() const { return m_Target; }
    void SetPosition(const Vector3f& position) { m_Position = position; }
    const NavRef* Path() const { return m_Path.data(); }
    int PathCount() const { return int(m_Path.size()); }
    NavRef FirstPolygon() const { return m_Path.empty() ? 0 : m_Path[0]; }
    NavRef LastPolygon() const { return m_Path.empty() ? 0 : m_Path[m_Path.size() - 1]; }

private:
    bool FindCommon(const NavRef* list, int count, int& outCorridorIndex, int& outListIndex) const;
    void Replace(const NavRef* head, int headCount, bool headReversed, int tailFrom);
    /// Room for `count` polygons in the path and, unless the caller is reading it, the scratch list.
    void MakeRoom(size_t count, bool scratchInUse);
    uint32_t CurrentStamp() const;

    Vector3f m_Position;
    Vector3f m_Target;
    dynamic_array<NavRef> m_Path{kMemAI};
    dynamic_array<NavRef> m_Scratch{kMemAI};
    uint8_t m_Flags = 0;
    uint32_t m_Stamp = 0;
    const NavMeshTileStore* m_TileStore = nullptr;
};
