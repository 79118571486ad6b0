// The deferred shading path's item jobs (the sort, then the preparation) under no workers and
// under 7: 300 items in a shuffled order, every third of a shader without a deferred pass, are
// sorted and split alike either way (the same items handed back to the forward list in the same
// order, the same device calls), the caller's list (in its thread's temporary memory) is only grown
// on its own thread, and the record the jobs share leaves no "TempJobAlloc" memory behind. With graphics jobs on, the
// G-buffer objects are drawn by ranges of at least 128 items, one render job each, in the same
// order as by one job; run later on another thread, after the G-buffer's material was destroyed,
// they draw with the material states the frame held.
#include "Runtime/Rendering/RenderLoops/Deferred/Tests/DeferredShadingTestFixture.h"

#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GraphicsJobsSetting.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredFrameData.h"

namespace
{
constexpr uint32_t kDeferredJobsItems = 300;

struct DeferredJobsRun
{
    std::vector<uint32_t> forwardNodes;
    std::vector<int32_t> gbufferReferences;
    std::vector<int32_t> renderJobCounts;
    std::string trace;
};

class DeferredJobsConcurrency : public DeferredShadingTest
{
protected:
    void SetUpItems()
    {
        GpuCapabilities caps = GetGpuCapabilities();
        caps.hasDeferredRenderLoop = true;
        caps.clearsHonourViewport = true;
        m_Device->SetCaps(caps);
        Shader& lit = LoadShader(kShaderFixtureSampleLit);
        Shader& forwardOnly = LoadShader(kShaderFixtureColor);
        InstallDeferredShader(kShaderFixtureTwoPass);
        BeginCameraStack();
        Material& litMaterial = MakeMaterial(&lit);
        m_LitMaterial = &litMaterial;
        Material& forwardMaterial = MakeMaterial(&forwardOnly);
        while (m_CullingOutput->m_RenderNodeQueue.GetNodeCount() < kDeferredJobsItems)
            m_CullingOutput->m_RenderNodeQueue.AddNode();
        m_Items.clear();
        for (uint32_t i = 0; i < kDeferredJobsItems; ++i)
        {
            const bool deferred = i % 3 != 0;
            GiveNodeMaterial(i, deferred ? litMaterial : forwardMaterial, int32_t(i % 4));
            RenderObjectData item;
            item.nodeIndex = i;
            item.shader = deferred ? &lit : &forwardOnly;
            item.subShaderIndex = -1;
            // A shuffled order the sort must undo.
            item.sortingKey = (i * 37) % kDeferredJobsItems;
            item.cameraDepth = float((i * 11) % 50);
            m_Items.push_back(item);
        }
    }

    DeferredJobsRun RenderWithWorkers(int32_t workers)
    {
        if (workers > 0)
            CreateJobQueue("Deferred Test Jobs", "Deferred Worker", workers);
        auto& device = static_cast<GBufferStencilDevice&>(*m_Device);
        device.m_GBufferReferences.clear();
        device.m_RenderJobCounts.clear();
        m_Device->GetTrace().Clear();
        const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        DeferredJobsRun run;
        {
            // A list of this thread's temporary memory grown on a worker is freed here as a
            // pointer the allocator does not know.
            LogCapture log;
            dynamic_array<RenderObjectData> forward(kMemTempAlloc);
            DeferredShadingOutputs outputs;
            EXPECT_TRUE(Run(forward, outputs));
            for (const RenderObjectData& item : forward)
                run.forwardNodes.push_back(item.nodeIndex);
            forward.clear();
            forward.shrink_to_fit();
            EXPECT_EQ(log.CountContaining("Invalid memory pointer"), 0u) << "with " << workers << " workers";
        }
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes) << "with " << workers << " workers";
        if (workers > 0)
            DestroyJobQueue();
        run.gbufferReferences = device.m_GBufferReferences;
        run.renderJobCounts = device.m_RenderJobCounts;
        run.trace = m_Device->GetTrace().Format();
        return run;
    }

    Material* m_LitMaterial = nullptr;
};
} // namespace

TEST_F(DeferredJobsConcurrency, TheSortedPreparedItemsDrawAndGoForwardAlikeWithAndWithoutWorkers)
{
    SetUpItems();
    // A first frame makes the device states and the pooled targets the next two share.
    RenderWithWorkers(0);
    const DeferredJobsRun alone = RenderWithWorkers(0);
    const DeferredJobsRun shared = RenderWithWorkers(7);
    ASSERT_EQ(alone.forwardNodes.size(), size_t(kDeferredJobsItems / 3)) << "every third item has no deferred pass";
    // The forward items in the sorted order: by sorting key, which the shuffle gave node i as 37 i mod 300.
    for (size_t i = 1; i < alone.forwardNodes.size(); ++i)
        EXPECT_LT((alone.forwardNodes[i - 1] * 37) % kDeferredJobsItems, (alone.forwardNodes[i] * 37) % kDeferredJobsItems) << i;
    EXPECT_EQ(alone.gbufferReferences.size(), size_t(kDeferredJobsItems - kDeferredJobsItems / 3));
    EXPECT_EQ(shared.forwardNodes, alone.forwardNodes);
    EXPECT_EQ(shared.gbufferReferences, alone.gbufferReferences);
    EXPECT_EQ(shared.trace, alone.trace);
}

TEST_F(DeferredJobsConcurrency, ARecordOutlivesItsCallerUntilItsJobsHaveRun)
{
    SetUpItems();
    CreateJobQueue("Deferred Test Jobs", "Deferred Worker", 7);
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    {
        dynamic_array<RenderObjectData> forward(kMemTempAlloc);
        DeferredFrameData* frame = DeferredFrameData::Create(m_Items);
        DeferredSortState sort {false, m_CullingOutput->m_RenderNodeQueue.GetNodes()};
        DeferredPreparationInput preparation;
        preparation.nodes = m_CullingOutput->m_RenderNodeQueue.GetNodes();
        frame->ScheduleItemJobs(sort, preparation);
        EXPECT_GE(frame->GetReferenceCount(), 1);
        // The jobs hold their own references: the caller may wait and let go in either order.
        frame->SyncItemJobs(forward);
        EXPECT_EQ(frame->GetReferenceCount(), 1);
        EXPECT_EQ(forward.size(), size_t(kDeferredJobsItems / 3));
        EXPECT_EQ(frame->GetPrepared().flags.size(), size_t(kDeferredJobsItems));
        frame->Release();
    }
    DestroyJobQueue();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes);
}

TEST_F(DeferredJobsConcurrency, WithGraphicsJobsTheGBufferIsDrawnByRangesOfRenderJobsInTheSameOrder)
{
    SetUpItems();
    RenderWithWorkers(0);
    const DeferredJobsRun single = RenderWithWorkers(7);
    ASSERT_EQ(single.renderJobCounts, std::vector<int32_t> {1}) << "without graphics jobs one job draws the G-buffer";
    DeferredJobsRun split;
    {
        GraphicsJobsSetting graphicsJobs;
        ASSERT_NE(graphicsJobs.GetSettings(), nullptr);
        // The shader state copies the setting when it is made.
        DestroyGlobalShaderState();
        ASSERT_TRUE(GetGlobalShaderState().AreGraphicsJobsEnabled());
        split = RenderWithWorkers(7);
    }
    DestroyGlobalShaderState();
    // 300 items over 7 workers, at least 128 a job.
    EXPECT_EQ(split.renderJobCounts, std::vector<int32_t> {3});
    EXPECT_EQ(split.gbufferReferences, single.gbufferReferences);
    EXPECT_EQ(split.forwardNodes, single.forwardNodes);
}

TEST_F(DeferredJobsConcurrency, GBufferJobsRunLaterOnAnotherThreadDrawWithTheMaterialStatesTheFrameHeld)
{
    SetUpItems();
    RenderWithWorkers(0);
    const DeferredJobsRun now = RenderWithWorkers(0);
    auto& device = static_cast<GBufferStencilDevice&>(*m_Device);
    device.m_GBufferReferences.clear();
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    device.m_KeepJobs = true;
    {
        dynamic_array<RenderObjectData> forward(kMemTempAlloc);
        DeferredShadingOutputs outputs;
        EXPECT_TRUE(Run(forward, outputs));
    }
    device.m_KeepJobs = false;
    EXPECT_TRUE(device.m_GBufferReferences.empty()) << "the G-buffer jobs were kept";
    // The nodes still reference the destroyed material's state, as flattened nodes do.
    DestroyMaterial(*m_LitMaterial);
    device.RunKeptJobs();
    EXPECT_EQ(device.m_GBufferReferences, now.gbufferReferences);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes) << "the jobs' list went with its last job";
}
