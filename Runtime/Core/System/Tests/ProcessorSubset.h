#pragma once
// Test helper: runs a function on a thread whose affinity mask holds only some of the caller's
// processors, the way a program started under taskset or in a narrow CPU set sees the machine.
// Threads that the function starts inherit the narrow mask.
//
//     ASSERT_TRUE(RunOnProcessorSubset(2, [] { EXPECT_EQ(2, GetUsableProcessorCount()); }));
#include <sched.h>

#include <thread>

/// The number of processors in the calling thread's mask (0 when it cannot be read).
inline int CountCallerProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
}

/// Runs `function` on a new thread limited to the first `processors` processors of the caller's
/// mask and joins it. False, with nothing run, when the caller's mask holds fewer processors or
/// the narrow mask cannot be set.
template<typename Function>
bool RunOnProcessorSubset(int processors, Function function)
{
    cpu_set_t callerSet;
    CPU_ZERO(&callerSet);
    if (sched_getaffinity(0, sizeof(callerSet), &callerSet) != 0 || CPU_COUNT(&callerSet) < processors)
        return false;
    cpu_set_t subset;
    CPU_ZERO(&subset);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
    {
        if (CPU_ISSET(cpu, &callerSet))
        {
            CPU_SET(cpu, &subset);
            ++taken;
        }
    }
    bool applied = false;
    std::thread thread([&] {
        applied = sched_setaffinity(0, sizeof(subset), &subset) == 0;
        if (applied)
            function();
    });
    thread.join();
    return applied;
}
