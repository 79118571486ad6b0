/*
 * Checks inside the test process how the command line decides where the log goes. Each test puts a
 * ScopedTestCommandLine in place, calls a start-up function, and reads the result from the log
 * file's state, the captured console or the file's contents. Because that state outlives a test,
 * the fixture resets it on both sides, and the table tests also close the log file between rows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogFilePath.h"
#include "Runtime/Core/Logging/LogHandlers.h"
#include "Runtime/Core/Logging/LogStartup.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"

namespace
{
std::string ReadLogStartupTestFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Where the log goes after start-up: the file at a path, standard output, or nowhere chosen yet.
enum class LogStartupDestination
{
    kUnset,
    kStandardOutput,
    kFile,
};

LogStartupDestination CurrentLogStartupDestination()
{
    // This has to be asked first: GetLogFile answers stdout even while no log file is set, so the
    // unset case would otherwise look like a chosen standard output.
    if (!IsLogFileSet())
        return LogStartupDestination::kUnset;
    return GetLogFile() == stdout ? LogStartupDestination::kStandardOutput : LogStartupDestination::kFile;
}

// The log file and the kept path are process-wide: every test starts and ends with them unset.
class LogStartupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetLogStartupState();
        std::string pattern = testing::TempDir() + "LogStartupTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }

    void TearDown() override
    {
        // The log file is closed before its folder is removed.
        ResetLogStartupState();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    static void ResetLogStartupState()
    {
        CloseLogFile();
        ClearLogHandlers();
        SetPlayerSettingsExistHook(nullptr);
    }

    std::string m_Folder;
};
} // namespace

TEST_F(LogStartupTest, TheLogfileOptionChoosesTheLogFileAtOnce)
{
    const std::string path = m_Folder + "/chosen.log";
    struct Row
    {
        const char* name;
        std::vector<std::string> arguments;
        bool expectGiven;
        LogStartupDestination expectDestination;
    };
    // Two rows open the same path, and the second finds just its own text because opening
    // truncates. In the row with "-nolog" after "-logfile" the option is not taken for a file
    // name, so the result is the same as with no value.
    const Row rows[] = {
        {"a path", {"-logfile", path}, true, LogStartupDestination::kFile},
        {"the name in other case", {"-LOGFILE", path}, true, LogStartupDestination::kFile},
        {"a dash", {"-logfile", "-"}, true, LogStartupDestination::kStandardOutput},
        {"no value", {"-logfile"}, true, LogStartupDestination::kStandardOutput},
        {"an option instead of a value", {"-logfile", "-nolog"}, true, LogStartupDestination::kStandardOutput},
        {"no option", {"-nolog"}, false, LogStartupDestination::kUnset},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedTestCommandLine commandLine(row.arguments);
        EXPECT_EQ(ApplyLogFileOption(), row.expectGiven);
        EXPECT_EQ(CurrentLogStartupDestination(), row.expectDestination);
        if (row.expectDestination == LogStartupDestination::kFile)
        {
            PrintConsole("into the file\n");
            // The file is read while the log still has it open, which works because printed text
            // is flushed at once.
            EXPECT_EQ(ReadLogStartupTestFile(path), "into the file\n");
        }
        // Without this the last row would find the destination of the row before it instead of
        // kUnset.
        CloseLogFile();
    }
}

TEST_F(LogStartupTest, TheDefaultPlayerLogIsNamedOnTheConsoleAndUsedOnlyWithoutNologAndLogfile)
{
    const std::string path = m_Folder + "/Player.log";
    struct Row
    {
        const char* name;
        std::vector<std::string> arguments;
        bool expectUsed;
    };
    // In the two -logfile rows the function merely steps aside and does not apply the option
    // itself: the destination stays unset and the text goes to the console, even where a path was
    // given.
    const Row rows[] = {
        {"no log option", {"-screen-width", "1024"}, true},
        {"nolog", {"-nolog"}, false},
        {"logfile without a value", {"-logfile"}, false},
        {"logfile with a path", {"-logfile", m_Folder + "/other.log"}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedTestCommandLine commandLine(row.arguments);
        // The capture must begin before the call, which prints the announcement itself.
        testing::internal::CaptureStdout();
        EXPECT_EQ(UseDefaultPlayerLog(m_Folder.c_str()), row.expectUsed);
        PrintConsole("after start-up\n");
        const std::string console = testing::internal::GetCapturedStdout();
        if (row.expectUsed)
        {
            EXPECT_EQ(console, "Logging to " + path + "\n");
            EXPECT_EQ(GetLogFilePath(), path.c_str());
            EXPECT_EQ(ReadLogStartupTestFile(path), "after start-up\n");
        }
        else
        {
            EXPECT_EQ(console, "after start-up\n");
            EXPECT_EQ(CurrentLogStartupDestination(), LogStartupDestination::kUnset);
        }
        // Each row must start with no log file, no kept path and no Player.log; remove simply
        // returns false for a row that created none.
        CloseLogFile();
        ClearLogFilePath();
        std::filesystem::remove(path);
    }
}

TEST_F(LogStartupTest, WithoutTheCleanedLogOptionNothingIsOpenedAndTheRunContinues)
{
    ScopedTestCommandLine commandLine({"-logfile", "-"});
    testing::internal::CaptureStdout();
    // Returning at all is part of the check, since an exit would end the whole test process.
    OpenCleanedLogFileOrExit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
