// The engine's 2D solver against the independent peer solver, in the same run, one thread, each
// scene built through each solver's own interface from one scene text: ms per step as the median
// of 1000 steps after 100 warm-up steps, and the ray casts and box queries of a 1000-fixture world.
// The engine's continuous phase serves bullets only, so the peer steps the first two scenes with
// its continuous collision off and the bullet scene with it on (its bodies flagged as bullets).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/2D/Solver/Benchmarks/SolverStepTiming.h"
#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"
#include "Runtime/2D/Solver/TestSupport/SolverScene.h"
#include "Runtime/2D/Solver/TestSupport/TestBodyOwner.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"

namespace solver2d
{
namespace
{
// The static ground has to stay the first body: PrintPyramidFacts skips peer body 0 when it looks
// for bodies that are still awake.
const char* const kPyramidScene = R"(
body static 0 0
box 40 0.5
pyramid 20 0.5 0 0.5 1 0.6
)";

const char* const kPyramid10Scene = R"(
body static 0 0
box 40 0.5
pyramid 10 0.5 0 0.5 1 0.6
)";

// The loop's corners (-15, 0), (15, 0), (15, 60) and (-15, 60) close into a container 30 wide and
// 60 high that holds the circles.
const char* const kCirclesScene = R"(
body static 0 0
chain loop 0.6 -15 0 15 0 15 60 -15 60
circles 1000 40 0.25 -12 1 0.6 1 0.6
)";

// Bodies start at y = 5 and fall at 150 units per second towards a stack of thin edges, the case
// where a fast body could pass through a shape between two steps.
std::string BulletScene()
{
    std::string text = "gravity 0 -9.81\nbody static 0 0\n";
    for (int32_t i = 0; i < 8; ++i)
    {
        // Eight edges, 2 apart, from y = -1 for i = 0 down to y = -15 for i = 7, all on the static
        // body.
        float y = -1.0f - 2.0f * static_cast<float>(i);
        text += "edge -50 " + std::to_string(y) + " 50 " + std::to_string(y) + " 0.6\n";
    }
    for (int32_t i = 0; i < 200; ++i)
    {
        // x runs from -40 to 39.6 in steps of 0.4, so every body starts above the edges, which
        // span -50 to 50.
        text += "body dynamic " + std::to_string(-40.0f + 0.4f * static_cast<float>(i)) + " 5 0 bullet\n";
        text += "velocity 0 -150\ncircle 0.1 0 0 1 0.6\n";
    }
    return text;
}

void BM_PyramidEngine(benchmark::State& state)
{
    RunEngineScene(state, ParseBenchScene(kPyramidScene));
}
void BM_PyramidPeer(benchmark::State& state)
{
    // The last argument is the peer's continuous collision switch.
    RunPeerScene(state, ParseBenchScene(kPyramidScene), false);
}
void BM_CirclesInChainBoxEngine(benchmark::State& state)
{
    RunEngineScene(state, ParseBenchScene(kCirclesScene));
}
void BM_CirclesInChainBoxPeer(benchmark::State& state)
{
    RunPeerScene(state, ParseBenchScene(kCirclesScene), false);
}
void BM_BulletsEngine(benchmark::State& state)
{
    RunEngineScene(state, ParseBenchScene(BulletScene()));
}
void BM_BulletsPeer(benchmark::State& state)
{
    RunPeerScene(state, ParseBenchScene(BulletScene()), true);
}
// Manual time makes the library report the time the run sets itself, not that of the whole loop
// body with its warm-up. One iteration is enough because a single run already takes many steps.
BENCHMARK(BM_PyramidEngine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PyramidPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclesInChainBoxEngine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclesInChainBoxPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletsEngine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletsPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A 1000-fixture world of boxes and circles on a 40 x 25 grid, at rest.
std::string QueryScene()
{
    std::string text = "gravity 0 0\n";
    for (int32_t i = 0; i < 1000; ++i)
    {
        // The column is i % 40 and the row i / 40, so i = 41 lands at (1.5, 1.5) as a circle. The
        // grid spans 58.5 by 36. As 40 is even, a column holds one shape kind throughout.
        float x = static_cast<float>(i % 40) * 1.5f;
        float y = static_cast<float>(i / 40) * 1.5f;
        text += "body static " + std::to_string(x) + " " + std::to_string(y) + "\n";
        text += (i & 1) ? "circle 0.4\n" : "box 0.4 0.3\n";
    }
    return text;
}

// The same pseudo-random rays and boxes for both solvers.
struct QuerySet
{
    QuerySet()
    {
        // The fixed seed gives the same set in every run, which keeps times comparable between
        // runs as well as between solvers.
        uint32_t seed = 12345u;
        auto next = [&seed] {
            // Unsigned arithmetic wraps by definition, so the sequence does not depend on the
            // platform. The shift drops the low 8 bits, the least random ones of such a generator,
            // and leaves 24 bits that a float holds exactly. Dividing by 2^24 gives a value from 0
            // up to but not including 1.
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int32_t i = 0; i < 10000; ++i)
        {
            // The factors 60 and 38 cover the whole grid of QueryScene with a small margin. Braced
            // initializers are evaluated left to right, so the order of the draws is fixed.
            float values[4] = {next() * 60.0f, next() * 38.0f, next() * 60.0f, next() * 38.0f};
            rays.push_back({values[0], values[1], values[2], values[3]});
            // Width and height lie between 0.5 and 3.5, and the box is stored as its lower and
            // upper corners. For example x = 10 and w = 2 give a = 10 and c = 12.
            float x = next() * 60.0f, y = next() * 38.0f, w = 0.5f + next() * 3.0f, h = 0.5f + next() * 3.0f;
            boxes.push_back({x, y, x + w, y + h});
        }
    }
    struct Four
    {
        float a, b, c, d;
    };
    std::vector<Four> rays;
    std::vector<Four> boxes;
};

const QuerySet& Queries()
{
    // Built on the first call and shared by all four query benchmarks.
    static const QuerySet queries;
    return queries;
}

// Keeps the fraction along the ray of the nearest hit; a ray that hits nothing keeps 1, its full
// length.
class ClosestRay final : public b2RayCastReceiver
{
public:
    float ReportHit(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        // Returning the fraction cuts the ray at this hit, as in Box2D's ray callbacks. Later
        // reports can then only be nearer, so a plain overwrite is enough and no minimum is taken.
        closest = fraction;
        return fraction;
    }
    float closest = 1.0f;
};

class CountFixtures final : public b2FixtureQueryReceiver
{
public:
    bool ReportFixture(b2Fixture*) override
    {
        ++count;
        // True asks the query to go on; false would end it at the first fixture and spoil the
        // count.
        return true;
    }
    int32_t count = 0;
};

void BM_RayCastsEngine(benchmark::State& state)
{
    SolverSceneWorld solver(ParseBenchScene(QueryScene()));
    // One step before the timed loop keeps the work of a first step out of the query times. The
    // bodies are static, so they stay where the scene put them.
    solver.Step(kBenchStep, 8, 3);
    for (auto _ : state)
    {
        // One iteration covers all 10000 rays, so the reported time is for the whole set. The sum
        // goes to DoNotOptimize so that the compiler cannot drop the casts as unused.
        float sum = 0.0f;
        for (const auto& ray : Queries().rays)
        {
            ClosestRay receiver;
            solver.world->CastRay(&receiver, {ray.a, ray.b}, {ray.c, ray.d});
            sum += receiver.closest;
        }
        benchmark::DoNotOptimize(sum);
    }
}
void BM_RayCastsPeer(benchmark::State& state)
{
    Scene scene = ParseBenchScene(QueryScene());
    solverpeer::PeerWorld peer(0.0f, 0.0f);
    BuildPeerScene(scene, &peer);
    peer.Step(kBenchStep, 8, 3);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const auto& ray : Queries().rays)
        {
            // Starts at 1, the same value ClosestRay starts from.
            float fraction = 1.0f;
            peer.RayCastClosest(ray.a, ray.b, ray.c, ray.d, &fraction);
            sum += fraction;
        }
        benchmark::DoNotOptimize(sum);
    }
}
void BM_BoxQueriesEngine(benchmark::State& state)
{
    SolverSceneWorld solver(ParseBenchScene(QueryScene()));
    solver.Step(kBenchStep, 8, 3);
    for (auto _ : state)
    {
        int32_t total = 0;
        for (const auto& box : Queries().boxes)
        {
            CountFixtures receiver;
            solver.world->QueryBounds(&receiver, {{box.a, box.b}, {box.c, box.d}});
            total += receiver.count;
        }
        benchmark::DoNotOptimize(total);
    }
}
void BM_BoxQueriesPeer(benchmark::State& state)
{
    Scene scene = ParseBenchScene(QueryScene());
    solverpeer::PeerWorld peer(0.0f, 0.0f);
    BuildPeerScene(scene, &peer);
    peer.Step(kBenchStep, 8, 3);
    for (auto _ : state)
    {
        int32_t total = 0;
        for (const auto& box : Queries().boxes)
            total += peer.QueryBoxCount(box.a, box.b, box.c, box.d);
        benchmark::DoNotOptimize(total);
    }
}
// No manual time here: the library times the loop and picks the iteration count itself, repeats
// that five times and reports only the aggregates.
BENCHMARK(BM_RayCastsEngine)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RayCastsPeer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BoxQueriesEngine)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BoxQueriesPeer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Largest distance that a dynamic body has moved from its place in the scene, or 0 if there is
// none. An offset of (0.03, -0.04) counts as 0.05, so settling and sliding both add to it.
// positions must be in the order of scene.bodies and at least as long, because both are read with
// the same index.
float PyramidDrift(const Scene& scene, const std::vector<b2Vec2>& positions)
{
    float drift = 0.0f;
    for (size_t i = 0; i < scene.bodies.size(); ++i)
    {
        if (scene.bodies[i].type != kDynamicBody)
            continue;
        float dx = positions[i].x - scene.bodies[i].x;
        float dy = positions[i].y - scene.bodies[i].y;
        drift = std::max(drift, std::sqrt(dx * dx + dy * dy));
    }
    return drift;
}

// Facts beside the times: steps until the 20-row pyramid sleeps and its drift then, for both
// solvers; the 10-row pyramid's heap allocations per step after warm-up; the 20-row one's spill.
void PrintPyramidFacts()
{
    // Both solvers start from this one parsed scene, so their drifts are measured from the same
    // places. Each block below destroys its world before the next one is built.
    Scene scene = ParseBenchScene(kPyramidScene);
    {
        SolverSceneWorld solver(scene);
        int32_t steps = 0;
        bool asleep = false;
        // The increment still runs after the step that finds everything asleep, so steps counts
        // that step too: sleep found with steps at 299 ends the loop at 300. A pyramid that stays
        // awake stops it at 5000.
        for (; steps < 5000 && !asleep; ++steps)
        {
            solver.Step(kBenchStep, 8, 3);
            asleep = true;
            // One awake dynamic body is enough to clear the flag. Static bodies are left out by
            // their type.
            for (const b2Body* body : solver.bodies)
                asleep = asleep && !(body->m_Type == kDynamicBody && body->IsAwake());
        }
        std::vector<b2Vec2> positions;
        for (const b2Body* body : solver.bodies)
            positions.push_back(body->m_Pose.position);
        long long spilled = static_cast<long long>(solver.world->GetScratchStack().GetSpilledBytes());
        // The spill belongs to this run alone, as the world is new. The per-step figure is an
        // integer division, so 1000 bytes over 300 steps print as 3.
        std::printf("pyramid of 20 rows, engine: asleep after %d steps, stack drift %.4f, scratch spill %lld bytes "
                    "(%lld per step until asleep)\n",
            steps, static_cast<double>(PyramidDrift(scene, positions)), spilled, spilled / (steps > 0 ? steps : 1));
    }
    {
        solverpeer::PeerWorld peer(scene.gravityX, scene.gravityY);
        peer.SetContinuous(false);
        BuildPeerScene(scene, &peer);
        int32_t steps = 0;
        bool asleep = false;
        for (; steps < 5000 && !asleep; ++steps)
        {
            peer.Step(kBenchStep, 8, 3);
            asleep = true;
            // Starts at 1 because body 0 is the static ground, and this loop has no type check to
            // leave it out.
            for (int32_t i = 1; i < peer.GetBodyCount(); ++i)
                asleep = asleep && !peer.IsAwake(i);
        }
        std::vector<b2Vec2> positions;
        for (int32_t i = 0; i < peer.GetBodyCount(); ++i)
        {
            float x, y, angle;
            peer.GetPose(i, &x, &y, &angle);
            positions.push_back({x, y});
        }
        std::printf("pyramid of 20 rows, peer: asleep after %d steps, stack drift %.4f\n", steps,
            static_cast<double>(PyramidDrift(scene, positions)));
    }
    {
        SolverSceneWorld solver(ParseBenchScene(kPyramid10Scene));
        int64_t allocations = 0;
        // The count comes back through the pointer and is divided by the number of timed steps, so
        // 500 allocations over 1000 steps print as 0.500.
        TimeSteps([&] { solver.Step(kBenchStep, 8, 3); }, &allocations);
        std::printf("pyramid of 10 rows, engine: %.3f Physics2D heap allocations per step after warm-up\n",
            static_cast<double>(allocations) / kTimedSteps);
    }
}

class SolverRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        // Benchmarks are looked up by these strings, so renaming a function above means renaming
        // it here too. The joint benchmarks register their own pairs through RegisterRatio.
        const char* pairs[][2] = {{"BM_PyramidEngine", "BM_PyramidPeer"},
            {"BM_CirclesInChainBoxEngine", "BM_CirclesInChainBoxPeer"}, {"BM_BulletsEngine", "BM_BulletsPeer"},
            {"BM_RayCastsEngine", "BM_RayCastsPeer"}, {"BM_BoxQueriesEngine", "BM_BoxQueriesPeer"}};
        for (const auto& pair : pairs)
            PrintRatio(pair[0], RegisteredTime(pair[0]), pair[1], RegisteredTime(pair[1]));
        // Steps fresh pyramid worlds after the ratios are printed, so none of this work enters a
        // reported time.
        PrintPyramidFacts();
    }
};
} // namespace
} // namespace solver2d

// Runs the registered benchmarks and sends their results to SolverRatioReporter in place of the
// library's default reporter. Initialize comes first because it reads the library's own flags,
// such as the filter. The exit code is 0 whatever the ratios are.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    solver2d::SolverRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
