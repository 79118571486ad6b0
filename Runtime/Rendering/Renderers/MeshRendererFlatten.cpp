// Mesh renderers into render nodes (one at a time on the main thread, or a run of items in the
// render-node builder's jobs) and the transform update of moved mesh renderers.
#include <new>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Rendering/Core/MeshNodeDraws.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RenderNodeStreamWriter.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace
{
bool HasPendingMeshChanges(const Mesh& mesh)
{
    return (mesh.GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged)) != 0;
}

// Room for a node's draw data; null when no page could be had.
MeshDrawData* AllocateMeshDrawData(PageAllocatorCursor& cursor)
{
    void* memory = AllocateFromPageCursor<MeshDrawData>(cursor, 1);
    return memory != nullptr ? new (memory) MeshDrawData() : nullptr;
}

// A job may share a mesh's device view only while it is current: rebuilding it is main-thread
// work (another job may be reading the same geometry).
bool IsDeviceViewCurrent(Mesh& mesh)
{
    return mesh.GetGeometry().m_DeviceView.m_Current;
}

// References a job's nodes take on the geometry and buffers of the meshes they draw, added once
// per run of nodes that share them: neighbours in a job mostly draw the same mesh, and workers
// each adding one reference to its counters spent most of a shared mesh's flattening waiting for
// those cache lines. Added before the job's run returns; until then the mesh holds its own
// references, and nothing releases a node's (the queue's clean-up runs on the main thread after
// the jobs).
template<class Counted>
class PendingReferences
{
public:
    PendingReferences() = default;
    PendingReferences(const PendingReferences&) = delete;
    PendingReferences& operator=(const PendingReferences&) = delete;
    ~PendingReferences() { Add(); }

    Counted* Take(Counted& object)
    {
        if (&object != m_Object)
        {
            Add();
            m_Object = &object;
        }
        ++m_Count;
        return &object;
    }

private:
    void Add()
    {
        if (m_Count != 0)
            m_Object->AddRef(m_Count);
        m_Count = 0;
    }

    Counted* m_Object = nullptr;
    int32_t m_Count = 0;
};

// What one job's nodes reference of their meshes, the additional streams' kept apart from the
// drawn meshes' so that alternating between the two does not end a run.
struct JobMeshReferences
{
    PendingReferences<SharedMeshGeometry> geometry;
    PendingReferences<MeshBuffers> buffers;
    PendingReferences<SharedMeshGeometry> additionalGeometry;
    PendingReferences<MeshBuffers> additionalBuffers;
};

// The job form of BuildMeshDrawData for current views: references only, nothing rebuilt.
void TakeMeshDrawData(MeshDrawData& data, Mesh& mesh, Mesh* additionalStreams, int32_t rendererInstanceID,
    JobMeshReferences& references)
{
    data.m_SharedMeshData = &references.geometry.Take(mesh.GetGeometry())->m_DeviceView;
    data.m_Buffers = references.buffers.Take(mesh.GetMeshBuffers());
    if (additionalStreams != nullptr)
    {
        data.m_AdditionalSharedMeshData = &references.additionalGeometry.Take(additionalStreams->GetGeometry())->m_DeviceView;
        data.m_AdditionalBuffers = references.additionalBuffers.Take(additionalStreams->GetMeshBuffers());
    }
    data.m_RendererInstanceID = rendererInstanceID;
}

// The mesh part of a node: mesh ID, draw data and the mesh node callbacks.
void AttachMeshDrawData(Mesh& mesh, MeshDrawData& data, RenderNode& node)
{
    node.m_MeshBatchID = mesh.GetMeshID();
    node.m_CustomData = &data;
    node.m_Mesh.m_SharedMeshData = data.m_SharedMeshData;
    node.m_Mesh.m_DrawData = &data;
    node.m_Mesh.m_AdditionalVertexStreams = data.m_AdditionalSharedMeshData;
    node.m_DrawCallback = &DrawMeshRenderNode;
    node.m_BatchedDrawCallback = &RenderMeshNodesBatched;
    node.m_CleanupCallback = &ReleaseMeshRenderNode;
}

// Flattening a renderer waits on lines no neighbour shares, each found through the one before:
// the renderer's data block (with its type), then its object's fields (instance ID, GameObject,
// mesh and material list), then the material list itself and, when the item does not bring the
// layer from the renderer's culling node, its GameObject's layer. Waited on in turn, those misses
// were most of a node's cost. The run asks for each link of the chain a few items before it is
// needed, one link per stage, so the misses of several renderers overlap.
// Each stage reads only what the stage before asked for, and only of mesh renderers.
constexpr uint32_t kFlattenAheadData = 16;
constexpr uint32_t kFlattenAheadFields = 10;
constexpr uint32_t kFlattenAheadLinks = 4;

// Inlined where it is used: the compiler takes a function that only prefetches for one without
// effects and drops its calls.
[[gnu::always_inline]] inline void PrefetchLines(const void* begin, size_t bytes)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~uintptr_t(63);
    const uintptr_t end = reinterpret_cast<uintptr_t>(begin) + bytes;
    for (uintptr_t line = first; line < end; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

const MeshRenderer* AsMeshRendererOrNull(const RenderBatchItem& item)
{
    if (item.m_Renderer == nullptr || item.m_Renderer->GetRendererType() != MeshRenderer::kRendererType)
        return nullptr;
    return &static_cast<const MeshRenderer&>(static_cast<const Renderer&>(*item.m_Renderer));
}

[[gnu::always_inline]] inline void PrefetchFlattenStages(const RenderBatchBuilder& builder)
{
    const uint32_t position = builder.m_Position;
    const uint32_t count = builder.m_ItemCount;
    if (position + kFlattenAheadData < count)
    {
        if (const RendererInterface* renderer = builder.m_Items[position + kFlattenAheadData].m_Renderer)
            PrefetchLines(&renderer->GetRendererData(), sizeof(RendererData));
    }
    if (position + kFlattenAheadFields < count)
    {
        if (const MeshRenderer* renderer = AsMeshRendererOrNull(builder.m_Items[position + kFlattenAheadFields]))
        {
            renderer->PrefetchFlattenedFields();
        }
    }
    if (position + kFlattenAheadLinks < count)
    {
        const RenderBatchItem& item = builder.m_Items[position + kFlattenAheadLinks];
        if (const MeshRenderer* renderer = AsMeshRendererOrNull(item))
        {
            // The GameObject is read for the layer alone, when the item does not bring it.
            const GameObject* gameObject = item.m_Layer < 0 ? renderer->GetGameObjectPtr() : nullptr;
            if (gameObject != nullptr)
                PrefetchLines(gameObject, sizeof(GameObject));
            if (!renderer->GetMaterials().empty())
                PrefetchLines(renderer->GetMaterials().data(), sizeof(RendererMaterialReference));
        }
    }
}

template<bool kMainThread>
void FlattenMeshRendererItems(RenderBatchBuilder& builder)
{
    PageAllocatorCursor& cursor = *builder.m_PageCursor;
    RenderNodeMaterialLookups lookups;
    JobMeshReferences meshReferences;
    // The main thread flattens deferred items one at a time, into a grown array, in place.
    RenderNodeStreamWriter writer(builder.m_Queue->GetNodes() + builder.GetNextNodeIndex(),
        !kMainThread && ShouldStreamRenderNodes(builder.m_Queue->GetNodeCount()));
    for (; builder.HasItem(); ++builder.m_Position)
    {
        PrefetchFlattenStages(builder);
        const RenderBatchItem& item = builder.GetCurrentItem();
        if (item.m_Renderer == nullptr || item.m_Renderer->GetRendererType() != MeshRenderer::kRendererType)
            return;
        MeshRenderer& renderer = static_cast<MeshRenderer&>(static_cast<Renderer&>(*item.m_Renderer));
        Mesh* mesh = renderer.GetCachedMesh();
        if ((item.m_Flags & kRenderBatchItemNoNode) != 0 || mesh == nullptr)
            continue;
        Mesh* streams = renderer.GetDrawnAdditionalStreams();
        if constexpr (kMainThread)
        {
            PrepareMeshForDrawing(*mesh);
            if (streams != nullptr)
                PrepareMeshForDrawing(*streams);
        }
        else if (HasPendingMeshChanges(*mesh) || !IsDeviceViewCurrent(*mesh) ||
            (streams != nullptr && (HasPendingMeshChanges(*streams) || !IsDeviceViewCurrent(*streams))))
        {
            builder.m_Deferred.push_back(builder.m_Position);
            continue;
        }
        MeshDrawData* data = AllocateMeshDrawData(cursor);
        if (data == nullptr)
        {
            builder.m_Deferred.push_back(builder.m_Position);
            continue;
        }
        const bool inLODGroup = (item.m_LODGroupWord & kRenderBatchLODGroupIndexMask) != 0;
        const float fade = inLODGroup ? item.m_LODFadeValue : 0.0f;
        const int32_t layer = item.m_Layer >= 0 ? item.m_Layer : renderer.GetLayer();
        RenderNode& node = ConstructRenderNodeFromRenderer(writer.NextSlot(), renderer, fade, layer);
        if ((builder.m_Options & kRenderBatchOptionLightProbes) != 0 && builder.m_LightProbes != nullptr)
            FillRenderNodeLightProbes(renderer, *builder.m_LightProbes, node);
        bool flattened;
        if constexpr (kMainThread)
            flattened = FlattenRendererMaterialsShared(renderer, cursor, node);
        else
            flattened = FlattenRendererMaterials(renderer, cursor, node, &lookups);
        if (!flattened)
        {
            // The failed material flatten left the slot holding nothing: the next item reuses it.
            builder.m_Deferred.push_back(builder.m_Position);
            continue;
        }
        if constexpr (kMainThread)
            BuildMeshDrawData(*data, *mesh, streams, renderer.GetInstanceID(), nullptr, nullptr);
        else
            TakeMeshDrawData(*data, *mesh, streams, renderer.GetInstanceID(), meshReferences);
        AttachMeshDrawData(*mesh, *data, node);
        node.m_DrawFlags |= kRenderNodeDrawFlagBatchable;
        if (!renderer.IsStaticBatched())
            node.m_DrawFlags |= kRenderNodeDrawFlagNotStaticBatched;
        writer.Commit();
        ++builder.m_NodeCount;
    }
}
} // namespace

void PrepareMeshForDrawing(Mesh& mesh)
{
    if (!HasPendingMeshChanges(mesh))
        return;
    if (GfxDevice* device = GetGfxDevice())
        mesh.UpdateDeviceBuffers(*device);
}

bool AttachMeshDrawDataToNode(Mesh& mesh, Mesh* additionalStreams, int32_t rendererInstanceID,
    PageAllocatorCursor& cursor, RenderNode& node)
{
    MeshDrawData* data = AllocateMeshDrawData(cursor);
    if (data == nullptr)
        return false;
    BuildMeshDrawData(*data, mesh, additionalStreams, rendererInstanceID, nullptr, nullptr);
    AttachMeshDrawData(mesh, *data, node);
    return true;
}

uint32_t MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    if (m_CachedMesh == nullptr)
        return kNoRenderNode;
    PrepareMeshForDrawing(*m_CachedMesh);
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    AttachMeshDrawDataToNode(*m_CachedMesh, GetDrawnAdditionalStreams(), GetInstanceID(), cursor, queue.GetNode(index));
    return index;
}

void MeshRenderer::FlattenNodesMainThread(RenderBatchBuilder& builder)
{
    FlattenMeshRendererItems<true>(builder);
}

void MeshRenderer::FlattenNodesJob(RenderBatchBuilder& builder)
{
    FlattenMeshRendererItems<false>(builder);
}


namespace
{
// A moved renderer is found through a chain of dependent loads (its transform, then the renderer
// the transform links to; without that link the GameObject, its component list, the renderer),
// each of which usually misses the cache. The batch takes one link of the chain at a time for up
// to this many renderers, asking for the next link's line of each as it goes, so the misses of a
// batch overlap instead of each renderer waiting for its own in turn.
constexpr int32_t kMovedRendererChunk = 32;

void PrefetchLine(const void* address)
{
    __builtin_prefetch(address);
}

// The lines the update reads of a renderer: its stamp beside the world matrix, the local bounds
// beside the static-batch count, and the scene handle (the previous matrix's lines between them
// are only written).
void PrefetchMovedRendererLines(const MeshRenderer& renderer)
{
    PrefetchLine(&renderer.GetRendererData());
    PrefetchLine(&renderer.GetRendererData().m_LocalBounds);
    PrefetchLine(renderer.GetSceneHandleLine());
}

// Answers whether the renderer was placed (a statically batched one without its root is not).
bool UpdateMovedMeshRenderer(const RendererUpdateJobData& data, const Transform& changed, MeshRenderer& renderer)
{
    const Transform* placement = &changed;
    if (renderer.IsStaticBatched())
    {
        placement = renderer.GetBatchRootTransform();
        if (placement == nullptr)
            return false;
    }
    // |M| e around the moved centre, not the eight corners; matrix and box written in place.
    renderer.PlaceFromMatrix(data.m_Stamp, uint32_t(placement->ComputeTransformType()),
        [placement](Matrix4x4f& world) { placement->ComputeWorldMatrix(world); });
    return true;
}

// Finds and updates the renderers of handles [0, count), count <= kMovedRendererChunk.
void UpdateMovedMeshRendererChunk(const RendererUpdateJobData& data, const TransformHandle* handles, int32_t count)
{
    const Transform* changed[kMovedRendererChunk];
    GameObject* gameObjects[kMovedRendererChunk];
    MeshRenderer* renderers[kMovedRendererChunk];
    for (int32_t i = 0; i < count; ++i)
    {
        changed[i] = handles[i].hierarchy->transformObjects[handles[i].index];
        if (changed[i] != nullptr)
            PrefetchLine(changed[i]);
    }
    // The linked renderer is the first renderer of the GameObject: when it is a mesh renderer (the
    // transform keeps its class) it is the one the search would find, and only its data is read.
    const TypeRecord& type = *MeshRenderer::GetClassTypeRecord();
    int32_t unlinked = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        renderers[i] = nullptr;
        gameObjects[i] = nullptr;
        if (changed[i] == nullptr)
            continue;
        if (changed[i]->GetFirstRendererTypeIndex() - type.runtimeTypeIndex < type.descendantCount)
            renderers[i] = static_cast<MeshRenderer*>(changed[i]->GetFirstRendererLink());
        if (renderers[i] != nullptr)
        {
            PrefetchMovedRendererLines(*renderers[i]);
            continue;
        }
        gameObjects[i] = changed[i]->GetGameObjectPtr();
        if (gameObjects[i] != nullptr)
        {
            PrefetchLine(gameObjects[i]);
            ++unlinked;
        }
    }
    // Only the renderers without a link are searched for, in their GameObject's component list.
    if (unlinked != 0)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (gameObjects[i] != nullptr)
                PrefetchLine(gameObjects[i]->GetComponentPairs().data());
        }
        for (int32_t i = 0; i < count; ++i)
        {
            if (gameObjects[i] == nullptr)
                continue;
            renderers[i] = static_cast<MeshRenderer*>(FindComponentOfType(*gameObjects[i], type));
            if (renderers[i] != nullptr)
                PrefetchMovedRendererLines(*renderers[i]);
        }
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (renderers[i] != nullptr && !UpdateMovedMeshRenderer(data, *changed[i], *renderers[i]))
            renderers[i] = nullptr;
    }
    // The bounds array entries are copied once the whole chunk is placed: read right after the
    // box's own stores, each copy would wait for them to leave the store buffer (its wide loads
    // cannot be forwarded from the narrower stores). A renderer that left the scene has no entry.
    if (data.m_Bounds == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        if (renderers[i] != nullptr && renderers[i]->GetSceneHandle() >= 0)
            data.m_Bounds[renderers[i]->GetSceneHandle()] = renderers[i]->GetRendererData().m_WorldBounds;
    }
}
} // namespace

void MeshRenderer::UpdateTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles,
    const uint64_t* masks, int32_t count)
{
    (void)firstIndex;
    (void)masks;
    const RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    for (int32_t start = 0; start < count; start += kMovedRendererChunk)
    {
        const int32_t chunk = count - start < kMovedRendererChunk ? count - start : kMovedRendererChunk;
        UpdateMovedMeshRendererChunk(data, handles + start, chunk);
    }
}

void MeshRenderer::RegisterMeshRendererTypeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererType, &MeshRenderer::FlattenNodesMainThread, &MeshRenderer::FlattenNodesJob);
    // Registering again would take another dispatch system for the same callbacks.
    RendererUpdateManager* updates = GetRendererUpdateManager();
    if (updates != nullptr && updates->GetSlot(kRendererType).m_Change != &MeshRenderer::UpdateTransforms)
        RegisterRendererTypeUpdates(*updates, kRendererType, &MeshRenderer::UpdateTransforms,
            &BeginStandardRendererUpdate, &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
}
