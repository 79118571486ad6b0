/*
 * Runs the navigation world from two player loop entries: one applies finished carves, refreshes
 * links and steps the crowd, the other updates obstacles and schedules new carves. Loading data
 * creates the tile store and its companions on demand, attaches the asset's tiles and records a
 * surface in a list sorted by surface ID. A surface's tileRefs run parallel to its asset's tile
 * records, with 0 for nothing attached, and carving swaps those entries between baked and carved
 * tiles. Carve jobs read the asset's blobs, so loading, updating or removing a surface first waits
 * for them. Agents, links and obstacles sit in unordered lists and hold their own index.
 */
#include "Runtime/Navigation/Manager/NavMeshManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Navigation/Bindings/AIScriptingClasses.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildQueue.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Data/HeightMeshQuery.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshDataLoading.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Manager/NavMeshCarving.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// Null until CreateNavMeshManager succeeds. It stays set while the manager's destructor runs,
// because DeleteNavigationObject clears the pointer last.
NavMeshManager* s_NavMeshManager = nullptr;

// Gives null when memory runs out, without running the constructor, so callers have to test the
// result. The block carries the kMemAI label, which DeleteNavigationObject uses again to free it.
template<class T, class... Args>
T* NewNavigationObject(Args&&... args)
{
    void* block = AllocateMemory(sizeof(T), alignof(T), kMemAI, kAllocateOptionReturnNullIfOutOfMemory);
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Takes the pointer by reference to clear the caller's own variable, which makes a second call do
// nothing. The clearing comes after the destructor, so code reached from the destructor still sees
// the old pointer.
template<class T>
void DeleteNavigationObject(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemAI);
    object = nullptr;
}

void NavigationUpdateEntry()
{
    const TimeManager* time = GetTimeManagerForReading();
    if (s_NavMeshManager == nullptr || time == nullptr)
        return;
    // Scripts hear it every frame, with or without a navigation mesh, before anything moves.
    CallOnNavMeshPreUpdate();
    s_NavMeshManager->Update(time->GetDeltaTime());
}

void NavigationObstaclesEntry()
{
    const TimeManager* time = GetTimeManagerForReading();
    if (s_NavMeshManager != nullptr && time != nullptr)
        s_NavMeshManager->UpdateObstaclesAndCarving(time->GetDeltaTime());
}

// Installed as the destroy hook of NavMeshData. Surfaces keep a plain pointer to their asset and
// the store reads the asset's blobs without owning them, so both must let go before the asset's
// memory does.
void RemoveInstancesOfDestroyedData(NavMeshData& data)
{
    if (s_NavMeshManager != nullptr)
        s_NavMeshManager->RemoveDataInstances(data);
}

// Compares an element with a bare ID, in the argument order std::lower_bound uses, so a search
// needs no dummy SurfaceInstance.
bool SurfaceIDLess(const SurfaceInstance& surface, int32_t surfaceID)
{
    return surface.surfaceID < surfaceID;
}

void ReportMissingAgentType(int32_t agentTypeID)
{
    // -1 is "any agent type": nothing is missing.
    if (agentTypeID != -1)
        ReportError(FormatString("NavMeshBuildSettings for agent type ID: %d wasn't found", agentTypeID).c_str());
}

// The result is null when there are no project settings at all, as well as when the lookup finds
// none for the ID; callers treat both alike.
const NavMeshBuildSettings* AgentTypeSettings(int32_t agentTypeID)
{
    const NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    return settings != nullptr ? settings->GetSettingsByID(agentTypeID) : nullptr;
}
} // namespace

// Just the builder is made here; the store, queries, crowd and carving wait for CreateNavMesh. If
// memory runs out m_Builder stays null, which is why its users test it.
NavMeshManager::NavMeshManager()
{
    m_Builder = NewNavigationObject<NavBuild::NavMeshBuildQueue>(this);
}

NavMeshManager::~NavMeshManager()
{
    // Cleanup comes first, while the lists are still filled: it walks them to release crowd
    // agents, connections and obstacle handles before the components are told they are
    // unregistered.
    Cleanup();
    // An agent still enabled outlives the manager: it must not name a slot of a list that is gone.
    for (NavMeshAgent* agent : m_Agents)
        agent->SetManagerIndex(-1);
    m_Agents.clear();
    for (OffMeshLink* link : m_OffMeshLinks)
        link->SetManagerIndex(-1);
    m_OffMeshLinks.clear();
    for (const ObstacleEntry& entry : m_Obstacles)
        entry.obstacle->SetManagerIndex(-1);
    m_Obstacles.clear();
    // Waits for the builder thread, which may still read an asset.
    DeleteNavigationObject(m_Builder);
    // Cleanup purges the crowd but keeps it for the next mesh, so it is freed here.
    DeleteNavigationObject(m_Crowd);
    // Cleanup likewise only zeroes the connections in the link slots; the array itself lives as
    // long as the manager.
    FreeMemory(m_LinkSlots, kMemAI);
}

// ---------------------------------------------------------------------------------------------
// The navigation mesh

void NavMeshManager::CreateNavMesh()
{
    // Builds in order of dependence: the query needs the store, and the crowd needs the store and
    // the height query. Each failure goes through ReportCreateFailure, whose Cleanup drops
    // whatever was already made, so callers learn the outcome by testing m_TileStore for null.
    Cleanup();
    m_TileStore = NewNavigationObject<NavMeshTileStore>();
    if (m_TileStore == nullptr)
        return ReportCreateFailure("Out of memory");
    m_Query = NewNavQuery(m_TileStore, kNavMeshManagerQueryNodes);
    if (m_Query == nullptr)
        return ReportCreateFailure("Query allocation");
    m_HeightMeshQuery = NewNavigationObject<HeightMeshQuery>();
    if (m_HeightMeshQuery == nullptr)
        return ReportCreateFailure("Height query allocation");
    if (!InitializeCrowd())
        return ReportCreateFailure("Crowd initialization");
    m_Carving = NewNavigationObject<NavMeshCarving>(*this);
    if (m_Carving == nullptr)
        return ReportCreateFailure("Carving allocation");
}

// Blocks until no job reads baked blobs or settings any more, but leaves the results unapplied.
// Call it before changing surfaces or tiles; without a carving object there is nothing to wait
// for.
void NavMeshManager::WaitForCarveJobs()
{
    if (m_Carving != nullptr)
        m_Carving->WaitForJobs();
}

// The crowd is made and tuned once and then outlives any number of meshes; what runs again for
// each mesh is the copying of the two tunables and the binding to the current store.
bool NavMeshManager::InitializeCrowd()
{
    if (m_Crowd == nullptr)
    {
        m_Crowd = NewNavigationObject<CrowdManager>();
        if (m_Crowd == nullptr)
            return false;
        if (!m_Crowd->Initialize(4))
        {
            // A half-made crowd is not kept: the next navigation mesh tries again.
            DeleteNavigationObject(m_Crowd);
            return false;
        }
        struct Sampling
        {
            uint8_t divisions, rings, depth;
        };
        // Record 0 keeps the crowd's own values, so the table starts at level 1: level 3 reads
        // levels[2], which is 7 divisions, 2 rings, depth 3. If the record count grows without new
        // rows here, the added levels get zeros.
        const Sampling levels[kCrowdAvoidanceRecordCount - 1] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        ObstacleAvoidanceParams base;
        // The other avoidance parameters are taken over from record 0, so the levels differ in
        // sampling alone.
        m_Crowd->GetObstacleAvoidanceParams(0, base);
        for (int level = 1; level < kCrowdAvoidanceRecordCount; ++level)
        {
            ObstacleAvoidanceParams params = base;
            params.adaptiveDivisions = levels[level - 1].divisions;
            params.adaptiveRings = levels[level - 1].rings;
            params.adaptiveDepth = levels[level - 1].depth;
            m_Crowd->SetObstacleAvoidanceParams(level, params);
        }
    }
    // Within CreateNavMesh, Cleanup has just reset both members, so a new mesh starts the crowd
    // with 2.0 and 100.
    m_Crowd->avoidancePredictionTime = avoidancePredictionTime;
    m_Crowd->pathfindingIterationsPerFrame = pathfindingIterationsPerFrame;
    // A crowd kept from an earlier mesh was bound to a store that is gone, so this has to run for
    // each new store.
    return m_Crowd->InitQueries(m_TileStore, m_HeightMeshQuery, kNavMeshManagerQueryNodes);
}

// Takes the mesh down but keeps the registrations, the scene entries and the crowd. It also runs
// on meshes that were never made or are half made, so each step has to cope with null members.
// Carving goes first because its jobs read the surfaces' blobs; the users of the crowd and the
// store let go before the store is deleted.
void NavMeshManager::Cleanup()
{
    // The slots go with the carving: obstacles that carve take new ones on the next mesh.
    DeleteNavigationObject(m_Carving);
    for (ObstacleEntry& entry : m_Obstacles)
        entry.carveSlot = -1;
    // The agents stay registered without crowd agents; new data brings them back.
    for (NavMeshAgent* agent : m_Agents)
        agent->ReleaseCrowdAgent();
    // Still registered, they make their connections again on the next navigation mesh.
    for (OffMeshLink* link : m_OffMeshLinks)
        link->RemoveConnection();
    // Registered obstacles join the crowd again at the next update.
    for (ObstacleEntry& entry : m_Obstacles)
    {
        if (entry.crowdHandle != 0 && m_Crowd != nullptr)
            m_Crowd->RemoveObstacle(entry.crowdHandle);
        entry.crowdHandle = 0;
    }
    // The crowd outlives the store: it must hold nothing of it once the store is gone.
    if (m_Crowd != nullptr)
        m_Crowd->Purge();
    DeleteNavigationObject(m_TileStore);
    // Links outlive the store, but their connections do not: a reference into the next store
    // could name another connection.
    for (int32_t slot = 0; slot < m_LinkCapacity; ++slot)
        m_LinkSlots[slot].connection = 0;
    DeleteNavQuery(m_Query);
    DeleteNavigationObject(m_HeightMeshQuery);
    // The surfaces are dropped without detaching their tiles one by one, since the store that held
    // those tiles no longer exists.
    m_Surfaces.clear();
    pathfindingIterationsPerFrame = 100;
    avoidancePredictionTime = 2.0f;
}

// A surface, a registered link component or an active link in the store keeps the mesh alive.
// Agents and obstacles do not: when the last link component leaves, the mesh can go while
// obstacles stay registered.
void NavMeshManager::CleanupIfEmpty()
{
    if (!m_Surfaces.empty() || !m_OffMeshLinks.empty())
        return;
    // Links can be in the store without belonging to a surface or a registered component, so the
    // store itself is asked too.
    int32_t index = 0;
    if (m_TileStore != nullptr && m_TileStore->FirstActiveNavLink(index) != nullptr)
        return;
    Cleanup();
}

void NavMeshManager::ReportCreateFailure(const char* text)
{
    if (text != nullptr)
        ReportError(FormatString("Creating NavMesh failed: '%s'", text).c_str());
    else
        ReportError("Creating NavMesh failed");
    // This is what turns a failure at any stage into a null m_TileStore, the sign the callers look
    // for.
    Cleanup();
}

// ---------------------------------------------------------------------------------------------
// Surfaces

int32_t NavMeshManager::AddNavMeshData(NavMeshData* data)
{
    if (data == nullptr)
        return 0;
    return AddNavMeshDataTransformed(data, data->GetPosition(), data->GetRotation());
}

// Returns the new surface's ID, or 0 on failure. The same asset may be added several times with
// different poses, and each call makes a surface of its own.
int32_t NavMeshManager::AddNavMeshDataTransformed(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation)
{
    if (data == nullptr)
        return 0;
    if (m_TileStore == nullptr)
        CreateNavMesh();
    if (m_TileStore == nullptr)
        return 0;
    const int32_t surfaceID = LoadData(*data, position, rotation);
    // The store may have been created just for this load; if nothing else uses it, a failed load
    // takes it away again.
    if (surfaceID == 0)
        CleanupIfEmpty();
    else
    {
        // Carving comes before the announcement below. That announcement is still needed though
        // replaced tiles make their own: a surface under no obstacle has no tile replaced.
        CarveSurfaceNow(surfaceID);
        OnNavMeshChanged();
    }
    return surfaceID;
}

int32_t NavMeshManager::LoadData(NavMeshData& data, const Vector3f& position, const Quaternionf& rotation)
{
    if (m_TileStore == nullptr)
        return 0;
    WaitForCarveJobs();
    const NavMeshBuildSettings& settings = data.GetBuildSettings();
    // The fallback extents follow the data loaded last. With radius 0.5, height 2 and climb 0.4
    // the point query gets (0.5, 2, 0.5) and the link query (0.5, 0.4, 0.5).
    m_DefaultQueryExtents = Vector3f(settings.agentRadius, settings.agentHeight, settings.agentRadius);
    m_DefaultLinkQueryExtents = Vector3f(settings.agentRadius, settings.agentClimb, settings.agentRadius);

    LoadedNavMeshData loaded;
    if (!LoadNavMeshDataIntoStore(*m_TileStore, data, position, rotation, loaded))
        return 0;
    if (m_HeightMeshQuery != nullptr)
        m_HeightMeshQuery->AddSurface(loaded.surfaceId, &data.GetHeightMeshes(), &data.GetHeightmaps(),
            settings.cellSize, settings.agentClimb);

    SurfaceInstance surface;
    surface.surfaceID = loaded.surfaceId;
    surface.data = &data;
    surface.tileRefs.swap(loaded.tileRefs);
    surface.linkRefs.swap(loaded.linkRefs);
    // Inserting at the lower bound keeps the list sorted, as the searches require: ID 3 added to
    // 1, 2, 5 goes in before 5. Elements may move, so pointers from FindSurface do not survive an
    // insertion.
    const auto at = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), loaded.surfaceId, SurfaceIDLess);
    m_Surfaces.insert(at, std::move(surface));
    return loaded.surfaceId;
}

void NavMeshManager::RemoveNavMeshData(int32_t surfaceID)
{
    const auto at = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surfaceID, SurfaceIDLess);
    // lower_bound gives the first ID that is not smaller, which need not be the one asked for:
    // with surfaces 1 and 4, looking for 3 lands on 4. An unknown handle is ignored.
    if (at == m_Surfaces.end() || at->surfaceID != surfaceID)
        return;
    RemoveSurfaceAt(size_t(at - m_Surfaces.begin()));
    if (m_Surfaces.empty())
        CleanupIfEmpty();
}

// Undoes LoadData: height data, tiles, links and the store's surface go while the instance can
// still name them. The index must be valid; it is not checked here.
void NavMeshManager::RemoveSurfaceAt(size_t index)
{
    WaitForCarveJobs();
    SurfaceInstance& surface = m_Surfaces[index];
    if (m_HeightMeshQuery != nullptr)
        m_HeightMeshQuery->RemoveSurface(surface.surfaceID);
    if (m_TileStore != nullptr)
    {
        for (NavRef ref : surface.tileRefs)
            if (ref != 0)
                m_TileStore->DetachTile(ref, surface.surfaceID, nullptr, nullptr);
        for (NavRef ref : surface.linkRefs)
            m_TileStore->DeleteNavLink(ref);
        m_TileStore->DeleteSurface(surface.surfaceID);
    }
    // The erase comes last because `surface` refers to the very element that disappears.
    m_Surfaces.erase(m_Surfaces.begin() + std::ptrdiff_t(index));
}

// The pointer leads into m_Surfaces and goes stale as soon as a surface is added or removed.
const SurfaceInstance* NavMeshManager::FindSurface(int32_t surfaceID) const
{
    const auto at = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surfaceID, SurfaceIDLess);
    return at != m_Surfaces.end() && at->surfaceID == surfaceID ? &*at : nullptr;
}

// Casting const away is legitimate here, since this method is not const and so already has write
// access to the list; it saves a second copy of the search.
SurfaceInstance* NavMeshManager::FindSurfaceMutable(int32_t surfaceID)
{
    return const_cast<SurfaceInstance*>(FindSurface(surfaceID));
}

bool NavMeshManager::IsValidNavMeshDataHandle(int32_t surfaceID) const
{
    return FindSurface(surfaceID) != nullptr;
}

// Stores the owner on the surface and on each link that came with its data. UpdateOffMeshLinks
// later reads a link's owner back and resolves it as an instance ID.
bool NavMeshManager::InternalSetOwner(int32_t surfaceID, int32_t owner)
{
    SurfaceInstance* surface = FindSurfaceMutable(surfaceID);
    if (surface == nullptr)
        return false;
    surface->owner = owner;
    for (NavRef ref : surface->linkRefs)
        m_TileStore->SetNavLinkOwner(ref, owner);
    return true;
}

int32_t NavMeshManager::InternalGetOwner(int32_t surfaceID) const
{
    const SurfaceInstance* surface = FindSurface(surfaceID);
    return surface != nullptr ? surface->owner : 0;
}

NavRef NavMeshManager::AttachDataTile(NavMeshTileData& tile, int32_t surfaceID)
{
    dynamic_array<uint8_t>& blob = tile.m_MeshData;
    // The store takes the size as int32_t, so a blob above INT32_MAX cannot be passed on. Zero,
    // the ref of an empty entry, also stands for an empty or refused tile.
    if (blob.empty() || blob.size() > size_t(INT32_MAX))
        return 0;
    NavRef ref = 0;
    // The store only reads a blob it does not own; the data keeps it.
    const NavStatus status = m_TileStore->AttachTile(blob.data(), int32_t(blob.size()), 0, surfaceID, &ref);
    return NavFailed(status) ? 0 : ref;
}

// Brings a loaded surface in line with an asset whose tile records have changed. Reconciling comes
// first, because the carving that follows finds tileRefs entries by the asset's new record
// indices.
void NavMeshManager::UpdateNavMeshData(int32_t surfaceID, const NavMeshBuildSettings& settings,
    const dynamic_array<int32_t>& changedTiles)
{
    SurfaceInstance* surface = FindSurfaceMutable(surfaceID);
    if (surface == nullptr)
        return;
    WaitForCarveJobs();
    ReconcileSurfaceTiles(*surface, changedTiles);
    m_TileStore->UpdateSurfaceSettings(surfaceID, settings);
    // Carved tiles are not the asset's blobs, so the reconciliation dropped them: every tile under
    // a carving obstacle is cut again before anyone walks on it.
    CarveSurfaceNow(surfaceID);
    OnNavMeshChanged();
}

// Matches loaded tiles to the asset's current records by blob address, since indices may have
// shifted. Example: records 0, 1, 2 hold blobs A, B, C; once the asset drops B and closes the gap,
// A keeps its ref at 0, C's ref moves from 2 to 1 and B is detached. This relies on a kept tile's
// blob staying at its address.
void NavMeshManager::ReconcileSurfaceTiles(SurfaceInstance& surface, const dynamic_array<int32_t>& changedTiles)
{
    struct OldTile
    {
        const uint8_t* blob;
        NavRef ref;
    };
    dynamic_array<OldTile> old(kMemTempAlloc);
    old.reserve(surface.tileRefs.size());
    for (NavRef ref : surface.tileRefs)
    {
        if (ref == 0)
            continue;
        const TileSlot* tile = m_TileStore->TileOfRef(ref);
        // A ref that no longer leads to a live tile gets a null blob. Records with null data are
        // skipped below, so it matches nothing and ends up among the tiles to detach.
        old.push_back(OldTile{tile != nullptr && tile->tileHeader != nullptr ? tile->blob : nullptr, ref});
    }
    std::sort(old.begin(), old.end(), [](const OldTile& a, const OldTile& b) { return a.blob < b.blob; });
    // One flag per entry of the sorted list: 1 once a record has taken that tile over. Entries
    // still 0 after the matching are detached.
    dynamic_array<uint8_t> consumed(kMemTempAlloc);
    consumed.resize_initialized(old.size(), 0);

    dynamic_array<NavMeshTileData>& tiles = surface.data->GetTiles();
    // The old refs are already copied out, so the list can take the new length. Resizing leaves
    // existing entries as they were, hence the reset of each one in the loop.
    surface.tileRefs.resize_initialized(tiles.size(), 0);
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        surface.tileRefs[i] = 0;
        const uint8_t* blob = tiles[i].m_MeshData.data();
        if (blob == nullptr)
            continue;
        auto match = std::lower_bound(old.begin(), old.end(), blob,
            [](const OldTile& tile, const uint8_t* key) { return tile.blob < key; });
        // Equal blobs are never two live tiles, but skip what an earlier record took all the same.
        while (match != old.end() && match->blob == blob && consumed[size_t(match - old.begin())] != 0)
            ++match;
        if (match != old.end() && match->blob == blob)
        {
            consumed[size_t(match - old.begin())] = 1;
            surface.tileRefs[i] = match->ref;
        }
    }
    // What no record claimed goes: removed tiles, rebuilt ones whose blob is new, and carved
    // copies. It happens before attaching, so the old and new form of a tile are not in the store
    // together.
    for (size_t k = 0; k < old.size(); ++k)
        if (consumed[k] == 0)
            m_TileStore->DetachTile(old[k].ref, surface.surfaceID, nullptr, nullptr);
    // Only listed records are attached, and one that found its old tile is not attached twice. A
    // kept tile that was carved stays at 0 here and is left to the carving that follows. Indices
    // outside the asset's list are skipped.
    for (int32_t index : changedTiles)
        if (index >= 0 && size_t(index) < tiles.size() && surface.tileRefs[size_t(index)] == 0)
            surface.tileRefs[size_t(index)] = AttachDataTile(tiles[size_t(index)], surface.surfaceID);
}

// Clears entries without shortening the list, so the remaining ones still match the asset's
// records by index. Bad, already empty or repeated indices are skipped.
void NavMeshManager::RemoveSurfaceTiles(int32_t surfaceID, const dynamic_array<int32_t>& tileIndices)
{
    SurfaceInstance* surface = FindSurfaceMutable(surfaceID);
    if (surface == nullptr)
        return;
    WaitForCarveJobs();
    for (int32_t index : tileIndices)
    {
        if (index < 0 || size_t(index) >= surface->tileRefs.size() || surface->tileRefs[size_t(index)] == 0)
            continue;
        m_TileStore->DetachTile(surface->tileRefs[size_t(index)], surfaceID, nullptr, nullptr);
        surface->tileRefs[size_t(index)] = 0;
    }
}

// Appends to outIDs without clearing it; an asset loaded several times yields several IDs.
void NavMeshManager::GetSurfacesOfData(const NavMeshData& data, dynamic_array<int32_t>& outIDs) const
{
    for (const SurfaceInstance& surface : m_Surfaces)
        if (surface.data == &data)
            outIDs.push_back(surface.surfaceID);
}

void NavMeshManager::GetDataHandles(const NavMeshData& data, dynamic_array<int32_t>& outHandles)
{
    // The builder changes the asset's records next: carves of the old ones must be in place first
    // (their jobs read those records, their results name them by index).
    if (m_Carving != nullptr)
        m_Carving->ApplyCarveResults();
    GetSurfacesOfData(data, outHandles);
}

// The indices are those from before the asset's records are compacted, so this must run ahead of
// the compaction; AddDataTiles comes after it, with indices into the new list.
void NavMeshManager::RemoveDataTiles(int32_t handle, const dynamic_array<int32_t>& removals)
{
    RemoveSurfaceTiles(handle, removals);
}

void NavMeshManager::AddDataTiles(int32_t handle, const dynamic_array<int32_t>& added)
{
    // The asset's records were compacted: kept tiles are found again by their blobs.
    const SurfaceInstance* surface = FindSurface(handle);
    if (surface != nullptr)
        UpdateNavMeshData(handle, surface->data->GetBuildSettings(), added);
}

// ---------------------------------------------------------------------------------------------
// Tiles of surfaces, for carving

void NavMeshManager::CollectSurfaceTiles(dynamic_array<SurfaceTileEntry>& out) const
{
    // Counting starts from what `out` already holds, because entries are appended and reserve
    // takes the total capacity.
    size_t total = out.size();
    for (const SurfaceInstance& surface : m_Surfaces)
        total += surface.data->GetTiles().size();
    out.reserve(total);
    // Minimum at +infinity and maximum at -infinity make an inverted box that overlaps nothing. A
    // tile without a readable header thus keeps its entry, but no obstacle can touch it.
    const float infinity = std::numeric_limits<float>::infinity();
    for (const SurfaceInstance& surface : m_Surfaces)
    {
        const dynamic_array<NavMeshTileData>& tiles = surface.data->GetTiles();
        for (size_t i = 0; i < tiles.size(); ++i)
        {
            SurfaceTileEntry entry{Vector3f(infinity, infinity, infinity), Vector3f(-infinity, -infinity, -infinity),
                surface.surfaceID, int32_t(i)};
            // The header is read only from a blob long enough for it, of this format.
            const dynamic_array<uint8_t>& blob = tiles[i].m_MeshData;
            TileHeader header;
            if (blob.size() >= sizeof(TileHeader))
            {
                // Copied rather than cast, because a byte array promises neither the alignment nor
                // the type of a TileHeader.
                std::memcpy(&header, blob.data(), sizeof(header));
                if (header.magic == kNavTileMagic && header.version == kNavTileVersion)
                {
                    entry.boundsMin = Vector3f(header.boundsMin[0], header.boundsMin[1], header.boundsMin[2]);
                    entry.boundsMax = Vector3f(header.boundsMax[0], header.boundsMax[1], header.boundsMax[2]);
                }
            }
            out.push_back(entry);
        }
    }
}

// The pointer leads into the asset's own tile list and holds only until that list changes.
const NavMeshTileData* NavMeshManager::GetSurfaceTile(int32_t surfaceID, int32_t tileIndex) const
{
    const SurfaceInstance* surface = FindSurface(surfaceID);
    if (surface == nullptr || tileIndex < 0 || size_t(tileIndex) >= surface->data->GetTiles().size())
        return nullptr;
    return &surface->data->GetTiles()[size_t(tileIndex)];
}

const NavMeshBuildSettings* NavMeshManager::GetSurfaceSettings(int32_t surfaceID) const
{
    const SurfaceInstance* surface = FindSurface(surfaceID);
    return surface != nullptr ? &surface->data->GetBuildSettings() : nullptr;
}

// Checks the index against tileRefs, while GetSurfaceTile checks the asset's list: the two can
// differ in length between a change to the asset and the reconciliation. The returned pointer goes
// stale when tileRefs is resized or the surface list changes.
NavRef* NavMeshManager::SurfaceTileRef(int32_t surfaceID, int32_t tileIndex)
{
    SurfaceInstance* surface = FindSurfaceMutable(surfaceID);
    if (surface == nullptr || tileIndex < 0 || size_t(tileIndex) >= surface->tileRefs.size())
        return nullptr;
    return &surface->tileRefs[size_t(tileIndex)];
}

// Detaching and zeroing belong together: a ref left behind would be handed to the store again by
// the next removal.
void NavMeshManager::RemoveSurfaceTile(int32_t surfaceID, int32_t tileIndex)
{
    NavRef* ref = SurfaceTileRef(surfaceID, tileIndex);
    if (ref == nullptr || *ref == 0)
        return;
    m_TileStore->DetachTile(*ref, surfaceID, nullptr, nullptr);
    *ref = 0;
}

void NavMeshManager::RestoreSurfaceTile(int32_t surfaceID, int32_t tileIndex)
{
    NavRef* ref = SurfaceTileRef(surfaceID, tileIndex);
    if (ref == nullptr)
        return;
    NavMeshTileData& record = FindSurfaceMutable(surfaceID)->data->GetTiles()[size_t(tileIndex)];
    const TileSlot* loaded = m_TileStore->TileOfRef(*ref);
    // The blob's address tells baked from carved. If the asset's own blob is already loaded, the
    // tile is left alone and agents and links are not told of a change.
    if (loaded != nullptr && loaded->tileHeader != nullptr && loaded->blob == record.m_MeshData.data())
        return;
    RemoveSurfaceTile(surfaceID, tileIndex);
    *ref = AttachDataTile(record, surfaceID);
    OnNavMeshChanged();
}

// Takes over the blob, which must come from kMemAI: it ends up owned by the store or is freed
// here, so the caller must not touch it afterwards.
void NavMeshManager::ReplaceSurfaceTile(int32_t surfaceID, int32_t tileIndex, uint8_t* blob, int32_t size)
{
    NavRef* ref = SurfaceTileRef(surfaceID, tileIndex);
    if (ref == nullptr)
    {
        FreeMemory(blob, kMemAI);
        return;
    }
    // An occupied slot would leave its tile in the store with no record naming it.
    RemoveSurfaceTile(surfaceID, tileIndex);
    // On success the store writes the new ref straight into the surface's entry. On refusal it has
    // not taken the blob, and since the previous tile is already detached, the entry stays at 0.
    if (NavFailed(m_TileStore->AttachTile(blob, size, kNavTileOwnsBlob, surfaceID, ref)))
    {
        FreeMemory(blob, kMemAI);
        *ref = 0;
    }
    OnNavMeshChanged();
}

// ---------------------------------------------------------------------------------------------
// Scenes' registrations

void NavMeshManager::LoadSceneData(int32_t ownerKey, NavMeshData* data)
{
    if (data == nullptr)
        return;
    int32_t surfaceID = 0;
    // Scenes that name the same asset share one surface, and the entries act as its reference
    // count. If two scenes register the same data and the first load gave surface 7, there are two
    // entries with ID 7 and one surface.
    for (const SceneDataEntry& entry : m_SceneData)
    {
        if (entry.data == data)
        {
            surfaceID = entry.surfaceID;
            break;
        }
    }
    if (surfaceID == 0)
        surfaceID = AddNavMeshDataTransformed(data, data->GetPosition(), data->GetRotation());
    // A failed load is recorded as well, with surface ID 0, so the owner still has an entry to
    // unload.
    m_SceneData.push_back(SceneDataEntry{data, ownerKey, surfaceID});
}

// Removes one entry of the owner per call, then the surface if that was its last user.
void NavMeshManager::UnloadSceneData(int32_t ownerKey)
{
    for (size_t i = 0; i < m_SceneData.size(); ++i)
    {
        if (m_SceneData[i].ownerKey != ownerKey)
            continue;
        const int32_t surfaceID = m_SceneData[i].surfaceID;
        m_SceneData[i] = m_SceneData.back();
        m_SceneData.pop_back();
        // The owner's entry is already out of the list, so a match here means another scene still
        // uses the surface and it must stay.
        for (const SceneDataEntry& entry : m_SceneData)
            if (entry.surfaceID == surfaceID)
                return;
        RemoveNavMeshData(surfaceID);
        return;
    }
}

// The surfaces stay loaded; what changes is the key that UnloadSceneData will find them by.
void NavMeshManager::ReplaceSceneDataOwner(int32_t oldOwner, int32_t newOwner)
{
    for (SceneDataEntry& entry : m_SceneData)
        if (entry.ownerKey == oldOwner)
            entry.ownerKey = newOwner;
}

void NavMeshManager::RemoveDataInstances(NavMeshData& data)
{
    WaitForCarveJobs();
    // The IDs are copied out first, because each removal erases from m_Surfaces and the last one
    // may clear it through Cleanup.
    dynamic_array<int32_t> surfaceIDs(kMemTempAlloc);
    GetSurfacesOfData(data, surfaceIDs);
    for (int32_t surfaceID : surfaceIDs)
        RemoveNavMeshData(surfaceID);
    for (size_t i = 0; i < m_SceneData.size();)
    {
        if (m_SceneData[i].data != &data)
        {
            ++i;
            continue;
        }
        // The last entry moves into the gap and has not been looked at yet, so `i` does not
        // advance.
        m_SceneData[i] = m_SceneData.back();
        m_SceneData.pop_back();
    }
    // Builds go even if the asset had no surface, since the builder may still be reading it.
    if (m_Builder != nullptr)
        m_Builder->CancelBuilds(&data);
}

// ---------------------------------------------------------------------------------------------
// Extents

Vector3f NavMeshManager::GetQueryExtents(int32_t agentTypeID) const
{
    // Settings of the agent type come first. Failing that, the extents of the data loaded last are
    // used, and an ID other than -1 is reported.
    if (const NavMeshBuildSettings* settings = AgentTypeSettings(agentTypeID))
        return Vector3f(settings->agentRadius, settings->agentHeight, settings->agentRadius);
    ReportMissingAgentType(agentTypeID);
    return m_DefaultQueryExtents;
}

Vector3f NavMeshManager::GetLinkQueryExtents(int32_t agentTypeID) const
{
    // Upward the reach is the climb height rather than the agent's full height, so a link end
    // looks for ground over a shorter vertical distance.
    if (const NavMeshBuildSettings* settings = AgentTypeSettings(agentTypeID))
        return Vector3f(settings->agentRadius, settings->agentClimb, settings->agentRadius);
    ReportMissingAgentType(agentTypeID);
    return m_DefaultLinkQueryExtents;
}

// ---------------------------------------------------------------------------------------------
// Per frame

void NavMeshManager::Update(float deltaTime)
{
    // Without a mesh there is nothing to move, but the builder below still gets its update, so a
    // build can proceed before any data is loaded.
    if (m_Query != nullptr)
    {
        // Last frame's carve jobs: the tiles are in place before links and agents look at them.
        if (m_Carving != nullptr)
            m_Carving->ApplyCarveResults();
        UpdateOffMeshLinks();
        // Paused time moves nothing.
        if (deltaTime != 0.0f && !m_Agents.empty() && m_Crowd != nullptr)
        {
            // Transforms moved from outside go into the crowd before the step and results are
            // written back after it; the other way round, the write-back would overwrite those
            // moves.
            ApplyAgentTransformChanges();
            m_Crowd->Update(deltaTime);
            WriteBackAgentTransforms(deltaTime);
        }
    }
    if (m_Builder != nullptr)
        m_Builder->Update();
}

// Works in three passes: note which component owns the link each agent is on, let the components
// refresh, then point those agents at the new connection. Example: agent 3 is on a connection
// owned by component 42; if 42 replaces it during the refresh, agent 3 receives the replacement
// instead of keeping a deleted ref.
void NavMeshManager::UpdateOffMeshLinks()
{
    // The link component each agent crosses, by its owner ID: a component that makes its
    // connection again below deletes the one the agent is on.
    m_AgentsOnLinks.clear();
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        const NavRef link = m_Agents[i]->GetCurrentOffMeshLinkRef();
        int32_t owner = 0;
        // Owner 0 means there is no component to ask for a new connection, so such an agent keeps
        // the ref it has.
        if (link != 0 && !NavFailed(m_TileStore->NavLinkOwnerOf(link, owner)) && owner != 0)
            m_AgentsOnLinks.push_back({int32_t(i), owner});
    }
    const bool playing = IsWorldPlaying();
    // Index loop: a component may unregister another through a Transform's destruction.
    for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
    {
        if (playing)
            m_OffMeshLinks[i]->UpdateChangedConnection();
        else
            m_OffMeshLinks[i]->UpdatePositions();
    }
    for (const auto& [agentIndex, owner] : m_AgentsOnLinks)
    {
        // The owner was kept as an ID, not a pointer, because the component may have been
        // destroyed during the refresh. The type check matters too: links of a surface carry
        // whatever owner InternalSetOwner gave them.
        Object* object = ResolveInstanceID(owner);
        auto* link = object != nullptr && object->IsDerivedFrom(*OffMeshLink::GetClassTypeRecord())
            ? static_cast<OffMeshLink*>(object)
            : nullptr;
        // The agent list is checked again, since it may have become shorter during the refresh.
        if (link != nullptr && link->GetConnection() != 0 && size_t(agentIndex) < m_Agents.size())
            m_Agents[size_t(agentIndex)]->SetCurrentOffMeshLinkRef(link->GetConnection());
    }
}

namespace
{
// A slot without a Transform, a missing GameObject and a GameObject without an agent all give
// null.
NavMeshAgent* AgentOfTransform(const TransformHandle& handle)
{
    const Transform* transform = handle.hierarchy->transformObjects[handle.index];
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    Component* component =
        gameObject != nullptr ? FindComponentOfType(*gameObject, *NavMeshAgent::GetClassTypeRecord()) : nullptr;
    return static_cast<NavMeshAgent*>(component);
}
} // namespace

void NavMeshManager::ApplyAgentTransformChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr)
        return;
    dynamic_array<TransformHandle>& changed = m_ChangedAgents;
    // A new scale is a new size in the crowd.
    if (NavMeshAgent::GetAgentScaleSystem() >= 0)
    {
        dispatch->GetChangedTransformHandles(NavMeshAgent::GetAgentScaleSystem(), changed);
        for (const TransformHandle& handle : changed)
            if (NavMeshAgent* agent = AgentOfTransform(handle))
                agent->UpdateCrowdAgentParams();
    }
    // Position is tracked apart from scale, so an agent that merely moved does not have its crowd
    // parameters worked out again.
    if (NavMeshAgent::GetAgentPositionSystem() >= 0)
    {
        dispatch->GetChangedTransformHandles(NavMeshAgent::GetAgentPositionSystem(), changed);
        for (const TransformHandle& handle : changed)
            if (NavMeshAgent* agent = AgentOfTransform(handle))
                SyncAgentPosition(*agent);
    }
}

void NavMeshManager::SyncAgentPosition(NavMeshAgent& agent)
{
    // With position updates switched off, the Transform is not tied to the crowd agent, so moving
    // it must not drag the crowd agent along.
    if (m_Crowd == nullptr || agent.GetCrowdHandle() == 0 || !agent.GetUpdatePosition())
        return;
    m_Crowd->MoveAgent(agent.GetCrowdHandle(), agent.GetBasePointOfTransform(), 0);
}

// ---------------------------------------------------------------------------------------------
// Registered components

namespace
{
constexpr const char* kAgentAndObstacleWarning =
    "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.";

// An index of 0 or more means the component is registered, so the warning comes from whichever
// registers second. An agent registering first finds no registered obstacle and stays silent; the
// obstacle then finds the agent's index and reports.
template<class T>
const T* RegisteredComponentOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    const auto* other = gameObject != nullptr
        ? static_cast<const T*>(FindComponentOfType(*gameObject, *T::GetClassTypeRecord()))
        : nullptr;
    return other != nullptr && other->GetManagerIndex() >= 0 ? other : nullptr;
}

void ReportAgentAndObstacle(const Component& component)
{
    ReportLogEntry(kAgentAndObstacleWarning, 0, __FILE__, __LINE__, kLogModeWarning,
        component.GetGameObjectInstanceID());
}
} // namespace

void NavMeshManager::RegisterAgent(NavMeshAgent& agent)
{
    // The size before the push is the position the agent is about to take. Unlike links and
    // obstacles, an agent does not create a mesh.
    agent.SetManagerIndex(int32_t(m_Agents.size()));
    m_Agents.push_back(&agent);
    if (RegisteredComponentOf<NavMeshObstacle>(agent) != nullptr)
        ReportAgentAndObstacle(agent);
}

void NavMeshManager::RegisterObstacle(NavMeshObstacle& obstacle)
{
    // Makes the crowd and the carving available for the obstacle. If creation fails the obstacle
    // is registered all the same, and UpdateObstacles copes with both being null.
    if (m_TileStore == nullptr)
        CreateNavMesh();
    obstacle.SetManagerIndex(int32_t(m_Obstacles.size()));
    // Starts with no carve slot (-1) and no crowd handle (0); the next UpdateObstacles gives it
    // whichever it needs.
    m_Obstacles.push_back(ObstacleEntry{&obstacle, -1, 0});
    if (RegisteredComponentOf<NavMeshAgent>(obstacle) != nullptr)
        ReportAgentAndObstacle(obstacle);
}

void NavMeshManager::UnregisterObstacle(NavMeshObstacle& obstacle)
{
    const int32_t index = obstacle.GetManagerIndex();
    // The stored index must lead back to this very obstacle, so unregistering twice, or without
    // having registered, does nothing.
    if (index < 0 || size_t(index) >= m_Obstacles.size() || m_Obstacles[size_t(index)].obstacle != &obstacle)
        return;
    // The slot and the handle are given back before the last entry overwrites this one; afterwards
    // nothing would name them and the hole and the crowd obstacle would remain.
    ObstacleEntry& entry = m_Obstacles[size_t(index)];
    if (entry.carveSlot >= 0 && m_Carving != nullptr)
        m_Carving->RemoveObstacle(entry.carveSlot);
    if (entry.crowdHandle != 0 && m_Crowd != nullptr)
        m_Crowd->RemoveObstacle(entry.crowdHandle);
    m_Obstacles[size_t(index)] = m_Obstacles.back();
    m_Obstacles[size_t(index)].obstacle->SetManagerIndex(index);
    m_Obstacles.pop_back();
    // Must follow the index update above: when the obstacle is itself the last entry, both calls
    // hit the same object and -1 has to win.
    obstacle.SetManagerIndex(-1);
    CleanupIfEmpty();
}

void NavMeshManager::UpdateObstacles(float deltaTime)
{
    // The Transforms moved since the last look flag their obstacles.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != nullptr && NavMeshObstacle::GetObstacleTransformSystem() >= 0)
    {
        dispatch->GetChangedTransformHandles(NavMeshObstacle::GetObstacleTransformSystem(), m_MovedObstacles);
        for (const TransformHandle& handle : m_MovedObstacles)
        {
            const Transform* transform = handle.hierarchy->transformObjects[handle.index];
            const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            auto* obstacle = gameObject != nullptr
                ? static_cast<NavMeshObstacle*>(FindComponentOfType(*gameObject, *NavMeshObstacle::GetClassTypeRecord()))
                : nullptr;
            if (obstacle != nullptr)
                obstacle->FlagTransformChanged();
        }
    }
    for (ObstacleEntry& entry : m_Obstacles)
    {
        NavMeshObstacle& obstacle = *entry.obstacle;
        obstacle.UpdateMotionState(deltaTime);
        // An obstacle acts in one way at a time: standing still with carving on it cuts a hole,
        // otherwise the crowd steers round it.
        const bool carved = obstacle.GetCarving() && !obstacle.IsMoving();
        if (m_Carving != nullptr)
        {
            // Slots change hands only when the state flips; an obstacle that stays carved keeps
            // its slot from frame to frame.
            if (carved && entry.carveSlot < 0)
                m_Carving->AddObstacle(obstacle, entry.carveSlot);
            else if (!carved && entry.carveSlot >= 0)
                m_Carving->RemoveObstacle(entry.carveSlot);
        }
        if (m_Crowd == nullptr)
            continue;
        // A carved hole replaces avoidance.
        Vector3f centre, xAxis, yAxis, zAxis;
        obstacle.GetWorldCenterAndAxes(centre, xAxis, yAxis, zAxis);
        const Vector3f size = obstacle.GetWorldExtents();
        // A script's NaN size or velocity would reach every agent steering round it.
        const bool finite = NavIsFinite(centre) && NavIsFinite(size) && NavIsFinite(obstacle.GetVelocity())
            && NavIsFinite(xAxis) && NavIsFinite(yAxis) && NavIsFinite(zAxis);
        if (carved || !finite)
        {
            // Giving the handle back here also covers an obstacle that was avoided until now and
            // has just come to rest.
            if (entry.crowdHandle != 0)
                m_Crowd->RemoveObstacle(entry.crowdHandle);
            entry.crowdHandle = 0;
            continue;
        }
        if (entry.crowdHandle == 0)
            entry.crowdHandle = m_Crowd->AddObstacle();
        // The crowd had no obstacle to give; the handle stays 0 and the next update asks again.
        if (entry.crowdHandle == 0)
            continue;
        m_Crowd->SetObstaclePositionAndVelocity(entry.crowdHandle, centre, obstacle.GetVelocity());
        if (obstacle.GetShape() == kNavMeshObstacleCapsule)
            m_Crowd->SetObstacleCapsule(entry.crowdHandle, size, xAxis, yAxis, zAxis);
        else
            m_Crowd->SetObstacleBox(entry.crowdHandle, size, xAxis, yAxis, zAxis);
    }
}

// Fills the gap with the last agent, as for obstacles. No CleanupIfEmpty follows, because agents
// neither create the mesh nor keep it.
void NavMeshManager::UnregisterAgent(NavMeshAgent& agent)
{
    const int32_t index = agent.GetManagerIndex();
    if (index < 0 || size_t(index) >= m_Agents.size() || m_Agents[size_t(index)] != &agent)
        return;
    NavMeshAgent* last = m_Agents.back();
    m_Agents[size_t(index)] = last;
    last->SetManagerIndex(index);
    m_Agents.pop_back();
    // After the index update of `last`, which may be this same agent.
    agent.SetManagerIndex(-1);
}

// Called after tiles change: agents without a crowd agent and links without a connection get
// another try, as there may now be ground for them.
void NavMeshManager::OnNavMeshChanged()
{
    for (NavMeshAgent* agent : m_Agents)
        agent->EnsureCrowdAgent();
    for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
        m_OffMeshLinks[i]->AddConnectionIfMissing();
}

void NavMeshManager::RegisterOffMeshLink(OffMeshLink& link)
{
    // Done before the link joins the list, so the Cleanup inside CreateNavMesh does not reach it.
    if (m_TileStore == nullptr)
        CreateNavMesh();
    link.SetManagerIndex(int32_t(m_OffMeshLinks.size()));
    m_OffMeshLinks.push_back(&link);
}

void NavMeshManager::UnregisterOffMeshLink(OffMeshLink& link)
{
    const int32_t index = link.GetManagerIndex();
    if (index < 0 || size_t(index) >= m_OffMeshLinks.size() || m_OffMeshLinks[size_t(index)] != &link)
        return;
    OffMeshLink* last = m_OffMeshLinks.back();
    m_OffMeshLinks[size_t(index)] = last;
    last->SetManagerIndex(index);
    m_OffMeshLinks.pop_back();
    // Comes after the update of `last`, so that a link removed from the end of the list finishes
    // with -1.
    link.SetManagerIndex(-1);
    CleanupIfEmpty();
}

void NavMeshManager::UpdateObstaclesAndCarving(float deltaTime)
{
    // Obstacles come first because they take and free the carve slots that the collection below
    // reads.
    if (!m_Obstacles.empty())
        UpdateObstacles(deltaTime);
    if (m_Carving == nullptr)
        return;
    // A schedule's results are applied before the next collection reuses its arrays.
    m_Carving->ApplyCarveResults();
    m_Carving->CollectCarveRequests();
    m_Carving->ScheduleCarveJobs();
    // Outside play the results are not left for the next Update: this call waits for the jobs just
    // scheduled and puts their tiles in place.
    if (!IsWorldPlaying())
        m_Carving->ApplyCarveResults();
}

// The whole carve cycle in one blocking call, for a surface whose tiles have just changed.
void NavMeshManager::CarveSurfaceNow(int32_t surfaceID)
{
    if (m_Carving == nullptr)
        return;
    // Results of an earlier schedule have to be applied before the collection below reuses the
    // arrays they refer to.
    m_Carving->ApplyCarveResults();
    // Zero time brings the slots up to date without advancing any motion timing. Obstacles whose
    // slots went with an earlier mesh get new ones here, in time for this surface.
    if (!m_Obstacles.empty())
        UpdateObstacles(0.0f);
    m_Carving->AddSurface(surfaceID);
    m_Carving->CollectCarveRequests();
    m_Carving->ScheduleCarveJobs();
    m_Carving->ApplyCarveResults();
}

// ---------------------------------------------------------------------------------------------
// The singleton

void CreateNavMeshManager()
{
    // A second call keeps the existing manager. The hooks below are installed once there is a
    // manager for them to reach.
    if (s_NavMeshManager != nullptr)
        return;
    s_NavMeshManager = NewNavigationObject<NavMeshManager>();
    if (s_NavMeshManager == nullptr)
        return;
    SetNavMeshDataDestroyHook(&RemoveInstancesOfDestroyedData);
    SetPlayerLoopEntry(kPlayerLoopEntryNavigationUpdate, &NavigationUpdateEntry);
    SetPlayerLoopEntry(kPlayerLoopEntryNavigationObstacles, &NavigationObstaclesEntry);
}

void DestroyNavMeshManager()
{
    if (s_NavMeshManager == nullptr)
        return;
    // The entries and the destroy hook are removed first: the global pointer stays set during
    // destruction, so their null checks alone would not keep them out of a manager being torn
    // down.
    SetPlayerLoopEntry(kPlayerLoopEntryNavigationUpdate, nullptr);
    SetPlayerLoopEntry(kPlayerLoopEntryNavigationObstacles, nullptr);
    SetNavMeshDataDestroyHook(nullptr);
    DeleteNavigationObject(s_NavMeshManager);
}

NavMeshManager* GetNavMeshManager()
{
    // Null before creation, after destruction and when the allocation failed, so callers need to
    // test it.
    return s_NavMeshManager;
}
