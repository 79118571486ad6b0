/*
 * Checks pinging at two levels, on the text a ping program prints and on whole pings that run from
 * start to finish. Recorded outputs go straight to InterpretPingOutput, which turns them into a
 * time or -1 and may log one error. Whole pings go through PingRun, which calls RunPing on the
 * test's own thread, so the result is ready once the constructor returns. PingProgramScope swaps
 * the program that is started, and it must be made before the PingRun it is meant for. A
 * LogCapture likewise has to exist before the call whose messages it is to hold.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Legacy/Ping.h"
#include "Tests/TestPaths.h"

namespace
{
// Runs one ping as the ping thread would, holding a reference of its own to read the result.
struct PingRun
{
    explicit PingRun(const char* address) : ping(new Ping(address))
    {
        // RunPing gives up one reference when it ends. Without this second one the ping would be
        // deleted before the test could read it; the destructor releases it.
        ping->Retain();
        RunPing(*ping);
    }
    ~PingRun() { ping->Release(); }
    Ping* ping;
};

// Points the ping at another program for one test.
struct PingProgramScope
{
    explicit PingProgramScope(const std::string& path) { SetPingProgramForTests(path.c_str()); }
    // The replacement is shared by the whole process, so it is withdrawn here or later tests would
    // start the wrong program.
    ~PingProgramScope() { SetPingProgramForTests(nullptr); }
};
}

TEST(Ping, RecordedOutputsGiveTheirTimesAndLogEntries)
{
    struct Row
    {
        const char* name;
        const char* output;
        bool succeeded;
        int time;
        // Null means that nothing may be logged. Otherwise it is a part of the one expected
        // message; an empty text matches any message, so that row checks just the count and the
        // mode.
        const char* logged;
    };
    // The time is the first number after the last '=', cut to whole milliseconds:
    // 12.900/13.000/13.100 gives 12, neither the average 13 nor a rounded 13, and 0.042 gives 0. A
    // successful run without such a number gives -1 and a parse error.
    const Row rows[] = {
        {"one reply", "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n\n--- 127.0.0.1 ping statistics ---\n"
                      "1 packets transmitted, 1 received, 0% packet loss, time 0ms\nrtt min/avg/max/mdev = 0.042/0.042/0.042/0.000 ms\n",
            true, 0, nullptr},
        {"slow reply", "rtt min/avg/max/mdev = 12.900/13.000/13.100/0.100 ms\n", true, 12, nullptr},
        {"the last summary counts", "a = 99\nrtt min/avg/max/mdev = 7.5/7.5/7.5/0.0 ms\n", true, 7, nullptr},
        {"all lost", "PING 127.0.0.2 (127.0.0.2) 56(84) bytes of data.\n\n--- 127.0.0.2 ping statistics ---\n"
                     "1 packets transmitted, 0 received, 100% packet loss, time 0ms\n\n",
            false, -1, "1 packets transmitted, 0 received, 100% packet loss"},
        {"unknown host", "ping: nosuchhost.invalid: Name or service not known\n", false, -1, "Name or service not known"},
        {"killed at the countdown", "", false, -1, ""},
        {"no summary", "PING 127.0.0.1 (127.0.0.1)\n", true, -1, "Error parsing ping output!\nPING 127.0.0.1 (127.0.0.1)\n"},
        {"summary without a number", "rtt min/avg/max/mdev = x/y ms\n", true, -1, "Error parsing ping output!\n"},
        {"too short", "=", true, -1, "Error parsing ping output!\n="},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        EXPECT_EQ(InterpretPingOutput(row.output, row.succeeded), row.time);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        if (row.logged == nullptr)
        {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeError));
        EXPECT_NE(entries[0].message.find(row.logged), std::string::npos) << entries[0].message;
    }
}

TEST(Ping, LoopbackPingEndsDoneWithATime)
{
    LogCapture capture;
    PingRun run("127.0.0.1");
    EXPECT_TRUE(run.ping->GetIsDone());
    EXPECT_GE(run.ping->GetTime(), 0) << (capture.Empty() ? "" : capture.Entries()[0].message);
    EXPECT_STREQ(run.ping->GetIP().c_str(), "127.0.0.1");
}

TEST(Ping, AddressesThatAreNoHostAreRefusedBeforeAnyProgramRuns)
{
    const char* refused[] = {"-f", "--help", "", "a b", "host;rm", "-", "1.2.3.4.5", "300.1.1.1", "bad-.host", "host.-x"};
    for (const char* address : refused)
    {
        SCOPED_TRACE(address);
        EXPECT_FALSE(IsValidPingAddress(address));
        // A program that would show it ran: none may.
        PingProgramScope program("/nonexistent/ping");
        LogCapture capture;
        PingRun run(address);
        EXPECT_TRUE(run.ping->GetIsDone());
        EXPECT_EQ(run.ping->GetTime(), -1);
        const std::vector<std::string> messages = capture.Messages();
        // Exactly one message proves that no start was tried, since the missing program would have
        // added its spawn error.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], std::string("Invalid ping address ") + address);
    }
    const char* accepted[] = {"127.0.0.1", "localhost", "a-b.example", "x1", "300.1.1.1x"};
    for (const char* address : accepted)
    {
        EXPECT_TRUE(IsValidPingAddress(address)) << address;
    }
    EXPECT_FALSE(IsValidPingAddress(nullptr));
    EXPECT_FALSE(IsValidPingAddress(std::string(254, 'a').c_str()));
}

TEST(Ping, AProgramThatCannotStartLogsItsSpawnError)
{
    PingProgramScope program("/nonexistent/ping");
    LogCapture capture;
    PingRun run("127.0.0.1");
    EXPECT_TRUE(run.ping->GetIsDone());
    EXPECT_EQ(run.ping->GetTime(), -1);
    EXPECT_TRUE(capture.Contains("Error spawning child process '/nonexistent/ping'! (No such file or directory, 2)"));
}

TEST(Ping, AChildThatNeverAnswersIsKilledAfterTheCountdown)
{
    PingProgramScope program(TestSourcePath("Runtime/Networking/Legacy/Tests/Programs/SilentPing.sh"));
    LogCapture capture;
    // Taken before PingRun because its constructor runs the whole ping; a steady clock does not
    // jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    PingRun run("127.0.0.1");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(run.ping->GetIsDone());
    EXPECT_EQ(run.ping->GetTime(), -1);
    // Twelve half-second pauses, and no more however busy the machine is than the pauses themselves.
    EXPECT_GE(seconds, 5.9);
    EXPECT_LT(seconds, 7.0 + 5.0);
    EXPECT_EQ(capture.Entries().size(), 1u) << "the failed run's (empty) output is logged";
}
