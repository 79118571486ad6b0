/*
 * Checks the way of a console text: it is formatted, offered to the print hook, and then written
 * to the log file or to standard output. The tests call the printing functions and look at
 * captured standard output, at files in a temporary folder, or at what RecordingPrintHook stored.
 * The fixture resets the shared state around each test. The LogEnvironment and LogHooks tests at
 * the end use no fixture and undo their own changes.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEnvironment.h"
#include "Runtime/Core/Logging/LogFilePath.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
std::string ReadPrintConsoleTestFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The stream closes when the function returns, so the text is in the file before the caller goes
// on.
void WritePrintConsoleTestFile(const std::string& path, const char* text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

bool PrintConsoleTestSettingsExist()
{
    return true;
}

// What the recording print hook saw; the hook formats its own copy of the arguments.
struct PrintHookRecord
{
    int type;
    std::string text;
};
// The hook is a plain function pointer with no room for a context, so its records live in globals
// that ResetPrintConsoleState clears.
std::vector<PrintHookRecord> g_PrintHookRecords;
// What the recording hook returns: true lets the text go on to the log, false suppresses it.
bool g_PrintHookLetsTextThrough = false;

bool RecordingPrintHook(int type, const char* format, va_list arguments)
{
    char buffer[4096];
    // The longest text sent through here is a piece of 1023 characters with its line feed.
    // vsnprintf would cut a text after 4095 characters.
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    g_PrintHookRecords.push_back({type, buffer});
    return g_PrintHookLetsTextThrough;
}

// The log file, the hooks and the kept path are process-wide: every test starts and ends with
// the log file unset, no hook and no settings, and works in a folder of its own.
class PrintConsoleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetPrintConsoleState();
        std::string pattern = testing::TempDir() + "PrintConsoleTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }

    void TearDown() override
    {
        ResetPrintConsoleState();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    static void ResetPrintConsoleState()
    {
        // Closing the log file also unsets it, which is the state the tests rely on at their
        // start.
        CloseLogFile();
        ClearLogFilePath();
        SetPlayerSettingsExistHook(nullptr);
        SetConsolePrintHook(nullptr);
        g_PrintHookRecords.clear();
        g_PrintHookLetsTextThrough = false;
    }

    std::string PathInFolder(const char* name) const { return m_Folder + "/" + name; }

    std::string m_Folder;
};

// The wrappers give the variadic functions one common signature, so a table can hold pointers to
// them. The format takes a string and a number to show that both arguments arrive: "text" becomes
// "text-7".
void CallPrintConsole(const char* text) { PrintConsole("%s-%d\n", text, 7); }
void CallPrintErrorConsole(const char* text) { PrintErrorConsole("%s-%d\n", text, 7); }
void CallPrintAssertConsole(const char* text) { PrintAssertConsole("%s-%d\n", text, 7); }
void CallPrintWarningConsole(const char* text) { PrintWarningConsole("%s-%d\n", text, 7); }
void CallPrintLogConsole(const char* text) { PrintLogConsole("%s-%d\n", text, 7); }

// A va_list can be started only inside a variadic function, so this step turns plain arguments
// into the list that PrintLogConsoleV takes.
void CallPrintLogConsoleVWithList(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintLogConsoleV(format, arguments);
    va_end(arguments);
}
void CallPrintLogConsoleV(const char* text) { CallPrintLogConsoleVWithList("%s-%d\n", text, 7); }

void CallPrintConsoleTypedWithList(int type, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintConsoleTyped(type, format, arguments);
    va_end(arguments);
}
// None of the other wrappers produces type 4, so finding it in the record shows that the caller's
// own type was passed on.
void CallPrintConsoleTyped(const char* text) { CallPrintConsoleTypedWithList(4, "%s-%d\n", text, 7); }
} // namespace

TEST_F(PrintConsoleTest, TextBeforeTheSettingsExistGoesToStandardOutputAndLeavesTheLogFileUnset)
{
    testing::internal::CaptureStdout();
    PrintConsole("early %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "early 1\n");
    // Standard output is only a fallback at this point: GetLogFile returns it while IsLogFileSet
    // still says no, which leaves the choice open for later.
    EXPECT_EQ(GetLogFile(), stdout);
    EXPECT_FALSE(IsLogFileSet());

    // A log file chosen afterwards still takes over.
    const std::string path = PathInFolder("late.log");
    SetLogFilePath(path.c_str());
    PrintConsole("chosen\n");
    EXPECT_EQ(ReadPrintConsoleTestFile(path), "chosen\n");
}

TEST_F(PrintConsoleTest, OnceTheSettingsExistStandardOutputBecomesTheLogFileForGood)
{
    SetPlayerSettingsExistHook(&PrintConsoleTestSettingsExist);
    testing::internal::CaptureStdout();
    PrintConsole("settled\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "settled\n");

    SetPlayerSettingsExistHook(nullptr);
    EXPECT_EQ(GetLogFile(), stdout);
}

TEST_F(PrintConsoleTest, AChosenPathIsKeptTruncatedAndReceivesEveryText)
{
    const std::string path = PathInFolder("Player.log");
    // Old text makes the truncation visible; appending would leave it in front of "first line".
    WritePrintConsoleTestFile(path, "left over from the last run\n");

    SetLogFilePath(path.c_str());
    PrintConsole("first %s\n", "line");
    PrintErrorConsole("second\n");

    // Every text is flushed at once, so the file holds it while the log file is still open.
    EXPECT_EQ(ReadPrintConsoleTestFile(path), "first line\nsecond\n");
    EXPECT_EQ(GetLogFilePath(), path.c_str());
    EXPECT_NE(GetLogFile(), stdout);
}

TEST_F(PrintConsoleTest, DashEmptyAndNullSelectStandardOutputAndLeaveAnOpenLogFileOpen)
{
    const char* const rows[] = {"-", "", nullptr};
    for (const char* row : rows)
    {
        SCOPED_TRACE(row != nullptr ? row : "(null)");
        const std::string path = PathInFolder("open.log");
        SetLogFilePath(path.c_str());
        // The test keeps the stream because the log lets go of it below without closing it.
        FILE* opened = GetLogFile();
        ASSERT_NE(opened, nullptr);
        PrintConsole("before\n");

        SetLogFilePath(row);
        EXPECT_EQ(GetLogFile(), stdout);
        // Switching to the console does not touch the kept path, which still names the file opened
        // before.
        EXPECT_EQ(GetLogFilePath(), path.c_str());
        testing::internal::CaptureStdout();
        PrintConsole("to the console\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the console\n");

        // The file the log no longer uses is still open and writable.
        EXPECT_GT(std::fprintf(opened, "after\n"), 0);
        EXPECT_EQ(std::fflush(opened), 0);
        EXPECT_EQ(ReadPrintConsoleTestFile(path), "before\nafter\n");
        // The log no longer refers to this stream, so closing it falls to the test. CloseLogFile
        // then ends the use of standard output as the log file, and the next row starts unset.
        std::fclose(opened);
        CloseLogFile();
    }
}

TEST_F(PrintConsoleTest, AnUnopenablePathLeavesTheLogFileUnsetAndTextFallsBackToStandardOutput)
{
    const std::string first = PathInFolder("first.log");
    SetLogFilePath(first.c_str());
    PrintConsole("one\n");

    // A regular file cannot be a folder, not even for root.
    const std::string regular = PathInFolder("regular");
    WritePrintConsoleTestFile(regular, "x");
    const std::string unopenable = regular + "/Player.log";
    SetLogFilePath(unopenable.c_str());

    // The failed choice does not fall back to first.log: the log file is unset, the next text goes
    // to standard output, and first.log still holds "one" alone.
    EXPECT_FALSE(IsLogFileSet());
    // The path is kept even though it could not be opened.
    EXPECT_EQ(GetLogFilePath(), unopenable.c_str());
    testing::internal::CaptureStdout();
    PrintConsole("two\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "two\n");
    EXPECT_EQ(ReadPrintConsoleTestFile(first), "one\n");
}

TEST_F(PrintConsoleTest, ThePrintHookSeesEachTextWithItsConsoleTypeAndCanSuppressIt)
{
    struct Row
    {
        const char* name;
        void (*print)(const char* text);
        int expectType;
    };
    // The expected types are written as numbers, so renumbering the constants would make this test
    // fail. PrintLogConsole and its va_list form share type 3.
    const Row rows[] = {
        {"PrintConsole", &CallPrintConsole, 5},
        {"PrintErrorConsole", &CallPrintErrorConsole, 0},
        {"PrintAssertConsole", &CallPrintAssertConsole, 1},
        {"PrintWarningConsole", &CallPrintWarningConsole, 2},
        {"PrintLogConsole", &CallPrintLogConsole, 3},
        {"PrintLogConsoleV", &CallPrintLogConsoleV, 3},
        {"PrintConsoleTyped", &CallPrintConsoleTyped, 4},
    };
    SetConsolePrintHook(&RecordingPrintHook);
    EXPECT_EQ(GetConsolePrintHook(), &RecordingPrintHook);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The hook must record the text whether it suppresses it or not, so each function runs
        // once each way and only the second run may print.
        for (const bool letThrough : {false, true})
        {
            // Cleared for each call, so that one record means one hook call for one print.
            g_PrintHookRecords.clear();
            g_PrintHookLetsTextThrough = letThrough;
            testing::internal::CaptureStdout();
            row.print("text");
            // The hook read its arguments; the printed text must still have its own.
            EXPECT_EQ(testing::internal::GetCapturedStdout(), letThrough ? "text-7\n" : "");
            ASSERT_EQ(g_PrintHookRecords.size(), 1u);
            EXPECT_EQ(g_PrintHookRecords[0].type, row.expectType);
            EXPECT_EQ(g_PrintHookRecords[0].text, "text-7\n");
        }
    }
}

TEST_F(PrintConsoleTest, PrintLongTextPrintsEachLineInPiecesAndSkipsEmptyLines)
{
    struct Row
    {
        const char* name;
        std::string text;
        int maximumLength;
        std::vector<std::string> expectPieces;
    };
    // A maximum length of -1 selects the default, which the first row shows to be 1023: 3000
    // characters give 1023, 1023 and 954. CR and LF each end a line, and the empty line between
    // them prints nothing.
    const Row rows[] = {
        {"3000 characters in the default length", std::string(3000, 'a'), -1,
            {std::string(1023, 'a'), std::string(1023, 'a'), std::string(954, 'a')}},
        {"two lines apart by CR LF", "first\r\nsecond", -1, {"first", "second"}},
        {"leading, doubled and trailing breaks", "\r\n\nalpha\n\n\r\nbeta\n\r", -1, {"alpha", "beta"}},
        {"a cut continues in the same line", "abcdefghij\nxy", 4, {"abcd", "efgh", "ij", "xy"}},
        {"a line of exactly the length", "abcd\nef", 4, {"abcd", "ef"}},
        {"only breaks", "\r\n\r\n", -1, {}},
        {"empty", "", -1, {}},
    };
    // The hook returns false after the fixture's reset, so the pieces are recorded without
    // reaching standard output.
    SetConsolePrintHook(&RecordingPrintHook);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        g_PrintHookRecords.clear();
        // With length 4, "abcdefghij\nxy" gives "abcd", "efgh" and "ij"; the rest "ij" is not
        // filled up from the next line. A line of exactly 4 characters gives one piece and no
        // empty one after it.
        PrintLongText(row.text.c_str(), row.maximumLength);
        // The loop below indexes both lists by the same counter, so their sizes must agree first.
        ASSERT_EQ(g_PrintHookRecords.size(), row.expectPieces.size());
        for (size_t i = 0; i < row.expectPieces.size(); ++i)
        {
            EXPECT_EQ(g_PrintHookRecords[i].type, kConsoleTypePlain);
            EXPECT_EQ(g_PrintHookRecords[i].text, row.expectPieces[i] + "\n");
        }
    }
}

TEST_F(PrintConsoleTest, RestoreStdoutBringsBackTheRecordedStandardOutput)
{
    const std::string path = PathInFolder("redirected.txt");
    // The capture starts first, so the standard output that the redirection records is the
    // captured one, and text written to the original can be read back at the end.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(RedirectStdoutToFile(path.c_str()));
    // A second redirection is refused while one is in force. Recording again would replace the
    // original standard output with the redirected one.
    EXPECT_FALSE(RedirectStdoutToFile(path.c_str()));
    PrintConsole("redirected\n");
    // This goes around the redirection: the 9 bytes of "original" and its line feed land in the
    // capture and not in the file.
    WriteToOriginalStdout("original\n", 9);
    RestoreStdout();
    PrintConsole("restored\n");
    // Without a record the text goes to standard output as it is.
    WriteToOriginalStdout("plain\n", 6);
    // With no record left, a second restore must change nothing.
    RestoreStdout();

    EXPECT_EQ(testing::internal::GetCapturedStdout(), "original\nrestored\nplain\n");
    EXPECT_EQ(ReadPrintConsoleTestFile(path), "redirected\n");
}

TEST_F(PrintConsoleTest, RedirectingStdoutToAnUnopenableFileRecordsNothing)
{
    const std::string regular = PathInFolder("regular");
    WritePrintConsoleTestFile(regular, "x");
    EXPECT_FALSE(RedirectStdoutToFile((regular + "/out.txt").c_str()));

    // The capture begins after the failed redirection. Had that left a record of the earlier
    // standard output, the text would go there and be missing from the capture.
    testing::internal::CaptureStdout();
    WriteToOriginalStdout("still the console\n", 18);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still the console\n");
}

TEST(LogEnvironment, VariablesReadAsTheirValueAndUnsetOrEmptyAsTheEmptyText)
{
    struct Row
    {
        const char* name;
        core::string (*read)();
    };
    const Row variables[] = {
        {"QUELT_LOG_FILE", &GetLogFilePathFromEnvironment},
        {"QUELT_CLEANED_LOG_FILE", &GetCleanedLogFilePathFromEnvironment},
    };
    for (const Row& variable : variables)
    {
        SCOPED_TRACE(variable.name);
        const char* previous = std::getenv(variable.name);
        // The value is copied because setenv and unsetenv may invalidate the pointer from getenv.
        // Afterwards previous is only compared with null, which tells a variable that was unset
        // from one that was set but empty.
        const std::string saved = previous != nullptr ? previous : "";

        unsetenv(variable.name);
        EXPECT_TRUE(variable.read().empty());
        setenv(variable.name, "", 1);
        EXPECT_TRUE(variable.read().empty());
        setenv(variable.name, "/tmp/some folder/log.txt", 1);
        EXPECT_EQ(variable.read(), "/tmp/some folder/log.txt");
        EXPECT_EQ(GetEnvironmentVariableString(variable.name), "/tmp/some folder/log.txt");

        if (previous != nullptr)
            setenv(variable.name, saved.c_str(), 1);
        else
            unsetenv(variable.name);
    }
}

namespace
{
std::vector<uint32_t> g_RemovedLogEntryIdentifiers;

void RecordingRemoveLogEntriesHook(uint32_t identifier)
{
    g_RemovedLogEntryIdentifiers.push_back(identifier);
}
} // namespace

TEST(LogHooks, RemovingEntriesCallsTheInstalledHookAndOtherwiseDoesNothing)
{
    g_RemovedLogEntryIdentifiers.clear();
    // No hook is installed here, so 3 must be missing from the record, just as 4 must be after the
    // hook has been taken out again.
    RemoveLogEntriesWithIdentifier(3);

    SetRemoveLogEntriesHook(&RecordingRemoveLogEntriesHook);
    RemoveLogEntriesWithIdentifier(17);
    // The largest 32-bit value shows that the identifier arrives with all its bits and is not
    // treated as a special case.
    RemoveLogEntriesWithIdentifier(0xFFFFFFFFu);
    SetRemoveLogEntriesHook(nullptr);
    RemoveLogEntriesWithIdentifier(4);

    EXPECT_EQ(g_RemovedLogEntryIdentifiers, (std::vector<uint32_t>{17, 0xFFFFFFFFu}));
}
