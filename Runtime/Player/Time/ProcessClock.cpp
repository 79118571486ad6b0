#include "Runtime/Player/Time/ProcessClock.h"

#include <sys/time.h>

double ReadWallClockSeconds()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) * 0.000001;
}

double ProcessClock::GetTimeSinceStartup()
{
    const double now = m_Reader();
    if (!m_Started)
    {
        m_ZeroPoint = now;
        m_Started = true;
        return 0.0;
    }
    // The wall clock, not a monotonic one: a clock set back makes this go back by as much. Code
    // that waits (the frame limiter) measures its waits on a monotonic clock of its own.
    return now - m_ZeroPoint;
}

double ProcessClockTimeSinceStartup()
{
    static ProcessClock s_Clock;
    return s_Clock.GetTimeSinceStartup();
}
