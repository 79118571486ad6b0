#include "Runtime/Core/Logging/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Logging/LogEntry.h"

namespace
{
void ReportAssertAndAbort(const char* condition, const char* message, const char* file, int32_t line)
{
    // The text is formatted on the stack: the failure may be in the allocators themselves.
    char text[1024];
    snprintf(text, sizeof(text), "Assertion failed: %s (%s)", message, condition);
    ReportAssertLogEntry(text, file, line);
    std::abort();
}

// Constant-initialised, so asserts in code that runs before main find the default.
std::atomic<AssertFailureHook> s_AssertFailureHook{&ReportAssertAndAbort};
} // namespace

void SetAssertFailureHook(AssertFailureHook hook)
{
    s_AssertFailureHook.store(hook != nullptr ? hook : &ReportAssertAndAbort, std::memory_order_release);
}

AssertFailureHook GetAssertFailureHook()
{
    return s_AssertFailureHook.load(std::memory_order_acquire);
}

void QueltAssertFailed(const char* condition, const char* message, const char* file, int32_t line)
{
    GetAssertFailureHook()(condition, message, file, line);
}
