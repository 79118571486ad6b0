#pragma once
// The main of a benchmark program whose benchmarks draw on an offscreen GL context: the engine
// core starts as the player starts it, the context opens (its benchmarks are skipped, with a note,
// where it does not), and the program ends by _exit once the shutdown steps ran, keeping the GL
// device: its teardown would take the context it runs on with it. Header only, as the reporter:
// benchmark programs are the only users.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>

#include <unistd.h>

#include "Runtime/Core/Benchmarks/BenchmarkShutdown.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLOffscreenContext.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

/// Starts the engine core, calls afterStartup (the class registration the program needs), sets
/// hasGL to whether the core 4.5 context opened (naming `skipped`, the benchmarks left out, when
/// it did not), runs the benchmarks with a Reporter, then the shutdown steps and beforeExit when
/// given, and exits 0.
template <class Reporter>
[[noreturn]] void RunGLBenchmarks(int argc, char** argv, void (*afterStartup)(), bool& hasGL, const char* skipped,
    void (*beforeExit)() = nullptr)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    afterStartup();
    benchmark::Initialize(&argc, argv);
    GLOffscreenContext context;
    hasGL = context.Open(kGLContextLevelCore45, false);
    if (!hasGL)
        std::fprintf(stderr, "No offscreen GL context: the %s benchmarks are skipped\n", skipped);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    RunBenchmarkShutdownSteps();
    benchmark::Shutdown();
    if (beforeExit != nullptr)
        beforeExit();
    std::cout.flush();
    std::fflush(nullptr);
    _exit(0);
}
