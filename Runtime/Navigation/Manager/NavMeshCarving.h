#pragma once
// The navigation manager's record of the obstacles that cut holes into the navigation mesh and of
// the tiles to carve again because of them. Each carving obstacle holds a slot; once a frame the
// manager lets it collect the tiles that changed obstacles touch (and those they left), carves
// each in a job of its own, and later swaps the finished tiles into the tile store. Main thread,
// except the carve jobs, which read only their own request, the surfaces' baked blobs and
// settings, and write only their own result.
//
//     carving.AddObstacle(obstacle, slot);          // a carving obstacle that stands still
//     carving.CollectCarveRequests();
//     carving.ScheduleCarveJobs();
//     ... later, before anything reads the tiles ...
//     carving.ApplyCarveResults();
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Carving/CarvedTileBuilder.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h" // SurfaceTileEntry

class NavMeshObstacle;

/// A world box, minimum then maximum.
struct CarveBounds
{
    Vector3f min;
    Vector3f max;
};

/// One carving obstacle's slot.
struct CarveSlot
{
    ObstacleCarveData carveData;
    CarveBounds previousBounds;
    bool hasPreviousBounds;
    NavMeshObstacle* obstacle; // null: free
    /// The obstacle's carve version last taken in; -1 in a new slot.
    int32_t carveVersion;
};

/// One tile to carve: its surface and record, the surface's pose at collection, and its
/// obstacles, a run of the shared obstacle copies.
struct CarveRequest
{
    int32_t surfaceID;
    int32_t tileIndex;
    Vector3f surfacePosition;
    Quaternionf surfaceRotation;
    uint32_t firstObstacle;
    uint32_t obstacleCount;
};

struct CarveTileResult
{
    uint8_t* blob; // "AI", owned until applied
    int32_t size;
    CarveStatus status;
};

class NavMeshCarving
{
public:
    explicit NavMeshCarving(NavMeshManager& manager);
    /// Waits for the jobs; results not applied are dropped.
    ~NavMeshCarving();
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    /// A slot for the obstacle (the last freed one first); its index goes to `slotIndex`.
    void AddObstacle(NavMeshObstacle& obstacle, int32_t& slotIndex);
    /// Frees the slot; where the obstacle was carved becomes dirty. `slotIndex` becomes -1.
    void RemoveObstacle(int32_t& slotIndex);
    /// Every tile of the surface is looked at in the next collection.
    void AddSurface(int32_t surfaceID);

    /// The requests of every tile a changed obstacle touches now or touched before, and of every
    /// tile of an added surface under an obstacle. Results of the last schedule must be applied.
    void CollectCarveRequests();
    /// One job per request.
    void ScheduleCarveJobs();
    /// Waits for the jobs, then puts each carved tile in place of its record's tile, or the baked
    /// tile back where nothing was carved (or the carve was refused).
    void ApplyCarveResults();
    /// Waits for the jobs in flight, applying nothing: surfaces and tiles may change after it.
    void WaitForJobs();

    const dynamic_array<CarveSlot>& GetSlots() const { return m_Slots; }
    const dynamic_array<CarveRequest>& GetRequests() const { return m_Requests; }
    const dynamic_array<CarveBounds>& GetDirtyBounds() const { return m_Dirty; }
    const dynamic_array<int32_t>& GetSurfaces() const { return m_SurfaceIDs; }
    /// The obstacles of a request, in the order the job carved them.
    const ObstacleCarveData* RequestObstacles(const CarveRequest& request) const
    {
        return m_RequestObstacles.data() + request.firstObstacle;
    }

private:
    static void CarveTileJob(void* userData, uint32_t index);
    void FreeResults();
    /// Reports a refused carve once per tile and obstacle set.
    void ReportTooComplex(const CarveRequest& request);

    /// A refused carve already reported: the tile and a hash of its obstacles.
    struct ReportedCarve
    {
        int32_t surfaceID;
        int32_t tileIndex;
        uint64_t obstacleHash;
    };

    NavMeshManager& m_Manager;
    JobFence m_Fence;
    dynamic_array<int32_t> m_SurfaceIDs{kMemAI};
    dynamic_array<CarveRequest> m_Requests{kMemAI};
    dynamic_array<ObstacleCarveData> m_RequestObstacles{kMemAI};
    dynamic_array<CarveSlot> m_Slots{kMemAI};
    dynamic_array<int32_t> m_FreeSlots{kMemAI};
    dynamic_array<CarveBounds> m_Dirty{kMemAI};
    dynamic_array<CarveTileResult> m_Results{kMemAI};
    dynamic_array<ReportedCarve> m_Reported{kMemAI};
    // A collection's working lists, kept so that a frame's collection allocates nothing once warm.
    dynamic_array<CarveBounds> m_FreshBounds{kMemAI};
    dynamic_array<SurfaceTileEntry> m_SurfaceTiles{kMemAI};
};
