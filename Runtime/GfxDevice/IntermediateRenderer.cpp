/*
 * Keeps renderers that live until the next clear of a shared list, and flattens each into a node
 * of a queue. AddToScene puts a renderer in the list, and ClearFrameIntermediateRenderers deletes
 * whatever is there. Nodes take their own reference on the property block, so they outlast the
 * renderer's. Separately, a mesh links its users in an intrusive list and tells them when it goes
 * away.
 */
#include "Runtime/GfxDevice/IntermediateRenderer.h"

#include "Runtime/GfxDevice/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderParameterSheet.h"

namespace
{
dynamic_array<IntermediateRenderer*>& FrameIntermediateRenderers()
{
    static dynamic_array<IntermediateRenderer*> renderers(kMemRenderer);
    return renderers;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Mesh users

IntermediateRendererMesh::~IntermediateRendererMesh()
{
    // Unlinks the head before notifying it and rereads m_FirstUser on each pass, so the loop never
    // follows a link of a user that has already been told.
    while (m_FirstUser != nullptr)
    {
        MeshIntermediateUser* user = m_FirstUser;
        RemoveIntermediateUser(*user);
        user->ForgetMesh();
    }
}

void IntermediateRendererMesh::AddIntermediateUser(MeshIntermediateUser& user)
{
    // The user must not be linked already: its old links are overwritten, not undone.
    user.m_PreviousUser = nullptr;
    user.m_NextUser = m_FirstUser;
    if (m_FirstUser != nullptr)
        m_FirstUser->m_PreviousUser = &user;
    m_FirstUser = &user;
}

void IntermediateRendererMesh::RemoveIntermediateUser(MeshIntermediateUser& user)
{
    // No previous user means either the head or a user that isn't linked here; the latter returns
    // untouched, so removing twice is harmless.
    if (user.m_PreviousUser != nullptr)
        user.m_PreviousUser->m_NextUser = user.m_NextUser;
    else if (m_FirstUser == &user)
        m_FirstUser = user.m_NextUser;
    else
        return;
    if (user.m_NextUser != nullptr)
        user.m_NextUser->m_PreviousUser = user.m_PreviousUser;
    user.m_NextUser = nullptr;
    user.m_PreviousUser = nullptr;
}

int32_t IntermediateRendererMesh::GetIntermediateUserCount() const
{
    int32_t count = 0;
    for (const MeshIntermediateUser* user = m_FirstUser; user != nullptr; user = user->m_NextUser)
        ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Node queue

RenderNodeQueue::RenderNodeQueue() : m_Nodes(kMemRenderer)
{
    m_Pages.Init("RenderNodeData", kMemRenderer);
    m_Cursor.Init(m_Pages);
}

RenderNodeQueue::~RenderNodeQueue()
{
    // Cleanups run before the pages are released, because node data from AllocateNodeData lies in
    // those pages.
    for (RenderNode& node : m_Nodes)
    {
        if (node.m_Cleanup != nullptr)
            node.m_Cleanup(node);
        ReleaseSharedParameterSheet(node.m_PropertyBlock);
    }
    m_Cursor.Clear();
    m_Pages.ReleaseAllPages();
}

void* RenderNodeQueue::AllocateNodeData(uint32_t size)
{
    // Rounds up to a multiple of 16: 20 becomes 32, while 16 stays 16.
    return m_Cursor.Allocate((size + 15u) & ~15u);
}

int32_t FlattenRendererToRenderNode(RenderNodeQueue& queue, const IntermediateRenderer& renderer)
{
    RenderNode& node = *queue.m_Nodes.emplace_back();
    node.m_WorldMatrix = renderer.GetTransform();
    node.m_RendererType = kRendererTypeFirstMeshCarrying;
    if (ShaderParameterSheet* block = renderer.GetPropertyBlock())
    {
        // Balanced by the release in the queue's destructor.
        block->AddRef();
        node.m_PropertyBlock = block;
        node.m_PropertyBlockHash = block->GetHash();
        node.m_PropertyBlockLayoutHash = block->GetLayoutHash();
        node.m_PropertyBlockValueSize = block->GetValueByteSize();
    }
    return queue.GetNodeCount() - 1;
}

// ---------------------------------------------------------------------------------------------
// Renderer

IntermediateRenderer::IntermediateRenderer()
{
    m_Transform.SetIdentity();
}

IntermediateRenderer::~IntermediateRenderer()
{
    ReleaseSharedParameterSheet(m_PropertyBlock);
}

void IntermediateRenderer::Initialize(const Matrix4x4f& transform, const AABB& localBounds, int32_t materialInstanceID,
    int32_t layer, int32_t sceneHandle, int32_t shadowCastingMode, bool receiveShadows)
{
    m_Transform = transform;
    m_LocalBounds = localBounds;
    m_MaterialInstanceID = materialInstanceID;
    m_Layer = layer;
    m_SceneHandle = sceneHandle;
    m_ShadowCastingMode = shadowCastingMode;
    m_ReceiveShadows = receiveShadows;
}

void IntermediateRenderer::SetPropertyBlock(ShaderParameterSheet* block)
{
    // The new reference is taken before the old one is dropped, so setting the same block again
    // can't free it in between.
    if (block != nullptr)
        block->AddRef();
    ReleaseSharedParameterSheet(m_PropertyBlock);
    m_PropertyBlock = block;
}

bool IntermediateRenderer::AddToScene(int32_t cameraInstanceID)
{
    m_CameraInstanceID = cameraInstanceID;
    // The list now owns the renderer and will delete it, so it must come from new and be added
    // once per clear.
    return FrameIntermediateRenderers().push_back(this);
}

AABB IntermediateRenderer::GetWorldBounds() const
{
    AABB world;
    TransformAABB(m_LocalBounds, m_Transform, world);
    return world;
}

const dynamic_array<IntermediateRenderer*>& GetFrameIntermediateRenderers()
{
    return FrameIntermediateRenderers();
}

void ClearFrameIntermediateRenderers()
{
    dynamic_array<IntermediateRenderer*>& renderers = FrameIntermediateRenderers();
    for (IntermediateRenderer* renderer : renderers)
        delete renderer;
    // Drops the pointers that the loop has just left dangling.
    renderers.clear();
}
