#pragma once
// Seam: the clocks the delayed calls count on. They belong to the player's time manager, which
// sits above the object model, so the player installs a hook that reads them (Runtime/Player/Time
// installs it at static initialisation). Without a hook every clock reads 0 and the frame count
// is 0: calls still run in order of their delays, measured from time 0.
//
// Hook shape (Runtime/Core/Services/README.md). Read on the main thread.
#include <cstdint>

/// One reading of the clocks.
struct DelayedCallClockReading
{
    /// The fixed-step clock's current time, seconds.
    double fixedTime = 0.0;
    /// The frame clock's current time, seconds.
    double frameTime = 0.0;
    /// The active clock's current time: the fixed-step clock's during a fixed step, the frame
    /// clock's otherwise.
    double currentTime = 0.0;
    /// The frame count.
    int32_t frameCount = 0;
};

using DelayedCallClockHook = DelayedCallClockReading (*)();

/// Installs the hook; null puts the all-zero clocks back.
void SetDelayedCallClockHook(DelayedCallClockHook hook);
/// The installed hook, or null.
DelayedCallClockHook GetDelayedCallClockHook();
/// The installed hook's reading, or all zeros without one.
DelayedCallClockReading ReadDelayedCallClocks();
