#pragma once
// The steps a benchmark program takes before its main returns: the teardown of what its
// benchmarks keep until the end (a device, its driver's threads and objects). Exit runs the exit
// list and the destructors of statics together, newest first, so an exit handler registered when a
// device was made runs only after the statics that the device's driver and layers made later while
// the benchmarks ran (their compilers' tables among them) are gone, and the device's last work then
// runs on freed memory. These steps run while every static is still alive. Header only, as the
// reporter: benchmark programs are the only users.
#include <vector>

using BenchmarkShutdownStep = void (*)();

namespace benchmarkshutdown
{
inline std::vector<BenchmarkShutdownStep>& Steps()
{
    // Never destroyed itself: a step may still be added while statics are destroyed.
    static std::vector<BenchmarkShutdownStep>* steps = new std::vector<BenchmarkShutdownStep>();
    return *steps;
}
} // namespace benchmarkshutdown

/// Adds a step to the program's shutdown; the steps run newest first, as the exit list would.
inline void AddBenchmarkShutdownStep(BenchmarkShutdownStep step)
{
    benchmarkshutdown::Steps().push_back(step);
}

/// Runs the steps, newest first, each once: a step added while they run runs before the older
/// ones, and a later call runs only the steps added since.
inline void RunBenchmarkShutdownSteps()
{
    std::vector<BenchmarkShutdownStep>& steps = benchmarkshutdown::Steps();
    while (!steps.empty())
    {
        const BenchmarkShutdownStep step = steps.back();
        steps.pop_back();
        step();
    }
}
