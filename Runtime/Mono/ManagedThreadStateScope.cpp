#include "Runtime/Mono/ManagedThreadStateScope.h"

#include "Runtime/Core/Threads/BlockingWait.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"

// The runtime takes the address of a local as its mark of the caller's stack and copies the stack
// between its own frames and that mark. Each mark lives in a frame of its own that the address
// sanitizer leaves unpadded, so the copy never reads the padding of an instrumented frame.
namespace
{
__attribute__((noinline, no_sanitize("address"))) void* EnterManagedThreadState()
{
    void* stackMarker = nullptr;
    return GetManagedRuntimeApi().mono_threads_enter_gc_unsafe_region(&stackMarker);
}

__attribute__((noinline, no_sanitize("address"))) void LeaveManagedThreadState(void* previousState)
{
    void* stackMarker = nullptr;
    GetManagedRuntimeApi().mono_threads_exit_gc_unsafe_region(previousState, &stackMarker);
}

// The runtime's record of the main thread, which the first switch to the managed state answers;
// null before start-up, after shutdown, or when the runtime makes no such switches. Main thread
// only: every other thread's waits are told too, and leave before reading it.
void* s_MainThreadRecord = nullptr;

// Before the main thread sleeps: into the GC-safe state, unless the runtime made it GC-safe
// already (a call from inside one of the runtime's own safe regions), which is left as it is.
void* EnterMainThreadWait()
{
    if (!CurrentThread::IsMainThread() || s_MainThreadRecord == nullptr)
        return nullptr;
    // A switch to the managed state answers null when the thread is managed already; otherwise
    // it was GC-safe, and the switch is undone at once.
    if (void* wasSafe = EnterManagedThreadState())
    {
        LeaveManagedThreadState(wasSafe);
        return nullptr;
    }
    LeaveManagedThreadState(s_MainThreadRecord);
    return s_MainThreadRecord;
}

void LeaveMainThreadWait(void* /*record*/)
{
    EnterManagedThreadState();
}

constexpr BlockingWaitServices kMainThreadWaits{&EnterMainThreadWait, &LeaveMainThreadWait};
} // namespace

void EnterManagedThreadStateForTheGame()
{
    s_MainThreadRecord = EnterManagedThreadState();
    if (s_MainThreadRecord != nullptr)
        SetBlockingWaitServices(&kMainThreadWaits);
}

void WithdrawManagedThreadStateForTheGame()
{
    SetBlockingWaitServices(nullptr);
    s_MainThreadRecord = nullptr;
}

ManagedThreadStateScope::ManagedThreadStateScope() : m_PreviousState(EnterManagedThreadState()) {}

ManagedThreadStateScope::~ManagedThreadStateScope()
{
    LeaveManagedThreadState(m_PreviousState);
}
