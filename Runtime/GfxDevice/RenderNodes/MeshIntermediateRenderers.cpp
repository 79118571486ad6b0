/*
 * Creates the instanced and indirect mesh renderers, flattens them into render nodes and supplies
 * the callbacks that draw and clean up those nodes. Create fills a pooled object, registers it
 * with its mesh and adds it to the frame's list. AddAsRenderNode then builds a node whose data
 * block holds its own mesh references and draw inputs, so drawing needs neither the renderer nor
 * the mesh object. The clean-up callback drops the references that flattening took, so the two
 * must stay in step. Both classes share the flattening template and the pool helpers, and differ
 * in where their instances come from.
 */
#include "Runtime/GfxDevice/RenderNodes/MeshIntermediateRenderers.h"

#include <new>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
FixedSizePool* g_InstancedRendererPool = nullptr;
FixedSizePool* g_IndirectRendererPool = nullptr;
// Room for 64 renderers a chunk.
constexpr uint32_t kIntermediateRenderersPerChunk = 64;

FixedSizePool* CreateIntermediatePool(const char* name, uint32_t blockSize)
{
    // The chunk size is in bytes: a renderer of 256 bytes would give chunks of 256 * 64 = 16384.
    return CreateIntermediateRendererPool(name, blockSize, blockSize * kIntermediateRenderersPerChunk);
}

void InitializeIntermediateRendererPools(void*)
{
    // The null checks let this run more than once: a renderer created before the registered
    // initialisation has already made both pools, and they must not be replaced while in use.
    if (g_InstancedRendererPool == nullptr)
        g_InstancedRendererPool = CreateIntermediatePool("InstancedMeshIntermediateRenderer",
            sizeof(InstancedMeshIntermediateRenderer));
    if (g_IndirectRendererPool == nullptr)
        g_IndirectRendererPool = CreateIntermediatePool("IndirectMeshIntermediateRenderer",
            sizeof(IndirectMeshIntermediateRenderer));
}

void CleanupIntermediateRendererPools(void*)
{
    // The pointers come back null, which the operator delete functions test and which lets a later
    // initialisation build new pools.
    DestroyIntermediateRendererPool(g_InstancedRendererPool);
    DestroyIntermediateRendererPool(g_IndirectRendererPool);
}

RegisterRuntimeInitializeAndCleanup g_IntermediateRendererPools(InitializeIntermediateRendererPools,
    CleanupIntermediateRendererPools, -1);

// A block from a class pool; a process that never ran its runtime initialisation (tool or test)
// gets the pools on first use.
void* AllocateFromPool(FixedSizePool*& pool)
{
    // The parameter refers to the global itself, so after this call it reads the pool just made.
    // Both pools are created, not only the one asked for.
    if (pool == nullptr)
        InitializeIntermediateRendererPools(nullptr);
    return pool->Allocate();
}

// The data block of an instanced node.
struct InstancedNodeData
{
    MeshDrawData m_MeshData;
    // The node's own reference, taken in AddAsRenderNode and dropped by
    // CleanupInstancedIntermediateNode.
    ShaderParameterSheet* m_Sheet = nullptr;
};

// The data block of an indirect node.
struct IndirectNodeData
{
    MeshDrawData m_MeshData;
    // Copied from the renderer as a plain ID; no reference is taken, so clean-up has nothing to
    // drop for it.
    ComputeBufferID m_ArgumentBuffer = 0;
    uint32_t m_ArgumentOffset = 0;
};

// The single-node callback of instanced nodes. Their draw needs the InstancingProps that only a
// node list carries, and this signature has none.
void DrawNothing(const RenderNode*, uint32_t, uint32_t, int32_t) {}

// The node's references on its mesh data, taken by the mesh when the node is flattened and dropped
// by the node's clean-up, so that drawing and clean-up never need the mesh object.
void ReleaseNodeMeshDrawData(MeshDrawData& data)
{
    const MeshDrawServices* services = GetMeshDrawServices();
    // The full release is preferred when the service offers it; otherwise only the reference on
    // the shared mesh data is dropped.
    if (services != nullptr && services->m_ReleaseDrawData != nullptr)
        services->m_ReleaseDrawData(data);
    else if (services != nullptr && data.m_SharedMeshData != nullptr)
        services->m_Release(*data.m_SharedMeshData);
    // Resetting the block leaves no stale pointers behind, so drawing code that tests
    // m_SharedMeshData sees a node without a mesh.
    data = MeshDrawData();
}

void DrawInstancedIntermediateNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask)
{
    if (list.m_Instancing == nullptr)
        return;
    for (uint32_t i = 0; i < list.m_Count; ++i)
    {
        const RenderNode& node = nodes[list.m_Entries[i].m_NodeIndex];
        const InstancedNodeData& data = *static_cast<const InstancedNodeData*>(node.m_CustomData);
        MeshDrawBuffers buffers;
        DrawBuffersRange range;
        // The sub-mesh comes from the node, where FlattenMeshIntermediate stored it, and not from
        // the list entry as in the indirect path. A node without mesh data or buffers is skipped
        // and the rest of the list still draws.
        if (data.m_MeshData.m_SharedMeshData == nullptr ||
            !GetInstancedMeshBuffers(node, channelMask, node.m_RendererData.m_StaticBatchFirstSubMesh, buffers, range))
            continue;
        list.m_Instancing->DrawFromArrays(*data.m_Sheet, buffers, range, channelMask);
    }
}

void CleanupInstancedIntermediateNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    InstancedNodeData& data = *static_cast<InstancedNodeData*>(queue.GetNode(nodeIndex).m_CustomData);
    ReleaseNodeMeshDrawData(data.m_MeshData);
    ReleaseSharedParameterSheet(data.m_Sheet);
    data.m_Sheet = nullptr;
}

void DrawIndirectIntermediateNode(const RenderNode& node, uint32_t channelMask, int32_t subMeshIndex)
{
    GfxDevice* device = GetGfxDevice();
    const IndirectNodeData& data = *static_cast<const IndirectNodeData*>(node.m_CustomData);
    MeshDrawBuffers buffers;
    DrawBuffersRange range;
    if (device == nullptr || data.m_MeshData.m_SharedMeshData == nullptr ||
        !GetInstancedMeshBuffers(node, channelMask, subMeshIndex, buffers, range))
        return;
    // The properties go to the program that is current now, so they must be applied before the
    // draw below.
    if (node.m_RendererData.m_CustomProperties != nullptr)
        device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
    // The index and instance counts are read from the argument buffer at the offset, which is why
    // none are passed here.
    device->DrawBuffersIndirect(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, range.m_Topology,
        data.m_ArgumentBuffer, data.m_ArgumentOffset, buffers.m_Declaration, channelMask);
}

// Indirect draws find their instances from 0.
void ApplyZeroBaseInstance()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // A temporary sheet is enough, since its one value is applied before the function returns.
    ShaderParameterSheet local(kMemTempAlloc);
    local.SetFloat(GetInstancingPropertyNames().m_BaseInstanceID, 0.0f);
    device->ApplyPropertiesToCurrentProgram(local);
}

void DrawOneIndirectIntermediateNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMesh)
{
    ApplyZeroBaseInstance();
    DrawIndirectIntermediateNode(nodes[nodeIndex], channelMask, subMesh);
}

void DrawIndirectIntermediateNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask)
{
    // Once for the whole list, as the base is 0 for each of its draws; the single-node callback
    // has to do it per call.
    ApplyZeroBaseInstance();
    for (uint32_t i = 0; i < list.m_Count; ++i)
        DrawIndirectIntermediateNode(nodes[list.m_Entries[i].m_NodeIndex], channelMask,
            static_cast<int32_t>(list.m_Entries[i].m_SubMeshIndex));
}

void CleanupIndirectIntermediateNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    IndirectNodeData& data = *static_cast<IndirectNodeData*>(queue.GetNode(nodeIndex).m_CustomData);
    ReleaseNodeMeshDrawData(data.m_MeshData);
}

// Flattening shared by both kinds: the node, its mesh key and sub-mesh, and a data block of `Data`.
template <class Data>
Data* FlattenMeshIntermediate(RenderNodeQueue& queue, const DeviceIntermediateRenderer& renderer, IntermediateRendererMesh& mesh,
    int32_t subMeshIndex, int32_t& outIndex)
{
    // Buffers are readied before InitMeshDrawData reads the mesh. The caller tells two failures
    // apart by outIndex: negative means no node was added, while a valid index with a null result
    // means the node exists but has no data block.
    mesh.PrepareForDrawing();
    outIndex = FlattenIntermediateRendererToRenderNode(queue, renderer);
    if (outIndex < 0)
        return nullptr;
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(outIndex));
    node.m_MeshBatchID = mesh.GetDrawKey();
    // Stored in 16 bits, so the sub-mesh index has to lie within 0 to 65535.
    node.m_RendererData.m_StaticBatchFirstSubMesh = static_cast<uint16_t>(subMeshIndex);
    void* block = queue.AllocateNodeData(sizeof(Data));
    if (block == nullptr)
        return nullptr;
    // Constructed in memory that belongs to the queue. The mesh references put into it are given
    // back by the node's clean-up callback.
    Data* data = new (block) Data();
    mesh.InitMeshDrawData(data->m_MeshData);
    node.m_CustomData = data;
    // Both pointers lead to the node's data block or to what it references, so they are good only
    // until clean-up.
    node.m_Mesh.m_SharedMeshData = data->m_MeshData.m_SharedMeshData;
    node.m_Mesh.m_DrawData = &data->m_MeshData;
    return data;
}
} // namespace

FixedSizePool* GetInstancedMeshIntermediateRendererPool()
{
    return g_InstancedRendererPool;
}

FixedSizePool* GetIndirectMeshIntermediateRendererPool()
{
    return g_IndirectRendererPool;
}

// ---------------------------------------------------------------------------------------------
// Instanced

bool InstancedMeshIntermediateRenderer::Create(IntermediateRendererMesh& mesh, int32_t subMeshIndex,
    int32_t materialInstanceID, int32_t shadowCastingMode, bool receiveShadows, int32_t layer, int32_t sceneHandle,
    int32_t cameraInstanceID, const Matrix4x4f* matrices, int32_t count, const ShaderParameterSheet* block)
{
    // No matrix gives no bounds (infinite extremes), hence no renderer.
    if (count <= 0 || matrices == nullptr)
        return false;
    // Joins the mesh bounds as placed by each matrix into one box around all instances. A mesh of
    // extent 1 about the origin, moved to x = 0 and x = 10, spans -1 to 11 on x: centre 5, extent
    // 6.
    MinMaxAABB bounds;
    const AABB local = mesh.GetLocalBounds();
    for (int32_t i = 0; i < count; ++i)
    {
        AABB world;
        TransformAABB(local, matrices[i], world);
        bounds.Encapsulate(MinMaxAABB(world));
    }
    const Vector3f center = bounds.GetCenter();
    const Vector3f extent = bounds.GetExtent();

    InstancedMeshIntermediateRenderer* renderer = new InstancedMeshIntermediateRenderer();
    // The class's operator new is noexcept, so a null block makes the new expression yield null
    // without running the constructor.
    if (renderer == nullptr)
        return false;
    renderer->m_Mesh = &mesh;
    renderer->m_SubMeshIndex = subMeshIndex;
    mesh.AddIntermediateUser(*renderer);
    // The centre goes into the transform and the extent into bounds about the origin, so
    // GetWorldBounds gives back the joined box. The instances' own matrices travel in the sheet.
    Matrix4x4f transform;
    transform.SetTranslate(center);
    renderer->Initialize(transform, AABB(Vector3f(), extent), materialInstanceID, layer, sceneHandle, shadowCastingMode,
        receiveShadows);
    // The caller's block is passed into the sheet's creation and not to SetPropertyBlock, so the
    // renderer's property block stays null and the flattened node gets no custom properties from
    // it.
    renderer->m_Sheet = CreateInstanceMatricesSheet(matrices, count, block);
    if (!renderer->AddToScene(cameraInstanceID))
    {
        // The list did not take the renderer, so it is still ours; its destructor unlinks it from
        // the mesh and releases the sheet.
        delete renderer;
        return false;
    }
    return true;
}

InstancedMeshIntermediateRenderer::~InstancedMeshIntermediateRenderer()
{
    // Null once the mesh has gone first: ForgetMesh cleared it after the mesh had unlinked this
    // user.
    if (m_Mesh != nullptr)
        m_Mesh->RemoveIntermediateUser(*this);
    ReleaseSharedParameterSheet(m_Sheet);
}

void* InstancedMeshIntermediateRenderer::operator new(size_t) noexcept
{
    return AllocateFromPool(g_InstancedRendererPool);
}

void InstancedMeshIntermediateRenderer::operator delete(void* block)
{
    if (g_InstancedRendererPool != nullptr)
        g_InstancedRendererPool->Deallocate(block);
}

int32_t InstancedMeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue)
{
    if (m_Mesh == nullptr)
        return -1;
    int32_t index = -1;
    InstancedNodeData* data = FlattenMeshIntermediate<InstancedNodeData>(queue, *this, *m_Mesh, m_SubMeshIndex, index);
    if (index < 0)
        return -1;
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(index));
    node.m_RendererWord = kRenderNodeKindInstancedIntermediate;
    // The node stays in the queue with its kind set, but receives neither draw nor clean-up
    // callbacks here.
    if (data == nullptr)
        return index;
    // Taken only past the check above, so this reference is paired with the clean-up callback set
    // below. It keeps the matrices alive if the renderer is deleted before the node is cleaned up.
    m_Sheet->AddRef();
    data->m_Sheet = m_Sheet;
    node.m_DrawCallback = DrawNothing;
    node.m_BatchedDrawCallback = DrawInstancedIntermediateNodes;
    node.m_CleanupCallback = CleanupInstancedIntermediateNode;
    return index;
}

// ---------------------------------------------------------------------------------------------
// Indirect

bool IndirectMeshIntermediateRenderer::Create(IntermediateRendererMesh& mesh, int32_t subMeshIndex,
    int32_t materialInstanceID, const AABB& worldBounds, ShaderParameterSheet* block, int32_t shadowCastingMode,
    bool receiveShadows, int32_t layer, int32_t sceneHandle, int32_t cameraInstanceID, ComputeBufferID argumentBuffer,
    uint32_t argumentOffset)
{
    if (argumentBuffer == 0)
        return false;
    IndirectMeshIntermediateRenderer* renderer = new IndirectMeshIntermediateRenderer();
    if (renderer == nullptr)
        return false;
    renderer->m_Mesh = &mesh;
    renderer->m_SubMeshIndex = subMeshIndex;
    renderer->m_ArgumentBuffer = argumentBuffer;
    renderer->m_ArgumentOffset = argumentOffset;
    mesh.AddIntermediateUser(*renderer);
    // The positions of indirect instances are not known here, so the caller's box is used as
    // given, split into a translation and an extent about the origin. A box at (5, 0, 0) with
    // extent 2 comes back unchanged from GetWorldBounds.
    Matrix4x4f transform;
    transform.SetTranslate(worldBounds.m_Center);
    renderer->Initialize(transform, AABB(Vector3f(), worldBounds.m_Extent), materialInstanceID, layer, sceneHandle,
        shadowCastingMode, receiveShadows);
    if (block != nullptr)
    {
        // Flattening copies the block's hashes into the node, so they are computed before the
        // renderer shares it.
        block->ComputeHash();
        renderer->SetPropertyBlock(block);
    }
    if (!renderer->AddToScene(cameraInstanceID))
    {
        delete renderer;
        return false;
    }
    return true;
}

IndirectMeshIntermediateRenderer::~IndirectMeshIntermediateRenderer()
{
    // Only the mesh link is undone here; the base destructor releases the property block.
    if (m_Mesh != nullptr)
        m_Mesh->RemoveIntermediateUser(*this);
}

void* IndirectMeshIntermediateRenderer::operator new(size_t) noexcept
{
    return AllocateFromPool(g_IndirectRendererPool);
}

void IndirectMeshIntermediateRenderer::operator delete(void* block)
{
    if (g_IndirectRendererPool != nullptr)
        g_IndirectRendererPool->Deallocate(block);
}

int32_t IndirectMeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue)
{
    if (m_Mesh == nullptr)
        return -1;
    int32_t index = -1;
    IndirectNodeData* data = FlattenMeshIntermediate<IndirectNodeData>(queue, *this, *m_Mesh, m_SubMeshIndex, index);
    if (index < 0)
        return -1;
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(index));
    node.m_RendererWord = kRenderNodeKindIndirectIntermediate;
    if (data == nullptr)
        return index;
    // Copied so that the draw callbacks read them from the node alone. The property block needs no
    // copy here, as the shared flattening already put it in the node.
    data->m_ArgumentBuffer = m_ArgumentBuffer;
    data->m_ArgumentOffset = m_ArgumentOffset;
    node.m_DrawCallback = DrawOneIndirectIntermediateNode;
    node.m_BatchedDrawCallback = DrawIndirectIntermediateNodes;
    node.m_CleanupCallback = CleanupIndirectIntermediateNode;
    return index;
}
