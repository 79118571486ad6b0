// Shadow maps whose set-up jobs run on workers and whose caster jobs a device releases on workers
// after the map was drawn: the main thread prepares every light of the next camera while the jobs
// of the last still hold their records. With 0 and 7 workers every record and job must be freed
// exactly once, each light get its references back and "TempJobAlloc" return to where it was.
#include "Runtime/Rendering/Shadows/Tests/ShadowCasterTestFixture.h"

#include <atomic>
#include <mutex>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Rendering/Shadows/ShadowCasterRenderJob.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
constexpr int kShadowSetupFrames = 10;
constexpr int kShadowSetupLights = 3;

/// A device that records its caster jobs elsewhere: each job it is handed is let go on a worker,
/// after the map's rendering returned, as a device with graphics jobs does.
class ShadowWorkerReleaseDevice : public TracingGfxDevice
{
public:
    ShadowWorkerReleaseDevice() : TracingGfxDevice(kGfxRendererOpenGLCore) {}
    void ExecuteRenderJobs(int32_t count, RenderJobFunction*, RenderJobContext** contexts, void*, JobFence* fence) override
    {
        if (fence != nullptr)
            SyncFenceNoClear(*fence);
        for (int32_t i = 0; i < count; ++i)
        {
            m_Pending.emplace_back();
            ScheduleJob(m_Pending.back(), &ReleaseOnWorker, contexts[i]);
        }
    }
    /// Waits for every release handed out so far.
    void SyncReleases()
    {
        for (JobFence& fence : m_Pending)
            SyncFence(fence);
        m_Pending.clear();
    }

    static std::atomic<int64_t> s_PartsSeen;

private:
    static void ReleaseOnWorker(void* userData)
    {
        auto* job = static_cast<ShadowCasterRenderJob*>(static_cast<RenderJobContext*>(userData));
        // What the job reads of the record it holds.
        s_PartsSeen.fetch_add(int64_t(job->m_Parts.size() + job->m_ShadowMap->m_Entries.size()), std::memory_order_relaxed);
        job->Release();
    }

    std::vector<JobFence> m_Pending;
};
std::atomic<int64_t> ShadowWorkerReleaseDevice::s_PartsSeen{0};

class ShadowSetupConcurrency : public ShadowCasterTest
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<ShadowWorkerReleaseDevice>(); }
    void SetUp() override
    {
        ShadowCasterTest::SetUp();
        for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
        m_Quality->SetShadows(2);
        m_Quality->SetShadowCascades(4);
        m_Quality->SetShadowProjection(1);
        m_Quality->SetShadowResolution(0);
        const int32_t types[kShadowSetupLights] = {kLightDirectional, kLightPoint, kLightSpot};
        for (int l = 0; l < kShadowSetupLights; ++l)
        {
            m_Lights[l] = SharedLightData::Create(kMemTest);
            m_Lights[l]->m_Type = types[l];
            m_Lights[l]->m_Range = 12.0f;
            PlaceShadowTestLight(*m_Lights[l], Vector3f(0.0f, 6.0f, 2.0f), Normalize(Vector3f(0.2f, -1.0f, 0.5f)));
        }
    }
    void TearDown() override
    {
        for (SharedLightData* light : m_Lights)
            light->Release();
        ShadowCasterTest::TearDown();
    }

    /// One camera's records, their set-up jobs scheduled.
    struct CameraShadows
    {
        std::unique_ptr<CullResults> results[kShadowSetupLights];
        ShadowMapData* records[kShadowSetupLights] = {};
    };
    void PrepareCamera(CameraShadows& camera, float x)
    {
        m_Camera = MakeShadowTestCamera(Vector3f(x, 1.0f, 0.0f));
        m_Camera.m_ViewportWidth = 640.0f;
        m_Camera.m_ViewportHeight = 480.0f;
        for (int l = 0; l < kShadowSetupLights; ++l)
        {
            camera.results[l] = std::make_unique<CullResults>();
            MakeResults(*camera.results[l], 40);
            m_Visible.m_LightData = m_Lights[l];
            camera.records[l] = PrepareShadowMapData(*camera.results[l], m_Visible, &m_Bounds);
            ASSERT_NE(camera.records[l], nullptr) << l;
        }
    }

    void RunFrames(int32_t workers)
    {
        if (workers > 0)
            CreateJobQueue("ShadowSetup Test Jobs", "ShadowSetup Worker", workers);
        auto& device = static_cast<ShadowWorkerReleaseDevice&>(*m_Device);
        GlobalShaderState context{GlobalShaderState::WorkingCopy()};
        const int64_t before = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        ShadowWorkerReleaseDevice::s_PartsSeen = 0;
        auto current = std::make_unique<CameraShadows>();
        PrepareCamera(*current, 0.0f);
        int64_t expectedParts = 0;
        for (int frame = 0; frame < kShadowSetupFrames && !HasFatalFailure(); ++frame)
        {
            SCOPED_TRACE(frame);
            for (ShadowMapData* record : current->records)
            {
                RenderTexture* map = RenderShadowMap(*record, context, 0);
                ASSERT_NE(map, nullptr);
                GetTempRenderTexturePool()->ReleaseTempBuffer(map);
                const int64_t groups = record->m_LightType == kLightPoint ? 6
                    : record->m_LightType == kLightDirectional             ? record->m_ProducedCascades
                                                                           : 1;
                expectedParts += groups * int64_t(record->m_Parts.size() + record->m_Entries.size());
            }
            // The camera lets its records go while the device still holds their jobs, and the
            // next camera's set-up jobs start.
            for (ShadowMapData*& record : current->records)
                record->Release();
            auto next = std::make_unique<CameraShadows>();
            PrepareCamera(*next, 0.25f * float(frame + 1));
            current.reset();
            device.SyncReleases();
            for (int l = 0; l < kShadowSetupLights; ++l)
                EXPECT_EQ(m_Lights[l]->GetReferenceCount(), 2) << "the light's own and the next camera's record";
            current = std::move(next);
        }
        for (ShadowMapData* record : current->records)
        {
            SyncFence(record->m_SetupFence);
            record->Release();
        }
        current.reset();
        device.SyncReleases();
        EXPECT_EQ(ShadowWorkerReleaseDevice::s_PartsSeen.load(), expectedParts);
        for (SharedLightData* light : m_Lights)
            EXPECT_EQ(light->GetReferenceCount(), 1);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), before) << "a record or job was not freed";
        if (workers > 0)
            DestroyJobQueue();
    }

    SharedLightData* m_Lights[kShadowSetupLights] = {};
};
} // namespace

TEST_F(ShadowSetupConcurrency, RecordsAndCasterJobsReleasedOnWorkersWhileTheNextCameraPreparesAreFreedOnce)
{
    for (const int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        RunFrames(workers);
    }
}

TEST_F(ShadowSetupConcurrency, ARecordDroppedBeforeItsMapIsDrawnWaitsForItsSetUpJob)
{
    CreateJobQueue("ShadowSetup Test Jobs", "ShadowSetup Worker", 7);
    const int64_t before = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    for (int frame = 0; frame < kShadowSetupFrames && !HasFatalFailure(); ++frame)
    {
        CameraShadows camera;
        PrepareCamera(camera, 0.5f * float(frame));
        // The light is culled away after all: the records go while their jobs may still run.
        for (ShadowMapData* record : camera.records)
            record->Release();
    }
    for (SharedLightData* light : m_Lights)
        EXPECT_EQ(light->GetReferenceCount(), 1);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), before) << "a record was not freed";
    DestroyJobQueue();
}
