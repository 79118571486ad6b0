// Frustum culling of many boxes: the four-lane test on converted plane blocks against the scalar
// per-box tests, in one program so all see the same compiler flags, machine and boxes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Sizes both the box and the sphere list and is the item count of one pass, so the reported
// throughput stays right when it changes.
constexpr size_t kCullingBoxCount = 100000;

// A camera at the origin looking down -z (60 degrees, near 0.3, far 100) and boxes scattered over
// a region about twice its size, so roughly a third are visible and the rest fail various planes.
struct CullingScene
{
    Plane planes[6];
    // Two blocks, because six planes need more than one group of four.
    SoAPlaneBlock blocks[2];
    int paddedCount;
    std::vector<AABB> boxes;
    std::vector<Sphere> spheres;

    CullingScene()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 100.0f);
        ExtractProjectionPlanes(projection, planes);
        // Converted once here, so the timings of the block tests do not include the conversion.
        // The returned count, not 6, is what those tests are given.
        paddedCount = ConvertPlanesToSoA(planes, 6, blocks);

        // The fixed seed repeats the scene from run to run. C++ leaves the order in which the
        // arguments below are drawn open, so visible counts are comparable within one build rather
        // than across compilers.
        std::mt19937 engine(12345);
        std::uniform_real_distribution<float> lateral(-80.0f, 80.0f);
        std::uniform_real_distribution<float> depth(-110.0f, 10.0f);
        std::uniform_real_distribution<float> size(0.1f, 4.0f);
        boxes.resize(kCullingBoxCount);
        spheres.resize(kCullingBoxCount);
        for (size_t i = 0; i < kCullingBoxCount; ++i)
        {
            boxes[i] = AABB(Vector3f(lateral(engine), lateral(engine) * 0.6f, depth(engine)), Vector3f(size(engine), size(engine), size(engine)));
            // The radius is the x extent alone, so the sphere does not enclose its box and its
            // visible count need not match that of the box tests.
            spheres[i] = Sphere(boxes[i].m_Center, boxes[i].m_Extent.x);
        }
    }
};

const CullingScene& GetCullingScene()
{
    // Built on the first call and then shared by all benchmarks. Both timing loops fetch the scene
    // before they start, which keeps its construction out of the measurement.
    static const CullingScene scene;
    return scene;
}

// The test is a template parameter, so each benchmark gets its own loop into which the call can be
// inlined.
template<typename CullOne>
void RunCullingBenchmark(benchmark::State& state, CullOne cullOne)
{
    const CullingScene& scene = GetCullingScene();
    size_t visible = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so the counter reports one pass over the scene and not a sum that
        // depends on the iteration count.
        visible = 0;
        for (const AABB& box : scene.boxes)
            visible += cullOne(scene, box) ? 1 : 0;
        // Uses the count, so that the compiler cannot discard the loop that computes it.
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCullingBoxCount));
    // Shown beside the timing, so a box test that accepts a different number of boxes stands out.
    state.counters["visible"] = double(visible);
}

void BM_CullBoxesPlaneLoop(benchmark::State& state)
{
    RunCullingBenchmark(state, [](const CullingScene& scene, const AABB& box) { return IntersectAABBPlanes(box, scene.planes, 6); });
}
BENCHMARK(BM_CullBoxesPlaneLoop);

void BM_CullBoxesMasked(benchmark::State& state)
{
    RunCullingBenchmark(state, [](const CullingScene& scene, const AABB& box) { return TestPlanesAABB(scene.planes, 6, box); });
}
BENCHMARK(BM_CullBoxesMasked);

void BM_CullBoxesFrustumUnrolled(benchmark::State& state)
{
    RunCullingBenchmark(state, [](const CullingScene& scene, const AABB& box) { return IntersectAABBFrustum(box, scene.planes); });
}
BENCHMARK(BM_CullBoxesFrustumUnrolled);

void BM_CullBoxesSoA(benchmark::State& state)
{
    RunCullingBenchmark(state, [](const CullingScene& scene, const AABB& box) { return IntersectAABBPlanesSoA(box, scene.blocks, scene.paddedCount); });
}
BENCHMARK(BM_CullBoxesSoA);

void BM_CullSpheresSoA(benchmark::State& state)
{
    // Has its own loop because RunCullingBenchmark walks the boxes; the steps are otherwise the
    // same.
    const CullingScene& scene = GetCullingScene();
    size_t visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const Sphere& sphere : scene.spheres)
            visible += IntersectSpherePlanesSoA(sphere, scene.blocks, scene.paddedCount) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCullingBoxCount));
    state.counters["visible"] = double(visible);
}
BENCHMARK(BM_CullSpheresSoA);
} // namespace
