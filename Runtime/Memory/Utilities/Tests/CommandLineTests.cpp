/*
 * Checks how options and their values are looked up in a stored argument list. Each test installs
 * its own list, through Use or StoreCommandLine, and then queries HasARGV or FindFirstValueForARGV
 * with the option name less its leading dash. The stored command line lives outside the fixture,
 * so it is saved before each test and restored after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Utilities/CommandLine.h"

namespace
{
// Swaps in a command line for one test and puts the runner's own back afterwards.
class CommandLineFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCount = GetArgumentCount();
        m_SavedVector = GetArgumentVector();
    }
    void TearDown() override { StoreCommandLine(m_SavedCount, m_SavedVector); }

    void Use(std::vector<const char*> arguments)
    {
        // The member keeps the pointer array alive through the test, since the stored command line
        // may point into it; TearDown puts the old one back before the member is destroyed.
        m_Arguments = std::move(arguments);
        StoreCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }

private:
    int m_SavedCount = 0;
    const char* const* m_SavedVector = nullptr;
    std::vector<const char*> m_Arguments;
};
}

TEST_F(CommandLineFixture, OptionsMatchWithOneDashIgnoringAsciiCase)
{
    // A lookup accounts for exactly one dash: "--nographics" is found as "-nographics" but not as
    // "nographics", and "batchmode2", given without a dash, is no option.
    Use({"/path/player", "-BATCHMODE", "batchmode2", "--nographics", "-debugallocator"});
    struct Row
    {
        const char* name;
        bool present;
    };
    const Row rows[] = {
        {"batchmode", true}, {"BatchMode", true}, {"batchmode2", false}, {"nographics", false},
        {"-nographics", true}, {"debugallocator", true}, {"debug", false}, {"/path/player", false},
        {"", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HasARGV(row.name), row.present);
    }
}

TEST_F(CommandLineFixture, FirstValueFollowsTheValueRules)
{
    struct Row
    {
        std::vector<const char*> arguments;
        const char* expected;  // null: no value
    };
    const Row rows[] = {
        {{"p", "-debugallocator", "1"}, "1"},
        {{"p", "-debugallocator"}, nullptr},             // given last
        {{"p", "-debugallocator", "-x"}, nullptr},       // another option ends the values
        {{"p", "-offset", "-5", "-x"}, "-5"},            // a negative number is a value
        {{"p", "-offset", "-"}, "-"},                    // a lone dash is a value
        {{"p", "-name", "", "b"}, nullptr},              // an empty argument ends the values
        {{"p", "-name", "a", "-name", "c"}, "a"},        // the first occurrence counts
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.arguments.size());
        Use(row.arguments);
        // Drops the dash, so "-offset" is looked up as "offset".
        const char* option = row.arguments[1] + 1;
        const char* value = FindFirstValueForARGV(option);
        // A null expectation means no value at all; an empty string returned here would fail.
        if (row.expected == nullptr)
            EXPECT_EQ(value, nullptr);
        else
            EXPECT_STREQ(value, row.expected);
    }
}

TEST_F(CommandLineFixture, TheProgramPathIsMatchedLikeAnyOtherArgument)
{
    Use({"-player", "value", "-x"});
    EXPECT_TRUE(HasARGV("player"));
    EXPECT_STREQ(FindFirstValueForARGV("player"), "value");
}

TEST_F(CommandLineFixture, ACountOfZeroOrLessMatchesNothing)
{
    // The array does hold the option, so only the count can keep it from being found.
    const char* const arguments[] = {"-batchmode", "1"};
    for (int count : {0, -1})
    {
        SCOPED_TRACE(count);
        StoreCommandLine(count, arguments);
        EXPECT_FALSE(HasARGV("batchmode"));
        EXPECT_EQ(FindFirstValueForARGV("batchmode"), nullptr);
    }
}
