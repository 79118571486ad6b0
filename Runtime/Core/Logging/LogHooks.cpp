#include "Runtime/Core/Logging/LogHooks.h"

#include <atomic>

namespace
{
std::atomic<RemoveLogEntriesHook> g_RemoveLogEntriesHook{nullptr};
} // namespace

void SetRemoveLogEntriesHook(RemoveLogEntriesHook hook)
{
    g_RemoveLogEntriesHook.store(hook, std::memory_order_release);
}

void RemoveLogEntriesWithIdentifier(uint32_t identifier)
{
    const RemoveLogEntriesHook hook = g_RemoveLogEntriesHook.load(std::memory_order_acquire);
    if (hook != nullptr)
        hook(identifier);
}

void ReportToDebugger(const char* /*message*/, const char* /*file*/, int32_t /*line*/)
{
}

bool ShouldBreakIntoDebugger()
{
    return false;
}
