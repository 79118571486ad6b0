#include "Runtime/Cloud/Scheduling/CloudJobScheduler.h"

#include <new>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// The work is light and must not compete with the game's threads: a small stack, a low priority.
constexpr int32_t kWorkerCount = 1;
constexpr uint64_t kTempAllocatorSize = 64 * 1024;
constexpr uint32_t kQueueFlags = 2;
// The sanitizers' instrumented frames are several times larger: 32 KiB does not hold even a
// shallow JSON parse there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kStackSize = 0x40000;
#else
constexpr size_t kStackSize = 0x8000;
#endif
constexpr int32_t kThreadPriority = 1;
}

CloudJobScheduler::~CloudJobScheduler()
{
    Stop();
}

bool CloudJobScheduler::Start()
{
    if (m_Started)
        return false;
    void* block = AllocateMemory(sizeof(JobQueue), alignof(JobQueue), kMemCloudService, kAllocateOptionNone, __FILE__, __LINE__);
    JobQueue* queue = ::new (block) JobQueue(kWorkerCount, kTempAllocatorSize, -1, kQueueFlags, "CloudJobScheduler",
        "Worker Thread", kStackSize);
    queue->SetThreadPriority(kThreadPriority);
    m_Queue.store(queue, std::memory_order_release);
    m_Started = true;
    return true;
}

bool CloudJobScheduler::Stop()
{
    if (!m_Started)
        return false;
    JobQueue* queue = m_Queue.exchange(nullptr, std::memory_order_acq_rel);
    queue->Shutdown(JobQueue::kQuitWhenIdle);
    queue->~JobQueue();
    FreeMemory(queue, kMemCloudService);
    m_Started = false;
    return true;
}

bool CloudJobScheduler::ScheduleJob(JobFunction function, void* userData)
{
    // No caller schedules on a stopped scheduler; should one, the job runs at once on its thread
    // rather than being lost.
    JobQueue* queue = m_Queue.load(std::memory_order_acquire);
    if (queue == nullptr)
    {
        function(userData);
        return true;
    }
    {
        MutexAutoLock lock(m_JobsLock);
        m_Jobs.push_back(Job{function, userData});
    }
    queue->ScheduleGroup(&CloudJobScheduler::RunOldestJob, this, queue->GetDefaultDependency(), 0);
    return true;
}

void CloudJobScheduler::RunOldestJob(void* data)
{
    CloudJobScheduler& scheduler = *static_cast<CloudJobScheduler*>(data);
    Job job;
    {
        MutexAutoLock lock(scheduler.m_JobsLock);
        job = scheduler.m_Jobs[scheduler.m_FirstJob++];
        // Once every scheduled job has run the list starts again at its beginning, so it grows
        // only to the longest backlog.
        if (scheduler.m_FirstJob == scheduler.m_Jobs.size())
        {
            scheduler.m_Jobs.resize_uninitialized(0);
            scheduler.m_FirstJob = 0;
        }
    }
    job.m_Function(job.m_UserData);
}
