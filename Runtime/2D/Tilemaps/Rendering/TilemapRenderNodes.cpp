#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderNodes.h"

#include <new>

#include "Runtime/2D/Sprites/SpriteMeshUtilities.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunk.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapMeshVertices.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunkRebuild.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Pools/PageAllocator.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Meshes/BatchVertexTransform.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Sprites/MaskInteractionStencilStates.h"

namespace
{
int32_t s_MainTexName = -1;
int32_t s_MainTexTexelSizeName = -1;
struct TilemapPropertyNames
{
    TilemapPropertyNames()
    {
        InternPropertyName(s_MainTexName, "_MainTex");
        InternPropertyName(s_MainTexTexelSizeName, "_MainTex_TexelSize");
    }
} s_TilemapPropertyNames;

// One chunk mesh of a draw group: where it lands in the group's vertices, and the reference on its
// chunk block that keeps the mesh alive until the copy job is done with it.
struct DrawItem
{
    const SharedMeshGeometry* mesh = nullptr;
    TilemapChunkData* data = nullptr;
    Matrix4x4f localToWorld;
    uint32_t channels = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

struct DrawGroup
{
    dynamic_array<DrawItem> items{kMemDynamicArray};
    int32_t textureID = 0;
    Vector4f texelSize{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    int32_t maskInteraction = 0;
};

} // namespace

// Its item array holds no pointer into itself: a group moves with a byte copy.
template<>
struct IsByteRelocatable<DrawGroup> : std::true_type
{
};

namespace
{
// The groups of one draw call, in the order their textures first appeared. Kept per thread: a
// steady frame reuses their storage.
struct DrawGroups
{
    dynamic_array<DrawGroup> groups{kMemDynamicArray};
    size_t used = 0;
};

// The copy job's block: a header in front of the device's job records, the items after them.
struct alignas(16) CopyJobHeader
{
    DrawItem* items;
    uint32_t count;
    uint32_t kept;
    uint32_t flags;
    uint32_t stride;
    /// The block's byte size (a power of two), for the pool.
    size_t capacity;
};

// Copy-job blocks go back to a small pool when their job is done, so that a steady frame takes
// them again instead of allocating; the pool is emptied with the renderer class. The completion
// returning a block may run on a worker: the pool is locked.
struct CopyBlockPool
{
    static constexpr int kCapacity = 16;
    Mutex lock;
    void* blocks[kCapacity] = {};
    size_t sizes[kCapacity] = {};
    int count = 0;
};

CopyBlockPool& GetCopyBlockPool()
{
    static CopyBlockPool s_Pool;
    return s_Pool;
}

void* TakeCopyBlock(size_t bytes, size_t& capacity)
{
    CopyBlockPool& pool = GetCopyBlockPool();
    {
        MutexAutoLock lock(pool.lock);
        for (int i = 0; i < pool.count; ++i)
        {
            if (pool.sizes[i] < bytes)
                continue;
            void* block = pool.blocks[i];
            capacity = pool.sizes[i];
            --pool.count;
            pool.blocks[i] = pool.blocks[pool.count];
            pool.sizes[i] = pool.sizes[pool.count];
            return block;
        }
    }
    capacity = 256;
    while (capacity < bytes)
        capacity *= 2;
    return AllocateMemory(capacity, alignof(CopyJobHeader), kMemTempJobAlloc);
}

void ReturnCopyBlock(void* block, size_t capacity)
{
    CopyBlockPool& pool = GetCopyBlockPool();
    {
        MutexAutoLock lock(pool.lock);
        if (pool.count < CopyBlockPool::kCapacity)
        {
            pool.blocks[pool.count] = block;
            pool.sizes[pool.count] = capacity;
            ++pool.count;
            return;
        }
    }
    FreeMemory(block, kMemTempJobAlloc);
}

CopyJobHeader& HeaderOf(void* records)
{
    return *reinterpret_cast<CopyJobHeader*>(static_cast<uint8_t*>(records) - sizeof(CopyJobHeader));
}

void CopyItem(void* records, uint32_t index)
{
    auto* jobs = static_cast<TransientGeometryJobData*>(records);
    const CopyJobHeader& header = HeaderOf(records);
    const DrawItem& item = header.items[index];
    const TransientGeometryJobData& job = jobs[index];
    if (job.m_VertexOutput == nullptr || job.m_IndexOutput == nullptr)
        return;
    BatchVertexTransform transform;
    FillBatchVertexTransform(transform, DescribeTilemapVertices(item.mesh->m_VertexData), 0, item.vertexCount, header.kept);
    transform.m_Destination = job.m_VertexOutput;
    transform.m_WorldMatrix = &item.localToWorld;
    transform.m_Flags = header.flags;
    transform.m_Color = 0xFFFFFFFFu;
    transform.m_OutputStride = header.stride;
    TransformVerticesForBatch(transform);
    CopyIndicesWithBaseVertex(job.m_IndexOutput, item.mesh->m_IndexBuffer.data(), 0, item.indexCount, 0, item.firstVertex,
        false, true);
}

void ReleaseCopyJob(void* records)
{
    CopyJobHeader& header = HeaderOf(records);
    for (uint32_t i = 0; i < header.count; ++i)
        ReleaseChunkData(header.items[i].data);
    ReturnCopyBlock(&header, header.capacity);
}

ShaderParameterSheet& GroupSheet()
{
    // The device copies an unshared sheet when it is applied: one per thread serves every group.
    thread_local ShaderParameterSheet sheet(kMemDynamicArray);
    return sheet;
}

// The stencil mode the groups of the current draw call left on the device; the pass's own state
// tests no stencil.
thread_local int32_t t_AppliedMaskInteraction = 0;

// A masked group leaves its test on the device: an unmasked group after it within the same call
// turns the test off again, or it would draw only where the mask's test passes.
void ApplyGroupMaskInteraction(int32_t interaction)
{
    const int32_t mode = interaction == 1 || interaction == 2 ? interaction : 0;
    if (mode == t_AppliedMaskInteraction)
        return;
    ApplyStencilState(GetTilemapMaskInteractionStencilStates().Get(mode));
    t_AppliedMaskInteraction = mode;
}

void DrawGroupNow(GfxDevice& device, DrawGroup& group, uint32_t channelMask)
{
    if (group.items.empty())
        return;
    GetTilemapDrawCounters().drawGroups.fetch_add(1, std::memory_order_relaxed);
    const DrawItem& first = group.items[0];
    // One of the four sprite layouts: what the meshes carry and the pass reads of normal, colour
    // and tangent, always with colour and the first texture coordinate.
    const uint32_t layoutMask = first.channels | (channelMask & kTilemapExtraChannelMask) | kTilemapPositionBit | kTilemapColorBit |
        kTilemapTexCoord0Bit;
    StaticVertexLayout& layout = GetSpriteVertexLayout(layoutMask);
    const uint32_t drawn = kTilemapPositionBit | kTilemapColorBit | kTilemapTexCoord0Bit | (layoutMask & (kTilemapNormalBit | kTilemapTangentBit));
    const uint32_t kept = first.channels & drawn;
    const uint32_t synthesis = drawn & ~kept;

    const uint32_t count = uint32_t(group.items.size());
    const size_t bytes = sizeof(CopyJobHeader) + count * (sizeof(TransientGeometryJobData) + sizeof(DrawItem));
    size_t capacity = 0;
    auto* block = static_cast<uint8_t*>(TakeCopyBlock(bytes, capacity));
    auto* header = new (block) CopyJobHeader();
    header->capacity = capacity;
    auto* records = reinterpret_cast<TransientGeometryJobData*>(block + sizeof(CopyJobHeader));
    auto* items = reinterpret_cast<DrawItem*>(records + count);
    header->items = items;
    header->count = count;
    header->kept = kept | kTilemapPositionBit;
    header->flags = TilemapSynthesisFlags(synthesis);
    VertexChannelLayout outputLayout;
    BatchChannelFormats formats;
    GetChannelFormats(DescribeTilemapVertices(first.mesh->m_VertexData), formats);
    header->stride = GetBatchOutputLayout(header->kept, formats, synthesis, outputLayout);
    // The chunk is drawn by its own range: a threaded device's recording side sees no counts in
    // the chunk record (the geometry is written by the copy job on the worker). Counted here, as
    // the records belong to the copy job once scheduled.
    TransientGeometryDrawRange range;
    range.m_Stride = int32_t(header->stride);
    for (uint32_t i = 0; i < count; ++i)
    {
        new (&items[i]) DrawItem(group.items[i]);
        new (&records[i]) TransientGeometryJobData();
        records[i].m_VertexCount = items[i].vertexCount;
        records[i].m_IndexCount = items[i].indexCount;
        records[i].m_VertexStride = header->stride;
        range.m_VertexCount += int32_t(items[i].vertexCount);
        range.m_IndexCount += int32_t(items[i].indexCount);
    }
    // The block and the items' references belong to the copy job's completion from here on.
    group.items.clear();
    group.vertexTotal = 0;
    group.indexTotal = 0;

    TransientGeometryChunk chunk;
    device.ScheduleDynamicVBOGeometryJobs(&CopyItem, &ReleaseCopyJob, nullptr, records, count, kTransientTopologyTriangles,
        &chunk);
    ShaderParameterSheet& sheet = GroupSheet();
    sheet.Clear(true);
    sheet.Reserve(2);
    sheet.SetTextureProperty(s_MainTexName, TextureID(group.textureID), kSheetTextureDimension2D);
    sheet.SetVector(s_MainTexTexelSizeName, group.texelSize);
    sheet.ComputeHash();
    device.ApplyPropertiesToCurrentProgram(sheet);
    ApplyGroupMaskInteraction(group.maskInteraction);
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(device);
    if (buffer == nullptr)
        return;
    // The copy jobs may still be writing: the device waits for them and closes the chunk first.
    device.SyncAllGeometryJobs();
    buffer->DrawChunk(chunk, channelMask, drawn, GetStaticLayoutDeclaration(device, layout, channelMask), &range, 1);
}

DrawGroups& ThreadDrawGroups()
{
    thread_local DrawGroups groups;
    return groups;
}

DrawGroup& FindGroup(DrawGroups& groups, int32_t textureID, const Vector4f& texelSize, int32_t maskInteraction)
{
    for (size_t i = 0; i < groups.used; ++i)
        if (groups.groups[i].textureID == textureID)
            return groups.groups[i];
    if (groups.used == groups.groups.size())
        groups.groups.emplace_back();
    DrawGroup& group = groups.groups[groups.used++];
    group.items.clear();
    group.textureID = textureID;
    group.texelSize = texelSize;
    group.vertexTotal = 0;
    group.indexTotal = 0;
    group.maskInteraction = maskInteraction;
    return group;
}

void DrawAllGroups(GfxDevice& device, DrawGroups& groups, uint32_t channelMask)
{
    for (size_t i = 0; i < groups.used; ++i)
        DrawGroupNow(device, groups.groups[i], channelMask);
    groups.used = 0;
}

void ApplyNodeProperties(GfxDevice& device, const RenderNode& node)
{
    if (node.m_RendererData.m_CustomProperties != nullptr)
        device.ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
}

void AddNodeMeshes(GfxDevice& device, DrawGroups& groups, const RenderNode& node, uint32_t channelMask)
{
    const auto* data = static_cast<const TilemapRenderNodeData*>(node.m_CustomData);
    if (data == nullptr)
        return;
    for (int32_t c = 0; c < data->m_ChunkCount; ++c)
    {
        TilemapChunkData* chunk = data->m_Chunks[c];
        SyncChunkData(*chunk);
        for (const TilemapChunkMesh& mesh : chunk->m_Meshes)
        {
            const SharedMeshGeometry* geometry = mesh.m_Geometry;
            const uint32_t vertices = geometry->m_VertexData.GetVertexCount();
            const uint32_t indices = uint32_t(geometry->m_IndexBuffer.size() / 2);
            if (vertices == 0 || indices == 0)
                continue;
            DrawGroup& group = FindGroup(groups, mesh.m_TextureID, mesh.m_TexelSize, data->m_MaskInteraction);
            // 16-bit offsets: a group that would pass the vertex limit is drawn first, whatever its
            // indices (a mesh may have more vertices than indices).
            if (!group.items.empty() && group.vertexTotal + vertices > kTilemapMaxBatchVertices)
                DrawGroupNow(device, group, channelMask);
            DrawItem item;
            item.mesh = geometry;
            chunk->m_RefCount.fetch_add(1, std::memory_order_relaxed);
            item.data = chunk;
            item.localToWorld = node.m_RendererData.m_WorldMatrix;
            item.channels = geometry->m_VertexData.GetChannelMask();
            item.firstVertex = group.vertexTotal;
            item.vertexCount = vertices;
            item.indexCount = indices;
            group.items.push_back(item);
            group.vertexTotal += vertices;
            group.indexTotal += indices;
        }
    }
}

template<bool kMainThread>
void BuildTilemapRenderNodes(RenderBatchBuilder& builder)
{
    PageAllocatorCursor& cursor = *builder.m_PageCursor;
    RenderNodeMaterialLookups lookups;
    for (; builder.HasItem(); ++builder.m_Position)
    {
        const RenderBatchItem& item = builder.GetCurrentItem();
        if (item.m_Renderer == nullptr || item.m_Renderer->GetRendererType() != kRendererTypeTilemap)
            return;
        auto& renderer = static_cast<TilemapRenderer&>(static_cast<Renderer&>(*item.m_Renderer));
        if ((item.m_Flags & kRenderBatchItemNoNode) != 0 || renderer.GetMaterialCount() >= 2 ||
            renderer.GetVisibleChunkRange().IsEmpty())
            continue;
        if constexpr (!kMainThread)
        {
            // Trimming changes the cache: a renderer over its maximum waits for the main thread.
            if (renderer.GetChunkCache().size() > renderer.GetMaxChunkCount())
            {
                builder.AppendNode();
                continue;
            }
        }
        RenderNode& node = builder.StartNextNode(renderer, 0.0f);
        node.DisableProbes();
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
        const int32_t frame = renderer.GetCurrentFrame();
        renderer.FillRenderNode(node, cursor, frame);
        ++builder.m_NodeCount;
        if constexpr (kMainThread)
            renderer.EvictChunks(frame);
    }
}
} // namespace

TilemapDrawCounters& GetTilemapDrawCounters()
{
    static TilemapDrawCounters s_Counters;
    return s_Counters;
}

void ResetTilemapDrawCounters()
{
    GetTilemapDrawCounters().nodes.store(0, std::memory_order_relaxed);
    GetTilemapDrawCounters().drawGroups.store(0, std::memory_order_relaxed);
}

void BuildTilemapRenderNodesMainThread(RenderBatchBuilder& builder)
{
    BuildTilemapRenderNodes<true>(builder);
}

void BuildTilemapRenderNodesJob(RenderBatchBuilder& builder)
{
    BuildTilemapRenderNodes<false>(builder);
}

void DrawTilemapNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Chunk meshes are in the tilemap's space; the copy moves them to world space.
    device->SetWorldMatrix(Matrix4x4f::identity);
    t_AppliedMaskInteraction = 0;
    DrawGroups& groups = ThreadDrawGroups();
    groups.used = 0;
    ApplyNodeProperties(*device, nodes[nodeIndex]);
    AddNodeMeshes(*device, groups, nodes[nodeIndex], channelMask);
    DrawAllGroups(*device, groups, channelMask);
}

void DrawTilemapNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || list.m_Count == 0)
        return;
    device->SetWorldMatrix(Matrix4x4f::identity);
    t_AppliedMaskInteraction = 0;
    DrawGroups& groups = ThreadDrawGroups();
    groups.used = 0;
    int32_t mask = -1;
    for (uint32_t i = 0; i < list.m_Count; ++i)
    {
        const RenderNode& node = nodes[list.m_Entries[i].m_NodeIndex];
        const auto* data = static_cast<const TilemapRenderNodeData*>(node.m_CustomData);
        if (data == nullptr)
            continue;
        if (mask != -1 && data->m_MaskInteraction != mask)
            DrawAllGroups(*device, groups, channelMask);
        // The renderer's block ("_MaskInteraction") is the same for every node of one mode.
        if (data->m_MaskInteraction != mask)
            ApplyNodeProperties(*device, node);
        mask = data->m_MaskInteraction;
        AddNodeMeshes(*device, groups, node, channelMask);
    }
    DrawAllGroups(*device, groups, channelMask);
}

void ReleaseTilemapNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (nodeIndex >= queue.GetNodeCount())
        return;
    auto* data = static_cast<TilemapRenderNodeData*>(queue.GetNode(nodeIndex).m_CustomData);
    if (data == nullptr || data->m_Chunks == nullptr)
        return;
    for (int32_t i = 0; i < data->m_ChunkCount; ++i)
        ReleaseChunkData(data->m_Chunks[i]);
    if (data->m_ChunksOnHeap)
        FreeMemory(data->m_Chunks, kMemTempJobAlloc);
    data->m_Chunks = nullptr;
    data->m_ChunkCount = 0;
}

void FreeTilemapCopyBlocks()
{
    CopyBlockPool& pool = GetCopyBlockPool();
    MutexAutoLock lock(pool.lock);
    for (int i = 0; i < pool.count; ++i)
        FreeMemory(pool.blocks[i], kMemTempJobAlloc);
    pool.count = 0;
}

MaskInteractionStencilStates& GetTilemapMaskInteractionStencilStates()
{
    static MaskInteractionStencilStates s_States;
    return s_States;
}
