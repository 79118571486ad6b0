// Rays against a terrain: 1,000,000 seeded rays onto a rolling 257 × 257 height field through the
// physics query object (the field on a static actor of the physics scene) against Bullet's
// rayTestSingle on the bare btHeightfieldTerrainShape over the same samples. "rays/s" counts the
// rays; "allocations/ray" counts the heap allocations of the query after a warm-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Benchmarks/PhysicsManagerBenchmarkScene.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitHeightField.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"
#include "Runtime/Physics/Queries/RaycastHit.h"

namespace
{
// Two benchmarks share one grid of samples and one set of rays, built on first use by
// HeightFieldData and kept for the rest of the process. Before its timed loop each one turns the
// samples into its own terrain: a height field shape on a static actor for the layer, a reordered
// array with a matching pose for Bullet. The timed loops then only cast the rays and add up hits.
// Both terrains have to fill the same space for the times to be comparable, so a change of scale,
// spacing or sample order concerns both functions.
constexpr uint32_t kFieldSide = 257;
constexpr int kFieldRays = 1000000;
constexpr float kFieldHeightScale = 40.0f / 32766.0f;
constexpr float kFieldSpacing = 1.0f;
// A ray drops at least 1 / sqrt(1 + 0.09 + 0.09) = 0.92 m per metre travelled, so 100 m takes it
// about 92 m down: from y = 60 to well below the lowest ground.
constexpr float kFieldRayLength = 100.0f;

struct HeightFieldBenchmarkRay
{
    Vector3f origin;
    Vector3f direction;
};

// Rolling hills (rows along x, columns along z) and rays falling steeply onto them.
struct HeightFieldBenchmarkData
{
    std::vector<KitHeightFieldSample> samples;
    std::vector<HeightFieldBenchmarkRay> rays;

    HeightFieldBenchmarkData()
    {
        // The column runs fastest, so sample (r, c) sits at r * 257 + c, the formula the Bullet
        // side reads it back with. Heights stay within 16000 ± 12000, inside int16_t, or about 4.9
        // m to 34.2 m once scaled.
        for (uint32_t r = 0; r < kFieldSide; ++r)
            for (uint32_t c = 0; c < kFieldSide; ++c)
                samples.push_back({int16_t(16000 + 12000 * std::sin(r * 0.05f) * std::cos(c * 0.07f)), 0x80, 0});
        std::mt19937 random(257);
        // Rays start at least 1 m inside the field, which spans 0 to 256 m. A tilted one can still
        // drift over an edge and miss, so the hits may stay below the ray count.
        std::uniform_real_distribution<float> place(1.0f, float(kFieldSide - 2) * kFieldSpacing);
        std::uniform_real_distribution<float> tilt(-0.3f, 0.3f);
        for (int i = 0; i < kFieldRays; ++i)
        {
            Vector3f direction(tilt(random), -1.0f, tilt(random));
            // The y part is -1, hence the constant 1.0f for its square. With unit directions the
            // ray length is in metres on both sides.
            const float length = std::sqrt(direction.x * direction.x + 1.0f + direction.z * direction.z);
            rays.push_back({Vector3f(place(random), 60.0f, place(random)), direction / length});
        }
    }
};

const HeightFieldBenchmarkData& HeightFieldData()
{
    // Built once, by whichever benchmark asks first, and outside the timed loops; both then read
    // the same rays.
    static const HeightFieldBenchmarkData data;
    return data;
}

void BM_PhysicsHeightFieldRaycast(benchmark::State& state)
{
    // Comes first because it starts the physics that GetKitPhysics and GetPhysicsScene need below.
    // It is also destroyed last, after the actor's release.
    PhysicsManagerBenchmarkScene scene{[](MessageHandlerTable&) {}};
    const HeightFieldBenchmarkData& data = HeightFieldData();
    KitHeightFieldDesc desc;
    desc.rows = kFieldSide;
    desc.columns = kFieldSide;
    desc.samples = data.samples.data();
    KitHeightField* field = KitHeightField::Create(desc);
    KitPhysics& physics = *GetKitPhysics();
    KitShape* shape = physics.CreateShape(KitGeometry::HeightField(field, kFieldHeightScale, kFieldSpacing, kFieldSpacing),
        *physics.GetMaterial(0), kKitShapeSimulation | kKitShapeSceneQuery);
    // Gives up the reference taken by Create; the shape goes on using the field, so this can only
    // follow CreateShape.
    field->Release();
    KitRigidStatic* actor = physics.CreateRigidStatic(KitTransform());
    actor->AttachShape(*shape);
    GetPhysicsScene()->AddActor(*actor);
    PhysicsQuery& query = scene.manager->GetQuery();
    int64_t hits = 0;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        // The difference of two readings around the ray loop leaves the set-up above out of the
        // count.
        const uint64_t before = GetThreadAllocationCount();
        for (const HeightFieldBenchmarkRay& ray : data.rays)
        {
            RaycastHit hit;
            hits += query.Raycast(PhysicsRay{ray.origin, ray.direction}, hit, kFieldRayLength, 0xFFFFFFFFu, 0) ? 1 : 0;
        }
        allocations += GetThreadAllocationCount() - before;
    }
    actor->Release();
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()) * kFieldRays, benchmark::Counter::kIsRate);
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.counters["allocations/ray"] = double(allocations) / (double(state.iterations()) * kFieldRays);
}

void BM_PhysicsHeightFieldRaycastWithBullet(benchmark::State& state)
{
    const HeightFieldBenchmarkData& data = HeightFieldData();
    // Bullet's own grid order (x fastest) over the same samples, its plain split and its centring.
    std::vector<short> heights(size_t(kFieldSide) * kFieldSide);
    // Starting at the opposite ends of the short range lets the first sample replace both values.
    short low = 32767, high = -32768;
    for (uint32_t r = 0; r < kFieldSide; ++r)
        for (uint32_t c = 0; c < kFieldSide; ++c)
        {
            const short h = data.samples[size_t(r) * kFieldSide + c].height;
            // Rows run along x, which Bullet wants fastest, so the indices swap: sample (r 2, c 3)
            // moves from 2 * 257 + 3 = 517 to 3 * 257 + 2 = 773.
            heights[size_t(c) * kFieldSide + r] = h;
            low = std::min(low, h);
            high = std::max(high, h);
        }
    // Bullet keeps the pointer to the heights and makes no copy, so the vector must outlive the
    // shape. The 1 selects y as the up axis.
    btHeightfieldTerrainShape terrain{int(kFieldSide), int(kFieldSide), heights.data(), kFieldHeightScale, low * kFieldHeightScale,
        high * kFieldHeightScale, 1, false};
    // Bullet centres the terrain on the middle of its grid and of its height range. The pose
    // undoes that: 128 m along x and z, and about 19.5 m up for heights of roughly 4000 to 28000.
    const btTransform pose(btQuaternion::getIdentity(),
        btVector3(0.5f * (kFieldSide - 1), 0.5f * (low + high) * kFieldHeightScale, 0.5f * (kFieldSide - 1)));
    btCollisionObject object;
    object.setCollisionShape(&terrain);
    object.setWorldTransform(pose);
    int64_t hits = 0;
    for (auto _ : state)
        for (const HeightFieldBenchmarkRay& ray : data.rays)
        {
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * kFieldRayLength;
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            // Tests this one object directly, with no world or broadphase in between. The callback
            // is new for each ray because it carries the closest hit found so far.
            btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
                &object, &terrain, pose, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()) * kFieldRays, benchmark::Counter::kIsRate);
    state.counters["hits"] = double(hits) / double(state.iterations());
}

BENCHMARK(BM_PhysicsHeightFieldRaycast)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PhysicsHeightFieldRaycastWithBullet)->Unit(benchmark::kMillisecond)->Iterations(1);

// The initialiser makes the call at program start; the strings have to match the names of the two
// functions registered above.
const bool s_PhysicsHeightFieldRaycastRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsHeightFieldRaycast", "BM_PhysicsHeightFieldRaycastWithBullet");
} // namespace
