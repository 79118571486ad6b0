// A stage of empty tasks on the GI worker threads (two posts and two waits per worker) against a
// round of a pthread barrier (start and finish) on as many threads of its own: what a stage costs
// beyond its work.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/System/ProcessorCount.h"
#include "Runtime/GI/Enlighten/Workers/GIWorkerThreadGroup.h"

namespace
{
int32_t BenchmarkWorkerCount()
{
    // Leaves one processor for the calling thread: 16 usable give 4 workers, 3 give 2, and a
    // single one still gives 1.
    return std::clamp(GetUsableProcessorCount() - 1, 1, 4);
}

void BM_GIRunTasksEmptyStage(benchmark::State& state)
{
    const int32_t workers = BenchmarkWorkerCount();
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(workers);
    group->Start();
    Enlighten::TaskProcessor empty;
    std::vector<Enlighten::ThreadGroupTask> tasks(static_cast<size_t>(workers));
    // One task per worker, all sharing the same empty processor. RunTasks gets the array without a
    // length, so its size has to follow the worker count.
    for (int32_t i = 0; i < workers; ++i)
        tasks[size_t(i)] = {&empty, nullptr, i};
    for (auto _ : state)
    {
        if (!group->RunTasks(tasks.data(), "Enlighten Solvers"))
            state.SkipWithError("the stage did not complete");
    }
    group->Release();
}

void BM_PthreadBarrierRound(benchmark::State& state)
{
    const int32_t workers = BenchmarkWorkerCount();
    pthread_barrier_t barrier;
    // The calling thread waits at the barrier too, hence one more than the workers.
    pthread_barrier_init(&barrier, nullptr, unsigned(workers + 1));
    std::atomic<bool> quit{false};
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < workers; ++i)
        threads.emplace_back([&] {
            for (;;)
            {
                // The first wait starts a round and the second ends it. The quit flag is read in
                // between, so a thread that leaves skips the second wait.
                pthread_barrier_wait(&barrier);
                if (quit.load(std::memory_order_relaxed))
                    return;
                pthread_barrier_wait(&barrier);
            }
        });
    for (auto _ : state)
    {
        pthread_barrier_wait(&barrier);
        pthread_barrier_wait(&barrier);
    }
    // Set before the barrier that lets the threads go on. The barrier orders the store before
    // their load, so relaxed access is enough.
    quit.store(true, std::memory_order_relaxed);
    // A single wait, because the threads return without reaching the finish. They must be joined
    // before the barrier they use is destroyed.
    pthread_barrier_wait(&barrier);
    for (std::thread& thread : threads)
        thread.join();
    pthread_barrier_destroy(&barrier);
}
} // namespace

// Measured in wall time, as the calling thread's CPU time would leave out the time it spends
// waiting for the others.
BENCHMARK(BM_GIRunTasksEmptyStage)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PthreadBarrierRound)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

const bool s_StageRatio = BenchmarkTimesReporter::RegisterRatio("BM_GIRunTasksEmptyStage", "BM_PthreadBarrierRound");
