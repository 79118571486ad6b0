// Scene queries through the physics query object against Bullet's own world queries on the same
// world: 1,000,000 seeded rays (closest hit, then all hits), 100,000 sphere overlaps and 20,000
// capsule sweeps among 10,000 static boxes and one 50,000-triangle mesh; and the hull of 64,000
// points cooked by the layer against Bullet's hull computer. "rays/s" and "queries/s" count the
// queries; "allocations/query" counts the heap allocations of the layer's queries after a warm-up.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <LinearMath/btConvexHullComputer.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Benchmarks/PhysicsManagerBenchmarkScene.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitCooking.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitMemoryStream.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"

namespace
{
// Each query benchmark builds the same seeded world, runs an untimed query or a few where the
// layer is measured, then times one pass over a stored list of rays or centres. The layer's side
// goes through the manager's query object; the Bullet side takes the Bullet world beneath the same
// scene and repeats the query with equal lengths, radii and poses. Hits or found objects are
// reported per pass, so a mismatch between the sides shows up next to the times. The two hull
// benchmarks stand apart: they need no world and share one cloud of points.
constexpr int kQueryBoxes = 10000;
// 159 cells a side give 160 * 160 = 25,600 points, which fit 16-bit indices, and 159 * 159 * 2 =
// 50,562 triangles.
constexpr int kQueryGridSide = 159;
constexpr int kQueryRays = 1000000;
constexpr int kQueryOverlaps = 100000;
// A capsule cast over the 50,000-triangle floor costs Bullet itself about 0.1 ms: 20,000 of them keep
// the run to a few seconds.
constexpr int kQuerySweeps = 20000;
// Both hull benchmarks take their points from one function, so this changes their input together.
constexpr int kHullPoints = 64000;

struct QueryBenchmarkRay
{
    Vector3f origin;
    Vector3f direction;
};

// The seeded scene: boxes spread over 200 m square above a rolling mesh floor of ~50,000 triangles.
struct QueryBenchmarkScene
{
    // The first member, so physics is running before the constructor body uses it and stops only
    // after the destructor body has dealt with the floor.
    PhysicsManagerBenchmarkScene scene{[](MessageHandlerTable&) {}};
    KitRigidStatic* floor = nullptr;
    std::vector<QueryBenchmarkRay> rays;
    std::vector<Vector3f> centres;

    QueryBenchmarkScene()
    {
        // The fixed seed gives each benchmark the same world and queries. Boxes, rays and centres
        // draw from one stream in turn, so another number of boxes or rays changes what is drawn
        // after it.
        std::mt19937 random(141);
        std::uniform_real_distribution<float> place(-100.0f, 100.0f);
        std::uniform_real_distribution<float> height(0.5f, 20.0f);
        for (int i = 0; i < kQueryBoxes; ++i)
            scene.Make("box", {"BoxCollider"}, Vector3f(place(random), height(random), place(random)));
        std::vector<Vector3f> points;
        std::vector<uint16_t> triangles;
        // Points go row by row along z with x fastest, an order the index arithmetic below depends
        // on. The waves stay within 0.3 m of y = 0.
        for (int z = 0; z <= kQueryGridSide; ++z)
            for (int x = 0; x <= kQueryGridSide; ++x)
                points.push_back(Vector3f(-100.0f + 200.0f * x / kQueryGridSide, 0.3f * std::sin(0.2f * x) * std::cos(0.3f * z),
                    -100.0f + 200.0f * z / kQueryGridSide));
        for (int z = 0; z < kQueryGridSide; ++z)
            for (int x = 0; x < kQueryGridSide; ++x)
            {
                // The four corners of a cell, with rows 160 points apart. For x = 2, z = 1 they
                // are a = 162, b = 163, c = 322, d = 323; the largest index is 25,599.
                const uint16_t a = uint16_t(z * (kQueryGridSide + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kQueryGridSide + 1),
                               d = uint16_t(c + 1);
                // Two triangles that share the edge from b to c, both wound so that their normals
                // point up.
                for (const uint16_t index : {a, c, b, b, c, d})
                    triangles.push_back(index);
            }
        KitCooking cooking{KitCookingParams()};
        KitTriangleMeshDesc desc;
        // The description only points into the local vectors, so they must stay alive and
        // unchanged through CreateTriangleMesh.
        desc.points = points.data();
        desc.pointCount = uint32_t(points.size());
        desc.triangles = triangles.data();
        desc.triangleCount = uint32_t(triangles.size() / 3);
        KitTriangleMesh* mesh = cooking.CreateTriangleMesh(desc);
        KitPhysics& physics = *KitPhysics::Get();
        floor = physics.CreateRigidStatic(KitTransform());
        floor->AttachShape(*physics.CreateShape(KitGeometry::TriangleMesh(mesh, Vector3f(1.0f, 1.0f, 1.0f)), *physics.CreateMaterial(0.5f, 0.5f, 0.0f), 11));
        // Gives up the creator's reference once the shape uses the mesh.
        mesh->Release();
        GetPhysicsScene()->AddActor(*floor);
        // The boxes were placed through their Transforms, so this has to come before the first
        // query.
        scene.manager->SyncTransforms();
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int i = 0; i < kQueryRays; ++i)
        {
            const Vector3f origin(place(random), height(random), place(random));
            // Taking off 0.5 puts y between -1.5 and 0.5, so about three quarters of the rays head
            // down towards the boxes and the floor.
            Vector3f direction(unit(random), unit(random) - 0.5f, unit(random));
            // Unit length matters: the Bullet side multiplies the direction by the distance to
            // find the end of the ray.
            rays.push_back({origin, Normalize(direction)});
        }
        for (int i = 0; i < kQueryOverlaps; ++i)
            centres.push_back(Vector3f(place(random), height(random), place(random)));
    }
    ~QueryBenchmarkScene()
    {
        // The floor was added by hand and is not among the scene's GameObjects, so it is removed
        // here, while the physics scene still exists.
        GetPhysicsScene()->RemoveActor(*floor);
        floor->Release();
    }
};

// Shared by the closest-hit and all-hits benchmarks on both sides, so that they search the same
// segments.
constexpr float kQueryRayLength = 60.0f;

void BM_PhysicsQueryRaycastClosest(benchmark::State& state)
{
    QueryBenchmarkScene scene;
    PhysicsQuery& query = scene.scene.manager->GetQuery();
    int64_t hits = 0;
    uint64_t allocations = 0;
    // The warm-up: the first query's one-time set-up is not a query's allocation.
    RaycastHit first;
    query.Raycast(PhysicsRay{scene.rays[0].origin, scene.rays[0].direction}, first, kQueryRayLength, 0xFFFFFFFFu, 0);
    for (auto _ : state)
    {
        // Read just outside the ray loop, so the allocations made while building the world are
        // left out.
        const uint64_t before = GetThreadAllocationCount();
        for (const QueryBenchmarkRay& ray : scene.rays)
        {
            RaycastHit hit;
            hits += query.Raycast(PhysicsRay{ray.origin, ray.direction}, hit, kQueryRayLength, 0xFFFFFFFFu, 0) ? 1 : 0;
        }
        allocations += GetThreadAllocationCount() - before;
    }
    // The library divides a rate counter by the measured time, so the total number of rays is
    // passed, not a quotient.
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()) * kQueryRays, benchmark::Counter::kIsRate);
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.counters["allocations/query"] = double(allocations) / (double(state.iterations()) * kQueryRays);
}

void BM_PhysicsQueryRaycastClosestWithBullet(benchmark::State& state)
{
    QueryBenchmarkScene scene;
    // The world beneath the manager's scene, with the same boxes, mesh and broadphase as the layer
    // queries.
    btCollisionWorld& world = *GetPhysicsScene()->GetWorld()->world;
    int64_t hits = 0;
    for (auto _ : state)
        for (const QueryBenchmarkRay& ray : scene.rays)
        {
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * kQueryRayLength;
            // The callback shortens the search to the nearest hit so far; one reused from an
            // earlier ray would hide farther hits.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()) * kQueryRays, benchmark::Counter::kIsRate);
    state.counters["hits"] = double(hits) / double(state.iterations());
}

void BM_PhysicsQueryRaycastAll(benchmark::State& state)
{
    QueryBenchmarkScene scene;
    PhysicsQuery& query = scene.scene.manager->GetQuery();
    int64_t hits = 0;
    uint64_t allocations = 0;
    // An untimed first query, so that one-time set-up does not count as a query's allocation.
    query.RaycastAll(PhysicsRay{scene.rays[0].origin, scene.rays[0].direction}, kQueryRayLength, 0xFFFFFFFFu, 0);
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        for (const QueryBenchmarkRay& ray : scene.rays)
            hits += int64_t(query.RaycastAll(PhysicsRay{ray.origin, ray.direction}, kQueryRayLength, 0xFFFFFFFFu, 0).size());
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()) * kQueryRays, benchmark::Counter::kIsRate);
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.counters["allocations/query"] = double(allocations) / (double(state.iterations()) * kQueryRays);
}

void BM_PhysicsQueryRaycastAllWithBullet(benchmark::State& state)
{
    QueryBenchmarkScene scene;
    btCollisionWorld& world = *GetPhysicsScene()->GetWorld()->world;
    int64_t hits = 0;
    for (auto _ : state)
        for (const QueryBenchmarkRay& ray : scene.rays)
        {
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * kQueryRayLength;
            // Its result arrays begin empty and take heap memory at the first hit. That cost is
            // part of Bullet's time, as the callback is built inside the loop.
            btCollisionWorld::AllHitsRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            // One entry per reported hit. The callback never shortens the ray, so a rolling mesh
            // crossed twice can add two.
            hits += callback.m_collisionObjects.size();
        }
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()) * kQueryRays, benchmark::Counter::kIsRate);
    state.counters["hits"] = double(hits) / double(state.iterations());
}

// Bullet's pair test against each broadphase candidate, as the layer's overlap does it.
struct OverlapCandidates final : btBroadphaseAabbCallback
{
    // Borrowed from the caller and without a default target, so it must be set before aabbTest
    // runs.
    std::vector<btCollisionObject*>* objects = nullptr;
    bool process(const btBroadphaseProxy* proxy) override
    {
        objects->push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        // Returning true keeps the broadphase search going to the next candidate.
        return true;
    }
};

// Reduces the contact points of one pair to a yes or no. Bullet's distance is negative for overlap
// and positive for a gap, so zero, a bare touch, counts. One touching point is enough, and later
// points cannot undo it. A new one is needed for each pair.
struct OverlapTouch final : btCollisionWorld::ContactResultCallback
{
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*, int, int) override
    {
        touching |= point.getDistance() <= 0.0f;
        return 0.0f;
    }
};

void BM_PhysicsQueryOverlapSphere(benchmark::State& state)
{
    QueryBenchmarkScene scene;
    PhysicsQuery& query = scene.scene.manager->GetQuery();
    int64_t found = 0;
    uint64_t allocations = 0;
    // The untimed first overlap, with the same radius as the timed ones.
    query.OverlapSphere(scene.centres[0], 2.0f, 0xFFFFFFFFu, 0);
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        // Each result's size is the number of overlaps found, the figure to compare with the
        // Bullet side's count.
        for (const Vector3f& centre : scene.centres)
            found += int64_t(query.OverlapSphere(centre, 2.0f, 0xFFFFFFFFu, 0).size());
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()) * kQueryOverlaps, benchmark::Counter::kIsRate);
    state.counters["found"] = double(found) / double(state.iterations());
    state.counters["allocations/query"] = double(allocations) / (double(state.iterations()) * kQueryOverlaps);
}

void BM_PhysicsQueryOverlapSphereWithBullet(benchmark::State& state)
{
    QueryBenchmarkScene scene;
    btCollisionWorld& world = *GetPhysicsScene()->GetWorld()->world;
    btSphereShape sphere(2.0f);
    // Never added to the world: it only lends its shape and pose to the pair tests, so no other
    // query can find it.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    std::vector<btCollisionObject*> candidates;
    int64_t found = 0;
    for (auto _ : state)
        for (const Vector3f& centre : scene.centres)
        {
            const btVector3 at(centre.x, centre.y, centre.z);
            probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
            // Clearing keeps the vector's storage, so after the first few centres gathering
            // candidates rarely allocates.
            candidates.clear();
            OverlapCandidates collect;
            collect.objects = &candidates;
            // The box around the sphere lets in too much at its corners. An object whose nearest
            // point lies 1.9 m off along all three axes passes here although it is 3.3 m away; the
            // pair test below rejects it.
            world.getBroadphase()->aabbTest(at - btVector3(2, 2, 2), at + btVector3(2, 2, 2), collect);
            for (btCollisionObject* object : candidates)
            {
                OverlapTouch touch;
                world.contactPairTest(&probe, object, touch);
                // Counts objects, not contact points, so a box touched at several points adds one.
                found += touch.touching ? 1 : 0;
            }
        }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()) * kQueryOverlaps, benchmark::Counter::kIsRate);
    state.counters["found"] = double(found) / double(state.iterations());
}

// The capsule runs from the ray's origin to 1 m above it with radius 0.3, and is cast 20 m. These
// figures appear again in the Bullet version and have to change with it.
void BM_PhysicsQueryCapsuleCast(benchmark::State& state)
{
    QueryBenchmarkScene scene;
    PhysicsQuery& query = scene.scene.manager->GetQuery();
    int64_t hits = 0;
    uint64_t allocations = 0;
    // The warm-up: Bullet takes its pair tests' first contact record from the heap once (the third
    // sweep here meets the world's first box pair); the layer's sweeps allocate nothing.
    for (int i = 0; i < 16; ++i)
    {
        RaycastHit first;
        query.CapsuleCast(scene.rays[size_t(i)].origin, scene.rays[size_t(i)].origin + Vector3f(0.0f, 1.0f, 0.0f), 0.3f,
            scene.rays[size_t(i)].direction, first, 20.0f, 0xFFFFFFFFu, 0);
    }
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        // Uses the first 20,000 of the million rays, so kQuerySweeps may not exceed kQueryRays.
        for (int i = 0; i < kQuerySweeps; ++i)
        {
            const QueryBenchmarkRay& ray = scene.rays[size_t(i)];
            RaycastHit hit;
            hits += query.CapsuleCast(ray.origin, ray.origin + Vector3f(0.0f, 1.0f, 0.0f), 0.3f, ray.direction, hit, 20.0f, 0xFFFFFFFFu, 0) ? 1 : 0;
        }
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()) * kQuerySweeps, benchmark::Counter::kIsRate);
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.counters["allocations/query"] = double(allocations) / (double(state.iterations()) * kQuerySweeps);
}

void BM_PhysicsQueryCapsuleCastWithBullet(benchmark::State& state)
{
    QueryBenchmarkScene scene;
    btCollisionWorld& world = *GetPhysicsScene()->GetWorld()->world;
    // Bullet's height is the distance between the centres of the two caps, so 1.0 matches the
    // layer's two end points; the whole capsule is 1.6 m long.
    btCapsuleShapeX capsule(0.3f, 1.0f);
    // The kit's capsule lies along X: a quarter turn about Z stands it up.
    const btQuaternion upright(btVector3(0, 0, 1), 3.14159265f * 0.5f);
    int64_t hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kQuerySweeps; ++i)
        {
            const QueryBenchmarkRay& ray = scene.rays[size_t(i)];
            // Bullet places a capsule by its middle, the layer by its end points, so the start
            // moves up half of the 1 m between them.
            const btVector3 from(ray.origin.x, ray.origin.y + 0.5f, ray.origin.z);
            const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * 20.0f;
            btCollisionWorld::ClosestConvexResultCallback callback(from, to);
            // Both poses have the same rotation, so the capsule slides without turning, as in the
            // layer's cast.
            world.convexSweepTest(&capsule, btTransform(upright, from), btTransform(upright, to), callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()) * kQuerySweeps, benchmark::Counter::kIsRate);
    state.counters["hits"] = double(hits) / double(state.iterations());
}

// A seeded normal cloud, stretched to 1 : 0.5 : 2 along the axes. Its points crowd the middle, so
// most are inside the hull and have to be discarded. Both cooking benchmarks call it before their
// loops.
std::vector<Vector3f> HullBenchmarkPoints()
{
    std::mt19937 random(64);
    std::normal_distribution<float> normal;
    std::vector<Vector3f> points;
    for (int i = 0; i < kHullPoints; ++i)
        points.push_back(Vector3f(normal(random), normal(random) * 0.5f, normal(random) * 2.0f));
    return points;
}

void BM_PhysicsCookHull(benchmark::State& state)
{
    // No manager scene is built here, so the benchmark starts the kit itself and releases it after
    // the loop.
    KitPhysics* physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), nullptr);
    const std::vector<Vector3f> points = HullBenchmarkPoints();
    KitCooking cooking{KitCookingParams()};
    KitConvexMeshDesc desc;
    // Borrows the vector's storage, which therefore must not change while the loop runs.
    desc.points = points.data();
    desc.pointCount = uint32_t(points.size());
    for (auto _ : state)
    {
        // A new, empty stream for each pass, so output does not pile up from one cook to the next;
        // making and freeing it is part of the measured time.
        KitMemoryStream stream(nullptr, 0, kMemTempAlloc);
        benchmark::DoNotOptimize(cooking.CookConvexMesh(desc, stream));
    }
    physics->Release();
}

void BM_PhysicsCookHullWithBullet(benchmark::State& state)
{
    const std::vector<Vector3f> points = HullBenchmarkPoints();
    for (auto _ : state)
    {
        btConvexHullComputer hull;
        // Reads x, y and z as consecutive floats and steps by sizeof(Vector3f) from point to
        // point. The two zeros ask for no shrinking, so this is the plain hull.
        benchmark::DoNotOptimize(hull.compute(&points[0].x, sizeof(Vector3f), int(points.size()), 0.0f, 0.0f));
    }
}

BENCHMARK(BM_PhysicsQueryCapsuleCast)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PhysicsQueryCapsuleCastWithBullet)->Unit(benchmark::kMillisecond)->Iterations(1);
// Three passes are averaged, each cooking the same points from the start.
BENCHMARK(BM_PhysicsCookHull)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PhysicsCookHullWithBullet)->Unit(benchmark::kMillisecond)->Iterations(3);

// Evaluated at program start; the strings must equal the function names, or the ratio has no times
// to work from.
const bool s_PhysicsQueryCapsuleRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsQueryCapsuleCast", "BM_PhysicsQueryCapsuleCastWithBullet");
const bool s_PhysicsCookHullRatio = BenchmarkTimesReporter::RegisterRatio("BM_PhysicsCookHull", "BM_PhysicsCookHullWithBullet");

// One iteration is already a million rays or 100,000 overlaps, enough for a steady time, and it
// keeps the run short.
BENCHMARK(BM_PhysicsQueryRaycastClosest)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PhysicsQueryRaycastClosestWithBullet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PhysicsQueryRaycastAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PhysicsQueryRaycastAllWithBullet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PhysicsQueryOverlapSphere)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PhysicsQueryOverlapSphereWithBullet)->Unit(benchmark::kMillisecond)->Iterations(1);

// One ratio for each pair of query kinds, the layer's name first and Bullet's second, as in the
// other registrations.
const bool s_PhysicsQueryClosestRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsQueryRaycastClosest", "BM_PhysicsQueryRaycastClosestWithBullet");
const bool s_PhysicsQueryAllRatio = BenchmarkTimesReporter::RegisterRatio("BM_PhysicsQueryRaycastAll", "BM_PhysicsQueryRaycastAllWithBullet");
const bool s_PhysicsQueryOverlapRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsQueryOverlapSphere", "BM_PhysicsQueryOverlapSphereWithBullet");
} // namespace
