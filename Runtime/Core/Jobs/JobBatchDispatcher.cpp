#include "Runtime/Core/Jobs/JobBatchDispatcher.h"

#include "Runtime/Core/Jobs/JobGroup.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Threads/AtomicNode.h"

// Batched groups are linked through their pool nodes and carry the pending flag from the start,
// as if they already sat in the pending queue: a thread that starts one before the kick (by
// syncing its fence) leaves the pooling to the worker that later dequeues it.

JobBatchDispatcher::JobBatchDispatcher(uint32_t flags, int32_t maximumPending) : m_MaximumPending(maximumPending)
{
    JobQueue* queue = GetJobQueue();
    if (queue != nullptr && (flags & kJobScheduleNoDefaultDependency) == 0)
        m_DefaultDependency = queue->GetDefaultDependency();
    if (m_MaximumPending == kKickAtWorkerCount)
    {
        const int32_t workers = GetJobQueueWorkerCount();
        m_MaximumPending = workers < 1 ? 1 : workers;
    }
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

void JobBatchDispatcher::ScheduleJob(JobFence& fence, JobFunction function, void* userData, const JobFence& dependsOn)
{
    if (!fence.IsEmpty())
        SyncFence(fence);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        SyncFenceNoClear(dependsOn);
        function(userData);
        return;
    }
    const JobFence& dependency = dependsOn.IsEmpty() ? m_DefaultDependency : dependsOn;
    JobGroup* group = queue->CreateJobGroup(1, dependency.m_Group, dependency.m_Version);
    if (group == nullptr)
        return;
    JobInfo* job = group->FirstJob();
    job->m_Function = reinterpret_cast<void*>(function);
    job->m_UserData = userData;
    AddToBatch(fence, group);
}

void JobBatchDispatcher::ScheduleJobForEach(JobFence& fence, JobForEachFunction function, void* userData,
    uint32_t iterations, JobFunction combine, const JobFence& dependsOn)
{
    if (!fence.IsEmpty())
        SyncFence(fence);
    if (iterations == 0)
        return;
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        RunJobForEachOnCallingThread(function, userData, iterations, combine, dependsOn);
        return;
    }
    if (iterations > kJobIndexMask + 1)
        return;
    const JobFence& dependency = dependsOn.IsEmpty() ? m_DefaultDependency : dependsOn;
    JobGroup* group = queue->CreateForEachGroup(function, userData, iterations, combine, dependency);
    if (group == nullptr)
        return;
    AddToBatch(fence, group);
}

void JobBatchDispatcher::AddToBatch(JobFence& fence, JobGroup* group)
{
    const uint32_t remaining = group->m_Remaining.load(std::memory_order_relaxed);
    const int32_t jobs = static_cast<int32_t>(remaining - (group->m_Completion != nullptr ? 1u : 0u));
    group->m_Remaining.fetch_add(kJobGroupPendingFlag);
    __atomic_store_n(&group->m_Node->m_Next, nullptr, __ATOMIC_RELAXED);
    // Release, as every link between nodes that pass through a pending queue: a consumer whose
    // view of the queue went stale may follow it and read the node behind it.
    if (m_LastGroup != nullptr)
        __atomic_store_n(&m_LastGroup->m_Node->m_Next, group->m_Node, __ATOMIC_RELEASE);
    else
        m_FirstGroup = group;
    m_LastGroup = group;
    fence = JobFence{group, group->LoadTag() + 2};
    m_PendingJobs += jobs;
    if (m_MaximumPending != kNeverKick && m_PendingJobs >= m_MaximumPending)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup == nullptr || m_PendingJobs <= 0)
        return;
    if (JobQueue* queue = GetJobQueue())
        queue->SubmitGroupChain(m_FirstGroup, m_LastGroup);
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_PendingJobs = 0;
}
