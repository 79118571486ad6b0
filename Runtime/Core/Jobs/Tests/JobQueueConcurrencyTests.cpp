#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobGroup.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Jobs/Tests/CountJob.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Memory/Allocation.h"

// Random dependency chains on private queues of 1, 2 and 8 workers, scheduled from the main
// thread (which sleeps while it waits) and from a second thread (which spins and helps). Groups
// of up to 8 iterations run one job per iteration on 8 workers; beyond one iteration per thread
// the iterations are shared out through claiming jobs, some of which come after the last claim
// while the group is about to be reused.

namespace
{
#if defined(QUELT_TSAN)
constexpr int kStressGroups = 150;
constexpr int kClaimStressGroups = 60;
#else
constexpr int kStressGroups = 3000;
constexpr int kClaimStressGroups = 600;
#endif
constexpr uint32_t kMaxIterations = 8;
constexpr uint32_t kMaxClaimedIterations = 256;

struct StressGroup
{
    std::atomic<int32_t> runs[kMaxClaimedIterations] = {};
    std::atomic<int32_t> combines{0};
    std::atomic<int32_t> done{0};
    StressGroup* dependency = nullptr;
    uint32_t iterations = 0;
    std::atomic<int32_t> orderViolations{0};
};

void StressIteration(void* data, uint32_t index)
{
    StressGroup* group = static_cast<StressGroup*>(data);
    if (group->dependency != nullptr && group->dependency->done.load() == 0)
        group->orderViolations.fetch_add(1);
    group->runs[index].fetch_add(1);
}

void StressCombine(void* data)
{
    StressGroup* group = static_cast<StressGroup*>(data);
    for (uint32_t i = 0; i < group->iterations; ++i)
    {
        if (group->runs[i].load() != 1)
            group->orderViolations.fetch_add(1);
    }
    group->combines.fetch_add(1);
    group->done.store(1);
}

// Schedules `count` groups, each after a random earlier one (or none), and waits for some fences
// along the way so that groups are reused while older fences are still held.
void RunStressChains(JobQueue& queue, StressGroup* groups, JobFence* fences, int count, uint32_t seed,
    uint32_t maxIterations)
{
    std::mt19937 random(seed);
    for (int i = 0; i < count; ++i)
    {
        StressGroup& group = groups[i];
        group.iterations = 1 + random() % maxIterations;
        JobFence dependsOn;
        if (i > 0 && random() % 4 != 0)
        {
            const int dependency = i - 1 - static_cast<int>(random() % (i < 16 ? i : 16));
            group.dependency = &groups[dependency];
            dependsOn = fences[dependency];
        }
        const uint32_t mode = random() % 2 == 0 ? kJobScheduleDefault : kJobScheduleReadyAtOnce;
        fences[i] = queue.ScheduleForEachGroup(&StressIteration, &group, group.iterations, &StressCombine, dependsOn, mode);
        if (random() % 8 == 0)
        {
            const int waited = static_cast<int>(random() % (i + 1));
            queue.WaitForJobGroup(fences[waited].m_Group, fences[waited].m_Version);
            EXPECT_TRUE(JobQueue::IsGroupDone(fences[waited].m_Group, fences[waited].m_Version));
        }
    }
    for (int i = 0; i < count; ++i)
        queue.WaitForJobGroup(fences[i].m_Group, fences[i].m_Version);
}

void CheckStressGroups(const StressGroup* groups, const JobFence* fences, int count)
{
    int failures = 0;
    for (int i = 0; i < count && failures < 5; ++i)
    {
        const StressGroup& group = groups[i];
        bool ok = group.combines.load() == 1 && group.orderViolations.load() == 0 &&
            JobQueue::IsGroupDone(fences[i].m_Group, fences[i].m_Version);
        for (uint32_t j = 0; j < group.iterations; ++j)
            ok = ok && group.runs[j].load() == 1;
        if (!ok)
        {
            ++failures;
            ADD_FAILURE() << "group " << i << ": combines " << group.combines.load() << ", violations "
                          << group.orderViolations.load();
        }
    }
}

std::chrono::nanoseconds ProcessCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
} // namespace

TEST(JobQueueConcurrency, RandomDependencyChainsRunEveryJobExactlyOnce)
{
    struct Row
    {
        const char* name;
        int groups;
        uint32_t maxIterations;
    };
    const Row rows[] = {
        {"groups of up to 8 iterations", kStressGroups, kMaxIterations},
        {"groups of up to 256 iterations", kClaimStressGroups, kMaxClaimedIterations},
    };
    for (const Row& row : rows)
    {
        for (const int32_t workers : {1, 2, 8})
        {
            SCOPED_TRACE(testing::Message() << row.name << ", " << workers << " workers");
            JobQueue queue(workers, 65536, -1, 0, "Stress Jobs", "Stress Worker");
            const int count = row.groups;
            std::vector<StressGroup> mainGroups(count);
            std::vector<StressGroup> otherGroups(count);
            std::vector<JobFence> mainFences(count);
            std::vector<JobFence> otherFences(count);
            std::thread other([&] {
                RunStressChains(queue, otherGroups.data(), otherFences.data(), count, 7u + workers, row.maxIterations);
            });
            RunStressChains(queue, mainGroups.data(), mainFences.data(), count, 1u + workers, row.maxIterations);
            other.join();
            CheckStressGroups(mainGroups.data(), mainFences.data(), count);
            CheckStressGroups(otherGroups.data(), otherFences.data(), count);
            // Every fence stays done although its group has since served later uses.
            queue.Shutdown(JobQueue::kQuitWhenIdle);
        }
    }
}

// Each round starts on empty pools (its queue is the only one and frees them at the end), so the
// groups handed over from two threads come from newly made pool nodes while six workers keep
// taking from the pending queue. Groups alternate between pending and ready-at-once: the node of
// a ready group goes back to the pool without passing through the queue, still holding the words
// it was made with. A worker whose view of the queue's head went stale follows the link of a node
// that has meanwhile moved on into the pool, and reads the words of the pool node behind it
// before its swap fails: unless that link was stored with release, the worker's read is not
// ordered after the node was made, and the race detector reports it against the making.
TEST(JobQueueConcurrency, PendingGroupsOnNewPoolNodesRunOnceWhileWorkersTakeFromTheQueue)
{
#if defined(QUELT_TSAN)
    constexpr int kRounds = 120;
#else
    constexpr int kRounds = 200;
#endif
    constexpr int kGroupsPerThread = 64;
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        JobQueue queue(6, 65536, -1, 0, "Pool Jobs", "Pool Worker");
        std::atomic<int32_t> runs[2][kGroupsPerThread] = {};
        JobFence fences[2][kGroupsPerThread];
        auto submit = [&](int side) {
            for (int i = 0; i < kGroupsPerThread; ++i)
                fences[side][i] = queue.ScheduleGroup(&CountJob, &runs[side][i], JobFence(),
                    i % 2 == 0 ? kJobScheduleDefault : kJobScheduleReadyAtOnce);
            for (int i = 0; i < kGroupsPerThread; ++i)
                queue.WaitForJobGroup(fences[side][i].m_Group, fences[side][i].m_Version);
        };
        std::thread other(submit, 1);
        submit(0);
        other.join();
        int wrong = 0;
        for (int side = 0; side < 2; ++side)
        {
            for (int i = 0; i < kGroupsPerThread; ++i)
                wrong += runs[side][i].load() != 1 ? 1 : 0;
        }
        ASSERT_EQ(wrong, 0) << "groups that did not run exactly once";
    }
}

TEST(JobQueueConcurrency, QuitWhenIdleDrainsChainsQueuedBeforeShutdown)
{
    for (const int32_t workers : {1, 2, 8})
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        JobQueue queue(workers, 65536, -1, 0, "Stress Jobs", "Stress Worker");
        const int count = kStressGroups / 2;
        std::vector<StressGroup> groups(count);
        std::vector<JobFence> fences(count);
        std::mt19937 random(42u + workers);
        for (int i = 0; i < count; ++i)
        {
            groups[i].iterations = 1 + random() % kMaxIterations;
            JobFence dependsOn;
            if (i > 0)
            {
                groups[i].dependency = &groups[i - 1];
                dependsOn = fences[i - 1];
            }
            fences[i] = queue.ScheduleForEachGroup(&StressIteration, &groups[i], groups[i].iterations, &StressCombine,
                dependsOn, kJobScheduleDefault);
        }
        queue.Shutdown(JobQueue::kQuitWhenIdle);
        CheckStressGroups(groups.data(), fences.data(), count);
    }
}

TEST(JobQueueConcurrency, IdleWorkersSleepAndWakeForWorkHandedOverLater)
{
    using namespace std::chrono_literals;
    JobQueue queue(4, 65536, -1, 0, "Stress Jobs", "Stress Worker");
    std::atomic<int32_t> counter{0};
    // Long enough for every worker to stop looking and go to sleep; then the process must be
    // nearly idle (four spinning workers would use four times the interval).
    std::this_thread::sleep_for(50ms);
    const std::chrono::nanoseconds before = ProcessCpuTime();
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(ProcessCpuTime() - before, 50ms) << "idle workers keep the processor busy";

    // Each job arrives while the workers sleep or are on their way to it, and must run without
    // the submitter's help: a lost wake-up leaves it queued.
    int32_t expected = 0;
    for (int round = 0; round < 100; ++round)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (round % 8)));
        const int32_t jobs = 1 + round % 3;
        for (int32_t i = 0; i < jobs; ++i)
            queue.ScheduleGroup(&CountJob, &counter, JobFence(), round % 2 == 0 ? kJobScheduleDefault : kJobScheduleReadyAtOnce);
        expected += jobs;
        ASSERT_TRUE(PollUntil([&] { return counter.load() == expected; })) << "round " << round;
    }
    queue.Shutdown(JobQueue::kQuitWhenIdle);
}

namespace
{
// A job of the global queue that waits, inside its run, for a job of a private queue.
struct NestedPrivateWait
{
    JobFence privateFence;
    std::atomic<int32_t>* counter = nullptr;
};

void WaitForPrivateJob(void* data)
{
    NestedPrivateWait& wait = *static_cast<NestedPrivateWait*>(data);
    SyncFence(wait.privateFence);
    wait.counter->fetch_add(100);
}
} // namespace

// A private queue's groups depend on that queue's "no dependency" group. Waiting through the
// global queue starts and runs such a group when its own workers have not: it must be seen as
// free to run, not as waiting for an empty group (which, once taken for a dependency, was run as
// a job without a function). A queue without workers leaves every pending group to the waiter.
// A group whose dependency is another queue's default group must not start that empty group.
TEST(JobQueueConcurrency, FencesOfAPrivateQueueAreWaitedForThroughTheGlobalQueue)
{
    ASSERT_FALSE(IsJobQueueCreated());
    CreateJobQueue("Global Test Jobs", "Global Test Worker", 3);
    for (const int32_t workers : {0, 1})
    {
        SCOPED_TRACE(testing::Message() << workers << " private workers");
        JobQueue queue(workers, 65536, -1, 0, "Private Jobs", "Private Worker");
        std::atomic<int32_t> counter{0};
        int32_t expected = 0;
        for (int round = 0; round < 50; ++round)
        {
            // From the main thread: the private job alone, then one behind another of its queue.
            JobFence first = queue.ScheduleGroup(&CountJob, &counter, queue.GetDefaultDependency(), kJobScheduleDefault);
            JobFence second = queue.ScheduleGroup(&CountJob, &counter, first, kJobScheduleDefault);
            // Another queue's "no dependency" group, which never starts, counts as no dependency too.
            JobFence third = queue.ScheduleGroup(&CountJob, &counter, GetJobQueue()->GetDefaultDependency(), kJobScheduleDefault);
            SyncFence(second);
            SyncFence(first);
            SyncFence(third);
            expected += 3;
            ASSERT_EQ(counter.load(), expected) << "round " << round;

            // From a thread running a job of the global queue.
            NestedPrivateWait nested;
            nested.counter = &counter;
            nested.privateFence = queue.ScheduleGroup(&CountJob, &counter, queue.GetDefaultDependency(), kJobScheduleDefault);
            JobFence outer;
            ScheduleJob(outer, &WaitForPrivateJob, &nested);
            SyncFence(outer);
            expected += 101;
            ASSERT_EQ(counter.load(), expected) << "round " << round;
        }
        queue.Shutdown(JobQueue::kQuitWhenIdle);
    }
    DestroyJobQueue();
}

namespace
{
// A job that waits or helps from inside its run, on a queue without workers: only the waiting
// thread runs anything, so what it took from the ready stack together with that job is seen by
// no one else.
struct TakenTogether
{
    JobQueue* queue = nullptr;
    JobFence awaited;
    std::atomic<int32_t> siblingRan{0};
    std::atomic<int32_t> waitEnded{0};
};

void WaitForTheAwaitedGroup(void* data)
{
    TakenTogether& together = *static_cast<TakenTogether*>(data);
    together.queue->WaitForJobGroup(together.awaited.m_Group, together.awaited.m_Version);
}

void MarkSiblingRan(void* data)
{
    static_cast<TakenTogether*>(data)->siblingRan.store(1);
}

void HelpUntilTheSiblingRan(void* data)
{
    TakenTogether& together = *static_cast<TakenTogether*>(data);
    while (together.siblingRan.load() == 0)
    {
        if (!together.queue->ExecuteOneJob())
            std::this_thread::yield();
    }
}

// Hands over the work whose first job waits for the rest and returns the fence to wait for.
using TakenTogetherSetup = JobFence (*)(JobQueue& queue, TakenTogether& together);

JobFence ScheduleAWaitForAnotherGroup(JobQueue& queue, TakenTogether& together)
{
    together.awaited = queue.ScheduleGroup(&MarkSiblingRan, &together, JobFence(), kJobScheduleReadyAtOnce);
    return queue.ScheduleGroup(&WaitForTheAwaitedGroup, &together, JobFence(), kJobScheduleReadyAtOnce);
}

JobFence ScheduleAHelperBesideItsSibling(JobQueue& queue, TakenTogether& together)
{
    JobGroup* group = queue.CreateJobGroup(2, nullptr, 0);
    if (group == nullptr)
        return JobFence();
    JobInfo* helper = group->FirstJob();
    helper->m_Function = reinterpret_cast<void*>(&HelpUntilTheSiblingRan);
    helper->m_UserData = &together;
    JobInfo* sibling = static_cast<JobInfo*>(helper->m_Next);
    sibling->m_Function = reinterpret_cast<void*>(&MarkSiblingRan);
    sibling->m_UserData = &together;
    return queue.SubmitGroup(group, kJobScheduleReadyAtOnce);
}
} // namespace

// A thread that waits for a group takes several ready jobs in one swap once the first ones ran
// quickly. When one of them waits in turn (a fence list's closing job, a job syncing a fence) for
// a job taken with it, that job must go back to the stack rather than wait in the taker's hands:
// here the awaited job lies right under the waiting one, behind one quick job. The waits run on a
// second thread, so a hang is reported (and that thread and its queue are left behind).
TEST(JobQueueConcurrency, AJobWaitingInsideARunGivesBackTheJobsTakenWithIt)
{
    struct Row
    {
        const char* name;
        TakenTogetherSetup setup;
    };
    const Row rows[] = {
        {"a job waiting for another group's job", &ScheduleAWaitForAnotherGroup},
        {"a job helping until a job of its own group ran", &ScheduleAHelperBesideItsSibling},
    };
    for (const Row& row : rows)
    {
        for (int round = 0; round < 10; ++round)
        {
            SCOPED_TRACE(testing::Message() << row.name << ", round " << round);
            auto queue = std::make_unique<JobQueue>(0, 65536, -1, 0, "Taken Jobs", "Taken Worker");
            auto together = std::make_unique<TakenTogether>();
            together->queue = queue.get();
            std::atomic<int32_t> quick{0};
            const JobFence waited = row.setup(*queue, *together);
            ASSERT_FALSE(waited.IsEmpty());
            // Taken alone; its short run lets the next take hold several jobs.
            queue->ScheduleGroup(&CountJob, &quick, JobFence(), kJobScheduleReadyAtOnce);
            std::thread waiter([shared = together.get(), waited] {
                shared->queue->WaitForJobGroup(waited.m_Group, waited.m_Version);
                shared->waitEnded.store(1);
            });
            if (!PollUntil([&] { return together->waitEnded.load() != 0; }))
            {
                waiter.detach();
                (void)queue.release();
                (void)together.release();
                FAIL() << "the waiting job never got the job it waits for";
            }
            waiter.join();
            EXPECT_EQ(together->siblingRan.load(), 1);
            EXPECT_EQ(quick.load(), 1);
            EXPECT_EQ(queue->GetQueuedJobCount(), 0);
        }
    }
}

namespace
{
std::atomic<int64_t> g_JobFrameAllocations{0};

void CountJobFrameAllocation(size_t, MemLabelIdentifier)
{
    g_JobFrameAllocations.fetch_add(1, std::memory_order_relaxed);
}

struct JobFrame
{
    JobQueue* queue = nullptr;
    std::atomic<int32_t> runs{0};
    std::atomic<int32_t> released{0};
};

void CountFrameIteration(void* data, uint32_t)
{
    static_cast<JobFrame*>(data)->runs.fetch_add(1);
}

void OccupyWorkerUntilReleased(void* data, uint32_t)
{
    while (static_cast<JobFrame*>(data)->released.load() == 0)
        std::this_thread::yield();
}

void WaitForFrameJobs(JobQueue& queue, const JobFence& fence)
{
    queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
}

constexpr int32_t kJobFramePendingJobs = 8;
constexpr int32_t kJobFrameBatches = 6;
constexpr uint32_t kJobFrameBatchIterations = 200;
constexpr uint32_t kJobFrameWriteBackJobs = 16;
constexpr int32_t kJobFrameRuns =
    kJobFramePendingJobs + kJobFrameBatches * int32_t(kJobFrameBatchIterations) + int32_t(kJobFrameWriteBackJobs);

// A frame shaped as the navigation's: single pending jobs waited in turn (the transform-change
// batches), six for-each batches of many iterations each waited before the next (the crowd's),
// and one of 16 (the write-back). With `occupied` the workers first get a job each that keeps
// them busy until the frame's own work is done, as workers off the processor would be: the
// waiting thread then runs everything, and what the workers would have taken back stays behind.
// False when the workers never took their jobs.
bool RunJobFrame(JobFrame& frame, bool occupied)
{
    JobQueue& queue = *frame.queue;
    JobFence occupiers;
    if (occupied)
    {
        frame.released.store(0);
        occupiers = queue.ScheduleForEachGroup(&OccupyWorkerUntilReleased, &frame, uint32_t(queue.GetWorkerCount()),
            nullptr, JobFence(), kJobScheduleReadyAtOnce);
        // None may be left for this thread, which would run it while it helps, and wait forever.
        if (!PollUntil([&] { return queue.GetQueuedJobCount() == 0; }))
            return false;
    }
    for (int32_t i = 0; i < kJobFramePendingJobs; ++i)
        WaitForFrameJobs(queue, queue.ScheduleGroup(&CountJob, &frame.runs, JobFence(), kJobScheduleDefault));
    for (int32_t i = 0; i < kJobFrameBatches; ++i)
        WaitForFrameJobs(queue, queue.ScheduleForEachGroup(&CountFrameIteration, &frame, kJobFrameBatchIterations, nullptr,
                                    JobFence(), kJobScheduleReadyAtOnce));
    WaitForFrameJobs(queue, queue.ScheduleForEachGroup(&CountFrameIteration, &frame, kJobFrameWriteBackJobs, nullptr,
                                JobFence(), kJobScheduleReadyAtOnce));
    frame.released.store(1);
    WaitForFrameJobs(queue, occupiers);
    return true;
}
} // namespace

// Frames that wait for all their jobs allocate nothing once the pools are warm, however late the
// workers come by: groups a waiting thread ran while their nodes still sat in the pending queue,
// and spent claiming jobs left on the ready stack, go back to the pools before they grow.
TEST(JobQueueConcurrency, SteadyFramesOfJobsAllocateNothingOnceThePoolsAreWarm)
{
#if defined(QUELT_TSAN)
    constexpr int kWarmFrames = 20;
    constexpr int kCountedFrames = 60;
#else
    constexpr int kWarmFrames = 50;
    constexpr int kCountedFrames = 500;
#endif
    struct Row
    {
        int32_t workers;
        bool occupied;
    };
    for (const Row& row : {Row{3, false}, Row{3, true}, Row{1, true}})
    {
        SCOPED_TRACE(testing::Message() << row.workers << " workers" << (row.occupied ? ", kept busy" : ""));
        JobQueue queue(row.workers, 65536, -1, 0, "Frame Jobs", "Frame Worker");
        JobFrame frame;
        frame.queue = &queue;
        for (int i = 0; i < kWarmFrames; ++i)
            ASSERT_TRUE(RunJobFrame(frame, row.occupied));
        g_JobFrameAllocations.store(0);
        SetAllocationCountHook(&CountJobFrameAllocation);
        bool tookTheirJobs = true;
        for (int i = 0; i < kCountedFrames && tookTheirJobs; ++i)
            tookTheirJobs = RunJobFrame(frame, row.occupied);
        SetAllocationCountHook(nullptr);
        ASSERT_TRUE(tookTheirJobs) << "the workers never took their jobs";
        EXPECT_EQ(g_JobFrameAllocations.load(), 0);
        EXPECT_EQ(frame.runs.load(), (kWarmFrames + kCountedFrames) * kJobFrameRuns);
        queue.Shutdown(JobQueue::kQuitWhenIdle);
    }
}
