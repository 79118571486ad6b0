#include "Runtime/Player/Time/FrameLimiter.h"

#include <chrono>
#include <cmath>

#include "Runtime/Core/Threads/Thread.h"

namespace
{
// A frame ends this much before its nominal length, so that a frame finished right on time is not
// counted late.
constexpr double kFrameEndMargin = 0.0001;
// Two readings this close count as the same instant.
constexpr double kSameInstant = 0.000001;
// Readings after which a clock that has not moved at all is given up on.
constexpr int kStandstillReadings = 999;

double ReadMonotonicSeconds()
{
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    static const std::chrono::steady_clock::time_point s_Origin = now;
    return std::chrono::duration<double>(now - s_Origin).count();
}

void SleepCurrentThread(double seconds)
{
    Thread::Sleep(seconds);
}
}

const FrameLimiterClock& GetSystemFrameLimiterClock()
{
    static const FrameLimiterClock s_Clock = {&ReadMonotonicSeconds, &SleepCurrentThread};
    return s_Clock;
}

void LimitFrameRate(double& lastFrameEndTime, float framesPerSecond, bool interactive, const FrameLimiterClock& clock)
{
    const double now = clock.readSeconds();
    if (!(framesPerSecond > 0.0f))
    {
        lastFrameEndTime = clock.readSeconds();
        return;
    }
    // Measured in 64 bits: in 32 bits, after an hour's run two readings half a millisecond apart
    // already round to the same number, and every short frame would skip the wait.
    if (std::fabs(now - lastFrameEndTime) <= kSameInstant && interactive)
    {
        lastFrameEndTime = clock.readSeconds();
        return;
    }

    const double frame = 1.0 / static_cast<double>(framesPerSecond) - kFrameEndMargin;
    double elapsed = now - lastFrameEndTime;
    if (elapsed < 0.0)
    {
        // The last end lies ahead of the clock: the clock went back, or the end came from another
        // machine's snapshot. Counting to it could take any time; this frame counts from now.
        lastFrameEndTime = now;
        elapsed = 0.0;
    }
    if (frame <= elapsed)
    {
        lastFrameEndTime = clock.readSeconds();
        return;
    }

    clock.sleepSeconds(frame - elapsed);

    // The sleep may end early; poll for the rest, and give up on a clock that does not move or
    // moves back (neither would ever reach the frame's end).
    double reading = clock.readSeconds();
    double mark = reading;
    int readings = 1;
    bool wentBack = reading < now;
    while (!wentBack && reading - lastFrameEndTime < frame)
    {
        const double next = clock.readSeconds();
        wentBack = next < reading;
        reading = next;
        if (++readings > kStandstillReadings)
        {
            if (reading == mark)
                break;
            mark = reading;
            readings = 0;
        }
    }
    if (wentBack || reading - lastFrameEndTime < frame)
    {
        lastFrameEndTime = clock.readSeconds();
        return;
    }
    // The end moves by a whole frame, not to the reading: a frame that ends a little late does
    // not push every later frame back.
    lastFrameEndTime += frame;
}
