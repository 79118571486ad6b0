/*
 * Keeps one replaceable clock hook and reads the clocks through it.
 */
#include "Runtime/Objects/DelayedCalls/DelayedCallClock.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<DelayedCallClockHook> s_DelayedCallClockHook;
}

void SetDelayedCallClockHook(DelayedCallClockHook hook)
{
    s_DelayedCallClockHook.Set(hook);
}

DelayedCallClockHook GetDelayedCallClockHook()
{
    return s_DelayedCallClockHook.Get();
}

DelayedCallClockReading ReadDelayedCallClocks()
{
    // Fetched once, so the null test and the call use the same pointer.
    const DelayedCallClockHook hook = s_DelayedCallClockHook.Get();
    return hook != nullptr ? hook() : DelayedCallClockReading{};
}
