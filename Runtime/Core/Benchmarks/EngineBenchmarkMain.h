#pragma once
// The benchmark programs that time engine code start the engine core first, as the player does:
// the command line, the main thread's allocators and the start-up functions (the name table, the
// registries, the global states). Header only, as the reporter: benchmark programs are the only
// users.
#include <benchmark/benchmark.h>

#include "Runtime/Core/Benchmarks/BenchmarkShutdown.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

/// A benchmark program's main: starts the engine core, calls afterStartup when given (the class
/// registration a program needs), runs the benchmarks interleaved with a Reporter and shuts the
/// benchmark library down after the program's shutdown steps. Returns the program's exit code.
template <class Reporter>
int RunEngineBenchmarks(int argc, char** argv, void (*afterStartup)() = nullptr)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    if (afterStartup != nullptr)
        afterStartup();
    InitializeInterleavedBenchmarks(argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    RunBenchmarkShutdownSteps();
    benchmark::Shutdown();
    return 0;
}
