#include "Runtime/Core/Logging/Assert.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/SeamSlot.h"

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
constinit SeamSlot<AssertFailureHook> g_AssertFailureSlot{&ReportAssertAndAbort};
} // namespace

void SetAssertFailureHook(AssertFailureHook hook)
{
    g_AssertFailureSlot.Set(hook);
}

AssertFailureHook GetAssertFailureHook()
{
    return g_AssertFailureSlot.Get();
}

void QueltAssertFailed(const char* condition, const char* message, const char* file, int32_t line)
{
    GetAssertFailureHook()(condition, message, file, line);
}
