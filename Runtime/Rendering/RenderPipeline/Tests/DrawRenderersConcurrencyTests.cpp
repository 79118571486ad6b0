// A draw command prepared, selected on the job system's workers and drawn, with 0 and 7 workers:
// enough nodes for several draw jobs, every slot drawn once in the command's order, and the
// command's job memory given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderPipeline/DrawRenderersCommand.h"
#include "Runtime/Rendering/RenderPipeline/Tests/DrawRenderersTestSettings.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
constexpr uint32_t kDrawConcurrencyNodes = 1500;

std::vector<uint32_t>& DrawnConcurrently()
{
    static std::vector<uint32_t> drawn;
    return drawn;
}

void RecordConcurrentDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t)
{
    DrawnConcurrently().push_back(nodeIndex);
}

void RecordConcurrentRun(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    for (uint32_t i = 0; i < list.m_Count; ++i)
        DrawnConcurrently().push_back(list.m_Entries[i].m_NodeIndex);
}

using DrawRenderersConcurrency = MaterialTestBase;
} // namespace

TEST_F(DrawRenderersConcurrency, ACommandSelectedOnWorkersDrawsEverySlotOnceInItsOrder)
{
    Shader& shader = LoadShader(kShaderFixtureUnlitTextured);
    Material& material = MakeMaterial(&shader);
    material.EnsureSharedState();
    MaterialSharedState* state = material.AcquireSharedData();
    std::vector<RenderNodeMaterial> slots(kDrawConcurrencyNodes);
    for (RenderNodeMaterial& slot : slots)
        slot.m_SharedState = state;

    const DrawRenderersSettings settings = MakeAlwaysPassDrawSettings(Matrix4x4f::identity, 5000, kDrawSortDistance);

    for (int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("DrawRenderers Test Jobs", "DrawRenderers Worker", workers);
        const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemTempJobAlloc);
        SharedSceneData* lighting = new (block) SharedSceneData();
        RenderNodeQueue& queue = lighting->m_RenderNodeQueue;
        // Depths in a scrambled order; view depth sorting draws them nearest first.
        std::vector<std::pair<float, uint32_t>> expected;
        for (uint32_t i = 0; i < kDrawConcurrencyNodes; ++i)
        {
            const uint32_t index = uint32_t(queue.AddNode());
            RenderNode& node = queue.GetNode(index);
            const float depth = float((i * 7919u) % kDrawConcurrencyNodes);
            node.m_RendererData.m_TypeByte = kRendererTypeMesh;
            node.m_RendererData.m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, depth), Vector3f(0.5f, 0.5f, 0.5f));
            node.m_DrawCallback = &RecordConcurrentDraw;
            node.m_BatchedDrawCallback = &RecordConcurrentRun;
            node.m_DrawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched;
            node.m_MaterialCount = 1;
            expected.push_back({depth, index});
        }
        for (uint32_t i = 0; i < kDrawConcurrencyNodes; ++i)
            queue.GetNode(i).m_Materials = &slots[i];
        std::sort(expected.begin(), expected.end());
        std::vector<uint32_t> order;
        for (const auto& entry : expected)
            order.push_back(entry.second);

        DrawnConcurrently().clear();
        JobBatchDispatcher dispatcher;
        DrawRenderersCommand command{};
        std::memcpy(command.settings, &settings, sizeof(command.settings));
        DrawRenderersJob* job = PrepareDrawRenderersJob(command, *lighting, dispatcher);
        ASSERT_NE(job, nullptr);
        dispatcher.KickJobs();
        DrawRenderersCommand::Draw(job);
        EXPECT_EQ(DrawnConcurrently(), order);

        for (uint32_t i = 0; i < kDrawConcurrencyNodes; ++i)
            queue.GetNode(i).m_Materials = nullptr;
        lighting->Release();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes) << "the command's job memory is given back";
        if (workers > 0)
            DestroyJobQueue();
    }
    state->Release();
    DrawnConcurrently().clear();
}
