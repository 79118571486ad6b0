// Fan-out of 10,000 tiny jobs and the wait for all of them: the job queue (as one for-each group
// and as 10,000 single-job groups) against a plain thread pool with a mutex-protected queue and a
// condition variable doing the same work in the same run. Both use online processors - 1 workers.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
constexpr uint32_t kFanOutJobs = 10000;

int32_t FanOutWorkerCount()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? static_cast<int32_t>(processors) - 1 : 1;
}

// The tiny job: a little arithmetic and one shared counter.
void TinyJob(void* counter)
{
    static_cast<std::atomic<uint32_t>*>(counter)->fetch_add(1, std::memory_order_relaxed);
}

void TinyForEachJob(void* counter, uint32_t)
{
    TinyJob(counter);
}

// The comparison: one mutex, one condition variable for the workers and one for the waiter.
class MutexThreadPool
{
public:
    explicit MutexThreadPool(int32_t workers)
    {
        for (int32_t i = 0; i < workers; ++i)
            m_Threads.emplace_back([this] { Run(); });
    }
    ~MutexThreadPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_WorkAvailable.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    void Submit(void (*function)(void*), void* data)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Tasks.push_back(Task{function, data});
            ++m_Unfinished;
        }
        m_WorkAvailable.notify_one();
    }
    void WaitAll()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_AllDone.wait(lock, [this] { return m_Unfinished == 0; });
    }

private:
    struct Task
    {
        void (*function)(void*);
        void* data;
    };
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_WorkAvailable.wait(lock, [this] { return m_Quit || !m_Tasks.empty(); });
            if (m_Tasks.empty())
                return;
            const Task task = m_Tasks.front();
            m_Tasks.pop_front();
            lock.unlock();
            task.function(task.data);
            lock.lock();
            if (--m_Unfinished == 0)
                m_AllDone.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_WorkAvailable;
    std::condition_variable m_AllDone;
    std::deque<Task> m_Tasks;
    uint64_t m_Unfinished = 0;
    bool m_Quit = false;
    std::vector<std::thread> m_Threads;
};

void BM_JobQueueForEachFanOut(benchmark::State& state)
{
    JobQueue queue(FanOutWorkerCount(), 65536, -1, 0, "Benchmark Jobs", "Worker Thread");
    std::atomic<uint32_t> counter{0};
    for (auto _ : state)
    {
        const JobFence fence =
            queue.ScheduleForEachGroup(&TinyForEachJob, &counter, kFanOutJobs, nullptr, JobFence(), kJobScheduleReadyAtOnce);
        queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
    }
    if (counter.load() != kFanOutJobs * state.iterations())
        state.SkipWithError("a job was lost");
    state.SetItemsProcessed(int64_t(state.iterations()) * kFanOutJobs);
}

void BM_JobQueueSingleGroupsFanOut(benchmark::State& state)
{
    JobQueue queue(FanOutWorkerCount(), 65536, -1, 0, "Benchmark Jobs", "Worker Thread");
    std::atomic<uint32_t> counter{0};
    std::vector<JobFence> fences(kFanOutJobs);
    for (auto _ : state)
    {
        for (JobFence& fence : fences)
            fence = queue.ScheduleGroup(&TinyJob, &counter, JobFence(), kJobScheduleReadyAtOnce);
        for (const JobFence& fence : fences)
            queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
    }
    if (counter.load() != kFanOutJobs * state.iterations())
        state.SkipWithError("a job was lost");
    state.SetItemsProcessed(int64_t(state.iterations()) * kFanOutJobs);
}

void BM_MutexThreadPoolFanOut(benchmark::State& state)
{
    MutexThreadPool pool(FanOutWorkerCount());
    std::atomic<uint32_t> counter{0};
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kFanOutJobs; ++i)
            pool.Submit(&TinyJob, &counter);
        pool.WaitAll();
    }
    if (counter.load() != kFanOutJobs * state.iterations())
        state.SkipWithError("a job was lost");
    state.SetItemsProcessed(int64_t(state.iterations()) * kFanOutJobs);
}
} // namespace

BENCHMARK(BM_JobQueueForEachFanOut)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_JobQueueSingleGroupsFanOut)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MutexThreadPoolFanOut)->Unit(benchmark::kMicrosecond)->UseRealTime();
