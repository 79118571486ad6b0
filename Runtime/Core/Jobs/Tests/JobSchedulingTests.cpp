/*
 * Runs small jobs through the scheduling calls and checks when they run, how often, and what state
 * their fences are left in. Gated jobs hold a worker until the test opens the gate, which makes an
 * unfinished fence something a test can rely on. Counting jobs then show that work ran exactly
 * once and after its dependencies. The same pattern covers plain, for-each and dependent jobs,
 * batch dispatchers that hold work back until a kick, and fence lists that join several entries
 * under one fence. Job data lives on the test's stack, so fences are synced before it goes out of
 * scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobFenceList.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// The global queue with a few workers for the length of one test.
class JobScheduling : public testing::Test
{
protected:
    // Three workers is a number the tests build on: the dispatcher limit taken from the worker
    // count is reached by exactly three jobs.
    void SetUp() override { CreateJobQueue("Test Job System", "Worker Thread", 3); }
    void TearDown() override { DestroyJobQueue(); }
};

void IncrementJob(void* counter)
{
    static_cast<std::atomic<int32_t>*>(counter)->fetch_add(1);
}

// Blocks until its gate opens, then counts itself.
struct GatedWork
{
    std::atomic<int32_t> gate{0};
    std::atomic<int32_t> done{0};
};

void GatedJob(void* data)
{
    GatedWork* work = static_cast<GatedWork*>(data);
    // The job occupies its thread while it waits, so the gate has to be opened by a thread that is
    // not itself waiting for this job.
    while (work->gate.load() == 0)
        std::this_thread::yield();
    work->done.fetch_add(1);
}

// Adapts the gated job to the for-each signature; the iteration index is not needed.
void GatedForEachJob(void* data, uint32_t)
{
    GatedJob(data);
}

struct ForEachRecord
{
    // One slot per iteration, so a repeated or skipped index shows up by itself. Indices must stay
    // below 32.
    std::atomic<int32_t> hits[32] = {};
    std::atomic<int32_t> combines{0};
    // Starts at -1 so that a combine that never ran differs from one that saw no hits. It is a
    // plain integer because the tests read it only after the work has finished.
    int32_t hitsSeenByCombine = -1;
};

void RecordIteration(void* data, uint32_t index)
{
    static_cast<ForEachRecord*>(data)->hits[index].fetch_add(1);
}

void CombineIterations(void* data)
{
    ForEachRecord* record = static_cast<ForEachRecord*>(data);
    // Sums all 32 slots, so a run of 4 iterations gives 4 only if the combine came after the last
    // of them.
    int32_t total = 0;
    for (std::atomic<int32_t>& hit : record->hits)
        total += hit.load();
    record->hitsSeenByCombine = total;
    record->combines.fetch_add(1);
}
} // namespace

TEST_F(JobScheduling, SchedulingIntoAFenceWithAnUnfinishedJobWaitsForItFirst)
{
    GatedWork first;
    JobFence fence;
    ScheduleJob(fence, &GatedJob, &first);
    ASSERT_FALSE(IsFenceDone(fence));
    // The second ScheduleJob blocks this thread until the first job ends, so another thread must
    // open the gate. The delay makes it likely that the gate is still closed when that call
    // begins.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        first.gate.store(1);
    });
    std::atomic<int32_t> second{0};
    ScheduleJob(fence, &IncrementJob, &second);
    EXPECT_EQ(1, first.done.load()) << "the old job must have finished before the fence was reused";
    opener.join();
    SyncFence(fence);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ(1, second.load());
}

TEST_F(JobScheduling, ForEachRunsEveryIterationOnceAndCombinesAfterAll)
{
    // Both flag values must give the same outcome: 32 single hits, then one combine that sees them
    // all.
    for (const uint32_t flags : {uint32_t(kJobScheduleDefault), uint32_t(kJobScheduleReadyAtOnce)})
    {
        SCOPED_TRACE(flags);
        ForEachRecord record;
        JobFence fence;
        ScheduleJobForEach(fence, &RecordIteration, &record, 32, &CombineIterations, flags);
        SyncFence(fence);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(1, record.hits[i].load()) << i;
        EXPECT_EQ(1, record.combines.load());
        EXPECT_EQ(32, record.hitsSeenByCombine);
    }
}

TEST_F(JobScheduling, EmptySchedulesLeaveTheFenceAlone)
{
    ForEachRecord record;
    JobFence fence;
    // With 0 iterations the combine is not run either, and the fence stays empty.
    ScheduleJobForEach(fence, &RecordIteration, &record, 0, &CombineIterations);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ(0, record.combines.load());

    GatedWork work;
    ScheduleJob(fence, &GatedJob, &work);
    // A copy of the group and version, to compare against after the empty call.
    const JobFence held = fence;
    // The gate is still closed here, so a call that synced the fence would hang instead of
    // returning.
    ScheduleMultipleJobs(fence, nullptr, 0);
    EXPECT_EQ(held.m_Group, fence.m_Group) << "count 0 must not touch (or sync) the fence";
    EXPECT_EQ(held.m_Version, fence.m_Version);
    work.gate.store(1);
    SyncFence(fence);
}

TEST_F(JobScheduling, MultipleJobsAndDependenciesRunInOrder)
{
    std::atomic<int32_t> counters[3] = {};
    const JobDescription jobs[] = {{&IncrementJob, &counters[0]}, {&IncrementJob, &counters[1]}, {&IncrementJob, &counters[2]}};
    GatedWork gate;
    JobFence first;
    ScheduleJob(first, &GatedJob, &gate);
    JobFence second;
    ScheduleMultipleJobsDepends(second, jobs, 3, first);
    // Gives the workers time to start the dependent jobs too early, so that the zero sum below
    // means something.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(0, counters[0].load() + counters[1].load() + counters[2].load());
    EXPECT_FALSE(IsFenceDone(second));
    gate.gate.store(1);
    SyncFence(second);
    // The first fence was never synced directly; it is done because the second could not finish
    // before it.
    EXPECT_TRUE(IsFenceDone(first));
    for (std::atomic<int32_t>& counter : counters)
        EXPECT_EQ(1, counter.load());

    JobFence third;
    std::atomic<int32_t> after{0};
    // An empty fence as the dependency means there is nothing to wait for.
    ScheduleJobDepends(third, &IncrementJob, &after, JobFence());
    // Waiting and emptying are separate steps here: the fence keeps its group and reports done
    // until it is cleared. Clearing without a sync fits only because the wait has already
    // happened.
    SyncFenceNoClear(third);
    EXPECT_FALSE(third.IsEmpty());
    EXPECT_TRUE(IsFenceDone(third));
    ClearFenceWithoutSync(third);
    EXPECT_TRUE(third.IsEmpty());
    EXPECT_EQ(1, after.load());
}

TEST_F(JobScheduling, ExecuteOneQueuedJobHelpsWithQueuedWork)
{
    // The helper may find the group first or a worker may; either way it is done once.
    std::atomic<int32_t> counter{0};
    JobFence fence;
    ScheduleJob(fence, &IncrementJob, &counter);
    while (!IsFenceDone(fence))
        ExecuteOneQueuedJob();
    EXPECT_EQ(1, counter.load());
    SyncFence(fence);
}

TEST(JobSchedulingWithoutQueue, WorkRunsOnTheCallingThreadAndTheFenceStaysEmpty)
{
    // A plain TEST does not use the fixture, so no queue is created and the schedule calls have to
    // do the work before they return.
    ASSERT_FALSE(IsJobQueueCreated());
    std::atomic<int32_t> counter{0};
    JobFence fence;
    ScheduleJob(fence, &IncrementJob, &counter);
    EXPECT_EQ(1, counter.load());
    EXPECT_TRUE(fence.IsEmpty());
    ForEachRecord record;
    ScheduleJobForEach(fence, &RecordIteration, &record, 4, &CombineIterations);
    EXPECT_EQ(4, record.hitsSeenByCombine);
    // Without a queue there is no work to help with, and the call says so.
    EXPECT_FALSE(ExecuteOneQueuedJob());
    SyncFence(fence);
}

TEST_F(JobScheduling, ADispatcherWithoutALimitHandsNothingOverBeforeTheKick)
{
    std::atomic<int32_t> counter{0};
    JobFence fences[5];
    {
        JobBatchDispatcher dispatcher;
        for (JobFence& fence : fences)
            dispatcher.ScheduleJob(fence, &IncrementJob, &counter);
        EXPECT_EQ(5, dispatcher.GetPendingJobCount());
        // Time enough for idle workers to pick up a job that had been handed over by mistake.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(0, counter.load());
        dispatcher.KickJobs();
        EXPECT_EQ(0, dispatcher.GetPendingJobCount());
    }
    for (JobFence& fence : fences)
        SyncFence(fence);
    EXPECT_EQ(5, counter.load());
}

TEST_F(JobScheduling, ADispatcherKicksWhenItsLimitIsReached)
{
    std::atomic<int32_t> counter{0};
    JobFence fences[8];
    JobBatchDispatcher dispatcher(kJobScheduleDefault, 8);
    // Seven jobs stay one below the limit of 8, so they are still pending; the eighth triggers the
    // kick without a call to KickJobs.
    for (int i = 0; i < 7; ++i)
        dispatcher.ScheduleJob(fences[i], &IncrementJob, &counter);
    EXPECT_EQ(7, dispatcher.GetPendingJobCount());
    dispatcher.ScheduleJob(fences[7], &IncrementJob, &counter);
    EXPECT_EQ(0, dispatcher.GetPendingJobCount());
    for (JobFence& fence : fences)
        SyncFence(fence);
    EXPECT_EQ(8, counter.load());

    JobBatchDispatcher byWorkers(kJobScheduleDefault, JobBatchDispatcher::kKickAtWorkerCount);
    ForEachRecord record;
    JobFence forEach;
    // A for-each counts by its iterations, not as one job, so 3 iterations reach the limit at
    // once.
    byWorkers.ScheduleJobForEach(forEach, &RecordIteration, &record, 3, &CombineIterations);
    EXPECT_EQ(0, byWorkers.GetPendingJobCount()) << "three jobs reach the three workers' limit";
    SyncFence(forEach);
    EXPECT_EQ(3, record.hitsSeenByCombine);
}

TEST_F(JobScheduling, SyncingAnUnkickedFenceRunsTheGroupItself)
{
    std::atomic<int32_t> counters[2] = {};
    JobBatchDispatcher dispatcher;
    JobFence first;
    JobFence second;
    dispatcher.ScheduleJob(first, &IncrementJob, &counters[0]);
    // The last argument makes the first fence a dependency, while both jobs are still held by the
    // dispatcher.
    dispatcher.ScheduleJob(second, &IncrementJob, &counters[1], first);
    // No kick has happened, so the workers know of neither job. The waiting thread must run the
    // dependency and then the job, or this call would not return.
    SyncFence(second);
    EXPECT_EQ(1, counters[0].load()) << "the dependency was started by the waiting thread";
    EXPECT_EQ(1, counters[1].load());
    EXPECT_TRUE(IsFenceDone(first));
    // Kicking after the sync hands over groups that have already run, and the counters must stay
    // at 1.
    dispatcher.KickJobs();
    // The workers then only drop the pending marks; nothing runs twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(1, counters[0].load());
    EXPECT_EQ(1, counters[1].load());
}

TEST_F(JobScheduling, AClosedFenceListIsDoneOnlyWhenEveryEntryIs)
{
    GatedWork works[3];
    JobFence all;
    CreateFenceList(all, 3);
    ASSERT_TRUE(IsFenceListOpen(all));
    // Entries can be added only while the list is open. Each one here is a single iteration held
    // by its own gate.
    for (GatedWork& work : works)
        AddToFenceList(all, &GatedForEachJob, &work, 1);
    CloseFenceList(all);
    ASSERT_FALSE(IsFenceListOpen(all));
    ASSERT_FALSE(all.IsEmpty());
    works[0].gate.store(1);
    works[1].gate.store(1);
    // Waits until two entries have really finished, so that the check below tests the list with
    // only the third one outstanding.
    while (works[0].done.load() + works[1].done.load() < 2)
        std::this_thread::yield();
    EXPECT_FALSE(IsFenceDone(all));
    works[2].gate.store(1);
    SyncFence(all);
    for (GatedWork& work : works)
        EXPECT_EQ(1, work.done.load());
}

TEST_F(JobScheduling, FenceListMisuseIsReported)
{
    // Has to exist before the misuse, since it is searched for the messages reported below.
    LogCapture capture;
    JobFence holder;
    CreateFenceList(holder, 0);
    EXPECT_TRUE(holder.IsEmpty()) << "capacity 0 leaves the holder empty";
    // The null data is harmless only because the entry is refused; RecordIteration would write
    // through it.
    AddToFenceList(holder, &RecordIteration, nullptr, 1);
    EXPECT_TRUE(capture.Contains("AddToFenceList: the holder carries no open fence list"));

    ForEachRecord record;
    CreateFenceList(holder, 1);
    AddToFenceList(holder, &RecordIteration, &record, 2);
    // The capacity of 1 counts entries, not iterations: the first entry's 2 iterations fit, and
    // this second entry is refused.
    AddToFenceList(holder, &RecordIteration, &record, 2);
    EXPECT_TRUE(capture.Contains("AddToFenceList: the fence list is full"));
    CloseFenceList(holder);
    SyncFence(holder);
    // Each index was hit once. Had the refused entry run as well, both would read 2.
    EXPECT_EQ(1, record.hits[0].load());
    EXPECT_EQ(1, record.hits[1].load());
}
