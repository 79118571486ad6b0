#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
