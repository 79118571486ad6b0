#pragma once
// Slow, blocking work (file and network operations, completions that wait on input and output)
// runs on a queue of its own, so it never occupies the processor-sized global job queue; and
// background work posts requests back to the main thread, which runs them once per frame.
//
//     JobFence fence = GetBackgroundWorker()->ScheduleJobDepends(ReadFile, request, JobFence());
//     GetBackgroundWorker()->QueueRequest(OnReadDone, request);   // from the background job
//     SyncFence(fence);                                           // the ordinary fence wait
#include <atomic>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Memory/MemoryLabels.h"

struct AtomicNode;
class AtomicQueue;
class AtomicStack;
class JobQueue;

/// The background job queue (up to sixteen low-priority workers, no more than the usable
/// processors) and the main thread's request queue.
class BackgroundWorker
{
public:
    /// Number of background worker threads when that many processors may run them.
    static constexpr int32_t kMaxWorkerCount = 16;
    /// The worker count for `usableProcessors`: kMaxWorkerCount, limited to the processors (at least 1).
    static int32_t WorkerCountFor(int32_t usableProcessors);

    /// Creates the queue and its workers, sized to the calling thread's usable processors. The main thread.
    BackgroundWorker();
    /// Stops the workers after their queued work, drops unrun requests and frees every node. The main thread.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    /// Runs function(userData) on a background worker once `dependsOn` is done (empty: at once),
    /// first in, first out. Wait on the fence with SyncFence. Any thread.
    JobFence ScheduleJobDepends(JobFunction function, void* userData, const JobFence& dependsOn);
    /// Queues function(userData) to run on the main thread in ProcessRequests. Any thread.
    void QueueRequest(JobFunction function, void* userData);
    /// Runs every queued request in order, including ones queued meanwhile. The main thread.
    void ProcessRequests();
    /// Lets the workers finish all queued work, then stops them. The main thread.
    void Stop();
    /// Blocks until every job scheduled so far has run, and every job those scheduled in turn;
    /// the workers keep running (after Stop the waiting thread runs the jobs). The main thread,
    /// before what the jobs reach (the preload manager they queue with) goes away.
    void WaitForAllJobs();

    /// The background queue.
    JobQueue* GetQueue() const { return m_Queue; }

private:
    static void RunCountedJob(void* node);
    /// Counts a scheduled job out and wakes WaitForAllJobs.
    void FinishCountedJob();
    AtomicNode* TakeNode();

    JobQueue* m_Queue = nullptr;
    // Jobs scheduled whose function has not returned yet.
    std::atomic<int32_t> m_UnfinishedJobs{0};
    AtomicQueue* m_Requests = nullptr;
    AtomicStack* m_RequestPool = nullptr;
    MemLabelIdentifier m_RequestLabel;
};

/// Creates the global background worker. The main thread (InitializeJobSystem).
void CreateBackgroundWorker();
/// Destroys the global background worker and clears it. The main thread (CleanupJobSystem).
void DestroyBackgroundWorker();
/// The global background worker, or null outside InitializeJobSystem .. CleanupJobSystem. Any thread.
BackgroundWorker* GetBackgroundWorker();
