// Particle geometry jobs on real workers: the jobs of a batch are held at a gate until the main
// thread has checked the reference each holds; then some systems are destroyed while the jobs
// run, every storage is freed exactly once, the surviving systems' vertices equal what the
// generator writes when called directly, and the job memory is given back, for 1, 3 and 7 workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Particles/Geometry/ParticleGeometryJobs.h"
#include "Runtime/Particles/Geometry/Tests/ParticleGeometryTestParticles.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"

namespace
{
std::atomic<bool> g_GeometryGateOpen{false};
std::atomic<int32_t> g_GeometryJobsEntered{0};
TransientGeometryJobFunction* g_GatedJob = nullptr;

// Runs on a worker: waits at the gate, then does the particle job it stands for.
void GatedParticleGeometryJob(void* records, uint32_t index)
{
    g_GeometryJobsEntered.fetch_add(1);
    while (!g_GeometryGateOpen.load())
        std::this_thread::yield();
    g_GatedJob(records, index);
}

class GatedDevice : public NullGfxDevice
{
public:
    void ScheduleDynamicVBOGeometryJobs(TransientGeometryJobFunction* job, GeometryJobCombineFunction* combine,
        GeometryJobFenceCallback* fence, TransientGeometryJobData* records, uint32_t count, int32_t topology,
        TransientGeometryChunk* outChunk) override
    {
        // With the gate open the jobs run as they are: the one gated function stands for one group only.
        if (g_GeometryGateOpen.load())
        {
            NullGfxDevice::ScheduleDynamicVBOGeometryJobs(job, combine, fence, records, count, topology, outChunk);
            return;
        }
        g_GatedJob = job;
        NullGfxDevice::ScheduleDynamicVBOGeometryJobs(&GatedParticleGeometryJob, combine, fence, records, count, topology, outChunk);
    }
};

class ParticleGeometryJobsConcurrency : public ParticleSystemSceneTest
{
protected:
    void SetUp() override
    {
        ParticleSystemSceneTest::SetUp();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        m_TempJobBytes = GetMemoryManager().GetLiveBytes(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        g_GeometryGateOpen.store(true);
        SyncParticleGeometryJobs();
        m_Device.SyncAllGeometryJobs();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "TempJobAlloc left behind";
        SetGfxDevice(m_PreviousDevice);
        ParticleSystemSceneTest::TearDown();
    }

    ParticleSystem& MakeSystem(uint32_t count, const std::string& name)
    {
        ParticleSystem& system = SystemOf(Node(name.c_str(), true));
        FillGeometryTestParticles(system.GetParticles(), count);
        return system;
    }
    static ParticleSystemRenderer& RendererOf(ParticleSystem& system) { return GeometryTestRendererOf(system); }

    GatedDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    int64_t m_TempJobBytes = 0;
};
} // namespace

TEST_F(ParticleGeometryJobsConcurrency, SystemsDestroyedWhileTheirJobsRunAreFreedOnceAndTheOthersDrawWhatTheGeneratorWrites)
{
    constexpr int kSystems = 8;
    for (const int32_t workers : {1, 3, 7})
    {
        SCOPED_TRACE(workers);
        CreateJobQueue("Particle Geometry Jobs", "Particle Geometry Worker", workers);
        g_GeometryGateOpen.store(false);
        g_GeometryJobsEntered.store(0);

        std::vector<ParticleSystem*> systems;
        std::vector<RendererInterface*> visible;
        for (int s = 0; s < kSystems; ++s)
        {
            systems.push_back(&MakeSystem(uint32_t(500 + 37 * s), "Particles" + std::to_string(s)));
            visible.push_back(&RendererOf(*systems.back()));
        }
        ScheduleParticleGeometryJobs(visible.data(), kSystems, ParticleCameraParameters(), Matrix4x4f::identity);
        // At least one job has started and waits at the gate: the batch is running.
        while (g_GeometryJobsEntered.load() == 0)
            std::this_thread::yield();
        for (ParticleSystem* system : systems)
        {
            if (system->GetParticles().GetReferenceCount() != 2)
            {
                ADD_FAILURE() << "a running job holds its own reference";
            }
        }

        // The odd systems go while the jobs run: deactivating a system waits for the geometry that
        // reads it, so the destroy and the workers' releases race only for the last reference.
        g_GeometryGateOpen.store(true);
        for (int s = 1; s < kSystems; s += 2)
        {
            GameObject* gameObject = systems[size_t(s)]->GetGameObjectPtr();
            m_GameObjects.erase(std::remove(m_GameObjects.begin(), m_GameObjects.end(), gameObject), m_GameObjects.end());
            DestroyGameObject(*gameObject);
        }
        SyncParticleGeometryJobs();
        m_Device.SyncAllGeometryJobs();

        for (int s = 0; s < kSystems; s += 2)
        {
            ParticleSystem& system = *systems[size_t(s)];
            if (system.GetParticles().GetReferenceCount() != 1)
            {
                ADD_FAILURE() << "system " << s << " still shared after the sync";
            }
            const ParticleRenderData& data = RendererOf(system).GetRenderData();
            ParticleSystemGeometryJob entry;
            SetupParticleGeometryJob(RendererOf(system), system, ParticleCameraParameters(), Matrix4x4f::identity, entry);
            std::vector<ParticleBillboardVertex> expected(GetParticleBillboardVertexCount(uint32_t(system.GetParticles().GetParticleCount())));
            GenerateParticleBillboards(expected.data(), entry.billboard, system.GetParticles());
            if (data.chunk.m_Vertices == nullptr ||
                std::memcmp(static_cast<const uint8_t*>(data.chunk.m_Vertices) + data.vertexByteOffset, expected.data(),
                    expected.size() * sizeof(ParticleBillboardVertex)) != 0)
            {
                ADD_FAILURE() << "system " << s << " drew other vertices than the generator's";
            }
        }
        for (int s = 0; s < kSystems; s += 2)
            DestroyGameObject(*systems[size_t(s)]->GetGameObjectPtr());
        m_GameObjects.clear();
        // Every storage freed once: the label is back where the test began (a second free would
        // have been reported by the allocator, none at all left bytes behind).
        if (GetMemoryManager().GetLiveBytes(kMemParticles) != m_ParticleBytes)
        {
            ADD_FAILURE() << "particle memory left or freed twice";
        }
        DestroyJobQueue();
    }
}

// Four renderers of every kind in one batch on real workers: billboards, stretched quads in a
// custom layout, cube meshes and lit trails without particles. The items sit where the layout
// rules put them, and every byte the jobs write is the same whatever the number of workers.
TEST_F(ParticleGeometryJobsConcurrency, FourRenderersLayOutAlikeAndWriteTheSameBytesOnAnyWorkerCount)
{
    g_GeometryGateOpen.store(true);
    Mesh* cube = MakeParticleTestCube();
    ParticleSystem& billboards = MakeSystem(5, "R1");
    RendererOf(billboards).SetRenderAlignment(1);
    billboards.GetParticles().size.x[0] = 2.0f;
    ParticleSystem& stretched = MakeSystem(3, "R2");
    RendererOf(stretched).SetRenderMode(1);
    const int32_t streams[6] = {0, 3, 4, 10, 13, 23};
    RendererOf(stretched).SetActiveVertexStreams(streams, 6);
    ParticleSystem& meshes = MakeSystem(10, "R3");
    RendererOf(meshes).SetRenderMode(ParticleSystemRenderer::kRenderModeMesh);
    RendererOf(meshes).SetMeshID(0, cube->GetInstanceID());
    ParticleSystem& trails = MakeSystem(2, "R4");
    RendererOf(trails).SetRenderMode(ParticleSystemRenderer::kRenderModeNone);
    trails.GetModules().trail.SetEnabled(true);
    trails.GetModules().trail.generateLightingData = true;
    ParticleSystemParticles& history = trails.GetParticles();
    history.EnableTrailRings();
    for (uint64_t k = 0; k < 3; ++k)
        history.trailPositions.GetEntry(0, size_t(k)) = ParticleTrailPosition{-float(3 - k), 0.5f * float(k), 0.0f, 0.0f};
    history.trailPositions.SetRing(0, 2, 0, 3);

    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTranslate(Vector3f(0.0f, 0.0f, 10.0f));
    Matrix4x4f view;
    cameraToWorld.InvertAffine(view);
    ParticleCameraParameters camera;
    camera.orthographic = true;
    RendererInterface* visible[4] = {&RendererOf(billboards), &RendererOf(stretched), &RendererOf(meshes), &RendererOf(trails)};

    std::vector<uint8_t> reference;
    for (const int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        CreateJobQueue("Particle Geometry Jobs", "Particle Geometry Worker", workers);
        ScheduleParticleGeometryJobs(visible, 4, camera, view);
        if (meshes.GetParticles().GetReferenceCount() < 1)
        {
            ADD_FAILURE() << "the storage lost its own reference";
        }
        SyncParticleGeometryJobs();
        m_Device.SyncAllGeometryJobs();
        const ParticleRenderData& r1 = RendererOf(billboards).GetRenderData();
        const ParticleRenderData& r2 = RendererOf(stretched).GetRenderData();
        const ParticleRenderData& r3 = RendererOf(meshes).GetRenderData();
        const ParticleRenderData& r4 = RendererOf(trails).GetRenderData();
        EXPECT_EQ(r1.vertexByteOffset, 0u);
        EXPECT_EQ(r2.vertexByteOffset, 1152u);
        EXPECT_EQ(r2.vertexStride, 48u);
        EXPECT_EQ(r3.vertexByteOffset, 1944u);
        EXPECT_EQ(r3.vertexStride, 36u);
        EXPECT_EQ(r3.meshRangeVertexEnds[0], 240u);
        EXPECT_EQ(r3.indexByteOffset, 0u);
        EXPECT_EQ(r3.meshRangeIndexEnds[0], 360u);
        EXPECT_EQ(r1.indexByteOffset, 720u);
        EXPECT_EQ(r2.indexByteOffset, 720u);
        EXPECT_EQ(r4.particleCount, 0u);
        EXPECT_EQ(r4.trailVertexByteOffset, 0u);
        EXPECT_EQ(r4.trailVertexCount, 10u);
        EXPECT_TRUE(r4.trailLit);
        for (ParticleSystem* system : {&billboards, &stretched, &meshes, &trails})
        {
            if (system->GetParticles().GetReferenceCount() != 1)
            {
                ADD_FAILURE() << "a job kept its storage";
            }
        }
        if (r1.chunk.m_Vertices == nullptr || r1.chunk.m_Indices == nullptr || r4.trailChunk.m_Vertices == nullptr)
        {
            ADD_FAILURE() << "a chunk was not written";
            DestroyJobQueue();
            break;
        }
        std::vector<uint8_t> bytes(static_cast<const uint8_t*>(r1.chunk.m_Vertices),
            static_cast<const uint8_t*>(r1.chunk.m_Vertices) + 10584);
        const auto* indices = reinterpret_cast<const uint8_t*>(r1.chunk.m_Indices);
        bytes.insert(bytes.end(), indices, indices + 408 * 2);
        const auto* trail = static_cast<const uint8_t*>(r4.trailChunk.m_Vertices);
        bytes.insert(bytes.end(), trail, trail + 10 * 52);
        if (reference.empty())
            reference = bytes;
        else if (bytes != reference)
        {
            ADD_FAILURE() << "the geometry differs from the run without workers";
        }
        DestroyJobQueue();
    }
    DestroyObjectInstance(cube);
}
