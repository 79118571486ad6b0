#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Logging/LogFilePath.h"
#include "Runtime/Core/Logging/LogHandlers.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
std::string ReadLogHandlersTestFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// "first:" or "second:", the console type and the formatted text, per call, in call order.
std::vector<std::string> g_LogHandlerCalls;

void RecordLogHandlerCall(const char* name, int type, const char* format, va_list arguments)
{
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    g_LogHandlerCalls.push_back(std::string(name) + ":" + std::to_string(type) + ":" + buffer);
}

int FirstRecordingLogHandler(int type, const char* format, va_list arguments)
{
    RecordLogHandlerCall("first", type, format, arguments);
    return 0;
}

int SecondRecordingLogHandler(int type, const char* format, va_list arguments)
{
    RecordLogHandlerCall("second", type, format, arguments);
    return 0;
}

// The handler list, the log file and the kept path are process-wide: every test starts and ends
// without a list, with the log file unset, and works in a folder of its own.
class LogHandlersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetLogHandlersState();
        std::string pattern = testing::TempDir() + "LogHandlersTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }

    void TearDown() override
    {
        ResetLogHandlersState();
        for (FILE* stream : m_Streams)
            std::fclose(stream);
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    static void ResetLogHandlersState()
    {
        ClearLogHandlers();
        CloseLogFile();
        g_LogHandlerCalls.clear();
    }

    std::string PathInFolder(const char* name) const { return m_Folder + "/" + name; }

    FILE* OpenStream(const std::string& path)
    {
        FILE* stream = std::fopen(path.c_str(), "w");
        if (stream != nullptr)
            m_Streams.push_back(stream);
        return stream;
    }

    std::string m_Folder;
    std::vector<FILE*> m_Streams;
};
} // namespace

TEST_F(LogHandlersTest, EveryHandlerReceivesTheTextInListOrderWithArgumentsOfItsOwn)
{
    AddLogHandler(&FirstRecordingLogHandler);
    AddLogHandler(&SecondRecordingLogHandler);
    LogToHandlers(2, "%s (Error: %d)\n\n", "Foo", 5);

    // The first handler consumed its list; the second still sees the right arguments.
    EXPECT_EQ(g_LogHandlerCalls, (std::vector<std::string>{"first:2:Foo (Error: 5)\n\n", "second:2:Foo (Error: 5)\n\n"}));
}

TEST_F(LogHandlersTest, RemovingAHandlerRemovesEveryRegistrationOfItAndKeepsTheOthersInOrder)
{
    // Nothing to remove from a list that does not exist yet.
    RemoveLogHandler(&FirstRecordingLogHandler);

    AddLogHandler(&FirstRecordingLogHandler);
    AddLogHandler(&SecondRecordingLogHandler);
    AddLogHandler(&FirstRecordingLogHandler);
    AddLogHandler(&SecondRecordingLogHandler);
    AddLogHandler(&FirstRecordingLogHandler);
    RemoveLogHandler(&FirstRecordingLogHandler);
    LogToHandlers(0, "%s", "a");
    EXPECT_EQ(g_LogHandlerCalls, (std::vector<std::string>{"second:0:a", "second:0:a"}));

    // An emptied list stays usable.
    RemoveLogHandler(&SecondRecordingLogHandler);
    g_LogHandlerCalls.clear();
    LogToHandlers(0, "%s", "b");
    EXPECT_TRUE(g_LogHandlerCalls.empty());
    AddLogHandler(&FirstRecordingLogHandler);
    LogToHandlers(3, "%s", "c");
    EXPECT_EQ(g_LogHandlerCalls, (std::vector<std::string>{"first:3:c"}));
}

TEST_F(LogHandlersTest, ClearingEndsTheListAndFreesTheKeptLogFilePath)
{
    const std::string logPath = PathInFolder("Player.log");
    SetLogFilePath(logPath.c_str());
    AddLogHandler(&FirstRecordingLogHandler);
    ClearLogHandlers();

    LogToHandlers(0, "%s", "after");
    EXPECT_TRUE(g_LogHandlerCalls.empty());
    EXPECT_FALSE(HasLogFilePath());
    // The log file itself stays open.
    PrintConsole("still logged\n");
    EXPECT_EQ(ReadLogHandlersTestFile(logPath), "still logged\n");

    // A later registration starts a new list.
    AddLogHandler(&SecondRecordingLogHandler);
    LogToHandlers(1, "%s", "new");
    EXPECT_EQ(g_LogHandlerCalls, (std::vector<std::string>{"second:1:new"}));
}

TEST_F(LogHandlersTest, AfterClearingLogEntriesReachTheLogFileButNoHandler)
{
    const std::string logPath = PathInFolder("Player.log");
    SetLogFilePath(logPath.c_str());
    AddLogHandler(&FirstRecordingLogHandler);

    ReportFixedPlace("Delivered to both", kLogModeLog, "", 1);
    ClearLogHandlers();
    ReportFixedPlace("Delivered to the file only", kLogModeLog, "", 2);

    EXPECT_EQ(g_LogHandlerCalls, (std::vector<std::string>{"first:3:Delivered to both\n\n"}));
    const std::string logged = ReadLogHandlersTestFile(logPath);
    EXPECT_NE(logged.find("Delivered to both"), std::string::npos);
    EXPECT_NE(logged.find("Delivered to the file only"), std::string::npos);
}

TEST_F(LogHandlersTest, TheFileHandlerWritesAndFlushesEachText)
{
    const std::string path = PathInFolder("cleaned.log");
    FILE* stream = OpenStream(path);
    ASSERT_NE(stream, nullptr);
    RegisterLogHandler(stream);

    LogToHandlers(0, "%s\n\n", "Foo");
    LogToHandlers(1, "%s (Error: %d)\n\n", "Bar", 5);
    EXPECT_EQ(ReadLogHandlersTestFile(path), "Foo\n\nBar (Error: 5)\n\n");
}

TEST_F(LogHandlersTest, RegisteringTwiceGivesEveryTextTwiceToTheNewerStream)
{
    const std::string olderPath = PathInFolder("older.log");
    const std::string newerPath = PathInFolder("newer.log");
    FILE* older = OpenStream(olderPath);
    FILE* newer = OpenStream(newerPath);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    RegisterLogHandler(older);
    RegisterLogHandler(newer);

    LogToHandlers(3, "%s\n", "text");
    EXPECT_EQ(ReadLogHandlersTestFile(olderPath), "");
    EXPECT_EQ(ReadLogHandlersTestFile(newerPath), "text\ntext\n");
}

TEST_F(LogHandlersTest, TheListAndItsNodesAreCountedUnderTheLogLabel)
{
    // Only the pass-through build keeps a byte counter per label.
    if constexpr (!kMemoryPassThrough)
        GTEST_SKIP() << "per-label byte counters exist only in pass-through builds";
    MemoryManager& manager = GetMemoryManager();
    const size_t before = manager.GetPassThroughAllocatedMemory(kMemLog);
    AddLogHandler(&FirstRecordingLogHandler);
    const size_t withOne = manager.GetPassThroughAllocatedMemory(kMemLog);
    AddLogHandler(&SecondRecordingLogHandler);
    const size_t withTwo = manager.GetPassThroughAllocatedMemory(kMemLog);
    EXPECT_GT(withOne, before);
    EXPECT_GT(withTwo, withOne);

    ClearLogHandlers();
    EXPECT_EQ(manager.GetPassThroughAllocatedMemory(kMemLog), before);
}

TEST_F(LogHandlersTest, OpenLogFileReportsAMissingOrUnopenableCleanedLog)
{
    const std::string regular = PathInFolder("regular");
    std::ofstream(regular) << "x";
    const std::string underRegular = regular + "/cleaned.log";
    struct Row
    {
        const char* name;
        std::vector<std::string> arguments;
        std::string expectOutput;
    };
    const Row rows[] = {
        {"option absent", {}, "Unable to open log \n"},
        {"option without a value", {"-cleanedLogFile"}, "Unable to open log \n"},
        {"value that is an option", {"-cleanedLogFile", "-nolog"}, "Unable to open log \n"},
        {"folder that is a regular file", {"-cleanedLogFile", underRegular}, "Unable to open log " + underRegular + "\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedTestCommandLine commandLine(row.arguments);
        BeginConsoleCapture();
        EXPECT_FALSE(OpenLogFile());
        EXPECT_EQ(EndConsoleCapture(), row.expectOutput);
        LogToHandlers(0, "%s", "nobody listens");
    }
}

TEST_F(LogHandlersTest, OpenLogFileCreatesMissingFoldersTurnsBackslashesAndRegistersTheFile)
{
    const std::string given = m_Folder + "\\logs\\nested/deeper\\cleaned.log";
    const std::string expectPath = m_Folder + "/logs/nested/deeper/cleaned.log";
    ScopedTestCommandLine commandLine({"-cleanedLogFile", given});
    ASSERT_TRUE(OpenLogFile());

    LogToHandlers(0, "%s\n\n", "Foo");
    EXPECT_EQ(ReadLogHandlersTestFile(expectPath), "Foo\n\n");
    // An existing file is truncated by a second opening; the new stream receives the texts.
    ASSERT_TRUE(OpenLogFile());
    LogToHandlers(0, "%s\n\n", "Bar");
    EXPECT_EQ(ReadLogHandlersTestFile(expectPath), "Bar\n\nBar\n\n");
}
