// Runs the log output program with the player's log options and compares what it wrote, byte for
// byte, with the golden files (derived by hand from the printed and the handler layouts).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Tests/TestPaths.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child
// inherits the test's environment.
extern char** environ;

namespace
{
// Binary mode keeps every byte as written. A file that cannot be opened reads as the empty string,
// so a log that was never created shows up as a mismatch with its expected text and not as an
// error here.
std::string ReadLogOutputTestFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string ReadLogOutputGolden(const char* name)
{
    return ReadLogOutputTestFile(TestSourcePath(std::string("Runtime/Core/Logging/Tests/Golden/") + name));
}

struct LogOutputRun
{
    // Stays false when the pipe or the spawn failed, so a test can tell a child that never ran
    // from one that ran and failed.
    bool started = false;
    // Stays -1 unless the child ended by exiting, so one killed by a signal is not mistaken for
    // status 0.
    int exitStatus = -1;
    std::string standardOutput;
};

// Starts the program with the arguments, collects its standard output through a pipe until it
// ends, and waits for it.
LogOutputRun RunLogOutputProgram(const std::vector<std::string>& arguments)
{
    LogOutputRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;

    std::vector<std::string> texts;
    texts.push_back(TestProgramPath("LogOutputProgram"));
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // posix_spawn takes a null-terminated array of writable char pointers. These point into the
    // strings of texts, which is complete by now: adding to it later could move the strings and
    // leave the pointers dangling.
    std::vector<char*> vector;
    for (std::string& text : texts)
        vector.push_back(text.data());
    vector.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order: the write end must become standard output before
    // the original descriptors are closed. Standard error is not redirected.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t child = -1;
    const int spawnResult = posix_spawn(&child, vector[0], &actions, nullptr, vector.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own write end, or the read loop below would never reach end of
    // file after the child has ended.
    close(pipeEnds[1]);
    // posix_spawn returns the error number itself, so zero alone means that there is a child to
    // read from and wait for.
    if (spawnResult != 0)
    {
        close(pipeEnds[0]);
        return run;
    }
    run.started = true;

    // The output is drained before waiting. A child that fills the pipe blocks until someone
    // reads, so waiting first could leave both processes stuck.
    char buffer[4096];
    for (;;)
    {
        const ssize_t count = read(pipeEnds[0], buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        // Zero is end of file and a remaining negative count is a read error; both end the loop
        // with what was collected so far.
        if (count <= 0)
            break;
        run.standardOutput.append(buffer, static_cast<size_t>(count));
    }
    close(pipeEnds[0]);

    int status = 0;
    // A signal can interrupt the wait, which is then repeated so that the child is reaped and
    // status is filled in.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    // WEXITSTATUS has a meaning only when WIFEXITED holds.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Each run writes into a folder of its own.
class LogOutputProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // m_Folder takes the text only once it names the created folder.
        std::string pattern = testing::TempDir() + "LogOutputProgramTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        // This is also the name the default player log gets inside its folder, so the test that
        // passes m_Folder as the preferences folder finds its log here.
        m_LogPath = m_Folder + "/Player.log";
        m_CleanedPath = m_Folder + "/Cleaned.log";
    }

    void TearDown() override
    {
        // The overload with an error code does not throw when the folder cannot be removed.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string m_Folder;
    std::string m_LogPath;
    std::string m_CleanedPath;
};
} // namespace

TEST_F(LogOutputProgramTest, TheLogFileAndTheCleanedLogHoldTheGoldenTexts)
{
    struct Row
    {
        const char* name;
        std::vector<std::string> extraArguments;
        const char* logGolden;
    };
    // The rows write to the same two paths, so a row matches only if its run starts both files
    // afresh. One golden text serves the cleaned log in all rows: the stack-trace option changes
    // the log file alone.
    const Row rows[] = {
        {"default stack-trace modes", {}, "LogFile.txt"},
        // The value is compared case-sensitively, so this one changes nothing.
        {"stack-trace value in the wrong case", {"-stackTraceLogType", "full"}, "LogFile.txt"},
        {"stack traces switched off", {"-stackTraceLogType", "None"}, "LogFileWithoutTraces.txt"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = {"-logfile", m_LogPath, "-cleanedLogFile", m_CleanedPath};
        arguments.insert(arguments.end(), row.extraArguments.begin(), row.extraArguments.end());
        const LogOutputRun run = RunLogOutputProgram(arguments);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitStatus, 0);
        // Once a file is chosen even the PrintConsole line goes there, so nothing may be left on
        // standard output.
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(ReadLogOutputTestFile(m_LogPath), ReadLogOutputGolden(row.logGolden));
        EXPECT_EQ(ReadLogOutputTestFile(m_CleanedPath), ReadLogOutputGolden("CleanedLog.txt"));
    }
}

TEST_F(LogOutputProgramTest, StandardOutputReceivesTheLogWhenNoFileIsChosen)
{
    struct Row
    {
        const char* name;
        std::vector<std::string> arguments;
    };
    // Standard output must receive the same bytes a log file would, so the file's golden text is
    // used again. That holds for -nolog too, which does not silence the log here.
    const Row rows[] = {
        {"logfile set to a dash", {"-logfile", "-"}},
        {"logfile without a value", {"-logfile"}},
        {"nolog", {"-nolog"}},
        {"no option", {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const LogOutputRun run = RunLogOutputProgram(row.arguments);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardOutput, ReadLogOutputGolden("LogFile.txt"));
    }
}

TEST_F(LogOutputProgramTest, TheDefaultPlayerLogIsAnnouncedOnStandardOutputAndThenWritten)
{
    const LogOutputRun run = RunLogOutputProgram({"-playerPrefsFolder", m_Folder});
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitStatus, 0);
    // The announcement is all that standard output gets, and the golden comparison after it shows
    // that the line is not repeated in the file.
    EXPECT_EQ(run.standardOutput, "Logging to " + m_LogPath + "\n");
    EXPECT_EQ(ReadLogOutputTestFile(m_LogPath), ReadLogOutputGolden("LogFile.txt"));
}

TEST_F(LogOutputProgramTest, AnUnopenableOrUnnamedCleanedLogEndsTheRunWithStatus127)
{
    // A path beneath a regular file fails even for root, where folder permissions do not.
    const std::string regular = m_Folder + "/regular";
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before the child starts.
    std::ofstream(regular) << "x";
    const std::string underRegular = regular + "/Cleaned.log";
    struct Row
    {
        const char* name;
        std::vector<std::string> arguments;
        std::string expectOutput;
    };
    // With no value the path in the message is empty, so the text ends in "log", a space and the
    // line feed.
    const Row rows[] = {
        {"folder that is a regular file", {"-logfile", m_LogPath, "-cleanedLogFile", underRegular},
            "Unable to open log " + underRegular + "\n"},
        {"no value", {"-logfile", m_LogPath, "-cleanedLogFile"}, "Unable to open log \n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const LogOutputRun run = RunLogOutputProgram(row.arguments);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitStatus, 127);
        // The log file is chosen before the cleaned log, so the message lands there, not on the console.
        EXPECT_EQ(run.standardOutput, "");
        // The whole file is compared: the run ends before any entry is reported, and the second
        // row must not find the first row's message still there.
        EXPECT_EQ(ReadLogOutputTestFile(m_LogPath), row.expectOutput);
    }

    const LogOutputRun toConsole = RunLogOutputProgram({"-cleanedLogFile", underRegular});
    ASSERT_TRUE(toConsole.started);
    EXPECT_EQ(toConsole.exitStatus, 127);
    EXPECT_EQ(toConsole.standardOutput, "Unable to open log " + underRegular + "\n");
}

TEST_F(LogOutputProgramTest, FullStackTracesPutANativeTraceBetweenEachMessageAndItsFileLine)
{
    const LogOutputRun run =
        RunLogOutputProgram({"-logfile", m_LogPath, "-cleanedLogFile", m_CleanedPath, "-stackTraceLogType", "Full"});
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitStatus, 0);
    const std::string logged = ReadLogOutputTestFile(m_LogPath);

    struct Row
    {
        const char* message;
        const char* fileLine;
    };
    // The rows follow the order in which the program reports. Its file text is empty, which leaves
    // two spaces between "Filename:" and "Line:".
    const Row rows[] = {
        {"An error\n", " \n(Filename:  Line: 10)\n\n"},
        {"A warning\n", " \n(Filename:  Line: 20)\n\n"},
        {"An assert\n", " \n(Filename:  Line: 30)\n\n"},
        // A plain log takes the file-and-line layout once its type carries a trace.
        {"A log message\n", " \n(Filename:  Line: 40)\n\n"},
        {"An error with a number\n", " \n(Error: 5 Filename:  Line: 50)\n\n"},
    };
    // The search only moves forward, so the messages must appear in row order and the console line
    // after the last of them.
    size_t searchFrom = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        const size_t message = logged.find(row.message, searchFrom);
        // The positions below are computed from this one, so the test stops here if the message
        // was not found.
        ASSERT_NE(message, std::string::npos);
        const size_t traceStart = message + std::char_traits<char>::length(row.message);
        const size_t fileLine = logged.find(row.fileLine, traceStart);
        ASSERT_NE(fileLine, std::string::npos);
        // At least one frame line, each ending in a line feed.
        const std::string trace = logged.substr(traceStart, fileLine - traceStart);
        // A size of 1 would be a lone line feed, with no frame text in front of it.
        EXPECT_GT(trace.size(), 1u);
        EXPECT_EQ(trace.back(), '\n');
        searchFrom = fileLine;
    }
    EXPECT_NE(logged.find("A console line\n", searchFrom), std::string::npos);

    // The handlers get no traces, except the assert's own text that carries one.
    const std::string cleaned = ReadLogOutputTestFile(m_CleanedPath);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check. Just the beginning and the end are compared as fixed text, because the frames between
    // them differ from build to build.
    EXPECT_EQ(cleaned.rfind("An error\n\nA warning\n\nAssertion failed: An assert\n", 0), 0u);
    const size_t afterAssert = cleaned.find("\n\n\nA log message\n\nAn error with a number (Error: 5)\n\n");
    ASSERT_NE(afterAssert, std::string::npos);
    // The tail must reach the last byte of the file, so nothing follows it, and the PrintConsole
    // line does not appear after the entries.
    EXPECT_EQ(afterAssert + std::string("\n\n\nA log message\n\nAn error with a number (Error: 5)\n\n").size(),
        cleaned.size());
    // A tail starting right behind the prefix would mean an assert without a trace; the strict
    // comparison asks for at least one byte between them.
    EXPECT_GT(afterAssert, std::string("An error\n\nA warning\n\nAssertion failed: An assert\n").size());
}
