/*
 * Exercises the two sides of BackgroundWorker, jobs run on its own low-priority queue and requests
 * that wait until a thread calls ProcessRequests, and then the start-up and shutdown of the whole
 * job system. Counters tell how often jobs ran, and a Gate holds jobs inside their run so that a
 * test can look while they are blocked. Tests that need the global queue create it before the
 * worker and destroy it after, since it is process-wide and the JobSystem tests expect to start
 * without one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/Tests/CountJob.h"
#include "Runtime/Core/System/Tests/ProcessorSubset.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// The order list has no lock: requests run inside ProcessRequests, on the thread that calls it and
// later reads the list.
struct RequestLog
{
    std::vector<int> order;
    BackgroundWorker* worker = nullptr;
};

struct Request
{
    RequestLog* log;
    int id;
};

void RecordRequest(void* data)
{
    Request* request = static_cast<Request*>(data);
    request->log->order.push_back(request->id);
}

// Queues request 99 while the requests are being processed.
void RecordAndQueueAnother(void* data)
{
    // Static because the queue is given only a pointer to it and the request runs after this
    // function has returned; log is filled in anew on each call.
    static Request late{nullptr, 99};
    Request* request = static_cast<Request*>(data);
    RecordRequest(request);
    late.log = request->log;
    request->log->worker->QueueRequest(&RecordRequest, &late);
}

// Handshake between a test and its blocking jobs: entered proves a job holds a worker, open lets
// it go, left proves it got past the wait.
struct Gate
{
    std::atomic<int32_t> open{0};
    std::atomic<int32_t> entered{0};
    std::atomic<int32_t> left{0};
};

void BlockingJob(void* data)
{
    Gate* gate = static_cast<Gate*>(data);
    gate->entered.fetch_add(1);
    // A gate never opened lets the job go late, so the test fails on the order instead of hanging.
    PollUntil([gate] { return gate->open.load() != 0; });
    gate->left.fetch_add(1);
}
} // namespace

TEST(BackgroundWorker, RequestsRunInQueueOrderIncludingOnesQueuedMeanwhile)
{
    BackgroundWorker worker;
    RequestLog log;
    log.worker = &worker;
    Request first{&log, 1};
    Request second{&log, 2};
    Request third{&log, 3};
    worker.QueueRequest(&RecordRequest, &first);
    // Request 99 is queued while 2 runs, when 3 is already waiting, so it comes last but still
    // within the same ProcessRequests call.
    worker.QueueRequest(&RecordAndQueueAnother, &second);
    worker.QueueRequest(&RecordRequest, &third);
    worker.ProcessRequests();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 99}), log.order);
    worker.ProcessRequests();
    EXPECT_EQ(4u, log.order.size()) << "each request runs once";
}

TEST(BackgroundWorker, RequestsStillQueuedAtDestructionAreDropped)
{
    // Outside the worker's scope, so the log can be read after the destructor has run.
    RequestLog log;
    Request request{&log, 7};
    {
        BackgroundWorker worker;
        for (int i = 0; i < 3; ++i)
            worker.QueueRequest(&RecordRequest, &request);
    }
    EXPECT_TRUE(log.order.empty());
}

TEST(BackgroundWorker, BackgroundJobsRunAfterTheirDependencyAndAreSyncedAsUsual)
{
    CreateJobQueue("Test Job System", "Worker Thread", 2);
    {
        BackgroundWorker worker;
        Gate gate;
        JobFence global;
        ScheduleJob(global, &BlockingJob, &gate);
        std::atomic<int32_t> counter{0};
        JobFence background = worker.ScheduleJobDepends(&CountJob, &counter, global);
        // Gives a job that ignored its dependency time to show up in the counter.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(0, counter.load());
        gate.open.store(1);
        SyncFence(background);
        EXPECT_EQ(1, counter.load());
        // Not synced here: the background job could only finish after it.
        EXPECT_TRUE(IsFenceDone(global));

        // Requests posted from background work reach the main thread's step.
        RequestLog log;
        Request request{&log, 5};
        struct Post
        {
            BackgroundWorker* worker;
            Request* request;
        } post{&worker, &request};
        JobFence poster = worker.ScheduleJobDepends(
            [](void* data) {
                Post* p = static_cast<Post*>(data);
                p->worker->QueueRequest(&RecordRequest, p->request);
            },
            &post, JobFence());
        // The request is certain to be queued only once the posting job is done; post must live
        // until then too.
        SyncFence(poster);
        worker.ProcessRequests();
        EXPECT_EQ((std::vector<int>{5}), log.order);
    }
    DestroyJobQueue();
}

TEST(BackgroundWorker, BlockingJobsOnEveryBackgroundWorkerKeepTheGlobalWorkersFree)
{
    CreateJobQueue("Test Job System", "Worker Thread", 2);
    {
        BackgroundWorker worker;
        Gate gate;
        const int32_t workers = worker.GetQueue()->GetWorkerCount();
        std::vector<JobFence> blocked(static_cast<size_t>(workers));
        for (JobFence& fence : blocked)
            fence = worker.ScheduleJobDepends(&BlockingJob, &gate, JobFence());
        // Until every background worker is held, a free one could hide a mix-up between the two
        // pools.
        while (gate.entered.load() < workers)
            std::this_thread::yield();

        std::atomic<int32_t> counter{0};
        JobFence global;
        ScheduleJobForEach(global, [](void* data, uint32_t) { CountJob(data); }, &counter, 64);
        SyncFence(global);
        EXPECT_EQ(64, counter.load());
        // Still 0 after the 64 iterations, so they ran while all background workers were blocked.
        EXPECT_EQ(0, gate.left.load());

        // Opened before the syncs, which would otherwise wait for jobs that are waiting for the
        // gate.
        gate.open.store(1);
        for (JobFence& fence : blocked)
            SyncFence(fence);
        EXPECT_EQ(workers, gate.left.load());
    }
    DestroyJobQueue();
}

TEST(BackgroundWorker, RunsSixteenWorkersAtMostAndNoMoreThanTheUsableProcessors)
{
    struct Row
    {
        int32_t usable;
        int32_t expected;
    };
    // The count is usable kept within 1..16: 15 stays 15, 64 becomes 16 and 0 becomes 1.
    const Row rows[] = {
        {1, 1},
        {2, 2}, // a 2-core machine
        {15, 15},
        {16, 16},
        {64, 16},
        {0, 1}, // an unknown count counts as one processor
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.usable);
        EXPECT_EQ(row.expected, BackgroundWorker::WorkerCountFor(row.usable));
    }
}

TEST(BackgroundWorker, WorkersAreLowPriorityAndNamedBackgroundWorker)
{
    BackgroundWorker worker;
    const JobQueue* queue = worker.GetQueue();
    ASSERT_NE(nullptr, queue);
    ASSERT_EQ(BackgroundWorker::WorkerCountFor(CountCallerProcessors()), queue->GetWorkerCount());
    EXPECT_STREQ("BackgroundWorker", queue->GetGroupName());
    for (int32_t i = 0; i < queue->GetWorkerCount(); ++i)
    {
        SCOPED_TRACE(i);
        const Thread* thread = queue->GetWorker(i);
        ASSERT_NE(nullptr, thread);
        EXPECT_STREQ("BackgroundWorker", thread->GetName());
        EXPECT_EQ(kLowPriority, thread->GetPriority());
        EXPECT_EQ(32768u, thread->GetTempAllocatorSize());
    }
    EXPECT_EQ(nullptr, queue->GetWorker(queue->GetWorkerCount()));
}

TEST(BackgroundWorker, StopLetsQueuedWorkFinish)
{
    BackgroundWorker worker;
    std::atomic<int32_t> counter{0};
    // The returned fences are dropped, so Stop alone has to account for the 100 runs.
    for (int i = 0; i < 100; ++i)
        worker.ScheduleJobDepends(&CountJob, &counter, JobFence());
    worker.Stop();
    EXPECT_EQ(100, counter.load());
}

namespace
{
// Each link counts itself and, after a pause that lets a waiter look, schedules the next one.
struct JobChain
{
    BackgroundWorker* worker = nullptr;
    std::atomic<int32_t>* finished = nullptr;
    // Plain int: a link counts it down before scheduling its successor, so no two links of a chain
    // touch it at once.
    int32_t linksLeft = 0;
};

void ChainLinkJob(void* data)
{
    JobChain* chain = static_cast<JobChain*>(data);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The successor is queued before this link ends, so the chain has unfinished work at every
    // moment until its last link. Starting at 5, the count goes 4, 3, 2, 1, each scheduling one
    // more, and 0 ends it after five runs.
    if (--chain->linksLeft > 0)
        chain->worker->ScheduleJobDepends(&ChainLinkJob, chain, JobFence());
    chain->finished->fetch_add(1);
}
} // namespace

TEST(BackgroundWorker, WaitingForAllJobsCoversTheJobsTheyScheduleInTurn)
{
    BackgroundWorker worker;
    std::atomic<int32_t> finished{0};
    std::vector<JobChain> chains(4);
    for (JobChain& chain : chains)
    {
        chain = JobChain{&worker, &finished, 5};
        worker.ScheduleJobDepends(&ChainLinkJob, &chain, JobFence());
    }
    worker.WaitForAllJobs();
    EXPECT_EQ(finished.load(), 20);

    // The workers still run afterwards, and a second wait with nothing left returns at once.
    std::atomic<int32_t> counter{0};
    worker.ScheduleJobDepends(&CountJob, &counter, JobFence());
    worker.WaitForAllJobs();
    EXPECT_EQ(counter.load(), 1);
    worker.WaitForAllJobs();
}

TEST(BackgroundWorker, WaitingForAllJobsWaitsForOneThatIsStillRunning)
{
    BackgroundWorker worker;
    Gate gate;
    worker.ScheduleJobDepends(&BlockingJob, &gate, JobFence());
    // The job must be running, not just queued, or the wait would be tested against the wrong
    // state.
    ASSERT_TRUE(PollUntil([&gate] { return gate.entered.load() == 1; }));
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        worker.WaitForAllJobs();
        waited.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(waited.load()) << "the wait ended while the job was still blocked";
    gate.open.store(1);
    waiter.join();
    EXPECT_TRUE(waited.load());
    EXPECT_EQ(gate.left.load(), 1);
}

TEST(BackgroundWorker, WaitingForAllJobsOfAStoppedWorkerRunsThemOnTheWaitingThread)
{
    BackgroundWorker worker;
    // With the threads stopped before anything is scheduled, only the waiting thread is left to
    // run the three jobs.
    worker.Stop();
    std::atomic<int32_t> counter{0};
    for (int i = 0; i < 3; ++i)
        worker.ScheduleJobDepends(&CountJob, &counter, JobFence());
    worker.WaitForAllJobs();
    EXPECT_EQ(counter.load(), 3);
}

TEST(JobSystem, StartUpCreatesTheQueueAndTheWorkerAndCleanUpRemovesThem)
{
    // Both are process-wide; one left over from another test would be kept by InitializeJobSystem
    // and checked in place of a new one.
    ASSERT_FALSE(IsJobQueueCreated());
    ASSERT_EQ(nullptr, GetBackgroundWorker());
    InitializeJobSystem();
    ASSERT_TRUE(IsJobQueueCreated());
    ASSERT_NE(nullptr, GetBackgroundWorker());
    EXPECT_EQ(ClampJobQueueWorkerCount(-1, CountCallerProcessors()), GetJobQueueWorkerCount());
    EXPECT_STREQ("Quelt Job System", GetJobQueue()->GetGroupName());
    EXPECT_EQ(BackgroundWorker::WorkerCountFor(CountCallerProcessors()), GetBackgroundWorker()->GetQueue()->GetWorkerCount());
    for (int32_t i = 0; i < GetJobQueueWorkerCount(); ++i)
    {
        SCOPED_TRACE(i);
        const Thread* thread = GetJobQueue()->GetWorker(i);
        ASSERT_NE(nullptr, thread);
        EXPECT_STREQ("Worker Thread", thread->GetName());
        EXPECT_EQ(kNormalPriority, thread->GetPriority());
        EXPECT_EQ(262144u, thread->GetTempAllocatorSize());
    }

    std::atomic<int32_t> counter{0};
    JobFence fence;
    ScheduleJob(fence, &CountJob, &counter);
    JobFence background = GetBackgroundWorker()->ScheduleJobDepends(&CountJob, &counter, fence);
    SyncFence(background);
    SyncFence(fence);
    EXPECT_EQ(2, counter.load());

    StopJobSystemThreads();
    // Read between the two shutdown steps, because CleanupJobSystem destroys both queues.
    EXPECT_EQ(JobQueue::kQuitNow, GetJobQueue()->GetQuitMode());
    EXPECT_EQ(JobQueue::kQuitWhenIdle, GetBackgroundWorker()->GetQueue()->GetQuitMode());
    CleanupJobSystem();
    EXPECT_FALSE(IsJobQueueCreated());
    EXPECT_EQ(nullptr, GetBackgroundWorker());
}

TEST(JobSystem, StartUpUnderANarrowProcessorMaskSizesBothPoolsToIt)
{
    struct Row
    {
        int processors;
        int32_t jobWorkers;
        int32_t backgroundWorkers;
    };
    // Job workers are the processors less one, but at least 1; background workers match the
    // processors in these rows. So 4 gives 3 and 4, and 1 gives 1 and 1.
    const Row rows[] = {
        {1, 1, 1}, // still one job worker beside the main thread
        {2, 1, 2}, // a 2-core machine
        {4, 3, 4},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.processors);
        // Copied out of the lambda, as both pools are gone when it returns.
        int32_t jobWorkers = 0;
        int32_t backgroundWorkers = 0;
        int32_t counter = 0;
        const bool ran = RunOnProcessorSubset(row.processors, [&] {
            // Has to run under the narrowed mask, since both pools are sized from the calling
            // thread's affinity.
            InitializeJobSystem();
            jobWorkers = GetJobQueueWorkerCount();
            backgroundWorkers = GetBackgroundWorker()->GetQueue()->GetWorkerCount();
            std::atomic<int32_t> jobs{0};
            JobFence fence;
            ScheduleJobForEach(fence, [](void* data, uint32_t) { CountJob(data); }, &jobs, 16);
            SyncFence(fence);
            counter = jobs.load();
            // Torn down for each row: InitializeJobSystem makes only what is missing, so pools
            // left over would keep the previous row's size.
            StopJobSystemThreads();
            CleanupJobSystem();
        });
        if (!ran)
        {
            // Only a machine that lends this process fewer processors may skip a row.
            EXPECT_LT(CountCallerProcessors(), row.processors) << "the narrow mask could not be set";
            continue;
        }
        EXPECT_EQ(row.jobWorkers, jobWorkers);
        EXPECT_EQ(row.backgroundWorkers, backgroundWorkers);
        EXPECT_EQ(16, counter);
    }
}
