/*
 * Turns particle renderers into render nodes and draws those nodes. Building copies a renderer's
 * ParticleRenderData into page memory, hangs the copy on the node and sets the draw callbacks;
 * drawing works from that copy alone. Particle draws become a list of index ranges handed to the
 * transient geometry buffer in one call per chunk, layout and mask setting, while trails draw one
 * system at a time. The stencil states for sprite masks are shared by all draws and follow the
 * graphics device through the registered callbacks.
 */
#include "Runtime/Particles/Renderer/ParticleRenderNodes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Geometry/ParticleQuadIndices.h"
#include "Runtime/Particles/Renderer/ParticleRendererTransforms.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Sprites/MaskInteractionStencilStates.h"

namespace
{
// Draw ranges of a batch up to this many bytes are built on the stack.
constexpr uint32_t kStackRanges = 2000 / sizeof(TransientGeometryDrawRange);

// The custom data pointer is untyped; the cast holds because AttachParticleData is what fills it
// for these nodes. It can be null when the page allocation failed.
const ParticleRenderData* NodeParticleData(const RenderNode& node)
{
    return static_cast<const ParticleRenderData*>(node.m_CustomData);
}

void AttachParticleData(const ParticleSystemRenderer& renderer, ParticleRenderData* data, RenderNode& node)
{
    if (data != nullptr)
    {
        // Page memory arrives raw, so the copy is constructed in place. The node then no longer
        // depends on the renderer, whose data is rewritten with the next batch.
        new (data) ParticleRenderData(renderer.GetRenderData());
        node.m_CustomData = data;
    }
    // Without data the callbacks draw nothing for this node.
    node.m_DrawCallback = &DrawParticleRenderNode;
    node.m_BatchedDrawCallback = &DrawParticleRenderNodes;
    node.m_DrawFlags |= kRenderNodeDrawFlagBatchable;
    // The key is only a hash of the stream list, so equal keys don't promise the same chunk or
    // layout; DrawParticleRenderNodes still splits its nodes with SameDraw.
    node.m_RendererWord = renderer.GetRenderData().batchKey;
}

// Upper bound of the draw ranges one data can need, used to size the range array. Mesh ranges
// count even when empty. Billboards round up to whole runs: with 16384 quads per run, 20000
// particles need 2 and 0 particles need 0.
uint32_t RunCount(const ParticleRenderData& data)
{
    if (data.meshRangeCount != 0)
        return data.meshRangeCount;
    return (data.particleCount + kMaxParticleQuadsPerRun - 1) / kMaxParticleQuadsPerRun;
}

// One draw per non-empty index range of mesh particles, each from its own first vertex.
uint32_t AppendMeshParticleDrawRanges(const ParticleRenderData& data, TransientGeometryDrawRange* out, uint32_t capacity)
{
    // The offsets end up in signed 32-bit fields. They are computed in 64 bits, so a large product
    // is caught by this limit instead of wrapping first.
    constexpr uint64_t kFieldLimit = uint64_t(INT32_MAX);
    uint32_t written = 0;
    // The end arrays hold eight entries, so a larger count must not index past them.
    const uint32_t ranges = std::min<uint32_t>(data.meshRangeCount, 8u);
    for (uint32_t k = 0; k < ranges && written < capacity; ++k)
    {
        // The ends are running totals, so a range starts where the one before it ended. With
        // vertex ends 100, 250 and index ends 300, 900, the second range starts at vertex 100 and
        // index 300 and has 150 vertices and 600 indices. At a stride of 24 its vertices begin
        // 2400 bytes after the data's own offset, its 16-bit indices 600 bytes after theirs.
        const uint32_t firstVertex = k != 0 ? data.meshRangeVertexEnds[k - 1] : 0u;
        const uint32_t firstIndex = k != 0 ? data.meshRangeIndexEnds[k - 1] : 0u;
        const uint32_t indexCount = data.meshRangeIndexEnds[k] - firstIndex;
        if (indexCount == 0)
            continue;
        const uint64_t vertexOffset = uint64_t(data.vertexByteOffset) + uint64_t(firstVertex) * data.vertexStride;
        const uint64_t indexOffset = uint64_t(data.indexByteOffset) + uint64_t(firstIndex) * 2u;
        // Starts only grow from range to range, so once one is out of reach the later ones are too
        // and the loop can stop.
        if (vertexOffset > kFieldLimit || indexOffset > kFieldLimit)
            break;
        out[written++] = {int32_t(data.vertexStride), int32_t(vertexOffset),
            int32_t(data.meshRangeVertexEnds[k] - firstVertex), int32_t(indexOffset), int32_t(indexCount)};
    }
    return written;
}

// Tells whether two datas can share one DrawChunk call. That call takes its chunk, vertex layout
// and mask setting from the first data alone, so each of them has to match; the byte offsets may
// differ because every range carries its own. As this is plain equality, comparing with the first
// data of a group is enough.
bool SameDraw(const ParticleRenderData& a, const ParticleRenderData& b)
{
    return a.chunk.m_Id == b.chunk.m_Id && a.chunk.m_Stamp == b.chunk.m_Stamp && a.channelMask == b.channelMask &&
        a.vertexStride == b.vertexStride && std::memcmp(&a.formats, &b.formats, sizeof(a.formats)) == 0 &&
        a.maskInteraction == b.maskInteraction;
}

MaskInteractionStencilStates& ParticleMaskStates()
{
    // Built on the first call; the create, forget and draw paths all reach this same object.
    static MaskInteractionStencilStates s_States;
    return s_States;
}

void CreateParticleMaskStates()
{
    ParticleMaskStates().Create();
}

void ForgetParticleMaskStates()
{
    ParticleMaskStates().Forget();
}

// Keeps a repeated class set-up from listing the same function twice, which would run it twice per
// event.
template<class List, class Function>
void RegisterParticleCallbackOnce(List& list, Function function)
{
    if (!list.Contains(function))
        list.Register(function);
}

// Draws the runs of every data of `datas` that lies in the first one's chunk and layout.
void DrawParticleData(const ParticleRenderData* const* datas, uint32_t count, uint32_t channelMask)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || count == 0)
        return;
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*device);
    if (buffer == nullptr)
        return;
    const ParticleRenderData& first = *datas[0];
    // Counts every data, even one the SameDraw test below skips, so the total is a bound and the
    // ranges written may be fewer.
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
        total += RunCount(*datas[i]);
    TransientGeometryDrawRange stackRanges[kStackRanges];
    // Declared outside the branch so that heap memory, when it is needed, lives until DrawChunk
    // has read the ranges.
    dynamic_array<TransientGeometryDrawRange> heapRanges(kMemTempAlloc);
    TransientGeometryDrawRange* ranges = stackRanges;
    if (total > kStackRanges)
    {
        if (!heapRanges.resize_uninitialized(total))
            return;
        ranges = heapRanges.data();
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ParticleRenderData& data = *datas[i];
        // The draw uses the first data's chunk and layout, so a differing data would be read from
        // the wrong place; it is left out instead.
        if (!SameDraw(data, first))
            continue;
        if (data.meshRangeCount != 0)
            n += AppendMeshParticleDrawRanges(data, ranges + n, total - n);
        else
            n += AppendParticleDrawRuns(data.vertexStride, data.vertexByteOffset, data.indexByteOffset, data.particleCount,
                ranges + n, total - n);
    }
    // Leaves before the device is touched, so an empty batch changes no matrix, waits for no job
    // and sets no stencil state.
    if (n == 0)
        return;
    // With an identity matrix the vertices are drawn at the positions written into the chunk; the
    // renderer's own matrix is not applied to them.
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    // The chunk's jobs may still be writing: the device waits for them and closes the chunk first.
    device->SyncAllGeometryJobs();
    VertexChannelsInfo channels = {};
    BuildVertexChannelLayout(first.channelMask, first.formats, channels);
    VertexLayout& layout = GetVertexLayoutCache().GetLayout(channels);
    // A masked draw tests the masks' stencil; the pass's own state tests none, so it is put back.
    const int32_t mask = first.maskInteraction;
    // With any other value, such as 0 for ignoring masks, the pass's stencil state stays as it is,
    // both here and after the draw.
    const bool masked = mask == kSpriteMaskInteractionVisibleInsideMask || mask == kSpriteMaskInteractionVisibleOutsideMask;
    if (masked)
        ApplyStencilState(ParticleMaskStates().Get(mask));
    buffer->DrawChunk(first.chunk, channelMask, first.channelMask, GetDeviceLayoutDeclaration(*device, layout, channelMask),
        ranges, int32_t(n));
    if (masked)
        ApplyStencilState(ParticleMaskStates().Get(kSpriteMaskInteractionNone));
}

// The system's trails: one strip over its range of the trail chunk, in the plain or lit layout.
void DrawParticleTrailData(const ParticleRenderData& data, uint32_t channelMask)
{
    GfxDevice* device = GetGfxDevice();
    // A negative chunk id means that there is no trail chunk to draw from.
    if (device == nullptr || data.trailVertexCount == 0 || data.trailChunk.m_Id < 0)
        return;
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*device);
    // Both values are cast to int32_t for the draw range below, so larger ones are refused here.
    if (buffer == nullptr || data.trailVertexCount > uint32_t(INT32_MAX) || data.trailVertexByteOffset > uint32_t(INT32_MAX))
        return;
    // Plain: position 12 bytes, colour 4 and UV 8 make 24. Lit adds a normal of 12 and a tangent
    // of 16, which makes 52. The stride, the channel formats below and the code that writes the
    // trail vertices have to agree, or attributes are read from the wrong bytes.
    const int32_t stride = data.trailLit ? 52 : 24;
    VertexChannelFormats formats{};
    uint32_t mask = VertexChannelBit(kVertexChannelVertex) | VertexChannelBit(kVertexChannelColor) |
        VertexChannelBit(kVertexChannelTexCoord0);
    formats.channels[kVertexChannelVertex] = {kVertexFormatFloat, 3};
    formats.channels[kVertexChannelColor] = {kVertexFormatColor, 4};
    formats.channels[kVertexChannelTexCoord0] = {kVertexFormatFloat, 2};
    if (data.trailLit)
    {
        mask |= VertexChannelBit(kVertexChannelNormal) | VertexChannelBit(kVertexChannelTangent);
        formats.channels[kVertexChannelNormal] = {kVertexFormatFloat, 3};
        formats.channels[kVertexChannelTangent] = {kVertexFormatFloat, 4};
    }
    // The two zeros are the index offset and index count: the strip brings no index list of its
    // own.
    const TransientGeometryDrawRange range = {stride, int32_t(data.trailVertexByteOffset), int32_t(data.trailVertexCount), 0, 0};
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    // As with the particles, jobs may still be writing the chunk, so this wait has to come before
    // DrawChunk.
    device->SyncAllGeometryJobs();
    VertexChannelsInfo channels = {};
    BuildVertexChannelLayout(mask, formats, channels);
    VertexLayout& layout = GetVertexLayoutCache().GetLayout(channels);
    buffer->DrawChunk(data.trailChunk, channelMask, mask, GetDeviceLayoutDeclaration(*device, layout, channelMask), &range, 1);
}

// Builds nodes for consecutive particle items of the batch. It returns at the first item that has
// no renderer or one of another type and leaves the builder's position on that item. The two
// instances differ only in how materials are flattened: the main thread uses the shared-material
// path, jobs pass a lookup cache that lives for the whole loop.
template<bool kMainThread>
void BuildParticleRenderNodes(RenderBatchBuilder& builder)
{
    PageAllocatorCursor& cursor = *builder.m_PageCursor;
    RenderNodeMaterialLookups lookups;
    for (; builder.HasItem(); ++builder.m_Position)
    {
        const RenderBatchItem& item = builder.GetCurrentItem();
        if (item.m_Renderer == nullptr || item.m_Renderer->GetRendererType() != kRendererTypeParticleSystem)
            return;
        // The type test above is what makes this downcast valid. It goes through Renderer because
        // the item holds the renderer by its interface type.
        auto& renderer = static_cast<ParticleSystemRenderer&>(static_cast<Renderer&>(*item.m_Renderer));
        if ((item.m_Flags & kRenderBatchItemNoNode) != 0 || !renderer.HasGeometryToDraw())
            continue;
        // Allocated before a node is started, so a failed allocation never leaves a node begun
        // without its data.
        ParticleRenderData* data = AllocateFromPageCursor<ParticleRenderData>(cursor, 1);
        if (data == nullptr)
        {
            builder.AppendNode();
            continue;
        }
        // The fade value of an item means something only inside a LOD group; other items get 0.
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
        AttachParticleData(renderer, data, node);
        // On this path the node is counted last, after its materials and particle data are in
        // place.
        ++builder.m_NodeCount;
    }
}
} // namespace

uint32_t AddParticleRenderNode(ParticleSystemRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    // Tested before the queue is touched, so a renderer with nothing to draw takes up no node.
    if (!renderer.HasGeometryToDraw())
        return kNoRenderNode;
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    // The node is fetched by index after flattening has added it. If the allocation returns null
    // the node stays in the queue and its callbacks draw nothing.
    AttachParticleData(renderer, AllocateFromPageCursor<ParticleRenderData>(cursor, 1), queue.GetNode(index));
    return index;
}

void BuildParticleRenderNodesMainThread(RenderBatchBuilder& builder)
{
    BuildParticleRenderNodes<true>(builder);
}

void BuildParticleRenderNodesJob(RenderBatchBuilder& builder)
{
    BuildParticleRenderNodes<false>(builder);
}

// Draws one material of one node: sub-mesh 0 is the particles, 1 the trails, and any other index
// draws nothing.
void DrawParticleRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex)
{
    const RenderNode& node = nodes[nodeIndex];
    const ParticleRenderData* data = NodeParticleData(node);
    // Material 1 draws the trails from their own chunk.
    if (data == nullptr || subMeshIndex < 0 || subMeshIndex > 1)
        return;
    // Per-renderer properties go to the current program, so they have to be applied before the
    // draw that uses them.
    if (GfxDevice* device = GetGfxDevice(); device != nullptr && node.m_RendererData.m_CustomProperties != nullptr)
        device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
    if (subMeshIndex == 1)
        DrawParticleTrailData(*data, channelMask);
    else
        DrawParticleData(&data, 1, channelMask);
}

// Draws a batch in two stages. The first loop applies each node's custom properties, draws trail
// entries at once and collects the particle entries; the second groups the collected entries and
// draws each group with one call.
void DrawParticleRenderNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask)
{
    if (list.m_Count == 0)
        return;
    dynamic_array<const ParticleRenderData*> datas(kMemTempAlloc);
    datas.reserve(list.m_Count);
    for (uint32_t i = 0; i < list.m_Count; ++i)
    {
        const RenderNode& node = nodes[list.m_Entries[i].m_NodeIndex];
        const ParticleRenderData* data = NodeParticleData(node);
        if (data == nullptr || list.m_Entries[i].m_SubMeshIndex > 1)
            continue;
        if (list.m_Entries[i].m_SubMeshIndex == 1)
        {
            // Trails draw one system at a time: each has its own strip.
            if (GfxDevice* device = GetGfxDevice(); device != nullptr && node.m_RendererData.m_CustomProperties != nullptr)
                device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
            DrawParticleTrailData(*data, channelMask);
            continue;
        }
        if (GfxDevice* device = GetGfxDevice(); device != nullptr && node.m_RendererData.m_CustomProperties != nullptr)
            device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
        datas.push_back(data);
    }
    // Nodes of another chunk (another view's batch) or of another vertex layout draw on their own.
    uint32_t start = 0;
    // Only neighbours are joined, which keeps the list's order. Datas of chunks A, A, B, A give
    // three draws: two As together, then B, then the last A.
    while (start < datas.size())
    {
        uint32_t end = start + 1;
        while (end < datas.size() && SameDraw(*datas[end], *datas[start]))
            ++end;
        DrawParticleData(datas.data() + start, end - start, channelMask);
        start = end;
    }
}

// Safe to repeat for the mask callbacks and the transform update, since both check for an earlier
// registration. The mask states are created when graphics start and again when device objects are
// recreated, and forgotten when device objects are released.
void RegisterParticleRendererCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererTypeParticleSystem, &BuildParticleRenderNodesMainThread, &BuildParticleRenderNodesJob);
    RegisterParticleRendererTransforms();
    CallbackRegistry& callbacks = GetCallbackRegistry();
    RegisterParticleCallbackOnce(callbacks.engineGraphicsInitialized, &CreateParticleMaskStates);
    RegisterParticleCallbackOnce(GetRecreateDeviceObjectsCallbacks(), &CreateParticleMaskStates);
    RegisterParticleCallbackOnce(GetReleaseDeviceObjectsCallbacks(), &ForgetParticleMaskStates);
}

void UnregisterParticleRendererCallbacks()
{
    // Null builders take the place of ours, so the table keeps no pointer to them after the
    // clean-up.
    RegisterRenderNodeCallbacks(kRendererTypeParticleSystem, nullptr, nullptr);
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.engineGraphicsInitialized.Unregister(&CreateParticleMaskStates);
    GetRecreateDeviceObjectsCallbacks().Unregister(&CreateParticleMaskStates);
    GetReleaseDeviceObjectsCallbacks().Unregister(&ForgetParticleMaskStates);
    // States kept past the clean-up could outlive their device.
    ForgetParticleMaskStates();
}
