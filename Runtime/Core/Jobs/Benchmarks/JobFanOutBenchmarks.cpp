// Fan-out of many jobs and the wait for all of them, with as many workers as the processors this
// process may run on (so `taskset -c 4-7` means four workers on four cores):
// - 10,000 tiny jobs: the job queue (as one for-each group and as 10,000 single-job groups)
//   against a fan-out pool whose threads claim job indices from one atomic counter, and against
//   a plain pool with a mutex-protected queue and a condition variable.
// - 1,000 jobs of about 10 microseconds: the job queue and the counter pool against the same
//   jobs run one after the other on one thread, whose time divided by the workers is the ideal.
// In every variant the thread that submits helps until the work is done. The ratios (project
// time / peer time, medians when the run has repetitions) are printed after the table.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/System/ProcessorCount.h"

namespace
{
constexpr uint32_t kTinyJobs = 10000;
constexpr uint32_t kWorkJobs = 1000;

int32_t WorkerCount()
{
    return GetUsableProcessorCount();
}

// The tiny job: one shared counter.
void TinyJob(void* counter)
{
    static_cast<std::atomic<uint32_t>*>(counter)->fetch_add(1, std::memory_order_relaxed);
}

void TinyForEachJob(void* counter, uint32_t)
{
    TinyJob(counter);
}

// The work job: a dependent chain of multiplications calibrated to about 10 microseconds, and
// one shared counter so the result is checked.
struct WorkData
{
    std::atomic<uint32_t> done{0};
    uint64_t rounds = 0;
    std::atomic<uint64_t> sink{0};
};

uint64_t Spin(uint64_t rounds, uint64_t seed)
{
    uint64_t value = seed | 1u;
    for (uint64_t i = 0; i < rounds; ++i)
        value = value * 6364136223846793005ull + 1442695040888963407ull;
    return value;
}

void WorkForEachJob(void* data, uint32_t index)
{
    WorkData* work = static_cast<WorkData*>(data);
    const uint64_t value = Spin(work->rounds, index);
    if (value == 0)
        work->sink.store(value, std::memory_order_relaxed);
    work->done.fetch_add(1, std::memory_order_relaxed);
}

uint64_t CalibratedRounds()
{
    static const uint64_t rounds = [] {
        uint64_t guess = 1000;
        for (;;)
        {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(Spin(guess, 7));
            const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            if (micros > 2000.0)
                return static_cast<uint64_t>(double(guess) * 10.0 / micros);
            guess *= 2;
        }
    }();
    return rounds;
}

// Peer: workers sleep on a generation number; a submission publishes the job and wakes them,
// and every thread (the submitter too) claims indices one at a time from one atomic counter.
class CounterPool
{
public:
    explicit CounterPool(int32_t workers)
    {
        for (int32_t i = 0; i < workers; ++i)
            m_Threads.emplace_back([this] { Run(); });
    }
    ~CounterPool()
    {
        m_Quit.store(true);
        m_Generation.fetch_add(1);
        m_Generation.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    void RunAll(void (*function)(void*, uint32_t), void* data, uint32_t count)
    {
        m_Function = function;
        m_Data = data;
        m_Count = count;
        m_Next.store(0, std::memory_order_relaxed);
        m_Done.store(0, std::memory_order_relaxed);
        m_Generation.fetch_add(1, std::memory_order_release);
        m_Generation.notify_all();
        Claim();
        for (uint32_t done = m_Done.load(std::memory_order_acquire); done != count;
             done = m_Done.load(std::memory_order_acquire))
            m_Done.wait(done, std::memory_order_acquire);
    }

private:
    void Claim()
    {
        uint32_t ran = 0;
        for (uint32_t i = m_Next.fetch_add(1, std::memory_order_relaxed); i < m_Count;
             i = m_Next.fetch_add(1, std::memory_order_relaxed), ++ran)
            m_Function(m_Data, i);
        if (ran != 0 && m_Done.fetch_add(ran, std::memory_order_acq_rel) + ran == m_Count)
            m_Done.notify_all();
    }
    void Run()
    {
        uint32_t seen = 0;
        for (;;)
        {
            m_Generation.wait(seen, std::memory_order_acquire);
            seen = m_Generation.load(std::memory_order_acquire);
            if (m_Quit.load())
                return;
            Claim();
        }
    }

    void (*m_Function)(void*, uint32_t) = nullptr;
    void* m_Data = nullptr;
    uint32_t m_Count = 0;
    alignas(64) std::atomic<uint32_t> m_Generation{0};
    std::atomic<bool> m_Quit{false};
    alignas(64) std::atomic<uint32_t> m_Next{0};
    alignas(64) std::atomic<uint32_t> m_Done{0};
    std::vector<std::thread> m_Threads;
};

// Peer: one mutex, one condition variable for the workers and one for the waiter.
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

void CheckCount(benchmark::State& state, uint32_t counted, uint32_t perIteration)
{
    if (counted != perIteration * state.iterations())
        state.SkipWithError("a job was lost");
    state.SetItemsProcessed(int64_t(state.iterations()) * perIteration);
}

void BM_TinyJobs_JobQueueForEach(benchmark::State& state)
{
    JobQueue queue(WorkerCount(), 65536, -1, 0, "Benchmark Jobs", "Worker Thread");
    std::atomic<uint32_t> counter{0};
    for (auto _ : state)
    {
        const JobFence fence =
            queue.ScheduleForEachGroup(&TinyForEachJob, &counter, kTinyJobs, nullptr, JobFence(), kJobScheduleReadyAtOnce);
        queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
    }
    CheckCount(state, counter.load(), kTinyJobs);
}

void BM_TinyJobs_JobQueueSingleGroups(benchmark::State& state)
{
    JobQueue queue(WorkerCount(), 65536, -1, 0, "Benchmark Jobs", "Worker Thread");
    std::atomic<uint32_t> counter{0};
    std::vector<JobFence> fences(kTinyJobs);
    for (auto _ : state)
    {
        for (JobFence& fence : fences)
            fence = queue.ScheduleGroup(&TinyJob, &counter, JobFence(), kJobScheduleReadyAtOnce);
        for (const JobFence& fence : fences)
            queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
    }
    CheckCount(state, counter.load(), kTinyJobs);
}

void BM_TinyJobs_CounterPool(benchmark::State& state)
{
    CounterPool pool(WorkerCount());
    std::atomic<uint32_t> counter{0};
    for (auto _ : state)
        pool.RunAll(&TinyForEachJob, &counter, kTinyJobs);
    CheckCount(state, counter.load(), kTinyJobs);
}

void BM_TinyJobs_MutexPool(benchmark::State& state)
{
    MutexThreadPool pool(WorkerCount());
    std::atomic<uint32_t> counter{0};
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kTinyJobs; ++i)
            pool.Submit(&TinyJob, &counter);
        pool.WaitAll();
    }
    CheckCount(state, counter.load(), kTinyJobs);
}

void BM_WorkJobs_JobQueueForEach(benchmark::State& state)
{
    JobQueue queue(WorkerCount(), 65536, -1, 0, "Benchmark Jobs", "Worker Thread");
    WorkData work;
    work.rounds = CalibratedRounds();
    for (auto _ : state)
    {
        const JobFence fence =
            queue.ScheduleForEachGroup(&WorkForEachJob, &work, kWorkJobs, nullptr, JobFence(), kJobScheduleReadyAtOnce);
        queue.WaitForJobGroup(fence.m_Group, fence.m_Version);
    }
    CheckCount(state, work.done.load(), kWorkJobs);
}

void BM_WorkJobs_CounterPool(benchmark::State& state)
{
    CounterPool pool(WorkerCount());
    WorkData work;
    work.rounds = CalibratedRounds();
    for (auto _ : state)
        pool.RunAll(&WorkForEachJob, &work, kWorkJobs);
    CheckCount(state, work.done.load(), kWorkJobs);
}

// The ideal: the serial time divided by the workers, reported as the time of one iteration.
void BM_WorkJobs_SerialPerWorker(benchmark::State& state)
{
    WorkData work;
    work.rounds = CalibratedRounds();
    const int32_t workers = WorkerCount();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < kWorkJobs; ++i)
            WorkForEachJob(&work, i);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds / workers);
    }
    CheckCount(state, work.done.load(), kWorkJobs);
}

// Prints project time / peer time for the pairs below after the usual table.
class RatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        static const char* const kPairs[][2] = {
            {"BM_TinyJobs_JobQueueForEach", "BM_TinyJobs_CounterPool"},
            {"BM_TinyJobs_JobQueueSingleGroups", "BM_TinyJobs_CounterPool"},
            {"BM_TinyJobs_JobQueueForEach", "BM_TinyJobs_MutexPool"},
            {"BM_WorkJobs_JobQueueForEach", "BM_WorkJobs_SerialPerWorker"},
            {"BM_WorkJobs_CounterPool", "BM_WorkJobs_SerialPerWorker"},
        };
        std::printf("workers: %d\n", WorkerCount());
        for (const auto& pair : kPairs)
            PrintRatio(pair[0], TimeByPrefix(pair[0]), pair[1], TimeByPrefix(pair[1]));
    }
};
} // namespace

BENCHMARK(BM_TinyJobs_JobQueueForEach)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TinyJobs_JobQueueSingleGroups)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TinyJobs_CounterPool)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TinyJobs_MutexPool)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WorkJobs_JobQueueForEach)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WorkJobs_CounterPool)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WorkJobs_SerialPerWorker)->Unit(benchmark::kMicrosecond)->UseManualTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
