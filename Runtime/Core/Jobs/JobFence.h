#pragma once
// A fence names one use of a job group: {group, version}. Whoever schedules into a fence owns
// it and is the only one who syncs or clears it. The fence stays valid after its group has
// finished and been reused, because a group's version only ever grows.
//
//     JobFence fence;
//     ScheduleJobForEach(fence, Work, &data, count);   // JobScheduling.h
//     ...                                              // other work meanwhile
//     SyncFence(fence);                                // helps with queued jobs while it waits
#include <cstdint>

struct JobGroup;

/// A job that takes only its user data.
using JobFunction = void (*)(void* userData);
/// A job of a for-each group, called with the iteration index.
using JobForEachFunction = void (*)(void* userData, uint32_t index);

/// How a group enters its queue.
enum JobScheduleFlags : uint32_t
{
    /// The group waits in the pending queue (first in, first out) until a worker takes it.
    kJobScheduleDefault = 0,
    /// The group's jobs go straight onto the ready stack, where workers look first.
    kJobScheduleReadyAtOnce = 1,
    /// The queue's default dependency is not attached (which also means no dependency).
    kJobScheduleNoDefaultDependency = 2,
};

/// One use of a job group; {null, 0} is the empty fence.
struct JobFence
{
    JobGroup* m_Group = nullptr;
    uint32_t m_Version = 0;

    /// True for the empty fence.
    bool IsEmpty() const { return m_Group == nullptr; }
};

/// Makes the fence empty without waiting. The owning thread.
void ClearFenceWithoutSync(JobFence& fence);
/// Waits until the fence is done, running global-queue jobs meanwhile, then empties it. The owning thread.
void SyncFence(JobFence& fence);
/// Waits like SyncFence but leaves the fence as it is. The owning thread.
void SyncFenceNoClear(const JobFence& fence);
/// True for the empty fence and for a fence whose group use has completed. Any thread.
bool IsFenceDone(const JobFence& fence);
