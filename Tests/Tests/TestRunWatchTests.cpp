#include <csignal>
#include <dirent.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Tests/TestRunWatch.h"

namespace
{
// The processes below `ancestor` (through their parents' ids) whose program is `name`.
size_t CountDescendantsNamed(pid_t ancestor, const std::string& name)
{
    std::map<pid_t, std::pair<pid_t, std::string>> processes;
    DIR* folder = opendir("/proc");
    if (folder == nullptr)
        return 0;
    while (const dirent* entry = readdir(folder))
    {
        const std::string id = entry->d_name;
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat("/proc/" + id + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t open = text.find('(');
        const size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= text.size())
            continue;
        const pid_t parent = static_cast<pid_t>(std::strtol(text.c_str() + close + 4, nullptr, 10));
        processes[static_cast<pid_t>(std::strtol(id.c_str(), nullptr, 10))] = {parent, text.substr(open + 1, close - open - 1)};
    }
    closedir(folder);
    size_t count = 0;
    for (const auto& [pid, process] : processes)
    {
        if (process.second != name)
            continue;
        for (pid_t up = process.first; up > 1;)
        {
            if (up == ancestor)
            {
                ++count;
                break;
            }
            const auto parent = processes.find(up);
            if (parent == processes.end())
                break;
            up = parent->second.first;
        }
    }
    return count;
}

struct LimitCase
{
    const char* what;
    int baseSeconds;
    int allowedProcessors;
    double loadAverage;
    int onlineProcessors;
    int expectedSeconds;
};

TEST(TestRunWatchLimit, ScalesWithTheProcessorsGivenAndTheMachinesLoad)
{
    const LimitCase cases[] = {
        {"four quiet processors keep the base", 60, 4, 0.5, 16, 60},
        {"more processors never lower it", 60, 15, 0.0, 15, 60},
        {"two processors double it", 60, 2, 1.0, 15, 120},
        {"one processor quadruples it", 60, 1, 0.0, 2, 240},
        {"a load at the processor count keeps it", 60, 8, 8.0, 8, 60},
        {"a load past the processors raises it in proportion", 60, 13, 25.0, 15, 100},
        {"both at once multiply", 60, 2, 30.0, 15, 240},
        {"a part of a second rounds up", 10, 3, 0.0, 15, 14},
        {"an unreadable mask keeps the base", 60, 0, 0.0, 15, 60},
        {"an unreadable processor count ignores the load", 60, 4, 50.0, 0, 60},
        {"an impossible load is ignored", 60, 4, std::numeric_limits<double>::quiet_NaN(), 15, 60},
        {"an endless load cannot overflow", 60, 4, std::numeric_limits<double>::infinity(), 15, 60},
        {"no limit stays none", 0, 1, 40.0, 2, 0},
    };
    for (const LimitCase& c : cases)
        EXPECT_EQ(ScaleTestTimeLimit(c.baseSeconds, c.allowedProcessors, c.loadAverage, c.onlineProcessors), c.expectedSeconds)
            << c.what;
    EXPECT_EQ(ScaleTestTimeLimit(60, 1, 1e300, 1), INT32_MAX) << "a huge load saturates";
}

// Whether process `pid` has ended: gone, or a zombie its new parent has not reaped yet.
bool ProcessEnded(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const size_t name = text.rfind(')');
    return name != std::string::npos && name + 2 < text.size() && (text[name + 2] == 'Z' || text[name + 2] == 'X');
}

// The stop fails the run as a failed test would, with the test's name, and takes down what the
// test started: a shell and the program the shell started behind it.
TEST(TestRunWatchStop, FailsTheRunNamingTheTestAndEndsTheProcessesItStarted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs this function again in a child of this process: both name the file
    // after the parent.
    const bool inDeathTest = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const std::string pidsFile = testing::TempDir() + "TestRunWatchStop." + std::to_string(inDeathTest ? getppid() : getpid());
    if (!inDeathTest)
        std::remove(pidsFile.c_str());
    const auto overrun = [&] {
        const std::string script =
            "sleep 300 & echo $$ $! > '" + pidsFile + ".part' && mv '" + pidsFile + ".part' '" + pidsFile + "'; wait";
        const pid_t shell = fork();
        if (shell == 0)
        {
            // Left without the death test's pipes, a shell the stop missed fails the checks below
            // instead of holding the test up.
            for (int descriptor = 0; descriptor < 1024; ++descriptor)
                close(descriptor);
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        while (access(pidsFile.c_str(), F_OK) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        StopOverrunningRun("SlowSuite", "SlowTest", 7);
    };
    EXPECT_EXIT(overrun(), testing::ExitedWithCode(1), "SlowSuite\\.SlowTest ran longer than 7 s.*\\[  FAILED  \\] SlowSuite\\.SlowTest");

    std::ifstream file(pidsFile);
    int shell = 0, program = 0;
    ASSERT_TRUE(file >> shell >> program) << "the stopped run's shell wrote no process ids";
    std::remove(pidsFile.c_str());
    bool ended = false;
    for (int wait = 0; wait < 500 && !ended; ++wait)
    {
        ended = ProcessEnded(shell) && ProcessEnded(program);
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << "the shell " << shell << " or its program " << program << " outlived the stopped run";
    if (!ended)
    {
        kill(shell, SIGKILL);
        kill(program, SIGKILL);
    }
}

TEST(TestRunWatchStop, StopsEveryDescendantParentsFirst)
{
    // A shell whose child is a shell with a program of its own: three generations below this one.
    const pid_t shell = fork();
    ASSERT_GE(shell, 0);
    if (shell == 0)
    {
        execl("/bin/sh", "sh", "-c", "sh -c 'sleep 300; :' & sleep 300; :", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Stopped only once both sleeps run: a shell stopped while it starts a program can hold its
    // parent in an uninterruptible wait for the program's start ('D' until it is resumed).
    for (int wait = 0; wait < 3000 && CountDescendantsNamed(shell, "sleep") < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(CountDescendantsNamed(shell, "sleep"), 2u) << "both sleeps started";
    pid_t found[16] = {};
    const size_t count = StopDescendantProcesses(getpid(), found, 16);
    ASSERT_EQ(count, 4u) << "the shell, its sleep, the inner shell and its sleep";
    EXPECT_EQ(found[0], shell) << "the direct child comes first";
    // A stop signal lands a moment after it is sent, and no sooner than a process in an
    // uninterruptible wait (a busy disk paging its program in) comes out of it.
    for (size_t i = 0; i < count; ++i)
    {
        std::string text;
        for (int wait = 0; wait < 3000; ++wait)
        {
            std::ifstream stat("/proc/" + std::to_string(found[i]) + "/stat");
            std::getline(stat, text);
            const size_t name = text.rfind(')');
            if (name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'T')
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const size_t name = text.rfind(')');
        ASSERT_NE(name, std::string::npos);
        EXPECT_EQ(text[name + 2], 'T') << "process " << found[i] << " was not stopped: " << text;
    }
    pid_t none[1];
    EXPECT_EQ(StopDescendantProcesses(found[count - 1], none, 1), 0u) << "a sleeping program has no children";
    EXPECT_EQ(StopDescendantProcesses(getpid(), found, 2), 2u) << "the list stops at its room";
    for (size_t i = 0; i < count; ++i)
        kill(found[i], SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(shell, &status, 0), shell);
}
}
