// Cloths: 10 cloths of 1,000 particles (40 × 25 sheets, one edge fixed, a collision sphere under
// each) stepped by the kit layer for 100 frames, against the same Bullet soft bodies stepped
// directly with the same solver iterations and no layer constraints or colliders. The ratio is what
// the layer's clamps, colliders, inertia and read-back cost; "allocations/frame" counts the heap
// allocations of each side's frames after a warm-up (Bullet's soft-body step makes the same few on
// both).
#include <benchmark/benchmark.h>

#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitCloth.h"
#include "Runtime/Physics/Kit/KitClothFabric.h"
#include "Runtime/Physics/Kit/KitPhysics.h"

namespace
{
// Both benchmarks build from this one set of sizes, so a change here keeps the two sides equal.
// The sheet is 40 × 25 = 1,000 particles, which also keeps the largest index, 999, inside the
// 16-bit triangle indices.
constexpr int kClothCount = 10;
constexpr uint32_t kClothColumns = 40;
constexpr uint32_t kClothRows = 25;
constexpr int kClothFrames = 100;
constexpr float kClothStep = 1.0f / 60.0f;
constexpr float kClothSpacing = 0.04f;

// Drops what the kit reports. In the benchmark it is declared before the physics object and
// therefore outlives it.
struct ClothBenchmarkErrors final : KitErrorCallback
{
    void ReportError(int32_t, const char*, const char*, int32_t) override {}
};

// The sheet both sides are built from. The kit descriptor points straight into these vectors, so
// the sheet has to stay alive and unchanged while fabrics are cooked and cloths made.
struct ClothBenchmarkSheet
{
    std::vector<KitClothParticle> particles;
    std::vector<uint16_t> triangles;

    ClothBenchmarkSheet()
    {
        // Particles are stored row by row, so particle (i, j) has index j * 40 + i. Row 0 gets
        // inverse weight 0, which fixes that edge; the rest get 1.
        for (uint32_t j = 0; j < kClothRows; ++j)
            for (uint32_t i = 0; i < kClothColumns; ++i)
                particles.push_back({Vector3f(i * kClothSpacing - 0.8f, 0.0f, j * kClothSpacing - 0.5f), j == 0 ? 0.0f : 1.0f});
        for (uint32_t j = 0; j + 1 < kClothRows; ++j)
            for (uint32_t i = 0; i + 1 < kClothColumns; ++i)
            {
                // The corners of one grid cell, split along the edge b-d. The first cell has a =
                // 0, b = 1, d = 40, e = 41 and gives the triangles 0, 40, 1 and 1, 40, 41. The 39
                // × 24 cells make 1,872 triangles.
                const uint16_t a = uint16_t(j * kClothColumns + i), b = uint16_t(a + 1), d = uint16_t(a + kClothColumns), e = uint16_t(d + 1);
                for (uint16_t index : {a, d, b, b, d, e})
                    triangles.push_back(index);
            }
    }
};

void BM_PhysicsClothFrames(benchmark::State& state)
{
    ClothBenchmarkErrors errors;
    KitPhysics* physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), &errors);
    const ClothBenchmarkSheet sheet;
    KitClothMeshDesc desc;
    desc.particles = sheet.particles.data();
    desc.particleCount = uint32_t(sheet.particles.size());
    desc.stride = sizeof(KitClothParticle);
    desc.triangles = sheet.triangles.data();
    desc.triangleCount = uint32_t(sheet.triangles.size() / 3);
    std::vector<KitCloth*> cloths;
    // The top of the sphere is at y = -0.3, below the flat sheet at y = 0, so no particle starts
    // inside it.
    const KitClothSphere sphere{Vector3f(0.0f, -0.6f, 0.2f), 0.3f};
    for (int c = 0; c < kClothCount; ++c)
    {
        KitClothFabric* fabric = KitClothFabric::Cook(desc);
        KitCloth* cloth = KitCloth::Create(KitTransform(), *fabric, sheet.particles.data());
        fabric->Release();
        cloth->SetCollisionSpheres(&sphere, 1);
        cloths.push_back(cloth);
    }
    // The first frame sizes what the layer keeps; the timed ones should allocate nothing.
    for (KitCloth* cloth : cloths)
        cloth->Simulate(kClothStep);
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        // The difference of two readings leaves out the set-up and the warm-up frame, which have
        // already raised the count.
        const uint64_t before = GetThreadAllocationCount();
        for (int frame = 0; frame < kClothFrames; ++frame)
            for (KitCloth* cloth : cloths)
                cloth->Simulate(kClothStep);
        allocations += GetThreadAllocationCount() - before;
    }
    // Cloths go before the physics object they were made under.
    for (KitCloth* cloth : cloths)
        cloth->Release();
    physics->Release();
    // A frame here is one step of all ten cloths, so one allocation per cloth step would read as
    // 10.
    state.counters["allocations/frame"] = double(allocations) / (double(state.iterations()) * kClothFrames);
}

void BM_PhysicsClothFramesWithBullet(benchmark::State& state)
{
    const ClothBenchmarkSheet sheet;
    // One world for each cloth, so the sheets cannot affect each other. The member order matters:
    // the world takes the addresses of the members above it and, being declared after them, is
    // destroyed before them.
    struct Sheet
    {
        btSoftBodyRigidBodyCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher{&configuration};
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
        btSoftBody* body = nullptr;
    };
    // Held by pointer because a Sheet contains addresses of its own members and must not move when
    // the vector grows.
    std::vector<Sheet*> sheets;
    for (int c = 0; c < kClothCount; ++c)
    {
        Sheet* s = new Sheet();
        std::vector<btVector3> positions;
        std::vector<btScalar> masses;
        for (const KitClothParticle& particle : sheet.particles)
        {
            positions.push_back(btVector3(particle.position.x, particle.position.y, particle.position.z));
            // Bullet takes masses, not inverse weights, and reads mass 0 as fixed, so the pinned
            // row stays pinned on this side too.
            masses.push_back(particle.inverseWeight > 0.0f ? 1.0f : 0.0f);
        }
        s->body = new btSoftBody(&s->world.getWorldInfo(), int(positions.size()), positions.data(), masses.data());
        for (size_t t = 0; t < sheet.triangles.size(); t += 3)
        {
            // The last argument makes Bullet skip a link that already exists. Neighbouring
            // triangles share edges, so the 5,616 requests leave 2,871 links; without the check
            // shared edges would be solved twice.
            s->body->appendLink(sheet.triangles[t], sheet.triangles[t + 1], nullptr, true);
            s->body->appendLink(sheet.triangles[t + 1], sheet.triangles[t + 2], nullptr, true);
            s->body->appendLink(sheet.triangles[t + 2], sheet.triangles[t], nullptr, true);
        }
        // Adds links between particles two links apart, which resist folding. It works from the
        // existing links, so it has to follow the loop above.
        s->body->generateBendingConstraints(2);
        s->body->m_cfg.collisions = 0;
        s->body->m_cfg.piterations = 2;
        // Soft bodies read gravity from the world info they were created with, not from the
        // world's own gravity setting.
        s->world.getWorldInfo().m_gravity = btVector3(0, -9.81f, 0);
        s->world.addSoftBody(s->body);
        sheets.push_back(s);
    }
    // With zero substeps Bullet takes one step of exactly the given time, where a positive count
    // would accumulate time against a fixed step. This untimed step is the warm-up.
    for (Sheet* s : sheets)
        s->world.stepSimulation(kClothStep, 0);
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        for (int frame = 0; frame < kClothFrames; ++frame)
            for (Sheet* s : sheets)
                s->world.stepSimulation(kClothStep, 0);
        allocations += GetThreadAllocationCount() - before;
    }
    // Bullet's own allocations per frame, counted when its memory goes through the engine's
    // allocator (once a kit physics object has existed in the process).
    state.counters["allocations/frame"] = double(allocations) / (double(state.iterations()) * kClothFrames);
    for (Sheet* s : sheets)
    {
        // The world keeps a plain pointer to the body, and the body points to the world's info, so
        // the body is removed first, then deleted, and the world goes last.
        s->world.removeSoftBody(s->body);
        delete s->body;
        delete s;
    }
}

BENCHMARK(BM_PhysicsClothFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PhysicsClothFramesWithBullet)->Unit(benchmark::kMillisecond)->Iterations(3);

const bool s_PhysicsClothFramesRatio = BenchmarkTimesReporter::RegisterRatio("BM_PhysicsClothFrames", "BM_PhysicsClothFramesWithBullet");
} // namespace
