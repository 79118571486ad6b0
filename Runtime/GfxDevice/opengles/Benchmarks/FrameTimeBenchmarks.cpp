// Main-thread milliseconds per frame of 20,000 draws with the device driven directly, through the
// threaded client with its worker ("-force-gfx-mt"), and directly over Mesa's own GL marshalling
// thread (mesa_glthread=true), each in a child process of the scene harness ("drawbench" scene),
// which also counts how often the main thread blocked on the worker within the frames. The times
// are reported as the benchmarks' manual times, the waits as a counter; ratios print after the
// table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"

namespace
{
#ifndef QUELT_GFX_SCENE_PROGRAM
#define QUELT_GFX_SCENE_PROGRAM "QueltGfxScene"
#endif

struct FrameTimeRun
{
    bool ok = false;
    double milliseconds = 0.0;
    double waits = 0.0;
};

FrameTimeRun RunDrawBench(const char* environment, const char* threading)
{
    FrameTimeRun result;
    char folder[] = "/tmp/quelt-drawbench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return result;
    const std::string command = std::string("SDL_VIDEODRIVER=offscreen ") + environment + " " + QUELT_GFX_SCENE_PROGRAM +
                                " --device glcore --threading " + threading + " --scene drawbench --out " + folder +
                                " > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
    {
        const std::string log = std::string(folder) + "/scene.log";
        if (FILE* file = std::fopen(log.c_str(), "r"))
        {
            char line[4096];
            while (std::fgets(line, sizeof(line), file) != nullptr)
            {
                double ms = 0.0, waits = 0.0;
                if (std::sscanf(line, "drawbench: main thread %lf ms per frame, %lf blocking waits", &ms, &waits) == 2)
                {
                    result.ok = true;
                    result.milliseconds = ms;
                    result.waits = waits;
                }
            }
            std::fclose(file);
        }
    }
    std::system((std::string("rm -rf ") + folder).c_str());
    return result;
}

void ReportFrameTime(benchmark::State& state, const char* environment, const char* threading)
{
    for (auto _ : state)
    {
        const FrameTimeRun run = RunDrawBench(environment, threading);
        if (!run.ok)
        {
            state.SkipWithError("the drawbench scene did not run");
            return;
        }
        state.SetIterationTime(run.milliseconds / 1000.0);
        state.counters["blockingWaitsIn20Frames"] = run.waits;
    }
}

void BM_MainThreadFrame20000DrawsDirect(benchmark::State& state)
{
    ReportFrameTime(state, "", "direct");
}

void BM_MainThreadFrame20000DrawsThreaded(benchmark::State& state)
{
    ReportFrameTime(state, "", "mt");
}

void BM_MainThreadFrame20000DrawsDirectMesaGLThread(benchmark::State& state)
{
    ReportFrameTime(state, "mesa_glthread=true", "direct");
}

BENCHMARK(BM_MainThreadFrame20000DrawsDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainThreadFrame20000DrawsThreaded)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainThreadFrame20000DrawsDirectMesaGLThread)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
// Ratios go by full run name, which carries the single manually timed iteration.
#define QUELT_FRAME_RUN(name) name "/iterations:1/manual_time"
const bool kThreadedFrameRatio = BenchmarkTimesReporter::RegisterRatio(
    QUELT_FRAME_RUN("BM_MainThreadFrame20000DrawsThreaded"), QUELT_FRAME_RUN("BM_MainThreadFrame20000DrawsDirect"));
const bool kGLThreadFrameRatio = BenchmarkTimesReporter::RegisterRatio(
    QUELT_FRAME_RUN("BM_MainThreadFrame20000DrawsThreaded"), QUELT_FRAME_RUN("BM_MainThreadFrame20000DrawsDirectMesaGLThread"));
const bool kGLThreadDirectRatio = BenchmarkTimesReporter::RegisterRatio(
    QUELT_FRAME_RUN("BM_MainThreadFrame20000DrawsDirectMesaGLThread"), QUELT_FRAME_RUN("BM_MainThreadFrame20000DrawsDirect"));
#undef QUELT_FRAME_RUN
} // namespace
