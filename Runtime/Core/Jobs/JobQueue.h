#pragma once
// A pool of worker threads that run job groups. A group holds jobs that may run in parallel; it
// may depend on one other group use (a fence) and have a completion function. Scheduling and
// waiting are lock-free; workers that find nothing to run look again for a few microseconds and
// then sleep on the queue's counting semaphore, and a thread that waits for a group runs ready
// jobs meanwhile.
//
// The global queue is made by CreateJobQueue (see JobSystem.h for the engine's start-up);
// subsystems with slow or private work make queues of their own. All queues share the
// process-wide pools of groups and jobs.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"

class AtomicStack;
class AtomicQueue;
class CountingSemaphore;
class Thread;
struct JobInfo;
struct TakenReadyJobs;

/// A pool of workers and the queues they take job groups from. Any thread may schedule and wait.
class JobQueue
{
public:
    /// Quit modes of Shutdown.
    enum QuitMode : int32_t
    {
        kQuitNone = 0,
        /// Workers stop at their next loop check; queued work may be dropped.
        kQuitNow = 1,
        /// Workers finish all queued work first.
        kQuitWhenIdle = 2,
    };

    /// Starts `workerCount` threads named `threadName` with temporary allocators of
    /// `tempAllocatorSize` bytes and stacks of `stackSize` bytes (0: the system's default); worker
    /// i is pinned to core firstCore + i when firstCore >= 0. The names are borrowed and must
    /// outlive the queue. Any thread.
    JobQueue(int32_t workerCount, uint64_t tempAllocatorSize, int32_t firstCore, uint32_t flags,
        const char* groupName, const char* threadName, size_t stackSize = 0);
    /// Shutdown(kQuitNow), then releases the containers and the semaphore; the shared pools are
    /// emptied with the last queue. The owner.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    /// A group of `jobCount` jobs (to be filled by the caller) that runs after `dependency` reaches
    /// `dependencyVersion`; null or the default dependency means none. Null when memory is refused. Any thread.
    [[nodiscard]] JobGroup* CreateJobGroup(uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion);
    /// A group of `iterations` (1 to kJobIndexMask + 1) jobs function(userData, i), then `combine`
    /// (may be null) once after all of them, filled and ready to hand over; null when memory is refused. Any thread.
    [[nodiscard]] JobGroup* CreateForEachGroup(JobForEachFunction function, void* userData, uint32_t iterations,
        JobFunction combine, const JobFence& dependsOn);
    /// Hands a group over; returns its fence (empty for a group without jobs, which goes back to the
    /// pool). `mode` is kJobScheduleReadyAtOnce or the pending mode. Any thread.
    JobFence SubmitGroup(JobGroup* group, uint32_t mode);
    /// Hands over groups pre-linked through their pool nodes that already carry the pending flag. Any thread.
    void SubmitGroupChain(JobGroup* firstGroup, JobGroup* lastGroup);

    /// One job after `dependsOn` (empty: none). Any thread.
    JobFence ScheduleGroup(JobFunction function, void* userData, const JobFence& dependsOn, uint32_t flags);
    /// `iterations` jobs function(userData, i), then `combine` (may be null) once after all of them;
    /// zero iterations schedule nothing. Any thread.
    JobFence ScheduleForEachGroup(JobForEachFunction function, void* userData, uint32_t iterations,
        JobFunction combine, const JobFence& dependsOn, uint32_t flags);

    /// Waits until the group use `version` is over, running this queue's jobs meanwhile; the main
    /// thread sleeps when nothing is ready. Any thread.
    void WaitForJobGroup(JobGroup* group, uint32_t version);
    /// True when group is null or its use `version` is over. Any thread.
    static bool IsGroupDone(const JobGroup* group, uint32_t version);
    /// Runs one ready job or starts one pending group; false when there was nothing. Any thread.
    bool ExecuteOneJob();
    /// Stops and joins the workers (see QuitMode); later calls do nothing. Threads may still wait
    /// on the queue's fences and help until it is deleted. The owner.
    void Shutdown(QuitMode mode);
    /// Applies a ThreadPriority level to every worker. The owner.
    void SetThreadPriority(int32_t level);

    /// The number of workers.
    int32_t GetWorkerCount() const { return m_WorkerCount; }
    /// Worker `index` (its name, priority and allocator size), or null when out of range or after
    /// Shutdown. The owner.
    const Thread* GetWorker(int32_t index) const;
    /// The group that stands for "no dependency" in this queue, and its version.
    JobFence GetDefaultDependency() const { return JobFence{m_DefaultDependency, m_DefaultDependencyVersion}; }
    /// The borrowed group name.
    const char* GetGroupName() const { return m_GroupName; }
    /// The quit mode Shutdown set, kQuitNone while running. Any thread.
    QuitMode GetQuitMode() const { return m_QuitMode.load(); }
    /// Jobs handed over and not yet started (a snapshot). Any thread.
    int32_t GetQueuedJobCount() const;

private:
    static void* WorkerLoop(void* queue);

    bool ExecuteReadyJob();
    uint32_t ExecuteReadyJobs(uint32_t maxJobs);
    uint32_t ExecuteReadyJobsTimed(uint32_t& batch);
    bool ExecutePendingGroup();
    JobGroup* TakeJobGroup();
    JobInfo* TakeJobChain(uint32_t maxCount, uint32_t& count);
    void ReclaimFinishedWork();
    int32_t ExecuteJob(JobInfo* job, uint32_t completedTag, uint32_t count);
    int32_t ExecuteJobRun(JobInfo* first, uint32_t length, uint32_t completedTag, uint32_t count,
        TakenReadyJobs* taken);
    int32_t RunClaimedIterations(JobInfo* first, uint32_t length, uint32_t count);
    static void ReturnTakenReadyJobs();
    int32_t FinishJobs(JobGroup* group, JobFunction completion, void* completionUserData, uint32_t completedTag,
        uint32_t count);
    int32_t StartGroup(JobGroup* group, JobInfo* head, uint64_t tag, uint32_t count, bool runHere);
    bool StartCreatedGroup(JobGroup* group, uint32_t version);
    bool ScheduleAfterDependency(JobGroup* group, JobInfo* first, JobInfo* last);
    void WaitForDependency(JobGroup* group);
    bool AddWaiter(JobGroup* group, uint32_t version, void* semaphore);
    void PushReady(JobInfo* first, JobInfo* last, int32_t jobCount);
    void ClearPendingFlag(JobGroup* group);
    void ReleaseContainers();
    void ReleaseLeftoverPendingGroups();
    void ReleaseLeftoverReadyJobs();
    void WakeWorkers(int32_t jobCount);
    bool HasVisibleWork() const;
    bool SpinForWork() const;
    JobGroup* DependencyOrNull(JobGroup* group) const;
    JobGroup* CreateFilledGroup(uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion,
        void* function, void* userData, uint32_t indexFlag);

    // Read by every thread on every look for work and written only at construction and shutdown.
    AtomicStack* m_ReadyJobs = nullptr;
    AtomicQueue* m_PendingGroups = nullptr;
    JobGroup* m_DefaultDependency = nullptr;
    uint32_t m_DefaultDependencyVersion = 0;
    int32_t m_WorkerCount = 0;
    Thread* m_Threads = nullptr;
    CountingSemaphore* m_Semaphore = nullptr;
    std::atomic<QuitMode> m_QuitMode{kQuitNone};
    // Kept as given at construction; nothing reads it yet.
    [[maybe_unused]] uint32_t m_Flags = 0;
    const char* m_ThreadName = "";
    const char* m_GroupName = "";
    // The two counters change as work is handed over, taken and slept on; each has a cache line
    // of its own so that neither invalidates the fields above nor the other.
    alignas(64) std::atomic<int32_t> m_QueuedJobs{0};
    alignas(64) std::atomic<int32_t> m_ActiveWorkers{0};
    [[maybe_unused]] char m_CounterLinePadding[64 - sizeof(std::atomic<int32_t>)] = {};
};

/// Creates the global queue; workerCount -1 means one worker per usable processor beyond the
/// first (the calling thread's affinity mask), and the result is kept within 1..128. The main
/// thread, once.
void CreateJobQueue(const char* groupName, const char* threadName, int32_t workerCount);
/// Shuts the global queue down and deletes it. The main thread.
void DestroyJobQueue();
/// The global queue, or null before CreateJobQueue. Any thread.
JobQueue* GetJobQueue();
/// Whether the global queue exists. Any thread.
bool IsJobQueueCreated();
/// The global queue's worker count, 0 when there is none. Any thread.
int32_t GetJobQueueWorkerCount();
/// The worker count CreateJobQueue makes for a request when `usableProcessors` may run it.
int32_t ClampJobQueueWorkerCount(int32_t requested, int32_t usableProcessors);
