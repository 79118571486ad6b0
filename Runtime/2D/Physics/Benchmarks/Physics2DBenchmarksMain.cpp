// The 2D physics benchmark program: the engine core started as the player starts it, then every
// benchmark of this folder, and the ratios each file registers printed after the table.
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"

namespace
{
class Physics2DRatioReporter : public BenchmarkTimesReporter
{
protected:
    // Every pair is registered beside its benchmarks.
    void PrintRatios() override {}
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<Physics2DRatioReporter>(argc, argv);
}
