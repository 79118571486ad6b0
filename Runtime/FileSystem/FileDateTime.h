#pragma once
// File times as DateTime values (100-nanosecond ticks since 1 January of year 1). Any thread.
#include <cstdint>

#include "Runtime/Memory/Values/DateTime.h"

/// A Unix time in seconds as a DateTime.
DateTime DateTimeFromUnixTime(int64_t seconds);
/// Now, from the system clock, to the microsecond.
DateTime GetCurrentDateTime();
/// The value with its fraction of a second dropped (toward zero).
DateTime TruncateDateTimeToSeconds(DateTime value);
/// Whole seconds from earlier to later (toward zero; negative when later is earlier).
int64_t DateTimeDifferenceInSeconds(DateTime earlier, DateTime later);
