// The physics game's scene (every body, shape, joint and the trigger; neither the scripts nor the
// walker and the car, which Bullet has no like of) stepped 1,000 times through the player's physics
// manager, against the same bodies, shapes and joints built and stepped with Bullet calls directly.
// Heap allocations per step are counted after the game's own steps.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Physics/Benchmarks/PhysicsBenchmarkAllocations.h"
#include "Runtime/Physics/Benchmarks/PhysicsManagerBenchmarkScene.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Manager/PhysicsModuleService.h"
#include "Tests/PhysicsGame/PhysicsGameBulletPeer.h"
#include "Tests/PhysicsGame/PhysicsGameNativeScene.h"

namespace
{
constexpr int kGameSteps = 1000;

// The physics module as the engine starts it, with the message handlers the mesh collider and the
// bodies need, and its service object, through which the floor's mesh cooks.
struct PlayerGame
{
    PlayerGame()
    {
        CreatePhysicsModuleInterface();
        module = std::make_unique<PhysicsManagerBenchmarkScene>([](MessageHandlerTable&) {
            Collider::InitializeClass();
            MeshCollider::InitializeClass();
            Rigidbody::InitializeClass();
        });
        native = std::make_unique<PhysicsGameNativeScene>(GetPhysicsGameScene(), *module->manager, false);
    }
    ~PlayerGame()
    {
        native.reset();
        module.reset();
        DestroyPhysicsModuleInterface();
    }

    void Step() { native->Step(); }

    std::unique_ptr<PhysicsManagerBenchmarkScene> module;
    std::unique_ptr<PhysicsGameNativeScene> native;
};

// What Bullet needs of the engine's making of the scene (inertias, joint frames), read once.
struct BulletGame
{
    BulletGame()
    {
        {
            PlayerGame player;
            valid = ReadPhysicsGamePeerInputs(*player.native, inertias, joints, error);
        }
        if (valid)
            peer = std::make_unique<PhysicsGameBulletPeer>(GetPhysicsGameScene(), inertias, joints, true);
    }

    void Step() { peer->Step(); }

    bool valid = false;
    std::string error;
    std::vector<btVector3> inertias;
    std::vector<PhysicsGamePeerJoint> joints;
    std::unique_ptr<PhysicsGameBulletPeer> peer;
};

// Warmed up over the game's own steps: every contact and trigger event of the game has happened
// once, so the buffers that grow on a first event have grown (seven allocations in the game's
// steps after its tenth) and the counted steps show what a step allocates from then on.
template<class Game>
void StepGame(benchmark::State& state, Game& game)
{
    for (int i = 0; i < GetPhysicsGameScene().steps; ++i)
        game.Step();
    const PhysicsAllocationCount allocations = CountPhysicsAllocations([&] {
        for (auto _ : state)
            game.Step();
    });
    const double steps = static_cast<double>(state.iterations());
    state.counters["bodies"] = static_cast<double>(GetPhysicsGameScene().bodies.size());
    state.counters["kit allocs/step"] = static_cast<double>(allocations.physics) / steps;
    state.counters["other allocs/step"] = static_cast<double>(allocations.other) / steps;
}

void BM_PhysicsGameSceneThroughThePlayer(benchmark::State& state)
{
    PlayerGame game;
    StepGame(state, game);
}

void BM_PhysicsGameSceneWithBullet(benchmark::State& state)
{
    BulletGame game;
    if (!game.valid)
        return state.SkipWithError(game.error.c_str());
    StepGame(state, game);
}

BENCHMARK(BM_PhysicsGameSceneThroughThePlayer)->Iterations(kGameSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsGameSceneWithBullet)->Iterations(kGameSteps)->Unit(benchmark::kMicrosecond);

class PhysicsGameRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_PhysicsGameSceneThroughThePlayer", Time("BM_PhysicsGameSceneThroughThePlayer/iterations:1000"),
            "BM_PhysicsGameSceneWithBullet", Time("BM_PhysicsGameSceneWithBullet/iterations:1000"));
    }
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<PhysicsGameRatioReporter>(argc, argv);
}
