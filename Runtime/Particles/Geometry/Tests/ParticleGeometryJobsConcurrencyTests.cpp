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
