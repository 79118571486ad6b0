// A skinned renderer as a render node: the node holds the mesh's draw data with the renderer's
// skinned buffers (this frame's and last frame's), and its draw entries draw the sub-mesh with
// stream 0 taken from the skinned buffer. The node is made on the main thread; the draw entries
// run wherever the node is drawn.
#include <new>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Rendering/Core/MeshNodeDraws.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshSkinning.h"

namespace
{
// Shader stages whose programs tessellate.
constexpr int32_t kSkinnedHullStage = 4;
constexpr int32_t kSkinnedDomainStage = 5;

void DrawSkinnedNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex,
    bool withPrevious)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes[nodeIndex];
    const MeshDrawData* data = static_cast<const MeshDrawData*>(node.m_CustomData);
    if (device == nullptr || data == nullptr || data->m_SharedMeshData == nullptr ||
        data->m_SharedMeshData->m_Geometry == nullptr)
        return;
    const SharedMeshGeometry& geometry = *data->m_SharedMeshData->m_Geometry;
    const int32_t subMeshCount = int32_t(geometry.m_SubMeshes.size());
    if (subMeshCount == 0)
        return;
    if (subMeshIndex < 0)
        subMeshIndex = 0;
    if (subMeshIndex >= subMeshCount)
        subMeshIndex = subMeshCount - 1;
    MeshDrawBuffers buffers;
    if (!FillDrawBuffers(*device, *data, channelMask, buffers, false, withPrevious))
        return;
    const bool tessellating = device->IsShaderActive(kSkinnedHullStage) || device->IsShaderActive(kSkinnedDomainStage);
    const DrawBuffersRange range = GetSubMeshDrawRange(geometry, uint32_t(subMeshIndex), tessellating);
    if (range.m_IndexCount == 0)
        return;
    device->SetWorldMatrixAndType(node.GetWorldMatrix(), int32_t(node.GetTransformType()));
    if (node.m_RendererData.m_CustomProperties != nullptr)
        device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
    device->DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1, buffers.m_Declaration,
        channelMask);
}
} // namespace

void DrawSkinnedRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex)
{
    DrawSkinnedNode(nodes, nodeIndex, channelMask, subMeshIndex, false);
}

void DrawSkinnedRenderNodeWithPrevious(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask,
    int32_t subMeshIndex)
{
    DrawSkinnedNode(nodes, nodeIndex, channelMask, subMeshIndex, true);
}

uint32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return kNoRenderNode;
    PrepareMeshForDrawing(*mesh);
    // A mesh too wide to deform is drawn from its own buffers, as it is stored.
    const bool skinnable = SkinnedMeshHasSkinnableStride(*mesh);
    if (!skinnable)
        ReportWideSkinnedStrideOnce(*this, *mesh, m_ReportedWideStride);
    else if (m_SkinNeedsRefresh || m_SkinnedVertexBuffer == nullptr || m_SkinnedVertexBuffer->m_Buffer == nullptr)
    {
        if (!SkinForRenderNode())
            return kNoRenderNode;
    }
    // A renderer that never got a skinned buffer has nothing to draw.
    if (skinnable && (m_SkinnedVertexBuffer == nullptr || m_SkinnedVertexBuffer->m_Buffer == nullptr))
        return kNoRenderNode;
    if (m_PendingBufferWrite != 0)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->SyncGeometryJob(m_PendingBufferWrite);
        m_PendingBufferWrite = 0;
    }

    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    RenderNode& node = queue.GetNode(index);
    void* memory = AllocateFromPageCursor<MeshDrawData>(cursor, 1);
    if (memory == nullptr)
        return index;
    MeshDrawData* data = new (memory) MeshDrawData();
    BuildMeshDrawData(*data, *mesh, nullptr, GetInstanceID(), skinnable ? m_SkinnedVertexBuffer : nullptr,
        skinnable ? m_PreviousSkinnedVertexBuffer : nullptr);
    node.m_MeshBatchID = mesh->GetMeshID();
    node.m_CustomData = data;
    node.m_Mesh.m_SharedMeshData = data->m_SharedMeshData;
    node.m_Mesh.m_DrawData = data;
    node.m_DrawCallback = &DrawSkinnedRenderNode;
    node.m_AlternativeDrawCallback = &DrawSkinnedRenderNodeWithPrevious;
    node.m_BatchedDrawCallback = nullptr;
    node.m_CleanupCallback = &ReleaseMeshRenderNode;
    // The node's last-position bit (its renderer-specific flag): the motion-vector pass draws it
    // through the previous-vertices entry. Before a frame has kept its vertices there are none to
    // read, and the pass takes this frame's as last frame's.
    const bool hasPrevious = skinnable && m_SkinnedMotionVectors && m_PreviousSkinnedVertexBuffer != nullptr &&
        m_PreviousSkinnedVertexBuffer->m_Buffer != nullptr;
    uint8_t& flags = node.m_RendererData.m_FlagsA;
    flags = uint8_t(hasPrevious ? (flags | kRendererSpecificFlag) : (flags & ~kRendererSpecificFlag));
    return index;
}
