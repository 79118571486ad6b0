#pragma once
// A calendar time without a time zone: a signed count of 100-nanosecond ticks since midnight at
// the start of 1 January of year 1 (proleptic Gregorian calendar). Converts from and to calendar
// fields, from Unix time, and from and to ISO 8601 text ending in "Z". A plain value: any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// The calendar fields of a DateTime.
struct DateTimeFields
{
    int32_t m_Year = 1;
    /// 1 to 12.
    int32_t m_Month = 1;
    /// 1 to 31.
    int32_t m_Day = 1;
    int32_t m_Hour = 0;
    int32_t m_Minute = 0;
    int32_t m_Second = 0;
    /// 0 to 9,999,999 ticks.
    int32_t m_SubSecondTicks = 0;
};

/// Ticks since 0001-01-01T00:00:00.
class DateTime
{
public:
    static constexpr int64_t kTicksPerSecond = 10000000;
    static constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
    static constexpr int64_t kTicksPerHour = 60 * kTicksPerMinute;
    static constexpr int64_t kTicksPerDay = 24 * kTicksPerHour;
    /// The tick of 1970-01-01T00:00:00.
    static constexpr int64_t kUnixEpochTicks = 621355968000000000;

    /// Tick 0: 0001-01-01T00:00:00.
    DateTime() : m_Ticks(0) {}
    /// SetFromFields.
    DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
        int32_t subSecondTicks = 0);

    /// The value of a tick count.
    static DateTime FromTicks(int64_t ticks);
    /// Seconds since the Unix epoch.
    static DateTime FromUnixSeconds(int64_t seconds);
    /// Microseconds since the Unix epoch.
    static DateTime FromUnixMicroseconds(int64_t microseconds);

    /// The tick count of the fields. Fields past their range carry over (day 31 of April is 1 May,
    /// month 13 is January of the next year); nothing is rejected.
    void SetFromFields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
        int32_t subSecondTicks = 0);
    /// The calendar fields; exact for every day from 0001-01-01 to 9999-12-31.
    DateTimeFields GetFields() const;
    /// The tick count.
    int64_t GetTicks() const { return m_Ticks; }

    /// Reads "YYYY-MM-DDThh:mm:ss.fffffff" as far as it matches; fields not reached keep year 1,
    /// January, day 1, midnight. A zone after the seconds is ignored. Text with a field out of range
    /// (month 0 or past 12, day 0 or past 31, hour past 23, minute or second past 59, year 0) is
    /// rejected: the result is tick 0.
    static DateTime ParseISO8601(const core::string& text);
    /// ParseISO8601 that tells a rejected text apart: false and `result` untouched when rejected.
    static bool TryParseISO8601(const core::string& text, DateTime& result);
    /// "YYYY-MM-DDThh:mm:ss" + fraction + "Z". fractionDigits > 0: that many digits (7 at most);
    /// 0: no fraction; -1: the fraction without trailing zeros, none when it is zero.
    void FormatISO8601(core::string& output, int32_t fractionDigits) const;

    /// Divisible by 4 and not by 100 unless by 400.
    static bool IsLeapYear(int32_t year);

    bool operator<(const DateTime& other) const { return m_Ticks < other.m_Ticks; }
    bool operator==(const DateTime& other) const { return m_Ticks == other.m_Ticks; }

private:
    int64_t m_Ticks;
};
