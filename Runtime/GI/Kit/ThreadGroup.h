#pragma once
// How the kit runs a parallel stage: it fills one task record per worker of the thread group its
// user supplied and calls RunTasks, which starts every worker on its record and returns once all
// of them finished. Each worker repeats the task step until the step reports that the stage has
// no work left (or the record's interrupt asks it to stop); the step hands out the stage's work
// items one at a time, so the division of work among workers is the kit's, never the group's.
//
// The kit calls Start, RunTasks and Stop on its command thread only.
#include <atomic>
#include <cstdint>

#include "Runtime/GI/Kit/GeoReleasable.h"

namespace Enlighten
{
/// The work of one stage: `m_ItemCount` items, each run once by `m_Function` on some worker.
struct TaskProcessor
{
    using ItemFunction = void (*)(void* data, int32_t item, int32_t workerIndex);

    ItemFunction m_Function = nullptr;
    void* m_Data = nullptr;
    int32_t m_ItemCount = 0;
    /// The next item to hand out; items at or above the count are past the end.
    std::atomic<int32_t> m_NextItem{0};
};

/// Asked between task steps whether the worker should stop early.
class ITaskInterrupt
{
public:
    virtual bool ShouldStop() = 0;

protected:
    ~ITaskInterrupt() = default;
};

/// One worker's record of a stage: the stage's processor, an optional interrupt and the worker's
/// index (records of workers 0, 1, 2 ... are consecutive in the array given to RunTasks).
struct ThreadGroupTask
{
    TaskProcessor* m_Processor = nullptr;
    ITaskInterrupt* m_Interrupt = nullptr;
    int32_t m_WorkerIndex = 0;
};

/// Runs one work item of the processor on the worker; true while more items may remain.
bool ExecuteTaskStep(TaskProcessor* processor, int32_t workerIndex);
/// Runs a worker's record: steps until no work remains or its interrupt asks to stop.
void RunThreadGroupTask(const ThreadGroupTask& task);

/// The group of threads the kit's multithreaded worker runs its stages on.
class IThreadGroup : public Geo::IGeoReleasable
{
public:
    /// Starts the workers; a running group is stopped first.
    virtual void Start() = 0;
    /// Stops and joins every worker.
    virtual void Stop() = 0;
    /// The number of workers, fixed for the group's life.
    virtual int32_t GetNumThreads() const = 0;
    /// Runs `tasks` (one record per worker) and returns when every worker has finished its record.
    /// False when the stage could not be run to the end (a worker could not be started or waited
    /// for): the group is then stopped, every worker joined, and the stage's results are not to be
    /// used.
    virtual bool RunTasks(ThreadGroupTask* tasks, const char* stageName) = 0;

protected:
    ~IThreadGroup() override = default;
};
} // namespace Enlighten
