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
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/Benchmarks/BenchmarkChildProcess.h"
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

struct StartupRun
{
    double secondsToFirstScene = 0.0;
    long threads = 0;
    long peakResidentKiB = 0;
    double idleCpuPercent = 0.0;
    std::string error;
};

StartupRun RunPlayerOnce(const std::string& playerDir, const cpu_set_t& affinity)
{
    StartupRun run;
    BenchmarkScratch scratch;
    if (!scratch.IsValid())
    {
        run.error = "no scratch folder";
        return run;
    }
    const std::string program = playerDir + "/QueltPlayer";
    // The sample game quits by itself after a few frames: held, it is still running through the
    // idle stretch, whose /proc readings need the process.
    std::vector<std::string> texts = {program, "-batchmode", "-nographics", "-logfile", "-", "-sample-hold-frame"};
    const std::string folder = scratch.Folder();
    const auto start = std::chrono::steady_clock::now();
    const ChildWithOutput child = StartChildWithOutput(std::move(texts),
        {"XDG_CONFIG_HOME=" + folder + "/config", "HOME=" + folder + "/home", "PATH=/usr/bin:/bin", "SDL_AUDIODRIVER=dummy"},
        folder, &affinity);
    if (child.pid < 0)
    {
        run.error = child.error;
        return run;
    }
    const pid_t pid = child.pid;

    std::string output;
    const bool started = ReadUntil(child.output, output, kFirstSceneLine, kStartLimitSeconds);
    run.secondsToFirstScene = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (started)
    {
        run.threads = ReadProcessStatusField(pid, "Threads");
        const long long ticksBefore = ReadProcessCpuTicks(pid);
        const auto idleStart = std::chrono::steady_clock::now();
        DrainFor(child.output, output, kIdleStretch);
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
    close(child.output);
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
