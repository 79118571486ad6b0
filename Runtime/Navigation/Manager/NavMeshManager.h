#pragma once
// The one owner of the run-time navigation mesh. It holds the tile store, the shared path query,
// the height query and the crowd, creates them when the first data asset (or obstacle or link)
// needs them and tears them down as soon as nothing is left on them; it turns data assets into
// surfaces of the store, keeps the scenes' registrations of them, and applies the run-time
// builder's results to every loaded copy of an asset. Main thread.
//
//     CreateNavMeshManager();                         // class initialisation of the settings class
//     const int32_t id = GetNavMeshManager()->AddNavMeshData(&data);   // 0: not loaded (reported)
//     ... GetNavMeshManager()->Update(deltaTime) each frame ...
//     GetNavMeshManager()->RemoveNavMeshData(id);
//     DestroyNavMeshManager();
#include <cstdint>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Navigation/Building/Runtime/RuntimeNavMeshBuilder.h" // BuildApplyTarget
#include "Runtime/Navigation/Manager/NavMeshQueryResults.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"                        // NavRef
#include "Runtime/Objects/Transform/TransformHandle.h"

class CrowdManager;
class HeightMeshQuery;
class NavMeshAgent;
class NavMeshCarving;
class NavMeshData;
class NavMeshObstacle;
class NavMeshTileStore;
class NavQuery;
class OffMeshLink;
struct NavAreaFilter;
struct NavMeshBuildSettings;
struct NavMeshPathData;
struct NavMeshTileData;
struct TransformHierarchy;

namespace NavBuild
{
class NavMeshBuildQueue;
}

/// The player loop's entries of the manager's two per-frame steps.
constexpr int32_t kPlayerLoopEntryNavigationUpdate = 58;
constexpr int32_t kPlayerLoopEntryNavigationObstacles = 65;
/// Search nodes of the shared query and of the crowd's path queue.
constexpr int kNavMeshManagerQueryNodes = 4096;
/// Node expansions of one CalculatePath: the search runs to its end in the call.
constexpr int kNavMeshManagerPathIterations = 65535;

/// One loaded copy of a data asset.
struct SurfaceInstance
{
    int32_t surfaceID = 0;
    NavMeshData* data = nullptr; // not owned: its destroy hook removes the surface first
    /// Entry i is the loaded tile of the data's tile record i, 0 for none.
    dynamic_array<NavRef> tileRefs{kMemDynamicArray};
    dynamic_array<NavRef> linkRefs{kMemDynamicArray};
    int32_t owner = 0; // instance ID, 0 = none
};

/// One slot of the run-time link pool.
struct LinkSlot
{
    /// 1..65535: the high half of the slot's handle.
    int32_t version;
    /// The next free slot, -1 at the end; 0 while in use.
    int32_t nextFree;
    NavRef connection; // 0: none
};

/// A run-time link as scripts describe it: nine 4-byte fields.
struct LinkDescription
{
    Vector3f startPoint;
    Vector3f endPoint;
    float costModifier; // below 0: the area's cost
    int32_t bidirectional;
    float width;
    int32_t area;
    int32_t agentTypeID;
};
static_assert(sizeof(LinkDescription) == 44, "the binding hands in nine 4-byte fields");

/// Slot index in the low 16 bits, the slot's version in the high 16; 0 is never valid.
using NavMeshLinkHandle = uint32_t;
constexpr int32_t kNavMeshMaxLinks = 65535;

/// One tile record of a surface as carving sees it: the bounds its blob's header names (an empty
/// box, minimum above maximum, for an empty or unreadable record).
struct SurfaceTileEntry
{
    Vector3f boundsMin;
    Vector3f boundsMax;
    int32_t surfaceID;
    int32_t tileIndex;
};

/// A scene's registration of a data asset.
struct SceneDataEntry
{
    NavMeshData* data;
    int32_t ownerKey;
    int32_t surfaceID; // 0: the add failed
};

/// A registered obstacle: its carve slot (-1: not carving) and its crowd obstacle (0: none).
struct ObstacleEntry
{
    NavMeshObstacle* obstacle;
    int32_t carveSlot;
    uint64_t crowdHandle; // CrowdHandle
};

/// Jobs of one write-back at most.
inline constexpr uint32_t kWriteBackMaxJobs = 16;

class NavMeshManager final : public NavBuild::BuildApplyTarget
{
public:
    NavMeshManager();
    ~NavMeshManager() override;
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // The navigation mesh.
    /// Tears down what exists, then makes the store, the query, the height query and the crowd's
    /// queries; a failure is reported ("Creating NavMesh failed: '%s'") and leaves none of them.
    void CreateNavMesh();
    /// Drops the store, the queries and every surface; the crowd, the builder and the scenes'
    /// registrations stay. The crowd settings return to 2.0 s and 100 iterations.
    void Cleanup();
    /// Cleanup when no surface and no connection is left.
    void CleanupIfEmpty();
    /// Logs "Creating NavMesh failed: '%s'" (or "Creating NavMesh failed" for null), then Cleanup.
    void ReportCreateFailure(const char* text);

    // Surfaces; an ID is a NavMeshDataHandle, 0 = none.
    /// At the data's own position and rotation; 0 when it could not be loaded (null data included).
    int32_t AddNavMeshData(NavMeshData* data);
    int32_t AddNavMeshDataTransformed(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation);
    /// Needs the store. 0 after a reported failure; nothing of the data stays in the store then.
    int32_t LoadData(NavMeshData& data, const Vector3f& position, const Quaternionf& rotation);
    /// IDs that name no surface are ignored.
    void RemoveNavMeshData(int32_t surfaceID);
    bool IsValidNavMeshDataHandle(int32_t surfaceID) const;
    /// Stores the owner and makes it the owner of the surface's connections; false without the surface.
    bool InternalSetOwner(int32_t surfaceID, int32_t owner);
    int32_t InternalGetOwner(int32_t surfaceID) const;
    /// A rebuilt asset applied to its surface: tiles whose blob is still the data's keep their
    /// reference, the listed changed records are loaded.
    void UpdateNavMeshData(int32_t surfaceID, const NavMeshBuildSettings& settings, const dynamic_array<int32_t>& changedTiles);
    void RemoveSurfaceTiles(int32_t surfaceID, const dynamic_array<int32_t>& tileIndices);
    /// Appends the ID of every surface of the data, in ID order.
    void GetSurfacesOfData(const NavMeshData& data, dynamic_array<int32_t>& outIDs) const;
    int GetSurfaceCount() const { return int(m_Surfaces.size()); }
    NavMeshData* GetSurfaceData(int index) const { return m_Surfaces[size_t(index)].data; }
    /// The surface with the ID, or null.
    const SurfaceInstance* FindSurface(int32_t surfaceID) const;

    // Tiles of surfaces, for carving. Unknown surfaces and tile indices are ignored.
    /// Appends one entry per tile record of every surface, surfaces in ID order, records in order.
    void CollectSurfaceTiles(dynamic_array<SurfaceTileEntry>& out) const;
    /// The data's tile record, or null.
    const NavMeshTileData* GetSurfaceTile(int32_t surfaceID, int32_t tileIndex) const;
    /// The data's build settings, or null.
    const NavMeshBuildSettings* GetSurfaceSettings(int32_t surfaceID) const;
    /// Detaches the tile loaded for the record, leaving the slot empty.
    void RemoveSurfaceTile(int32_t surfaceID, int32_t tileIndex);
    /// Puts the data's own blob back in place of a carved (or removed) tile; nothing when it is loaded.
    void RestoreSurfaceTile(int32_t surfaceID, int32_t tileIndex);
    /// Attaches a carved blob (a block under "AI" that the store takes over) for the record; a
    /// refused blob is freed and the slot stays empty.
    void ReplaceSurfaceTile(int32_t surfaceID, int32_t tileIndex, uint8_t* blob, int32_t size);

    // Scenes' registrations.
    /// Null data is ignored; a data already registered shares its surface.
    void LoadSceneData(int32_t ownerKey, NavMeshData* data);
    /// Removes the first entry of the key, and the surface once no entry holds it.
    void UnloadSceneData(int32_t ownerKey);
    void ReplaceSceneDataOwner(int32_t oldOwner, int32_t newOwner);
    /// The data is about to be destroyed: its surfaces, its entries and its pending builds go.
    void RemoveDataInstances(NavMeshData& data);
    const dynamic_array<SceneDataEntry>& GetSceneData() const { return m_SceneData; }

    // Extents.
    /// (radius, height, radius) of the agent type's settings; when they are missing the last
    /// loaded data's, after "NavMeshBuildSettings for agent type ID: %d wasn't found" (not for -1).
    Vector3f GetQueryExtents(int32_t agentTypeID) const;
    /// (radius, climb, radius), the same way.
    Vector3f GetLinkQueryExtents(int32_t agentTypeID) const;

    // Queries (NavMeshManagerQueries.cpp). Without a navigation mesh, and for non-finite points,
    // each answers its miss at once; none reports a message.
    /// The nearest polygon passing the filter within the box; false for none.
    bool FindNearestPolygon(const Vector3f& position, const Vector3f& extents, const NavAreaFilter& filter,
        NavRef& outPolygon, Vector3f& outPoint) const;
    /// Casts along the surface from the polygon nearest the source; true when something stopped the
    /// ray before the target. The position (where it stopped, on the mesh) is filled on a miss too.
    bool Raycast(QueryHit& outHit, const Vector3f& source, const Vector3f& target, const NavAreaFilter& filter) const;
    /// The nearest wall to the point's nearest polygon point.
    bool FindClosestEdge(QueryHit& outHit, const Vector3f& position, const NavAreaFilter& filter) const;
    /// The nearest mesh point within maxDistance on every axis and in straight distance.
    bool SamplePosition(QueryHit& outHit, const Vector3f& position, const NavAreaFilter& filter, float maxDistance) const;
    /// A complete search into the path: the number of polygons (0: no path, status 2). Non-finite
    /// points, or no polygon near either end, leave the path as it was and give 0.
    int32_t CalculatePath(NavMeshPathData& path, const Vector3f& source, const Vector3f& target, const NavAreaFilter& filter) const;
    /// The straightened path, at most maxCorners (at least 2) corners; 0 when it cannot be made.
    int32_t CalculatePathCorners(Vector3f* outCorners, int32_t maxCorners, const NavMeshPathData& path) const;
    /// Every polygon of every tile as a fan of triangles, with its own copy of its vertices.
    void Triangulate(NavMeshTriangulation& out) const;

    // Connections and run-time links (NavMeshManagerLinks.cpp).
    /// A point connection attached with the agent type's link extents, flags 1 << area; 0 without
    /// a navigation mesh or for an area outside 0..31.
    NavRef AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int32_t owner, bool bidirectional,
        int32_t area, int32_t agentTypeID);
    void RemoveOffMeshConnection(NavRef connection);
    /// A negative cost is stored as -1 (the area's cost).
    void SetConnectionCostModifier(NavRef connection, float cost);
    /// Inactive connections keep their area but no flags, so no filter lets agents across.
    void SetConnectionActivated(NavRef connection, bool active);
    bool GetConnectionEndpoints(NavRef connection, Vector3f& outStart, Vector3f& outEnd) const;
    bool IsConnectionOccupied(NavRef connection) const;
    /// Agents crossing the connection `from` (made again as `to`) cross `to` from now on.
    void RenameCrossedConnection(NavRef from, NavRef to);
    /// A connection's owner, or for a polygon the owner of its surface; 0 when nothing is found.
    int32_t GetOwner(NavRef ref) const;
    /// The link placed by the pose (rotation first); 0 for area 1 (not walkable) without a message,
    /// for an area outside 0..31, and past 65535 links at once (reported).
    NavMeshLinkHandle AddLink(const LinkDescription& description, const Vector3f& position, const Quaternionf& rotation);
    void RemoveLink(NavMeshLinkHandle handle);
    bool IsValidLinkHandle(NavMeshLinkHandle handle) const;
    int32_t InternalGetLinkOwner(NavMeshLinkHandle handle) const;
    bool InternalSetLinkOwner(NavMeshLinkHandle handle, int32_t owner);
    /// The link's connection, 0 for an invalid handle.
    NavRef GetLinkConnection(NavMeshLinkHandle handle) const;
    int32_t GetLinkCapacity() const { return m_LinkCapacity; }

    // Crowd settings; negative and NaN values become 0.
    void SetAvoidancePredictionTime(float seconds);
    void SetPathfindingIterationsPerFrame(int32_t count);
    /// The project settings' area cost changed: every crowd agent's cost follows.
    void UpdateAreaCost(int32_t area, float cost);

    // Registered components (the agent's enable and disable).
    /// Appends the agent and stores its slot in it; the navigation mesh is not made for it. An
    /// obstacle registered on the same GameObject is reported.
    void RegisterAgent(NavMeshAgent& agent);
    /// Swap-removes the agent (the moved one's slot follows); its slot becomes -1.
    void UnregisterAgent(NavMeshAgent& agent);
    const dynamic_array<NavMeshAgent*>& GetAgents() const { return m_Agents; }
    /// Appends the link component and stores its slot in it; makes the navigation mesh when there
    /// is none.
    void RegisterOffMeshLink(OffMeshLink& link);
    /// Swap-removes it (the moved one's slot follows); its slot becomes -1. The navigation mesh
    /// goes when nothing is left on it.
    void UnregisterOffMeshLink(OffMeshLink& link);
    const dynamic_array<OffMeshLink*>& GetOffMeshLinks() const { return m_OffMeshLinks; }
    /// Appends the obstacle, not carving and not in the crowd yet, and stores its slot in it;
    /// makes the navigation mesh when there is none. An agent registered on the same GameObject
    /// is reported.
    void RegisterObstacle(NavMeshObstacle& obstacle);
    /// Takes it out of carving and the crowd, then swap-removes it; its slot becomes -1.
    void UnregisterObstacle(NavMeshObstacle& obstacle);
    const dynamic_array<ObstacleEntry>& GetObstacles() const { return m_Obstacles; }
    /// Moves the agent's crowd agent to the base point under its Transform, when the crowd drives
    /// the agent's position.
    void SyncAgentPosition(NavMeshAgent& agent);
    /// Agents whose Transforms were scaled hand their new size to the crowd; the crowd agents of
    /// agents whose Transforms others moved follow them. The changes are taken.
    void ApplyAgentTransformChanges();

    // Per frame.
    /// Brings the link components' connections up to date (keeping agents that cross a re-made
    /// one on it), then, for a delta time other than 0 with agents registered, moves the crowd and
    /// writes the agents' Transforms; last it completes finished builds.
    void Update(float deltaTime);
    /// The crowd's results into the agents' Transforms, in jobs that each write whole hierarchies
    /// (two agents of one hierarchy are always written by one job, in slot order), so every
    /// worker count gives the same Transforms. Afterwards, on the calling thread,
    /// the written Transforms are notified and their writes are not taken as moves by others.
    void WriteBackAgentTransforms(float deltaTime);
    /// The jobs the last write-back ran.
    uint32_t GetLastWriteBackJobCount() const { return m_LastWriteBackJobCount; }
    /// Obstacles' motion, their carving and crowd membership, then the carve jobs of the tiles
    /// they changed; outside play the results are applied at once.
    void UpdateObstaclesAndCarving(float deltaTime);
    /// Moved Transforms flag their obstacles; each obstacle's motion state, then a carving one
    /// that stands still is carved and leaves the crowd, and any other is in the crowd with its
    /// current shape.
    void UpdateObstacles(float deltaTime);
    /// Carves the surface's tiles under carving obstacles before returning.
    void CarveSurfaceNow(int32_t surfaceID);
    /// Null without a navigation mesh.
    NavMeshCarving* GetCarving() const { return m_Carving; }

    NavMeshTileStore* GetTileStore() const { return m_TileStore; }
    NavQuery* GetQuery() const { return m_Query; }
    HeightMeshQuery* GetHeightMeshQuery() const { return m_HeightMeshQuery; }
    /// Null before the first navigation mesh; lives on through clean-ups.
    CrowdManager* GetCrowd() const { return m_Crowd; }
    NavBuild::NavMeshBuildQueue& GetBuildQueue() const { return *m_Builder; }

    float avoidancePredictionTime = 2.0f;
    int32_t pathfindingIterationsPerFrame = 100;

    // The builder's results, to every surface of the asset.
    void GetDataHandles(const NavMeshData& data, dynamic_array<int32_t>& outHandles) override;
    void RemoveDataTiles(int32_t handle, const dynamic_array<int32_t>& removals) override;
    void AddDataTiles(int32_t handle, const dynamic_array<int32_t>& added) override;

private:
    using SurfaceVector = std::vector<SurfaceInstance, stl_allocator<SurfaceInstance, kMemAI>>;

    /// One agent of a write-back: its Transform's node, its place in the agent list (the order of
    /// two agents of one GameObject) and what its update wrote.
    struct AgentWriteBack
    {
        TransformHierarchy* hierarchy;
        int32_t index;
        int32_t order;
        int32_t transformID;
        int32_t written;
        NavMeshAgent* agent;
    };
    static void RunWriteBackJob(void* userData, uint32_t job);

    bool InitializeCrowd();
    /// Carve jobs read the surfaces' records and blobs: none may run while those change.
    void WaitForCarveJobs();
    /// New data under the components: agents that could not join the crowd try again, link
    /// components without a connection make it.
    void OnNavMeshChanged();
    /// The link components' per-frame step; agents crossing a connection that was made again
    /// are moved onto the new one.
    void UpdateOffMeshLinks();
    SurfaceInstance* FindSurfaceMutable(int32_t surfaceID);
    void ReconcileSurfaceTiles(SurfaceInstance& surface, const dynamic_array<int32_t>& changedTiles);
    NavRef AttachDataTile(NavMeshTileData& tile, int32_t surfaceID);
    /// The surface's entry for the record, or null.
    NavRef* SurfaceTileRef(int32_t surfaceID, int32_t tileIndex);
    void RemoveSurfaceAt(size_t index);
    const LinkSlot* ResolveLink(NavMeshLinkHandle handle) const;
    bool GrowLinkPool();

    Vector3f m_DefaultQueryExtents{0.5f, 2.0f, 0.5f};
    Vector3f m_DefaultLinkQueryExtents{0.5f, 0.4f, 0.5f};
    CrowdManager* m_Crowd = nullptr;
    NavBuild::NavMeshBuildQueue* m_Builder = nullptr;
    NavMeshTileStore* m_TileStore = nullptr;
    NavQuery* m_Query = nullptr;
    HeightMeshQuery* m_HeightMeshQuery = nullptr;
    NavMeshCarving* m_Carving = nullptr;
    SurfaceVector m_Surfaces;
    int32_t m_LinkFreeHead = -1;
    int32_t m_LinkCapacity = 0;
    LinkSlot* m_LinkSlots = nullptr;
    dynamic_array<SceneDataEntry> m_SceneData{kMemDynamicArray};
    dynamic_array<NavMeshAgent*> m_Agents{kMemAI};
    dynamic_array<OffMeshLink*> m_OffMeshLinks{kMemAI};
    dynamic_array<ObstacleEntry> m_Obstacles{kMemAI};
    dynamic_array<TransformHandle> m_MovedObstacles{kMemAI};
    dynamic_array<TransformHandle> m_ChangedAgents{kMemAI};
    /// An agent crossing a connection and the connection's owner, kept between frames.
    struct AgentOnLink
    {
        int32_t agentIndex;
        int32_t owner;
    };
    dynamic_array<AgentOnLink> m_AgentsOnLinks{kMemAI};
    // Kept between frames so that a frame's write-back allocates nothing once warm.
    dynamic_array<AgentWriteBack> m_WriteBacks{kMemAI};
    dynamic_array<const TransformHierarchy*> m_WriteBackHierarchies{kMemAI};
    uint32_t m_LastWriteBackJobCount = 0;
};

/// The write-back's jobs for `count` agents sorted by hierarchy: min(count / 10 + 1, 16) even runs,
/// each end moved past the rest of its hierarchy. Writes the jobs' first agents and the end into
/// `starts` (room for 17) and answers the job count.
uint32_t SplitWriteBackJobs(const TransformHierarchy* const* hierarchies, uint32_t count, uint32_t* starts);

/// Makes the manager (its builder with it), installs it as the singleton, as the data asset's
/// destroy hook and in its two player-loop entries. A second call keeps the first manager.
void CreateNavMeshManager();
/// Removes what CreateNavMeshManager installed and destroys the manager; nothing without one.
void DestroyNavMeshManager();
/// The manager, or null before CreateNavMeshManager and after DestroyNavMeshManager.
NavMeshManager* GetNavMeshManager();
