/*
 * Answers both time queries from the reading in s_Reading when one is installed, else from the
 * system clock, which can jump when the machine's time is set.
 */
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"

#include <atomic>
#include <chrono>

namespace
{
std::atomic<CloudWallClockReading> s_Reading{nullptr};
}

uint64_t GetCloudWallClockMilliseconds()
{
    if (const CloudWallClockReading reading = s_Reading.load(std::memory_order_acquire))
        return reading();
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

void SetCloudWallClockReading(CloudWallClockReading reading)
{
    s_Reading.store(reading, std::memory_order_release);
}

uint64_t GetCloudWallClockMicroseconds()
{
    // Loaded once, so the pointer tested is the one called. A reading of 1500 gives 1500000:
    // installed readings never yield a fraction of a millisecond.
    if (const CloudWallClockReading reading = s_Reading.load(std::memory_order_acquire))
        return reading() * 1000u;
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
}
