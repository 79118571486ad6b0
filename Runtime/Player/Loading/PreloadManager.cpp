#include "Runtime/Player/Loading/PreloadManager.h"

#include <pthread.h>

#include <climits>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/Loading/LoadingScriptingServices.h"
#include "Runtime/Player/Loading/PreloadManagerOperation.h"
#include "Runtime/Player/Loading/ProceduralMaterialServices.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"

namespace
{
constexpr const char* kPreloadThreadName = "QueltPreload";
constexpr size_t kPreloadThreadStackSize = 131072;
constexpr size_t kPreloadThreadTempAllocatorSize = 262144;
constexpr int32_t kPreloadThreadAffinityMask = 1;
// While waiting for everything, each step is given this budget.
constexpr int32_t kWaitForAllStepBudgetMs = 16;
// Between steps that integrate nothing the main thread sleeps until the preload thread reports
// progress, but steps again after this long at the latest, so main-thread work an operation may
// depend on (texture uploads, procedural materials) keeps turning while the thread performs.
constexpr double kThreadProgressWaitLimitSeconds = 0.01;
// When the hold-up is on the main thread's side (an upload in flight, a busy hand-over lock), the
// step is retried at once, then at this pace.
constexpr double kMainThreadRetrySeconds = 0.001;

PreloadManager* g_PreloadManager = nullptr;

void RunPreloadingUpdateHook()
{
    GetPreloadManager().UpdatePreloading();
}

struct PreloadingHookInstaller
{
    PreloadingHookInstaller() { SetPreloadingUpdateHook(&RunPreloadingUpdateHook); }
};

const PreloadingHookInstaller s_PreloadingHookInstaller;

// Operations that will never finish: their holders get the clean-up callbacks, and the list gives
// up its references.
void CancelAndReleasePreloadOperations(dynamic_array<PreloadManagerOperation*>& operations)
{
    for (PreloadManagerOperation* operation : operations)
    {
        operation->CancelCallbacks();
        operation->Release();
    }
    operations.clear();
}

float PreloadNanosecondsToMilliseconds(int64_t nanoseconds)
{
    return float(double(nanoseconds) * 1e-9 * 1000.0);
}
} // namespace

int32_t GetPreloadTimeBudgetMs(int32_t priority)
{
    switch (priority)
    {
        case kLowPriority: return 2;
        case kBelowNormalPriority: return 4;
        case kNormalPriority: return 10;
        case kHighPriority: return 50;
        default: return 4;
    }
}

PreloadManager::PreloadManager()
{
    m_Thread.SetName(kPreloadThreadName);
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
    // Performed operations that a skipped drain left behind never finish.
    MutexAutoLock lock(m_QueueMutex);
    CancelAndReleasePreloadOperations(m_AwaitingIntegration);
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    if (operation == nullptr)
        return;
    operation->AddReference();
    {
        MutexAutoLock lock(m_QueueMutex);
        m_PendingOperations.push_back(operation);
    }
    m_WorkSemaphore.Signal();
}

PreloadManagerOperation* PreloadManager::TakeNextOperation()
{
    MutexAutoLock lock(m_QueueMutex);
    if (m_PendingOperations.empty())
        return nullptr;
    size_t best = 0;
    int32_t bestPriority = m_PendingOperations[0]->GetPriority();
    for (size_t i = 1; i < m_PendingOperations.size(); ++i)
    {
        // Strictly greater: on equal priority the one queued first stays the candidate.
        const int32_t priority = m_PendingOperations[i]->GetPriority();
        if (priority > bestPriority)
        {
            best = i;
            bestPriority = priority;
        }
    }
    PreloadManagerOperation* operation = m_PendingOperations[best];
    EraseArrayElement(m_PendingOperations, best);
    m_AwaitingIntegration.push_back(operation);
    return operation;
}

void* PreloadManager::PreloadThreadMain(void* manager)
{
    static_cast<PreloadManager*>(manager)->RunPreloadThread();
    return nullptr;
}

void PreloadManager::RunPreloadThread()
{
    // The engine's Thread keeps its name for messages only; the OS name lets tools and the process
    // listing tell the preload thread apart.
    pthread_setname_np(pthread_self(), kPreloadThreadName);

    const LoadingScriptingServices* scripting = GetLoadingScriptingServices();
    ScriptingThread* attachedThread = nullptr;
    if (scripting != nullptr && scripting->m_AttachThread != nullptr)
        attachedThread = scripting->m_AttachThread(m_ScriptingDomain);
    m_ScriptingDomain = nullptr;

    for (;;)
    {
        m_WorkSemaphore.WaitForSignal();
        if (m_Thread.IsQuitSignaled())
            break;

        if (PreloadManagerOperation* operation = TakeNextOperation())
        {
            operation->m_PerformStartTime = GetPreloadWallClockNanoseconds();
            operation->Perform();
            operation->m_PerformDuration = GetPreloadWallClockNanoseconds() - operation->m_PerformStartTime;
            // Asked before the state is published: from then on the main thread may integrate the
            // operation and drop the last reference to it.
            const bool canContinue = operation->CanPerformWhileWaitingForIntegration();
            if (!canContinue)
                m_HoldingOperation.store(operation);
            operation->SetState(kPreloadOperationPerformed);
            ReportThreadProgress();
            if (!canContinue)
                m_IntegratedSemaphore.WaitForSignal();
        }
        GetMemoryManager().TempAllocatorFrameMaintenance();
    }
    m_ThreadLeftLoop.store(true);
    ReportThreadProgress();

    if (scripting != nullptr && scripting->m_DetachThread != nullptr && attachedThread != nullptr)
        scripting->m_DetachThread(attachedThread);
}

void PreloadManager::StartThread()
{
    const LoadingScriptingServices* scripting = GetLoadingScriptingServices();
    m_ScriptingDomain = scripting != nullptr && scripting->m_GetCurrentDomain != nullptr ? scripting->m_GetCurrentDomain() : nullptr;
    m_Thread.SetTempAllocatorSize(kPreloadThreadTempAllocatorSize);
    m_ThreadLeftLoop.store(false);
    m_Thread.Run(&PreloadManager::PreloadThreadMain, this, kPreloadThreadStackSize, kPreloadThreadAffinityMask);
}

bool PreloadManager::HasOperations()
{
    MutexAutoLock lock(m_QueueMutex);
    return !m_PendingOperations.empty() || !m_AwaitingIntegration.empty();
}

bool PreloadManager::IsLoadingLevel()
{
    return HasOperations();
}

bool PreloadManager::IsThreadInLoop() const
{
    return m_Thread.IsRunning() && !m_ThreadLeftLoop.load();
}

bool PreloadManager::NextIntegrationWaitsForThread()
{
    // The thread first, as in Stop: once it is seen out of its loop, everything it took is in
    // the list read next.
    const bool threadInLoop = IsThreadInLoop();
    MutexAutoLock lock(m_QueueMutex);
    if (!m_AwaitingIntegration.empty())
        return m_AwaitingIntegration.front()->GetState() != kPreloadOperationPerformed;
    return threadInLoop;
}

void PreloadManager::ReportThreadProgress()
{
    // Orders the progress just published before the look at the flag (the main thread's side
    // orders them the other way round).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_MainThreadWaitsForProgress.exchange(false))
        m_ThreadProgressSemaphore.Signal();
}

void PreloadManager::WaitAfterStepWithoutIntegration(int32_t& consecutiveMisses)
{
    // Raised before the state is looked at: the thread publishes its progress before it checks
    // the flag, so either this thread sees the progress or the thread sees the flag and posts.
    m_MainThreadWaitsForProgress.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (NextIntegrationWaitsForThread())
    {
        consecutiveMisses = 0;
        m_ThreadProgressSemaphore.TryWaitForSignal(kThreadProgressWaitLimitSeconds);
    }
    else if (consecutiveMisses++ > 0)
    {
        Thread::Sleep(kMainThreadRetrySeconds);
    }
    // A post that came after a timed-out wait stays behind and ends the next wait early: one
    // extra step, never a lost wake-up.
    m_MainThreadWaitsForProgress.store(false);
}

bool PreloadManager::UpdatePreloadingSingleStep(int32_t flags, int32_t timeBudgetMs)
{
    const bool forceIntegration = (flags & kForceIntegration) != 0;
    if (!m_Thread.IsRunning() && !forceIntegration)
    {
        bool hasPending;
        {
            MutexAutoLock lock(m_QueueMutex);
            hasPending = !m_PendingOperations.empty();
        }
        if (hasPending)
            StartThread();
    }

    GetFrameRenderingServices().ProcessAsyncUploads();
    const ProceduralMaterialServices* procedural = GetProceduralMaterialServices();
    if (procedural != nullptr && procedural->m_IsBusy != nullptr && procedural->m_Update != nullptr && procedural->m_IsBusy())
        procedural->m_Update(forceIntegration);

    PreloadManagerOperation* operation = nullptr;
    {
        MutexAutoLock lock(m_QueueMutex);
        if (!m_AwaitingIntegration.empty())
            operation = m_AwaitingIntegration.front();
    }
    if (operation == nullptr)
        return false;

    // Read before UpdateIntegration: state 1 guarantees the results of Perform are visible.
    const PreloadOperationState state = operation->GetState();
    const int64_t updateStart = GetPreloadWallClockNanoseconds();
    const bool ready = operation->UpdateIntegration(timeBudgetMs);
    operation->m_MainThreadUpdateTime += GetPreloadWallClockNanoseconds() - updateStart;
    if (!ready || state != kPreloadOperationPerformed)
        return false;
    if (!operation->GetAllowSceneActivation() && (flags & (kForceIntegration | kWaitingForAll)) == 0)
        return false;

    {
        MutexAutoLock lock(m_QueueMutex);
        EraseArrayElement(m_AwaitingIntegration, 0);
    }
    const int64_t integrateStart = GetPreloadWallClockNanoseconds();
    operation->IntegrateMainThread();
    const int64_t integrateEnd = GetPreloadWallClockNanoseconds();
    if (!operation->CanPerformWhileWaitingForIntegration())
    {
        // Only the operation the thread is held on releases it; one left behind by a stop without
        // drain must leave a newer hold in place.
        PreloadManagerOperation* holding = operation;
        if (m_HoldingOperation.compare_exchange_strong(holding, nullptr))
            m_IntegratedSemaphore.Signal();
    }

    operation->ReportTimings(PreloadNanosecondsToMilliseconds(operation->m_PerformDuration),
        PreloadNanosecondsToMilliseconds(integrateEnd - integrateStart),
        PreloadNanosecondsToMilliseconds(operation->m_MainThreadUpdateTime),
        PreloadNanosecondsToMilliseconds(GetPreloadWallClockNanoseconds() - operation->m_PerformStartTime));

    // Done before the callbacks, so a handler reading "isDone" sees true.
    operation->SetState(kPreloadOperationDone);
    operation->InvokeCompletionCallbacks();
    operation->Release();
    return true;
}

bool PreloadManager::AnyOperationMustCompleteNextFrame()
{
    MutexAutoLock lock(m_QueueMutex);
    for (PreloadManagerOperation* operation : m_PendingOperations)
        if (operation->MustCompleteNextFrame())
            return true;
    for (PreloadManagerOperation* operation : m_AwaitingIntegration)
        if (operation->MustCompleteNextFrame())
            return true;
    return false;
}

void PreloadManager::UpdatePreloading()
{
    if (AnyOperationMustCompleteNextFrame())
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }

    const int32_t budgetMs = GetPreloadTimeBudgetMs(GetThreadPriority());
    const int64_t start = GetPreloadWallClockNanoseconds();
    int32_t remainingMs = budgetMs;
    while (UpdatePreloadingSingleStep(0, remainingMs))
    {
        const int64_t elapsedMs = (GetPreloadWallClockNanoseconds() - start) / 1000000;
        remainingMs = int32_t(budgetMs - elapsedMs);
        if (remainingMs <= 0)
            break;
    }
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    const ThreadPriority previous = m_Thread.GetPriority();
    m_Thread.SetPriority(kHighPriority);
    int32_t misses = 0;
    while (HasOperations())
    {
        if (UpdatePreloadingSingleStep(kWaitingForAll, kWaitForAllStepBudgetMs))
            misses = 0;
        else
            WaitAfterStepWithoutIntegration(misses);
    }
    m_Thread.SetPriority(previous);
}

void PreloadManager::SetThreadPriority(int32_t priority)
{
    m_Thread.SetPriority(ThreadPriority(priority));
}

int32_t PreloadManager::GetThreadPriority() const
{
    return int32_t(m_Thread.GetPriority());
}

void PreloadManager::Stop()
{
    m_Thread.SignalQuit();
    m_WorkSemaphore.Signal();

    if (!m_SkipDrainOnStop)
    {
        int32_t misses = 0;
        for (;;)
        {
            // The thread first: once it is seen out of its loop, everything it took is in the
            // list read next. Read the other way round, an operation taken just before the thread
            // ends could slip between the two reads and be left unintegrated.
            const bool running = IsThreadInLoop();
            bool awaiting;
            {
                MutexAutoLock lock(m_QueueMutex);
                awaiting = !m_AwaitingIntegration.empty();
            }
            if (!running && !awaiting)
                break;
            if (UpdatePreloadingSingleStep(kForceIntegration, INT32_MAX))
                misses = 0;
            else
                WaitAfterStepWithoutIntegration(misses);
        }
    }
    else
    {
        // Without the drain nobody integrates an operation the thread may be held on: release it
        // so the thread can see the quit request. The surplus post is discarded with the
        // semaphore below.
        m_IntegratedSemaphore.Signal();
    }

    m_Thread.WaitForExit(false);
    m_HoldingOperation.store(nullptr);

    // A later start must find both semaphores at 0, not the wake-ups this stop left behind.
    m_WorkSemaphore.~Semaphore();
    new (&m_WorkSemaphore) Semaphore(0);
    if (m_SkipDrainOnStop)
    {
        m_IntegratedSemaphore.~Semaphore();
        new (&m_IntegratedSemaphore) Semaphore(0);
    }

    MutexAutoLock lock(m_QueueMutex);
    CancelAndReleasePreloadOperations(m_PendingOperations);
    m_ScriptingDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (g_PreloadManager == nullptr)
        g_PreloadManager = new (AllocateMemory(sizeof(PreloadManager), alignof(PreloadManager), kMemManager,
            kAllocateOptionNone, __FILE__, __LINE__)) PreloadManager();
    return *g_PreloadManager;
}

void DestroyPreloadManager()
{
    if (g_PreloadManager == nullptr)
        return;
    g_PreloadManager->~PreloadManager();
    FreeMemory(g_PreloadManager, kMemManager);
    g_PreloadManager = nullptr;
}
