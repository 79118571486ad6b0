/*
 * Supplies the clock, the atomic accessors and the default answers that derived operations
 * override. State goes through a full fence and a release store, because it publishes what Perform
 * wrote; priority and progress stand alone, so relaxed access is enough. By default an operation
 * is ready to integrate at once, does nothing on the main thread and lets the thread go on.
 */
#include "Runtime/Player/Loading/PreloadManagerOperation.h"

#include <sys/time.h>

#include "Runtime/Memory/Containers/String.h"

int64_t GetPreloadWallClockNanoseconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    // Widening to 64 bits before multiplying avoids overflow where the fields are narrower: 2 s
    // and 5 µs give 2000005000. As wall-clock time it can jump when the system clock is set.
    return int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_usec) * 1000;
}

PreloadManagerOperation::PreloadManagerOperation(MemLabelIdentifier label) : AsyncOperation(label)
{
}

PreloadManagerOperation::~PreloadManagerOperation() = default;

bool PreloadManagerOperation::IsDone() const
{
    return GetState() == kPreloadOperationDone;
}

float PreloadManagerOperation::GetProgress() const
{
    return m_Progress.load(std::memory_order_relaxed);
}

int32_t PreloadManagerOperation::GetPriority() const
{
    return m_Priority.load(std::memory_order_relaxed);
}

void PreloadManagerOperation::SetPriority(int32_t priority)
{
    m_Priority.store(priority, std::memory_order_relaxed);
}

void PreloadManagerOperation::SetState(PreloadOperationState state)
{
    // The main thread reads the results of Perform once it sees state 1.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_State.store(state, std::memory_order_release);
}

void PreloadManagerOperation::ReportTimings(float performMs, float integrateMs, float updateMs, float totalMs)
{
    (void)performMs;
    (void)integrateMs;
    (void)updateMs;
    (void)totalMs;
}

bool PreloadManagerOperation::UpdateIntegration(int32_t timeBudgetMs)
{
    (void)timeBudgetMs;
    return true;
}

void PreloadManagerOperation::IntegrateMainThread()
{
}

bool PreloadManagerOperation::MustCompleteNextFrame()
{
    return false;
}

bool PreloadManagerOperation::CanPerformWhileWaitingForIntegration()
{
    return true;
}

core::string PreloadManagerOperation::GetDebugName()
{
    return core::string(kMemString);
}
