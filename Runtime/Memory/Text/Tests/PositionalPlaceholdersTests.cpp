#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Memory/Text/PositionalPlaceholders.h"

namespace
{
PositionalArguments MakePositionalArguments(const std::vector<const char*>& texts)
{
    PositionalArguments arguments;
    for (const char* text : texts)
    {
        arguments.m_Texts[arguments.m_Count] = text;
        arguments.m_Lengths[arguments.m_Count] = std::strlen(text);
        ++arguments.m_Count;
    }
    return arguments;
}

// Measures, then expands into a buffer one byte larger than measured whose last byte is a guard,
// so a writing pass that runs past its own measurement shows up.
std::string MeasureAndExpand(const char* templateText, PositionalArguments& arguments)
{
    ExpandPositionalPlaceholders(templateText, arguments, nullptr);
    const uint64_t measured = arguments.m_ExpandedLength;
    std::vector<char> buffer(measured + 1, '#');
    ExpandPositionalPlaceholders(templateText, arguments, buffer.data());
    EXPECT_EQ(arguments.m_ExpandedLength, measured);
    EXPECT_EQ(buffer[measured], '#');
    EXPECT_EQ(buffer[measured - 1], '\0');
    return std::string(buffer.data(), measured - 1);
}
}

TEST(PositionalPlaceholders, TemplatesExpandByTheBraceRules)
{
    struct Row
    {
        const char* templateText;
        std::vector<const char*> arguments;
        const char* expected;
    };
    const Row rows[] = {
        {"{0}-{1}", {"x", "y"}, "x-y"},
        {"{{0}}", {"x"}, "{0}"},
        {"{3}", {"a", "b"}, "{3}"},                 // missing argument stays as written
        {"{3:pad}z", {"a", "b"}, "{3:pad}z"},
        {"{a}b", {"x"}, "b"},                       // named placeholders vanish
        {"{}b", {"x"}, "b"},
        {"{1}{0}{1}", {"p", "q"}, "qpq"},
        {"{0:ignored}!", {"v"}, "v!"},              // text between digit and brace is ignored
        {"a}b", {}, "a}b"},                         // a single closing brace is kept
        {"}}", {}, "}"},
        {"{{", {}, "{"},
        {"", {"x"}, ""},
        {"no placeholders", {}, "no placeholders"},
        {"{0", {"x"}, "x"},                         // the template ends inside the placeholder
        {"ab{0", {}, "ab{0"},                       // an unclosed placeholder is plain text
        {"x {5", {"a"}, "x {5"},
        {"x {5:pad", {"a"}, "x {5:pad"},
        {"ab{name", {}, "ab"},
        {"ab{", {}, "ab"},
        {"{12}", {"a", "b"}, "b"},                  // one digit only selects the argument
        {"{0}", {""}, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.templateText);
        PositionalArguments arguments = MakePositionalArguments(row.arguments);
        EXPECT_EQ(MeasureAndExpand(row.templateText, arguments), row.expected);
        EXPECT_EQ(arguments.m_ExpandedLength, std::strlen(row.expected) + 1);
    }
}

TEST(PositionalPlaceholders, ArgumentsAreCopiedForTheirGivenLengthOnly)
{
    PositionalArguments arguments;
    const char text[] = {'a', 'b', 'c', 'd'};  // not NUL-terminated
    arguments.m_Texts[0] = text;
    arguments.m_Lengths[0] = 2;
    arguments.m_Count = 1;
    EXPECT_EQ(MeasureAndExpand("<{0}>", arguments), "<ab>");
    EXPECT_EQ(arguments.m_ExpandedLength, 5u);
}

TEST(PositionalPlaceholders, OutOfRangeCountsSelectNoArgumentBeyondTheRecord)
{
    PositionalArguments arguments = MakePositionalArguments({"a"});
    arguments.m_Count = -3;
    EXPECT_EQ(MeasureAndExpand("{0}", arguments), "{0}");
    arguments.m_Count = 1000;
    for (int i = 1; i < kMaxPositionalArguments; ++i)
    {
        arguments.m_Texts[i] = "n";
        arguments.m_Lengths[i] = 1;
    }
    EXPECT_EQ(MeasureAndExpand("{0}{9}", arguments), "an");
}
