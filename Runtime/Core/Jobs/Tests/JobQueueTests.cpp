#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Runtime/Core/Jobs/JobGroup.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Tests/CountJob.h"
#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
// A private queue for one test. Zero workers make the order of events deterministic: only the
// waiting thread runs jobs.
struct TestJobQueue
{
    explicit TestJobQueue(int32_t workers) : queue(workers, 65536, -1, 0, "Test Jobs", "Test Worker") {}
    // Groups that a waiter started while their node still sat in the pending queue are pooled by
    // whoever dequeues them; do that here so no group is left behind.
    ~TestJobQueue()
    {
        while (queue.ExecuteOneJob())
        {
        }
    }
    JobQueue queue;
};

struct OrderLog
{
    std::atomic<int32_t> next{0};
    int32_t order[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

struct OrderedJob
{
    OrderLog* log;
    int32_t id;
};

void RecordOrderJob(void* data)
{
    OrderedJob* job = static_cast<OrderedJob*>(data);
    job->log->order[job->id] = job->log->next.fetch_add(1);
}

// Schedules `count` one-job groups on `keeper` (a queue without workers) so that all are held at
// once, and waits for them: the shared pools then hold at least that many groups and jobs, and a
// test that takes no more finds every one it gives back in the counts returned.
JobPoolCounts WarmJobPools(JobQueue& keeper, int32_t count)
{
    QUELT_ASSERT(count <= 8, "a warm-up holds at most eight groups");
    std::atomic<int32_t> ran{0};
    JobFence fences[8];
    for (int32_t i = 0; i < count; ++i)
        fences[i] = keeper.ScheduleGroup(&CountJob, &ran, JobFence(), kJobScheduleReadyAtOnce);
    for (int32_t i = 0; i < count; ++i)
        keeper.WaitForJobGroup(fences[i].m_Group, fences[i].m_Version);
    EXPECT_EQ(count, ran.load());
    return CountJobPools();
}

// Checks that the shared pools hold what they held when `before` was counted.
void ExpectPoolsBalance(const JobPoolCounts& before)
{
    const JobPoolCounts after = CountJobPools();
    EXPECT_EQ(before.m_Groups, after.m_Groups) << "groups in the pool";
    EXPECT_EQ(before.m_Jobs, after.m_Jobs) << "jobs in the pool";
}

// A job that keeps the worker running it until its queue is told to stop now, so that the
// worker's next check sees the stop and leaves the rest queued.
struct WorkerHold
{
    JobQueue* queue;
    std::atomic<int32_t> started{0};
    std::atomic<int32_t> finished{0};
};

void HoldWorkerUntilQuitNow(WorkerHold& hold)
{
    hold.queue->ScheduleGroup(
        [](void* user) {
            WorkerHold* h = static_cast<WorkerHold*>(user);
            h->started.store(1);
            while (h->queue->GetQuitMode() != JobQueue::kQuitNow)
                std::this_thread::yield();
            h->finished.store(1);
        },
        &hold, JobFence(), kJobScheduleReadyAtOnce);
    while (hold.started.load() == 0)
        std::this_thread::yield();
}

JobFence CreateUnsubmittedGroup(JobQueue& queue, OrderedJob* job, const JobFence& dependsOn)
{
    JobGroup* group = queue.CreateJobGroup(1, dependsOn.m_Group, dependsOn.m_Version);
    JobInfo* info = group->FirstJob();
    info->m_Function = reinterpret_cast<void*>(&RecordOrderJob);
    info->m_UserData = job;
    return JobFence{group, group->LoadTag() + 2};
}
} // namespace

TEST(JobQueue, WaitingOnAnEmptyFenceReturnsAtOnce)
{
    TestJobQueue test(0);
    test.queue.WaitForJobGroup(nullptr, 0);
    EXPECT_TRUE(JobQueue::IsGroupDone(nullptr, 0));
}

TEST(JobQueue, AFenceOfAReusedGroupIsDone)
{
    TestJobQueue test(0);
    std::atomic<int32_t> counter{0};
    // Ready at once: the group goes back to the pool as soon as its job has run (a pending
    // group would wait for its node to be dequeued first).
    const JobFence first = test.queue.ScheduleGroup(&CountJob, &counter, JobFence(), kJobScheduleReadyAtOnce);
    EXPECT_FALSE(JobQueue::IsGroupDone(first.m_Group, first.m_Version));
    test.queue.WaitForJobGroup(first.m_Group, first.m_Version);
    EXPECT_EQ(1, counter.load());

    // The pool is last in, first out, so the next group is the same one at the next version.
    const JobFence second = test.queue.ScheduleGroup(&CountJob, &counter, JobFence(), kJobScheduleReadyAtOnce);
    ASSERT_EQ(first.m_Group, second.m_Group);
    EXPECT_EQ(first.m_Version + 2, second.m_Version);
    EXPECT_TRUE(JobQueue::IsGroupDone(first.m_Group, first.m_Version));
    EXPECT_FALSE(JobQueue::IsGroupDone(second.m_Group, second.m_Version));
    test.queue.WaitForJobGroup(first.m_Group, first.m_Version);
    EXPECT_EQ(1, counter.load()) << "waiting on the stale fence must not run the new use";
    test.queue.WaitForJobGroup(second.m_Group, second.m_Version);
    EXPECT_EQ(2, counter.load());
}

TEST(JobQueue, AWaitingThreadRunsTheJobsWhenNoWorkerTakesThem)
{
    struct Row
    {
        const char* name;
        uint32_t mode;
        bool fromMainThread;
    };
    const Row rows[] = {
        {"pending, main thread (sleeps when nothing is ready)", kJobScheduleDefault, true},
        {"ready at once, main thread", kJobScheduleReadyAtOnce, true},
        {"pending, other thread (spins)", kJobScheduleDefault, false},
        {"ready at once, other thread", kJobScheduleReadyAtOnce, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TestJobQueue test(0);
        std::atomic<int32_t> counter{0};
        auto body = [&] {
            const JobFence fence = test.queue.ScheduleForEachGroup(
                [](void* data, uint32_t) { CountJob(data); }, &counter, 10, nullptr, JobFence(), row.mode);
            test.queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
        };
        if (row.fromMainThread)
            body();
        else
            std::thread(body).join();
        EXPECT_EQ(10, counter.load());
    }
}

TEST(JobQueue, TheMainThreadSleepsUntilAWorkerCompletesTheGroup)
{
    ASSERT_TRUE(CurrentThread::IsMainThread());
    TestJobQueue test(1);
    std::atomic<int32_t> started{0};
    std::atomic<int32_t> finished{0};
    struct Data
    {
        std::atomic<int32_t>* started;
        std::atomic<int32_t>* finished;
    } data{&started, &finished};
    const JobFence fence = test.queue.ScheduleGroup(
        [](void* user) {
            Data* d = static_cast<Data*>(user);
            d->started->store(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            d->finished->store(1);
        },
        &data, JobFence(), kJobScheduleDefault);
    while (started.load() == 0)
        std::this_thread::yield();
    test.queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
    EXPECT_EQ(1, finished.load());
    EXPECT_TRUE(JobQueue::IsGroupDone(fence.m_Group, fence.m_Version));
}

TEST(JobQueue, SubmittingAGroupStartsTheUnsubmittedGroupsItDependsOn)
{
    for (const uint32_t mode : {uint32_t(kJobScheduleDefault), uint32_t(kJobScheduleReadyAtOnce)})
    {
        SCOPED_TRACE(mode);
        TestJobQueue test(0);
        OrderLog log;
        OrderedJob first{&log, 0};
        OrderedJob second{&log, 1};
        OrderedJob third{&log, 2};
        const JobFence a = CreateUnsubmittedGroup(test.queue, &first, JobFence());
        const JobFence b = CreateUnsubmittedGroup(test.queue, &second, a);
        JobGroup* c = test.queue.CreateJobGroup(1, b.m_Group, b.m_Version);
        JobInfo* info = c->FirstJob();
        info->m_Function = reinterpret_cast<void*>(&RecordOrderJob);
        info->m_UserData = &third;
        const JobFence fence = test.queue.SubmitGroup(c, mode);
        test.queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
        EXPECT_EQ(0, log.order[0]);
        EXPECT_EQ(1, log.order[1]);
        EXPECT_EQ(2, log.order[2]);
        EXPECT_TRUE(JobQueue::IsGroupDone(a.m_Group, a.m_Version));
        EXPECT_TRUE(JobQueue::IsGroupDone(b.m_Group, b.m_Version));
    }
}

TEST(JobQueue, AGroupRunsOnlyAfterARunningDependencyCompletes)
{
    TestJobQueue test(2);
    std::atomic<int32_t> gate{0};
    std::atomic<int32_t> dependencyDone{0};
    std::atomic<int32_t> dependentSawDone{-1};
    struct Data
    {
        std::atomic<int32_t>* gate;
        std::atomic<int32_t>* done;
        std::atomic<int32_t>* saw;
    } data{&gate, &dependencyDone, &dependentSawDone};
    const JobFence dependency = test.queue.ScheduleGroup(
        [](void* user) {
            Data* d = static_cast<Data*>(user);
            while (d->gate->load() == 0)
                std::this_thread::yield();
            d->done->store(1);
        },
        &data, JobFence(), kJobScheduleReadyAtOnce);
    const JobFence dependent = test.queue.ScheduleGroup(
        [](void* user) {
            Data* d = static_cast<Data*>(user);
            d->saw->store(d->done->load());
        },
        &data, dependency, kJobScheduleReadyAtOnce);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(-1, dependentSawDone.load());
    gate.store(1);
    test.queue.WaitForJobGroup(dependent.m_Group, dependent.m_Version);
    EXPECT_EQ(1, dependentSawDone.load());
}

TEST(JobQueue, TheCompletionFunctionRunsOnceAfterAllJobsOnAThreadThatRanAJob)
{
    for (const int32_t workers : {0, 1, 4})
    {
        SCOPED_TRACE(workers);
        TestJobQueue test(workers);
        struct Data
        {
            std::atomic<int32_t> jobs{0};
            std::atomic<int32_t> completions{0};
            int32_t jobsSeenByCompletion = -1;
            pthread_t jobThreads[64] = {};
            pthread_t completionThread{};
        } data;
        const JobFence fence = test.queue.ScheduleForEachGroup(
            [](void* user, uint32_t index) {
                Data* d = static_cast<Data*>(user);
                d->jobThreads[index] = pthread_self();
                d->jobs.fetch_add(1);
            },
            &data, 64,
            [](void* user) {
                Data* d = static_cast<Data*>(user);
                d->jobsSeenByCompletion = d->jobs.load();
                d->completionThread = pthread_self();
                d->completions.fetch_add(1);
            },
            JobFence(), kJobScheduleDefault);
        test.queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
        EXPECT_EQ(64, data.jobs.load());
        EXPECT_EQ(1, data.completions.load());
        EXPECT_EQ(64, data.jobsSeenByCompletion);
        bool ranAJob = false;
        for (const pthread_t thread : data.jobThreads)
            ranAJob = ranAJob || pthread_equal(thread, data.completionThread);
        EXPECT_TRUE(ranAJob) << "the completion runs where the last job finished";
    }
}

TEST(JobQueue, AGroupWithoutJobsGivesTheEmptyFence)
{
    TestJobQueue test(0);
    JobGroup* group = test.queue.CreateJobGroup(0, nullptr, 0);
    ASSERT_NE(nullptr, group);
    EXPECT_TRUE(test.queue.SubmitGroup(group, kJobScheduleDefault).IsEmpty());
    EXPECT_TRUE(test.queue.ScheduleForEachGroup(nullptr, nullptr, 0, nullptr, JobFence(), 0).IsEmpty());
}

TEST(JobQueue, WarmPoolsAllocateNothingMore)
{
    // Without workers the two rounds take the same steps, so they need the same groups and jobs.
    TestJobQueue test(0);
    std::atomic<int32_t> counter{0};
    auto round = [&] {
        JobFence fences[8];
        for (int i = 0; i < 8; ++i)
            fences[i] = test.queue.ScheduleForEachGroup([](void* data, uint32_t) { CountJob(data); }, &counter, 16,
                nullptr, i > 0 ? fences[i - 1] : JobFence(), i % 2 == 0 ? kJobScheduleDefault : kJobScheduleReadyAtOnce);
        for (JobFence& fence : fences)
            test.queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
        // Pending groups that the wait started go back to the pool when their node is dequeued.
        while (test.queue.ExecuteOneJob())
        {
        }
    };
    round();
    const JobPoolCounts warm = CountJobPools();
    round();
    const JobPoolCounts again = CountJobPools();
    EXPECT_EQ(256, counter.load());
    // Without workers one claiming job runs all sixteen iterations of each of the eight groups.
    EXPECT_GE(warm.m_Jobs, 8);
    EXPECT_GE(warm.m_Groups, 1);
    EXPECT_EQ(warm.m_Groups, again.m_Groups);
    EXPECT_EQ(warm.m_Jobs, again.m_Jobs);
}

TEST(JobQueue, ForEachIterationsCountAsQueuedUntilTheyStartAndTheGroupComesBack)
{
    // Without workers only the waiting thread runs jobs, so the counts are exact. One iteration
    // is a job of its own; more than one are claimed by a single claiming job.
    struct Row
    {
        uint32_t iterations;
        bool combine;
        uint32_t mode;
    };
    const Row rows[] = {
        {1, false, kJobScheduleReadyAtOnce},
        {2, true, kJobScheduleReadyAtOnce},
        {1000, true, kJobScheduleDefault},
        {1000, false, kJobScheduleReadyAtOnce},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.iterations << " iterations, mode " << row.mode);
        TestJobQueue test(0);
        struct Data
        {
            std::atomic<int32_t> runs{0};
            int32_t runsSeenByCombine = -1;
        } data;
        auto schedule = [&] {
            return test.queue.ScheduleForEachGroup([](void* user, uint32_t) { static_cast<Data*>(user)->runs.fetch_add(1); },
                &data, row.iterations,
                row.combine ? [](void* user) {
                    Data* d = static_cast<Data*>(user);
                    d->runsSeenByCombine = d->runs.load();
                } : JobFunction(nullptr),
                JobFence(), row.mode);
        };
        // The first round warms the pools, the second must give back all it took. A one-job
        // group run first leaves a group in the pool, so that one kept back shows as missing.
        for (int round = 0; round < 2; ++round)
        {
            std::atomic<int32_t> warmer{0};
            const JobFence warm = test.queue.ScheduleGroup(&CountJob, &warmer, JobFence(), kJobScheduleReadyAtOnce);
            test.queue.WaitForJobGroup(warm.m_Group, warm.m_Version);
            data.runs.store(0);
            const JobPoolCounts before = CountJobPools();
            const JobFence fence = schedule();
            EXPECT_EQ(static_cast<int32_t>(row.iterations), test.queue.GetQueuedJobCount());
            test.queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
            EXPECT_EQ(static_cast<int32_t>(row.iterations), data.runs.load());
            EXPECT_EQ(row.combine ? static_cast<int32_t>(row.iterations) : -1, data.runsSeenByCombine);
            EXPECT_EQ(0, test.queue.GetQueuedJobCount());
            while (test.queue.ExecuteOneJob())
            {
            }
            const JobPoolCounts after = CountJobPools();
            if (round == 1)
            {
                EXPECT_EQ(before.m_Groups, after.m_Groups);
                EXPECT_EQ(before.m_Jobs, after.m_Jobs);
            }
        }
    }
}

TEST(JobQueue, QuitWhenIdleRunsEveryQueuedJob)
{
    for (const int32_t workers : {1, 2, 8})
    {
        SCOPED_TRACE(workers);
        TestJobQueue test(workers);
        std::atomic<int32_t> counter{0};
        for (int i = 0; i < 200; ++i)
            test.queue.ScheduleGroup(&CountJob, &counter, JobFence(), i % 2 == 0 ? kJobScheduleDefault : kJobScheduleReadyAtOnce);
        test.queue.Shutdown(JobQueue::kQuitWhenIdle);
        EXPECT_EQ(200, counter.load());
    }
}

TEST(JobQueue, QuitNowStopsTheWorkersAtTheirNextCheck)
{
    // The counter outlives the queue: its destructor runs the jobs that quitting left queued.
    std::atomic<int32_t> counter{0};
    TestJobQueue test(1);
    WorkerHold hold{&test.queue};
    HoldWorkerUntilQuitNow(hold);
    for (int i = 0; i < 50; ++i)
        test.queue.ScheduleGroup(&CountJob, &counter, JobFence(), kJobScheduleDefault);
    test.queue.Shutdown(JobQueue::kQuitNow);
    EXPECT_EQ(1, hold.finished.load());
    EXPECT_EQ(0, counter.load());
    test.queue.Shutdown(JobQueue::kQuitWhenIdle);
    EXPECT_EQ(JobQueue::kQuitNow, test.queue.GetQuitMode()) << "a second Shutdown changes nothing";
}

TEST(JobQueue, DeletingAStoppedQueuePoolsTheGroupsLeftInItsPendingQueue)
{
    // Another queue keeps the shared pools alive, and three groups held at once warm them so
    // that nothing below allocates and every group and job must come back.
    TestJobQueue keeper(0);
    const JobPoolCounts before = WarmJobPools(keeper.queue, 3);
    std::atomic<int32_t> counter{0};

    JobFence dropped;
    {
        JobQueue queue(0, 65536, -1, 0, "Test Jobs", "Test Worker");
        // Run by the waiting thread: its node still sits in the pending queue with the flag.
        const JobFence waited = queue.ScheduleGroup(&CountJob, &counter, JobFence(), kJobScheduleDefault);
        queue.WaitForJobGroup(waited.m_Group, waited.m_Version);
        // Never started: the stop drops it.
        dropped = queue.ScheduleGroup(&CountJob, &counter, JobFence(), kJobScheduleDefault);
        queue.Shutdown(JobQueue::kQuitNow);
    }
    EXPECT_EQ(1, counter.load()) << "the dropped job must not run";
    EXPECT_TRUE(JobQueue::IsGroupDone(dropped.m_Group, dropped.m_Version));
    ExpectPoolsBalance(before);
}

TEST(JobQueue, QueuesMadeAndDeletedWhileAnotherLivesLeaveNoMemoryBehind)
{
    // The keeper keeps the shared pools alive, as the global queue does while subsystems make and
    // delete queues of their own. Each private queue runs a pending group, so the node its pending
    // list ends with is one that went round through the pools; the first round warms them.
    TestJobQueue keeper(0);
    WarmJobPools(keeper.queue, 3);
    std::atomic<int32_t> counter{0};
    auto round = [&] {
        JobQueue queue(0, 65536, -1, 0, "Test Jobs", "Test Worker");
        const JobFence fence = queue.ScheduleGroup(&CountJob, &counter, JobFence(), kJobScheduleDefault);
        queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
        while (queue.ExecuteOneJob())
        {
        }
    };
    round();
    const int64_t before = GetMemoryLabelLiveBytes(kMemThread);
    for (int i = 0; i < 20; ++i)
        round();
    EXPECT_EQ(21, counter.load());
    EXPECT_EQ(before, GetMemoryLabelLiveBytes(kMemThread));
}

TEST(JobQueue, DeletingAStoppedQueuePoolsAFinishedForEachGroupWhoseClaimingJobsWereLeftReady)
{
    // One worker makes two claiming jobs. The worker is held by a job until the stop, so the
    // waiting thread takes one claiming job, runs every iteration with it and leaves the other on
    // the ready stack, still holding the finished group, when the stop-now deletes the queue.
    for (const uint32_t mode : {uint32_t(kJobScheduleReadyAtOnce), uint32_t(kJobScheduleDefault)})
    {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        // As above: the keeper keeps the pools alive and warm, so every group and job must come back.
        TestJobQueue keeper(0);
        const JobPoolCounts before = WarmJobPools(keeper.queue, 4);

        std::atomic<int32_t> iterations{0};
        JobFence forEach;
        {
            JobQueue queue(1, 65536, -1, 0, "Test Jobs", "Test Worker");
            WorkerHold hold{&queue};
            HoldWorkerUntilQuitNow(hold);
            forEach = queue.ScheduleForEachGroup(
                [](void* user, uint32_t) { CountJob(user); }, &iterations, 8, nullptr, JobFence(), mode);
            queue.WaitForJobGroup(forEach.m_Group, forEach.m_Version);
            EXPECT_EQ(8, iterations.load());
            queue.Shutdown(JobQueue::kQuitNow);
        }
        EXPECT_EQ(8, iterations.load()) << "the claiming job left behind must not run again";
        EXPECT_TRUE(JobQueue::IsGroupDone(forEach.m_Group, forEach.m_Version));
        ExpectPoolsBalance(before);
    }
}

TEST(JobQueue, WorkerCountsAreClampedToOneThrough128)
{
    struct Row
    {
        int32_t requested;
        int32_t usable;
        int32_t expected;
    };
    const Row rows[] = {
        {-1, 1, 1},   // single processor: still one worker
        {-1, 8, 7},   // one per processor beyond the first
        {-1, 0, 1},   // an unknown count counts as one processor
        {300, 8, 128},
        {128, 8, 128},
        {0, 8, 1},
        {-5, 8, 1},
        {3, 8, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.requested << " on " << row.usable);
        EXPECT_EQ(row.expected, ClampJobQueueWorkerCount(row.requested, row.usable));
    }
}

TEST(JobQueue, TheGlobalQueueExistsFromCreateToDestroy)
{
    ASSERT_FALSE(IsJobQueueCreated());
    EXPECT_EQ(0, GetJobQueueWorkerCount());
    CreateJobQueue("Test Job System", "Worker Thread", 300);
    ASSERT_TRUE(IsJobQueueCreated());
    EXPECT_EQ(128, GetJobQueueWorkerCount());
    EXPECT_STREQ("Test Job System", GetJobQueue()->GetGroupName());
    DestroyJobQueue();
    EXPECT_FALSE(IsJobQueueCreated());
    EXPECT_EQ(nullptr, GetJobQueue());
}

namespace
{
int s_JobQueueQuitAsserts = 0;

void CountJobQueueQuitAssert(const char*, const char*, const char*, int32_t)
{
    ++s_JobQueueQuitAsserts;
}
} // namespace

TEST(JobQueue, ShuttingDownWithoutAQuitModeFailsItsAssert)
{
#if !QUELT_ENABLE_ASSERTS
    GTEST_SKIP() << "asserts are compiled out of this build";
#endif
    // No workers, so the shutdown that goes on past the recording hook has no thread to join.
    TestJobQueue test(0);
    s_JobQueueQuitAsserts = 0;
    SetAssertFailureHook(&CountJobQueueQuitAssert);
    test.queue.Shutdown(JobQueue::kQuitNone);
    SetAssertFailureHook(nullptr);
    EXPECT_EQ(s_JobQueueQuitAsserts, 1);
    test.queue.Shutdown(JobQueue::kQuitNow);
}
