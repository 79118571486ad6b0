#include "Runtime/Core/Jobs/JobFenceList.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"

// The list is one block: a header in the space of the first entry, then the fences. An open
// holder carries the block in its group field and an odd version, which no real fence has
// (fence versions are even), so an open list is never mistaken for a fence.

namespace
{
constexpr uint32_t kOpenFenceListVersion = 1;

struct FenceListHeader
{
    uint32_t m_Capacity;
    uint32_t m_Count;
    uint32_t m_Closed;
};
static_assert(sizeof(FenceListHeader) <= sizeof(JobFence), "the header lives in the space of one entry");

inline FenceListHeader* FenceListOf(const JobFence& holder)
{
    return reinterpret_cast<FenceListHeader*>(holder.m_Group);
}

inline JobFence* FenceListEntries(FenceListHeader* list)
{
    return reinterpret_cast<JobFence*>(list) + 1;
}

// The job that closes a list: every entry in order, then the block goes.
void WaitForFenceListAndFree(void* listData)
{
    FenceListHeader* list = static_cast<FenceListHeader*>(listData);
    JobFence* entries = FenceListEntries(list);
    for (uint32_t i = 0; i < list->m_Count; ++i)
    {
        if (JobQueue* queue = GetJobQueue())
            queue->WaitForJobGroup(entries[i].m_Group, entries[i].m_Version);
        else
            SyncFenceNoClear(entries[i]);
    }
    FreeMemory(list, kMemTempJobAlloc);
}
} // namespace

bool IsFenceListOpen(const JobFence& holder)
{
    return holder.m_Group != nullptr && holder.m_Version == kOpenFenceListVersion;
}

void CreateFenceList(JobFence& holder, uint32_t capacity)
{
    if (IsFenceListOpen(holder))
    {
        ReportError("CreateFenceList: the holder carries an open fence list; close it first");
        return;
    }
    if (!holder.IsEmpty())
        SyncFence(holder);
    if (capacity == 0)
        return;
    const size_t bytes = sizeof(JobFence) * (size_t(capacity) + 1);
    void* memory = AllocateMemory(bytes, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    FenceListHeader* list = static_cast<FenceListHeader*>(memory);
    list->m_Capacity = capacity;
    list->m_Count = 0;
    list->m_Closed = 0;
    holder = JobFence{reinterpret_cast<JobGroup*>(list), kOpenFenceListVersion};
}

void AddToFenceList(JobFence& holder, JobForEachFunction function, void* userData, uint32_t iterations,
    const JobFence& dependsOn, JobFunction combine, uint32_t flags)
{
    if (!IsFenceListOpen(holder))
    {
        ReportError("AddToFenceList: the holder carries no open fence list");
        return;
    }
    FenceListHeader* list = FenceListOf(holder);
    if (list->m_Count >= list->m_Capacity)
    {
        ReportError("AddToFenceList: the fence list is full");
        return;
    }
    JobFence fence;
    ScheduleJobForEachDepends(fence, function, userData, iterations, dependsOn, combine, flags);
    FenceListEntries(list)[list->m_Count++] = fence;
}

void CloseFenceList(JobFence& holder, uint32_t flags)
{
    if (!IsFenceListOpen(holder))
    {
        ReportError("CloseFenceList: the holder carries no open fence list");
        return;
    }
    FenceListHeader* list = FenceListOf(holder);
    holder = JobFence();
    list->m_Closed = 1;
    if (list->m_Count == 0)
    {
        FreeMemory(list, kMemTempJobAlloc);
        return;
    }
    // Depending on the first entry keeps the closing job off the workers until some of the work
    // is done; it then waits for the remaining entries in order.
    const JobFence first = FenceListEntries(list)[0];
    ScheduleJobDepends(holder, &WaitForFenceListAndFree, list, first, flags);
}
