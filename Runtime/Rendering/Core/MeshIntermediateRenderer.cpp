/*
 * Turns one mesh draw request into a pooled renderer that can later write itself into a render
 * node queue. CreateMeshIntermediateRenderer fills the object, links it to its mesh and hands it
 * to a scene, and AddAsRenderNode does the mesh work only when the node is really needed. In
 * between, the listener link tells the renderer when its mesh goes away. Memory comes from one
 * static pool, which has to exist for as long as any renderer does.
 */
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"

#include <new>

#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace
{
constexpr uint32_t kMeshIntermediatePoolChunkSize = 64 * 1024;
FixedSizePool* s_MeshIntermediatePool = nullptr;

void CreateMeshIntermediatePool(void*)
{
    if (s_MeshIntermediatePool == nullptr)
        s_MeshIntermediatePool = CreateIntermediateRendererPool("MeshIntermediateRenderer", sizeof(MeshIntermediateRenderer),
            kMeshIntermediatePoolChunkSize);
}

void DestroyMeshIntermediatePool(void*)
{
    DestroyIntermediateRendererPool(s_MeshIntermediatePool);
}

// Order -1 pairs with the camera map's order 0: the map's clean-up deletes renderers, and those
// blocks go back to this pool.
RegisterRuntimeInitializeAndCleanup s_MeshIntermediatePoolRegistration(&CreateMeshIntermediatePool,
    &DestroyMeshIntermediatePool, -1);

// The mesh and renderer draw flags of a mesh node: batchable, not statically batched.
constexpr uint32_t kMeshIntermediateDrawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched;
} // namespace

FixedSizePool* GetMeshIntermediateRendererPool()
{
    return s_MeshIntermediatePool;
}

// Because this operator is noexcept, a new expression checks its result: when the pool returns
// null, the constructor is skipped and the expression yields null. The null test in
// CreateMeshIntermediateRenderer depends on that.
void* MeshIntermediateRenderer::operator new(size_t) noexcept
{
    // A process that never ran its runtime initialisation (tool or test) gets the pool on first use.
    if (s_MeshIntermediatePool == nullptr)
        CreateMeshIntermediatePool(nullptr);
    return s_MeshIntermediatePool->Allocate();
}

void MeshIntermediateRenderer::operator delete(void* block)
{
    if (s_MeshIntermediatePool != nullptr)
        s_MeshIntermediatePool->Deallocate(block);
}

MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, int32_t materialInstanceID,
    int32_t layer, uint32_t shadowCastingMode, bool receiveShadows, int32_t subMeshIndex, uint64_t sceneCullingMask,
    const int32_t* cameraInstanceID)
{
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    renderer->m_Mesh = mesh;
    renderer->m_SubMeshIndex = subMeshIndex;
    AABB localBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (mesh != nullptr)
    {
        // The target is set before the node joins the mesh's listeners, so a notification finds
        // its renderer from the start.
        renderer->m_MeshLink.m_Target = renderer;
        mesh->AddListener(renderer->m_MeshLink);
        // For a mesh with three sub-meshes, index 2 is kept while 3 and -1 both become 0. Without
        // a mesh the index stays as passed, since no node will use it.
        if (subMeshIndex < 0 || static_cast<size_t>(subMeshIndex) >= mesh->GetSubMeshCount())
            renderer->m_SubMeshIndex = 0;
        localBounds = mesh->GetBounds();
    }
    // This has to precede AddToScene, because a renderer list copies the layer, mask and world
    // bounds at the moment a renderer is added.
    renderer->Initialize(matrix, localBounds, materialInstanceID, layer, sceneCullingMask, shadowCastingMode,
        receiveShadows);
    // When the scene refuses the renderer, nobody else owns it and it is deleted here. After
    // success the list owns it, so the returned pointer is borrowed and ends when the list drops
    // the renderer.
    if (!IntermediateRenderer::AddToScene(*renderer, cameraInstanceID))
    {
        delete renderer;
        return nullptr;
    }
    return renderer;
}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
    // Leaving the listener chain here keeps the mesh from notifying a destroyed object.
    m_MeshLink.Unlink();
}

void MeshIntermediateRenderer::OnMeshReleased(Mesh&)
{
    // The renderer stays in its list; the null mesh makes AddAsRenderNode return kNoRenderNode
    // from now on.
    m_Mesh = nullptr;
}

uint32_t MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    // A mesh deleted without its release step unlinks its listeners all the same.
    if (m_Mesh == nullptr || !m_MeshLink.IsLinked())
        return kNoRenderNode;
    // Pending mesh changes are uploaded before the draw data is attached, so the node refers to
    // current buffers.
    PrepareMeshForDrawing(*m_Mesh);
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    RenderNode& node = queue.GetNode(index);
    node.m_RendererData.m_StaticBatchFirstSubMesh = static_cast<uint16_t>(m_SubMeshIndex);
    // A caller that supplies its own page cursor has the draw data allocated there; otherwise the
    // queue's cursor 0 serves.
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    // The flags are set only when draw data was attached, but the node's index is returned in both
    // cases because the node is already in the queue.
    if (AttachMeshDrawDataToNode(*m_Mesh, nullptr, 0, cursor, node))
        node.m_DrawFlags = kMeshIntermediateDrawFlags;
    return index;
}
