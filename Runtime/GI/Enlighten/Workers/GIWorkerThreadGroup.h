#pragma once
// The engine's thread group for the GI kit: one "EnlightenWorker" thread per worker, each asleep
// on its start semaphore between stages. A stage costs two posts and two waits per worker and
// creates no thread.
//
//     GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(GetEnlightenWorkerThreadCount(n, usage));
//     group->Start();                       // the kit's command thread, before its first command
//     group->RunTasks(tasks, "Enlighten Solvers");
//     group->Release();                     // stops, joins and frees
//
// The group's count never changes; a new count means a new group. Start, Stop and RunTasks are
// called on one thread (the kit's command thread); each worker runs on its own.
#include <cstdint>

#include "Runtime/GI/Kit/ThreadGroup.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Semaphore;
class Thread;
struct GIWorkerSlot;

/// How RunTasks waits for a worker's done post: Semaphore::WaitForSignalOrFail unless replaced. A
/// fault-injection point: a test puts a failing wait in its place to see a stage end with every
/// worker joined. Null restores the semaphore's own. Set while no stage runs.
using GIWorkerDoneWait = bool (*)(Semaphore& done);
void SetGIWorkerDoneWait(GIWorkerDoneWait wait);

/// max(1, min(N, trunc(N * clamp(usagePercent / 100, 0, 1)))) workers for N processors (a count of
/// 0 or less counts as 1): "realtimeGICPUUsage" 0 still gives one worker.
int32_t GetEnlightenWorkerThreadCount(int32_t processorCount, int32_t usagePercent);

class GIWorkerThreadGroup final : public Enlighten::IThreadGroup
{
public:
    /// An idle group of `threadCount` workers (1 when below 1) under the label GI; null when no memory.
    static GIWorkerThreadGroup* Create(int32_t threadCount);

    /// Stops the group and frees it.
    void Release() override;
    /// Stops a running group first, then prints "Setting up %d worker threads for Enlighten.\n" and
    /// starts every worker.
    void Start() override;
    /// Asks every worker to quit, wakes it and joins it; the workers' records are freed.
    void Stop() override;
    int32_t GetNumThreads() const override { return m_ThreadCount; }
    /// Posts every worker's start semaphore with its record and waits for every done post. A wait
    /// that fails for another reason than an interruption is reported and ends the stage: the group
    /// is stopped (every worker joined, so none still runs on the records) and false comes back.
    bool RunTasks(Enlighten::ThreadGroupTask* tasks, const char* stageName) override;

    /// Whether Start made the workers and no Stop has ended them.
    bool IsRunning() const { return m_Running; }

private:
    explicit GIWorkerThreadGroup(int32_t threadCount);
    ~GIWorkerThreadGroup() override;

    int32_t m_ThreadCount;
    bool m_Running = false;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<GIWorkerSlot*> m_Slots;
};
