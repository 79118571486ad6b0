// The scriptable pipeline's benchmark program: its main, with every class registered for the
// cameras and materials the draw benchmarks make. Each benchmark file registers the pairs whose
// ratio it prints (BenchmarkTimesReporter::RegisterRatio).
#include <benchmark/benchmark.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
class RenderPipelineRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override {}
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<RenderPipelineRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); });
}
