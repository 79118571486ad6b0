#pragma once
// Scheduling on the global job queue. Every function first syncs the fence it writes into when
// that fence is not empty (so a fence never loses track of unfinished work), then stores the new
// fence in it. Any thread; the fence belongs to the calling code.
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"

/// One job of ScheduleMultipleJobs.
struct JobDescription
{
    JobFunction m_Function = nullptr;
    void* m_UserData = nullptr;
};

/// One job, no dependency.
void ScheduleJob(JobFence& fence, JobFunction function, void* userData, uint32_t flags = kJobScheduleDefault);
/// One job that runs after `dependsOn` (empty: no dependency).
void ScheduleJobDepends(JobFence& fence, JobFunction function, void* userData, const JobFence& dependsOn,
    uint32_t flags = kJobScheduleDefault);
/// `iterations` jobs function(userData, i) and then `combine` (may be null) once with userData;
/// zero iterations schedule nothing and leave the fence empty.
void ScheduleJobForEach(JobFence& fence, JobForEachFunction function, void* userData, uint32_t iterations,
    JobFunction combine = nullptr, uint32_t flags = kJobScheduleDefault);
/// ScheduleJobForEach after `dependsOn`.
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunction function, void* userData, uint32_t iterations,
    const JobFence& dependsOn, JobFunction combine = nullptr, uint32_t flags = kJobScheduleDefault);
/// Runs function(userData, i) for every i and then `combine` (may be null) on the calling thread once
/// `dependsOn` is done: the work of a for-each job while no job queue exists.
void RunJobForEachOnCallingThread(JobForEachFunction function, void* userData, uint32_t iterations,
    JobFunction combine, const JobFence& dependsOn);
/// One group of `count` jobs; count 0 returns at once without touching the fence.
void ScheduleMultipleJobs(JobFence& fence, const JobDescription* jobs, uint32_t count,
    uint32_t flags = kJobScheduleDefault);
/// ScheduleMultipleJobs after `dependsOn`.
void ScheduleMultipleJobsDepends(JobFence& fence, const JobDescription* jobs, uint32_t count,
    const JobFence& dependsOn, uint32_t flags = kJobScheduleDefault);
/// Runs one queued job of the global queue; false when there is none or no global queue. For
/// code that waits for something other than a fence and helps meanwhile.
bool ExecuteOneQueuedJob();
