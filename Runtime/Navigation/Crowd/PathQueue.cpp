/*
 * Runs one path search at a time, spread over updates. Request only stores the inputs; the first
 * Update begins the search, later ones carry it on, and the one that sees it succeed also seals it
 * and copies the polygons out. A nonzero request id is what keeps the queue busy, until Free
 * clears it after a fetch, a Clear or too long a wait.
 */
#include "Runtime/Navigation/Crowd/PathQueue.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
constexpr NavStatus kDetailMask = 0x00FFFFFFu;
} // namespace

PathQueue::~PathQueue()
{
    DeleteNavQuery(m_Query);
}

bool PathQueue::Init(int pathChunk, int maxNodes, const NavMeshTileStore* store)
{
    DeleteNavQuery(m_Query);
    m_Store = store;
    m_PathChunk = pathChunk > 0 ? pathChunk : 32;
    Free();
    m_Path.resize_uninitialized(size_t(m_PathChunk));
    m_Query = NewNavQuery(store, maxNodes);
    return m_Query != nullptr;
}

void PathQueue::Free()
{
    m_RequestId = 0;
    m_Status = 0;
}

void PathQueue::Clear()
{
    Free();
}

PathQueueRequestId PathQueue::Request(NavRef startRef, NavRef endRef, const Vector3f& startPos, const Vector3f& endPos,
    const NavAreaFilter& filter)
{
    if (m_RequestId != 0)
        return 0;
    m_RequestId = m_NextRequestId;
    m_NextRequestId = NextPathQueueRequestId(m_NextRequestId);
    m_StartRef = startRef;
    m_EndRef = endRef;
    m_StartPos = startPos;
    m_EndPos = endPos;
    m_Filter = filter;
    m_Status = 0;
    m_PathCount = 0;
    m_FinishedUpdates = 0;
    return m_RequestId;
}

int PathQueue::Update(int maxIterations)
{
    if (m_RequestId == 0 || m_Query == nullptr)
        return 0;
    if ((m_Status & (kNavSucceeded | kNavFailed)) != 0)
    {
        if (++m_FinishedUpdates > 2)
            Free();
        return 0;
    }
    int used = 0;
    if (m_Status == 0)
    {
        m_Status = m_Query->BeginPathSearch(m_StartRef, m_EndRef, m_StartPos, m_EndPos, m_Filter);
        // The stamp dates from the start of the search, so a tile change while it runs leaves the
        // finished corridor stale.
        m_Stamp = m_Store != nullptr ? m_Store->ChangeStamp() : 0u;
    }
    if ((m_Status & kNavRunning) != 0)
        m_Status = m_Query->StepPathSearch(maxIterations, &used);
    if ((m_Status & kNavSucceeded) != 0)
    {
        const NavStatus searchDetails = m_Status & kDetailMask;
        int count = 0;
        NavStatus status = m_Query->SealPathSearch(&count);
        if (!NavFailed(status))
        {
            // Rounded up to whole chunks: 33 polygons with a chunk of 32 need room for 64.
            const int capacity = (count + m_PathChunk - 1) / m_PathChunk * m_PathChunk;
            if (m_Path.size() < size_t(capacity))
                m_Path.resize_uninitialized(size_t(capacity));
            status = m_Query->TakeCorridor(m_Path.data(), &count, int(m_Path.size()));
        }
        m_PathCount = NavFailed(status) ? 0 : count;
        // Sealing and taking answer a status of their own, so the low 24 bits left by the search
        // are merged back in.
        m_Status = status | searchDetails;
    }
    return used;
}

NavStatus PathQueue::GetStatus(PathQueueRequestId id) const
{
    return id != 0 && id == m_RequestId ? m_Status : kNavFailed;
}

int PathQueue::GetPathCount(PathQueueRequestId id) const
{
    return id != 0 && id == m_RequestId ? m_PathCount : 0;
}

// Success means that the id was held, not that a path was found. Free clears the status, so
// GetStatus has to be asked first. With a null outPath, outCount is 0 and the request is still
// used up.
NavStatus PathQueue::GetResult(PathQueueRequestId id, NavRef* outPath, int maxPath, int& outCount, Vector3f& outEndPos,
    uint32_t& outStamp)
{
    outCount = 0;
    if (id == 0 || id != m_RequestId)
        return kNavFailed;
    const int count = m_PathCount < maxPath ? m_PathCount : maxPath;
    for (int i = 0; i < count && outPath != nullptr; ++i)
        outPath[i] = m_Path[size_t(i)];
    outCount = outPath != nullptr && count > 0 ? count : 0;
    outEndPos = m_EndPos;
    outStamp = (m_Status & kNavNodesExhausted) != 0 ? 0u : m_Stamp;
    Free();
    return kNavSucceeded;
}

void PathQueue::InvalidateStamp(PathQueueRequestId id)
{
    // Before the search begins there is nothing to mark, as Update sets the stamp then.
    if (id != 0 && id == m_RequestId && (m_Status & kNavRunning) != 0)
        m_Stamp = 0;
}
