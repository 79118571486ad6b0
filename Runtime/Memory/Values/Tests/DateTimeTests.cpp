/*
 * Pins down how DateTime counts 100-nanosecond ticks from the start of year 1 and converts them to
 * and from Unix times, calendar fields and ISO 8601 text. Most tests walk a table of rows and name
 * the current row with SCOPED_TRACE, since a failure inside a shared helper would otherwise not
 * tell which row caused it. The expected values also record lenient behaviour that callers may
 * lean on: fields that carry over, texts that match only in part, and tick sums that wrap. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/DateTime.h"

namespace
{
// Copies the text with its size into a std::string, so a comparison also covers the length and a
// failure prints both texts.
std::string FormattedDateTime(const DateTime& value, int32_t fractionDigits)
{
    core::string text;
    value.FormatISO8601(text, fractionDigits);
    return std::string(text.c_str(), text.size());
}

// A rejected text comes back as tick 0, the same as the first midnight of year 1; a test that must
// tell them apart calls TryParseISO8601 itself.
DateTime ParsedDateTime(const char* text)
{
    return DateTime::ParseISO8601(core::string(text));
}

// Uses EXPECT rather than ASSERT, so one run shows all the fields that differ.
void ExpectDateTimeFields(const DateTimeFields& fields, const DateTimeFields& expected)
{
    EXPECT_EQ(fields.m_Year, expected.m_Year);
    EXPECT_EQ(fields.m_Month, expected.m_Month);
    EXPECT_EQ(fields.m_Day, expected.m_Day);
    EXPECT_EQ(fields.m_Hour, expected.m_Hour);
    EXPECT_EQ(fields.m_Minute, expected.m_Minute);
    EXPECT_EQ(fields.m_Second, expected.m_Second);
    EXPECT_EQ(fields.m_SubSecondTicks, expected.m_SubSecondTicks);
}

// Stores the numbers as given, without carrying or range checks, so a table states exactly what
// GetFields should return. The time defaults to midnight.
DateTimeFields MakeDateTimeFields(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0,
    int32_t second = 0, int32_t subSecondTicks = 0)
{
    DateTimeFields fields;
    fields.m_Year = year;
    fields.m_Month = month;
    fields.m_Day = day;
    fields.m_Hour = hour;
    fields.m_Minute = minute;
    fields.m_Second = second;
    fields.m_SubSecondTicks = subSecondTicks;
    return fields;
}
} // namespace

TEST(DateTime, UnixTimeCountsFromTheEpochTick)
{
    EXPECT_EQ(DateTime().GetTicks(), 0);
    // This is 621355968000000000, the ticks of the 719162 days from 0001-01-01 to 1970-01-01.
    EXPECT_EQ(DateTime::FromUnixSeconds(0).GetTicks(), 0x089F7FF5F7B58000);
    EXPECT_EQ(DateTime(1970, 1, 1, 0, 0, 0).GetTicks(), DateTime::kUnixEpochTicks);
    EXPECT_EQ(FormattedDateTime(DateTime::FromUnixSeconds(0), 0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(FormattedDateTime(DateTime::FromUnixSeconds(1620037230), 0), "2021-05-03T10:20:30Z");
    // Microseconds fill six of the seven fraction digits, so the last one is 0.
    EXPECT_EQ(FormattedDateTime(DateTime::FromUnixMicroseconds(1620037230123456), 7), "2021-05-03T10:20:30.1234560Z");
    // One second before the epoch has to borrow from the day, month and year.
    EXPECT_EQ(FormattedDateTime(DateTime::FromUnixSeconds(-1), 0), "1969-12-31T23:59:59Z");
    EXPECT_EQ(FormattedDateTime(DateTime(), 0), "0001-01-01T00:00:00Z");
    // The same distance as the epoch constant, now in seconds and negative, leads back to tick 0.
    EXPECT_EQ(DateTime::FromUnixSeconds(-62135596800).GetTicks(), 0);
    EXPECT_EQ(DateTime::FromUnixMicroseconds(-62135596800000000).GetTicks(), 0);
}

// INT64_MAX is 2^63 - 1. Times 10^7 it leaves -10^7 modulo 2^64, so the result is one second
// before the epoch. INT64_MIN times any even factor leaves 0, which gives the epoch itself.
TEST(DateTime, UnixTimesPastTheTickRangeWrapInsteadOfOverflowing)
{
    // Seconds * 10^7 and microseconds * 10 leave the 64-bit range; the sum is taken modulo 2^64.
    EXPECT_EQ(DateTime::FromUnixSeconds(INT64_MAX).GetTicks(), 621355967990000000);
    EXPECT_EQ(DateTime::FromUnixSeconds(INT64_MIN).GetTicks(), DateTime::kUnixEpochTicks);
    EXPECT_EQ(DateTime::FromUnixMicroseconds(INT64_MIN).GetTicks(), DateTime::kUnixEpochTicks);
}

TEST(DateTime, FieldsAndTicksConvertBothWays)
{
    // The rows sit on edges where a calendar slip would show: the first tick, both kinds of
    // century year, the last tick of a month, and the two ends of years 1 to 9999. The two 1900
    // rows are one tick apart, which proves that 28 February is followed by 1 March.
    const struct
    {
        DateTimeFields fields;
        int64_t ticks;
    } kRows[] = {
        {MakeDateTimeFields(1, 1, 1), 0},
        {MakeDateTimeFields(1, 1, 2, 0, 0, 0, 1), DateTime::kTicksPerDay + 1},
        {MakeDateTimeFields(1970, 1, 1), DateTime::kUnixEpochTicks},
        {MakeDateTimeFields(2000, 2, 29, 12, 0, 0), 630874224000000000}, // 2000 is a leap year
        {MakeDateTimeFields(1900, 3, 1), 599317056000000000}, // 1900 is not
        {MakeDateTimeFields(1900, 2, 28, 23, 59, 59, 9999999), 599317055999999999},
        {MakeDateTimeFields(2021, 12, 31, 23, 59, 59), 637765919990000000},
        {MakeDateTimeFields(9999, 12, 31, 23, 59, 59, 9999999), 3155378975999999999},
        // Before year 1 the calendar runs on backwards: the tick before 0 is the last of year 0.
        {MakeDateTimeFields(0, 12, 31, 23, 59, 59, 9999999), -1},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.ticks);
        const DateTimeFields& f = row.fields;
        // Each row is checked in both directions, so two errors that cancel out in a round trip
        // are still caught.
        const DateTime value(f.m_Year, f.m_Month, f.m_Day, f.m_Hour, f.m_Minute, f.m_Second, f.m_SubSecondTicks);
        EXPECT_EQ(value.GetTicks(), row.ticks);
        ExpectDateTimeFields(DateTime::FromTicks(row.ticks).GetFields(), row.fields);
    }
}

TEST(DateTime, FieldsOfTheExtremeTickCountsAreComputedWithoutOverflow)
{
    // Wrapped Unix times reach any tick count; the floor division and its remainder must not
    // overflow at either end of the 64-bit range.
    const struct
    {
        // Division that rounds down leaves a positive time of day even for negative ticks. The
        // lowest count ends in the digits 4775808, so its fraction is 10000000 - 4775808 =
        // 5224192. The Unix time in the third row is 2^56 - 62135596800; adding the epoch leaves
        // 2^56 * 10^7, which is 2^63 modulo 2^64 and so the lowest count.
        const char* name;
        DateTime value;
        DateTimeFields fields;
    } kRows[] = {
        {"lowest tick count", DateTime::FromTicks(INT64_MIN), MakeDateTimeFields(-29227, 4, 19, 21, 11, 54, 5224192)},
        {"one above the lowest", DateTime::FromTicks(INT64_MIN + 1),
            MakeDateTimeFields(-29227, 4, 19, 21, 11, 54, 5224193)},
        {"a Unix time that wraps to the lowest", DateTime::FromUnixSeconds(72057531902331136),
            MakeDateTimeFields(-29227, 4, 19, 21, 11, 54, 5224192)},
        {"highest tick count", DateTime::FromTicks(INT64_MAX), MakeDateTimeFields(29228, 9, 14, 2, 48, 5, 4775807)},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.name);
        ExpectDateTimeFields(row.value.GetFields(), row.fields);
    }
}

// Steps a hand-kept calendar date beside the day number and compares the two on all 3652059 days.
// The leap rule comes from DateTime::IsLeapYear, which the next test checks against fixed years.
TEST(DateTime, EveryDayFromYear1ToYear9999RoundTrips)
{
    DateTimeFields expected = MakeDateTimeFields(1, 1, 1, 13, 14, 15, 1617);
    // An odd time of day, added to each midnight, shows that the date does not depend on the ticks
    // within the day.
    const int64_t timeOfDay = DateTime(1, 1, 1, 13, 14, 15, 1617).GetTicks();
    // Whole-number division gives day 3652058, counted from 0, so the loop below must include it.
    const int64_t lastDay = DateTime(9999, 12, 31, 0, 0, 0).GetTicks() / DateTime::kTicksPerDay;
    for (int64_t day = 0; day <= lastDay; ++day)
    {
        const DateTime value = DateTime::FromTicks(day * DateTime::kTicksPerDay + timeOfDay);
        const DateTimeFields fields = value.GetFields();
        if (fields.m_Year != expected.m_Year || fields.m_Month != expected.m_Month || fields.m_Day != expected.m_Day ||
            fields.m_Hour != 13 || fields.m_SubSecondTicks != 1617 ||
            DateTime(fields.m_Year, fields.m_Month, fields.m_Day, 13, 14, 15, 1617).GetTicks() != value.GetTicks())
        {
            ADD_FAILURE() << "day " << day << " gave " << fields.m_Year << "-" << fields.m_Month << "-" << fields.m_Day
                          << ", expected " << expected.m_Year << "-" << expected.m_Month << "-" << expected.m_Day;
            // Stops at the first bad day, because a slip in the calendar would usually repeat on
            // the days after it and flood the output.
            return;
        }
        // The next calendar day, counted independently of the code under test.
        const int monthLengths[] = {31, DateTime::IsLeapYear(expected.m_Year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31,
            30, 31};
        if (++expected.m_Day > monthLengths[expected.m_Month - 1])
        {
            expected.m_Day = 1;
            if (++expected.m_Month > 12)
            {
                expected.m_Month = 1;
                ++expected.m_Year;
            }
        }
    }
    // The date is advanced once more after the last day, 9999-12-31, so a complete run ends in
    // year 10000. This also shows that the loop covered the whole range.
    EXPECT_EQ(expected.m_Year, 10000);
}

TEST(DateTime, LeapYearsAreEveryFourthExceptCenturiesNotDivisibleBy400)
{
    const struct
    {
        int32_t year;
        bool leap;
    } kRows[] = {{2000, true}, {1900, false}, {2024, true}, {2023, false}, {2100, false}, {2400, true}, {4, true},
        {1, false}};
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.year);
        EXPECT_EQ(DateTime::IsLeapYear(row.year), row.leap);
    }
}

// The constructor treats its arguments as amounts to add up: 61 seconds become one minute and one
// second, and day 32 of December becomes 1 January. Month 0 is the December before, so month -11
// is the January of that earlier year.
TEST(DateTime, FieldsPastTheirRangeCarryForwardInsteadOfBeingRejected)
{
    const struct
    {
        DateTime carried;
        DateTime expected;
    } kRows[] = {
        {DateTime(2021, 4, 31, 0, 0, 0), DateTime(2021, 5, 1, 0, 0, 0)},
        {DateTime(2021, 2, 29, 0, 0, 0), DateTime(2021, 3, 1, 0, 0, 0)},
        {DateTime(2021, 12, 32, 0, 0, 0), DateTime(2022, 1, 1, 0, 0, 0)},
        {DateTime(2021, 5, 3, 24, 0, 0), DateTime(2021, 5, 4, 0, 0, 0)},
        {DateTime(2021, 5, 3, 0, 0, 61), DateTime(2021, 5, 3, 0, 1, 1)},
        // Months outside 1-12 carry into the year rather than leaving the month tables.
        {DateTime(2021, 13, 1, 0, 0, 0), DateTime(2022, 1, 1, 0, 0, 0)},
        {DateTime(2021, 0, 1, 0, 0, 0), DateTime(2020, 12, 1, 0, 0, 0)},
        {DateTime(2021, -11, 1, 0, 0, 0), DateTime(2020, 1, 1, 0, 0, 0)},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(FormattedDateTime(row.expected, 0));
        EXPECT_EQ(row.carried.GetTicks(), row.expected.GetTicks());
    }
}

// Parsing succeeds as soon as the text stops matching, and what was not read keeps its smallest
// value: month 1, day 1, midnight. "2021/05/03" therefore yields only its year, and even an empty
// text counts as a success. Fraction digits are scaled by their place, so ".5" is 5000000 ticks
// and ".0000001" is 1.
TEST(DateTime, ParsingReadsTheFieldsAsFarAsTheTextMatches)
{
    const struct
    {
        const char* text;
        DateTimeFields expected;
    } kRows[] = {
        {"2021-05-03T10:20:30.5Z", MakeDateTimeFields(2021, 5, 3, 10, 20, 30, 5000000)},
        {"2021-05-03T10:20:30.1234567Z", MakeDateTimeFields(2021, 5, 3, 10, 20, 30, 1234567)},
        {"2021-05-03T10:20:30.123456789", MakeDateTimeFields(2021, 5, 3, 10, 20, 30, 1234567)}, // seven digits at most
        {"2021-05-03T10:20:30.0000001", MakeDateTimeFields(2021, 5, 3, 10, 20, 30, 1)},
        {"2021-05-03T10:20:30Z", MakeDateTimeFields(2021, 5, 3, 10, 20, 30)},
        {"2021-05-03T10:20:30+02:00", MakeDateTimeFields(2021, 5, 3, 10, 20, 30)}, // the zone is not applied
        {"2021-05-03T10:20:30.Z", MakeDateTimeFields(2021, 5, 3, 10, 20, 30)},
        {"2021-05-03", MakeDateTimeFields(2021, 5, 3)}, // a date alone is midnight
        {"2021-05-03T10", MakeDateTimeFields(2021, 5, 3, 10)},
        {"2021-05", MakeDateTimeFields(2021, 5, 1)},
        {"2021", MakeDateTimeFields(2021, 1, 1)},
        {"2021/05/03", MakeDateTimeFields(2021, 1, 1)},
        {"", MakeDateTimeFields(1, 1, 1)},
        {"not a date", MakeDateTimeFields(1, 1, 1)},
        {"2021-02-31", MakeDateTimeFields(2021, 3, 3)}, // a day past the month's end carries forward
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.text);
        const core::string text(row.text);
        // Starts from a value in year 0 that no row expects, so a parse that returned true without
        // storing a result would fail.
        DateTime parsed = DateTime::FromTicks(-7);
        EXPECT_TRUE(DateTime::TryParseISO8601(text, parsed));
        ExpectDateTimeFields(parsed.GetFields(), row.expected);
        EXPECT_EQ(DateTime::ParseISO8601(text).GetTicks(), parsed.GetTicks());
    }
    EXPECT_EQ(ParsedDateTime("").GetTicks(), 0);
}

// A field that was read but lies out of range fails the whole parse, unlike the constructor, which
// carries it. The day is checked against 31 whatever the month, which is why "2021-05-32" fails
// here while "2021-02-31" passes in the test above.
TEST(DateTime, ParsingRejectsFieldsOutOfRange)
{
    const char* const kTexts[] = {
        "2021-13-01", "2021-00-10", "2021-99", "2021-05-00", "2021-05-32", "2021-05-03T24:00:00",
        "2021-05-03T10:60:00", "2021-05-03T10:20:60", "0000-01-01", "-001-01-01", "2021--1-01",
    };
    for (const char* text : kTexts)
    {
        SCOPED_TRACE(text);
        // The failing call must leave the caller's value alone, so a default set beforehand
        // survives. ParseISO8601 has no such default and answers tick 0.
        DateTime untouched = DateTime::FromTicks(12345);
        EXPECT_FALSE(DateTime::TryParseISO8601(core::string(text), untouched));
        EXPECT_EQ(untouched.GetTicks(), 12345);
        EXPECT_EQ(ParsedDateTime(text).GetTicks(), 0);
    }
}

// -1 asks for the shortest exact fraction, 0 for none, and 1 to 7 for that many digits. The text
// up to and including the point has 20 characters; the -3 row keeps 17 of them before the 'Z', and
// the -40 row keeps none.
TEST(DateTime, FormattingWritesTheAskedFractionDigits)
{
    const DateTime half = ParsedDateTime("2021-05-03T10:20:30.5Z");
    const DateTime whole = ParsedDateTime("2021-05-03T10:20:30Z");
    const DateTime fine = ParsedDateTime("2021-05-03T10:20:30.1234567Z");
    const struct
    {
        const DateTime* value;
        int32_t digits;
        const char* expected;
    } kRows[] = {
        {&half, -1, "2021-05-03T10:20:30.5Z"}, // trailing zeros dropped
        {&half, 0, "2021-05-03T10:20:30Z"},
        {&half, 1, "2021-05-03T10:20:30.5Z"},
        {&half, 3, "2021-05-03T10:20:30.500Z"},
        {&half, 7, "2021-05-03T10:20:30.5000000Z"},
        {&half, 12, "2021-05-03T10:20:30.5000000Z"}, // seven digits at most
        {&whole, -1, "2021-05-03T10:20:30Z"},        // no fraction when it is zero
        {&whole, 0, "2021-05-03T10:20:30Z"},
        {&whole, 1, "2021-05-03T10:20:30.0Z"},
        {&whole, 3, "2021-05-03T10:20:30.000Z"},
        {&whole, 7, "2021-05-03T10:20:30.0000000Z"},
        {&whole, 9, "2021-05-03T10:20:30.0000000Z"},
        {&fine, -1, "2021-05-03T10:20:30.1234567Z"},
        {&fine, 2, "2021-05-03T10:20:30.12Z"}, // cut, not rounded
        // Other negative settings cut into the seconds.
        {&fine, -3, "2021-05-03T10:20:Z"},
        {&fine, -40, "Z"},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(FormattedDateTime(*row.value, row.digits), row.expected);
    }
}

// The output string belongs to the caller, so its memory label must stay kMemTempAlloc while its
// old, longer text disappears completely.
TEST(DateTime, FormattingReplacesTheOutputAndKeepsItsLabel)
{
    core::string output("previous text that is long enough for the heap", kMemTempAlloc);
    DateTime::FromUnixSeconds(0).FormatISO8601(output, 0);
    EXPECT_STREQ(output.c_str(), "1970-01-01T00:00:00Z");
    EXPECT_EQ(output.GetMemoryLabel(), kMemTempAlloc);
}

// The two values are neighbouring ticks on either side of a new year, the smallest difference the
// ordering can be asked to see.
TEST(DateTime, ValuesOrderByTheirTicks)
{
    const DateTime earlier = ParsedDateTime("1999-12-31T23:59:59.9999999");
    const DateTime later = ParsedDateTime("2000-01-01");
    EXPECT_TRUE(earlier < later);
    EXPECT_FALSE(later < earlier);
    EXPECT_FALSE(earlier == later);
    EXPECT_TRUE(later == DateTime(2000, 1, 1, 0, 0, 0));
    EXPECT_FALSE(later < later);
    EXPECT_EQ(later.GetTicks() - earlier.GetTicks(), 1);
}
