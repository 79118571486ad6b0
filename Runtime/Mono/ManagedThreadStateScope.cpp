#include "Runtime/Mono/ManagedThreadStateScope.h"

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
} // namespace

ManagedThreadStateScope::ManagedThreadStateScope() : m_PreviousState(EnterManagedThreadState()) {}

ManagedThreadStateScope::~ManagedThreadStateScope()
{
    LeaveManagedThreadState(m_PreviousState);
}
