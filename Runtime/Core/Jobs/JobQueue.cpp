#include "Runtime/Core/Jobs/JobQueue.h"

#include <new>

#include "Runtime/Core/Jobs/JobGroup.h"
#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/System/ProcessorCount.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"

// The job system takes no lock. A group moves through its states by changing the tag of its job
// list with 16-byte swaps (see JobGroup.h), and whoever wins a swap owns the step it stands for:
// - taking the list of a created group (TakeIfTag) starts it, exactly once, whether the taker is
//   a worker that dequeued it, a thread waiting for it or a group scheduled after it;
// - the thread whose subtraction brings the remaining count to zero completes it, exchanging
//   the list for the completed tag and releasing everything that waited in it.
// A group whose node sits in a pending queue carries the pending flag in its remaining count;
// it returns to the pool only when both the last job and the dequeuing worker are done with it.
// A for-each group with more iterations than threads hands its iterations out through a claim
// counter (see JobGroup.h): one claiming job per thread takes runs of indices with one locked
// add per run, so tiny iterations cost a fraction of a swap each and nobody walks a long chain.

// The jobs a thread took from a ready stack in one swap and has not started yet, while it runs
// one taken with them. A job that waits or helps from inside (a closing job of a fence list, a
// job syncing a fence) may need one of them: they go back to the stack before such a thread looks
// for work, or it would wait for jobs that only it holds.
struct TakenReadyJobs
{
    JobQueue* m_Queue;
    JobInfo* m_First;
    uint32_t m_Count;
    // The taker's record, for a thread that took jobs again from inside one of them.
    TakenReadyJobs* m_Outer;
};

namespace
{
// Shared by every queue. Pooled memory stays allocated while any queue exists, because a stale
// pop may still read a node's link and a stale fence may still read its group's tag.
AtomicStack g_JobGroupNodePool;
AtomicStack g_JobInfoPool;
// The dummies of destroyed queues' pending lists. Group nodes rotate through every queue's list,
// so a queue's last dummy may be a node another queue's consumer still reads through a stale view;
// they are freed with the pools, and a new queue takes one for its own list before allocating,
// so queues made and deleted while another lives do not pile them up.
AtomicStack g_RetiredPendingNodes;
std::atomic<int32_t> g_LiveJobQueueCount{0};
// Records made for the pools since they were last emptied, which sets how much a dry pool grows.
std::atomic<int64_t> g_JobGroupsMade{0};
std::atomic<int64_t> g_JobInfosMade{0};

JobQueue* g_GlobalJobQueue = nullptr;

// The main thread sleeps on it while it waits for a group; other threads spin.
thread_local Semaphore* t_JobWaitSemaphore = nullptr;
// The record of the innermost ExecuteReadyJobs running on this thread.
thread_local TakenReadyJobs* t_TakenReadyJobs = nullptr;

constexpr int32_t kMaxJobWorkers = 128;
constexpr uint64_t kGlobalWorkerTempAllocatorSize = 262144;

// A thread that runs ready jobs takes up to this many from the stack in one swap, as many as
// fit in about kJobBatchCycles by its last measurement: tiny jobs then cost a fraction of a
// swap each, while long ones are still taken one at a time and shared out evenly.
constexpr uint32_t kMaxJobBatch = 32;
constexpr uint64_t kJobBatchCycles = 10000;
// A worker that found nothing looks again for about this long before it goes to sleep, so that
// work handed over right after a group finished does not wait for a wake-up.
constexpr uint64_t kIdleSpinCycles = 50000;
// Pending nodes a thread that found a pool dry takes out at most before the pool grows.
constexpr uint32_t kMaxPendingReclaim = 256;
// Records a dry pool grows by at most in one step, and groups at least.
constexpr int64_t kMaxPoolGrowth = 1024;
constexpr int64_t kMinGroupPoolGrowth = 16;
// Jobs taken from the shared pool in one swap while a group is created.
constexpr uint32_t kJobPoolChunk = 64;
// A claiming job takes as many iterations in one claim as ran in about this long last time,
// capped so that the last claims of a group end close together.
constexpr uint64_t kClaimCycles = 8000;
constexpr uint32_t kMaxClaimRun = 1024;

inline void JobQueueCpuPause()
{
    __builtin_ia32_pause();
}

inline uint64_t JobQueueCycles()
{
    return __builtin_ia32_rdtsc();
}

// Only ever stored as the function of waiter entries, which completion recognises by it.
void JobQueueSignalWaiter(void* semaphore)
{
    static_cast<Semaphore*>(semaphore)->Signal();
}

inline void* WaiterFunction()
{
    return reinterpret_cast<void*>(&JobQueueSignalWaiter);
}

// Links are written atomically because a thread holding a stale pointer to a pooled node may
// still read its link inside AtomicStack::Pop (its swap then fails).
inline void SetJobLink(AtomicNode* node, AtomicNode* next)
{
    __atomic_store_n(&node->m_Next, next, __ATOMIC_RELAXED);
}

inline JobInfo* JobLink(const AtomicNode* node)
{
    return static_cast<JobInfo*>(__atomic_load_n(&node->m_Next, __ATOMIC_ACQUIRE));
}

static_assert(sizeof(JobInfo) == kJobCacheLineSize, "a pooled job fills one cache line");

JobInfo* AllocateJobInfo()
{
    void* memory =
        AllocateMemory(sizeof(JobInfo), kJobCacheLineSize, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    g_JobInfosMade.fetch_add(1, std::memory_order_relaxed);
    return new (memory) JobInfo();
}

// Up to `maxCount` pooled jobs linked in order (the last one's link is not set), or null when
// the pool is empty.
JobInfo* PopPooledJobChain(uint32_t maxCount, uint32_t& count)
{
    return static_cast<JobInfo*>(g_JobInfoPool.PopChain(maxCount, count));
}

void ReturnPooledJobInfo(JobInfo* job)
{
    g_JobInfoPool.Push(job);
}

void ReturnPooledJobChain(JobInfo* first, JobInfo* last)
{
    g_JobInfoPool.PushAll(first, last);
}

JobGroup* PopPooledJobGroup()
{
    AtomicNode* node = g_JobGroupNodePool.Pop();
    return node != nullptr ? GroupOfNode(node) : nullptr;
}

JobGroup* AllocateJobGroup()
{
    void* nodeMemory = AllocateMemory(sizeof(AtomicNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    void* groupMemory =
        AllocateMemory(sizeof(JobGroup), alignof(JobGroup), kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (nodeMemory == nullptr || groupMemory == nullptr)
    {
        FreeMemory(nodeMemory, kMemThread);
        FreeMemory(groupMemory, kMemThread);
        return nullptr;
    }
    g_JobGroupsMade.fetch_add(1, std::memory_order_relaxed);
    JobGroup* group = new (groupMemory) JobGroup();
    AtomicNode* node = new (nodeMemory) AtomicNode();
    node->m_Data[0] = group;
    group->m_Node = node;
    return group;
}

void ReturnPooledJobGroup(JobGroup* group)
{
    g_JobGroupNodePool.Push(group->m_Node);
}

// How many records a dry pool grows by: as many as were made so far (the pool doubles), and at
// least `minimum`, so that the few records that workers hold for a moment beyond a steady load
// (a group taken from the pending queue, jobs taken from the ready stack) find room.
uint32_t PoolGrowth(const std::atomic<int64_t>& made, int64_t minimum)
{
    int64_t count = made.load(std::memory_order_relaxed);
    if (count < minimum)
        count = minimum;
    return static_cast<uint32_t>(count > kMaxPoolGrowth ? kMaxPoolGrowth : count);
}

void GrowJobGroupPool()
{
    for (uint32_t i = PoolGrowth(g_JobGroupsMade, kMinGroupPoolGrowth); i > 0; --i)
    {
        JobGroup* group = AllocateJobGroup();
        if (group == nullptr)
            return;
        ReturnPooledJobGroup(group);
    }
}

void GrowJobInfoPool()
{
    for (uint32_t i = PoolGrowth(g_JobInfosMade, kJobPoolChunk); i > 0; --i)
    {
        JobInfo* job = AllocateJobInfo();
        if (job == nullptr)
            return;
        ReturnPooledJobInfo(job);
    }
}

// A claiming job whose group has handed out every iteration has nothing left to claim: it only
// holds the group. Its taker owns it, and the hold keeps the group from being reused.
bool IsSpentClaimingJob(const JobInfo* job)
{
    const JobGroup* group = job->m_Group;
    return (job->m_Index & kJobClaimsIterations) != 0 &&
        group->m_NextIteration.load(std::memory_order_relaxed) >= group->m_Iterations;
}

// Gives up `holds` holds on a group whose use is over: a group of single-index jobs goes back
// to the pool at once; one with claiming jobs when the last of them is done with it as well.
void ReleaseJobGroup(JobGroup* group, uint32_t holds)
{
    if (group->m_Iterations == 0 || group->m_Holds.fetch_sub(holds) == holds)
        ReturnPooledJobGroup(group);
}

// Spins with plain reads until `found` holds (true) or for about kIdleSpinCycles (false). Past
// the first stretch it yields between looks: on a processor shared with a thread that still
// runs the last jobs, a spinning thread would only take its time.
template <typename Found>
bool SpinAWhileFor(Found found)
{
    const uint64_t start = JobQueueCycles();
    uint64_t elapsed = 0;
    do
    {
        if (elapsed < kIdleSpinCycles / 8)
        {
            for (int i = 0; i < 16; ++i)
                JobQueueCpuPause();
        }
        else
        {
            Thread::Sleep(0);
        }
        if (found())
            return true;
        elapsed = JobQueueCycles() - start;
    } while (elapsed < kIdleSpinCycles);
    return false;
}

// Iterations the next claim takes: as many as fit in about kClaimCycles at the last run's pace,
// but no more than a share of what is left for each of `threads`, and at least one.
uint32_t NextClaimRun(uint64_t cycles, uint32_t ran, uint32_t left, uint32_t threads)
{
    uint64_t run = kClaimCycles / (cycles / ran + 1);
    const uint64_t share = left / (2u * static_cast<uint64_t>(threads));
    if (run > share)
        run = share;
    if (run > kMaxClaimRun)
        run = kMaxClaimRun;
    return run < 1 ? 1u : static_cast<uint32_t>(run);
}

void FreeJobPools()
{
    for (AtomicNode* node = g_JobGroupNodePool.Pop(); node != nullptr; node = g_JobGroupNodePool.Pop())
    {
        JobGroup* group = GroupOfNode(node);
        group->~JobGroup();
        FreeMemory(group, kMemThread);
        FreeMemory(node, kMemThread);
    }
    for (AtomicNode* node = g_JobInfoPool.Pop(); node != nullptr; node = g_JobInfoPool.Pop())
    {
        JobInfo* job = static_cast<JobInfo*>(node);
        job->~JobInfo();
        FreeMemory(job, kMemThread);
    }
    for (AtomicNode* node = g_RetiredPendingNodes.Pop(); node != nullptr; node = g_RetiredPendingNodes.Pop())
        FreeMemory(node, kMemThread);
    g_JobGroupsMade.store(0, std::memory_order_relaxed);
    g_JobInfosMade.store(0, std::memory_order_relaxed);
}

Semaphore* CurrentThreadWaitSemaphore()
{
    if (t_JobWaitSemaphore == nullptr)
        t_JobWaitSemaphore = CreateHeapSemaphore();
    return t_JobWaitSemaphore;
}

inline uint32_t VersionOfTag(uint64_t tag)
{
    return static_cast<uint32_t>(tag);
}
} // namespace

JobInfo* JobGroup::FirstJob() const
{
    uint64_t tag = 0;
    return static_cast<JobInfo*>(m_Jobs.Load(tag));
}

uint32_t JobGroup::LoadTag() const
{
    return VersionOfTag(m_Jobs.LoadTag());
}

JobPoolCounts CountJobPools()
{
    // Detach, count and put back: nothing else may use the pools meanwhile.
    JobPoolCounts counts{0, 0};
    AtomicStack* pools[2] = {&g_JobGroupNodePool, &g_JobInfoPool};
    int64_t* results[2] = {&counts.m_Groups, &counts.m_Jobs};
    for (int i = 0; i < 2; ++i)
    {
        AtomicNode* first = pools[i]->PopAll();
        AtomicNode* last = first;
        for (AtomicNode* node = first; node != nullptr; node = node->m_Next)
        {
            ++*results[i];
            last = node;
        }
        if (first != nullptr)
            pools[i]->PushAll(first, last);
    }
    return counts;
}

JobQueue::JobQueue(int32_t workerCount, uint64_t tempAllocatorSize, int32_t firstCore, uint32_t flags,
    const char* groupName, const char* threadName, size_t stackSize)
    : m_Flags(flags), m_ThreadName(threadName != nullptr ? threadName : ""),
      m_GroupName(groupName != nullptr ? groupName : "")
{
    g_LiveJobQueueCount.fetch_add(1);
    if (workerCount < 0)
        workerCount = 0;

    void* semaphoreMemory = AllocateMemory(sizeof(CountingSemaphore), alignof(CountingSemaphore), kMemJobScheduler,
        kAllocateOptionNone, __FILE__, __LINE__);
    m_Semaphore = semaphoreMemory != nullptr ? new (semaphoreMemory) CountingSemaphore(workerCount) : nullptr;
    // The ready stack is the most contended word of the queue: it gets a cache line to itself.
    void* stackMemory = AllocateMemory(kJobCacheLineSize, kJobCacheLineSize, kMemThread, kAllocateOptionNone,
        __FILE__, __LINE__);
    m_ReadyJobs = stackMemory != nullptr ? new (stackMemory) AtomicStack() : nullptr;
    if (AtomicNode* retired = g_RetiredPendingNodes.Pop())
    {
        m_PendingGroups = CreateAtomicQueueWithDummy(retired, kMemThread);
        if (m_PendingGroups == nullptr)
            g_RetiredPendingNodes.Push(retired);
    }
    else
    {
        m_PendingGroups = CreateAtomicQueue(kMemThread);
    }
    m_DefaultDependency = CreateJobGroup(0, nullptr, 0);
    if (m_DefaultDependency != nullptr)
        m_DefaultDependencyVersion = m_DefaultDependency->LoadTag() + 2;
    if (m_Semaphore == nullptr || m_ReadyJobs == nullptr || m_PendingGroups == nullptr || m_DefaultDependency == nullptr)
    {
        ReportError("JobQueue: could not create the queue's containers; the queue runs no workers");
        return;
    }

    if (workerCount == 0)
        return;
    void* threadMemory = AllocateMemory(sizeof(Thread) * static_cast<size_t>(workerCount), alignof(Thread),
        kMemJobScheduler, kAllocateOptionNone, __FILE__, __LINE__);
    if (threadMemory == nullptr)
        return;
    m_Threads = static_cast<Thread*>(threadMemory);
    m_WorkerCount = workerCount;
    for (int32_t i = 0; i < workerCount; ++i)
        new (&m_Threads[i]) Thread();
    for (int32_t i = 0; i < workerCount; ++i)
    {
        Thread& thread = m_Threads[i];
        thread.SetName(m_ThreadName);
        thread.SetTempAllocatorSize(static_cast<size_t>(tempAllocatorSize));
        const int32_t affinity = firstCore >= 0 && firstCore + i < 31 ? int32_t(1) << (firstCore + i) : -1;
        thread.Run(&JobQueue::WorkerLoop, this, stackSize, affinity);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kQuitNow);
    ReleaseContainers();
    if (m_Semaphore != nullptr)
    {
        m_Semaphore->~CountingSemaphore();
        FreeMemory(m_Semaphore, kMemJobScheduler);
        m_Semaphore = nullptr;
    }
}

JobGroup* JobQueue::CreateJobGroup(uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion)
{
    return CreateFilledGroup(jobCount, dependency, dependencyVersion, nullptr, nullptr, 0);
}

JobGroup* JobQueue::CreateFilledGroup(uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion,
    void* function, void* userData, uint32_t indexFlag)
{
    JobGroup* group = TakeJobGroup();
    if (group == nullptr)
        return nullptr;
    // The jobs come from the pool in chunks already linked; one pass fills them and joins the
    // chunks, so a large group costs a swap per chunk rather than one per job.
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    uint32_t index = 0;
    while (index < jobCount)
    {
        const uint32_t wanted = jobCount - index < kJobPoolChunk ? jobCount - index : kJobPoolChunk;
        uint32_t count = 0;
        JobInfo* job = TakeJobChain(wanted, count);
        if (job == nullptr)
        {
            if (first != nullptr)
                ReturnPooledJobChain(first, last);
            ReturnPooledJobGroup(group);
            return nullptr;
        }
        if (last != nullptr)
            SetJobLink(last, job);
        else
            first = job;
        for (uint32_t i = 0;; ++i, ++index)
        {
            job->m_Function = function;
            job->m_UserData = userData;
            job->m_Index = indexFlag != 0 ? (index | indexFlag) : 0;
            job->m_Group = group;
            last = job;
            if (i + 1 == count)
                break;
            job = JobLink(job);
        }
        ++index;
    }
    if (last != nullptr)
        SetJobLink(last, nullptr);
    group->m_Remaining.store(jobCount, std::memory_order_relaxed);
    group->m_LastJob = last;
    group->m_Completion = nullptr;
    group->m_CompletionUserData = nullptr;
    group->m_Dependency = dependency;
    group->m_DependencyVersion = dependencyVersion;
    group->m_Mode = kJobScheduleDefault;
    group->m_Queue = this;
    group->m_Iterations = 0;
    // A reused group keeps its tag, so its next fence continues from where the last use ended.
    // Holders of old fences may be reading the list, hence a swap rather than a plain store; the
    // list of a pooled group is empty, so the add cannot fail.
    if (first != nullptr)
    {
        uint64_t tag = 0;
        group->m_Jobs.Load(tag);
        group->m_Jobs.AddIfTag(first, last, tag);
    }
    return group;
}

JobFence JobQueue::SubmitGroup(JobGroup* group, uint32_t mode)
{
    if (group == nullptr)
        return JobFence();
    uint64_t tag = 0;
    JobInfo* head = static_cast<JobInfo*>(group->m_Jobs.Load(tag));
    const uint32_t remaining = group->m_Remaining.load(std::memory_order_relaxed);
    const int32_t realJobs = static_cast<int32_t>(remaining - (group->m_Completion != nullptr ? 1u : 0u));
    if (head == nullptr || realJobs <= 0)
    {
        ReturnPooledJobGroup(group);
        return JobFence();
    }
    // Everything the group's new owners read is computed before the hand-over: from then on the
    // group may complete and be reused at any moment.
    const JobFence fence{group, VersionOfTag(tag + 2)};
    m_QueuedJobs.fetch_add(realJobs);
    group->m_Mode = mode;
    if (mode == kJobScheduleReadyAtOnce)
    {
        JobInfo* last = group->m_LastJob;
        group->m_Jobs.TakeIfTag(head, tag);
        ScheduleAfterDependency(group, head, last);
    }
    else
    {
        AtomicNode* node = group->m_Node;
        group->m_Remaining.fetch_add(kJobGroupPendingFlag);
        m_PendingGroups->Enqueue(node);
    }
    WakeWorkers(realJobs);
    return fence;
}

void JobQueue::SubmitGroupChain(JobGroup* firstGroup, JobGroup* lastGroup)
{
    if (firstGroup == nullptr || lastGroup == nullptr)
        return;
    int32_t jobs = 0;
    for (AtomicNode* node = firstGroup->m_Node;; node = node->m_Next)
    {
        JobGroup* group = GroupOfNode(node);
        const int32_t unfinished = static_cast<int32_t>(
            group->m_Remaining.load(std::memory_order_relaxed) & ~kJobGroupPendingFlag);
        const int32_t groupJobs = unfinished - (group->m_Completion != nullptr ? 1 : 0);
        if (groupJobs > 0)
            jobs += groupJobs;
        if (group == lastGroup)
            break;
    }
    // Jobs of batched groups that a waiting thread ran before the kick were subtracted from the
    // queued count already and are not added here, so the count can only err low: workers then
    // sleep a little sooner instead of spinning for work that will never come.
    m_QueuedJobs.fetch_add(jobs);
    m_PendingGroups->EnqueueAll(firstGroup->m_Node, lastGroup->m_Node);
    WakeWorkers(jobs);
}

JobFence JobQueue::ScheduleGroup(JobFunction function, void* userData, const JobFence& dependsOn, uint32_t flags)
{
    JobGroup* group = CreateJobGroup(1, dependsOn.m_Group, dependsOn.m_Version);
    if (group == nullptr)
        return JobFence();
    JobInfo* job = group->FirstJob();
    job->m_Function = reinterpret_cast<void*>(function);
    job->m_UserData = userData;
    return SubmitGroup(group, flags & kJobScheduleReadyAtOnce);
}

JobFence JobQueue::ScheduleForEachGroup(JobForEachFunction function, void* userData, uint32_t iterations,
    JobFunction combine, const JobFence& dependsOn, uint32_t flags)
{
    if (iterations == 0)
        return JobFence();
    if (iterations > kJobIndexMask + 1)
    {
        ReportError("JobQueue::ScheduleForEachGroup: too many iterations for one group");
        return JobFence();
    }
    JobGroup* group = CreateForEachGroup(function, userData, iterations, combine, dependsOn);
    if (group == nullptr)
        return JobFence();
    return SubmitGroup(group, flags & kJobScheduleReadyAtOnce);
}

JobGroup* JobQueue::CreateForEachGroup(JobForEachFunction function, void* userData, uint32_t iterations,
    JobFunction combine, const JobFence& dependsOn)
{
    QUELT_ASSERT(iterations >= 1 && iterations <= kJobIndexMask + 1, "a for-each group holds 1 to 2^30 jobs");
    // Up to one iteration per thread that could run it (the workers and a waiter), each is a job
    // of its own; beyond that one claiming job per thread shares them out.
    const uint32_t threads = static_cast<uint32_t>(m_WorkerCount) + 1u;
    const bool claimed = iterations > threads;
    JobGroup* group = CreateFilledGroup(claimed ? threads : iterations, dependsOn.m_Group, dependsOn.m_Version,
        reinterpret_cast<void*>(function), userData, claimed ? kJobClaimsIterations : kJobCallWithIndex);
    if (group == nullptr)
        return nullptr;
    if (claimed)
    {
        group->m_Remaining.store(iterations, std::memory_order_relaxed);
        group->m_Iterations = iterations;
        group->m_NextIteration.store(0, std::memory_order_relaxed);
        group->m_Holds.store(threads + 1u, std::memory_order_relaxed);
    }
    if (combine != nullptr)
    {
        group->m_Completion = combine;
        group->m_CompletionUserData = userData;
        group->m_Remaining.fetch_add(1, std::memory_order_relaxed);
    }
    return group;
}

JobGroup* JobQueue::DependencyOrNull(JobGroup* group) const
{
    // "No dependency" is the default group of the queue that made the group, which need not be
    // this one: a thread waiting through one queue starts and runs other queues' groups too.
    JobGroup* dependency = group->m_Dependency;
    return dependency == group->m_Queue->m_DefaultDependency ? nullptr : dependency;
}

void JobQueue::WakeWorkers(int32_t jobCount)
{
    // Called after the work was made visible with a locked instruction. A worker lowers the
    // active count (also locked) before its last look, so either that look finds the work or
    // this read finds the worker asleep; workers still awake find the work themselves.
    const int32_t sleeping = m_WorkerCount - m_ActiveWorkers.load();
    const int32_t wake = jobCount < sleeping ? jobCount : sleeping;
    if (wake > 0)
        m_Semaphore->Signal(wake);
}

bool JobQueue::HasVisibleWork() const
{
    return !m_ReadyJobs->IsEmpty() || !m_PendingGroups->IsEmpty();
}

bool JobQueue::SpinForWork() const
{
    // Plain reads only: the lines stay shared until someone hands work over.
    return SpinAWhileFor([this] { return HasVisibleWork() || m_QuitMode.load(std::memory_order_relaxed) != kQuitNone; });
}

void JobQueue::PushReady(JobInfo* first, JobInfo* last, int32_t jobCount)
{
    m_ReadyJobs->PushAll(first, last);
    // 0: the caller wakes the workers itself. A chain of unknown length (negative) may wake every
    // sleeper; the surplus look again and sleep.
    if (jobCount != 0)
        WakeWorkers(jobCount > 0 ? jobCount : m_WorkerCount);
}

bool JobQueue::ScheduleAfterDependency(JobGroup* group, JobInfo* first, JobInfo* last)
{
    JobGroup* dependency = DependencyOrNull(group);
    uint32_t wanted = group->m_DependencyVersion;
    while (dependency != nullptr)
    {
        uint64_t tag = 0;
        JobInfo* head = static_cast<JobInfo*>(dependency->m_Jobs.Load(tag));
        uint64_t runningTag = tag;
        if (VersionOfTag(tag) == wanted - 2)
        {
            if (head != nullptr && dependency->m_Jobs.TakeIfTag(head, tag) == head)
            {
                // This thread started the dependency: ours wait in its list, and its own chain
                // goes on behind its dependency in turn.
                dependency->m_Jobs.AddIfTag(first, last, tag + 1);
                first = head;
                last = dependency->m_LastJob;
                wanted = dependency->m_DependencyVersion;
                dependency = DependencyOrNull(dependency);
                continue;
            }
            runningTag = tag + 1;
        }
        if (VersionOfTag(runningTag) == wanted - 1 && dependency->m_Jobs.AddIfTag(first, last, runningTag))
            return false;
        break;
    }
    PushReady(first, last, 0);
    return true;
}

int32_t JobQueue::StartGroup(JobGroup* group, JobInfo* head, uint64_t tag, uint32_t count, bool runHere)
{
    const bool pending = (count & kJobGroupPendingFlag) != 0;
    if (group->m_Jobs.TakeIfTag(head, tag) != head)
    {
        // Someone else started it; a dequeuer still owes the pending flag.
        if (pending)
            ClearPendingFlag(group);
        return 0;
    }
    JobInfo* last = group->m_LastJob;
    int32_t result = 0;
    if (DependencyOrNull(group) != nullptr)
    {
        if (ScheduleAfterDependency(group, head, last))
            WakeWorkers(m_WorkerCount);
    }
    else if (runHere)
    {
        if (head != last)
        {
            PushReady(JobLink(head), last, -1);
            result = -1;
        }
        else
        {
            result = 1;
        }
        // The count carries the pending flag here, so this job's subtraction also drops it.
        ExecuteJob(head, VersionOfTag(tag + 2), count);
        return result;
    }
    else
    {
        PushReady(head, last, -1);
    }
    if (pending)
        ClearPendingFlag(group);
    return result;
}

void JobQueue::ClearPendingFlag(JobGroup* group)
{
    // Adding the flag's value wraps it away; when nothing else was left, the last job ran
    // already and this thread pools the group once the completion's exchange has landed.
    const uint32_t before = group->m_Remaining.fetch_add(kJobGroupPendingFlag);
    if (before != kJobGroupPendingFlag)
        return;
    while ((group->LoadTag() & 1u) != 0)
        JobQueueCpuPause();
    ReleaseJobGroup(group, 1);
}

int32_t JobQueue::ExecuteJob(JobInfo* job, uint32_t completedTag, uint32_t count)
{
    return ExecuteJobRun(job, 1, completedTag, count, nullptr);
}

int32_t JobQueue::ExecuteJobRun(JobInfo* first, uint32_t length, uint32_t completedTag, uint32_t count,
    TakenReadyJobs* taken)
{
    // `length` jobs of one group linked from `first` (the last link is not followed). This thread
    // owns them, and the group cannot complete before their common subtraction at the end. When
    // they were taken from a ready stack, `taken` holds them and what followed them: each job
    // leaves it as it starts, and the ones still in it may go back while a job waits.
    if ((first->m_Index & kJobClaimsIterations) != 0)
    {
        if (taken != nullptr)
        {
            JobInfo* last = first;
            for (uint32_t i = 1; i < length; ++i)
                last = JobLink(last);
            taken->m_First = JobLink(last);
            taken->m_Count -= length;
        }
        return RunClaimedIterations(first, length, count);
    }
    JobGroup* group = first->m_Group;
    JobQueue* owner = group->m_Queue;
    owner->m_QueuedJobs.fetch_sub(static_cast<int32_t>(length));

    JobInfo* job = first;
    uint32_t ran = 0;
    for (;;)
    {
        if (taken != nullptr)
        {
            taken->m_First = JobLink(job);
            --taken->m_Count;
        }
        if (ran == 0 && DependencyOrNull(group) != nullptr)
            WaitForDependency(group);
        void* function = job->m_Function;
        void* userData = job->m_UserData;
        const uint32_t index = job->m_Index;
        if ((index & kJobCallWithIndex) != 0)
            reinterpret_cast<JobForEachFunction>(function)(userData, index & kJobIndexMask);
        else
            reinterpret_cast<JobFunction>(function)(userData);
        ++ran;
        // An empty record with jobs of the run left means a wait inside gave them back.
        if (ran == length || (taken != nullptr && taken->m_Count == 0))
            break;
        job = JobLink(job);
    }
    const uint32_t givenBack = length - ran;
    if (givenBack != 0)
        owner->m_QueuedJobs.fetch_add(static_cast<int32_t>(givenBack));
    // Read before the subtraction: from then on the last job's thread may pool and reuse the group.
    const JobFunction completion = group->m_Completion;
    void* completionUserData = group->m_CompletionUserData;
    ReturnPooledJobChain(first, job);
    return FinishJobs(group, completion, completionUserData, completedTag, count - givenBack);
}

void JobQueue::ReturnTakenReadyJobs()
{
    // Every ExecuteReadyJobs empties this thread's records before it takes jobs of its own, so
    // only the innermost can hold any and the records outside an empty one are empty too.
    for (TakenReadyJobs* taken = t_TakenReadyJobs; taken != nullptr; taken = taken->m_Outer)
    {
        if (taken->m_Count == 0)
            break;
        JobInfo* last = taken->m_First;
        for (uint32_t i = 1; i < taken->m_Count; ++i)
            last = JobLink(last);
        taken->m_Queue->PushReady(taken->m_First, last, static_cast<int32_t>(taken->m_Count));
        taken->m_First = nullptr;
        taken->m_Count = 0;
    }
}

int32_t JobQueue::RunClaimedIterations(JobInfo* first, uint32_t length, uint32_t count)
{
    // The claiming jobs hold the group, so it is not reused under them however late they run;
    // one that comes after the last claim finds the counter spent and only lets go.
    JobGroup* group = first->m_Group;
    const JobForEachFunction function = reinterpret_cast<JobForEachFunction>(first->m_Function);
    void* userData = first->m_UserData;
    JobInfo* last = first;
    for (uint32_t i = 1; i < length; ++i)
        last = JobLink(last);
    const uint32_t iterations = group->m_Iterations;
    uint32_t ran = 0;
    uint32_t completedTag = 0;
    if (group->m_NextIteration.load(std::memory_order_relaxed) < iterations)
    {
        if (DependencyOrNull(group) != nullptr)
            WaitForDependency(group);
        JobQueue* owner = group->m_Queue;
        const uint32_t threads = static_cast<uint32_t>(owner->m_WorkerCount) + 1u;
        uint32_t run = 1;
        for (;;)
        {
            const uint32_t begin = group->m_NextIteration.fetch_add(run, std::memory_order_relaxed);
            if (begin >= iterations)
                break;
            const uint32_t end = iterations - begin < run ? iterations : begin + run;
            // With unfinished iterations claimed here the group is started and stays so until
            // this thread's subtraction, so the completed tag is one above the current one.
            if (ran == 0)
                completedTag = group->LoadTag() + 1;
            owner->m_QueuedJobs.fetch_sub(static_cast<int32_t>(end - begin));
            const uint64_t start = JobQueueCycles();
            for (uint32_t i = begin; i < end; ++i)
                function(userData, i);
            ran += end - begin;
            if (end == iterations)
                break;
            run = NextClaimRun(JobQueueCycles() - start, end - begin, iterations - end, threads);
        }
    }
    ReturnPooledJobChain(first, last);
    int32_t result = 0;
    if (ran != 0)
        result = FinishJobs(group, group->m_Completion, group->m_CompletionUserData, completedTag, ran);
    // A dequeuer's pending flag travels with the job it runs; it is not an iteration.
    if ((count & kJobGroupPendingFlag) != 0)
        ClearPendingFlag(group);
    ReleaseJobGroup(group, length);
    return result;
}

int32_t JobQueue::FinishJobs(JobGroup* group, JobFunction completion, void* completionUserData,
    uint32_t completedTag, uint32_t count)
{
    uint32_t remaining = group->m_Remaining.fetch_sub(count) - count;
    if ((remaining & ~kJobGroupPendingFlag) == 1 && completion != nullptr)
    {
        completion(completionUserData);
        remaining = group->m_Remaining.fetch_sub(1) - 1;
    }
    if ((remaining & ~kJobGroupPendingFlag) != 0)
        return 0;

    // Complete: the exchange makes every fence of this use done and hands over what waited.
    JobInfo* entry = static_cast<JobInfo*>(group->m_Jobs.Exchange(completedTag));
    JobInfo* readyFirst = nullptr;
    JobInfo* readyLast = nullptr;
    int32_t readyCount = 0;
    while (entry != nullptr)
    {
        JobInfo* next = JobLink(entry);
        if (entry->m_Function == WaiterFunction())
        {
            Semaphore* semaphore = static_cast<Semaphore*>(entry->m_UserData);
            ReturnPooledJobInfo(entry);
            semaphore->Signal();
        }
        else
        {
            if (readyLast != nullptr)
                SetJobLink(readyLast, entry);
            else
                readyFirst = entry;
            readyLast = entry;
            ++readyCount;
        }
        entry = next;
    }
    if (readyFirst != nullptr)
        PushReady(readyFirst, readyLast, readyCount);
    if (remaining == 0)
        ReleaseJobGroup(group, 1);
    return 1;
}

void JobQueue::WaitForDependency(JobGroup* group)
{
    JobGroup* dependency = group->m_Dependency;
    const uint32_t wanted = group->m_DependencyVersion;
    if (StartCreatedGroup(dependency, wanted))
        return;
    while (dependency->LoadTag() == wanted - 1)
    {
        if (ExecuteReadyJobs(1) == 0)
            JobQueueCpuPause();
    }
}

bool JobQueue::ExecuteReadyJob()
{
    return ExecuteReadyJobs(1) != 0;
}

uint32_t JobQueue::ExecuteReadyJobs(uint32_t maxJobs)
{
    // A thread here from inside a job is about to wait or help: what it took with that job and
    // has not started goes back first, since what it waits for may be among it.
    ReturnTakenReadyJobs();
    uint32_t count = 0;
    JobInfo* job = static_cast<JobInfo*>(m_ReadyJobs->PopChain(maxJobs, count));
    if (count == 0)
        return 0;
    const uint32_t takenCount = count;
    TakenReadyJobs taken{this, job, count, t_TakenReadyJobs};
    t_TakenReadyJobs = &taken;
    while (taken.m_Count > 0)
    {
        // Consecutive jobs of one group run as one run with one subtraction.
        job = taken.m_First;
        JobGroup* group = job->m_Group;
        JobInfo* runLast = job;
        uint32_t length = 1;
        while (length < taken.m_Count)
        {
            JobInfo* next = JobLink(runLast);
            if (next->m_Group != group)
                break;
            runLast = next;
            ++length;
        }
        if ((job->m_Index & kJobClaimsIterations) != 0 && length > 1 && !IsSpentClaimingJob(job))
        {
            // One claiming job per thread: the others go back for the threads that look next.
            // The pushed chain's last link is rewritten, so the first job links past it.
            JobInfo* after = length < taken.m_Count ? JobLink(runLast) : nullptr;
            PushReady(JobLink(job), runLast, static_cast<int32_t>(length - 1));
            SetJobLink(job, after);
            taken.m_Count -= length - 1;
            length = 1;
        }
        // A ready job's group is started and cannot complete before this run has finished, so
        // its tag is stable here and the completed tag is one above it (claiming jobs, which
        // may come late, read it themselves once they hold a claim). The run moves `taken` on.
        ExecuteJobRun(job, length, group->LoadTag() + 1, length, &taken);
    }
    t_TakenReadyJobs = taken.m_Outer;
    return takenCount;
}

uint32_t JobQueue::ExecuteReadyJobsTimed(uint32_t& batch)
{
    const uint64_t start = JobQueueCycles();
    const uint32_t ran = ExecuteReadyJobs(batch);
    if (ran != 0)
    {
        const uint64_t perJob = (JobQueueCycles() - start) / ran + 1;
        const uint64_t fits = kJobBatchCycles / perJob;
        batch = fits < 1 ? 1u : fits > kMaxJobBatch ? kMaxJobBatch : static_cast<uint32_t>(fits);
    }
    return ran;
}

bool JobQueue::ExecutePendingGroup()
{
    AtomicNode* node = m_PendingGroups->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = GroupOfNode(node);
    // The queue hands back another node carrying the group; it is the group's pool node now.
    group->m_Node = node;
    uint64_t tag = 0;
    JobInfo* head = static_cast<JobInfo*>(group->m_Jobs.Load(tag));
    if (head != nullptr && (tag & 1u) == 0)
        StartGroup(group, head, tag, 1u + kJobGroupPendingFlag, true);
    else
        ClearPendingFlag(group);
    return true;
}

JobGroup* JobQueue::TakeJobGroup()
{
    JobGroup* group = PopPooledJobGroup();
    if (group == nullptr)
    {
        ReclaimFinishedWork();
        group = PopPooledJobGroup();
    }
    if (group == nullptr)
    {
        GrowJobGroupPool();
        group = PopPooledJobGroup();
    }
    return group != nullptr ? group : AllocateJobGroup();
}

JobInfo* JobQueue::TakeJobChain(uint32_t maxCount, uint32_t& count)
{
    JobInfo* job = PopPooledJobChain(maxCount, count);
    if (job == nullptr)
    {
        ReclaimFinishedWork();
        job = PopPooledJobChain(maxCount, count);
    }
    if (job == nullptr)
    {
        GrowJobInfoPool();
        job = PopPooledJobChain(maxCount, count);
    }
    if (job != nullptr)
        return job;
    count = 1;
    return AllocateJobInfo();
}

void JobQueue::ReclaimFinishedWork()
{
    // Work that is over can still keep its records from the pools until a worker passes by: a
    // pending group that a waiting thread started and finished returns only when its node leaves
    // the pending queue, and a for-each group whose iterations are all claimed only when its
    // last claiming jobs have been popped from the ready stack. While the workers are busy or
    // off the processor such records pile up and a pool runs dry with nothing in flight. The
    // thread that found it dry takes them back itself before the pool grows, so scheduling that
    // waits for its work every frame stops allocating once warm. No job runs here. The first
    // pending group not yet started is started as a worker would start it, its jobs onto the
    // ready stack, which the workers look at before the pending queue, so it still runs before
    // the groups queued after it; that ends the look. A queue without running workers is left
    // alone: nothing there would take the jobs but a thread waiting for them through this queue.
    const bool workersTakeJobs = m_WorkerCount > 0 && m_QuitMode.load() == kQuitNone;
    for (uint32_t taken = 0; m_PendingGroups != nullptr && workersTakeJobs && taken < kMaxPendingReclaim; ++taken)
    {
        AtomicNode* node = m_PendingGroups->Dequeue();
        if (node == nullptr)
            break;
        JobGroup* group = GroupOfNode(node);
        group->m_Node = node;
        uint64_t tag = 0;
        JobInfo* head = static_cast<JobInfo*>(group->m_Jobs.Load(tag));
        if (head != nullptr && (tag & 1u) == 0)
        {
            StartGroup(group, head, tag, 1u + kJobGroupPendingFlag, false);
            break;
        }
        ClearPendingFlag(group);
    }
    if (m_ReadyJobs == nullptr)
        return;
    JobInfo* keptFirst = nullptr;
    JobInfo* keptLast = nullptr;
    int32_t kept = 0;
    for (JobInfo* job = static_cast<JobInfo*>(m_ReadyJobs->PopAll()); job != nullptr;)
    {
        JobInfo* next = JobLink(job);
        if (IsSpentClaimingJob(job))
        {
            JobGroup* group = job->m_Group;
            ReturnPooledJobInfo(job);
            ReleaseJobGroup(group, 1);
        }
        else
        {
            if (keptLast != nullptr)
                SetJobLink(keptLast, job);
            else
                keptFirst = job;
            keptLast = job;
            ++kept;
        }
        job = next;
    }
    if (keptFirst != nullptr)
        PushReady(keptFirst, keptLast, kept);
}

bool JobQueue::ExecuteOneJob()
{
    return ExecuteReadyJob() || ExecutePendingGroup();
}

bool JobQueue::StartCreatedGroup(JobGroup* group, uint32_t version)
{
    // A plain read first: most groups a thread waits for have started already, and the
    // consistent read of the list is a locked instruction.
    if (group->LoadTag() != version - 2)
        return false;
    uint64_t tag = 0;
    JobInfo* head = static_cast<JobInfo*>(group->m_Jobs.Load(tag));
    // A created group without jobs (a queue's default dependency) has nothing to start.
    return VersionOfTag(tag) == version - 2 && head != nullptr && StartGroup(group, head, tag, 1, true) > 0;
}

bool JobQueue::AddWaiter(JobGroup* group, uint32_t version, void* semaphore)
{
    // The add checks the tag again in its swap; this read only saves taking an entry in vain.
    const uint64_t tag = group->m_Jobs.LoadTag();
    if (VersionOfTag(tag) != version - 1)
        return false;
    uint32_t taken = 0;
    JobInfo* entry = TakeJobChain(1, taken);
    if (entry == nullptr)
        return false;
    entry->m_Function = WaiterFunction();
    entry->m_UserData = semaphore;
    entry->m_Index = 0;
    entry->m_Group = nullptr;
    if (group->m_Jobs.AddIfTag(entry, entry, tag))
        return true;
    ReturnPooledJobInfo(entry);
    return false;
}

void JobQueue::WaitForJobGroup(JobGroup* group, uint32_t version)
{
    if (group == nullptr || StartCreatedGroup(group, version))
        return;
    const bool mainThread = CurrentThread::IsMainThread();
    // Made at the first wait rather than at the first sleep, which may come long after warm-up.
    Semaphore* semaphore = mainThread ? CurrentThreadWaitSemaphore() : nullptr;
    uint32_t batch = 1;
    while (group->LoadTag() == version - 1)
    {
        if (ExecuteReadyJobsTimed(batch) != 0)
            continue;
        if (mainThread)
        {
            // The last jobs of a group often finish within microseconds: sooner than a sleep
            // and a wake-up would take.
            if (SpinAWhileFor([&] { return group->LoadTag() != version - 1 || !m_ReadyJobs->IsEmpty(); }))
                continue;
            if (semaphore != nullptr && AddWaiter(group, version, semaphore))
                semaphore->WaitForSignal();
            else if (semaphore == nullptr)
                JobQueueCpuPause();
        }
        else
        {
            JobQueueCpuPause();
        }
    }
}

bool JobQueue::IsGroupDone(const JobGroup* group, uint32_t version)
{
    if (group == nullptr)
        return true;
    const uint32_t tag = group->LoadTag();
    return tag != version - 2 && tag != version - 1;
}

int32_t JobQueue::GetQueuedJobCount() const
{
    return m_QueuedJobs.load();
}

void* JobQueue::WorkerLoop(void* queueData)
{
    JobQueue* queue = static_cast<JobQueue*>(queueData);
    queue->m_ActiveWorkers.fetch_add(1);
    uint32_t batch = 1;
    for (;;)
    {
        // The mode is read before looking for work: a queue told to stop when idle leaves only
        // after a search that began after the request, so work handed over before it is not lost.
        const QuitMode quitMode = queue->m_QuitMode.load();
        if (quitMode == kQuitNow)
            break;
        if (queue->ExecuteReadyJobsTimed(batch) != 0 || queue->ExecutePendingGroup())
            continue;
        if (quitMode == kQuitWhenIdle)
            break;
        if (queue->SpinForWork())
            continue;
        // Jobs that wait for a dependency or for an enqueue in flight are handed over later with
        // a wake-up, so a worker that sees nothing sleeps. It counts itself out before its last
        // look (see WakeWorkers).
        queue->m_ActiveWorkers.fetch_sub(1);
        if (!queue->HasVisibleWork())
            queue->m_Semaphore->Wait();
        queue->m_ActiveWorkers.fetch_add(1);
    }
    queue->m_ActiveWorkers.fetch_sub(1);
    return nullptr;
}

void JobQueue::Shutdown(QuitMode mode)
{
    // kQuitNone would pass the exchange below and then join workers that were never told to stop.
    QUELT_ASSERT(mode != kQuitNone, "Shutdown needs kQuitNow or kQuitWhenIdle");
    QuitMode running = kQuitNone;
    if (!m_QuitMode.compare_exchange_strong(running, mode))
        return;
    if (m_WorkerCount > 0)
        m_Semaphore->Signal(m_WorkerCount);
    if (m_Threads == nullptr)
        return;
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].WaitForExit(true);
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].~Thread();
    FreeMemory(m_Threads, kMemJobScheduler);
    m_Threads = nullptr;
}

void JobQueue::ReleaseContainers()
{
    // Kept until the queue is deleted rather than freed by Shutdown: between the engine's stop
    // and clean-up steps other threads may still wait on this queue's fences and help with its
    // ready jobs.
    if (m_DefaultDependency != nullptr)
        ReturnPooledJobGroup(m_DefaultDependency);
    m_DefaultDependency = nullptr;
    if (m_PendingGroups != nullptr)
    {
        ReleaseLeftoverPendingGroups();
        g_RetiredPendingNodes.Push(DestroyAtomicQueueKeepingDummy(m_PendingGroups, kMemThread));
    }
    m_PendingGroups = nullptr;
    if (m_ReadyJobs != nullptr)
    {
        ReleaseLeftoverReadyJobs();
        DestroyAtomicStack(m_ReadyJobs);
    }
    m_ReadyJobs = nullptr;
    // The pools are shared: only the last queue may free what rests in them.
    if (g_LiveJobQueueCount.fetch_sub(1) == 1)
        FreeJobPools();
}

const Thread* JobQueue::GetWorker(int32_t index) const
{
    if (m_Threads == nullptr || index < 0 || index >= m_WorkerCount)
        return nullptr;
    return &m_Threads[index];
}

void JobQueue::ReleaseLeftoverPendingGroups()
{
    // A stop that does not drain leaves nodes here that no worker will take. A group that some
    // waiting thread started still owes only the pending flag, which the dequeuing worker would
    // have cleared; a group nobody started is dropped: its jobs go back to the pool and its use
    // is marked over, so its fences and its dependents do not wait for work that will never run.
    for (AtomicNode* node = m_PendingGroups->Dequeue(); node != nullptr; node = m_PendingGroups->Dequeue())
    {
        JobGroup* group = GroupOfNode(node);
        group->m_Node = node;
        uint64_t tag = 0;
        JobInfo* head = static_cast<JobInfo*>(group->m_Jobs.Load(tag));
        if (head == nullptr || (tag & 1u) != 0 || group->m_Jobs.TakeIfTag(head, tag) != head)
        {
            ClearPendingFlag(group);
            continue;
        }
        for (JobInfo* job = head; job != nullptr;)
        {
            JobInfo* next = JobLink(job);
            ReturnPooledJobInfo(job);
            job = next;
        }
        group->m_Jobs.Exchange(tag + 2);
        ReturnPooledJobGroup(group);
    }
}

void JobQueue::ReleaseLeftoverReadyJobs()
{
    // Claiming jobs outlive their group's last iteration on the ready stack until someone pops
    // them and lets go of the group; a stop that does not drain leaves them here with their
    // holds, and the finished group would never go back to the pool. Those go back now. Any
    // other job still owes work that will not run and is dropped with the stack.
    for (AtomicNode* node = m_ReadyJobs->PopAll(); node != nullptr;)
    {
        JobInfo* job = static_cast<JobInfo*>(node);
        node = JobLink(job);
        if (!IsSpentClaimingJob(job))
            continue;
        JobGroup* group = job->m_Group;
        ReturnPooledJobInfo(job);
        ReleaseJobGroup(group, 1);
    }
}

void JobQueue::SetThreadPriority(int32_t level)
{
    for (int32_t i = 0; m_Threads != nullptr && i < m_WorkerCount; ++i)
        m_Threads[i].SetPriority(static_cast<ThreadPriority>(level));
}

int32_t ClampJobQueueWorkerCount(int32_t requested, int32_t usableProcessors)
{
    int32_t count = requested;
    if (requested == -1)
        count = (usableProcessors < 1 ? 1 : usableProcessors) - 1;
    if (count < 1)
        count = 1;
    if (count > kMaxJobWorkers)
        count = kMaxJobWorkers;
    return count;
}

void CreateJobQueue(const char* groupName, const char* threadName, int32_t workerCount)
{
    if (g_GlobalJobQueue != nullptr)
    {
        ReportError("CreateJobQueue: the job queue exists already");
        return;
    }
    const int32_t count = ClampJobQueueWorkerCount(workerCount, GetUsableProcessorCount());
    void* memory = AllocateMemory(sizeof(JobQueue), alignof(JobQueue), kMemJobScheduler, kAllocateOptionNone,
        __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    g_GlobalJobQueue = new (memory) JobQueue(count, kGlobalWorkerTempAllocatorSize, -1, 0, groupName, threadName);
}

void DestroyJobQueue()
{
    JobQueue* queue = g_GlobalJobQueue;
    if (queue == nullptr)
        return;
    queue->Shutdown(JobQueue::kQuitNow);
    g_GlobalJobQueue = nullptr;
    queue->~JobQueue();
    FreeMemory(queue, kMemJobScheduler);
}

JobQueue* GetJobQueue()
{
    return g_GlobalJobQueue;
}

bool IsJobQueueCreated()
{
    return g_GlobalJobQueue != nullptr;
}

int32_t GetJobQueueWorkerCount()
{
    return g_GlobalJobQueue != nullptr ? g_GlobalJobQueue->GetWorkerCount() : 0;
}
