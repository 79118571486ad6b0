// The ambient probe of a skybox (RenderSkyboxToAmbientProbe, what the render settings' ambient
// update runs for a skybox) in milliseconds on the GL device on llvmpipe, against what bounds it
// on the same device: six clears and 64 x 64 read-backs of a half-float target into float pixels.
// Both are timed in one child process of the scene harness ("ambient-probe-bench" scene: the
// fixture's one-pass white skybox in linear space, medians of 21 runs) and reported as the
// benchmarks' manual times; the ratio prints after the table.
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

struct AmbientProbeBenchTimes
{
    bool ok = false;
    double probe = 0.0;
    double readbacks = 0.0;
};

// One harness run serves both benchmarks.
const AmbientProbeBenchTimes& GetAmbientProbeBenchTimes()
{
    static const AmbientProbeBenchTimes times = [] {
        AmbientProbeBenchTimes result;
        char folder[] = "/tmp/quelt-ambient-probe-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return result;
        const std::string command = std::string("SDL_VIDEODRIVER=offscreen ") + QUELT_GFX_SCENE_PROGRAM +
                                    " --device glcore --scene ambient-probe-bench --out " + folder + " > /dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
        {
            const std::string log = std::string(folder) + "/scene.log";
            if (FILE* file = std::fopen(log.c_str(), "r"))
            {
                char line[4096];
                while (std::fgets(line, sizeof(line), file) != nullptr)
                {
                    double probe = 0.0, readbacks = 0.0;
                    if (std::sscanf(line, "ambient-probe-bench: probe %lf ms, six read-backs %lf ms (all computed and read)", &probe,
                            &readbacks) == 2)
                    {
                        result.ok = true;
                        result.probe = probe;
                        result.readbacks = readbacks;
                    }
                }
                std::fclose(file);
            }
        }
        std::system((std::string("rm -rf ") + folder).c_str());
        return result;
    }();
    return times;
}

void ReportAmbientProbeTime(benchmark::State& state, double milliseconds)
{
    if (!GetAmbientProbeBenchTimes().ok)
    {
        state.SkipWithError("the ambient-probe-bench scene did not run (QueltGfxScene, an offscreen GL context)");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(milliseconds / 1000.0);
}

void BM_RenderSkyboxToAmbientProbe(benchmark::State& state)
{
    ReportAmbientProbeTime(state, GetAmbientProbeBenchTimes().probe);
}

void BM_SixRawFaceReadbacks(benchmark::State& state)
{
    ReportAmbientProbeTime(state, GetAmbientProbeBenchTimes().readbacks);
}
} // namespace

BENCHMARK(BM_RenderSkyboxToAmbientProbe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SixRawFaceReadbacks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

namespace
{
const bool s_AmbientProbeRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_RenderSkyboxToAmbientProbe/iterations:1/manual_time", "BM_SixRawFaceReadbacks/iterations:1/manual_time");
}
