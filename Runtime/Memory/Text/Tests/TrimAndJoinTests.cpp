/*
 * Checks trimming and joining of core::string values, with a table of cases for each operation and
 * a separate test for a NUL inside the text. Inputs whose label matters are made under
 * kMemDefault, so a result that inherits its label can be told from one under kMemString.
 */
#include <gtest/gtest.h>

#include "Runtime/Memory/Text/TrimAndJoin.h"

TEST(TrimAndJoin, TrimRemovesSetBytesFromBothEndsOnly)
{
    struct Row
    {
        const char* text;
        const char* set;
        const char* expected;
        bool keepsInputLabel;  // false: the result is the empty string under label String
    };
    const Row rows[] = {
        {"  a b  ", " ", "a b", true},
        {"  a b  ", "xyz", "  a b  ", true},
        {"  a b  ", "", "  a b  ", true},          // an empty set keeps the whole text
        {"   ", " ", "", false},
        {"", " ", "", false},
        {"", "", "", false},
        {"\t x \t", " \t", "x", true},
        {"xyxHELLOyx", "xy", "HELLO", true},
        {"a", " ", "a", true},
        {" a", " ", "a", true},
        {"a ", " ", "a", true},
        {"a long text of more than fifteen characters  ", " ", "a long text of more than fifteen characters", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.text << "\" set \"" << row.set << '"');
        const core::string text(row.text, kMemDefault);
        const core::string trimmed = TrimCharacters(text, row.set);
        EXPECT_EQ(trimmed, row.expected);
        EXPECT_EQ(trimmed.GetMemoryLabel(), row.keepsInputLabel ? kMemDefault : kMemString);
    }
}

TEST(TrimAndJoin, TrimTreatsAnEmbeddedNulAsNoSetMember)
{
    // As a C string the set " " ends in a NUL, but that terminator is no member of the set.
    // Trimming from the back therefore stops at the NUL in the text, and four bytes shrink to two:
    // 'a' and NUL.
    const char bytes[] = {' ', 'a', '\0', ' '};
    const core::string text(bytes, sizeof(bytes), kMemString);
    const core::string trimmed = TrimCharacters(text, " ");
    ASSERT_EQ(trimmed.size(), 2u);
    EXPECT_EQ(trimmed[0], 'a');
    EXPECT_EQ(trimmed[1], '\0');
}

TEST(TrimAndJoin, JoinPutsTheSeparatorOnlyBetweenTwoNonEmptyParts)
{
    struct Row
    {
        const char* first;
        const char* separator;
        const char* second;
        const char* expected;
    };
    const Row rows[] = {
        {"", ", ", "b", "b"},
        {"a", ", ", "", "a"},
        {"a", ", ", "b", "a, b"},
        {"", ", ", "", ""},
        {"a", "", "b", "ab"},
        {"Collider", " ", "Rigidbody", "Collider Rigidbody"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.first << "\" + \"" << row.second << '"');
        // Only the first part gets an explicit label, because the result must carry that label
        // even when the first part is empty and the text comes from the second.
        const core::string first(row.first, kMemDefault);
        const core::string joined = JoinWithSeparator(first, core::string(row.separator), core::string(row.second));
        EXPECT_EQ(joined, row.expected);
        EXPECT_EQ(joined.GetMemoryLabel(), kMemDefault);
    }
}
