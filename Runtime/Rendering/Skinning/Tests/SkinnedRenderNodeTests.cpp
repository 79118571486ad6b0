// Skinned render nodes: the node's entries, last-position bit and references; quads drawn as
// triangles unless a tessellation stage is active; the previous-vertices entry binds last frame's
// buffer once there is one; the skinned buffers swap once per renderer-update frame.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Rendering/Core/MeshNodeDraws.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshSkinning.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedSkinningTestFixture.h"

namespace
{
class SkinnedRenderNodeTest : public SkinnedSkinningTestFixture
{
protected:
    void SetUp() override
    {
        SetUpSkinning({"direct", -1, 0});
        if (GetRendererUpdateManager() == nullptr)
        {
            CreateRendererUpdateManager();
            m_OwnsUpdates = true;
        }
    }
    void TearDown() override
    {
        m_Queue.Cleanup();
        SkinnedSkinningTestFixture::TearDown();
        if (m_OwnsUpdates)
            DestroyRendererUpdateManager();
    }

    uint32_t AddSkinnedNode(SkinnedMeshRenderer& renderer) { return AddSkinnedNodeTo(m_Queue, renderer); }

    RenderNodeQueue m_Queue;
    bool m_OwnsUpdates = false;
};
} // namespace

TEST_F(SkinnedRenderNodeTest, TheNodeDrawsFromTheSkinnedBufferAndHoldsItUntilCleanup)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    const uint32_t node = AddSkinnedNode(*rig.renderer);
    ASSERT_NE(node, kNoRenderNode);
    const RenderNode& entry = m_Queue.GetNode(node);
    EXPECT_EQ(entry.m_MeshBatchID, rig.mesh->GetMeshID());
    EXPECT_EQ(entry.m_DrawCallback, &DrawSkinnedRenderNode);
    EXPECT_EQ(entry.m_AlternativeDrawCallback, &DrawSkinnedRenderNodeWithPrevious);
    EXPECT_EQ(entry.m_BatchedDrawCallback, nullptr);
    EXPECT_EQ(entry.m_CleanupCallback, &ReleaseMeshRenderNode);
    // No frame has kept its vertices yet: nothing to draw last positions from.
    EXPECT_EQ(entry.m_RendererData.m_FlagsA & kRendererSpecificFlag, 0u);
    // The bit is the node's own: the batcher's run key (draw flags) stays the plain renderers'.
    EXPECT_EQ(entry.m_DrawFlags, 0u);
    SharedVertexBuffer* skinned = rig.renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(skinned, nullptr);
    EXPECT_EQ(skinned->m_RefCount.load(), 2);

    entry.m_DrawCallback(m_Queue.GetNodes(), node, 0x01 | 0x02, 0);
    ASSERT_EQ(m_Direct->m_DrawCount, 1);
    EXPECT_EQ(m_Direct->m_LastStreams[0].m_Buffer, skinned->m_Buffer);
    EXPECT_EQ(m_Direct->m_LastRange.m_Topology, 0);
    EXPECT_EQ(m_Direct->m_LastRange.m_IndexCount, int32_t(rig.data.indices.size()));
    // A sub-mesh index past the last one draws the last one.
    entry.m_DrawCallback(m_Queue.GetNodes(), node, 0x01, 7);
    EXPECT_EQ(m_Direct->m_DrawCount, 2);

    m_Queue.Cleanup();
    EXPECT_EQ(skinned->m_RefCount.load(), 1);

}

TEST_F(SkinnedRenderNodeTest, QuadsAreDrawnAsTrianglesUnlessATessellationStageIsActive)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    // One quad per cylinder face.
    std::vector<uint16_t> quads;
    for (uint32_t ring = 0; ring + 1 < kSkinnedCylinderRings; ++ring)
        for (uint32_t segment = 0; segment < kSkinnedCylinderSegments; ++segment)
        {
            const uint16_t a = uint16_t(ring * kSkinnedCylinderSegments + segment);
            const uint16_t b = uint16_t(ring * kSkinnedCylinderSegments + (segment + 1) % kSkinnedCylinderSegments);
            quads.insert(quads.end(), {a, uint16_t(a + kSkinnedCylinderSegments), uint16_t(b + kSkinnedCylinderSegments), b});
        }
    ASSERT_TRUE(rig.mesh->SetIndices16(quads.data(), uint32_t(quads.size()), 0, 2, true));
    const uint32_t node = AddSkinnedNode(*rig.renderer);
    ASSERT_NE(node, kNoRenderNode);
    struct TessellationCase
    {
        bool tessellating;
        int32_t topology;
        int32_t indexCount;
    };
    for (const TessellationCase& row :
        {TessellationCase{false, 0, int32_t(quads.size() / 4 * 6)}, TessellationCase{true, 2, int32_t(quads.size())}})
    {
        SCOPED_TRACE(row.tessellating);
        m_Direct->m_Tessellating = row.tessellating;
        m_Queue.GetNode(node).m_DrawCallback(m_Queue.GetNodes(), node, 0x01, 0);
        EXPECT_EQ(m_Direct->m_LastRange.m_Topology, row.topology);
        EXPECT_EQ(m_Direct->m_LastRange.m_IndexCount, row.indexCount);
    }
}

TEST_F(SkinnedRenderNodeTest, ThePreviousVerticesEntryBindsLastFramesBufferOnceThereIsOne)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    // Right after loading there is no previous frame: only the current buffer is bound.
    uint32_t node = AddSkinnedNode(*rig.renderer);
    ASSERT_NE(node, kNoRenderNode);
    ASSERT_EQ(rig.renderer->GetPreviousSkinnedVertexBuffer(), nullptr);
    m_Queue.GetNode(node).m_DrawCallback(m_Queue.GetNodes(), node, 0x01, 0);
    const size_t currentStreams = m_Direct->m_LastStreams.size();
    m_Queue.GetNode(node).m_AlternativeDrawCallback(m_Queue.GetNodes(), node, 0x01, 0);
    EXPECT_EQ(m_Direct->m_LastStreams.size(), currentStreams);
    m_Queue.Cleanup();

    // Next frame: the drawn buffer becomes the previous one and the skinning makes a new current.
    SharedVertexBuffer* drawn = rig.renderer->GetSkinnedVertexBuffer();
    GetRendererUpdateManager()->IncrementStamp();
    rig.renderer->KeepPreviousFrameTransform();
    EXPECT_EQ(rig.renderer->GetPreviousSkinnedVertexBuffer(), drawn);
    SkinnedMeshRenderer* list[1] = {rig.renderer};
    SkinnedMeshRenderer::SkinRenderers(1, list, 1);
    ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
    ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), drawn);
    node = AddSkinnedNode(*rig.renderer);
    ASSERT_NE(node, kNoRenderNode);
    // Now the node carries last positions for the motion-vector pass.
    EXPECT_NE(m_Queue.GetNode(node).m_RendererData.m_FlagsA & kRendererSpecificFlag, 0u);
    m_Queue.GetNode(node).m_AlternativeDrawCallback(m_Queue.GetNodes(), node, 0x01, 0);
    ASSERT_EQ(m_Direct->m_LastStreams.size(), currentStreams + 1);
    EXPECT_EQ(m_Direct->m_LastStreams[0].m_Buffer, rig.renderer->GetSkinnedVertexBuffer()->m_Buffer);
    EXPECT_EQ(m_Direct->m_LastStreams.back().m_Buffer, drawn->m_Buffer);
    m_Queue.Cleanup();

    // Turned off, the renderer drops last frame's vertices and its node carries none.
    rig.renderer->SetSkinnedMotionVectors(false);
    node = AddSkinnedNode(*rig.renderer);
    ASSERT_NE(node, kNoRenderNode);
    EXPECT_EQ(m_Queue.GetNode(node).m_RendererData.m_FlagsA & kRendererSpecificFlag, 0u);
}

TEST_F(SkinnedRenderNodeTest, TheSkinnedBuffersSwapOncePerRendererUpdateFrame)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    ASSERT_NE(AddSkinnedNode(*rig.renderer), kNoRenderNode);
    m_Queue.Cleanup();
    SharedVertexBuffer* first = rig.renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(first, nullptr);
    GetRendererUpdateManager()->IncrementStamp();
    rig.renderer->KeepPreviousFrameTransform();
    rig.renderer->KeepPreviousFrameTransform();
    EXPECT_EQ(rig.renderer->GetPreviousSkinnedVertexBuffer(), first);
    EXPECT_EQ(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
    GetRendererUpdateManager()->IncrementStamp();
    rig.renderer->KeepPreviousFrameTransform();
    EXPECT_EQ(rig.renderer->GetSkinnedVertexBuffer(), first);

    // Without skinned motion vectors nothing swaps.
    rig.renderer->SetSkinnedMotionVectors(false);
    GetRendererUpdateManager()->IncrementStamp();
    rig.renderer->KeepPreviousFrameTransform();
    EXPECT_EQ(rig.renderer->GetSkinnedVertexBuffer(), first);
    EXPECT_EQ(rig.renderer->GetPreviousSkinnedVertexBuffer(), nullptr);
}
