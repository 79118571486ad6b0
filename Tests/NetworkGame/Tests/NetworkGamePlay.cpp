/*
 * Runs shell command lines as child processes, each leading its own process group, and turns what
 * they logged into test failures. Both ways of starting end in one fork and exec routine that
 * records the process; a single reaping step later fills in its exit status and log, whether it
 * was waited for, stopped or destroyed with the play. The free functions work on that collected
 * text. A caller checks that the play is ready first, then starts, then waits or stops, because
 * the recorded log stays empty until the process is reaped.
 */
#include "Tests/NetworkGame/Tests/NetworkGamePlay.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Tests/TestPaths.h"

namespace
{
// A file that cannot be opened reads as empty, so a process that has not made its log yet is no
// error.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Makes one shell word. A quote inside closes the quoting, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Follows the shell's convention, so a process ended by SIGKILL (9) answers 137.
int StatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}
} // namespace

std::vector<NetworkGameCheckLine> ReadNetworkGameChecks(const std::string& log)
{
    std::vector<NetworkGameCheckLine> checks;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        // The match must be at position 0: a line that only mentions a check further on is
        // skipped.
        if (line.rfind("CHECK ", 0) != 0)
            continue;
        std::istringstream words(line.substr(6));
        NetworkGameCheckLine check;
        std::string verdict;
        words >> check.name >> verdict;
        // The whole word is compared, so PASSED, or a line cut off before its verdict, gives no
        // check.
        if (verdict != "PASS" && verdict != "FAIL")
            continue;
        check.passed = verdict == "PASS";
        std::getline(words >> std::ws, check.detail);
        checks.push_back(check);
    }
    return checks;
}

void ExpectNetworkGameChecks(const NetworkGameProcess& process, const std::vector<std::string>& expected)
{
    // Only failure messages are cut to the last 12,000 bytes; the checks below are read from the
    // whole log.
    const std::string tail = process.log.size() > 12000 ? process.log.substr(process.log.size() - 12000) : process.log;
    EXPECT_FALSE(process.outlivedBound) << process.name << " still ran after its " << process.seconds << " s bound\n" << tail;
    EXPECT_EQ(process.exitStatus, 0) << process.name << " exit status\n" << process.output << "\n" << tail;
    std::set<std::string> passed;
    for (const NetworkGameCheckLine& check : ReadNetworkGameChecks(process.log))
    {
        EXPECT_TRUE(check.passed) << process.name << ": CHECK " << check.name << " FAIL " << check.detail;
        if (check.passed)
            passed.insert(check.name);
    }
    for (const std::string& name : expected)
        EXPECT_EQ(passed.count(name), 1u) << process.name << ": no CHECK " << name << " PASS\n" << tail;
}

std::vector<std::string> NonLoopbackAddresses(const std::string& log)
{
    std::vector<std::string> found;
    // This grammar has no lookbehind, so the first group consumes the character before the address
    // and group 2 holds the address alone. The lookahead consumes nothing, which leaves a
    // separating space for the next match.
    static const std::regex address(R"((^|[^0-9.])((\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3}))(?![0-9.]))");
    for (auto match = std::sregex_iterator(log.begin(), log.end(), address); match != std::sregex_iterator(); ++match)
    {
        const std::string text = (*match)[2];
        if (text != "127.0.0.1" && text != "0.0.0.0")
            found.push_back(text);
    }
    return found;
}

std::string NetworkGameProgramPath(const std::string& name)
{
    std::istringstream programs(QUELT_NETWORK_GAME_PROGRAMS);
    // Entries have the form name=path, split at '|'. Requiring '=' right after the name keeps a
    // name from matching a longer one that starts with it.
    for (std::string entry; std::getline(programs, entry, '|');)
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return std::string();
}

void ExpectOnlyLoopbackPeers(const std::string& log, const std::string& who)
{
    for (const std::string& address : NonLoopbackAddresses(log))
        ADD_FAILURE() << who << " saw the peer address " << address << ", not 127.0.0.1";
}

NetworkGamePlay::NetworkGamePlay(const std::string& scratchPrefix)
{
    m_Scratch = std::make_unique<ScratchFolder>(scratchPrefix);
    m_Folder = m_Scratch->Path();
    if (m_Folder.empty())
    {
        m_Error = "cannot make a scratch folder";
        return;
    }
    const ProgramRun copy = RunCommandLine("cp " + Quoted(TestProgramPath("QueltPlayer")) + " " + Quoted(m_Folder + "/QueltPlayer") +
                                           " && ln -s " + Quoted(TestProgramPath("NetworkGame/QueltPlayer_Data")) + " " +
                                           Quoted(m_Folder + "/QueltPlayer_Data"));
    if (copy.waitStatus != 0)
        m_Error = "cannot place the player and its game: " + copy.output;
}

NetworkGamePlay::~NetworkGamePlay()
{
    // The blocking reap ends each process before the scratch folder member is destroyed. A pid of
    // -1 must not reach kill, since its negation would name process 1.
    for (NetworkGameProcess& process : m_Processes)
        if (!process.finished && process.pid > 0)
        {
            kill(-process.pid, SIGKILL);
            Reap(process, true);
        }
}

void NetworkGamePlay::StartPlayer(const std::string& name, const std::string& options, int seconds)
{
    const std::string home = m_Folder + "/" + name;
    RunCommandLine("mkdir -p " + Quoted(home));
    // The options go in unquoted so that the shell splits them into arguments. exec replaces the
    // shell with the player, so the pid, the signals and the exit status are the player's own.
    Start(name, m_Folder + "/" + name + ".log",
        "HOME=" + Quoted(home) + " XDG_CONFIG_HOME=" + Quoted(home) + " MONO_DEBUG=no-gdb-backtrace LSAN_OPTIONS=suppressions=" +
            Quoted(TestSourcePath("Tests/lsan-suppressions.txt")) + " exec ./QueltPlayer -batchmode -nographics -logfile " +
            Quoted(name + ".log") + " " + options + " > " + Quoted(name + ".out") + " 2>&1",
        seconds);
}

void NetworkGamePlay::StartProgram(const std::string& name, const std::string& commandLine, int seconds)
{
    // Redirecting the shell itself sends the output of every command in the line to the file, not
    // just the last one's.
    Start(name, m_Folder + "/" + name + ".out", "exec > " + Quoted(name + ".out") + " 2>&1; " + commandLine, seconds);
}

void NetworkGamePlay::Start(const std::string& name, const std::string& logPath, const std::string& commandLine, int seconds)
{
    NetworkGameProcess& process = m_Processes.emplace_back();
    process.name = name;
    process.logPath = logPath;
    process.seconds = seconds;
    // Built before the fork: with several runs on threads, the child may not allocate, as another
    // thread could have held the allocator's lock at that moment.
    const std::string script = "cd " + Quoted(m_Folder) + " || exit 126; " + commandLine;
    process.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    process.pid = fork();
    if (process.pid == 0)
    {
        // Its own group, so that the bound ends the program and every child it made.
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (process.pid < 0)
    {
        // The exit status stays -1, so waiting returns at once and the checks fail.
        process.finished = true;
        return;
    }
    // Set by parent and child alike, because either may run first; a kill of the group straight
    // after the start would otherwise find no group. If the child has already called exec, this
    // call fails harmlessly.
    setpgid(process.pid, process.pid);
}

void NetworkGamePlay::Reap(NetworkGameProcess& process, bool block)
{
    if (process.finished)
        return;
    int waitStatus = 0;
    // Without blocking, waitpid answers 0 while the process runs, and nothing is recorded.
    if (waitpid(process.pid, &waitStatus, block ? 0 : WNOHANG) != process.pid)
        return;
    process.finished = true;
    process.exitStatus = StatusOf(waitStatus);
    // Whatever the program left behind in its group goes with it.
    kill(-process.pid, SIGKILL);
    process.log = ReadWholeFile(process.logPath);
    // A program's log is already its .out file, so only a player has a second file to read.
    if (process.logPath != m_Folder + "/" + process.name + ".out")
        process.output = ReadWholeFile(m_Folder + "/" + process.name + ".out");
}

// No timer runs in the background: a bound is enforced when a wait gets to that process. Names
// must be unique within a play, since the first match is answered.
const NetworkGameProcess& NetworkGamePlay::Wait(const std::string& name)
{
    for (NetworkGameProcess& process : m_Processes)
    {
        if (process.name != name)
            continue;
        while (!process.finished)
        {
            Reap(process, false);
            if (process.finished)
                break;
            // Checked after the reap, so a process that ended by itself is not flagged even when
            // the wait begins past its deadline.
            if (std::chrono::steady_clock::now() >= process.deadline)
            {
                process.outlivedBound = true;
                kill(-process.pid, SIGKILL);
                Reap(process, true);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return process;
    }
    // One shared record serves every unknown name, so a later miss renames the one answered
    // before.
    m_Missing.name = name;
    return m_Missing;
}

void NetworkGamePlay::WaitAll()
{
    for (NetworkGameProcess& process : m_Processes)
        Wait(process.name);
}

const NetworkGameProcess& NetworkGamePlay::Stop(const std::string& name)
{
    for (NetworkGameProcess& process : m_Processes)
    {
        if (process.name != name)
            continue;
        if (!process.finished)
        {
            process.stopped = true;
            // Judged when the stop is asked for, so the grace second below does not count against
            // the process.
            process.outlivedBound = std::chrono::steady_clock::now() >= process.deadline;
            // A program that does not handle SIGTERM ends with status 143 (128 + 15), which
            // ExpectNetworkGameChecks rejects.
            kill(-process.pid, SIGTERM);
            const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (!process.finished && std::chrono::steady_clock::now() < grace)
            {
                Reap(process, false);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!process.finished)
            {
                kill(-process.pid, SIGKILL);
                Reap(process, true);
            }
        }
        return process;
    }
    m_Missing.name = name;
    return m_Missing;
}

// Reads the file afresh and leaves the record alone, so it can be polled while the process runs;
// the last line may still be incomplete.
std::string NetworkGamePlay::ReadLog(const std::string& name) const
{
    for (const NetworkGameProcess& process : m_Processes)
        if (process.name == name)
            return ReadWholeFile(process.logPath);
    return std::string();
}
