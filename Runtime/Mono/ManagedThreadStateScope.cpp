#include "Runtime/Mono/ManagedThreadStateScope.h"

#include <dlfcn.h>

#include "Runtime/Core/Threads/BlockingWait.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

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

// The switch into the GC-safe state is not in the engine's table of runtime functions, so it is
// found beside the functions that are; null when the runtime has none.
using EnterGCSafeFunction = void* (*)(void** stackData);
EnterGCSafeFunction s_EnterGCSafe = nullptr;
} // namespace

void FindGCSafeThreadStateSwitch()
{
    if (s_EnterGCSafe != nullptr)
        return;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(GetManagedRuntimeApi().mono_thread_attach), &info) == 0 || info.dli_fname == nullptr)
        return;
    void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return;
    s_EnterGCSafe = reinterpret_cast<EnterGCSafeFunction>(dlsym(library, "mono_threads_enter_gc_safe_region_unbalanced"));
    // The runtime stays loaded for the process; this handle only counts one more reference.
    dlclose(library);
}

namespace
{
// The runtime's record of the main thread, which the first switch to the managed state answers;
// null before start-up, after shutdown, or when the runtime makes no such switches. Read on the
// main thread only.
void* s_MainThreadRecord = nullptr;

// Before the main thread sleeps: into the GC-safe state, unless the runtime made it GC-safe
// already (a call from inside one of the runtime's own safe regions), which is left as it is.
void* EnterMainThreadWait()
{
    if (s_MainThreadRecord == nullptr)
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

// Any other thread the runtime knows (a script's own thread, the thread pool, the finalizer) runs
// the engine's internal calls in the managed state too, and sleeps GC-safe the same way, unless it
// is GC-safe already (a loading thread between its calls). Its record is what the switch into the
// GC-safe state answers. The job workers and other threads the runtime never met, which it would
// refuse to switch, pay one look at the thread's current domain.
void* EnterOtherThreadWait()
{
    if (s_EnterGCSafe == nullptr || !IsCurrentThreadAttachedToScripting())
        return nullptr;
    if (void* wasSafe = EnterManagedThreadState())
    {
        LeaveManagedThreadState(wasSafe);
        return nullptr;
    }
    return EnterGCSafeThreadState();
}

void* EnterWait()
{
    return CurrentThread::IsMainThread() ? EnterMainThreadWait() : EnterOtherThreadWait();
}

void LeaveWait(void* /*record*/)
{
    EnterManagedThreadState();
}

constexpr BlockingWaitServices kManagedThreadWaits{&EnterWait, &LeaveWait};
} // namespace

void EnterManagedThreadStateForTheGame()
{
    FindGCSafeThreadStateSwitch();
    s_MainThreadRecord = EnterManagedThreadState();
    if (s_MainThreadRecord != nullptr)
        SetBlockingWaitServices(&kManagedThreadWaits);
}

void WithdrawManagedThreadStateForTheGame()
{
    SetBlockingWaitServices(nullptr);
    s_MainThreadRecord = nullptr;
}

__attribute__((noinline, no_sanitize("address"))) void* EnterGCSafeThreadState()
{
    if (s_EnterGCSafe == nullptr)
        return nullptr;
    void* stackMarker = nullptr;
    return s_EnterGCSafe(&stackMarker);
}

ManagedThreadStateScope::ManagedThreadStateScope() : m_PreviousState(EnterManagedThreadState()) {}

ManagedThreadStateScope::~ManagedThreadStateScope()
{
    LeaveManagedThreadState(m_PreviousState);
}
