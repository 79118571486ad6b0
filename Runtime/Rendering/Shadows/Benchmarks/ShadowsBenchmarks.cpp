// The shadows' benchmark program: its main and its reporter. Each benchmark file of the program
// registers the pairs whose ratio it prints (BenchmarkTimesReporter::RegisterRatio).
#include <benchmark/benchmark.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
class ShadowsRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override {}
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<ShadowsRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); });
}
