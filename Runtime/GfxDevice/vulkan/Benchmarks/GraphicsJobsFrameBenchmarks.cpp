// Frames of the Vulkan device with native graphics jobs on against off: the scene harness draws
// the clear-triangle scene for a run of frames into a window of the test X server, in a child
// process per mode, and reports the CPU time per frame of the thread that drives the device (the
// main thread, or the "QueltGfxDeviceWorker" behind the recording client when jobs are off and
// the threading is mt) and of the "Vulkan Submission Thread" apart from the rasteriser's threads
// (llvmpipe-N), whose time says nothing about hardware and is shown for scale only. The manual
// time of each benchmark is the device and submission threads' CPU time per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
#ifndef QUELT_GFX_SCENE_PROGRAM
#define QUELT_GFX_SCENE_PROGRAM "QueltGfxScene"
#endif

constexpr int kFrames = 200;

struct ThreadTimes
{
    bool ok = false;
    double device = 0.0;
    double submission = 0.0;
    double raster = 0.0;
};

// The milliseconds of every "[name:12.3ms]" entry of the harness's thread line whose name starts
// with the prefix (a trailing '*' marks the main thread).
double SumThreadTimes(const std::string& line, const std::string& prefix)
{
    double sum = 0.0;
    for (size_t at = line.find('['); at != std::string::npos; at = line.find('[', at + 1))
    {
        const size_t colon = line.find(':', at);
        if (colon == std::string::npos)
            break;
        if (line.compare(at + 1, prefix.size(), prefix) == 0)
            sum += std::atof(line.c_str() + colon + 1);
    }
    return sum;
}

ThreadTimes RunFrames(const char* arguments)
{
    ThreadTimes times;
    char folder[] = "/tmp/quelt-vulkan-frames-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return times;
    const std::string command = std::string("HOME=") + folder + " XDG_CACHE_HOME=" + folder + " TMPDIR=" + folder + " " +
                                QUELT_GFX_SCENE_PROGRAM + " --device vulkan --scene clear-triangle --frames " +
                                std::to_string(kFrames) + " " + arguments + " --out " + folder + " > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
    {
        const std::string log = std::string(folder) + "/scene.log";
        if (FILE* file = std::fopen(log.c_str(), "r"))
        {
            // The threads' times after the frames less those before them: start-up, the reference
            // and the teardown are left out.
            char buffer[16384];
            bool before = false;
            while (std::fgets(buffer, sizeof(buffer), file) != nullptr)
            {
                const std::string line = buffer;
                const bool first = line.rfind("QueltGfxScene: threads before the frames ", 0) == 0;
                if (!first && line.rfind("QueltGfxScene: threads after the frames ", 0) != 0)
                    continue;
                const double sign = first ? -1.0 : 1.0;
                times.device += sign * (SumThreadTimes(line, "QueltGfxScene*") + SumThreadTimes(line, "QueltGfxDeviceW"));
                times.submission += sign * SumThreadTimes(line, "Vulkan Submissi");
                times.raster += sign * SumThreadTimes(line, "llvmpipe-");
                before |= first;
                times.ok = before && !first;
            }
            std::fclose(file);
        }
    }
    std::system((std::string("rm -rf ") + folder).c_str());
    return times;
}

void BM_VulkanFramesGraphicsJobs(benchmark::State& state, const char* arguments)
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        state.SkipWithError("no X server: DISPLAY is not set (run through scripts/with-xserver.sh)");
        return;
    }
    ThreadTimes last;
    for (auto _ : state)
    {
        last = RunFrames(arguments);
        if (!last.ok)
        {
            state.SkipWithError("the scene harness did not run the frames");
            return;
        }
        state.SetIterationTime((last.device + last.submission) / 1000.0 / kFrames);
    }
    state.counters["device ms/frame"] = last.device / kFrames;
    state.counters["submission ms/frame"] = last.submission / kFrames;
    state.counters["raster ms/frame"] = last.raster / kFrames;
}
} // namespace

BENCHMARK_CAPTURE(BM_VulkanFramesGraphicsJobs, JobsOff, "--jobs off --threading direct")
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VulkanFramesGraphicsJobs, JobsOffWorker, "--jobs off --threading mt")
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VulkanFramesGraphicsJobs, JobsNative, "--jobs native")
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
