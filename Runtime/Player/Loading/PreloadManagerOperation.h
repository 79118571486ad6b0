#pragma once
// An operation in two halves: Perform on the preload thread (reads files, builds objects, touches
// no scene), then UpdateIntegration and IntegrateMainThread on the main thread, which make the
// results visible. The preload manager queues, performs and integrates them.
//
// Threads: Perform runs on the preload thread; GetPriority, MustCompleteNextFrame and the state
// and progress getters may be asked from either thread; every other call is the main thread's.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Player/Loading/AsyncOperation.h"

/// Where an operation is in the preload manager.
enum PreloadOperationState : int32_t
{
    kPreloadOperationQueued = 0,
    /// Perform has returned; waiting for integration.
    kPreloadOperationPerformed = 1,
    kPreloadOperationDone = 2,
};

class PreloadManagerOperation : public AsyncOperation
{
public:
    /// A queued operation (state 0, every time 0, priority 0, progress 0).
    explicit PreloadManagerOperation(MemLabelIdentifier label);
    /// Destroyed by the last Release.
    ~PreloadManagerOperation() override;

    /// Done once integrated (state 2).
    bool IsDone() const override;
    /// The progress the operation last reported (0 until it reports). Any thread.
    float GetProgress() const override;
    /// The queue's ordering key: greater is taken first. Any thread.
    int32_t GetPriority() const override;
    /// Takes effect when the preload thread next picks an operation. Any thread.
    void SetPriority(int32_t priority) override;
    /// Activation is never held back unless a derived operation says so.
    bool GetAllowSceneActivation() const override { return true; }
    /// Ignored unless a derived operation keeps the switch.
    void SetAllowSceneActivation(bool allow) override { (void)allow; }

    /// The four phase times in milliseconds, reported once integrated; the default ignores them.
    virtual void ReportTimings(float performMs, float integrateMs, float updateMs, float totalMs);
    /// The background half. Preload thread.
    virtual void Perform() = 0;
    /// Main-thread work that may need several frames, sliced by the remaining budget; true when
    /// the operation is ready to integrate. Default true.
    virtual bool UpdateIntegration(int32_t timeBudgetMs);
    /// The main-thread half. Default nothing.
    virtual void IntegrateMainThread();
    /// True makes the next preload step wait for every queued operation. Default false.
    virtual bool MustCompleteNextFrame();
    /// False keeps the preload thread from performing anything else until this operation has been
    /// integrated. Default true.
    virtual bool CanPerformWhileWaitingForIntegration();
    /// A name for diagnostics; default empty.
    virtual core::string GetDebugName();

    /// The state, read with acquire so the results of Perform are visible after state 1. Any thread.
    PreloadOperationState GetState() const { return PreloadOperationState(m_State.load(std::memory_order_acquire)); }
    /// Publishes the state behind a full fence. Preload manager only.
    void SetState(PreloadOperationState state);

    /// Wall-clock nanoseconds when Perform began.
    int64_t GetPerformStartTime() const { return m_PerformStartTime; }
    /// Nanoseconds spent in UpdateIntegration, summed.
    int64_t GetMainThreadUpdateTime() const { return m_MainThreadUpdateTime; }
    /// Nanoseconds Perform took.
    int64_t GetPerformDuration() const { return m_PerformDuration; }

protected:
    /// Derived operations report their progress (0.9 after reading, 1 when integrated). Any thread.
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }

private:
    friend class PreloadManager;

    std::atomic<int32_t> m_State{kPreloadOperationQueued};
    // Written by the preload thread before the state is published, read by the main thread after.
    int64_t m_PerformStartTime = 0;
    int64_t m_MainThreadUpdateTime = 0;
    int64_t m_PerformDuration = 0;
    // A script may change the priority while the preload thread compares it.
    std::atomic<int32_t> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};

/// Wall-clock time in nanoseconds (seconds × 1e9 + microseconds × 1e3). Any thread.
int64_t GetPreloadWallClockNanoseconds();
