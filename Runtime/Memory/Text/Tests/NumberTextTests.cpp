#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/NumberText.h"

namespace
{
std::string NumberStdOf(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

TEST(NumberText, IntegersAndDoublesUseTheirFixedForms)
{
    const struct
    {
        core::string text;
        const char* expected;
    } cases[] = {
        {IntToString(INT32_MIN), "-2147483648"},
        {IntToString(0), "0"},
        {UnsignedIntToString(UINT32_MAX), "4294967295"},
        {Int64ToString(INT64_MIN), "-9223372036854775808"},
        {UInt64ToString(UINT64_MAX), "18446744073709551615"},
        {DoubleToString(0.5), "0.500000"},
        {DoubleToString(-1234.5678919), "-1234.567892"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(NumberStdOf(row.text), row.expected);
        EXPECT_EQ(row.text.GetMemoryLabel(), kMemString);
    }
}

TEST(NumberText, HugeNumbersAreCutAt254Characters)
{
    const core::string text = DoubleToString(1e300);
    EXPECT_EQ(text.size(), 254u);
    EXPECT_EQ(text[0], '1');
    EXPECT_EQ(std::string(text.c_str()).find('.'), std::string::npos);
}

TEST(NumberText, FloatsBeyondTheFiniteRangeHaveNames)
{
    const struct
    {
        float value;
        const char* format;
        const char* expected;
    } cases[] = {
        {std::numeric_limits<float>::infinity(), "%.3f", "Infinity"},
        {std::numeric_limits<float>::infinity(), "%g", "Infinity"},
        {-std::numeric_limits<float>::infinity(), "%g", "-Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "%f", "NaN"},
        {1.5f, "%.2f", "1.50"},
        {std::numeric_limits<float>::max(), "%g", "3.40282e+38"},
        {-0.25f, "%g", "-0.25"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.expected);
        const core::string text = FloatToString(row.format, row.value);
        EXPECT_EQ(NumberStdOf(text), row.expected);
        EXPECT_EQ(text.GetMemoryLabel(), kMemString);
    }
}

TEST(NumberText, SimpleFloatReaderStopsAtTheFirstCharacterThatDoesNotFit)
{
    const struct
    {
        const char* text;
        float value;
        int consumed;
    } cases[] = {
        {"-12.5e3", -12.5f, 5},
        {"abc", 0.0f, 0},
        {"+", 0.0f, 1},
        {"42", 42.0f, 2},
        {"3.", 3.0f, 2},
        {".25x", 0.25f, 3},
        {" 1", 0.0f, 0},
        {"0.1", 0.1f, 3},
        {"-0", -0.0f, 2},
        {"1.2.3", 1.2f, 3},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.text);
        int consumed = -1;
        EXPECT_EQ(SimpleStringToFloat(row.text, &consumed), row.value);
        EXPECT_EQ(consumed, row.consumed);
        EXPECT_EQ(SimpleStringToFloat(row.text, nullptr), row.value);
    }
    EXPECT_TRUE(std::signbit(SimpleStringToFloat("-0", nullptr)));
}

TEST(NumberText, ByteCountsPickTheirUnitByRange)
{
    const struct
    {
        int64_t size;
        const char* expected;
        MemLabelIdentifier label;
    } cases[] = {
        {-1, "Unknown", kMemString},
        {0, "0 B", kMemTempAlloc},
        {511, "511 B", kMemTempAlloc},
        {512, "0.5 KB", kMemTempAlloc},
        {524287, "512.0 KB", kMemTempAlloc},
        {524288, "0.5 MB", kMemTempAlloc},
        {1048575, "1.0 MB", kMemTempAlloc},
        {536870911, "512.0 MB", kMemTempAlloc},
        {536870912, "0.50 GB", kMemTempAlloc},
        {1610612736, "1.50 GB", kMemTempAlloc},
        {INT64_MAX, "8589934592.00 GB", kMemTempAlloc},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.size);
        const core::string text = FormatBytes(row.size);
        EXPECT_EQ(NumberStdOf(text), row.expected);
        EXPECT_EQ(text.GetMemoryLabel(), row.label);
    }
}
}
