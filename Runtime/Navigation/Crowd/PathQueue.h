#pragma once
// The crowd's full path searches: one sliced request at a time on the queue's own query object,
// advanced by a bounded number of iterations per update. A finished request waits to be fetched
// and is dropped by the third update after it finished when nobody does. Main thread only.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"

class NavMeshTileStore;

using PathQueueRequestId = uint32_t;

/// The id after `id`: ids count up from 1 and skip 0 when they wrap.
constexpr PathQueueRequestId NextPathQueueRequestId(PathQueueRequestId id)
{
    return id == 0xFFFFFFFFu ? 1u : id + 1u;
}

class PathQueue
{
public:
    PathQueue() = default;
    ~PathQueue();
    PathQueue(const PathQueue&) = delete;
    PathQueue& operator=(const PathQueue&) = delete;

    /// A query of maxNodes nodes over the store; the path grows in steps of pathChunk. False
    /// (and no query) when it cannot be made.
    bool Init(int pathChunk, int maxNodes, const NavMeshTileStore* store);
    /// A new request id (never 0; after 0xFFFFFFFF comes 1), or 0 while one is held.
    PathQueueRequestId Request(NavRef startRef, NavRef endRef, const Vector3f& startPos, const Vector3f& endPos,
        const NavAreaFilter& filter);
    /// Advances the held request by at most maxIterations; answers the iterations used.
    int Update(int maxIterations);
    /// The held request's status (0 before it began), failure for any other id.
    NavStatus GetStatus(PathQueueRequestId id) const;
    int GetPathCount(PathQueueRequestId id) const;
    /// Copies at most maxPath polygons, the end point and the stamp the search began with (0 when
    /// it ran out of nodes, so the corridor made from it is stale at once), and frees the queue.
    NavStatus GetResult(PathQueueRequestId id, NavRef* outPath, int maxPath, int& outCount, Vector3f& outEndPos,
        uint32_t& outStamp);
    /// A search still in progress will answer stamp 0.
    void InvalidateStamp(PathQueueRequestId id);
    void Clear();

    PathQueueRequestId HeldRequest() const { return m_RequestId; }
    const NavQuery* Query() const { return m_Query; }

private:
    void Free();

    PathQueueRequestId m_RequestId = 0;
    Vector3f m_StartPos;
    Vector3f m_EndPos;
    NavRef m_StartRef = 0;
    NavRef m_EndRef = 0;
    dynamic_array<NavRef> m_Path{kMemDynamicArray};
    int m_PathCount = 0;
    NavStatus m_Status = 0;
    int m_FinishedUpdates = 0;
    uint32_t m_Stamp = 0;
    NavAreaFilter m_Filter;
    PathQueueRequestId m_NextRequestId = 1;
    int m_PathChunk = 32;
    const NavMeshTileStore* m_Store = nullptr;
    NavQuery* m_Query = nullptr;
};
