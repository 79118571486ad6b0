/*
 * Turns sprite renderers into render nodes and draws those nodes, singly or merged into dynamic
 * batches. The build pass, in a main-thread and a job variant, checks a renderer's geometry,
 * stores colour, flips and mask mode in page memory and gives the node references to geometry and
 * buffers. The draw callbacks work from the node and what it holds, and the cleanup callback gives
 * the references back, so it must follow the last draw. The batched callback gathers neighbours of
 * matching layout and mask mode within the size limits, then has world matrix, tint and flips
 * applied to the vertices.
 */
#include "Runtime/2D/Sprites/SpriteRenderNodes.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <new>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteMeshUtilities.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/RenderNodes/SpriteRenderNodeData.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Pools/PageAllocator.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Sprites/MaskInteractionStencilStates.h"

namespace
{
constexpr uint32_t kPositionBit = 1u << kVertexChannelVertex;
constexpr uint32_t kNormalBit = 1u << kVertexChannelNormal;
constexpr uint32_t kColorBit = 1u << kVertexChannelColor;
constexpr uint32_t kTexCoord0Bit = 1u << kVertexChannelTexCoord0;
constexpr uint32_t kTangentBit = 1u << kVertexChannelTangent;
// Position is not in this set: there is no default for it, and the draws add its bit to the kept
// channels themselves.
constexpr uint32_t kSynthesizableBits = kNormalBit | kColorBit | kTexCoord0Bit | kTangentBit;
// Sprites handed to the device's batch at a time: enough to spread the call over, few enough
// for the stack.
constexpr uint32_t kSpriteBatchRunLength = 64;

// Both ids stay -1 until the static object below is constructed, so the neutral sheet that uses
// them must not be made before static initialisation has run.
int32_t s_RendererColorName = -1;
int32_t s_FlipName = -1;
struct SpriteNodePropertyNames
{
    SpriteNodePropertyNames()
    {
        InternPropertyName(s_RendererColorName, "_RendererColor");
        InternPropertyName(s_FlipName, "_Flip");
    }
} s_SpriteNodePropertyNames;

// Null covers a node without custom data and one whose geometry is gone, as after its cleanup.
// Callers test this one result and may then dereference m_Geometry; m_Buffers needs a test of its
// own.
const SpriteRenderNodeData* NodeData(const RenderNode& node)
{
    const auto* data = static_cast<const SpriteRenderNodeData*>(node.m_CustomData);
    return data != nullptr && data->m_Geometry != nullptr ? data : nullptr;
}

// The layout of a sprite geometry: all that deciding whether it joins a batch needs.
void DescribeSpriteLayout(const SharedMeshGeometry& geometry, MeshVertexDataInfo& info)
{
    const VertexData& vertices = geometry.m_VertexData;
    info.m_Channels = vertices.GetChannels();
    for (int stream = 0; stream < 4; ++stream)
    {
        info.m_StreamStrides[stream] = vertices.GetStream(stream).stride;
        info.m_StreamOffsets[stream] = vertices.GetStream(stream).offset;
    }
    info.m_VertexCount = vertices.GetVertexCount();
    info.m_ChannelMask = vertices.GetChannelMask();
}

// What the vertex transform reads of a sprite geometry, described here from the geometry itself:
// its device view belongs to the main thread, and the draw may run elsewhere.
void DescribeSpriteVertices(const SharedMeshGeometry& geometry, MeshVertexDataInfo& info)
{
    // The layout goes in first because the batching test at the end is made on the filled `info`.
    DescribeSpriteLayout(geometry, info);
    const VertexData& vertices = geometry.m_VertexData;
    info.m_Data = vertices.GetDataPtr();
    info.m_DataSize = vertices.GetDataSize();
    info.m_IsDynamicBatchingLayout = IsDynamicBatchingLayout(info);
}

// The index buffer is held as bytes and an index takes two: 12 bytes give 6 indices, and a single
// left-over byte counts as none.
uint32_t IndexCountOf(const SharedMeshGeometry& geometry)
{
    return uint32_t(geometry.m_IndexBuffer.size() / 2);
}

// A channel is synthesized when the pass reads it, it has a default, the device's capability mask
// lists it and the sprite lacks it. For a pass reading position, colour and texcoord 0 and a
// sprite with position and texcoord 0, only the colour bit can remain.
uint32_t SynthesisFor(uint32_t passChannels, uint32_t spriteChannels)
{
    return passChannels & kSynthesizableBits & GetGpuCapabilities().defaultStreamChannels & ~spriteChannels;
}

// The flags of the vertex transform for a node: defaults for what the pass reads and the sprite
// lacks, the node's flips, and colour when `withColor`.
uint32_t TransformFlagsFor(const SpriteRenderNodeData& data, uint32_t synthesis, bool withColor)
{
    uint32_t flags = kBatchDefaultsMirrored;
    flags |= (synthesis & kNormalBit) != 0 ? kBatchSynthesizeNormals : 0u;
    flags |= (synthesis & kTexCoord0Bit) != 0 ? kBatchSynthesizeTexCoord0 : 0u;
    flags |= (synthesis & kTangentBit) != 0 ? kBatchSynthesizeTangents : 0u;
    // Colour does not follow `synthesis` here: the single draw asks for it every time, the batch
    // only when its colour bit is set.
    flags |= withColor ? kBatchSynthesizeColor : 0u;
    flags |= data.m_FlipX != 0 ? kBatchMirrorX : 0u;
    flags |= data.m_FlipY != 0 ? kBatchMirrorY : 0u;
    return flags;
}

uint32_t DeviceColorOf(const SpriteRenderNodeData& data)
{
    return ToDeviceColor32(ColorRGBAf(data.m_Color[0], data.m_Color[1], data.m_Color[2], data.m_Color[3]));
}

// Only the two masked modes test the stencil; any other stored value draws as mode 0 does.
int32_t MaskedMode(int32_t interaction)
{
    return interaction == kSpriteMaskInteractionVisibleInsideMask || interaction == kSpriteMaskInteractionVisibleOutsideMask
        ? interaction
        : kSpriteMaskInteractionNone;
}

// Used by the single draw, which has no record of the device's state: a masked mode is applied
// each time, and an unmasked sprite leaves the current stencil state alone.
void ApplyMaskInteraction(int32_t interaction)
{
    if (MaskedMode(interaction) != kSpriteMaskInteractionNone)
        ApplyStencilState(GetSpriteMaskInteractionStencilStates().Get(interaction));
}

// Within one run a masked batch leaves its test on the device: an unmasked batch after it turns
// the test off again, or it would draw only where the mask's test passes.
void ApplyRunMaskInteraction(int32_t interaction, int32_t& current)
{
    const int32_t mode = MaskedMode(interaction);
    if (mode == current)
        return;
    ApplyStencilState(GetSpriteMaskInteractionStencilStates().Get(mode));
    current = mode;
}

// Callback for the instanced path. It draws from the sprite's own device buffers, so a node
// without buffers is refused here although the other draws could still use its geometry.
bool GetInstancedSpriteBuffers(const RenderNode& node, uint32_t channelMask, int32_t, MeshDrawBuffers& buffers,
    DrawBuffersRange& range)
{
    const SpriteRenderNodeData* data = NodeData(node);
    GfxDevice* device = GetGfxDevice();
    if (data == nullptr || data->m_Buffers == nullptr || device == nullptr)
        return false;
    return GetSpriteDrawBuffers(*device, *data->m_Geometry, *data->m_Buffers, channelMask, false, buffers, range);
}

// Whether `next` may join a batch started by a node of `first`'s layout.
bool JoinsBatch(const MeshVertexDataInfo& first, const MeshVertexDataInfo& next, uint32_t passChannels)
{
    if ((first.m_ChannelMask & passChannels) != (next.m_ChannelMask & passChannels))
        return false;
    if (std::memcmp(first.m_StreamStrides, next.m_StreamStrides, sizeof(first.m_StreamStrides)) != 0)
        return false;
    return std::memcmp(&first.m_Channels, &next.m_Channels, sizeof(first.m_Channels)) == 0;
}

// The caller must pass only entries for which NodeData gives a result, since it is dereferenced
// unchecked, and totals that are the exact sums over these entries, because the batch is opened
// with them before any sprite is added.
void DrawSpriteBatch(GfxDevice& device, const MeshDrawServices& services, const RenderNode* nodes,
    const RenderNodeQueueEntry* entries, uint32_t count, uint32_t channelMask, uint32_t vertexTotal, uint32_t indexTotal,
    int32_t& stencilMode)
{
    const SpriteRenderNodeData& first = *NodeData(nodes[entries[0].m_NodeIndex]);
    ApplyRunMaskInteraction(first.m_MaskInteraction, stencilMode);
    MeshVertexDataInfo firstVertices;
    DescribeSpriteVertices(*first.m_Geometry, firstVertices);
    // Only channels the pass reads are carried over, which keeps the batch vertex small. The
    // position bit is added whatever the pass mask says, as the transform needs positions.
    const uint32_t kept = (firstVertices.m_ChannelMask & channelMask) | kPositionBit;
    const uint32_t synthesis = SynthesisFor(channelMask, firstVertices.m_ChannelMask);
    BatchChannelFormats formats;
    GetChannelFormats(firstVertices, formats);
    VertexChannelLayout layout;
    const uint32_t stride = services.m_GetBatchOutputLayout(kept, formats, synthesis, layout);
    VertexDeclaration* declaration = services.m_GetDeclaration(layout);
    // When the batch can't be opened, nothing is drawn and EndDynamicBatching is not called; the
    // stencil mode set above stays recorded in `stencilMode`.
    if (!device.BeginDynamicBatching(channelMask, kept, stride, declaration, vertexTotal, indexTotal, kMeshTopologyTriangles))
        return;
    // Every node of the batch has the first one's layout: one shape, and each sprite's sources at
    // the same offsets into its own vertex data.
    const bool withColor = (synthesis & kColorBit) != 0;
    BatchSpriteShape shape;
    BatchSpriteSourceOffsets offsets;
    FillBatchSpriteShape(shape, offsets, firstVertices, kept, TransformFlagsFor(first, synthesis, withColor), stride);
    // Sprites collect here and go to the device whenever the array is full: a batch of 150 is
    // passed on as runs of 64, 64 and 22.
    DynamicBatchSprite run[kSpriteBatchRunLength];
    uint32_t length = 0;
    // Neighbouring sprites mostly share one tint: it is converted again only when its bits change.
    float lastColor[4];
    // Seeding the cache from the first sprite means the loop converts nothing until a different
    // tint turns up.
    std::memcpy(lastColor, first.m_Color, sizeof(lastColor));
    uint32_t lastDeviceColor = DeviceColorOf(first);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[entries[i].m_NodeIndex];
        const SpriteRenderNodeData& data = *NodeData(node);
        const SharedMeshGeometry& geometry = *data.m_Geometry;
        const uint8_t* vertexBytes = geometry.m_VertexData.GetDataPtr();
        DynamicBatchSprite& sprite = run[length++];
        // The entry points at the node's matrix and at the geometry's bytes rather than copying
        // them, so nodes and geometry must stay unchanged while the run is processed.
        sprite.m_WorldMatrix = &node.m_RendererData.m_WorldMatrix;
        sprite.m_Positions = vertexBytes != nullptr ? vertexBytes + offsets.m_Positions : nullptr;
        // A negative offset means the shape has no block to copy, and it must not be added to the
        // vertex pointer.
        sprite.m_CopiedBlock = vertexBytes != nullptr && offsets.m_CopiedBlock >= 0 ? vertexBytes + offsets.m_CopiedBlock : nullptr;
        sprite.m_Indices = reinterpret_cast<const uint16_t*>(geometry.m_IndexBuffer.data());
        sprite.m_VertexCount = geometry.m_VertexData.GetVertexCount();
        sprite.m_IndexCount = IndexCountOf(geometry);
        // Flips belong to the sprite, not to the batch, so the flags are worked out again for each
        // one; only the synthesized channels are common to all.
        sprite.m_Flags = TransformFlagsFor(data, synthesis, withColor);
        if (std::memcmp(data.m_Color, lastColor, sizeof(lastColor)) != 0)
        {
            std::memcpy(lastColor, data.m_Color, sizeof(lastColor));
            lastDeviceColor = DeviceColorOf(data);
        }
        sprite.m_Color = lastDeviceColor;
        if (length == kSpriteBatchRunLength)
        {
            device.DynamicBatchSpriteRun(shape, run, length);
            length = 0;
        }
    }
    // Hands over the last, partly filled run. A count that is a multiple of 64 leaves nothing
    // here.
    if (length != 0)
        device.DynamicBatchSpriteRun(shape, run, length);
    device.EndDynamicBatching(0);
}

// One sheet from the first batch until the sprite renderer class is cleaned up, never changed once
// made: a threaded device holds a reference until its worker has applied it, and no batch pays
// for a sheet of its own.
std::atomic<ShaderParameterSheet*> g_NeutralRendererProperties {nullptr};

const ShaderParameterSheet& GetNeutralRendererProperties()
{
    // The acquire load pairs with the release half of the exchange below, so a thread that sees
    // the pointer also sees the values and the hash written before it was published.
    if (ShaderParameterSheet* sheet = g_NeutralRendererProperties.load(std::memory_order_acquire))
        return *sheet;
    ShaderParameterSheet* made = NewSharedParameterSheet(kMemRenderer);
    // White and a flip of (1, 1) change nothing when multiplied in: the batch vertices already
    // carry tint and mirroring, and a renderer's own values would apply them twice.
    made->SetVector(s_RendererColorName, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    made->SetVector(s_FlipName, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    made->ComputeHash();
    ShaderParameterSheet* expected = nullptr;
    // Two threads may both get here with a new sheet. One exchange succeeds; for the other,
    // `expected` receives the winner's pointer, and the loser releases its own sheet and uses that
    // one.
    if (g_NeutralRendererProperties.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return *made;
    ReleaseSharedParameterSheet(made);
    return *expected;
}

// Nodes built from one sprite each hold its geometry and buffers: one locked increment a node, on
// a line that every worker building from that sprite writes. The builder takes one reference at
// once, which keeps the object alive, and adds the rest in one step when the object changes or
// the builder stops. Until then the count is lower than the holders, which only a writer's "only
// holder" test reads, and the reference taken at once keeps that test false.
template<typename T>
class BatchedReferences
{
public:
    BatchedReferences() = default;
    ~BatchedReferences() { Flush(); }
    BatchedReferences(const BatchedReferences&) = delete;
    BatchedReferences& operator=(const BatchedReferences&) = delete;

    // Three takes of one object add one reference now and leave m_Deferred at 2; the flush then
    // adds 2 in one call, 3 in all. Taking a different object flushes the earlier one first, so
    // only one object has deferred references at a time.
    void Take(T& object)
    {
        if (&object == m_Object)
        {
            ++m_Deferred;
            return;
        }
        Flush();
        object.AddRef();
        m_Object = &object;
    }

    // Gives back a reference just taken, for a node that did not keep it.
    void Drop(T& object)
    {
        if (&object == m_Object)
        {
            // With deferred references left, dropping one is only a decrement and the shared count
            // is not touched.
            if (m_Deferred > 0)
            {
                --m_Deferred;
                return;
            }
            // The reference being dropped is the one really taken. The object is forgotten before
            // the release, so the next Take adds a real reference again instead of deferring on an
            // object that nothing here keeps alive.
            m_Object = nullptr;
        }
        object.Release();
    }

    // Adds only the deferred part, since the first reference was counted in Take. Clearing both
    // fields makes a second flush, such as the one in the destructor, do nothing.
    void Flush()
    {
        if (m_Object != nullptr && m_Deferred > 0)
            m_Object->AddRef(m_Deferred);
        m_Object = nullptr;
        m_Deferred = 0;
    }

private:
    T* m_Object = nullptr;
    int32_t m_Deferred = 0;
};

// The node's data, with references the caller already holds. False when no page could be had:
// nothing is kept and the references stay the caller's.
bool FillSpriteNodeData(const SpriteRenderer& renderer, SharedMeshGeometry* geometry, MeshBuffers& buffers,
    PageAllocatorCursor& cursor, RenderNode& node);

// Consumes items from the builder's position up to the first that is not a sprite renderer. The
// main-thread variant prepares render data and flattens materials through different calls from the
// job, which also keeps a material lookup cache for its run.
template<bool kMainThread>
void BuildSpriteRenderNodes(RenderBatchBuilder& builder)
{
    PageAllocatorCursor& cursor = *builder.m_PageCursor;
    RenderNodeMaterialLookups lookups;
    BatchedReferences<SharedMeshGeometry> geometries;
    BatchedReferences<MeshBuffers> buffers;
    for (; builder.HasItem(); ++builder.m_Position)
    {
        const RenderBatchItem& item = builder.GetCurrentItem();
        // Returning leaves m_Position on this item, unconsumed. The destructors of the two
        // reference batchers add what is still deferred on this way out too.
        if (item.m_Renderer == nullptr || item.m_Renderer->GetRendererType() != kRendererTypeSprite)
            return;
        auto& renderer = static_cast<SpriteRenderer&>(static_cast<Renderer&>(*item.m_Renderer));
        if ((item.m_Flags & kRenderBatchItemNoNode) != 0 || renderer.GetCachedSprite() == nullptr)
            continue;
        if constexpr (kMainThread)
        {
            if (!renderer.PrepareRenderData(false))
                continue;
        }
        else if (!renderer.PrepareRenderData(true))
        {
            // The job does not skip an item it could not prepare, as the main thread does: it
            // appends a node for it without marking that node as prepared.
            builder.AppendNode();
            continue;
        }
        SpriteRenderData* data = renderer.GetRenderData();
        if (data == nullptr)
            continue;
        SharedMeshGeometry* geometry = &data->GetGeometry();
        // The reference is taken before the geometry is inspected, so each rejection below has to
        // drop it again.
        geometries.Take(*geometry);
        // A sprite draws exactly one sub-mesh and needs at least one whole index, that is two
        // bytes.
        if (geometry->m_SubMeshes.size() != 1 || geometry->m_IndexBuffer.size() < 2)
        {
            geometries.Drop(*geometry);
            ReportWarning("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.");
            continue;
        }
        if (geometry->m_VertexData.GetVertexCount() == 0)
        {
            geometries.Drop(*geometry);
            continue;
        }
        const bool inLODGroup = (item.m_LODGroupWord & kRenderBatchLODGroupIndexMask) != 0;
        // The node is started but not yet counted: m_NodeCount goes up only at the end, or on the
        // path where the node already holds materials. A renderer outside a LOD group gets a fade
        // of 0.
        RenderNode& node = builder.StartNextNode(renderer, inLODGroup ? item.m_LODFadeValue : 0.0f);
        if ((builder.m_Options & kRenderBatchOptionLightProbes) != 0 && builder.m_LightProbes != nullptr)
            FillRenderNodeLightProbes(renderer, *builder.m_LightProbes, node);
        bool flattened;
        if constexpr (kMainThread)
            flattened = FlattenRendererMaterialsShared(renderer, cursor, node);
        else
            flattened = FlattenRendererMaterials(renderer, cursor, node, &lookups);
        // Only the geometry has been taken by now, so it alone is dropped; the buffers follow once
        // the materials are in place.
        if (!flattened)
        {
            geometries.Drop(*geometry);
            builder.AppendNode();
            continue;
        }
        MeshBuffers& nodeBuffers = data->GetBuffers();
        buffers.Take(nodeBuffers);
        if (!FillSpriteNodeData(renderer, geometry, nodeBuffers, cursor, node))
        {
            geometries.Drop(*geometry);
            buffers.Drop(nodeBuffers);
            // The node holds its materials and properties: it is kept, drawing nothing, so that
            // the queue's clean-up drops them.
            ++builder.m_NodeCount;
            continue;
        }
        // The prepared mark is set last, when data, references and callbacks are all in the node.
        node.m_RendererWord = kSpriteRenderNodeKindPrepared;
        ++builder.m_NodeCount;
    }
}
} // namespace

// The same three conditions the build pass tests, as one answer and without its warning: one
// sub-mesh, some vertices, and more than one index byte, so at least one 16-bit index.
bool IsDrawableSpriteGeometry(const SharedMeshGeometry& geometry)
{
    return geometry.m_SubMeshes.size() == 1 && geometry.m_VertexData.GetVertexCount() != 0 &&
        geometry.m_IndexBuffer.size() > 1;
}

namespace
{
bool FillSpriteNodeData(const SpriteRenderer& renderer, SharedMeshGeometry* geometry, MeshBuffers& buffers,
    PageAllocatorCursor& cursor, RenderNode& node)
{
    // The allocation is the only step that can fail and it comes first, so a false return leaves
    // the node untouched.
    SpriteRenderNodeData* nodeData = AllocateFromPageCursor<SpriteRenderNodeData>(cursor, 1);
    if (nodeData == nullptr)
        return false;
    // Page memory is raw, so the object is constructed in place before its fields are set. Nothing
    // here frees it one by one; the cleanup callback only releases what it refers to.
    new (nodeData) SpriteRenderNodeData();
    nodeData->m_Buffers = &buffers;
    nodeData->m_Geometry = geometry;
    const ColorRGBAf& color = renderer.GetColor();
    nodeData->m_Color[0] = color.r;
    nodeData->m_Color[1] = color.g;
    nodeData->m_Color[2] = color.b;
    nodeData->m_Color[3] = color.a;
    nodeData->m_FlipX = renderer.GetFlipX() ? 1 : 0;
    nodeData->m_FlipY = renderer.GetFlipY() ? 1 : 0;
    nodeData->m_MaskInteraction = renderer.GetMaskInteraction();
    node.m_CustomData = nodeData;
    // Nodes of one sprite share its id as their batch id; a renderer without a sprite gets 0.
    node.m_MeshBatchID = renderer.GetCachedSprite() != nullptr ? renderer.GetCachedSprite()->GetSpriteID() : 0;
    node.m_DrawCallback = &DrawSpriteRenderNode;
    node.m_BatchedDrawCallback = &DrawSpriteRenderNodes;
    node.m_CleanupCallback = &ReleaseSpriteRenderNode;
    // Runs of sprite nodes reach the batched callback, which decides what joins.
    node.m_DrawFlags |= kRenderNodeDrawFlagBatchable;
    return true;
}
} // namespace

// Takes over the caller's geometry reference in both outcomes: the node holds it on success, and
// it is released here on failure. The caller must not release it again.
bool AttachSpriteNodeData(const SpriteRenderer& renderer, const SpriteRenderData& data, SharedMeshGeometry* geometry,
    PageAllocatorCursor& cursor, RenderNode& node)
{
    MeshBuffers& buffers = data.GetBuffers();
    if (!FillSpriteNodeData(renderer, geometry, buffers, cursor, node))
    {
        geometry->Release();
        return false;
    }
    // The node's own buffer reference is added only after the fill has succeeded, so the failure
    // path has none to give back.
    buffers.AddRef();
    return true;
}

void BuildSpriteRenderNodesMainThread(RenderBatchBuilder& builder)
{
    BuildSpriteRenderNodes<true>(builder);
}

void BuildSpriteRenderNodesJob(RenderBatchBuilder& builder)
{
    BuildSpriteRenderNodes<false>(builder);
}

void ReleaseSpriteRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<SpriteRenderNodeData*>(node.m_CustomData);
    if (data == nullptr)
        return;
    if (data->m_Geometry != nullptr)
        data->m_Geometry->Release();
    if (data->m_Buffers != nullptr)
        data->m_Buffers->Release();
    // Clearing the pointers makes a repeated cleanup harmless to the counts, and NodeData then
    // reports the node as having nothing to draw.
    data->m_Geometry = nullptr;
    data->m_Buffers = nullptr;
}

// Copies the sprite into a transient chunk and draws it. The vertices go through the same
// transform as in a batch but with an identity matrix, so the world matrix must already be set on
// the device.
void DrawSpriteRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t)
{
    GfxDevice* device = GetGfxDevice();
    const MeshDrawServices* services = GetMeshDrawServices();
    const RenderNode& node = nodes[nodeIndex];
    const SpriteRenderNodeData* data = NodeData(node);
    if (device == nullptr || services == nullptr || data == nullptr)
        return;
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*device);
    if (buffer == nullptr)
        return;
    const SharedMeshGeometry& geometry = *data->m_Geometry;
    MeshVertexDataInfo vertices;
    DescribeSpriteVertices(geometry, vertices);
    const uint32_t vertexCount = vertices.m_VertexCount;
    const uint32_t indexCount = IndexCountOf(geometry);
    if (vertexCount == 0 || indexCount == 0)
        return;
    // Unlike the batch, this keeps all the sprite's channels, and it adds colour in any case so
    // that the tint reaches the vertices.
    const uint32_t kept = vertices.m_ChannelMask | kPositionBit;
    const uint32_t synthesis = SynthesisFor(channelMask, vertices.m_ChannelMask) | kColorBit;
    BatchChannelFormats formats;
    GetChannelFormats(vertices, formats);
    VertexChannelLayout layout;
    const uint32_t stride = services->m_GetBatchOutputLayout(kept, formats, synthesis, layout);
    VertexDeclaration* declaration = services->m_GetDeclaration(layout);
    TransientGeometryChunk chunk;
    if (!buffer->GetChunk(stride, vertexCount, indexCount, kMeshTopologyTriangles, chunk))
        return;
    if (chunk.m_Vertices == nullptr || chunk.m_Indices == nullptr)
    {
        // A chunk that was granted has to be given back even when it can't be filled; zero counts
        // say that nothing was written.
        buffer->ReleaseChunk(chunk, 0, 0);
        return;
    }
    std::memcpy(chunk.m_Indices, geometry.m_IndexBuffer.data(), size_t(indexCount) * 2);
    const uint32_t written = TransformBatchVertices(chunk.m_Vertices, Matrix4x4f::identity, vertices, 0, vertexCount, kept,
        TransformFlagsFor(*data, synthesis, true), DeviceColorOf(*data), stride);
    // The chunk is released with the counts really written before it is drawn. A quad with all 4
    // vertices written passes 6 indices; if fewer were written, the index count is 0 and no index
    // can reach a missing vertex.
    buffer->ReleaseChunk(chunk, written, written == vertexCount ? indexCount : 0);
    if (node.m_RendererData.m_CustomProperties != nullptr)
        device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
    ApplyMaskInteraction(data->m_MaskInteraction);
    buffer->DrawChunk(chunk, channelMask, kept | synthesis, declaration, nullptr, 0);
}

void DrawSpriteRenderNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask)
{
    GfxDevice* device = GetGfxDevice();
    const MeshDrawServices* services = GetMeshDrawServices();
    if (device == nullptr || services == nullptr || list.m_Count == 0)
        return;
    // Instanced drawing uses the sprites' untouched buffers, so it leaves before the neutral
    // colour and flip are applied.
    if (list.m_Instancing != nullptr)
    {
        RenderInstancedBatches(*list.m_Instancing, nodes, list.m_Entries, list.m_Count, channelMask,
            &GetInstancedSpriteBuffers);
        return;
    }
    const RenderNode& firstNode = nodes[list.m_Entries[0].m_NodeIndex];
    if (firstNode.m_RendererData.m_CustomProperties != nullptr)
        device->ApplySharedPropertiesToCurrentProgram(*firstNode.m_RendererData.m_CustomProperties);
    // Applied after the first node's own properties, so that the neutral tint and flip replace any
    // values those set.
    device->ApplySharedPropertiesToCurrentProgram(GetNeutralRendererProperties());
    const uint32_t channelCount = uint32_t(std::popcount(channelMask));
    // The pass's own state tests no stencil.
    int32_t stencilMode = kSpriteMaskInteractionNone;

    uint32_t position = 0;
    while (position < list.m_Count)
    {
        const RenderNode& node = nodes[list.m_Entries[position].m_NodeIndex];
        const SpriteRenderNodeData* data = NodeData(node);
        if (data == nullptr)
        {
            ++position;
            continue;
        }
        MeshVertexDataInfo head;
        DescribeSpriteVertices(*data->m_Geometry, head);
        const uint32_t vertices = head.m_VertexCount;
        const uint32_t indices = IndexCountOf(*data->m_Geometry);
        // Copying costs more the more channels a pass reads, so vertices times channels is limited
        // as well: 4 vertices in a pass with 3 channels count as 12 values. These limits apply to
        // the head only; followers are held to the batch totals.
        const bool starts = list.m_AllowDynamicBatching && indices != 0 && vertices <= kSpriteBatchStartMaxVertices &&
            vertices * channelCount <= kSpriteBatchStartMaxChannelValues && indices <= kSpriteBatchStartMaxIndices;
        if (!starts)
        {
            // The single draw leaves its vertices in local space, while a batch is given each
            // sprite's matrix to transform them with.
            SetWorldMatrixAndType(node.m_RendererData.m_WorldMatrix, node.m_RendererData.m_TransformType);
            // The single draw applies a masked mode itself; only turning the test off is left here.
            if (MaskedMode(data->m_MaskInteraction) == kSpriteMaskInteractionNone)
                ApplyRunMaskInteraction(kSpriteMaskInteractionNone, stencilMode);
            else
                stencilMode = MaskedMode(data->m_MaskInteraction);
            DrawSpriteRenderNode(nodes, list.m_Entries[position].m_NodeIndex, channelMask, 0);
            ++position;
            continue;
        }
        uint32_t end = position + 1;
        uint32_t vertexTotal = vertices;
        uint32_t indexTotal = indices;
        while (end < list.m_Count)
        {
            const SpriteRenderNodeData* next = NodeData(nodes[list.m_Entries[end].m_NodeIndex]);
            // A batch is one draw under one stencil state, so a change of mask mode ends it, as
            // does a node without data. That node becomes the next head.
            if (next == nullptr || next->m_MaskInteraction != data->m_MaskInteraction)
                break;
            MeshVertexDataInfo nextVertices;
            DescribeSpriteLayout(*next->m_Geometry, nextVertices);
            const uint32_t nextIndices = IndexCountOf(*next->m_Geometry);
            // Totals are tested before the sprite is added, so a batch may reach a limit exactly
            // but not pass it. Two quads of 4 vertices and 6 indices give totals of 8 and 12.
            if (vertexTotal + nextVertices.m_VertexCount > kSpriteBatchMaxVertices ||
                indexTotal + nextIndices > kSpriteBatchMaxIndices || !JoinsBatch(head, nextVertices, channelMask))
                break;
            vertexTotal += nextVertices.m_VertexCount;
            indexTotal += nextIndices;
            ++end;
        }
        // A head without vertices passes the start test, so a batch can end up with no vertices;
        // it is skipped here rather than opened empty.
        if (vertexTotal != 0 && indexTotal != 0)
            DrawSpriteBatch(*device, *services, nodes, list.m_Entries + position, end - position, channelMask, vertexTotal,
                indexTotal, stencilMode);
        // `end` is at least one past `position`, so the loop moves on even when nothing was drawn.
        position = end;
    }
}

// The states are built on the first call, and every later call returns the same object.
MaskInteractionStencilStates& GetSpriteMaskInteractionStencilStates()
{
    static MaskInteractionStencilStates s_States;
    return s_States;
}

void RegisterSpriteRenderNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererTypeSprite, &BuildSpriteRenderNodesMainThread, &BuildSpriteRenderNodesJob);
}

void ReleaseSpriteBatchProperties()
{
    // The exchange takes the pointer out in one step, so two calls can't release the same sheet,
    // and a batch drawn afterwards would make a new one. References held elsewhere keep the old
    // sheet alive until they are dropped.
    ReleaseSharedParameterSheet(g_NeutralRendererProperties.exchange(nullptr, std::memory_order_acq_rel));
}
