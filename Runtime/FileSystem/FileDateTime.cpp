/*
 * Converts clock and Unix times to DateTime and rounds or compares them, all in integer ticks.
 */
#include "Runtime/FileSystem/FileDateTime.h"

#include <sys/time.h>

DateTime DateTimeFromUnixTime(int64_t seconds)
{
    return DateTime::FromTicks(seconds * DateTime::kTicksPerSecond + DateTime::kUnixEpochTicks);
}

DateTime GetCurrentDateTime()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    // One microsecond is 10 ticks of 100 nanoseconds.
    return DateTime::FromTicks(static_cast<int64_t>(now.tv_sec) * DateTime::kTicksPerSecond
        + static_cast<int64_t>(now.tv_usec) * 10 + DateTime::kUnixEpochTicks);
}

DateTime TruncateDateTimeToSeconds(DateTime value)
{
    // The integer division drops the fraction: 25999999 ticks give 2, then 20000000.
    return DateTime::FromTicks(value.GetTicks() / DateTime::kTicksPerSecond * DateTime::kTicksPerSecond);
}

int64_t DateTimeDifferenceInSeconds(DateTime earlier, DateTime later)
{
    return (later.GetTicks() - earlier.GetTicks()) / DateTime::kTicksPerSecond;
}
