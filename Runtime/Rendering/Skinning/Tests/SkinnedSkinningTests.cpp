// Skinning skinned renderers: the CPU path writes the device's mapped buffer as double-precision
// skinning does, on every device front and worker count; the preparation refuses bad bone weights
// and empty meshes, picks the CPU when a blend shape is active, deforms blend shapes without bones,
// leaves too-wide vertices unskinned with one warning; the skinned buffer follows the path.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedSkinningTestFixture.h"

namespace
{
constexpr int32_t kSkinnedSkinningStride = 40;
constexpr int32_t kSkinOnGPUSlot = 90;
constexpr int32_t kUpdateSkinPoseBufferSlot = 89;
constexpr int32_t kSkinOnGPUWithComputeSlot = 91;
constexpr int32_t kUpdateSkinPoseComputeBufferSlot = 92;

class SkinnedSkinningSetupTest : public SkinnedSkinningTestFixture,
                                 public testing::WithParamInterface<SkinnedSkinningTestSetup>
{
protected:
    void SetUp() override { SetUpSkinning(GetParam()); }
};

class SkinnedSkinningTest : public SkinnedSkinningTestFixture
{
protected:
    void SetUp() override { SetUpSkinning({"direct", -1, 0}); }

    SkinnedSkinningTracingDevice& Tracing() { return *m_Direct; }

    uint32_t AddSkinnedNode(SkinnedMeshRenderer& renderer) { return AddSkinnedNodeTo(m_Queue, renderer); }

    void TearDown() override
    {
        m_Queue.Cleanup();
        SkinnedSkinningTestFixture::TearDown();
    }

    RenderNodeQueue m_Queue;
};

class SkinnedSkinningVulkanTest : public SkinnedSkinningTestFixture
{
protected:
    void SetUp() override { SetUpSkinning({"vulkan", -1, 0}, kGfxRendererVulkan); }
};

// A tracing device whose worker-side geometry jobs wait until the test opens the gate, so that the
// main thread can let go of what a queued skinning job reads before the job runs.
class SkinnedGatedGeometryDevice final : public TracingGfxDevice
{
public:
    void ScheduleGeometryJobs(GeometryJobFunction* jobFunction, const GeometryJobData* jobs, uint32_t jobCount) override
    {
        // Bounded, so a main thread that waits for the worker fails the case instead of hanging.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_Open.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TracingGfxDevice::ScheduleGeometryJobs(jobFunction, jobs, jobCount);
    }

    std::atomic<bool> m_Open{false};
};

class SkinnedSkinningLifetimeConcurrency : public SkinnedSkinningTestFixture
{
protected:
    void SetUp() override
    {
        m_Gated = new SkinnedGatedGeometryDevice();
        SetUpSkinning({"ThreadedSevenWorkers", int32_t(kRecordingGfxDeviceThreadedFlag), 7}, kGfxRendererOpenGLCore, m_Gated);
    }

    void TearDown() override
    {
        m_Gated->m_Open.store(true, std::memory_order_release);
        SkinnedSkinningTestFixture::TearDown();
    }

    // Destroys the mesh now, as a scene unload would, instead of with the test.
    void DestroySkinnedTestMeshNow(Mesh* mesh)
    {
        m_Meshes.erase(std::remove(m_Meshes.begin(), m_Meshes.end(), mesh), m_Meshes.end());
        DestroyObjectInstance(mesh);
    }

    // Deactivates the renderer's GameObject and destroys the renderer component alone.
    void DestroySkinnedRendererNow(SkinnedCylinderRig& rig)
    {
        rig.root->SetActive(false);
        const int32_t index = rig.root->GetComponentIndex(rig.renderer);
        ASSERT_GE(index, 0);
        rig.root->RemoveComponentAtIndex(index);
        DestroyObjectInstance(rig.renderer);
        rig.renderer = nullptr;
    }

    SkinnedGatedGeometryDevice* m_Gated = nullptr;
};

// Bends the cylinder, puts "Bulge" at 50 and skins it through the device's jobs.
void SkinBentSkinnedCylinder(SkinnedCylinderRig& rig, int32_t bonesPerVertex)
{
    SkinnedSkinningTestFixture::BendSkinnedCylinder(rig, 40.0f);
    rig.renderer->SetQuality(bonesPerVertex);
    rig.renderer->SetBlendShapeWeight(0, 50.0f);
    SkinnedMeshRenderer* list[1] = {rig.renderer};
    SkinnedMeshRenderer::SkinRenderers(1, list, 1);
}
} // namespace

TEST_P(SkinnedSkinningSetupTest, CpuSkinningWritesTheMappedBufferAsDoublePrecisionSkinningDoes)
{
    for (const int32_t bonesPerVertex : {1, 2, 4})
    {
        SCOPED_TRACE(bonesPerVertex);
        SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
        SkinBentSkinnedCylinder(rig, bonesPerVertex);
        ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
        GfxBuffer* buffer = rig.renderer->GetSkinnedVertexBuffer()->m_Buffer;
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->m_Desc.m_Size, kSkinnedCylinderVertexCount * uint32_t(kSkinnedSkinningStride));
        Device().SyncAllGeometryJobs();
        // The threaded client stages the bytes for its worker: only the direct fronts are read.
        if (GetParam().clientFlags == int32_t(kRecordingGfxDeviceThreadedFlag))
            continue;
        Matrix4x4f matrices[2];
        MakeSkinnedCylinderBentMatrices(40.0f, matrices);
        ExpectSkinnedVerticesNear(ReadSkinnedBuffer(buffer),
            SkinCylinderReference(rig.data, matrices, bonesPerVertex, 50.0f), kSkinnedSkinningStride);
    }
}

// A mesh that changes size while this frame's job still writes the skinned buffer: the write ends
// before the buffer it maps is deleted for one of the new size.
TEST_P(SkinnedSkinningSetupTest, AReplacedSkinnedBufferIsDeletedOnlyAfterItsPendingWriteEnds)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    SkinBentSkinnedCylinder(rig, 4);
    ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
    rig.mesh->ResizeVertices(kSkinnedCylinderVertexCount + 4, rig.mesh->GetVertexData().GetChannelMask());
    rig.mesh->UpdateDeviceBuffers(Device());
    Trace().Clear();
    SkinnedMeshRenderer* list[1] = {rig.renderer};
    SkinnedMeshRenderer::SkinRenderers(1, list, 1);
    ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
    EXPECT_EQ(rig.renderer->GetSkinnedVertexBuffer()->m_Buffer->m_Desc.m_Size,
        (kSkinnedCylinderVertexCount + 4) * uint32_t(kSkinnedSkinningStride));
    Device().SyncAllGeometryJobs();
    // The worker's calls land in the trace later: only the unthreaded fronts are read.
    if (GetParam().clientFlags == int32_t(kRecordingGfxDeviceThreadedFlag))
        return;
    bool ended = false;
    bool deleted = false;
    for (const TracedGfxCall& call : Trace().GetCalls())
    {
        if (std::strcmp(call.name, "EndBufferWrite") == 0)
            ended = true;
        if (std::strcmp(call.name, "DeleteBuffer") == 0)
        {
            deleted = true;
            EXPECT_TRUE(ended) << "the buffer went while its write was still open";
            break;
        }
    }
    EXPECT_TRUE(deleted);
}

namespace
{
std::string SkinnedSkinningSetupName(const testing::TestParamInfo<SkinnedSkinningTestSetup>& info)
{
    return std::string(info.param.name);
}
} // namespace

INSTANTIATE_TEST_SUITE_P(SkinnedSkinningSetups, SkinnedSkinningSetupTest,
    testing::Values(SkinnedSkinningTestSetup{"DirectNoWorkers", -1, 0}, SkinnedSkinningTestSetup{"ClientNoWorkers", 0, 0}),
    SkinnedSkinningSetupName);
// The set-ups with workers or a threaded client: the thread sanitizer runs them too.
INSTANTIATE_TEST_SUITE_P(SkinnedSkinningConcurrency, SkinnedSkinningSetupTest,
    testing::Values(SkinnedSkinningTestSetup{"DirectSevenWorkers", -1, 7},
        SkinnedSkinningTestSetup{"ThreadedSevenWorkers", int32_t(kRecordingGfxDeviceThreadedFlag), 7}),
    SkinnedSkinningSetupName);

// The frame's skinning is only queued behind a threaded client; the mesh (with or without its
// renderer) goes before the worker runs the job, which still deforms the blend shapes it was given.
TEST_F(SkinnedSkinningLifetimeConcurrency, AQueuedCpuSkinningJobOutlivesItsMeshAndRenderer)
{
    for (const bool destroyRenderer : {false, true})
    {
        SCOPED_TRACE(destroyRenderer ? "renderer and mesh destroyed" : "mesh destroyed");
        m_Gated->m_Open.store(false, std::memory_order_release);
        SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
        SkinBentSkinnedCylinder(rig, 4);
        ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
        if (destroyRenderer)
            DestroySkinnedRendererNow(rig);
        DestroySkinnedTestMeshNow(rig.mesh);
        m_Gated->m_Open.store(true, std::memory_order_release);
        Device().SyncAllGeometryJobs();
        Device().FinishRendering();
    }
}

TEST_F(SkinnedSkinningTest, BoneWeightsPastTheBindPosesAreReportedAtEveryPreparationAndGetNoNode)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    // One bind pose: the weights' bone index 1 equals the bind-pose count.
    rig.mesh->SetBindposes(rig.data.bindPoses, 1);
    LogCapture log;
    EXPECT_EQ(rig.renderer->PrepareSkinMeshInfo(SkinnedMeshRenderer::kSkinPrepareAllowGpu, nullptr), nullptr);
    EXPECT_EQ(AddSkinnedNode(*rig.renderer), kNoRenderNode);
    EXPECT_EQ(log.CountContaining("Bone weights do not match bones."), 2u);
    EXPECT_EQ(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
}

TEST_F(SkinnedSkinningTest, AMeshWithoutSubMeshesGetsNoNodeAndNoBuffer)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    rig.mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(AddSkinnedNode(*rig.renderer), kNoRenderNode);
    EXPECT_EQ(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
}

TEST_F(SkinnedSkinningTest, AnActiveBlendShapeKeepsSkinningOnTheCpuWhereTheDeviceCouldSkin)
{
    GetGpuCapabilities().hasGPUSkinning = true;
    GetPlayerSettings().m_GpuSkinning = true;
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    ASSERT_NE(rig.renderer->GetGpuSkinPoseBuffer(), nullptr) << "the loaded state makes the pose record";
    struct WeightCase
    {
        float weight;
        bool gpu;
    };
    for (const WeightCase& row : {WeightCase{0.00011f, false}, WeightCase{50.0f, false}, WeightCase{0.0001f, true},
             WeightCase{0.0f, true}})
    {
        SCOPED_TRACE(row.weight);
        rig.renderer->SetBlendShapeWeight(0, row.weight);
        SkinMeshInfo* info = rig.renderer->PrepareSkinMeshInfo(SkinnedMeshRenderer::kSkinPrepareAllowGpu, nullptr);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->gpuSkinning, row.gpu);
        EXPECT_EQ(info->blendShapeCount, row.gpu ? 0 : 1);
        ReleaseSkinMeshInfo(info);
        // Without the flag the device never skins.
        info = rig.renderer->PrepareSkinMeshInfo(0, nullptr);
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->gpuSkinning);
        ReleaseSkinMeshInfo(info);
    }

    // With no blend shape active the device skins from the pose record, into a buffer for it.
    Trace().Clear();
    SkinnedMeshRenderer* list[1] = {rig.renderer};
    SkinnedMeshRenderer::SkinRenderers(1, list, 1);
    EXPECT_TRUE(Trace().WasCalled(kUpdateSkinPoseBufferSlot));
    ASSERT_TRUE(Trace().WasCalled(kSkinOnGPUSlot));
    GfxBuffer* buffer = rig.renderer->GetSkinnedVertexBuffer()->m_Buffer;
    EXPECT_EQ(buffer->m_Desc.m_Target, 1u);
    EXPECT_EQ(buffer->m_Desc.m_Mode, 3u);
}

// No device uploads a pose for skinning by compute: where the caps report that path, the record
// is skinned on the CPU into the mapped buffer and nothing is handed to the compute entries.
TEST_F(SkinnedSkinningTest, ReportedComputeSkinningKeepsTheRecordOnTheCpu)
{
    GetGpuCapabilities().hasGPUSkinning = true;
    GetGpuCapabilities().hasComputeSkinning = true;
    GetPlayerSettings().m_GpuSkinning = true;
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    ASSERT_NE(rig.renderer->GetComputeSkinBuffers(), nullptr);
    rig.renderer->SetBlendShapeWeight(0, 0.0f);
    SkinMeshInfo* info = rig.renderer->PrepareSkinMeshInfo(SkinnedMeshRenderer::kSkinPrepareAllowGpu, nullptr);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->gpuSkinning);
    ReleaseSkinMeshInfo(info);

    Trace().Clear();
    SkinnedMeshRenderer* list[1] = {rig.renderer};
    SkinnedMeshRenderer::SkinRenderers(1, list, 1);
    Device().SyncAllGeometryJobs();
    EXPECT_FALSE(Trace().WasCalled(kUpdateSkinPoseComputeBufferSlot));
    EXPECT_FALSE(Trace().WasCalled(kSkinOnGPUWithComputeSlot));
    EXPECT_FALSE(Trace().WasCalled(kSkinOnGPUSlot));
    ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
    Matrix4x4f matrices[2];
    MakeSkinnedCylinderBentMatrices(0.0f, matrices);
    ExpectSkinnedVerticesNear(ReadSkinnedBuffer(rig.renderer->GetSkinnedVertexBuffer()->m_Buffer),
        SkinCylinderReference(rig.data, matrices, rig.renderer->GetEffectiveQuality(), 0.0f), kSkinnedSkinningStride);
}

TEST_F(SkinnedSkinningTest, BlendShapesWithoutBonesAreDeformedIntoTheSkinnedBuffer)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig(false);
    rig.mesh->SetBoneWeights(nullptr, 0);
    rig.mesh->SetBindposes(nullptr, 0);
    rig.renderer->SetBlendShapeWeight(0, 50.0f);
    SkinMeshInfo* info = rig.renderer->PrepareSkinMeshInfo(SkinnedMeshRenderer::kSkinPrepareKeepBuffer, nullptr);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->boneCount, 0);
    EXPECT_EQ(info->skinMatrices, nullptr);
    EXPECT_EQ(info->blendShapeCount, 1);
    ReleaseSkinMeshInfo(info);

    const uint32_t node = AddSkinnedNode(*rig.renderer);
    ASSERT_NE(node, kNoRenderNode);
    ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
    const Matrix4x4f identity[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    ExpectSkinnedVerticesNear(ReadSkinnedBuffer(rig.renderer->GetSkinnedVertexBuffer()->m_Buffer),
        SkinCylinderReference(rig.data, identity, 4, 50.0f), kSkinnedSkinningStride);
    // The node draws stream 0 from the skinned buffer.
    m_Queue.GetNode(node).m_DrawCallback(m_Queue.GetNodes(), node, 0x01, 0);
    ASSERT_FALSE(Tracing().m_LastStreams.empty());
    EXPECT_EQ(Tracing().m_LastStreams[0].m_Buffer, rig.renderer->GetSkinnedVertexBuffer()->m_Buffer);
}

TEST_F(SkinnedSkinningTest, AStreamWiderThan48BytesIsDrawnUnskinnedWithOneWarning)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    // Position, normal, colour, two uv sets and tangent all in stream 0: wider than 48 bytes.
    const uint32_t channels = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x80;
    const uint32_t streams[kMaxVertexStreams] = {channels, 0, 0, 0};
    rig.mesh->ResizeVertices(kSkinnedCylinderVertexCount, channels, channels, kDefaultChannelFormats, streams);
    rig.mesh->UpdateDeviceBuffers(Device());
    ASSERT_GT(int32_t(rig.mesh->GetVertexData().GetStream(0).stride), 48);
    LogCapture log;
    EXPECT_EQ(rig.renderer->PrepareSkinMeshInfo(0, nullptr), nullptr);
    EXPECT_EQ(rig.renderer->PrepareSkinMeshInfo(SkinnedMeshRenderer::kSkinPrepareAllowGpu, nullptr), nullptr);
    const uint32_t node = AddSkinnedNode(*rig.renderer);
    EXPECT_EQ(log.CountContaining("is wider than 48 bytes; drawn without skinning"), 1u);
    ASSERT_NE(node, kNoRenderNode);
    EXPECT_EQ(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
    const MeshDrawData* data = static_cast<const MeshDrawData*>(m_Queue.GetNode(node).m_CustomData);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_SkinnedVertexBuffer, nullptr);
    m_Queue.GetNode(node).m_DrawCallback(m_Queue.GetNodes(), node, 0x01, 0);
    EXPECT_EQ(Tracing().m_DrawCount, 1);
}

TEST_F(SkinnedSkinningTest, TheSkinnedBufferFollowsTheSkinningPathAndDevice)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    struct BufferCase
    {
        const char* name;
        bool gpu;
        bool computeSkinning;
        bool streamed;
        uint32_t target;
        uint32_t mode;
        bool computeID;
    };
    const BufferCase cases[] = {
        {"cpu", false, false, false, 1, 1, false},
        {"cpu on a streaming device", false, false, true, 1, 2, false},
        {"gpu", true, false, false, 1, 3, false},
        {"gpu by compute", true, true, false, 5, 0, true},
    };
    for (const BufferCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        GetGpuCapabilities().hasComputeSkinning = row.computeSkinning;
        GetGpuCapabilities().hasStreamedSkinnedBuffers = row.streamed;
        rig.renderer->EnsureSkinnedVertexBuffer(row.gpu);
        ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
        const GfxBufferDesc& desc = rig.renderer->GetSkinnedVertexBuffer()->m_Buffer->m_Desc;
        EXPECT_EQ(desc.m_Size, kSkinnedCylinderVertexCount * uint32_t(kSkinnedSkinningStride));
        EXPECT_EQ(desc.m_Target, row.target);
        EXPECT_EQ(desc.m_Mode, row.mode);
        EXPECT_EQ(desc.m_Usage, 0u);
        EXPECT_EQ(desc.m_Stride, uint32_t(kSkinnedSkinningStride));
        EXPECT_EQ(desc.m_Flags != 0, row.computeID);
    }

    // An unchanged buffer held by the renderer alone stays; one a node still holds is replaced.
    SharedVertexBuffer* kept = rig.renderer->GetSkinnedVertexBuffer();
    rig.renderer->EnsureSkinnedVertexBuffer(true);
    EXPECT_EQ(rig.renderer->GetSkinnedVertexBuffer(), kept);
    kept->AddRef();
    rig.renderer->EnsureSkinnedVertexBuffer(true);
    EXPECT_NE(rig.renderer->GetSkinnedVertexBuffer(), kept);
    EXPECT_EQ(kept->m_RefCount.load(), 1);
    kept->Release();
}

TEST_F(SkinnedSkinningVulkanTest, StreamedSkinnedBuffersAreOnlyForTheGLDevices)
{
    GetGpuCapabilities().hasStreamedSkinnedBuffers = true;
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    rig.renderer->EnsureSkinnedVertexBuffer(false);
    ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
    EXPECT_EQ(rig.renderer->GetSkinnedVertexBuffer()->m_Buffer->m_Desc.m_Mode, 1u);
}

TEST_F(SkinnedSkinningTest, TheFrameStepSkinsTheVisibleRenderersWithoutCloth)
{
    SkinnedCylinderRig visible = MakeSkinnedCylinderRig();
    SkinnedCylinderRig hidden = MakeSkinnedCylinderRig();
    SkinnedCylinderRig cloth = MakeSkinnedCylinderRig();
    cloth.renderer->SetCloth(MakeSkinnedTestNode("Cloth"));
    visible.renderer->BecameVisible();
    cloth.renderer->BecameVisible();
    SkinnedMeshRendererSkinningUpdate();
    EXPECT_NE(visible.renderer->GetSkinnedVertexBuffer(), nullptr);
    EXPECT_EQ(hidden.renderer->GetSkinnedVertexBuffer(), nullptr);
    EXPECT_EQ(cloth.renderer->GetSkinnedVertexBuffer(), nullptr) << "the cloth module skins its renderers itself";
}

TEST_F(SkinnedSkinningTest, TheSamplingRecordCarriesTheGivenRootTimesTheSkinMatricesAndTheWeights)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    BendSkinnedCylinder(rig, 30.0f);
    rig.renderer->SetQuality(2);
    rig.renderer->SetBlendShapeWeight(0, 75.0f);
    Matrix4x4f root = Matrix4x4f::identity;
    root.Get(0, 3) = 5.0f;
    SkinMeshInfo* info = rig.renderer->CreateSkinMeshInfoForSampling(root);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->boneCount, 2);
    EXPECT_EQ(info->bonesPerVertex, 2);
    EXPECT_FALSE(info->gpuSkinning);
    EXPECT_EQ(info->vertexCount, int32_t(kSkinnedCylinderVertexCount));
    ASSERT_EQ(info->blendShapeCount, 1);
    EXPECT_EQ(info->blendShapeWeights[0], 75.0f);
    Matrix4x4f bent[2];
    MakeSkinnedCylinderBentMatrices(30.0f, bent);
    for (int32_t bone = 0; bone < 2; ++bone)
        for (int32_t element = 0; element < 16; ++element)
        {
            const float expected = bent[bone].m_Data[element] + (element == 12 ? 5.0f * bent[bone].m_Data[15] : 0.0f);
            EXPECT_NEAR(info->skinMatrices[bone].m_Data[element], expected, 1e-5f) << "bone " << bone << " element " << element;
        }
    ReleaseSkinMeshInfo(info);

    // Without bones to read, the record keeps the bone count and computes no matrices.
    const int32_t none[1] = {0};
    rig.renderer->SetBones(none, 0);
    info = rig.renderer->CreateSkinMeshInfoForSampling(root);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->boneCount, 2);
    EXPECT_EQ(info->boneWeights, nullptr);
    ReleaseSkinMeshInfo(info);
}
