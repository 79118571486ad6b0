#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Bundles/CacheInfoFile.h"

namespace
{
std::vector<std::string> NamesOf(const CacheFileNameList& names)
{
    std::vector<std::string> out;
    for (const core::string& name : names)
        out.emplace_back(name.c_str(), name.size());
    return out;
}

TEST(CacheVersionInfo, ParsesOnlyTextsWithAMarkerATimeAndEnoughNames)
{
    struct Row
    {
        const char* label;
        std::string text;
        bool validWithoutNames;
        bool validWithNames;
        int64_t time;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {"one name", "-1\n1700000000\n1\n__data\n", true, true, 1700000000, {"__data"}},
        {"two names, empty lines dropped", "-1\n\n5\n2\n\na\n\nb\n", true, true, 5, {"a", "b"}},
        {"extra lines after the names", "-1\n5\n1\nx\ny\n", true, true, 5, {"x"}},
        {"no final line break", "-1\n5\n1\n__data", true, true, 5, {"__data"}},
        {"any negative marker", "-7\n5\n1\nx\n", true, true, 5, {"x"}},
        {"non-negative marker", "0\n5\n1\n__data\n", false, false, 0, {}},
        {"positive marker", "3\n5\n1\n__data\n", false, false, 0, {}},
        {"marker only", "-1\n", false, false, 0, {}},
        {"marker and time, no count", "-1\n5\n", false, false, 5, {}},
        {"zero count with nothing after it", "-1\n5\n0\n", true, false, 5, {}},
        {"zero count with a line after it", "-1\n5\n0\nx\n", true, true, 5, {}},
        {"count larger than the names", "-1\n5\n3\na\nb\n", true, false, 5, {}},
        {"a huge count sizes nothing", "-1\n5\n4000000000\na\n", true, false, 5, {}},
        {"empty text", "", false, false, 0, {}},
        {"a NUL ends a number", std::string("-1\n9\0" "99\n1\nx\n", 12), true, true, 9, {"x"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        int64_t time = 0;
        EXPECT_EQ(ParseVersionInfoText(row.text.data(), row.text.size(), &time, nullptr), row.validWithoutNames);
        EXPECT_EQ(time, row.time);
        CacheFileNameList names;
        EXPECT_EQ(ParseVersionInfoText(row.text.data(), row.text.size(), nullptr, &names), row.validWithNames);
        if (row.validWithNames)
        {
            EXPECT_EQ(NamesOf(names), row.names);
        }
    }
}

// Times past 2038 are written and read at full width: a 32-bit reading would make them 1901 and
// expire every version.
TEST(CacheVersionInfo, TimesRoundTripAtSixtyFourBits)
{
    const int64_t times[] = {0, 1, 2147483647, 2147483648LL, 4102444800LL, 253402300799LL, INT64_MAX};
    for (int64_t time : times)
    {
        SCOPED_TRACE(time);
        CacheFileNameList names;
        names.emplace_back("__data");
        const core::string text = BuildVersionInfoText(names, time);
        int64_t read = -1;
        CacheFileNameList readNames;
        ASSERT_TRUE(ParseVersionInfoText(text.c_str(), text.size(), &read, &readNames));
        EXPECT_EQ(read, time);
        EXPECT_EQ(NamesOf(readNames), std::vector<std::string>{"__data"});
    }
}

TEST(CacheInfo, ReadsTheExpirationAtSixtyFourBitsAndNeedsFormatOneForTheRest)
{
    struct Row
    {
        const char* label;
        std::string text;
        bool hasExpiration;
        int64_t expiration;
        bool complete;
        int64_t oldest;
    };
    const Row rows[] = {
        {"as written", std::string(BuildCacheInfoText(4102444800LL, 2147483648LL).c_str()), true, 4102444800LL, true,
            2147483648LL},
        {"format 0", "100\n0\n5\n", true, 100, false, 0},
        {"no third line", "100\n1\n", true, 100, false, 0},
        {"expiration only", "77", true, 77, false, 0},
        {"empty", "", false, 0, false, 0},
        {"only line breaks", "\n\n\n", false, 0, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        const CacheInfoFields fields = ParseCacheInfoText(row.text.data(), row.text.size());
        EXPECT_EQ(fields.hasExpiration, row.hasExpiration);
        EXPECT_EQ(fields.expirationTime, row.expiration);
        EXPECT_EQ(fields.complete, row.complete);
        EXPECT_EQ(fields.oldestEntryTime, row.oldest);
    }
    EXPECT_STREQ(BuildCacheInfoText(12, 0).c_str(), "12\n1\n0\n");
}
} // namespace
