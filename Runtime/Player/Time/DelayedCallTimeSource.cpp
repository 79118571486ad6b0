/*
 * Connects the delayed calls to the player: one function copies the TimeManager's clocks into a
 * reading, the other passes an update step on to the DelayedCallManager. Both look their manager
 * up on each call, so a manager that is replaced or removed takes effect at the next call.
 */
#include "Runtime/Player/Time/DelayedCallTimeSource.h"

#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
struct DelayedCallHookInstaller
{
    DelayedCallHookInstaller()
    {
        SetDelayedCallClockHook(&ReadTimeManagerClocksForDelayedCalls);
        SetDelayedCallsUpdateHook(&RunDelayedCallPass);
    }
};

// Exists for its constructor's effect alone; without this object neither hook is installed.
const DelayedCallHookInstaller s_DelayedCallHookInstaller;
}

DelayedCallClockReading ReadTimeManagerClocksForDelayedCalls()
{
    DelayedCallClockReading reading;
    const TimeManager* time = GetTimeManagerForReading();
    if (time == nullptr)
        return reading;
    reading.fixedTime = time->GetFixedClock().time;
    reading.frameTime = time->GetFrameClock().time;
    // May differ from frameTime: after a fixed step it equals the fixed clock's time.
    reading.currentTime = time->GetCurrentClock().time;
    reading.frameCount = time->GetFrameCount();
    return reading;
}

void RunDelayedCallPass(int32_t phaseMask)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager != nullptr)
        manager->Update(phaseMask);
}
