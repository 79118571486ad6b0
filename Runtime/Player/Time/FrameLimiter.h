#pragma once
// The frame-rate limiter: sleeps away the rest of a frame so that frames end at a steady cadence,
// 1/fps - 0.0001 s apart. It sleeps most of the wait and polls the clock for the rest.
//
// The waits are measured on a monotonic clock, not on the process clock: the process clock follows
// the wall clock, and a wall clock set back by an hour would otherwise make the player sleep an
// hour. Whatever the clock does (standing still, going back, jumping ahead) and whatever end time
// the caller hands in, one call never waits longer than one frame.
//
// Main thread (the time manager's); the clock and sleep functions are the caller's.

/// The clock the limiter reads and the sleep it waits with.
struct FrameLimiterClock
{
    /// Seconds on a clock that should only go forward.
    double (*readSeconds)();
    /// Sleeps the calling thread for about the given seconds.
    void (*sleepSeconds)(double seconds);
};

/// A monotonic clock (seconds since its first reading in the process) and the thread sleep.
const FrameLimiterClock& GetSystemFrameLimiterClock();

/// Waits until one frame at `framesPerSecond` has passed since `lastFrameEndTime` (a reading of
/// `clock`) and moves `lastFrameEndTime` on by that frame; a late frame, a cap of 0 or less (or
/// not a number), a clock that stands still over a thousand readings or goes back, and, when
/// `interactive`, a call within a microsecond of the last end all resynchronise the end to
/// a fresh reading instead.
void LimitFrameRate(double& lastFrameEndTime, float framesPerSecond, bool interactive, const FrameLimiterClock& clock);
