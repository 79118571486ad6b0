#pragma once
// The preload manager: one queue of loading operations ordered by priority, performed one at a
// time on the preload thread "QueltPreload" and integrated on the main thread in the order the
// thread took them, within a per-frame time budget that follows the background-loading priority.
// The thread starts on the first main-thread step after something was queued.
//
// Threads: AddToQueue and IsLoadingLevel from any thread (but not while Stop runs: it re-creates
// the work semaphore); every other call from the main thread.
// The preload thread runs only the thread body.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class PreloadManagerOperation;
struct ScriptingDomain;

/// The per-frame integration budget in milliseconds for a priority value: 0 → 2, 1 → 4, 2 → 10,
/// 4 → 50, anything else 4.
int32_t GetPreloadTimeBudgetMs(int32_t priority);

class PreloadManager
{
public:
    /// Flag bits of UpdatePreloadingSingleStep.
    enum StepFlags : int32_t
    {
        /// Integrate regardless of activation and never start the thread (shutdown).
        kForceIntegration = 1,
        /// Integrate regardless of activation (waiting for everything).
        kWaitingForAll = 2,
    };

    /// Opens both semaphores; the thread is named and given priority 1, not started.
    PreloadManager();
    /// Stops the thread, releases what is left and closes the semaphores.
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    /// Takes a reference and queues the operation; never starts the thread. Any thread.
    void AddToQueue(PreloadManagerOperation* operation);
    /// The player loop's step: waits for everything when an operation must complete next frame,
    /// otherwise integrates within the priority's budget. Main thread.
    void UpdatePreloading();
    /// One step (StepFlags); true when it integrated an operation. Main thread.
    bool UpdatePreloadingSingleStep(int32_t flags, int32_t timeBudgetMs);
    /// Blocks until both lists are empty, integrating as operations finish. Main thread.
    void WaitForAllAsyncOperationsToComplete();
    /// True while any operation is queued or awaits integration. Any thread.
    bool IsLoadingLevel();
    /// The script-facing "backgroundLoadingPriority", applied to a running thread at once. Main thread.
    void SetThreadPriority(int32_t priority);
    /// The thread's priority value. Main thread.
    int32_t GetThreadPriority() const;
    /// Drains (unless told to skip) and stops the thread; never-performed operations get their
    /// clean-up callbacks only. Main thread (quit).
    void Stop();
    /// When set, Stop does not integrate what is left. Main thread.
    void SetSkipDrainOnStop(bool skip) { m_SkipDrainOnStop = skip; }
    /// Whether the preload thread runs. Main thread.
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

private:
    static void* PreloadThreadMain(void* manager);
    void RunPreloadThread();
    PreloadManagerOperation* TakeNextOperation();
    bool AnyOperationMustCompleteNextFrame();
    bool HasOperations();
    void StartThread();
    bool IsThreadInLoop() const;
    bool NextIntegrationWaitsForThread();
    void ReportThreadProgress();
    void WaitAfterStepWithoutIntegration(int32_t& consecutiveMisses);

    Thread m_Thread;
    Semaphore m_WorkSemaphore;
    Semaphore m_IntegratedSemaphore;
    // Wakes a main thread that waits for everything (or drains at Stop) as soon as the thread has
    // performed an operation or left its loop; posted only while the main thread waits on it, so
    // no backlog of stale wake-ups builds up between waits.
    Semaphore m_ThreadProgressSemaphore;
    std::atomic<bool> m_MainThreadWaitsForProgress{false};
    std::atomic<bool> m_ThreadLeftLoop{false};
    Mutex m_QueueMutex;
    dynamic_array<PreloadManagerOperation*> m_PendingOperations;
    dynamic_array<PreloadManagerOperation*> m_AwaitingIntegration;
    ScriptingDomain* m_ScriptingDomain = nullptr;
    // The operation the thread waits on integratedSemaphore for, so that only its integration
    // posts; one left behind by a stop without drain no longer holds any thread.
    std::atomic<PreloadManagerOperation*> m_HoldingOperation{nullptr};
    bool m_SkipDrainOnStop = false;
};

/// The process-wide manager, created on first call. Main thread.
PreloadManager& GetPreloadManager();
/// The final shutdown: stops and frees the manager (a later GetPreloadManager makes a new one). Main thread.
void DestroyPreloadManager();
