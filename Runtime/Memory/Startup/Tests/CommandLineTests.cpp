/*
 * Checks option lookup, value rules, switches, stack-trace modes, echoing, the extra list and the
 * batch-mode abort against hand-made argument vectors. The code under test keeps process-wide
 * state, so tests that store a command line use a fixture that remembers the runner's own and
 * stores it again afterwards. Many cases are tables of rows, each stored with Use and then
 * queried. Small helpers turn engine containers into standard ones, so that whole lists compare in
 * one expectation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
// Swaps in a command line for one test and puts the runner's own back afterwards.
class CommandLineFixture : public testing::Test
{
protected:
    // The getters return the very pair that was stored, so keeping it is enough to restore it. If
    // nothing was stored, the pair is 0 and null, which stands for an empty command line.
    void SetUp() override
    {
        m_SavedCount = GetArgumentCount();
        m_SavedVector = GetArgumentVector();
    }
    void TearDown() override
    {
        // The stack-trace table is the log's global: back to its start-up state, then the runner's
        // own command line may apply its option again.
        const StackTraceLogType defaults[kStackTraceLogTypeCount] = {kStackTraceLogScriptOnly,
            kStackTraceLogScriptOnly, kStackTraceLogScriptOnly, kStackTraceLogNone, kStackTraceLogScriptOnly,
            kStackTraceLogScriptOnly};
        for (int32_t type = 0; type < kStackTraceLogTypeCount; ++type)
            SetStackTraceLogType(type, defaults[type]);
        // Must follow the reset above, which would otherwise undo the modes applied here. It also
        // points the globals away from m_Arguments before the fixture destroys that vector.
        StoreCommandLine(m_SavedCount, m_SavedVector);
    }

    // The pointers move into the member first, because StoreCommandLine keeps the array by
    // reference and it has to live until the next store. The texts are string literals, so they
    // need no owner.
    void Use(std::vector<const char*> arguments)
    {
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
    Use({"/path/player", "-BATCHMODE", "batchmode2", "--nographics", "-debugallocator"});
    struct Row
    {
        const char* name;
        bool present;
    };
    // "-nographics" is found because "--nographics" loses just one dash, while "debug" shows that
    // a prefix of an option is not a match.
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
        // Each row has its option at index 1; the + 1 steps over the dash to get the bare name.
        const char* option = row.arguments[1] + 1;
        const char* value = FindFirstValueForARGV(option);
        if (row.expected == nullptr)
            EXPECT_EQ(value, nullptr);
        else
            EXPECT_STREQ(value, row.expected);
    }
}

TEST_F(CommandLineFixture, TheProgramPathIsMatchedLikeAnyOtherArgument)
{
    // The dash at index 0 makes the first argument an option, which shows that the lookup starts
    // there and not at index 1.
    Use({"-player", "value", "-x"});
    EXPECT_TRUE(HasARGV("player"));
    EXPECT_STREQ(FindFirstValueForARGV("player"), "value");
}

TEST_F(CommandLineFixture, ACountOfZeroOrLessMatchesNothing)
{
    // The vector holds a matching option with a value, so nothing but the count can make the
    // lookups fail.
    const char* const arguments[] = {"-batchmode", "1"};
    for (int count : {0, -1})
    {
        SCOPED_TRACE(count);
        // Stored directly, since Use takes the count from the vector's size and could not pass -1.
        // TearDown replaces the pointer to this local array.
        StoreCommandLine(count, arguments);
        EXPECT_FALSE(HasARGV("batchmode"));
        EXPECT_EQ(FindFirstValueForARGV("batchmode"), nullptr);
    }
}

namespace
{
// Copies by size, not up to a terminator, so a zero byte inside a string would show up as a
// difference.
std::vector<std::string> ToStdStrings(const dynamic_array<core::string>& strings)
{
    std::vector<std::string> result;
    for (const core::string& text : strings)
        result.emplace_back(text.c_str(), text.size());
    return result;
}

// True for an empty list, so it proves something just for rows that have values.
bool AllLabelled(const dynamic_array<core::string>& strings, MemLabelIdentifier label)
{
    for (const core::string& text : strings)
    {
        if (text.GetMemoryLabel() != label)
            return false;
    }
    return true;
}

// Snapshot of the log's global table, indexed by log type, with the modes as plain integers.
std::vector<int32_t> StackTraceTable()
{
    std::vector<int32_t> table;
    for (int32_t type = 0; type < kStackTraceLogTypeCount; ++type)
        table.push_back(GetStackTraceLogType(type));
    return table;
}
}

using CommandLineDeathTest = CommandLineFixture;

TEST_F(CommandLineFixture, SwitchesAreComputedWhenTheCommandLineIsStored)
{
    struct Row
    {
        std::vector<const char*> arguments;
        bool batchMode;
        bool testRun;
        bool automatedRun;
    };
    const Row rows[] = {
        {{"p", "-BATCHMODE"}, true, false, false},
        {{"p", "batchmode"}, false, false, false},
        {{"p", "--batchmode"}, false, false, false},
        {{"-batchmode"}, true, false, false},  // the program path counts too
        {{"p", "-runEditorTests"}, false, true, false},
        {{"p", "-RUNTESTS"}, false, true, false},
        {{"p", "-runTests", "-runEditorTests"}, false, true, false},
        {{"p", "-automated"}, false, false, true},
        {{"p", "-batchmode", "-automated", "-runTests"}, true, true, true},
        {{"p"}, false, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.arguments.back());
        // Each store must recompute all three switches: after the "-BATCHMODE" row, the
        // "batchmode" row without a dash has to bring batch mode back to false.
        Use(row.arguments);
        EXPECT_EQ(InBatchMode(), row.batchMode);
        EXPECT_EQ(TestRunRequested(), row.testRun);
        EXPECT_EQ(AutomatedRunRequested(), row.automatedRun);
        // Derived from the row's three flags, as one of them is enough to rule out an interactive
        // user.
        EXPECT_EQ(HasInteractiveUser(), !row.batchMode && !row.testRun && !row.automatedRun);
    }
}

TEST_F(CommandLineFixture, SetBatchModeOverridesTheSwitchUntilTheNextStore)
{
    Use({"p"});
    // HasInteractiveUser reads the switch and not the arguments, so it turns false although no
    // option was given.
    SetBatchMode(true);
    EXPECT_TRUE(InBatchMode());
    EXPECT_FALSE(HasInteractiveUser());
    Use({"p", "-batchmode"});
    SetBatchMode(false);
    EXPECT_FALSE(InBatchMode());
    EXPECT_TRUE(HasInteractiveUser());
    // Same arguments as in the store before: the switch is true again because the option is looked
    // up anew, which discards the false set by hand.
    Use({"p", "-batchmode"});
    EXPECT_TRUE(InBatchMode());
}

TEST_F(CommandLineFixture, ValuesOfAnOptionRunFromItsFirstOccurrenceToTheNextOption)
{
    struct Row
    {
        std::vector<const char*> arguments;
        const char* option;
        std::vector<std::string> values;
    };
    // In the row "a b -name c" the option is found at index 1, the values come from 2 and 3, and
    // the second "-name" at 4 ends them. In the "SCALE" row "-0.5" passes by its digit and "-" as
    // a lone dash. The last row finds nothing, since a plain "a" has no dash.
    const Row rows[] = {
        {{"p", "-logfile", "-nolog"}, "logfile", {}},
        {{"p", "-offset", "-5", "-x"}, "offset", {"-5"}},
        {{"p", "-name", "a", "b", "-name", "c"}, "name", {"a", "b"}},
        {{"p", "-name", "", "b"}, "name", {}},
        {{"p", "-name", "a", "", "b"}, "name", {"a"}},
        {{"p", "-name"}, "name", {}},
        {{"p", "-scale", "-0.5", "-", "7"}, "SCALE", {"-0.5", "-", "7"}},
        {{"p", "-name", "a"}, "nam", {}},
        {{"-player", "x", "y"}, "player", {"x", "y"}},
        {{"p", "a", "b"}, "a", {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.option);
        Use(row.arguments);
        const core::string option(row.option);
        const dynamic_array<core::string> values = GetValuesForARGV(option);
        EXPECT_EQ(ToStdStrings(values), row.values);
        EXPECT_TRUE(AllLabelled(values, kMemString));

        // This takes another path through the code than the list does, so the two are checked
        // against each other: the first value must equal the head of the list, or be empty when
        // the list is.
        const core::string first = GetFirstValueForARGV(option);
        EXPECT_EQ(std::string(first.c_str()), row.values.empty() ? std::string() : row.values[0]);
        // Holds for the empty result too, which is built with the String label explicitly.
        EXPECT_EQ(first.GetMemoryLabel(), kMemString);
    }
}

TEST_F(CommandLineFixture, EngineStringOptionsMatchLikeCStringOnes)
{
    Use({"p", "-ScreenWidth", "1024"});
    EXPECT_TRUE(HasARGV(core::string("screenwidth")));
    EXPECT_FALSE(HasARGV(core::string("screen")));
    // The name is taken as it stands, so "-screenwidth" would match "--screenwidth" and not the
    // single dash stored here.
    EXPECT_FALSE(HasARGV(core::string("-screenwidth")));
    // With a null vector the lookups must stop at the count of 0, before they read an element.
    StoreCommandLine(0, nullptr);
    EXPECT_FALSE(HasARGV(core::string("screenwidth")));
    EXPECT_TRUE(GetValuesForARGV(core::string("screenwidth")).empty());
    EXPECT_TRUE(GetFirstValueForARGV(core::string("screenwidth")).empty());
}

TEST(CommandLine, IsArgumentValueAppliesTheValueRuleToOneArgument)
{
    // Parallel to isValue, and the loop bound of 9 must match both. "--5" is no value because a
    // second dash follows the first, and "x-" is one because a dash matters just at the start.
    const char* const arguments[] = {"v", "-5", "-0.5", "-", "", "-x", "--5", "x-", "-X1"};
    const bool isValue[] = {true, true, true, true, false, false, false, true, false};
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(arguments[i]);
        // Compares addresses, not text: the function has to return the argument's own pointer.
        EXPECT_EQ(IsArgumentValue(i, arguments), isValue[i] ? arguments[i] : nullptr);
    }
    EXPECT_EQ(IsArgumentValue(0, nullptr), nullptr);
    // Index -1 from arguments + 1 would reach the valid value "v", so null can come from the index
    // check alone.
    EXPECT_EQ(IsArgumentValue(-1, arguments + 1), nullptr);
}

TEST_F(CommandLineFixture, AllArgumentsLeaveOutTheProgramPath)
{
    // The empty last argument is kept here, although it would end the values of an option.
    Use({"p", "-a", "b", ""});
    const dynamic_array<core::string> all = GetAllArguments();
    EXPECT_EQ(ToStdStrings(all), (std::vector<std::string>{"-a", "b", ""}));
    EXPECT_TRUE(AllLabelled(all, kMemString));

    Use({"p"});
    EXPECT_TRUE(GetAllArguments().empty());
}

TEST_F(CommandLineFixture, StackTraceOptionSetsEveryLogTypeOnlyForAnExactModeName)
{
    // Alternates 2 and 1, so an untouched table cannot be mistaken for one set to a single mode.
    // It needs an entry for each log type, as the loop below indexes it by type.
    const std::vector<int32_t> marked = {2, 1, 2, 1, 2, 1};
    struct Row
    {
        std::vector<const char*> arguments;
        int32_t mode;  // -1: the table stays as it was
    };
    // The option ignores case but its value does not: "full" changes nothing, while
    // "-STACKTRACELOGTYPE" with "Full" sets 2. "None " fails on its trailing space, and with two
    // occurrences the first decides.
    const Row rows[] = {
        {{"p", "-stackTraceLogType", "full"}, -1},
        {{"p", "-STACKTRACELOGTYPE", "Full"}, 2},
        {{"p", "-stackTraceLogType", "None"}, 0},
        {{"p", "-stacktracelogtype", "ScriptOnly"}, 1},
        {{"p", "-stackTraceLogType", "Full", "-stackTraceLogType", "None"}, 2},
        {{"p", "-stackTraceLogType"}, -1},
        {{"p", "-stackTraceLogType", "-x", "Full"}, -1},
        {{"p", "-stackTraceLogType", "", "Full"}, -1},
        {{"p", "-stackTraceLogType", "None "}, -1},
        {{"p", "-stackTraceLogTypeFull"}, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.arguments.back());
        // Marked again for each row, since a store without a usable mode leaves the table alone
        // and the mode of the row before would still be in it.
        for (int32_t type = 0; type < kStackTraceLogTypeCount; ++type)
            SetStackTraceLogType(type, static_cast<StackTraceLogType>(marked[type]));
        Use(row.arguments);
        const std::vector<int32_t> expected =
            row.mode < 0 ? marked : std::vector<int32_t>(kStackTraceLogTypeCount, row.mode);
        EXPECT_EQ(StackTraceTable(), expected);
    }
}

TEST_F(CommandLineFixture, EchoPrintsEveryArgumentOnItsOwnLine)
{
    // The "%s" argument must come out unchanged, which shows that arguments are printed as data
    // and not as a format.
    Use({"/path/player", "-a", "b c", "%s"});
    BeginConsoleCapture();
    EchoCommandLine();
    const std::string output = EndConsoleCapture();
    // Searches instead of comparing the whole text, so other captured output around the lines does
    // no harm.
    EXPECT_NE(output.find("/path/player\n-a\nb c\n%s\n"), std::string::npos) << output;
}

TEST(CommandLine, ExtraArgumentListIsKeptAsACopy)
{
    dynamic_array<core::string> list;
    list.emplace_back("one");
    list.emplace_back("two");
    SetExtraArgumentList(list);
    // Changes the source after the set; the stored list must still read "one".
    list[0] = "changed";
    EXPECT_EQ(ToStdStrings(GetExtraArgumentList()), (std::vector<std::string>{"one", "two"}));

    dynamic_array<core::string> copy = GetExtraArgumentList();
    copy.clear();
    EXPECT_EQ(GetExtraArgumentList().size(), 2u);

    // An empty list replaces the old one rather than being added to it, and leaves the global list
    // empty for later tests.
    SetExtraArgumentList(dynamic_array<core::string>());
    EXPECT_TRUE(GetExtraArgumentList().empty());
}

TEST_F(CommandLineFixture, AbortOutsideBatchModeReportsAndContinues)
{
    // Stores a line without "-batchmode"; in batch mode the second abort below would end the test
    // process.
    Use({"p"});
    LogCapture capture;
    AbortBatchModeOnFailure(core::string());
    EXPECT_TRUE(capture.Empty());

    AbortBatchModeOnFailure(core::string("Build step failed"));
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    // An ASSERT, because the lines below read entries[0].
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Build step failed");
    EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeError));
}

// EXPECT_EXIT runs its block in a child process, so the exit does not end the runner. The _exit(0)
// gives an abort that returns a status of 0, which fails the expected 1. The last call runs in the
// test process itself, where an exit would end the whole run.
TEST_F(CommandLineDeathTest, AbortInBatchModePrintsTheReasonAndExitsWithStatusOne)
{
    Use({"p", "-batchmode"});
    // The abort text goes to standard output; the death test reads standard error.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            AbortBatchModeOnFailure(core::string("Build step failed"));
            _exit(0);
        },
        testing::ExitedWithCode(1), "\nAborting batchmode due to failure:\nBuild step failed\n\n");
    // An empty message never aborts, even in batch mode.
    AbortBatchModeOnFailure(core::string());
}
