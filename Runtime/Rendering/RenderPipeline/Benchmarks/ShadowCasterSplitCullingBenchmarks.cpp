// The split culling of a light's casters against its plain peer in the same run: 10,000 caster
// boxes spread around four splits of six planes each (a point light's faces would have four), in
// casters per microsecond:
// - CullShadowCasterSplits, which tests each box against four planes at a time;
// - a plain loop that tests the same boxes against the same planes one by one and builds the same
//   masks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/RenderPipeline/ShadowCasterSplitCulling.h"
#include "Runtime/Rendering/RenderPipeline/ShadowSplitData.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"

namespace
{
constexpr int32_t kSplitBenchSplits = 4;

struct SplitBenchScene
{
    std::vector<AABB> boxes;
    std::vector<ShadowCasterPart> parts;
    ShadowSplitData splits[kSplitBenchSplits];
    Plane camera[6];
};

SplitBenchScene& GetSplitBenchScene(int64_t count)
{
    static SplitBenchScene s_Scene;
    if (int64_t(s_Scene.boxes.size()) == count)
        return s_Scene;
    std::mt19937 random(0xCA57);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    std::uniform_real_distribution<float> size(0.2f, 3.0f);
    s_Scene.boxes.resize(size_t(count));
    for (AABB& box : s_Scene.boxes)
        box = AABB(Vector3f(position(random), position(random) * 0.1f, position(random)), Vector3f(size(random), size(random), size(random)));
    s_Scene.parts.resize(size_t(count));
    for (size_t i = 0; i < s_Scene.parts.size(); ++i)
        s_Scene.parts[i].m_WorldBounds = &s_Scene.boxes[i];
    // Four slices of a view down +z, each bounded by its own frustum's six planes.
    for (int32_t i = 0; i < kSplitBenchSplits; ++i)
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 1.0f + 20.0f * float(i), 21.0f + 25.0f * float(i));
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        ExtractProjectionPlanes(projection * flip, s_Scene.splits[i].cullingPlanes);
        s_Scene.splits[i].cullingPlaneCount = 6;
    }
    Matrix4x4f view;
    view.SetPerspective(60.0f, 1.5f, 0.3f, 120.0f);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    ExtractProjectionPlanes(view * flip, s_Scene.camera);
    return s_Scene;
}

void ReportCastersPerMicrosecond(benchmark::State& state, int64_t count)
{
    state.counters["casters/us"] = benchmark::Counter(double(count) * double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}

void BM_CullShadowCasterSplits(benchmark::State& state)
{
    const int64_t count = state.range(0);
    SplitBenchScene& scene = GetSplitBenchScene(count);
    for (auto _ : state)
    {
        CullShadowCasterSplits(scene.parts.data(), scene.parts.size(), Matrix4x4f::identity, scene.splits, kSplitBenchSplits,
            scene.camera);
        benchmark::DoNotOptimize(scene.parts.data());
        benchmark::ClobberMemory();
    }
    ReportCastersPerMicrosecond(state, count);
}

void BM_PlainShadowCasterSplits(benchmark::State& state)
{
    const int64_t count = state.range(0);
    SplitBenchScene& scene = GetSplitBenchScene(count);
    std::vector<uint32_t> masks(static_cast<size_t>(count));
    for (auto _ : state)
    {
        for (size_t i = 0; i < size_t(count); ++i)
        {
            uint32_t mask = 0;
            for (int32_t split = 0; split < kSplitBenchSplits; ++split)
                if (IntersectAABBPlanes(scene.boxes[i], scene.splits[split].cullingPlanes, scene.splits[split].cullingPlaneCount))
                    mask |= 1u << split;
            masks[i] = mask;
        }
        benchmark::DoNotOptimize(masks.data());
        benchmark::ClobberMemory();
    }
    ReportCastersPerMicrosecond(state, count);
}

const bool s_SplitCullingRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_CullShadowCasterSplits/10000", "BM_PlainShadowCasterSplits/10000");
} // namespace

BENCHMARK(BM_CullShadowCasterSplits)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainShadowCasterSplits)->Arg(10000)->Unit(benchmark::kMicrosecond);
