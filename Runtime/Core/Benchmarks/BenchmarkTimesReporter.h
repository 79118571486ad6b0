#pragma once
// The benchmark programs compare the engine's code with a peer in the same run and print the ratio
// of their times after the usual table. This reporter keeps every benchmark's time for that; a
// program derives from it and prints its ratios in PrintRatios. Header only: benchmark programs
// are the only users, and each links the benchmark library itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class BenchmarkTimesReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median stands for the benchmark: single runs on a shared machine
        // swing by tens of percent.
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && m_Medians.count(name) == 0)
            {
                m_Times[name] = run.GetAdjustedRealTime();
                m_CpuTimes[name] = run.GetAdjustedCPUTime();
            }
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                m_Times[name] = run.GetAdjustedRealTime();
                m_CpuTimes[name] = run.GetAdjustedCPUTime();
                m_Medians.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        PrintRatios();
        for (const auto& [engine, peer] : RegisteredRatios())
            PrintRatio(engine, RegisteredTime(engine), peer, RegisteredTime(peer));
        for (const auto& [engine, peer] : RegisteredCpuRatios())
            PrintCpuRatio(engine, RegisteredTime(engine, m_CpuTimes), peer, RegisteredTime(peer, m_CpuTimes));
    }

    /// A further ratio the reporter prints after PrintRatios: for benchmark files that share a
    /// program whose main another file owns. Register from a static initialiser. A name is the
    /// whole run name or the name the benchmark was registered under: the run options the library
    /// appends ("/iterations:1/repeats:5") need not be repeated.
    static bool RegisterRatio(const std::string& engine, const std::string& peer)
    {
        RegisteredRatios().emplace_back(engine, peer);
        return true;
    }
    /// The same from the CPU time of the thread that runs each benchmark: for a pair whose wall
    /// time also holds work of other threads that is not the engine's (a software rasteriser's).
    static bool RegisterCpuRatio(const std::string& engine, const std::string& peer)
    {
        RegisteredCpuRatios().emplace_back(engine, peer);
        return true;
    }

protected:
    virtual void PrintRatios() = 0;

    /// Every benchmark's time by its full run name ("BM_Name/8/real_time/threads:4").
    const std::map<std::string, double>& Times() const { return m_Times; }

    /// The time of the run with exactly this name; 0 when it did not run.
    double Time(const std::string& name) const
    {
        const auto found = m_Times.find(name);
        return found != m_Times.end() ? found->second : 0.0;
    }

    /// The time of the first run (in name order) whose name starts with the prefix; 0 when none.
    double TimeByPrefix(const std::string& prefix) const
    {
        for (const auto& [name, time] : m_Times)
        {
            if (name.compare(0, prefix.size(), prefix) == 0)
                return time;
        }
        return 0.0;
    }

    /// The time of the run with exactly this name, else of the first run (in name order) whose
    /// name continues it after a '/'; 0 when none ran.
    double RegisteredTime(const std::string& name) const { return RegisteredTime(name, m_Times); }

    /// RegisteredTime in one of the two time tables.
    static double RegisteredTime(const std::string& name, const std::map<std::string, double>& times)
    {
        const auto found = times.find(name);
        if (found != times.end())
            return found->second;
        const std::string prefix = name + "/";
        for (const auto& [run, time] : times)
        {
            if (run.compare(0, prefix.size(), prefix) == 0)
                return time;
        }
        return 0.0;
    }

    /// Prints "ratio ENGINE / PEER: R" when both times are known.
    static void PrintRatio(const std::string& engine, double engineTime, const std::string& peer, double peerTime)
    {
        if (engineTime > 0.0 && peerTime > 0.0)
            std::printf("ratio %s / %s: %.2f\n", engine.c_str(), peer.c_str(), engineTime / peerTime);
    }

    /// Prints "ratio ENGINE / PEER (CPU time): R" when both CPU times are known.
    static void PrintCpuRatio(const std::string& engine, double engineTime, const std::string& peer, double peerTime)
    {
        if (engineTime > 0.0 && peerTime > 0.0)
            std::printf("ratio %s / %s (CPU time): %.2f\n", engine.c_str(), peer.c_str(), engineTime / peerTime);
    }

private:
    static std::vector<std::pair<std::string, std::string>>& RegisteredRatios()
    {
        static std::vector<std::pair<std::string, std::string>> ratios;
        return ratios;
    }
    static std::vector<std::pair<std::string, std::string>>& RegisteredCpuRatios()
    {
        static std::vector<std::pair<std::string, std::string>> ratios;
        return ratios;
    }

    std::map<std::string, double> m_Times;
    std::map<std::string, double> m_CpuTimes;
    std::set<std::string> m_Medians;
};

/// benchmark::Initialize with the repetitions of all benchmarks run interleaved. A program that
/// pairs the engine's code with a peer on a shared machine would otherwise run each side's
/// repetitions as one block, and a change of load between the blocks falls on one side of the
/// ratio. The flag, given on the command line, still decides.
inline void InitializeInterleavedBenchmarks(int argc, char** argv)
{
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + argc);
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleaved);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
}
