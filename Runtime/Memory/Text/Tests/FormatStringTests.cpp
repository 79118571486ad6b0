#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
std::string FormatStdOf(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

int MeasureFormatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = FormattedLength(format, arguments);
    va_end(arguments);
    return length;
}

core::string FormatThroughList(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    core::string text = FormatStringV(format, arguments);
    va_end(arguments);
    return text;
}

TEST(FormatString, StringBuildersFormatUnderTheirLabels)
{
    const core::string text = FormatString("%s=%d", "answer", 42);
    EXPECT_EQ(FormatStdOf(text), "answer=42");
    EXPECT_EQ(text.GetMemoryLabel(), kMemString);

    const core::string listed = FormatThroughList("%05.1f|%x", 3.25, 255u);
    EXPECT_EQ(FormatStdOf(listed), "003.2|ff");
    EXPECT_EQ(listed.GetMemoryLabel(), kMemString);

    const core::string temp = FormatStringTemp("a long temporary text number %d", 7);
    EXPECT_EQ(FormatStdOf(temp), "a long temporary text number 7");
    EXPECT_EQ(temp.GetMemoryLabel(), kMemTempAlloc);
}

TEST(FormatString, ResultsAreCutToTheBufferSizeLessOne)
{
    const std::string longText(20000, 'x');
    const core::string text = FormatString("%s", longText.c_str());
    EXPECT_EQ(text.size(), 10239u);
    EXPECT_EQ(FormatStdOf(text), longText.substr(0, 10239));
    EXPECT_EQ(FormatStringTemp("%s", longText.c_str()).size(), 10239u);
    EXPECT_EQ(FormatString("%s", std::string(10239, 'y').c_str()).size(), 10239u);
}

TEST(FormatString, BufferFormattingReturnsTheFullLengthEvenWhenCut)
{
    char buffer[8];
    EXPECT_EQ(FormatToBufferVariadic(buffer, sizeof(buffer), "%s-%d", "abcdef", 123), 10);
    EXPECT_EQ(std::string(buffer), "abcdef-");
    EXPECT_EQ(FormatToBufferVariadic(buffer, sizeof(buffer), "%d", 5), 1);
    EXPECT_EQ(std::string(buffer), "5");
    EXPECT_EQ(MeasureFormatted("%s and %d", "text", 1000), 13);
    EXPECT_EQ(MeasureFormatted(""), 0);
}

TEST(FormatString, PositionalArgumentsExpandUpToTenTexts)
{
    const struct
    {
        const char* name;
        core::string result;
        std::string expected;
    } cases[] = {
        {"two arguments", FormatWithPositionalArguments("{0} and {1}", "a", "b", nullptr), "a and b"},
        {"no arguments leave braces alone", FormatWithPositionalArguments("{{x}}", nullptr), "{{x}}"},
        {"escaped braces with an argument", FormatWithPositionalArguments("{{x}} {0}", "y", nullptr), "{x} y"},
        {"missing argument is kept", FormatWithPositionalArguments("{0}{3}", "a", "b", nullptr), "a{3}"},
        {"list stops at the first null", FormatWithPositionalArguments("{0}{1}", "a", nullptr, "c", nullptr), "a{1}"},
        {"an eleventh argument is not read", FormatWithPositionalArguments("{9}", "0", "1", "2", "3", "4", "5", "6", "7",
             "8", "9", "10", nullptr), "9"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatStdOf(row.result), row.expected);
        EXPECT_EQ(row.result.GetMemoryLabel(), kMemString);
    }
}

TEST(FormatString, LongPositionalExpansionsUseAHeapScratchBuffer)
{
    const std::string argument(3000, 'q');
    const core::string text = FormatWithPositionalArguments("<{0}>", argument.c_str(), nullptr);
    EXPECT_EQ(FormatStdOf(text), "<" + argument + ">");
    EXPECT_EQ(text.GetMemoryLabel(), kMemString);
}
}
