#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Runtime/Cloud/Scheduling/CloudJobScheduler.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// What the jobs of one test record: the order they ran in and the thread they ran on.
struct JobLog
{
    std::mutex m_Lock;
    std::vector<int> m_Order;
    std::vector<std::thread::id> m_Threads;
    std::atomic<bool> m_Release{false};
    std::atomic<bool> m_LongJobStarted{false};
};

struct RecordingJob
{
    JobLog* m_Log;
    int m_Number;
};

void Record(void* data)
{
    RecordingJob& job = *static_cast<RecordingJob*>(data);
    std::lock_guard<std::mutex> lock(job.m_Log->m_Lock);
    job.m_Log->m_Order.push_back(job.m_Number);
    job.m_Log->m_Threads.push_back(std::this_thread::get_id());
}

// The kernel's count of the times a thread of this process gave up the processor by itself: a
// sleeping thread that a timer or a spurious signal wakes adds one each time it sleeps again.
long VoluntarySwitches(pid_t thread)
{
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

void RecordThread(void* data)
{
    static_cast<std::atomic<pid_t>*>(data)->store(gettid());
}

// Holds the worker until the test releases it.
void Hold(void* data)
{
    JobLog& log = *static_cast<JobLog*>(data);
    log.m_LongJobStarted.store(true);
    while (!log.m_Release.load())
        std::this_thread::yield();
}
}

TEST(CloudJobSchedulerConcurrency, JobsQueuedBehindALongOneRunInOrderAndStopRunsThemAll)
{
    JobLog log;
    std::vector<RecordingJob> jobs;
    for (int number = 0; number < 200; ++number)
        jobs.push_back({&log, number});
    CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    EXPECT_FALSE(scheduler.Start());
    const JobQueue* queue = scheduler.GetQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetWorkerCount(), 1);
    EXPECT_STREQ(queue->GetGroupName(), "CloudJobScheduler");
    EXPECT_STREQ(queue->GetWorker(0)->GetName(), "Worker Thread");

    scheduler.ScheduleJob(&Hold, &log);
    while (!log.m_LongJobStarted.load())
        std::this_thread::yield();
    for (RecordingJob& job : jobs)
        scheduler.ScheduleJob(&Record, &job);
    {
        std::lock_guard<std::mutex> lock(log.m_Lock);
        EXPECT_TRUE(log.m_Order.empty());
    }
    log.m_Release.store(true);
    EXPECT_TRUE(scheduler.Stop());
    EXPECT_FALSE(scheduler.Stop());
    EXPECT_EQ(scheduler.GetQueue(), nullptr);

    ASSERT_EQ(log.m_Order.size(), jobs.size());
    for (size_t index = 0; index < log.m_Order.size(); ++index)
        EXPECT_EQ(log.m_Order[index], static_cast<int>(index));
    for (const std::thread::id& thread : log.m_Threads)
        EXPECT_EQ(thread, log.m_Threads[0]);
    EXPECT_NE(log.m_Threads[0], std::this_thread::get_id());
}

TEST(CloudJobSchedulerConcurrency, DestroyingAStartedSchedulerDrainsItAndANeverStartedOneDoesNothing)
{
    JobLog log;
    std::vector<RecordingJob> jobs;
    for (int number = 0; number < 50; ++number)
        jobs.push_back({&log, number});
    {
        CloudJobScheduler scheduler;
        ASSERT_TRUE(scheduler.Start());
        for (RecordingJob& job : jobs)
            scheduler.ScheduleJob(&Record, &job);
    }
    EXPECT_EQ(log.m_Order.size(), jobs.size());
    {
        CloudJobScheduler never;
        EXPECT_FALSE(never.IsStarted());
    }
    // Producers on several threads: every job runs once.
    JobLog shared;
    std::vector<RecordingJob> many;
    for (int number = 0; number < 4 * 500; ++number)
        many.push_back({&shared, number});
    CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    std::vector<std::thread> producers;
    for (int producer = 0; producer < 4; ++producer)
        producers.emplace_back([&, producer] {
            for (int index = 0; index < 500; ++index)
                scheduler.ScheduleJob(&Record, &many[static_cast<size_t>(producer * 500 + index)]);
        });
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(scheduler.Stop());
    std::vector<int> order = shared.m_Order;
    std::sort(order.begin(), order.end());
    ASSERT_EQ(order.size(), many.size());
    for (size_t index = 0; index < order.size(); ++index)
        EXPECT_EQ(order[index], static_cast<int>(index));
}

// A service with nothing to send must not cost the machine anything: its worker sleeps until a job
// comes, with no timed wake-up to poll for one.
TEST(CloudJobSchedulerConcurrency, AnIdleWorkerDoesNotWakeUp)
{
    CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    std::atomic<pid_t> worker{0};
    ASSERT_TRUE(scheduler.ScheduleJob(&RecordThread, &worker));
    while (worker.load() == 0)
        std::this_thread::yield();
    // Wait until the worker has finished the job and gone back to sleep (a busy machine may take
    // a while to run it that far): its count stays put over a short look.
    long before = VoluntarySwitches(worker.load());
    for (int look = 0; look < 100; ++look)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long now = VoluntarySwitches(worker.load());
        if (now == before)
            break;
        before = now;
    }
    // It slept at least once, waiting for the first job: the count is read.
    ASSERT_GT(before, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(VoluntarySwitches(worker.load()), before);
    EXPECT_TRUE(scheduler.Stop());
}
