/*
 * Forwards entry removal to a hook held in a slot and answers the debugger calls with fixed stubs.
 */
#include "Runtime/Core/Logging/LogHooks.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<RemoveLogEntriesHook> g_RemoveLogEntriesSlot;
} // namespace

void SetRemoveLogEntriesHook(RemoveLogEntriesHook hook)
{
    g_RemoveLogEntriesSlot.Set(hook);
}

void RemoveLogEntriesWithIdentifier(uint32_t identifier)
{
    // Read once, so the null test and the call use the same pointer.
    const RemoveLogEntriesHook hook = g_RemoveLogEntriesSlot.Get();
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
