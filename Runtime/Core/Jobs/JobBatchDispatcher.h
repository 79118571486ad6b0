#pragma once
// Collects many small groups and hands them to the global queue in one step: no worker sees a
// batched group before KickJobs (or before the pending limit is reached), while a thread that
// syncs the fence of an unkicked group simply starts that group itself. One thread owns a
// dispatcher.
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"

/// A batch of groups for the global queue, handed over by KickJobs. The owning thread.
class JobBatchDispatcher
{
public:
    /// Never kick by itself.
    static constexpr int32_t kNeverKick = -1;
    /// Kick when as many jobs are pending as the queue has workers.
    static constexpr int32_t kKickAtWorkerCount = -2;

    /// flags kJobScheduleNoDefaultDependency leaves groups without the queue's default dependency.
    explicit JobBatchDispatcher(uint32_t flags = kJobScheduleDefault, int32_t maximumPending = kNeverKick);
    /// Hands over whatever is still batched.
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    /// Batches one job after `dependsOn` (empty: the dispatcher's default).
    void ScheduleJob(JobFence& fence, JobFunction function, void* userData, const JobFence& dependsOn = JobFence());
    /// Batches a for-each group; zero iterations batch nothing and leave the fence empty.
    void ScheduleJobForEach(JobFence& fence, JobForEachFunction function, void* userData, uint32_t iterations,
        JobFunction combine = nullptr, const JobFence& dependsOn = JobFence());
    /// Hands the batch to the workers.
    void KickJobs();

    /// Jobs batched since the last kick.
    int32_t GetPendingJobCount() const { return m_PendingJobs; }

private:
    void AddToBatch(JobFence& fence, JobGroup* group);

    JobGroup* m_FirstGroup = nullptr;
    JobGroup* m_LastGroup = nullptr;
    JobFence m_DefaultDependency;
    int32_t m_MaximumPending = kNeverKick;
    int32_t m_PendingJobs = 0;
};
