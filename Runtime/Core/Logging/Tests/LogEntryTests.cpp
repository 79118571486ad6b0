/*
 * Reports log entries and compares, text for text, what arrives at the console print hook, the log
 * handlers, the managed hook and the logMessage callbacks. The fixture puts recording functions in
 * the first three places; a test then reports through ReportLogEntry, or fills a LogEntry and
 * calls Output, and reads the file-level records. Further tests replace the trace source, report
 * again from inside a capture or a callback, and print from eight threads into temporary files.
 * The fixture restores the process-wide state it touches; whatever else a test installs, that test
 * removes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogHandlers.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/StackTrace.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Formats in two passes: the first call only measures, the second writes into a string of exactly
// that size, so a long native trace is not cut off.
std::string FormatLogTestText(const char* format, va_list arguments)
{
    // Passing a va_list to vsnprintf leaves it unusable for a second pass, so both passes work on
    // copies and the caller's list stays untouched.
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // Zero means an empty text and a negative length a formatting error; both come back as the
    // empty string.
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    va_copy(copy, arguments);
    // The extra byte is for the terminating zero, which lands on the string's own terminator:
    // "Foo\n" has length 4 and is written with a limit of 5.
    std::vsnprintf(text.data(), text.size() + 1, format, copy);
    va_end(copy);
    return text;
}

// One formatted text together with the type number it was delivered under.
struct RecordedLogText
{
    // A ConsoleType in g_LogTestPrinted but a LogType in g_LogTestHandled, so the two lists must
    // be compared with different enumerations.
    int type;
    std::string text;
};

// What the printers and the handlers received while a LogEntryTest runs. The hooks are plain
// function pointers, so the records are file-level.
std::mutex g_LogTestRecordLock;
// Printer texts in printing order; a nested report therefore shows up before the entry that caused
// it when it finishes first.
std::vector<RecordedLogText> g_LogTestPrinted;
std::vector<RecordedLogText> g_LogTestHandled;

// Records the text as the printer would have laid it out. Returning false suppresses it, so the
// tests leave the real console alone.
bool RecordingLogTestPrintHook(int type, const char* format, va_list arguments)
{
    std::lock_guard<std::mutex> lock(g_LogTestRecordLock);
    g_LogTestPrinted.push_back({type, FormatLogTestText(format, arguments)});
    return false;
}

// Records what a log handler is given. Its layout differs from the printed one: it carries no file
// and line.
int RecordingLogTestHandler(int type, const char* format, va_list arguments)
{
    std::lock_guard<std::mutex> lock(g_LogTestRecordLock);
    g_LogTestHandled.push_back({type, FormatLogTestText(format, arguments)});
    return 0;
}

// The arguments of one managed hook call. The texts are owned copies, so the checks made after the
// report do not depend on how long the hook's arguments live.
struct ManagedHookCall
{
    std::string fullText;
    int32_t errorNumber;
    std::string file;
    int32_t line;
    uint32_t mode;
    int32_t instanceID;
    uint32_t identifier;
    uint64_t extra;
};
// Not guarded by g_LogTestRecordLock: the test with many threads takes the recording hook out
// first, and the one with a single worker joins it before going on.
std::vector<ManagedHookCall> g_LogTestHookCalls;

// Builds std::string copies, so `file` must not be null here; the tests pass a real or an empty
// file name.
void RecordingLogTestManagedHook(const core::string& fullText, int32_t errorNumber, const char* file, int32_t line,
    uint32_t mode, int32_t instanceID, uint32_t identifier, uint64_t extra)
{
    g_LogTestHookCalls.push_back({fullText.c_str(), errorNumber, file, line, mode, instanceID, identifier, extra});
}

// Has the right signature but is never installed by these tests; its address serves as a hook that
// does not match the installed one.
void OtherLogTestManagedHook(const core::string&, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint64_t)
{
}

// The table, the hooks and the handler list are process-wide: every test puts them back.
class LogEntryTest : public testing::Test
{
protected:
    // Saves the current table and print hook before anything is replaced, and empties the records
    // before the recorders go in, so a test starts from index 0.
    void SetUp() override
    {
        // The saved values have a second use: tests compare against them to show that an entry was
        // left unchanged.
        for (int32_t i = 0; i < kStackTraceLogTypeCount; ++i)
            m_SavedTable[i] = GetStackTraceLogType(i);
        m_SavedPrintHook = GetConsolePrintHook();
        g_LogTestPrinted.clear();
        g_LogTestHandled.clear();
        g_LogTestHookCalls.clear();
        SetConsolePrintHook(RecordingLogTestPrintHook);
        AddLogHandler(RecordingLogTestHandler);
        SetManagedLogHook(RecordingLogTestManagedHook);
    }

    // Undoes SetUp whether the test passed or stopped at a failed ASSERT. The native stack-trace
    // hook and the logMessage list are not covered here, so tests that change those clean up
    // themselves.
    void TearDown() override
    {
        ClearManagedLogHook(RecordingLogTestManagedHook);
        // Removes a script trace callback that a test may have left installed; a later ScriptOnly
        // entry would otherwise carry that callback's trace, file and line.
        SetLogStackTraceCallback(nullptr);
        RemoveLogHandler(RecordingLogTestHandler);
        SetConsolePrintHook(m_SavedPrintHook);
        // Written back entry by entry, because a test may have changed a single entry or the whole
        // table.
        for (int32_t i = 0; i < kStackTraceLogTypeCount; ++i)
            SetStackTraceLogType(i, m_SavedTable[i]);
    }

    StackTraceLogType m_SavedTable[kStackTraceLogTypeCount] = {};
    ConsolePrintHook m_SavedPrintHook = nullptr;
};

// Splits at line feeds and drops them. A final line feed adds no empty line, but blank lines
// inside the text are kept: "a\n\nb\n" gives "a", "" and "b", and the empty text gives no line at
// all.
std::vector<std::string> SplitLogTestLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find('\n', start);
        // The text ends without a line feed, so the rest is the last line.
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
} // namespace

// Pins the order of precedence when a mode has bits of several groups. The combined rows put
// exception before error, error before log, assert before warning and warning before log.
TEST(LogTypeFromMode, TheFirstMatchingBitGroupDecidesTheType)
{
    struct Row
    {
        uint32_t mode;
        LogType expected;
    };
    // For example 0x600 is 0x200 (warning) with 0x400 (log) and must give warning. Bit 0x40000 has
    // no say in the type: 0x40001, 0x40004 and 0x40200 give the same result as 0x1, 0x4 and 0x200.
    // Without any type bit the answer is log.
    const Row rows[] = {
        {0x1, kLogTypeError},
        {0x2, kLogTypeAssert},
        {0x4, kLogTypeLog},
        {0x10, kLogTypeError},
        {0x40, kLogTypeError},
        {0x80, kLogTypeWarning},
        {0x100, kLogTypeError},
        {0x200, kLogTypeWarning},
        {0x400, kLogTypeLog},
        {0x800, kLogTypeError},
        {0x1000, kLogTypeWarning},
        {0x2000, kLogTypeError},
        {0x8000, kLogTypeLog},
        {0x20000, kLogTypeException},
        {0x40000, kLogTypeLog},
        {0x100000, kLogTypeError},
        {0x200000, kLogTypeAssert},
        {0, kLogTypeLog},
        {0x11, kLogTypeError},
        {0x8011, kLogTypeError},
        {0x804, kLogTypeError},     // error beats log
        {0x44, kLogTypeError},
        {0x202, kLogTypeAssert},    // assert beats warning
        {0x600, kLogTypeWarning},   // warning beats log
        {0x20100, kLogTypeException}, // exception beats error
        {0x20001, kLogTypeException},
        {0x40001, kLogTypeError},
        {0x40004, kLogTypeLog},
        {0x40200, kLogTypeWarning},
        {0xFFFFFFFFu, kLogTypeException},
    };
    for (const Row& row : rows)
    {
        // Names the mode in hexadecimal on a failure, so that it can be matched with its row.
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << row.mode);
        EXPECT_EQ(LogTypeFromMode(row.mode), row.expected);
    }
}

// Looks at the copy taken in SetUp. This shows the start-up values only because the other tests
// put the table back, whatever order they run in.
TEST_F(LogEntryTest, TheStackTraceTableStartsWithOnlyLogWithoutTraces)
{
    // Indexed by log type: 0 stands at index 3, the entry for plain logs, and 1 everywhere else.
    const int32_t expected[kStackTraceLogTypeCount] = {1, 1, 1, 0, 1, 1};
    for (int32_t i = 0; i < kStackTraceLogTypeCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_SavedTable[i], expected[i]);
    }
}

// Changes one entry and compares neighbours with their saved values, then overwrites the whole
// table at once.
TEST_F(LogEntryTest, SettingOneEntryOrAllEntriesChangesExactlyThose)
{
    SetStackTraceLogType(kLogTypeWarning, kStackTraceLogFull);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeWarning), kStackTraceLogFull);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), m_SavedTable[kLogTypeError]);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), m_SavedTable[kLogTypeLog]);

    // Index 5 is the last one the table has. It starts as 1, so setting None is a visible change
    // at the upper edge.
    SetStackTraceLogType(5, kStackTraceLogNone);
    EXPECT_EQ(GetStackTraceLogType(5), kStackTraceLogNone);

    SetStackTraceLogTypeForAll(kStackTraceLogFull);
    for (int32_t i = 0; i < kStackTraceLogTypeCount; ++i)
        EXPECT_EQ(GetStackTraceLogType(i), kStackTraceLogFull) << "entry " << i;
}

// A bad index must produce exactly one error entry and leave all six table entries as they were.
TEST_F(LogEntryTest, AnIndexOutsideTheTableIsReportedAndChangesNothing)
{
    // -1 and 6 lie directly beside the valid range 0 to 5; the two extremes would expose an index
    // calculation that overflows or drops the sign.
    const int32_t indices[] = {-1, 6, 100, INT_MIN, INT_MAX};
    for (int32_t index : indices)
    {
        SCOPED_TRACE(index);
        LogCapture capture;
        // Full differs from the start-up values 0 and 1, so a write that hit some table entry
        // after all would be noticed below.
        SetStackTraceLogType(index, kStackTraceLogFull);

        const std::string expected =
            "SetStackTraceLogType: log type " + std::to_string(index) + " is out of range (0-5)";
        // Comparing the whole list also proves that nothing else was reported. ASSERT stops the
        // test here, so Entries()[0] exists in the next check.
        ASSERT_EQ(capture.Messages(), std::vector<std::string> {expected});
        EXPECT_EQ(capture.Entries()[0].mode, static_cast<uint32_t>(kLogModeError));
        // Reading with the same bad index answers None instead of touching memory outside the
        // table.
        EXPECT_EQ(GetStackTraceLogType(index), kStackTraceLogNone);
        for (int32_t i = 0; i < kStackTraceLogTypeCount; ++i)
            EXPECT_EQ(GetStackTraceLogType(i), m_SavedTable[i]) << "entry " << i;
    }
}

// Walks through the modes and checks the printer, the printed text, the type and the handler text
// of each, as these follow from the mode by different rules.
TEST_F(LogEntryTest, EachModeReachesItsPrinterAndHandlersInItsLayout)
{
    // Message Foo, empty file, line 12, the start-up table (Log None, the rest ScriptOnly) and no
    // stack-trace callback, so no entry carries a trace.
    const std::string fileAndLine = "Foo\n \n(Filename:  Line: 12)\n\n";
    // Printer and type are separate columns because they can disagree: mode 0x804 is an error by
    // its type but goes to the log printer.
    struct Row
    {
        const char* name;
        uint32_t mode;
        int32_t errorNumber;
        int expectedPrinter;
        std::string expectedPrinted;
        LogType expectedType;
        std::string expectedHandled;
    };
    // The place is left out of the printed text when the entry's type has None in the table, as
    // for 0x4, which prints just "Foo\n"; an error number is then not printed either, though the
    // handlers still see it. Handler texts end in two line feeds. An assert with error number 0
    // hands over "Assertion failed: Foo\n" plus those two, while a number such as 7 replaces the
    // prefix: "Foo (Error: 7)".
    const Row rows[] = {
        {"error", 0x1, 0, kConsoleTypeError, fileAndLine, kLogTypeError, "Foo\n\n"},
        {"plain log", 0x4, 0, kConsoleTypeLog, "Foo\n", kLogTypeLog, "Foo\n\n"},
        {"error number", 0x1, 5, kConsoleTypeError, "Foo\n \n(Error: 5 Filename:  Line: 12)\n\n", kLogTypeError,
            "Foo (Error: 5)\n\n"},
        {"negative error number", 0x1, -3, kConsoleTypeError, "Foo\n \n(Error: -3 Filename:  Line: 12)\n\n",
            kLogTypeError, "Foo (Error: -3)\n\n"},
        {"internal error", 0x11, 0, kConsoleTypeError, fileAndLine, kLogTypeError, "Foo\n\n"},
        {"fatal error", 0x8011, 0, kConsoleTypeError, fileAndLine, kLogTypeError, "Foo\n\n"},
        {"assert", 0x2, 0, kConsoleTypeAssert, fileAndLine, kLogTypeAssert, "Assertion failed: Foo\n\n\n"},
        {"assert with error number", 0x2, 7, kConsoleTypeAssert, "Foo\n \n(Error: 7 Filename:  Line: 12)\n\n",
            kLogTypeAssert, "Foo (Error: 7)\n\n"},
        {"warning", 0x200, 0, kConsoleTypeWarning, fileAndLine, kLogTypeWarning, "Foo\n\n"},
        {"error printed by the log printer", 0x804, 0, kConsoleTypeLog, fileAndLine, kLogTypeError, "Foo\n\n"},
        {"failed assembly load", 0x44, 0, kConsoleTypeLog, fileAndLine, kLogTypeError, "Foo\n\n"},
        {"warning printed by the error printer", 0x1000, 0, kConsoleTypeError, fileAndLine, kLogTypeWarning,
            "Foo\n\n"},
        {"exception", 0x20000, 0, kConsoleTypeError, fileAndLine, kLogTypeException, "Foo\n\n"},
        {"managed exception", 0x20100, 0, kConsoleTypeError, fileAndLine, kLogTypeException, "Foo\n\n"},
        {"log bit 0x400 with Log at None", 0x400, 0, kConsoleTypeLog, "Foo\n", kLogTypeLog, "Foo\n\n"},
        {"warning by the log printer", 0x600, 0, kConsoleTypeLog, fileAndLine, kLogTypeWarning, "Foo\n\n"},
        {"log with the forced layout", 0x104, 0, kConsoleTypeLog, fileAndLine, kLogTypeError, "Foo\n\n"},
        {"no type bit", 0x0, 0, kConsoleTypeError, "Foo\n", kLogTypeLog, "Foo\n\n"},
        {"only 0x8000", 0x8000, 0, kConsoleTypeError, "Foo\n", kLogTypeLog, "Foo\n\n"},
        {"error number on a traceless log", 0x4, 9, kConsoleTypeLog, "Foo\n", kLogTypeLog, "Foo (Error: 9)\n\n"},
        {"error without trace", 0x40001, 0, kConsoleTypeError, fileAndLine, kLogTypeError, "Foo\n\n"},
        {"log without trace", 0x40004, 0, kConsoleTypeLog, "Foo\n", kLogTypeLog, "Foo\n\n"},
        {"warning without trace", 0x40200, 0, kConsoleTypeWarning, fileAndLine, kLogTypeWarning, "Foo\n\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Emptied for each row, so that index 0 below belongs to this row.
        g_LogTestPrinted.clear();
        g_LogTestHandled.clear();

        ReportLogEntry("Foo", row.errorNumber, "", 12, row.mode);

        // Exactly one text: a layout sent in several pieces would fail here, even if the pieces
        // joined up correctly.
        ASSERT_EQ(g_LogTestPrinted.size(), 1u);
        EXPECT_EQ(g_LogTestPrinted[0].type, row.expectedPrinter);
        EXPECT_EQ(g_LogTestPrinted[0].text, row.expectedPrinted);
        ASSERT_EQ(g_LogTestHandled.size(), 1u);
        // Handlers receive the type derived from the mode as a plain int, not the number of the
        // console printer.
        EXPECT_EQ(g_LogTestHandled[0].type, static_cast<int>(row.expectedType));
        EXPECT_EQ(g_LogTestHandled[0].text, row.expectedHandled);
    }
}

// Complements the table above, where the file is empty: a real file name appears between
// "Filename: " and " Line:" on the console, and not in the handler text.
TEST_F(LogEntryTest, TheFileAndLineLayoutNamesTheFile)
{
    ReportLogEntry("Missing component", 0, "Assets/Player.prefab", 3, kLogModeError);

    ASSERT_EQ(g_LogTestPrinted.size(), 1u);
    EXPECT_EQ(g_LogTestPrinted[0].text, "Missing component\n \n(Filename: Assets/Player.prefab Line: 3)\n\n");
    ASSERT_EQ(g_LogTestHandled.size(), 1u);
    EXPECT_EQ(g_LogTestHandled[0].text, "Missing component\n\n");
}

TEST_F(LogEntryTest, AnEntryWithoutAnyTraceUsesTheOneLineLayout)
{
    // Code that fills an entry itself may leave the printed trace null: the console text then has
    // no line feed and the layout closes with a single one.
    LogEntry entry;
    entry.message = "Foo";
    entry.stackTrace = nullptr;
    entry.printedStackTrace = nullptr;
    entry.file = "";
    entry.line = 12;
    entry.mode = kLogModeError;
    // Goes straight to Output, since ReportLogEntry offers no way to pass the two trace pointers.
    entry.Output();

    ASSERT_EQ(g_LogTestPrinted.size(), 1u);
    // With a null printed trace the place follows the message on the same line, whereas an empty
    // trace gives the layout with separate lines.
    EXPECT_EQ(g_LogTestPrinted[0].text, "Foo (Filename:  Line: 12)\n");
    ASSERT_EQ(g_LogTestHookCalls.size(), 1u);
    // A null trace also leaves out the joining line feed: the full text is "Foo" here, but "Foo\n"
    // for an entry with an empty trace.
    EXPECT_EQ(g_LogTestHookCalls[0].fullText, "Foo");
}

// The two trace fields have different receivers, so they are given different texts: the printed
// one carries the place in the script and the other does not.
TEST_F(LogEntryTest, OutputPrintsTheTracesTheEntryAlreadyCarries)
{
    LogEntry entry;
    entry.message = "NullReferenceException";
    entry.stackTrace = "Game.Update ()\n";
    entry.printedStackTrace = "Game.Update () (at Assets/Game.cs:9)\n";
    entry.file = "Assets/Game.cs";
    entry.line = 9;
    entry.mode = kLogModeManagedException;
    entry.instanceID = 77;
    entry.Output();

    ASSERT_EQ(g_LogTestPrinted.size(), 1u);
    EXPECT_EQ(g_LogTestPrinted[0].type, kConsoleTypeError);
    // Console text: message, line feed, printedStackTrace as it stands, then the file and line
    // block.
    EXPECT_EQ(g_LogTestPrinted[0].text,
        "NullReferenceException\nGame.Update () (at Assets/Game.cs:9)\n \n(Filename: Assets/Game.cs Line: 9)\n\n");
    ASSERT_EQ(g_LogTestHandled.size(), 1u);
    EXPECT_EQ(g_LogTestHandled[0].text, "NullReferenceException\n\n");
    ASSERT_EQ(g_LogTestHookCalls.size(), 1u);
    // The managed hook gets the message joined with stackTrace, the variant without the place.
    EXPECT_EQ(g_LogTestHookCalls[0].fullText, "NullReferenceException\nGame.Update ()\n");
    EXPECT_EQ(g_LogTestHookCalls[0].instanceID, 77);
}

// Checks the full text for several modes and that the remaining arguments arrive in their own
// positions.
TEST_F(LogEntryTest, TheManagedHookReceivesTheFullTextAndEveryField)
{
    struct Row
    {
        const char* name;
        uint32_t mode;
        int32_t errorNumber;
        std::string expectedFullText;
    };
    // The assertion prefix belongs to error number 0 only; with number 4 the full text is the bare
    // message, and the number travels in its own argument.
    const Row rows[] = {
        {"error", kLogModeError, 0, "Foo\n"},
        {"assert", kLogModeAssert, 0, "Assertion failed: Foo\n"},
        {"assert with error number", kLogModeAssert, 4, "Foo\n"},
        {"log", kLogModeLog, 0, "Foo\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        g_LogTestHookCalls.clear();
        // The values 12, 31 and 8 differ, so swapped arguments would be caught. 0x123456789 needs
        // more than 32 bits; cut to 32 it would arrive as 0x23456789.
        ReportLogEntry("Foo", row.errorNumber, "Assets/A.cs", 12, row.mode, 31, 8, 0x123456789ull);

        ASSERT_EQ(g_LogTestHookCalls.size(), 1u);
        const ManagedHookCall& call = g_LogTestHookCalls[0];
        EXPECT_EQ(call.fullText, row.expectedFullText);
        EXPECT_EQ(call.errorNumber, row.errorNumber);
        EXPECT_EQ(call.file, "Assets/A.cs");
        EXPECT_EQ(call.line, 12);
        EXPECT_EQ(call.mode, row.mode);
        EXPECT_EQ(call.instanceID, 31);
        EXPECT_EQ(call.identifier, 8u);
        EXPECT_EQ(call.extra, 0x123456789ull);
    }
}

TEST_F(LogEntryTest, ClearingAnotherManagedHookKeepsTheInstalledOne)
{
    // Clearing names the hook to remove. An owner that is no longer the installed one must not be
    // able to remove its successor.
    ClearManagedLogHook(OtherLogTestManagedHook);
    ReportLogEntry("kept", 0, "", 0, kLogModeLog);
    EXPECT_EQ(g_LogTestHookCalls.size(), 1u);

    ClearManagedLogHook(RecordingLogTestManagedHook);
    ReportLogEntry("removed", 0, "", 0, kLogModeLog);
    // Still 1: the second report did not reach the hook after it was cleared by its own address.
    EXPECT_EQ(g_LogTestHookCalls.size(), 1u);
}

// Checks the entry itself through LogCapture and then its layouts: the prefix is absent from the
// recorded message and the console and appears in the handler text.
TEST_F(LogEntryTest, ReportAssertLogEntryReportsModeTwoWithTheAssertionPrefix)
{
    // Sees the entry before any layout, which the print hook and handler records cannot show.
    LogCapture capture;
    ReportAssertLogEntry("index < count", "Runtime/A.cpp", 40);

    ASSERT_EQ(capture.Entries().size(), 1u);
    const CapturedLogEntry entry = capture.Entries()[0];
    EXPECT_EQ(entry.mode, static_cast<uint32_t>(kLogModeAssert));
    EXPECT_EQ(entry.type, kLogTypeAssert);
    EXPECT_EQ(entry.errorNumber, 0);
    EXPECT_EQ(entry.file, "Runtime/A.cpp");
    EXPECT_EQ(entry.line, 40);
    ASSERT_EQ(g_LogTestHandled.size(), 1u);
    // The full text keeps the line feed that joins the (empty) trace.
    EXPECT_EQ(g_LogTestHandled[0].text, "Assertion failed: index < count\n\n\n");
    ASSERT_EQ(g_LogTestPrinted.size(), 1u);
    EXPECT_EQ(g_LogTestPrinted[0].type, kConsoleTypeAssert);
    EXPECT_EQ(g_LogTestPrinted[0].text, "index < count\n \n(Filename: Runtime/A.cpp Line: 40)\n\n");
}

namespace
{
// What the trace callback was given on entry, before it overwrites the file and line.
struct StackTraceCallbackCall
{
    std::string message;
    std::string file;
    int32_t line;
    int32_t errorNumber;
    uint32_t mode;
    int32_t instanceID;
};
// Not among the records that SetUp empties; tests clear it before they count calls.
std::vector<StackTraceCallbackCall> g_LogTestTraceCalls;

// Plays the script layer: it supplies both traces and replaces the file and line, which are in and
// out parameters.
void ScriptTraceLogTestCallback(const core::string& message, core::string& stackTrace, core::string& printedStackTrace,
    int32_t errorNumber, core::string& file, int32_t* line, uint32_t mode, int32_t instanceID)
{
    // Recorded first, because file and *line still hold the caller's values at this point.
    g_LogTestTraceCalls.push_back({message.c_str(), file.c_str(), *line, errorNumber, mode, instanceID});
    // The two traces differ in the "(at ...)" part, so the tests can tell which one reached which
    // receiver.
    stackTrace.assign("Enemy.Attack ()\n");
    printedStackTrace.assign("Enemy.Attack () (at Assets/Enemy.cs:40)\n");
    file.assign("Assets/Enemy.cs");
    *line = 40;
    // Rewriting the message copy must not reach the output.
    const_cast<core::string&>(message).assign("rewritten");
}
} // namespace

// Follows one ScriptOnly entry through the callback: the caller's place goes in, and the
// callback's place comes out at the console and the managed hook.
TEST_F(LogEntryTest, AScriptOnlyEntryTakesTheCallbacksTracesFileAndLine)
{
    g_LogTestTraceCalls.clear();
    SetLogStackTraceCallback(ScriptTraceLogTestCallback);

    ReportLogEntry("Foo", 0, "Assets/Caller.cs", 12, kLogModeError, 55);

    ASSERT_EQ(g_LogTestTraceCalls.size(), 1u);
    EXPECT_EQ(g_LogTestTraceCalls[0].message, "Foo");
    EXPECT_EQ(g_LogTestTraceCalls[0].file, "Assets/Caller.cs");
    EXPECT_EQ(g_LogTestTraceCalls[0].line, 12);
    EXPECT_EQ(g_LogTestTraceCalls[0].mode, static_cast<uint32_t>(kLogModeError));
    EXPECT_EQ(g_LogTestTraceCalls[0].instanceID, 55);

    ASSERT_EQ(g_LogTestPrinted.size(), 1u);
    EXPECT_EQ(g_LogTestPrinted[0].text,
        "Foo\nEnemy.Attack () (at Assets/Enemy.cs:40)\n \n(Filename: Assets/Enemy.cs Line: 40)\n\n");
    ASSERT_EQ(g_LogTestHookCalls.size(), 1u);
    EXPECT_EQ(g_LogTestHookCalls[0].fullText, "Foo\nEnemy.Attack ()\n");
    EXPECT_EQ(g_LogTestHookCalls[0].file, "Assets/Enemy.cs");
    EXPECT_EQ(g_LogTestHookCalls[0].line, 40);
    ASSERT_EQ(g_LogTestHandled.size(), 1u);
    // Only an assert takes its trace to the handlers, so this error arrives as the message alone.
    EXPECT_EQ(g_LogTestHandled[0].text, "Foo\n\n");
}

// The callback stays installed throughout, so a row in which it is not called is decided by the
// table entry or by the mode bit.
TEST_F(LogEntryTest, TheStackTraceCallbackRunsOnlyForScriptOnlyEntriesThatMayCarryATrace)
{
    struct Row
    {
        const char* name;
        int32_t errorTableEntry;
        uint32_t mode;
    };
    // The first three rows vary the table entry. The last keeps ScriptOnly, which would call the
    // callback, and blocks it through the mode bit alone.
    const Row rows[] = {
        {"None", kStackTraceLogNone, kLogModeError},
        {"Full", kStackTraceLogFull, kLogModeError},
        {"an unknown table value", 7, kLogModeError},
        {"ScriptOnly without trace", kStackTraceLogScriptOnly, kLogModeError | kLogModeDontExtractStacktrace},
    };
    SetLogStackTraceCallback(ScriptTraceLogTestCallback);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        g_LogTestTraceCalls.clear();
        g_LogTestPrinted.clear();
        SetStackTraceLogType(kLogTypeError, static_cast<StackTraceLogType>(row.errorTableEntry));

        ReportLogEntry("Foo", 0, "", 12, row.mode);

        EXPECT_TRUE(g_LogTestTraceCalls.empty());
        ASSERT_EQ(g_LogTestPrinted.size(), 1u);
        // Both texts of the callback contain "Enemy", so its absence shows that neither was used;
        // the Full row may well print a native trace.
        EXPECT_EQ(g_LogTestPrinted[0].text.find("Enemy"), std::string::npos);
    }
}

// The bit 0x40000 must win over Full, for the four basic types error, log, warning and assert.
TEST_F(LogEntryTest, WithoutTraceBitNoEntryCarriesATraceEvenWhenFull)
{
    SetStackTraceLogTypeForAll(kStackTraceLogFull);
    const uint32_t modes[] = {0x40001, 0x40004, 0x40200, 0x40002};
    for (uint32_t mode : modes)
    {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << mode);
        g_LogTestPrinted.clear();
        g_LogTestHookCalls.clear();

        ReportLogEntry("Foo", 0, "", 12, mode);

        ASSERT_EQ(g_LogTestPrinted.size(), 1u);
        // The place is printed even for the log 0x40004, because the layout follows the table
        // entry, which is Full here. With Log at None the same mode prints just "Foo\n".
        EXPECT_EQ(g_LogTestPrinted[0].text, "Foo\n \n(Filename:  Line: 12)\n\n");
        ASSERT_EQ(g_LogTestHookCalls.size(), 1u);
        // Counts lines instead of comparing texts, since the assert's message has a prefix. A
        // single line means that no frame was appended.
        EXPECT_EQ(SplitLogTestLines(g_LogTestHookCalls[0].fullText).size(), 1u);
    }
}

namespace
{
// A frame of its own, so the trace of an entry reported from here has one more caller line.
__attribute__((noinline)) void ReportFromDistinctLogTestFrame(uint32_t mode)
{
    ReportLogEntry("Foo", 0, "", 12, mode);
    // Leaves something to do after the report, so the compiler cannot turn it into a tail call,
    // which would remove this frame from the stack.
    asm volatile("" ::: "memory");
}

// A trace line of the C library's symbol form: "object(symbol+offset) [address]".
bool IsLogTestFrameLine(const std::string& line)
{
    // Example: "./tests(main+0x1d) [0x4011f6]". An empty line already fails the first test, so
    // back() is not reached on it.
    return line.find('(') != std::string::npos && line.find(") [0x") != std::string::npos && line.back() == ']';
}
} // namespace

// Uses the real unwinder, so the frames cannot be compared literally. The fixed head and tail are
// cut off and the lines between them are checked by their form.
TEST_F(LogEntryTest, FullOnLogPrintsTheNativeTraceBetweenMessageAndFileAndLine)
{
    // Needed because plain logs start out as None, which would give neither a trace nor a place.
    SetStackTraceLogType(kLogTypeLog, kStackTraceLogFull);

    ReportFromDistinctLogTestFrame(kLogModeLog);

    ASSERT_EQ(g_LogTestPrinted.size(), 1u);
    const std::string& printed = g_LogTestPrinted[0].text;
    const std::string head = "Foo\n";
    const std::string tail = " \n(Filename:  Line: 12)\n\n";
    // Ensures that head and tail cannot overlap; the subtraction below would otherwise wrap
    // around, the sizes being unsigned.
    ASSERT_GT(printed.size(), head.size() + tail.size());
    ASSERT_EQ(printed.substr(0, head.size()), head);
    ASSERT_EQ(printed.substr(printed.size() - tail.size()), tail);

    const std::string trace = printed.substr(head.size(), printed.size() - head.size() - tail.size());
    const std::vector<std::string> lines = SplitLogTestLines(trace);
    ASSERT_GE(lines.size(), 3u) << trace;
    // The final line feed belongs to the trace; the block with the place starts right after it.
    EXPECT_EQ(trace.back(), '\n');
    for (const std::string& line : lines)
        EXPECT_TRUE(IsLogTestFrameLine(line)) << line;
    // The outermost frames lie in the C library, whose exported start-up routine is always named.
    EXPECT_NE(trace.find("__libc_start_main"), std::string::npos) << trace;

    // Non-asserts hand only the message to the handlers; the hook gets the traced full text.
    ASSERT_EQ(g_LogTestHandled.size(), 1u);
    EXPECT_EQ(g_LogTestHandled[0].text, "Foo\n\n");
    ASSERT_EQ(g_LogTestHookCalls.size(), 1u);
    // The same trace reaches the hook, but without the place.
    EXPECT_EQ(g_LogTestHookCalls[0].fullText, head + trace);
}

// Takes the native trace from the printed text and expects exactly that trace in the two other
// receivers.
TEST_F(LogEntryTest, AFullAssertCarriesItsTraceIntoTheHandlersAndTheHook)
{
    SetStackTraceLogType(kLogTypeAssert, kStackTraceLogFull);

    ReportFromDistinctLogTestFrame(kLogModeAssert);

    ASSERT_EQ(g_LogTestPrinted.size(), 1u);
    const std::string& printed = g_LogTestPrinted[0].text;
    const std::string tail = " \n(Filename:  Line: 12)\n\n";
    ASSERT_GT(printed.size(), tail.size() + 4);
    // 4 is the length of "Foo\n": the console text of an assert has no prefix, so the trace begins
    // right after the message line.
    const std::string trace = printed.substr(4, printed.size() - 4 - tail.size());
    ASSERT_FALSE(trace.empty());

    ASSERT_EQ(g_LogTestHandled.size(), 1u);
    // Unlike other types, an assert hands its full text with the trace to the handlers, followed
    // by the usual two line feeds.
    EXPECT_EQ(g_LogTestHandled[0].text, "Assertion failed: Foo\n" + trace + "\n\n");
    ASSERT_EQ(g_LogTestHookCalls.size(), 1u);
    EXPECT_EQ(g_LogTestHookCalls[0].fullText, "Assertion failed: Foo\n" + trace);
}

namespace
{
// Starts at -1, a value the test does not expect from a call, so an unused provider is noticed.
int g_LogTestProviderSkip = -1;

// Appends a fixed trace of two lines, which makes the complete layout predictable.
void FixedLogTestStacktraceProvider(core::string& text, int skipFrames)
{
    g_LogTestProviderSkip = skipFrames;
    text.append("Game::Tick()\nmain\n");
}
} // namespace

TEST_F(LogEntryTest, AFullAssertHasTheWorkedLayoutWithTheProvidersTrace)
{
    SetStacktraceHook(FixedLogTestStacktraceProvider);
    SetStackTraceLogType(kLogTypeAssert, kStackTraceLogFull);

    ReportLogEntry("Foo", 0, "", 12, kLogModeAssert);
    // Put back before the first check: a failed ASSERT leaves the test at once, and TearDown does
    // not reset this hook.
    SetStacktraceHook(nullptr);

    // 0 shows that the provider was called and that the log asks for no frames to be left out.
    EXPECT_EQ(g_LogTestProviderSkip, 0);
    ASSERT_EQ(g_LogTestPrinted.size(), 1u);
    EXPECT_EQ(g_LogTestPrinted[0].type, kConsoleTypeAssert);
    EXPECT_EQ(g_LogTestPrinted[0].text, "Foo\nGame::Tick()\nmain\n \n(Filename:  Line: 12)\n\n");
    ASSERT_EQ(g_LogTestHandled.size(), 1u);
    // The provider's last line feed and the two of the handler layout make three at the end.
    EXPECT_EQ(g_LogTestHandled[0].text, "Assertion failed: Foo\nGame::Tick()\nmain\n\n\n");
    ASSERT_EQ(g_LogTestHookCalls.size(), 1u);
    EXPECT_EQ(g_LogTestHookCalls[0].fullText, "Assertion failed: Foo\nGame::Tick()\nmain\n");
}

namespace
{
// Stand in for an allocator that fails while a trace text grows: each capture reports once more
// from inside itself. The cap turns a missing guard into a wrong count instead of a stack overflow.
constexpr int kLogTestMaxCaptureCalls = 8;
// Counts captures of either kind, including those refused by the cap; the test resets it for each
// row.
int g_LogTestCaptureCalls = 0;

// Returns false once the cap is passed, and the caller then adds no trace. Up to that point it
// reports from inside the capture that is running.
bool CountLogTestCaptureAndReport()
{
    if (++g_LogTestCaptureCalls > kLogTestMaxCaptureCalls)
        return false;
    // An error again, the type whose table entry the test sets, so the nested report starts a
    // capture of its own.
    ReportLogEntry("Capture failed", 0, "", 0, kLogModeError);
    return true;
}

// The native variant: GetStacktrace calls it while an entry is being given its trace.
void ReportingLogTestStacktraceProvider(core::string& text, int)
{
    if (CountLogTestCaptureAndReport())
        text.append("frame\n");
}

// The script variant fills both traces, as a real callback may, and leaves the file and line as
// they are.
void ReportingLogTestTraceCallback(const core::string&, core::string& stackTrace, core::string& printedStackTrace,
    int32_t, core::string&, int32_t*, uint32_t, int32_t)
{
    if (!CountLogTestCaptureAndReport())
        return;
    stackTrace.assign("frame\n");
    printedStackTrace.assign("frame\n");
}
} // namespace

// Runs the same nesting through both trace sources. "Foo" captures and reports "Capture failed",
// which captures as well; the report from that second capture is the one dropped.
TEST_F(LogEntryTest, AReportFromInsideATraceCaptureIsDeliveredAndOneLevelDeeperIsDropped)
{
    struct Row
    {
        const char* name;
        StackTraceLogType errorTableEntry;
        StacktraceHook provider;
        LogStackTraceCallback callback;
    };
    const Row rows[] = {
        {"native trace", kStackTraceLogFull, ReportingLogTestStacktraceProvider, nullptr},
        {"script trace", kStackTraceLogScriptOnly, nullptr, ReportingLogTestTraceCallback},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        g_LogTestCaptureCalls = 0;
        g_LogTestPrinted.clear();
        SetStackTraceLogType(kLogTypeError, row.errorTableEntry);
        // The null in the script row selects the default provider, just as the null callback in
        // the native row means that no script trace is asked for.
        SetStacktraceHook(row.provider);
        SetLogStackTraceCallback(row.callback);

        // By the time this returns, the nested report has been printed completely, ahead of "Foo"
        // itself.
        ReportLogEntry("Foo", 0, "", 12, kLogModeError);
        // The depth is back to zero afterwards.
        SetStacktraceHook(nullptr);
        SetLogStackTraceCallback(nullptr);
        // Reported without the hooks, so it makes no further capture; its appearance shows that
        // the nesting depth was given back.
        ReportLogEntry("After", 0, "", 12, kLogModeError);

        // The outer capture and the capture of the report it made; the report made inside that
        // second capture is dropped before it captures anything.
        EXPECT_EQ(g_LogTestCaptureCalls, 2);
        std::vector<std::string> printed;
        // Keeps the first line only, because the native row's "After" carries a real trace that
        // varies.
        for (const RecordedLogText& text : g_LogTestPrinted)
            printed.push_back(text.text.substr(0, text.text.find('\n')));
        EXPECT_EQ(printed, (std::vector<std::string> {"Capture failed", "Foo", "After"}));
    }
}

namespace
{
// What a logMessage callback was told, with the message copied out of the entry.
struct LogCallbackCall
{
    std::string message;
    LogType type;
    bool isMainThread;
};
std::vector<LogCallbackCall> g_LogTestCallbackCalls;

// Takes no lock; the test that uses it has one thread reporting at a time.
void RecordingLogTestCallback(const LogEntry& entry, LogType type, bool isMainThread)
{
    g_LogTestCallbackCalls.push_back({entry.message, type, isMainThread});
}

// Reports once more from inside the delivery of "Outer" and of "Inner".
void NestingLogTestCallback(const LogEntry& entry, LogType, bool)
{
    // Only the messages matter to the nesting test, so type and thread are filled with fixed
    // values.
    g_LogTestCallbackCalls.push_back({entry.message, kLogTypeLog, true});
    if (std::strcmp(entry.message, "Outer") == 0)
        ReportLogEntry("Inner", 0, "", 0, kLogModeError);
    else if (std::strcmp(entry.message, "Inner") == 0)
        ReportLogEntry("Innermost", 0, "", 0, kLogModeError);
}
} // namespace

// Reports once from the main thread and once from a worker, and checks that the flag follows the
// thread that reports.
TEST_F(LogEntryTest, LogCallbacksHearEveryEntryWithItsTypeAndThread)
{
    g_LogTestCallbackCalls.clear();
    CallbackArray<const LogEntry&, LogType, bool>& list = GetCallbackRegistry().logMessage;
    list.Register(RecordingLogTestCallback);

    ReportLogEntry("main", 0, "", 0, kLogModeWarning);
    // Joined at once, so the worker has finished writing the record before the main thread reads
    // it.
    std::thread([] { ReportLogEntry("worker", 0, "", 0, kLogModeAssert); }).join();

    // Comes before the checks, since a failed ASSERT would otherwise leave the callback in the
    // process-wide list.
    list.Unregister(RecordingLogTestCallback);
    ASSERT_EQ(g_LogTestCallbackCalls.size(), 2u);
    EXPECT_EQ(g_LogTestCallbackCalls[0].message, "main");
    EXPECT_EQ(g_LogTestCallbackCalls[0].type, kLogTypeWarning);
    EXPECT_TRUE(g_LogTestCallbackCalls[0].isMainThread);
    EXPECT_EQ(g_LogTestCallbackCalls[1].message, "worker");
    EXPECT_EQ(g_LogTestCallbackCalls[1].type, kLogTypeAssert);
    EXPECT_FALSE(g_LogTestCallbackCalls[1].isMainThread);
}

TEST_F(LogEntryTest, AnEntryThatAsksForNoCallbacksSkipsThemButIsStillPrinted)
{
    // Listens on the very list that the entry asks to skip, so an empty capture is the proof.
    LogCapture capture;
    LogEntry entry;
    entry.message = "quiet";
    entry.mode = kLogModeLog;
    entry.invokeLogCallbacks = false;
    entry.Output();

    EXPECT_TRUE(capture.Empty());
    ASSERT_EQ(g_LogTestPrinted.size(), 1u);
    EXPECT_EQ(g_LogTestPrinted[0].text, "quiet\n");
}

// Nests through the callback list instead of a trace capture: "Outer" leads to "Inner", and the
// "Innermost" reported from there is dropped.
TEST_F(LogEntryTest, AReportFromACallbackIsDeliveredAndOneLevelDeeperIsDropped)
{
    g_LogTestCallbackCalls.clear();
    CallbackArray<const LogEntry&, LogType, bool>& list = GetCallbackRegistry().logMessage;
    list.Register(NestingLogTestCallback);

    ReportLogEntry("Outer", 0, "", 0, kLogModeError);
    // The depth is back to zero afterwards: a later report is delivered again.
    ReportLogEntry("After", 0, "", 0, kLogModeError);

    list.Unregister(NestingLogTestCallback);

    std::vector<std::string> heard;
    for (const LogCallbackCall& call : g_LogTestCallbackCalls)
        heard.push_back(call.message);
    // "Innermost" is missing here because it was dropped before its callbacks ran.
    EXPECT_EQ(heard, (std::vector<std::string> {"Outer", "Inner", "After"}));

    // The inner entry is printed first: the callbacks run before the printing of the outer one.
    std::vector<std::string> printed;
    for (const RecordedLogText& text : g_LogTestPrinted)
        printed.push_back(text.text.substr(0, text.text.find('\n')));
    EXPECT_EQ(printed, (std::vector<std::string> {"Inner", "Outer", "After"}));
    std::vector<std::string> handled;
    for (const RecordedLogText& text : g_LogTestHandled)
        handled.push_back(text.text);
    // The handlers see the same order as the printers, and nothing of the dropped entry.
    EXPECT_EQ(handled, (std::vector<std::string> {"Inner\n\n", "Outer\n\n", "After\n\n"}));
}

namespace
{
// Both streams belong to the test with many threads, which opens them before it installs the hooks
// and closes them after the threads have ended.
FILE* g_LogTestPrintStream = nullptr;
FILE* g_LogTestHandlerStream = nullptr;

// Each text goes out in one locked stdio call, as the real printers do: a text split across
// several printer calls would show up as broken lines.
bool StreamingLogTestPrintHook(int, const char* format, va_list arguments)
{
    const std::string text = FormatLogTestText(format, arguments);
    // stdio locks the stream for the length of one call, so no lock of the test's own is needed,
    // and none hides a text that arrives in pieces.
    std::fwrite(text.data(), 1, text.size(), g_LogTestPrintStream);
    return false;
}

// The same for handler texts, into a stream of their own, so the two layouts can be checked
// separately.
int StreamingLogTestHandler(int, const char* format, va_list arguments)
{
    const std::string text = FormatLogTestText(format, arguments);
    std::fwrite(text.data(), 1, text.size(), g_LogTestHandlerStream);
    return 0;
}

// Reads from the start everything written so far. A stream used for writing must be flushed or
// repositioned before it is read.
std::string ReadWholeLogTestStream(FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), stream)) > 0)
        text.append(buffer, count);
    return text;
}
} // namespace

// Eight threads report numbered entries at once. Afterwards the written texts are taken apart to
// find lost, split or reordered ones.
TEST_F(LogEntryTest, ManyThreadsReportingAtOnceNeverMixTheirLines)
{
    constexpr int kThreads = 8;
    // Under the debug allocator every string of a captured entry holds two mappings of its own,
    // and 3200 entries come close to the process's limit of mappings: fewer entries there still
    // interleave all eight threads.
    const int entriesPerThread = GetMemoryManager().IsDebugAllocatorMode() ? 100 : 400;
    g_LogTestPrintStream = std::tmpfile();
    g_LogTestHandlerStream = std::tmpfile();
    ASSERT_NE(g_LogTestPrintStream, nullptr);
    ASSERT_NE(g_LogTestHandlerStream, nullptr);
    // The recorders make way for the streaming functions: they share one lock, and the managed
    // hook's recorder has none at all.
    SetConsolePrintHook(StreamingLogTestPrintHook);
    RemoveLogHandler(RecordingLogTestHandler);
    AddLogHandler(StreamingLogTestHandler);
    ClearManagedLogHook(RecordingLogTestManagedHook);

    {
        // Counts the entries independently of the printed text; its scope ends before the streams
        // are read.
        LogCapture capture;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            // Captures by value, because `t` goes on changing while the threads start.
            threads.emplace_back([t, entriesPerThread] {
                for (int i = 0; i < entriesPerThread; ++i)
                {
                    const std::string message = "thread " + std::to_string(t) + " entry " + std::to_string(i);
                    // The entry's number serves as its line too, so a place printed under another
                    // entry's message is recognised.
                    ReportLogEntry(message.c_str(), 0, "Worker.cpp", i, kLogModeError);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        // No thread's entry was dropped by another thread's depth.
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // 3200 entries normally, 800 under the debug allocator.
        EXPECT_EQ(entries.size(), static_cast<size_t>(kThreads * entriesPerThread));
        for (const CapturedLogEntry& entry : entries)
            EXPECT_FALSE(entry.isMainThread);
    }
    RemoveLogHandler(StreamingLogTestHandler);

    // Each printed entry is "thread T entry I", " ", "(Filename: Worker.cpp Line: I)" and a blank
    // line; each handled one is the message and a blank line. Every line must be one of those whole.
    const std::string printed = ReadWholeLogTestStream(g_LogTestPrintStream);
    const std::string handled = ReadWholeLogTestStream(g_LogTestHandlerStream);
    std::fclose(g_LogTestPrintStream);
    std::fclose(g_LogTestHandlerStream);

    // The next entry number expected from each thread.
    int seen[kThreads] = {};
    const std::vector<std::string> printedLines = SplitLogTestLines(printed);
    // Four lines per entry, 12800 for 3200 entries. It must be an ASSERT, since the loop below
    // reads up to index i + 3.
    ASSERT_EQ(printedLines.size(), static_cast<size_t>(kThreads * entriesPerThread * 4));
    for (size_t i = 0; i < printedLines.size(); i += 4)
    {
        int thread = -1;
        int entry = -1;
        char tail = 0;
        // The %c is there to fail: a result of 2 means that the line ends after the second number,
        // while 3 would mean that other text was run into it.
        ASSERT_EQ(std::sscanf(printedLines[i].c_str(), "thread %d entry %d%c", &thread, &entry, &tail), 2)
            << printedLines[i];
        // Stops the test before a garbled thread number could index `seen`.
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << printedLines[i];
        EXPECT_EQ(entry, seen[thread]++) << "entries of one thread keep their order";
        EXPECT_EQ(printedLines[i + 1], " ");
        // Ties the place to the message four-line group by group: entry 17 must be followed by
        // "Line: 17".
        EXPECT_EQ(printedLines[i + 2], "(Filename: Worker.cpp Line: " + std::to_string(entry) + ")");
        EXPECT_EQ(printedLines[i + 3], "");
    }

    const std::vector<std::string> handledLines = SplitLogTestLines(handled);
    // Two lines per entry here, the message and a blank one, so 6400 for 3200 entries.
    ASSERT_EQ(handledLines.size(), static_cast<size_t>(kThreads * entriesPerThread * 2));
    for (size_t i = 0; i < handledLines.size(); i += 2)
    {
        int thread = -1;
        int entry = -1;
        char tail = 0;
        // Checks the form alone; the thread number is not used as an index, so an EXPECT is
        // enough.
        EXPECT_EQ(std::sscanf(handledLines[i].c_str(), "thread %d entry %d%c", &thread, &entry, &tail), 2)
            << handledLines[i];
        EXPECT_EQ(handledLines[i + 1], "");
    }
}

// Works without the fixture, so the table and the hooks stay as they are and the entries go to the
// usual output.
TEST(LogCapture, RecordsOnlyWhileItLivesAndNestedCapturesBothRecord)
{
    ReportLogEntry("before", 0, "", 0, kLogModeLog);
    LogCapture outer;
    {
        // Joins the chain in front of `outer`; the entry reported next is recorded by both.
        LogCapture inner;
        ReportLogEntry("both", 3, "f.cpp", 2, kLogModeWarning);
        ASSERT_EQ(inner.Messages(), std::vector<std::string> {"both"});
        EXPECT_EQ(inner.Entries()[0].errorNumber, 3);
        EXPECT_EQ(inner.Entries()[0].type, kLogTypeWarning);
        EXPECT_TRUE(inner.Entries()[0].isMainThread);
    }
    // Reported after `inner` has ended, which shows that its removal leaves the outer capture
    // connected.
    ReportLogEntry("outer only", 0, "", 0, kLogModeLog);
    EXPECT_EQ(outer.Messages(), (std::vector<std::string> {"both", "outer only"}));
    EXPECT_TRUE(outer.Contains("only"));
    EXPECT_FALSE(outer.Contains("before"));
    // Counts messages, not occurrences: "both" contains one "o" and "outer only" two, and the
    // answer is 2.
    EXPECT_EQ(outer.CountContaining("o"), 2u);
}
