/*
 * Keeps the renderers submitted for the current frame and turns them into render nodes. AddToScene
 * hands a renderer to one function-local list, which owns it from then on; the two clear functions
 * delete the listed objects, either all of them or one camera's. Flattening copies a renderer's
 * values into a queue node and takes a further reference on its property block, so the node does
 * not lean on the renderer's own. A mesh keeps an intrusive list of its users and detaches them
 * before it goes away.
 */
#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"

#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/IntrusiveList.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"

namespace
{
dynamic_array<DeviceIntermediateRenderer*>& FrameIntermediateRenderers()
{
    // Built on first use, so callers need no set-up order. The pointers are owning: an entry is
    // deleted by the clear functions below.
    static dynamic_array<DeviceIntermediateRenderer*> renderers(kMemRenderer);
    return renderers;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Mesh users

IntermediateRendererMesh::~IntermediateRendererMesh()
{
    ForgetIntermediateUsers();
}

void IntermediateRendererMesh::ForgetIntermediateUsers()
{
    while (m_FirstUser != nullptr)
    {
        // Unlinking comes first because it moves m_FirstUser on, which is what ends the loop.
        // ForgetMesh then clears the user's mesh pointer, so its destructor will not unlink a
        // second time.
        MeshIntermediateUser* user = m_FirstUser;
        RemoveIntermediateUser(*user);
        user->ForgetMesh();
    }
}

void IntermediateRendererMesh::AddIntermediateUser(MeshIntermediateUser& user)
{
    PushFrontIntrusive<MeshIntermediateUser, &MeshIntermediateUser::m_PreviousUser, &MeshIntermediateUser::m_NextUser>(
        m_FirstUser, user);
}

void IntermediateRendererMesh::RemoveIntermediateUser(MeshIntermediateUser& user)
{
    UnlinkIntrusive<MeshIntermediateUser, &MeshIntermediateUser::m_PreviousUser, &MeshIntermediateUser::m_NextUser>(m_FirstUser,
        user);
}

int32_t IntermediateRendererMesh::GetIntermediateUserCount() const
{
    int32_t count = 0;
    for (const MeshIntermediateUser* user = m_FirstUser; user != nullptr; user = user->m_NextUser)
        ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Flattening

int32_t FlattenIntermediateRendererToRenderNode(RenderNodeQueue& queue, const DeviceIntermediateRenderer& renderer)
{
    const int32_t index = queue.AddNode();
    if (index < 0)
        return -1;
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(index));
    RendererData& data = node.m_RendererData;
    data.m_WorldMatrix = renderer.GetTransform();
    // A renderer of one frame has no earlier matrix; repeating the current one means no motion
    // between frames.
    data.m_PreviousWorldMatrix = renderer.GetTransform();
    data.m_LocalBounds = renderer.GetLocalBounds();
    data.m_WorldBounds = renderer.GetWorldBounds();
    // Only the low two bits of the mode are kept, so they cannot spill into neighbouring bits:
    // mode 2 is stored as 2, mode 5 would be stored as 1.
    data.m_TypeByte = static_cast<uint8_t>(kRendererTypeIntermediate |
        ((static_cast<uint32_t>(renderer.GetShadowCastingMode()) & 3u) << kRendererShadowCastingShift));
    if (!renderer.GetReceiveShadows())
        data.m_FlagsA &= static_cast<uint8_t>(~kRendererReceiveShadows);
    node.m_Layer = renderer.GetLayer();
    if (ShaderParameterSheet* block = renderer.GetPropertyBlock())
    {
        block->AddRef();
        data.m_CustomProperties = block;
        node.m_CustomPropertiesHash = block->GetHash();
        node.m_CustomPropertiesLayoutHash = block->GetLayoutHash();
        node.m_CustomPropertiesValueSize = block->GetValueByteSize();
    }
    return index;
}

// ---------------------------------------------------------------------------------------------
// Renderer

DeviceIntermediateRenderer::DeviceIntermediateRenderer()
{
    m_Transform.SetIdentity();
}

DeviceIntermediateRenderer::~DeviceIntermediateRenderer()
{
    ReleaseSharedParameterSheet(m_PropertyBlock);
}

void DeviceIntermediateRenderer::Initialize(const Matrix4x4f& transform, const AABB& localBounds, int32_t materialInstanceID,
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

void DeviceIntermediateRenderer::SetPropertyBlock(ShaderParameterSheet* block)
{
    // The new reference is taken before the old one is dropped. Setting the same block again would
    // otherwise free it when this renderer held the last reference.
    if (block != nullptr)
        block->AddRef();
    ReleaseSharedParameterSheet(m_PropertyBlock);
    m_PropertyBlock = block;
}

bool DeviceIntermediateRenderer::AddToScene(int32_t cameraInstanceID)
{
    m_CameraInstanceID = cameraInstanceID;
    // On true the list owns the renderer. On false it was not added, and the caller must still
    // delete it.
    return FrameIntermediateRenderers().push_back(this);
}

AABB DeviceIntermediateRenderer::GetWorldBounds() const
{
    AABB world;
    TransformAABB(m_LocalBounds, m_Transform, world);
    return world;
}

const dynamic_array<DeviceIntermediateRenderer*>& GetFrameIntermediateRenderers()
{
    return FrameIntermediateRenderers();
}

void ClearFrameIntermediateRenderers()
{
    dynamic_array<DeviceIntermediateRenderer*>& renderers = FrameIntermediateRenderers();
    for (DeviceIntermediateRenderer* renderer : renderers)
        delete renderer;
    renderers.clear();
}

void ClearFrameIntermediateRenderersOfCamera(int32_t cameraInstanceID)
{
    // 0 marks renderers meant for every camera, so matching on it would delete those shared ones.
    if (cameraInstanceID == 0)
        return;
    dynamic_array<DeviceIntermediateRenderer*>& renderers = FrameIntermediateRenderers();
    // Compacts in place: survivors move down in their old order, and the write position never
    // passes the read position. With cameras 7, 0, 7, 3 and a call for 7, the entries for 0 and 3
    // land in places 0 and 1, and the list shrinks to 2.
    size_t kept = 0;
    for (DeviceIntermediateRenderer* renderer : renderers)
    {
        if (renderer->GetCameraInstanceID() == cameraInstanceID)
            delete renderer;
        else
            renderers[kept++] = renderer;
    }
    renderers.resize_uninitialized(kept);
}

FixedSizePool* CreateIntermediateRendererPool(const char* name, uint32_t blockSize, uint32_t chunkSize)
{
    void* memory = AllocateMemory(sizeof(FixedSizePool), alignof(FixedSizePool), kMemPoolAlloc);
    return new (memory) FixedSizePool(kMemPoolAlloc, name, blockSize, chunkSize, 16);
}

void DestroyIntermediateRendererPool(FixedSizePool*& pool)
{
    if (pool == nullptr)
        return;
    // The pool was built by placement new, so it is taken down by hand: chunks first, then the
    // destructor, then its memory under the label it was allocated with.
    pool->Release();
    pool->~FixedSizePool();
    FreeMemory(pool, kMemPoolAlloc);
    pool = nullptr;
}
