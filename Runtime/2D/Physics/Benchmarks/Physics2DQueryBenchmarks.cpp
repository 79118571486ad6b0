// The 2D queries against the peer solver's queries on the same shapes, in the same run: a world
// of 1000 static colliders (unit boxes and circles of radius 0.5 on a 40 by 25 grid), 10,000 ray
// casts of 20 units (the engine's Raycast, nearest hit, with its start test, filter and depth
// order, against the peer's closest-hit ray cast) and 10,000 box overlaps of 1.5 by 1.5 (the
// engine's OverlapBox, exact shape tests and the depth sort, against the peer's box query with
// its exact overlap test of each candidate). The aim is 1.5 at most for each pair. A third benchmark counts the
// allocation calls per query once warm, under the temporary allocator's label and under every
// other (the heap); the aim is 0 heap allocations for the single and capacity forms.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Queries/Physics2DQueries.h"
#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Runs the same seeded rays and box centres through the engine's queries and the peer's, over two
// worlds built from one position function, then counts allocations for six forms of engine query.
// Worlds and rays are made before the timed loops, so only queries are measured. Each timed
// benchmark also reports how many queries found something in one pass, which lets a reader check
// that both sides did the same work. The allocation part runs each query as a lambda through one
// counting helper, with the hook installed only for the counted calls.
constexpr int32_t kQueryColliders = 1000;
constexpr int32_t kQueryColumns = 40;
constexpr float kQuerySpacing = 2.0f;
constexpr int32_t kQueryCalls = 10000;
constexpr float kRayLength = 20.0f;
// Wider than the gap of 1 between neighbouring shapes, which are 1 across and stand 2 apart.
constexpr float kOverlapSide = 1.5f;

Vector2f QueryColliderPosition(int32_t i)
{
    // Fills the grid row by row from the origin: collider 41 is column 1, row 1, at (2, 2), and
    // the last one, 999, is at (78, 48).
    return Vector2f(float(i % kQueryColumns) * kQuerySpacing, float(i / kQueryColumns) * kQuerySpacing);
}

struct QueryRay
{
    Vector2f origin;
    Vector2f direction;
};

std::vector<QueryRay> MakeQueryRays()
{
    // The fixed seed gives every caller in a run the same list, so the engine and the peer answer
    // identical queries.
    std::mt19937 random(2027);
    std::uniform_real_distribution<float> x(-2.0f, kQueryColumns * kQuerySpacing + 2.0f);
    // The integer division gives 25 rows, so y runs from -2 to 52, as x runs from -2 to 82. Some
    // origins therefore fall outside the grid, and others start inside a shape.
    std::uniform_real_distribution<float> y(-2.0f, (kQueryColliders / kQueryColumns) * kQuerySpacing + 2.0f);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    std::vector<QueryRay> rays;
    for (int32_t i = 0; i < kQueryCalls; ++i)
    {
        const float angle = turn(random);
        // The direction has length 1, so multiplying it by the ray length gives the end point that
        // the peer needs.
        rays.push_back({Vector2f(x(random), y(random)), Vector2f(std::cos(angle), std::sin(angle))});
    }
    return rays;
}

// The engine's world: boxes and circles alternating, all static (on the ground body).
struct EngineQueryWorld
{
    EngineQueryWorld()
    {
        for (int32_t i = 0; i < kQueryColliders; ++i)
        {
            GameObject& node = *scope.MakeNode("Collider");
            const Vector2f p = QueryColliderPosition(i);
            // Depths cycle through 0, 1 and 2, so the engine's ordering by depth has different
            // values to work on. The peer's world is given no depth.
            node.GetTransform()->SetPosition(Vector3f(p.x, p.y, float(i % 3)));
            // The row length is even, so an index's parity is also its column's: boxes fill the
            // even columns and circles the odd ones. The peer's world must use the same test to
            // hold the same shapes.
            if (i % 2 == 0)
                scope.Add<BoxCollider2D>(node);
            else
                scope.Add<CircleCollider2D>(node)->SetRadius(0.5f);
        }
    }
    Physics2DTestScope scope;
};

// The same shapes in the peer.
struct PeerQueryWorld
{
    PeerQueryWorld() : world(0.0f, 0.0f)
    {
        for (int32_t i = 0; i < kQueryColliders; ++i)
        {
            const Vector2f p = QueryColliderPosition(i);
            const int32_t body = world.AddBody(0, p.x, p.y, 0.0f, false);
            // The peer takes half extents, so 0.5 by 0.5 here is the engine's unit box.
            if (i % 2 == 0)
                world.AddBox(body, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.4f, 0.0f);
            else
                world.AddCircle(body, 0.5f, 0.0f, 0.0f, 0.0f, 0.4f, 0.0f);
        }
    }
    solverpeer::PeerWorld world;
};

void BM_Raycast10000Engine(benchmark::State& state)
{
    EngineQueryWorld world;
    const std::vector<QueryRay> rays = MakeQueryRays();
    const QueryFilter2D filter;
    int64_t hits = 0;
    for (auto _ : state)
    {
        // Set to zero on each pass, so the reported counter is the result of one pass over the
        // 10,000 rays and does not depend on the number of iterations.
        hits = 0;
        for (const QueryRay& ray : rays)
        {
            RaycastHit2D hit;
            // The last argument is the capacity of the output, here the single hit, so a ray adds
            // at most 1, just as in the peer's loop.
            hits += Physics2DQueries::Raycast(ray.origin, ray.direction, filter, nullptr, false, &hit, kRayLength, 1);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
}

void BM_Raycast10000Peer(benchmark::State& state)
{
    PeerQueryWorld world;
    const std::vector<QueryRay> rays = MakeQueryRays();
    int64_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const QueryRay& ray : rays)
        {
            float fraction = 0.0f;
            // The peer wants two end points where the engine takes a direction and a distance. The
            // fraction is required by the call but is not used afterwards.
            hits += world.world.RayCastClosest(ray.origin.x, ray.origin.y, ray.origin.x + ray.direction.x * kRayLength,
                ray.origin.y + ray.direction.y * kRayLength, &fraction) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
}

void BM_OverlapBox10000Engine(benchmark::State& state)
{
    EngineQueryWorld world;
    // Only the origins of the rays are used, as box centres; the directions are ignored.
    const std::vector<QueryRay> centres = MakeQueryRays();
    const QueryFilter2D filter;
    int64_t found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const QueryRay& centre : centres)
            found += Physics2DQueries::OverlapBox(centre.origin, Vector2f(kOverlapSide, kOverlapSide), 0.0f, filter,
                         nullptr) != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

void BM_OverlapBox10000Peer(benchmark::State& state)
{
    PeerQueryWorld world;
    const std::vector<QueryRay> centres = MakeQueryRays();
    // The peer's box query takes half sides, so 1.5 becomes 0.75.
    const float half = 0.5f * kOverlapSide;
    int64_t found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const QueryRay& centre : centres)
            found += world.world.QueryBoxOverlapCount(centre.origin.x, centre.origin.y, half, half) > 0 ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

std::atomic<int64_t> s_QueryHeapAllocations{0};
std::atomic<int64_t> s_QueryTempAllocations{0};

void CountQueryAllocation(size_t, MemLabelIdentifier label)
{
    (label == kMemTempAlloc ? s_QueryTempAllocations : s_QueryHeapAllocations).fetch_add(1, std::memory_order_relaxed);
}

// Allocation calls per query of `run` (called with the query's index), after 100 warm-up calls.
template<class Run>
void CountAllocationsPerQuery(benchmark::State& state, const char* name, const Run& run)
{
    constexpr int32_t kWarmUp = 100;
    constexpr int32_t kCounted = 1000;
    for (int32_t i = 0; i < kWarmUp; ++i)
        run(i);
    s_QueryHeapAllocations = 0;
    s_QueryTempAllocations = 0;
    SetAllocationCountHook(&CountQueryAllocation);
    for (int32_t i = 0; i < kCounted; ++i)
        run(i);
    SetAllocationCountHook(nullptr);
    // The counter names are built after the hook is removed, so the strings made here cannot add
    // to the counts. The name must differ between calls, or a later result would replace an
    // earlier one.
    state.counters[std::string(name) + "_heap"] = double(s_QueryHeapAllocations.load()) / kCounted;
    state.counters[std::string(name) + "_temp"] = double(s_QueryTempAllocations.load()) / kCounted;
}

void BM_Physics2DQueryAllocations(benchmark::State& state)
{
    EngineQueryWorld world;
    const std::vector<QueryRay> rays = MakeQueryRays();
    const QueryFilter2D filter;
    for (auto _ : state)
    {
        // The outputs are declared outside the lambdas, so the same storage serves all the calls
        // of a form and setting it up is not counted. The array must hold at least the largest
        // capacity passed below, which is 8.
        RaycastHit2D hits[8];
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        dynamic_array<RaycastHit2D> all(kMemTempAlloc);
        CountAllocationsPerQuery(state, "raycast", [&](int32_t i) {
            const QueryRay& ray = rays[size_t(i)];
            Physics2DQueries::Raycast(ray.origin, ray.direction, filter, nullptr, false, hits, kRayLength, 1);
        });
        CountAllocationsPerQuery(state, "raycast_capacity8", [&](int32_t i) {
            const QueryRay& ray = rays[size_t(i)];
            Physics2DQueries::Raycast(ray.origin, ray.direction, filter, nullptr, false, hits, kRayLength, 8);
        });
        CountAllocationsPerQuery(state, "raycast_all_reused", [&](int32_t i) {
            const QueryRay& ray = rays[size_t(i)];
            Physics2DQueries::RaycastAll(ray.origin, ray.direction, filter, nullptr, false, all, kRayLength);
        });
        CountAllocationsPerQuery(state, "overlap_box", [&](int32_t i) {
            Physics2DQueries::OverlapBox(rays[size_t(i)].origin, Vector2f(kOverlapSide, kOverlapSide), 0.0f, filter, nullptr);
        });
        CountAllocationsPerQuery(state, "overlap_box_all_reused", [&](int32_t i) {
            // Emptied before each query, so the list does not carry over colliders from the
            // previous one.
            colliders.clear();
            Physics2DQueries::OverlapBoxAll(rays[size_t(i)].origin, Vector2f(kOverlapSide, kOverlapSide), 0.0f, filter,
                nullptr, colliders);
        });
        CountAllocationsPerQuery(state, "circle_cast", [&](int32_t i) {
            const QueryRay& ray = rays[size_t(i)];
            Physics2DQueries::CircleCast(ray.origin, 0.25f, ray.direction, kRayLength, filter, nullptr, false, hits, 1);
        });
    }
}

BENCHMARK(BM_Raycast10000Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raycast10000Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlapBox10000Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlapBox10000Peer)->Unit(benchmark::kMillisecond);
// One iteration is enough, because the helper does its own repeating: six forms with 1100 calls
// each. The useful output is the counters, not the time.
BENCHMARK(BM_Physics2DQueryAllocations)->Iterations(1)->Unit(benchmark::kMillisecond);
const bool s_RaycastRatio = BenchmarkTimesReporter::RegisterRatio("BM_Raycast10000Engine", "BM_Raycast10000Peer");
const bool s_OverlapBoxRatio = BenchmarkTimesReporter::RegisterRatio("BM_OverlapBox10000Engine", "BM_OverlapBox10000Peer");
} // namespace
