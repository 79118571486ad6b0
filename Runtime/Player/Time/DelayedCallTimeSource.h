#pragma once
// The player's side of the delayed calls: the clocks they count on come from the TimeManager, and
// the player loop's delayed-call steps run the DelayedCallManager. Both hooks are installed at
// static initialisation; these are the functions installed, for tests.
#include <cstdint>

#include "Runtime/Objects/DelayedCalls/DelayedCallClock.h"

/// The TimeManager's fixed-step, frame and current clock times and frame count; all zero while no
/// TimeManager is loaded.
DelayedCallClockReading ReadTimeManagerClocksForDelayedCalls();
/// The DelayedCallManager's pass for the mask; nothing while no manager is loaded.
void RunDelayedCallPass(int32_t phaseMask);
