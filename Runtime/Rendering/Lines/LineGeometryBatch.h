#pragma once
// What the line and the trail renderers share of a camera's geometry batch: one block from the
// frame's job memory holding a root, the device's instance array and the renderers' job records
// (the device hands the jobs only the instance array; they find their records through the root
// in front of it), the byte offset of each strip in the batch's chunk, and the render-node builder
// that turns visible renderers into nodes drawing their ranges.
#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Rendering/Core/MeshNodeDraws.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

class GfxDevice;

struct LineGeometryBatchRoot
{
    void* records;
    int32_t recordCount;
    int32_t padding;
};
static_assert(sizeof(LineGeometryBatchRoot) == 16, "the instances follow the root 16-byte aligned");

/// One block for `count` instances and records of `recordSize` bytes (alignment 16); null when the
/// memory could not be had. The root's record count starts at 0.
TransientGeometryJobData* AllocateLineGeometryBatch(size_t count, size_t recordSize);
/// The root in front of a batch's instance array.
LineGeometryBatchRoot& GetLineGeometryBatchRoot(void* instances);
/// Frees the block of a batch's instance array.
void FreeLineGeometryBatch(void* instances);
/// The place of a strip of `vertices` vertices of `stride` bytes after `byteOffset`: its first
/// byte rounded up to a multiple of the stride, as the device lays the batch out. False (nothing
/// changed) when the strip would end past what 32-bit offsets and counts reach.
bool PlaceLineGeometry(uint64_t& byteOffset, int64_t vertices, uint32_t stride, uint32_t& outFirstByte);
/// Schedules `count` jobs of the batch as one triangle-strip chunk; the block belongs to
/// `release` from here on. Answers the chunk every scheduled renderer draws from.
TransientGeometryChunk ScheduleLineGeometryBatch(GfxDevice& device, TransientGeometryJobFunction* job,
    GeometryJobCombineFunction* release, TransientGeometryJobData* instances, uint32_t count);

/// The node of one renderer of type StripRenderer::kNodeRendererType: its range of the last batch
/// that included it, the strip draw callbacks, batchable, the batch key by its vertex layout.
template<class StripRenderer>
void AttachLineGeometryToNode(const StripRenderer& renderer, LineGeometryRecord* record, RenderNode& node)
{
    if (record != nullptr)
    {
        new (record) LineGeometryRecord();
        renderer.FillRenderNodeData(*record);
        node.m_CustomData = record;
    }
    // Without a record the draw callbacks draw nothing for this node.
    node.m_DrawCallback = &DrawLineGeometryRenderNode;
    node.m_BatchedDrawCallback = &DrawLineGeometryRenderNodes;
    node.m_DrawFlags |= kRenderNodeDrawFlagBatchable;
    node.m_RendererWord = renderer.GetGeometry().m_HasNormalsAndTangents ? StripRenderer::kLitBatchKey : StripRenderer::kBatchKey;
}

/// The node builders of a strip renderer type, walking the builder's items while they are of the
/// type: renderers with nothing to draw get no node, those whose record or materials cannot be had
/// are deferred to the main thread.
template<class StripRenderer, bool kMainThread>
void BuildLineGeometryRenderNodes(RenderBatchBuilder& builder)
{
    PageAllocatorCursor& cursor = *builder.m_PageCursor;
    RenderNodeMaterialLookups lookups;
    for (; builder.HasItem(); ++builder.m_Position)
    {
        const RenderBatchItem& item = builder.GetCurrentItem();
        if (item.m_Renderer == nullptr || item.m_Renderer->GetRendererType() != StripRenderer::kNodeRendererType)
            return;
        StripRenderer& renderer = static_cast<StripRenderer&>(static_cast<Renderer&>(*item.m_Renderer));
        if ((item.m_Flags & kRenderBatchItemNoNode) != 0 || !renderer.HasGeometryToDraw())
            continue;
        LineGeometryRecord* record = AllocateFromPageCursor<LineGeometryRecord>(cursor, 1);
        if (record == nullptr)
        {
            builder.AppendNode();
            continue;
        }
        const bool inLODGroup = (item.m_LODGroupWord & kRenderBatchLODGroupIndexMask) != 0;
        RenderNode& node = builder.StartNextNode(renderer, inLODGroup ? item.m_LODFadeValue : 0.0f);
        if ((builder.m_Options & kRenderBatchOptionLightProbes) != 0 && builder.m_LightProbes != nullptr)
            FillRenderNodeLightProbes(renderer, *builder.m_LightProbes, node);
        bool flattened;
        if constexpr (kMainThread)
            flattened = FlattenRendererMaterialsShared(renderer, cursor, node);
        else
            flattened = FlattenRendererMaterials(renderer, cursor, node, &lookups);
        if (!flattened)
        {
            builder.AppendNode();
            continue;
        }
        AttachLineGeometryToNode(renderer, record, node);
        ++builder.m_NodeCount;
    }
}

/// The renderer's own AddAsRenderNode: the flattened node with its strip attached.
template<class StripRenderer>
uint32_t AddLineGeometryRenderNode(StripRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    if (!renderer.HasGeometryToDraw())
        return kNoRenderNode;
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    AttachLineGeometryToNode(renderer, AllocateFromPageCursor<LineGeometryRecord>(cursor, 1), queue.GetNode(index));
    return index;
}
