// Start-up of the real player on the sample game the build writes beside it, run headless
// (-batchmode -nographics, the log on its standard output, the game's last frame held so that it
// does not quit before the idle stretch ends):
// - the time from exec to the first scene's "UnloadTime" line, the manual time of each row;
// - its thread count at that line, and its peak resident set and processor use (percent of one
//   processor) over a short idle stretch in the main loop afterwards, as counters;
// - one row per affinity mask the player is started under (1, 2 and 4 processors, and the whole
//   mask of this program as /0), so the pools' sizes show in the thread counts.
// The peer is exec to exit of a program that does nothing: the share of any start that no player
// code can win back. The ratio table compares each start-up row with it.
//
// QUELT_STARTUP_PLAYER_DIR names another folder holding a QueltPlayer and its QueltPlayer_Data
// (an older build, say); by default the build's own player runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"

namespace
{
constexpr const char* kFirstSceneLine = "UnloadTime: ";
constexpr double kStartLimitSeconds = 30.0;
constexpr double kQuitLimitSeconds = 10.0;
// Processor time is read in clock ticks (1/100 s): a second of idling measures it to 1 %.
constexpr auto kIdleStretch = std::chrono::milliseconds(1000);

std::string StartupPlayerDir()
{
    const char* overridden = std::getenv("QUELT_STARTUP_PLAYER_DIR");
    return overridden != nullptr && overridden[0] != '\0' ? overridden : QUELT_STARTUP_PLAYER_DEFAULT_DIR;
}

// A scratch home and configuration folder per run, so preferences never land in the user's own.
class StartupScratch
{
public:
    StartupScratch()
    {
        char pattern[] = "/tmp/QueltStartupXXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        m_Folder = pattern;
        mkdir((m_Folder + "/config").c_str(), 0755);
        mkdir((m_Folder + "/home").c_str(), 0755);
    }
    ~StartupScratch()
    {
        if (m_Folder.empty())
            return;
        nftw(m_Folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    StartupScratch(const StartupScratch&) = delete;
    StartupScratch& operator=(const StartupScratch&) = delete;

    bool IsValid() const { return !m_Folder.empty(); }
    const std::string& Folder() const { return m_Folder; }

private:
    std::string m_Folder;
};

// The first `processors` processors of this program's mask; the whole mask for 0. False when the
// mask holds fewer.
bool StartupAffinity(int processors, cpu_set_t& subset)
{
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_ZERO(&subset);
    if (sched_getaffinity(0, sizeof(own), &own) != 0)
        return false;
    if (processors == 0)
    {
        subset = own;
        return true;
    }
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
    {
        if (CPU_ISSET(cpu, &own))
        {
            CPU_SET(cpu, &subset);
            ++taken;
        }
    }
    return CPU_COUNT(&subset) == processors;
}

// One field of /proc/PID/status ("Threads", "VmHWM"), as a number; -1 when it is missing.
long ReadProcessStatusField(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// User plus system time of the whole process so far, in clock ticks; -1 when unreadable.
long long ReadProcessCpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The name in parentheses may hold spaces: the numbered fields start after its closing one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long user = -1;
    long long system = -1;
    // Fields 3.. follow: state is 3, utime 14, stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index)
    {
        if (index == 14)
            user = std::atoll(field.c_str());
        else if (index == 15)
            system = std::atoll(field.c_str());
    }
    return user < 0 || system < 0 ? -1 : user + system;
}

// Reads what the child wrote, for at most `seconds`, until `text` shows up; false on end of
// output or time out.
bool ReadUntil(int fd, std::string& output, const char* text, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buffer[4096];
    while (output.find(text) == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, int(left.count())) <= 0)
            continue;
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got <= 0)
            return false;
        output.append(buffer, size_t(got));
    }
    return true;
}

// Keeps the child's output flowing for `stretch` so it never blocks on a full pipe.
void DrainFor(int fd, std::string& output, std::chrono::milliseconds stretch)
{
    const auto until = std::chrono::steady_clock::now() + stretch;
    char buffer[4096];
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now())
    {
        pollfd entry{fd, POLLIN, 0};
        const int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
        if (poll(&entry, 1, wait) > 0)
        {
            const ssize_t got = read(fd, buffer, sizeof(buffer));
            if (got <= 0)
                std::this_thread::sleep_for(until - now);
            else
                output.append(buffer, size_t(got));
        }
    }
}

// The exit status, 128 + signal for a killed child, or -1 when it did not end in time (then it
// is killed).
int WaitForChild(pid_t pid, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct StartupRun
{
    double secondsToFirstScene = 0.0;
    long threads = 0;
    long peakResidentKiB = 0;
    double idleCpuPercent = 0.0;
    std::string error;
};

// Everything the child needs is made before fork: after it only exec-safe calls run.
StartupRun RunPlayerOnce(const std::string& playerDir, const cpu_set_t& affinity)
{
    StartupRun run;
    StartupScratch scratch;
    if (!scratch.IsValid())
    {
        run.error = "no scratch folder";
        return run;
    }
    const std::string program = playerDir + "/QueltPlayer";
    // The sample game quits by itself after a few frames: held, it is still running through the
    // idle stretch, whose /proc readings need the process.
    std::vector<std::string> texts = {program, "-batchmode", "-nographics", "-logfile", "-", "-sample-hold-frame"};
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + scratch.Folder() + "/config",
        "HOME=" + scratch.Folder() + "/home", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    const std::string folder = scratch.Folder();

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        run.error = "no pipe";
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (dup2(pipeFds[1], STDOUT_FILENO) < 0 || dup2(pipeFds[1], STDERR_FILENO) < 0 || chdir(folder.c_str()) != 0 ||
            sched_setaffinity(0, sizeof(affinity), &affinity) != 0)
            _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    if (pid < 0)
    {
        close(pipeFds[0]);
        run.error = "fork failed";
        return run;
    }

    std::string output;
    const bool started = ReadUntil(pipeFds[0], output, kFirstSceneLine, kStartLimitSeconds);
    run.secondsToFirstScene = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (started)
    {
        run.threads = ReadProcessStatusField(pid, "Threads");
        const long long ticksBefore = ReadProcessCpuTicks(pid);
        const auto idleStart = std::chrono::steady_clock::now();
        DrainFor(pipeFds[0], output, kIdleStretch);
        const long long ticksAfter = ReadProcessCpuTicks(pid);
        const double idleSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count();
        run.peakResidentKiB = ReadProcessStatusField(pid, "VmHWM");
        if (ticksBefore >= 0 && ticksAfter >= ticksBefore)
            run.idleCpuPercent = 100.0 * double(ticksAfter - ticksBefore) / double(sysconf(_SC_CLK_TCK)) / idleSeconds;
        if (run.threads <= 0 || run.peakResidentKiB <= 0 || ticksBefore < 0 || ticksAfter < 0)
            run.error = "the player's /proc entries could not be read";
        kill(pid, SIGTERM);
    }
    else
    {
        run.error = "no \"UnloadTime\" line within the limit; output:\n" + output;
        kill(pid, SIGKILL);
    }
    const int status = WaitForChild(pid, kQuitLimitSeconds);
    close(pipeFds[0]);
    if (run.error.empty() && status != 0)
        run.error = "the player quit with status " + std::to_string(status);
    return run;
}

void BM_PlayerStartupToFirstScene(benchmark::State& state)
{
    const std::string playerDir = StartupPlayerDir();
    cpu_set_t affinity;
    if (!StartupAffinity(int(state.range(0)), affinity))
    {
        state.SkipWithError("this program's affinity mask holds too few processors");
        return;
    }
    double threads = 0.0;
    double peakMiB = 0.0;
    double idleCpu = 0.0;
    for (auto _ : state)
    {
        const StartupRun run = RunPlayerOnce(playerDir, affinity);
        if (!run.error.empty())
        {
            state.SkipWithError(run.error.c_str());
            return;
        }
        state.SetIterationTime(run.secondsToFirstScene);
        threads += double(run.threads);
        peakMiB += double(run.peakResidentKiB) / 1024.0;
        idleCpu += run.idleCpuPercent;
    }
    const double iterations = double(state.iterations());
    state.counters["threads"] = threads / iterations;
    state.counters["peak_rss_MiB"] = peakMiB / iterations;
    state.counters["idle_cpu_pct"] = idleCpu / iterations;
}
BENCHMARK(BM_PlayerStartupToFirstScene)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_ExecToExitOfADoNothingProgram(benchmark::State& state)
{
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    char* envp[] = {nullptr};
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0)
        {
            execve(program, argv, envp);
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("/bin/true did not run");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ExecToExitOfADoNothingProgram)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

class StartupRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const double floor = Time("BM_ExecToExitOfADoNothingProgram/iterations:20/repeats:3/manual_time");
        if (floor <= 0.0)
            return;
        std::printf("\nexec to first scene, against exec to exit of a do-nothing program (medians):\n");
        for (const char* mask : {"1", "2", "4", "0"})
        {
            const std::string name =
                std::string("BM_PlayerStartupToFirstScene/") + mask + "/iterations:3/repeats:3/manual_time";
            const double time = Time(name);
            if (time > 0.0)
                std::printf("  mask %-3s %8.2f ms  %6.1fx\n", std::strcmp(mask, "0") == 0 ? "all" : mask, time,
                    time / floor);
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartupRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
