// SyncTransforms of 10,000 rigid bodies with 1 % of their Transforms changed since the last
// synchronisation, with the transform-change collectors on 0, 1, 3 and 7 workers, against a loop
// that reads the world poses of the same changed Transforms. Only the synchronisation and the
// loop are timed (the Transform changes before each are not). The ratio is what finding the
// changes and placing the solver bodies cost over reading the poses; the aim is 2 at most.
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr int32_t kSyncBodies = 10000;
constexpr int32_t kSyncChanged = kSyncBodies / 100;

struct SyncScene
{
    explicit SyncScene(int32_t workers) : m_Workers(workers)
    {
        if (workers > 0)
            CreateJobQueue("Physics2D Sync Benchmark", "Worker Thread", workers);
        scope = new Physics2DTestScope();
        transforms.reserve(kSyncBodies);
        for (int32_t i = 0; i < kSyncBodies; ++i)
        {
            GameObject& node = *scope->MakeNode("Body");
            node.GetTransform()->SetPosition(Vector3f(float(i % 100), float(i / 100), 0.0f));
            scope->Add<Rigidbody2D>(node)->SetBodyType(Rigidbody2D::kKinematic, false);
            transforms.push_back(node.GetTransform());
        }
        scope->Manager().SyncTransforms();
    }
    ~SyncScene()
    {
        delete scope;
        if (m_Workers > 0)
            DestroyJobQueue();
    }
    /// Moves the next 1 % of the Transforms (a different slice each round, spread over the scene).
    void ChangeSlice(int32_t round)
    {
        const float offset = float(round % 7) * 0.25f + 0.25f;
        for (int32_t i = 0; i < kSyncChanged; ++i)
        {
            const int32_t index = (i * 100 + round) % kSyncBodies;
            transforms[size_t(index)]->SetPosition(Vector3f(float(index % 100) + offset, float(index / 100), 0.0f));
        }
    }

    Physics2DTestScope* scope = nullptr;
    std::vector<Transform*> transforms;
    int32_t m_Workers;
};

template<class Timed>
void RunRounds(benchmark::State& state, SyncScene& scene, Timed&& timed)
{
    int32_t round = 0;
    for (auto _ : state)
    {
        scene.ChangeSlice(round);
        const auto start = std::chrono::steady_clock::now();
        timed(round);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        ++round;
    }
}

void BM_SyncTransformsOf10000BodiesEngine(benchmark::State& state)
{
    SyncScene scene(int32_t(state.range(0)));
    Physics2DManager& manager = scene.scope->Manager();
    RunRounds(state, scene, [&](int32_t) { manager.SyncTransforms(); });
}

void BM_SyncTransformsOf10000BodiesPoseReadPeer(benchmark::State& state)
{
    SyncScene scene(int32_t(state.range(0)));
    RunRounds(state, scene, [&](int32_t round) {
        float sum = 0.0f;
        for (int32_t i = 0; i < kSyncChanged; ++i)
        {
            Vector3f position;
            Quaternionf rotation;
            scene.transforms[size_t((i * 100 + round) % kSyncBodies)]->GetPositionAndRotation(position, rotation);
            sum += position.x + rotation.z;
        }
        benchmark::DoNotOptimize(sum);
    });
}

BENCHMARK(BM_SyncTransformsOf10000BodiesEngine)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->UseManualTime();
BENCHMARK(BM_SyncTransformsOf10000BodiesPoseReadPeer)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->UseManualTime();
const bool s_SyncRatio0 =
    BenchmarkTimesReporter::RegisterRatio("BM_SyncTransformsOf10000BodiesEngine/0", "BM_SyncTransformsOf10000BodiesPoseReadPeer/0");
const bool s_SyncRatio1 =
    BenchmarkTimesReporter::RegisterRatio("BM_SyncTransformsOf10000BodiesEngine/1", "BM_SyncTransformsOf10000BodiesPoseReadPeer/1");
const bool s_SyncRatio3 =
    BenchmarkTimesReporter::RegisterRatio("BM_SyncTransformsOf10000BodiesEngine/3", "BM_SyncTransformsOf10000BodiesPoseReadPeer/3");
const bool s_SyncRatio7 =
    BenchmarkTimesReporter::RegisterRatio("BM_SyncTransformsOf10000BodiesEngine/7", "BM_SyncTransformsOf10000BodiesPoseReadPeer/7");
} // namespace
