/*
 * Puts fences in front of the global queue: a scheduling call with work to do first waits for
 * whatever the caller's fence still stands for, then stores the new work's fence in it. The
 * variants without a dependency forward to the Depends ones with an empty fence. Waiting goes
 * through SyncFenceNoClear, which lets the calling thread run queued jobs when a global queue
 * exists.
 */
#include "Runtime/Core/Jobs/JobScheduling.h"

#include "Runtime/Core/Jobs/JobGroup.h"
#include "Runtime/Core/Jobs/JobQueue.h"

// Without a global queue (tools and tests that never start the job system) the work runs at
// once on the calling thread and the fence stays empty, so callers behave the same either way.

namespace
{
inline void PauseWhileWaitingForFence()
{
    __builtin_ia32_pause();
}

// A fence's group must not be used for the new fence until the old one is synced.
inline void SyncFenceBeforeReuse(JobFence& fence)
{
    if (!fence.IsEmpty())
        SyncFence(fence);
}
} // namespace

void ClearFenceWithoutSync(JobFence& fence)
{
    // The work still runs, but this fence can no longer be used to wait for it.
    fence = JobFence();
}

void SyncFenceNoClear(const JobFence& fence)
{
    if (fence.IsEmpty())
        return;
    if (JobQueue* queue = GetJobQueue())
    {
        queue->WaitForJobGroup(fence.m_Group, fence.m_Version);
        return;
    }
    // A private queue's fence with no global queue to help: its own workers finish it.
    while (!JobQueue::IsGroupDone(fence.m_Group, fence.m_Version))
        PauseWhileWaitingForFence();
}

void SyncFence(JobFence& fence)
{
    SyncFenceNoClear(fence);
    // Once cleared, a second sync of the same fence returns at once.
    fence = JobFence();
}

bool IsFenceDone(const JobFence& fence)
{
    return fence.IsEmpty() || JobQueue::IsGroupDone(fence.m_Group, fence.m_Version);
}

void ScheduleJob(JobFence& fence, JobFunction function, void* userData, uint32_t flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunction function, void* userData, const JobFence& dependsOn,
    uint32_t flags)
{
    // If dependsOn is the same object as fence, it is waited for and emptied here, so the new job
    // starts without a dependency.
    SyncFenceBeforeReuse(fence);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        SyncFenceNoClear(dependsOn);
        function(userData);
        return;
    }
    fence = queue->ScheduleGroup(function, userData, dependsOn, flags);
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunction function, void* userData, uint32_t iterations,
    JobFunction combine, uint32_t flags)
{
    ScheduleJobForEachDepends(fence, function, userData, iterations, JobFence(), combine, flags);
}

void RunJobForEachOnCallingThread(JobForEachFunction function, void* userData, uint32_t iterations,
    JobFunction combine, const JobFence& dependsOn)
{
    // The dependency has to be over before the first iteration, as it would be on the queue.
    SyncFenceNoClear(dependsOn);
    for (uint32_t i = 0; i < iterations; ++i)
        function(userData, i);
    if (combine != nullptr)
        combine(userData);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunction function, void* userData, uint32_t iterations,
    const JobFence& dependsOn, JobFunction combine, uint32_t flags)
{
    SyncFenceBeforeReuse(fence);
    // Earlier work has been synced by now, but with no iterations combine does not run and
    // dependsOn is not waited for.
    if (iterations == 0)
        return;
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        RunJobForEachOnCallingThread(function, userData, iterations, combine, dependsOn);
        return;
    }
    fence = queue->ScheduleForEachGroup(function, userData, iterations, combine, dependsOn, flags);
}

void ScheduleMultipleJobs(JobFence& fence, const JobDescription* jobs, uint32_t count, uint32_t flags)
{
    ScheduleMultipleJobsDepends(fence, jobs, count, JobFence(), flags);
}

void ScheduleMultipleJobsDepends(JobFence& fence, const JobDescription* jobs, uint32_t count,
    const JobFence& dependsOn, uint32_t flags)
{
    // Unlike the for-each case, an empty batch returns before the sync, so the fence keeps
    // standing for its earlier work.
    if (count == 0 || jobs == nullptr)
        return;
    SyncFenceBeforeReuse(fence);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        SyncFenceNoClear(dependsOn);
        for (uint32_t i = 0; i < count; ++i)
            jobs[i].m_Function(jobs[i].m_UserData);
        return;
    }
    JobGroup* group = queue->CreateJobGroup(count, dependsOn.m_Group, dependsOn.m_Version);
    if (group == nullptr)
        return;
    uint32_t index = 0;
    // The group was made with count jobs, so index stays within the array. The descriptions are
    // copied here, and the caller may release them after the call, though not what m_UserData
    // points to.
    for (JobInfo* job = group->FirstJob(); job != nullptr; job = static_cast<JobInfo*>(job->m_Next), ++index)
    {
        job->m_Function = reinterpret_cast<void*>(jobs[index].m_Function);
        job->m_UserData = jobs[index].m_UserData;
    }
    // Jobs must be filled before this, since workers may start them at once. The mask keeps other
    // flag bits from reaching the queue as part of the mode.
    fence = queue->SubmitGroup(group, flags & kJobScheduleReadyAtOnce);
}

bool ExecuteOneQueuedJob()
{
    JobQueue* queue = GetJobQueue();
    // False means either that there is no queue or that it had nothing to run.
    return queue != nullptr && queue->ExecuteOneJob();
}
