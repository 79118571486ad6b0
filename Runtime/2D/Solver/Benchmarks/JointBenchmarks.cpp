// The engine's joints against the peer's, in the same run: a 100-link revolute chain hanging from a
// static body, and 200 bodies each held to a static body by a weld, a wheel and a prismatic joint.
// The bodies never sleep, so every timed step solves every joint; both solvers step with continuous
// collision off (no bullets), 8 velocity and 3 position iterations.
#include <string>

#include "Runtime/2D/Solver/Benchmarks/SolverStepTiming.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"

namespace solver2d
{
namespace
{
// Links of 0.5 x 0.1 laid out horizontally from the pivot, so the chain swings down and keeps moving.
std::string RevoluteChainScene()
{
    std::string text = "gravity 0 -9.81\nbody static 0 0\n";
    for (int32_t i = 0; i < 100; ++i)
    {
        text += "body dynamic " + std::to_string(0.25f + 0.5f * static_cast<float>(i)) + " 0 0 awake\nbox 0.25 0.05\n";
        text += "joint revolute " + std::to_string(i) + " " + std::to_string(i + 1) + " "
            + std::to_string(0.5f * static_cast<float>(i)) + " 0\n";
    }
    return text;
}

// Each box is held at its centre to the static body 0 by all three joints, far from its neighbours.
std::string HeldBoxesScene()
{
    std::string text = "gravity 0 -9.81\nbody static 0 0\n";
    for (int32_t i = 1; i <= 200; ++i)
    {
        std::string x = std::to_string(2.0f * static_cast<float>(i));
        std::string body = std::to_string(i);
        text += "body dynamic " + x + " 5 0 awake\nbox 0.5 0.5\n";
        text += "joint weld 0 " + body + " " + x + " 5\n";
        text += "joint wheel 0 " + body + " " + x + " 5 0 1\n";
        text += "joint prismatic 0 " + body + " " + x + " 5 1 0\n";
    }
    return text;
}

void BM_RevoluteChainEngine(benchmark::State& state)
{
    RunEngineScene(state, ParseBenchScene(RevoluteChainScene()));
}
void BM_RevoluteChainPeer(benchmark::State& state)
{
    RunPeerScene(state, ParseBenchScene(RevoluteChainScene()), false);
}
void BM_HeldBoxesEngine(benchmark::State& state)
{
    RunEngineScene(state, ParseBenchScene(HeldBoxesScene()));
}
void BM_HeldBoxesPeer(benchmark::State& state)
{
    RunPeerScene(state, ParseBenchScene(HeldBoxesScene()), false);
}
BENCHMARK(BM_RevoluteChainEngine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RevoluteChainPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldBoxesEngine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldBoxesPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

const bool kChainRatio = BenchmarkTimesReporter::RegisterRatio("BM_RevoluteChainEngine", "BM_RevoluteChainPeer");
const bool kHeldRatio = BenchmarkTimesReporter::RegisterRatio("BM_HeldBoxesEngine", "BM_HeldBoxesPeer");
} // namespace
} // namespace solver2d
