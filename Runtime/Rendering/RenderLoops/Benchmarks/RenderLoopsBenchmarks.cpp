// The render loops' benchmark program: its main and its reporter. Each benchmark file of the
// program registers the pairs whose ratio it prints (BenchmarkTimesReporter::RegisterRatio); the
// reporter itself prints the render jobs' scaling: each job count's time against the 1-job time
// divided by the job count (linear scaling), from the wall time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
class RenderLoopsRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const double single = RegisteredTime("BM_ForwardRenderJobsVulkan/1");
        for (const int32_t jobs : {2, 4, 8})
        {
            const std::string name = "BM_ForwardRenderJobsVulkan/" + std::to_string(jobs);
            const double time = RegisteredTime(name);
            if (single > 0.0 && time > 0.0)
                std::printf("ratio %s / (BM_ForwardRenderJobsVulkan/1 / %d, linear scaling, wall time): %.2f\n", name.c_str(), jobs,
                    time / (single / jobs));
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<RenderLoopsRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); });
}
