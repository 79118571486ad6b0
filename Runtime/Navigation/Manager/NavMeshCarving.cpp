/*
 * Cuts obstacles out of navigation mesh tiles and puts the baked tiles back once obstacles leave.
 * Obstacles hold slots; CollectCarveRequests compares their versions, finds the tiles that old and
 * new boxes touch, and queues one request per tile. ScheduleCarveJobs then builds the tiles in
 * jobs, and ApplyCarveResults waits for them and hands the outcome to the manager, in that order.
 * Requests and results share an index, and each request names a range in one common obstacle
 * array, so these arrays must not change while jobs run.
 */
#include "Runtime/Navigation/Manager/NavMeshCarving.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Data/NavMeshTileData.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
/// How far round a tile an obstacle still matters, in agent radii: a little over √2, the reach of
/// an agent's corner.
constexpr float kCarveReachInRadii = 1.415f;
/// The carve's weld tolerance in cells.
constexpr float kWeldToleranceInCells = 0.015625f;

// Touching counts as overlap: boxes spanning 0 to 1 and 1 to 2 on an axis meet on it.
bool Overlap(const CarveBounds& a, const CarveBounds& b)
{
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z
        && b.min.z <= a.max.z;
}

// Runs over the raw bytes in array order, so the same obstacles in another order give another
// hash. Callers need a sorted range, which CarveTileJob leaves behind.
uint64_t HashObstacles(const ObstacleCarveData* obstacles, uint32_t count)
{
    uint64_t hash = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const uint8_t*>(obstacles);
    for (size_t i = 0; i < size_t(count) * sizeof(ObstacleCarveData); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
} // namespace

NavMeshCarving::NavMeshCarving(NavMeshManager& manager) : m_Manager(manager)
{
}

NavMeshCarving::~NavMeshCarving()
{
    // Jobs write into m_Results through this object, so they have to finish before anything is
    // freed.
    WaitForJobs();
    FreeResults();
}

void NavMeshCarving::WaitForJobs()
{
    if (!m_Fence.IsEmpty())
        SyncFence(m_Fence);
}

// Frees the blobs that no one has taken over; ApplyCarveResults sets the others to null first. No
// job may be running.
void NavMeshCarving::FreeResults()
{
    for (CarveTileResult& result : m_Results)
        FreeMemory(result.blob, kMemAI);
    // The room stays for the next frame's results.
    m_Results.clear();
}

void NavMeshCarving::AddObstacle(NavMeshObstacle& obstacle, int32_t& slotIndex)
{
    int32_t index;
    if (!m_FreeSlots.empty())
    {
        // The slot freed last is reused first, so the other indices held by obstacles stay valid:
        // with slots 0 to 2 and 1 freed, the next obstacle gets 1, not 3.
        index = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        index = int32_t(m_Slots.size());
        m_Slots.push_back(CarveSlot{});
    }
    CarveSlot& slot = m_Slots[size_t(index)];
    slot.carveData = ObstacleCarveData{};
    slot.previousBounds = CarveBounds{};
    slot.hasPreviousBounds = false;
    slot.obstacle = &obstacle;
    // Makes the next collection see any other version as a change, so a new obstacle is picked up
    // without having moved.
    slot.carveVersion = -1;
    slotIndex = index;
}

void NavMeshCarving::RemoveObstacle(int32_t& slotIndex)
{
    // Also covers a slot that was already freed. Without that test a second removal would put the
    // index on the free list twice, and two obstacles would share a slot.
    if (slotIndex < 0 || size_t(slotIndex) >= m_Slots.size() || m_Slots[size_t(slotIndex)].obstacle == nullptr)
    {
        slotIndex = -1;
        return;
    }
    CarveSlot& slot = m_Slots[size_t(slotIndex)];
    slot.obstacle = nullptr;
    // The tiles under the last collected box must be rebuilt without this obstacle. One that was
    // never collected has cut nothing and leaves no box.
    if (slot.hasPreviousBounds)
        m_Dirty.push_back(slot.previousBounds);
    slot.hasPreviousBounds = false;
    m_FreeSlots.push_back(slotIndex);
    slotIndex = -1;
}

// Keeps the list sorted and free of duplicates, as the binary searches here and in
// CollectCarveRequests need.
void NavMeshCarving::AddSurface(int32_t surfaceID)
{
    if (std::binary_search(m_SurfaceIDs.begin(), m_SurfaceIDs.end(), surfaceID))
        return;
    m_SurfaceIDs.push_back(surfaceID);
    std::sort(m_SurfaceIDs.begin(), m_SurfaceIDs.end());
}

void NavMeshCarving::CollectCarveRequests()
{
    dynamic_array<CarveBounds>& fresh = m_FreshBounds;
    fresh.clear();
    for (CarveSlot& slot : m_Slots)
    {
        if (slot.obstacle == nullptr || slot.carveVersion == slot.obstacle->GetCarveVersion())
            continue;
        slot.carveVersion = slot.obstacle->GetCarveVersion();
        // Must happen before the box is overwritten. An obstacle moving from x 0..1 to x 5..6
        // marks the first place dirty and the second fresh, so the tiles at both are looked at
        // again.
        if (slot.hasPreviousBounds)
            m_Dirty.push_back(slot.previousBounds);
        slot.obstacle->FillCarveData(slot.carveData);
        slot.previousBounds = CarveBounds{slot.carveData.boundsMin, slot.carveData.boundsMax};
        slot.hasPreviousBounds = true;
        fresh.push_back(slot.previousBounds);
    }
    if (fresh.empty() && m_Dirty.empty() && m_SurfaceIDs.empty())
        return;

    dynamic_array<SurfaceTileEntry>& tiles = m_SurfaceTiles;
    tiles.clear();
    m_Manager.CollectSurfaceTiles(tiles);
    const NavMeshTileStore* store = m_Manager.GetTileStore();
    int32_t surfaceID = 0;
    bool haveSurface = false, listed = false;
    Vector3f position;
    Quaternionf rotation = Quaternionf::kIdentity;
    const NavMeshBuildSettings* settings = nullptr;
    for (const SurfaceTileEntry& tile : tiles)
    {
        // Placement and settings are looked up only when the surface changes from one entry to the
        // next, so entries grouped by surface cost one lookup per surface.
        if (!haveSurface || tile.surfaceID != surfaceID)
        {
            haveSurface = true;
            surfaceID = tile.surfaceID;
            position = Vector3f();
            rotation = Quaternionf::kIdentity;
            if (store != nullptr)
                store->SurfacePlacement(surfaceID, position, rotation);
            settings = m_Manager.GetSurfaceSettings(surfaceID);
            listed = std::binary_search(m_SurfaceIDs.begin(), m_SurfaceIDs.end(), surfaceID);
        }
        // An empty or unreadable record has no box: nothing of it to carve.
        if (settings == nullptr || !(tile.boundsMin.x <= tile.boundsMax.x))
            continue;
        // An agent of radius 0.5 gives 0.7075, added on both sides in x and z.
        const float reach = kCarveReachInRadii * settings->agentRadius;
        Vector3f low = tile.boundsMin, high = tile.boundsMax;
        low.x -= reach;
        low.z -= reach;
        high.x += reach;
        high.z += reach;
        // Grown upwards only: an obstacle hanging over the floor blocks an agent whose head would
        // reach it. With height 2, a tile whose top is at y 1 meets obstacles from y 3 down.
        high.y += settings->agentHeight;
        AABB local;
        local.m_Center = (low + high) * 0.5f;
        local.m_Extent = (high - low) * 0.5f;
        AABB placed;
        TransformAABBByQuaternion(local, position, rotation, placed);
        const CarveBounds world{placed.m_Center - placed.m_Extent, placed.m_Center + placed.m_Extent};

        // Set only by a dirty box. A tile that an obstacle has left needs a request even with no
        // obstacles, or its old cut would remain; other tiles without obstacles are skipped.
        bool queueEmpty = false;
        bool consider = listed;
        if (!consider)
        {
            for (const CarveBounds& dirty : m_Dirty)
                if (Overlap(dirty, world))
                {
                    consider = queueEmpty = true;
                    break;
                }
        }
        if (!consider)
        {
            for (const CarveBounds& box : fresh)
                if (Overlap(box, world))
                {
                    consider = true;
                    break;
                }
        }
        if (!consider)
            continue;
        // An index and not a pointer, since the array may move while it grows. If earlier requests
        // hold 3 obstacles and this tile meets 2, it gets first 3 and count 2.
        const uint32_t first = uint32_t(m_RequestObstacles.size());
        // Goes through all slots in use, not just the changed ones: the tile is cut anew, so
        // obstacles that stood still must be cut again.
        for (const CarveSlot& slot : m_Slots)
            if (slot.obstacle != nullptr && slot.hasPreviousBounds && Overlap(slot.previousBounds, world))
                m_RequestObstacles.push_back(slot.carveData);
        const uint32_t count = uint32_t(m_RequestObstacles.size()) - first;
        if (count == 0 && !queueEmpty)
            continue;
        m_Requests.push_back(CarveRequest{surfaceID, tile.tileIndex, position, rotation, first, count});
    }
    // Gives each request a result at the same index. Results from an earlier collection are kept,
    // and the new ones are filled in because the resize leaves them uninitialized.
    const size_t previous = m_Results.size();
    m_Results.resize_uninitialized(m_Requests.size());
    for (size_t i = previous; i < m_Results.size(); ++i)
        m_Results[i] = CarveTileResult{nullptr, 0, CarveStatus::Carved};
    m_Dirty.clear();
    m_SurfaceIDs.clear();
}

void NavMeshCarving::ScheduleCarveJobs()
{
    if (m_Requests.empty())
        return;
    ScheduleJobForEach(m_Fence, &NavMeshCarving::CarveTileJob, this, uint32_t(m_Requests.size()), nullptr,
        kJobScheduleReadyAtOnce);
}

// Writes only the result at its own index and sorts only its own obstacle range, so jobs for
// different requests do not touch each other's data.
void NavMeshCarving::CarveTileJob(void* userData, uint32_t index)
{
    auto& carving = *static_cast<NavMeshCarving*>(userData);
    CarveTileResult& result = carving.m_Results[index];
    // Set first, so that the early return below leaves a status that ApplyCarveResults can handle.
    result = CarveTileResult{nullptr, 0, CarveStatus::NotBuilt};
    const CarveRequest& request = carving.m_Requests[index];
    const NavMeshTileData* tile = carving.m_Manager.GetSurfaceTile(request.surfaceID, request.tileIndex);
    const NavMeshBuildSettings* settings = carving.m_Manager.GetSurfaceSettings(request.surfaceID);
    if (tile == nullptr || settings == nullptr)
        return;
    ObstacleCarveData* obstacles = carving.m_RequestObstacles.data() + request.firstObstacle;
    // Puts the obstacles in an order that does not depend on their slots, for the carve and for
    // the hash in ReportTooComplex.
    std::sort(obstacles, obstacles + request.obstacleCount, &CompareObstaclesForCarve);
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    // The tolerance scales with the cell size: cells of 0.2 give 0.003125.
    result.status = BuildCarvedTile(blob, size, tile->m_MeshData.data(), tile->m_MeshData.size(), obstacles,
        int(request.obstacleCount), settings->agentHeight, settings->agentRadius,
        settings->cellSize * kWeldToleranceInCells, request.surfacePosition, request.surfaceRotation);
    result.blob = blob;
    result.size = int32_t(size);
}

void NavMeshCarving::ReportTooComplex(const CarveRequest& request)
{
    const uint64_t hash = HashObstacles(RequestObstacles(request), request.obstacleCount);
    // Once per tile and obstacle set: a refused carve comes back every time its obstacles move.
    ReportedCarve* known = nullptr;
    for (ReportedCarve& reported : m_Reported)
        if (reported.surfaceID == request.surfaceID && reported.tileIndex == request.tileIndex)
            known = &reported;
    // Only the latest hash is kept per tile. For obstacle sets A, A, B, A the second is silent,
    // while the return to A is reported again.
    if (known != nullptr && known->obstacleHash == hash)
        return;
    if (known != nullptr)
        known->obstacleHash = hash;
    else
        m_Reported.push_back(ReportedCarve{request.surfaceID, request.tileIndex, hash});
    // A record that is no tile of this format was never loaded: there is nothing to report.
    const NavMeshTileData* tile = m_Manager.GetSurfaceTile(request.surfaceID, request.tileIndex);
    TileHeader header;
    if (tile == nullptr || tile->m_MeshData.size() < sizeof(header))
        return;
    // Copied out because the blob is plain bytes, with no promise of alignment for a TileHeader.
    std::memcpy(&header, tile->m_MeshData.data(), sizeof(header));
    if (header.magic != kNavTileMagic || header.version != kNavTileVersion)
        return;
    ReportWarning(FormatString("NavMeshObstacle carving skipped: tile (%d, %d) is too complex", header.tileX,
        header.tileY).c_str());
}

void NavMeshCarving::ApplyCarveResults()
{
    WaitForJobs();
    for (size_t i = 0; i < m_Requests.size() && i < m_Results.size(); ++i)
    {
        const CarveRequest& request = m_Requests[i];
        CarveTileResult& result = m_Results[i];
        switch (result.status)
        {
        case CarveStatus::Carved:
            // The current tile goes first in either case. With no blob nothing is put in its
            // place, so a tile that was cut away completely stays absent.
            m_Manager.RemoveSurfaceTile(request.surfaceID, request.tileIndex);
            if (result.blob != nullptr && result.size > 0)
                m_Manager.ReplaceSurfaceTile(request.surfaceID, request.tileIndex, result.blob, result.size);
            else
                FreeMemory(result.blob, kMemAI);
            break;
        case CarveStatus::NothingCarved:
            // An earlier carve may still be in place here, so the baked tile is put back even
            // though this carve changed nothing.
            m_Manager.RestoreSurfaceTile(request.surfaceID, request.tileIndex);
            break;
        case CarveStatus::NotBuilt:
            // A carve the builder refused keeps the baked tile: a walkable tile with the obstacle
            // avoided by no one is better than a hole in the mesh. A gone surface has nothing.
            if (m_Manager.GetSurfaceTile(request.surfaceID, request.tileIndex) != nullptr)
            {
                m_Manager.RestoreSurfaceTile(request.surfaceID, request.tileIndex);
                ReportTooComplex(request);
            }
            break;
        }
        // The manager has taken the blob or it was freed above, so FreeResults must not free it
        // again.
        result.blob = nullptr;
    }
    // Cleared together, as requests index into the obstacle array and results match requests by
    // position. The next collection then starts again from index 0.
    m_Requests.clear();
    m_RequestObstacles.clear();
    FreeResults();
}
