#pragma once
// Test helper: bounded processes of one network game run. A play is a scratch folder holding a
// copy of the build's player beside a link to the network game the build wrote; it starts players
// ("-batchmode -nographics", each with its own log, home folder and options such as
// "-run web -role client -port 8080") and other programs (servers, relays) at once, each in its
// own process group with a wall-time bound after which the group is killed, and waits for them.
//
//     NetworkGamePlay play("QueltNetworkGameWeb");
//     ASSERT_TRUE(play.Ready()) << play.Error();
//     play.StartPlayer("client", "-run web -role client -port " + port, 60);
//     const NetworkGameProcess& client = play.Wait("client");
//     ExpectNetworkGameChecks(client, {"bytes0", "bytes1"});
//
// A player's checks are its log's lines "CHECK <name> PASS" and "CHECK <name> FAIL <detail>"
// (Managed/NetworkGameCheck.cs). Destroying the play kills whatever still runs. Test thread.
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"

/// The wall time the runs of one test share: every bound a run gives a process or a wait of its own
/// is cut to what is left of it, so that the whole test ends by its end.
class NetworkGameDeadline
{
public:
    explicit NetworkGameDeadline(std::chrono::seconds total) : m_End(std::chrono::steady_clock::now() + total) {}
    /// `seconds`, or what is left when that is less (at least 1, so a late start still gets a bound).
    int Seconds(int seconds) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(m_End - std::chrono::steady_clock::now()).count();
        return static_cast<int>(std::max<long long>(1, std::min<long long>(seconds, left)));
    }

private:
    std::chrono::steady_clock::time_point m_End;
};

struct NetworkGameProcess
{
    std::string name;
    /// The player's log file, or the program's joined standard output and error.
    std::string logPath;
    int seconds = 0;
    pid_t pid = -1;
    std::chrono::steady_clock::time_point deadline;
    bool finished = false;
    /// Killed at its bound (or by Stop): the process outlived it.
    bool outlivedBound = false;
    bool stopped = false;
    /// The exit status, or 128 + the signal that ended it.
    int exitStatus = -1;
    /// Read when the process ended: the player's log, or the program's output.
    std::string log;
    /// A player's standard output and error (empty for a program).
    std::string output;
};

/// One check a player logged: its name, whether it passed and the detail of a failure.
struct NetworkGameCheckLine
{
    std::string name;
    bool passed = false;
    std::string detail;
};

/// The check lines of a log, in the order logged.
std::vector<NetworkGameCheckLine> ReadNetworkGameChecks(const std::string& log);

/// Fails the current test when the process did not exit with status 0 within its bound, when it
/// logged a FAIL, or when one of `expected` was not logged as PASS.
void ExpectNetworkGameChecks(const NetworkGameProcess& process, const std::vector<std::string>& expected);

/// The IPv4 peer addresses in `log` (dotted quads, with or without ":port") other than 127.0.0.1
/// and the unspecified 0.0.0.0, in the order found.
std::vector<std::string> NonLoopbackAddresses(const std::string& log);

/// The built program of the target `name` that a run lists in networkGameRunPrograms
/// (Tests/NetworkGame/CMakeLists.txt); empty when it lists none of that name.
std::string NetworkGameProgramPath(const std::string& name);

/// Fails the current test for every such address in a server's log (`who` names the server).
void ExpectOnlyLoopbackPeers(const std::string& log, const std::string& who);

class NetworkGamePlay
{
public:
    explicit NetworkGamePlay(const std::string& scratchPrefix);
    ~NetworkGamePlay();
    NetworkGamePlay(const NetworkGamePlay&) = delete;
    NetworkGamePlay& operator=(const NetworkGamePlay&) = delete;

    bool Ready() const { return m_Error.empty(); }
    const std::string& Error() const { return m_Error; }
    /// The scratch folder: the player, its data folder and every process's log and home folder.
    const std::string& Folder() const { return m_Folder; }

    /// Starts the player as `name` (its log "NAME.log", its home folder "NAME/") with `options`
    /// after "-batchmode -nographics -logfile", killed after `seconds`.
    void StartPlayer(const std::string& name, const std::string& options, int seconds);
    /// Starts a shell command line in the folder as `name` (its output "NAME.out"), killed after
    /// `seconds`.
    void StartProgram(const std::string& name, const std::string& commandLine, int seconds);

    /// Waits for the process to end or reach its bound and answers it (a process never started
    /// answers with exit status -1).
    const NetworkGameProcess& Wait(const std::string& name);
    /// Waits for every process, in the order started.
    void WaitAll();
    /// Ends a program the test is done with (a server): SIGTERM to its group, then SIGKILL after a
    /// second; a process stopped this way did not outlive its bound.
    const NetworkGameProcess& Stop(const std::string& name);
    /// The process's log as it is now (for a process that still runs, what it wrote so far).
    std::string ReadLog(const std::string& name) const;

private:
    void Start(const std::string& name, const std::string& logPath, const std::string& commandLine, int seconds);
    void Reap(NetworkGameProcess& process, bool block);

    std::unique_ptr<ScratchFolder> m_Scratch;
    std::string m_Folder;
    std::string m_Error;
    // A deque, so that the processes answered stay where they are while more start.
    std::deque<NetworkGameProcess> m_Processes;
    NetworkGameProcess m_Missing;
};
