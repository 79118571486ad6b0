/*
 * Checks that the report functions put message, mode, file and line into the log, and that a
 * failing assert reaches the installed hook. The report tests read the entries back through a
 * LogCapture. The assert tests install a hook, trigger the macro and set the hook back to null
 * before they end, so that no later test runs with it. The recording hook writes to one shared
 * record, which has to be reset before each use.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
struct RecordedAssert
{
    int count = 0;
    std::string condition;
    std::string message;
    int32_t line = 0;
};
RecordedAssert s_RecordedAssert;

// Runs in the death test's child process. It writes to stderr because that is the stream
// EXPECT_DEATH matches its pattern against.
[[noreturn]] void PrintAssertAndAbort(const char* condition, const char* message, const char*, int32_t)
{
    fprintf(stderr, "hook saw '%s' for %s\n", message, condition);
    abort();
}

// Copies the strings, so the test can compare them after the assert is over, and returns, so the
// test continues past the failing assert.
void RecordAssert(const char* condition, const char* message, const char*, int32_t line)
{
    ++s_RecordedAssert.count;
    s_RecordedAssert.condition = condition;
    s_RecordedAssert.message = message;
    s_RecordedAssert.line = line;
}
} // namespace

TEST(ReportError, TheShortFormsCarryTheCallersFileLineAndMode)
{
    struct Row
    {
        // Default arguments are not part of a function type, so a call through this pointer has to
        // pass the location itself.
        void (*report)(const char*, std::source_location);
        uint32_t mode;
    };
    const Row rows[] = {{&ReportError, kLogModeError}, {&ReportWarning, kLogModeWarning}, {&ReportMessage, kLogModeLog},
        {&ReportInternalError, kLogModeInternalError}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        LogCapture capture;
        // Names the line directly below, so the report call must stay right after this statement.
        const int32_t line = __LINE__ + 1;
        row.report("short report", std::source_location::current());
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "short report");
        EXPECT_EQ(entries[0].mode, row.mode);
        EXPECT_EQ(entries[0].line, line);
        // Searches for the file name because the directory in front of it depends on how the
        // compiler was invoked.
        EXPECT_NE(entries[0].file.find("ReportErrorTests.cpp"), std::string::npos) << entries[0].file;
    }
}

TEST(ReportError, TheDefaultPlaceIsTheCallOfTheShortForm)
{
    LogCapture capture;
    const int32_t line = __LINE__ + 1;
    ReportError("at the call");
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].line, line);
}

TEST(ReportError, AFixedPlaceIsReportedExactlyAsGiven)
{
    LogCapture capture;
    ReportFixedPlace("no place", kLogModeInternalError);
    // Line and instance get different values, 34 and 7, so swapping them would be noticed.
    ReportFixedPlace("fixed line", kLogModeError, "", 34, 7);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].file, "");
    EXPECT_EQ(entries[0].line, 0);
    EXPECT_EQ(entries[0].mode, kLogModeInternalError);
    EXPECT_EQ(entries[1].line, 34);
    EXPECT_EQ(entries[1].instanceID, 7);
}

TEST(Assert, AHoldingConditionNeverCallsTheHook)
{
    s_RecordedAssert = {};
    SetAssertFailureHook(&RecordAssert);
    QUELT_ASSERT(1 + 1 == 2, "arithmetic holds");
    SetAssertFailureHook(nullptr);
    EXPECT_EQ(s_RecordedAssert.count, 0);
}

TEST(Assert, AFailingConditionGoesToTheInstalledHookWithItsTextAndLine)
{
    s_RecordedAssert = {};
    SetAssertFailureHook(&RecordAssert);
    const int value = 3;
    const int32_t line = __LINE__ + 1;
    QUELT_ASSERT(value < 2, "value stays below two");
    SetAssertFailureHook(nullptr);
    EXPECT_EQ(s_RecordedAssert.count, 1);
    EXPECT_EQ(s_RecordedAssert.condition, "value < 2");
    EXPECT_EQ(s_RecordedAssert.message, "value stays below two");
    EXPECT_EQ(s_RecordedAssert.line, line);
}

TEST(AssertDeathTest, TheDefaultHookAbortsInTheBuildsThatCheckAsserts)
{
#if !QUELT_ENABLE_ASSERTS
    GTEST_SKIP() << "asserts are compiled out of this build";
#endif
    // This style starts the test binary anew for the child instead of continuing from a plain
    // fork, so the statements ahead of the death check run again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetAssertFailureHook(nullptr);
    // The default's report goes to the log (standard output here); the abort is what the parent sees.
    EXPECT_EXIT(QUELT_ASSERT(sizeof(int) == 1, "an int is one byte"), testing::KilledBySignal(SIGABRT), "");

    SetAssertFailureHook(&PrintAssertAndAbort);
    // The pattern is a regular expression: without the backslashes the parentheses would form a
    // group and match "sizeofint".
    EXPECT_DEATH(QUELT_ASSERT(sizeof(int) == 1, "an int is one byte"), "hook saw 'an int is one byte' for sizeof\\(int\\) == 1");
    SetAssertFailureHook(nullptr);
}
