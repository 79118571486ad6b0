// The per-draw CPU cost of 10,000 draws through the devices, against the raw loops of
// PerDrawBenchmarks.cpp: the scene harness's "drawcost" scene in a child process, with identical
// state, with a new texture per draw and with a new program per draw, on the Vulkan device with
// its vkCmd* entries pointed at no-ops (the device's own cost, against the no-op floor), on the
// Vulkan device recording for lavapipe (against the hand-written loop), and on the GL device on
// llvmpipe with every GL call counted (the peer). Direct threading: the main thread makes the calls that are counted. Each
// reports nanoseconds and API calls per draw (the median of the frames after the first); the
// manual time is one frame's 10,000 draws.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
#ifndef QUELT_GFX_SCENE_PROGRAM
#define QUELT_GFX_SCENE_PROGRAM "QueltGfxScene"
#endif

constexpr int kDrawsPerFrame = 10000;

struct DrawCost
{
    bool ok = false;
    double nanoseconds = 0.0;
    double calls = 0.0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

DrawCost RunDrawCost(const std::string& arguments, bool windowed)
{
    DrawCost cost;
    char folder[] = "/tmp/quelt-drawcost-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return cost;
    const std::string command = std::string(windowed ? "" : "SDL_VIDEODRIVER=offscreen ") + "HOME=" + folder +
                                " XDG_CACHE_HOME=" + folder + " TMPDIR=" + folder + " " + QUELT_GFX_SCENE_PROGRAM +
                                " --scene drawcost --threading direct " + arguments + " --out " + folder + " > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
    {
        const std::string log = std::string(folder) + "/scene.log";
        if (FILE* file = std::fopen(log.c_str(), "r"))
        {
            std::vector<double> nanoseconds, calls;
            char line[1024];
            while (std::fgets(line, sizeof(line), file) != nullptr)
            {
                int frame = 0, draws = 0;
                double ns = 0.0, perDraw = 0.0;
                if (std::sscanf(line, "drawcost: frame %d, %d draws, %lf ns per draw, %lf API calls per draw", &frame, &draws, &ns,
                        &perDraw) == 4)
                {
                    // The first frame makes the pipelines; the later ones are the steady state.
                    if (frame == 0 && arguments.find("--frames") != std::string::npos)
                        continue;
                    nanoseconds.push_back(ns);
                    calls.push_back(perDraw);
                }
            }
            std::fclose(file);
            cost.ok = !nanoseconds.empty();
            cost.nanoseconds = Median(nanoseconds);
            cost.calls = Median(calls);
        }
    }
    std::system((std::string("rm -rf ") + folder).c_str());
    return cost;
}

void BM_DevicePerDraw(benchmark::State& state, const char* arguments, bool vulkan)
{
    if (vulkan && std::getenv("DISPLAY") == nullptr)
    {
        state.SkipWithError("no X server: DISPLAY is not set (run through scripts/with-xserver.sh)");
        return;
    }
    DrawCost cost;
    for (auto _ : state)
    {
        cost = RunDrawCost(arguments, vulkan);
        if (!cost.ok)
        {
            state.SkipWithError("the scene harness did not run the draws");
            return;
        }
        state.SetIterationTime(cost.nanoseconds * kDrawsPerFrame * 1e-9);
    }
    state.counters["ns/draw"] = cost.nanoseconds;
    state.counters["calls/draw"] = cost.calls;
}
} // namespace

BENCHMARK_CAPTURE(BM_DevicePerDraw, VulkanNoOpsSameState, "--device vulkan --frames 5 --vkcmd-noops --draw-variant same", true)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DevicePerDraw, VulkanNoOpsNewTexture, "--device vulkan --frames 5 --vkcmd-noops --draw-variant texture", true)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DevicePerDraw, VulkanNoOpsNewProgram, "--device vulkan --frames 5 --vkcmd-noops --draw-variant program", true)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DevicePerDraw, VulkanLavapipeSameState, "--device vulkan --frames 5 --draw-variant same", true)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DevicePerDraw, VulkanLavapipeNewTexture, "--device vulkan --frames 5 --draw-variant texture", true)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DevicePerDraw, VulkanLavapipeNewProgram, "--device vulkan --frames 5 --draw-variant program", true)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DevicePerDraw, GLCountedSameState, "--device glcore --draw-variant same", false)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DevicePerDraw, GLCountedNewTexture, "--device glcore --draw-variant texture", false)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DevicePerDraw, GLCountedNewProgram, "--device glcore --draw-variant program", false)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
