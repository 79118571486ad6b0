// The procedural materials' benchmarks: the engine core started as the player starts it; every
// file registers its ratios with the reporter.
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"

namespace
{
class ProceduralRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override {}
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<ProceduralRatioReporter>(argc, argv);
}
