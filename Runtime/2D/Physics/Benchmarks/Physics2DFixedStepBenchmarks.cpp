// The engine's fixed step of 2D physics against the bare solver step of the same world, in the
// same run, one thread: 1000 boxes that never sleep resting side by side on a ground collider,
// the engine's step with its contact reporting on (a playing world: every touching pair's stay is
// processed and sent), the solver's step of a world built from the same bodies and shapes through
// its own interface. Both as the solver benchmarks time them: the median of 1000 steps after 100
// warm-up steps. The ratio is the engine's overhead (Transform synchronisation, pose write-back,
// contact processing); the aim is 1.3 at most.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Benchmarks/SolverStepTiming.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/TestSupport/SolverScene.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr int kBoxes = 1000;
constexpr float kSpacing = 1.5f;
// A unit box with the solver's skin of 0.01 rests its skin's depth less the allowed penetration
// above the ground's top (0.5).
constexpr float kRestY = 1.015f;
constexpr float kGroundHalfWidth = 0.5f * kSpacing * kBoxes + 2.0f;

float BoxX(int i)
{
    return (float(i) - 0.5f * float(kBoxes - 1)) * kSpacing;
}

// The solver's copy of the scene: the ground a static box, each box a dynamic one that never
// sleeps, density 1 (the rigid bodies' mass of 1) and the default material's friction 0.4.
// Both sides must time the same world: the touching pairs and the moving bodies after the steps.
void CountWorld(benchmark::State& state, const solver2d::b2PhysicsWorld& world)
{
    int32_t touching = 0;
    for (solver2d::b2PairContact* contact = world.GetContactList(); contact != nullptr; contact = contact->m_Next)
        touching += contact->IsTouching() ? 1 : 0;
    int32_t moving = 0;
    for (solver2d::b2Body* body = world.GetBodyList(); body != nullptr; body = body->m_Next)
        moving += body->IsMoving() ? 1 : 0;
    state.counters["touching_pairs"] = double(touching);
    state.counters["awake_bodies"] = double(moving);
}

std::string BareSceneText()
{
    std::string text = "gravity 0 -9.81\nbody static 0 0\nbox " + std::to_string(kGroundHalfWidth) + " 0.5 1 0.4 0\n";
    for (int i = 0; i < kBoxes; ++i)
        text += "body dynamic " + std::to_string(BoxX(i)) + " " + std::to_string(kRestY) + " 0 awake\nbox 0.5 0.5 1 0.4 0\n";
    return text;
}

void BM_FixedStepOf1000BoxesEngine(benchmark::State& state)
{
    for (auto _ : state)
    {
        Physics2DTestScope scope;
        SetWorldPlaying(true);
        GameObject& ground = *scope.MakeNode("Ground");
        ground.GetTransform()->SetLocalScale(Vector3f(2.0f * kGroundHalfWidth, 1.0f, 1.0f));
        scope.Add<BoxCollider2D>(ground);
        for (int i = 0; i < kBoxes; ++i)
        {
            GameObject& box = *scope.MakeNode("Box");
            box.GetTransform()->SetPosition(Vector3f(BoxX(i), kRestY, 0.0f));
            scope.Add<Rigidbody2D>(box)->SetSleepMode(Rigidbody2D::kNeverSleep);
            scope.Add<BoxCollider2D>(box);
        }
        Physics2DManager& manager = scope.Manager();
        const float step = scope.FixedStep();
        const double median = solver2d::TimeSteps([&] { manager.Simulate(step); });
        state.SetIterationTime(median / 1000.0);
        CountWorld(state, *manager.GetWorld());
        SetWorldPlaying(false);
    }
}

void BM_FixedStepOf1000BoxesBareSolver(benchmark::State& state)
{
    for (auto _ : state)
    {
        solver2d::SolverSceneWorld solver(solver2d::ParseBenchScene(BareSceneText()));
        const double median = solver2d::TimeSteps([&] { solver.Step(solver2d::kBenchStep, 8, 3); });
        state.SetIterationTime(median / 1000.0);
        CountWorld(state, *solver.world);
    }
}

BENCHMARK(BM_FixedStepOf1000BoxesEngine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedStepOf1000BoxesBareSolver)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
const bool s_FixedStepRatio = BenchmarkTimesReporter::RegisterRatio("BM_FixedStepOf1000BoxesEngine", "BM_FixedStepOf1000BoxesBareSolver");
} // namespace
