#pragma once
// The background thread of one cloud service: a private job queue with one worker on which the
// service's file, batch and sending work runs one job at a time, in scheduling order, so that the
// main thread never waits on the disk and the jobs need no locks against each other.
//
//     scheduler.Start();
//     scheduler.ScheduleJob(&AddEventJob, line);   // any thread, while started
//     scheduler.Stop();                            // runs what is queued, then joins the worker
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class JobQueue;

class JobScheduler
{
public:
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool ScheduleJob(JobFunction function, void* userData) = 0;
    virtual ~JobScheduler() = default;
};

class CloudJobScheduler final : public JobScheduler
{
public:
    CloudJobScheduler() = default;
    /// Stops a started scheduler as Stop does.
    ~CloudJobScheduler() override;
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

    /// Makes the queue and its worker; false when already started.
    bool Start() override;
    /// Runs every queued job, joins the worker and frees the queue; false when not started. A job
    /// running meanwhile must not schedule another.
    bool Stop() override;
    /// Queues the job behind the others. The user data stays the caller's. While started.
    bool ScheduleJob(JobFunction function, void* userData) override;

    bool IsStarted() const { return m_Started; }
    /// The queue while started, else null.
    JobQueue* GetQueue() const { return m_Queue.load(std::memory_order_acquire); }

private:
    struct Job
    {
        JobFunction m_Function;
        void* m_UserData;
    };
    // Each queue job runs the oldest scheduled job: the shared job queue does not keep one
    // group's jobs behind another's once several groups are started together, and the service's
    // work relies on its jobs running in scheduling order.
    static void RunOldestJob(void* scheduler);

    bool m_Started = false;
    Mutex m_JobsLock;
    dynamic_array<Job> m_Jobs{kMemCloudService};
    size_t m_FirstJob = 0;
    // Read by producers on any thread; cleared before the queue drains.
    std::atomic<JobQueue*> m_Queue{nullptr};
};
