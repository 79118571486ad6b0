#include "Runtime/Memory/Values/DateTime.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr int32_t kDateTimeMonthLengths[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};
constexpr int32_t kDateTimeDaysBeforeMonth[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

// Floor division and its remainder (divisor positive): for the non-negative values of years 1 to
// 9999 they are the plain operators, and they keep values before year 1 consistent in both
// directions.
int64_t DateTimeFloorDiv(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// From the truncated remainder, so that no product can leave the 64-bit range near its ends.
int64_t DateTimeFloorMod(int64_t value, int64_t divisor)
{
    const int64_t remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

bool IsDateTimeLeapYear(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int64_t DateTimeYearLength(int64_t year)
{
    return IsDateTimeLeapYear(year) ? 366 : 365;
}

// Days from 0001-01-01 to 1 January of the year.
int64_t DateTimeDaysBeforeYear(int64_t year)
{
    const int64_t completed = year - 1;
    return completed * 365 + DateTimeFloorDiv(completed, 4) - DateTimeFloorDiv(completed, 100) +
           DateTimeFloorDiv(completed, 400);
}

// The fields a parse may leave at their start values, checked before they reach the calendar.
bool AreParsedDateTimeFieldsInRange(const unsigned int (&fields)[6])
{
    const unsigned int kLowest[6] = {1, 1, 1, 0, 0, 0};
    const unsigned int kHighest[6] = {9999, 12, 31, 23, 59, 59};
    for (int i = 0; i < 6; ++i)
    {
        if (fields[i] < kLowest[i] || fields[i] > kHighest[i])
            return false;
    }
    return true;
}
} // namespace

DateTime::DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
    int32_t subSecondTicks)
{
    SetFromFields(year, month, day, hour, minute, second, subSecondTicks);
}

DateTime DateTime::FromTicks(int64_t ticks)
{
    DateTime value;
    value.m_Ticks = ticks;
    return value;
}

// Times far outside the tick range wrap, as unchecked fields do, instead of overflowing.
DateTime DateTime::FromUnixSeconds(int64_t seconds)
{
    return FromTicks(static_cast<int64_t>(static_cast<uint64_t>(seconds) * static_cast<uint64_t>(kTicksPerSecond) +
                                          static_cast<uint64_t>(kUnixEpochTicks)));
}

DateTime DateTime::FromUnixMicroseconds(int64_t microseconds)
{
    return FromTicks(static_cast<int64_t>(static_cast<uint64_t>(microseconds) * 10u +
                                          static_cast<uint64_t>(kUnixEpochTicks)));
}

void DateTime::SetFromFields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
    int32_t subSecondTicks)
{
    // A month outside 1-12 carries into the year instead of reading past the month tables.
    const int64_t monthsFromJanuary = static_cast<int64_t>(month) - 1;
    const int64_t fullYear = static_cast<int64_t>(year) + DateTimeFloorDiv(monthsFromJanuary, 12);
    const int64_t monthIndex = DateTimeFloorMod(monthsFromJanuary, 12);
    const int64_t days = DateTimeDaysBeforeYear(fullYear) +
                         kDateTimeDaysBeforeMonth[IsDateTimeLeapYear(fullYear) ? 1 : 0][monthIndex] + day - 1;
    // Unchecked fields may go past the 64-bit range; the count then wraps instead of overflowing.
    uint64_t ticks = static_cast<uint64_t>(days) * 24u + static_cast<uint64_t>(static_cast<int64_t>(hour));
    ticks = ticks * 60u + static_cast<uint64_t>(static_cast<int64_t>(minute));
    ticks = ticks * 60u + static_cast<uint64_t>(static_cast<int64_t>(second));
    ticks = ticks * static_cast<uint64_t>(kTicksPerSecond) + static_cast<uint64_t>(static_cast<int64_t>(subSecondTicks));
    m_Ticks = static_cast<int64_t>(ticks);
}

DateTimeFields DateTime::GetFields() const
{
    DateTimeFields fields;
    fields.m_SubSecondTicks = static_cast<int32_t>(DateTimeFloorMod(m_Ticks, kTicksPerSecond));
    fields.m_Second = static_cast<int32_t>(DateTimeFloorMod(DateTimeFloorDiv(m_Ticks, kTicksPerSecond), 60));
    fields.m_Minute = static_cast<int32_t>(DateTimeFloorMod(DateTimeFloorDiv(m_Ticks, kTicksPerMinute), 60));
    fields.m_Hour = static_cast<int32_t>(DateTimeFloorMod(DateTimeFloorDiv(m_Ticks, kTicksPerHour), 24));
    const int64_t days = DateTimeFloorDiv(m_Ticks, kTicksPerDay);

    // 146097 days make 400 Gregorian years; the estimate is exact or one year off either way.
    const int64_t completedYears = DateTimeFloorDiv(days * 400 + 97, 146097);
    int64_t year = completedYears + 1;
    int64_t dayOfYear = days - DateTimeDaysBeforeYear(year);
    while (dayOfYear < 0)
    {
        --year;
        dayOfYear += DateTimeYearLength(year);
    }
    while (dayOfYear >= DateTimeYearLength(year))
    {
        dayOfYear -= DateTimeYearLength(year);
        ++year;
    }

    const int32_t* monthLengths = kDateTimeMonthLengths[IsDateTimeLeapYear(year) ? 1 : 0];
    int month = 0;
    while (month < 11 && dayOfYear >= monthLengths[month])
        dayOfYear -= monthLengths[month++];
    fields.m_Year = static_cast<int32_t>(year);
    fields.m_Month = month + 1;
    fields.m_Day = static_cast<int32_t>(dayOfYear) + 1;
    return fields;
}

DateTime DateTime::ParseISO8601(const core::string& text)
{
    DateTime result;
    TryParseISO8601(text, result);
    return result;
}

bool DateTime::TryParseISO8601(const core::string& text, DateTime& result)
{
    // Year, month, day, hour, minute, second: what the scan does not reach keeps these.
    unsigned int fields[6] = {1, 1, 1, 0, 0, 0};
    char fraction[8] = {};
    const int matched = std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u.%7[0-9]", &fields[0], &fields[1],
        &fields[2], &fields[3], &fields[4], &fields[5], fraction);
    // The C scan accepts a sign, so "-1" arrives as a huge unsigned value and is refused here.
    if (!AreParsedDateTimeFieldsInRange(fields))
        return false;

    int32_t subSecondTicks = 0;
    if (matched == 7)
    {
        // Digits on the right are implied zeros: ".5" is 5,000,000 ticks.
        char padded[8] = {'0', '0', '0', '0', '0', '0', '0', '\0'};
        for (int i = 0; i < 7 && fraction[i] != '\0'; ++i)
            padded[i] = fraction[i];
        subSecondTicks = static_cast<int32_t>(std::strtol(padded, nullptr, 10));
    }
    result.SetFromFields(static_cast<int32_t>(fields[0]), static_cast<int32_t>(fields[1]),
        static_cast<int32_t>(fields[2]), static_cast<int32_t>(fields[3]), static_cast<int32_t>(fields[4]),
        static_cast<int32_t>(fields[5]), subSecondTicks);
    return true;
}

void DateTime::FormatISO8601(core::string& output, int32_t fractionDigits) const
{
    const DateTimeFields fields = GetFields();
    core::string text = FormatString("%04i-%02i-%02iT%02i:%02i:%02i", fields.m_Year, fields.m_Month, fields.m_Day,
        fields.m_Hour, fields.m_Minute, fields.m_Second);
    const unsigned long subSecond = static_cast<unsigned long>(fields.m_SubSecondTicks);
    if (fractionDigits == -1)
    {
        if (subSecond != 0)
        {
            text = FormatString("%s.%07lu", text.c_str(), subSecond);
            while (!text.empty() && text[text.size() - 1] == '0')
                text.resize(text.size() - 1);
        }
    }
    else if (fractionDigits != 0)
    {
        text = FormatString("%s.%07lu", text.c_str(), subSecond);
        // 20 characters reach the point; a negative setting cuts into the seconds.
        int64_t keep = 20 + static_cast<int64_t>(fractionDigits);
        if (keep < 0)
            keep = 0;
        if (static_cast<int64_t>(text.size()) > keep)
            text.resize(static_cast<size_t>(keep));
    }
    text.append("Z", 1);
    output = std::move(text);
}

bool DateTime::IsLeapYear(int32_t year)
{
    return IsDateTimeLeapYear(year);
}
