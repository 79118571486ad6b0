/*
 * Keeps the state that the deformation and draw code reads from a skinned renderer, and tells the
 * shared update system when that state changes. The mesh, bones and root bone are held as instance
 * IDs; UpdateCachedMesh turns the mesh ID into the cached pointer that preparation and the render
 * node work from. New meshes, bones or cloth mark the renderer stale in SkinnedMeshUpdateSystem,
 * which also hears of scene membership and visibility. Device resources are made in
 * ApplyLoadedState and given back in ReleaseBeforeDestroy, while the pose fence and leftover cloth
 * records wait for the destructor. Blend-shape weights live in an array that grows on first use
 * and may be shorter than the mesh's channel count.
 */
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/SkinPoseBufferHolder.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Settings/QualitySetting.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Unloading/UnloadClassScans.h"
#include "Runtime/Player/Unloading/UnloadMarker.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"
#include "Runtime/Rendering/Skinning/SkinnedBlendShapeBinding.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateSystem.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(SkinnedMeshRenderer, 137, &SkinnedMeshRenderer::InitializeClass, nullptr,
    &SkinnedMeshRenderer::CleanupClass)

namespace
{
constexpr const char* kSkinnedUnfitMeshMessage =
    "SkinnedMeshRenderer: Trying to set a mesh (\"%s\") that is unfit for use with SkinnedMeshRenderer. Most likely "
    "it doesn't have Skin information and/or is only assigned to the renderer during runtime, in which case Quelt "
    "isn't aware of its use with SkinnedMeshRenderer. Mark the mesh as Readable or assign it to the renderer in the "
    "Editor before building.";

Mesh* ResolveSkinnedRendererMesh(int32_t instanceID)
{
    return static_cast<Mesh*>(ResolveReferenceOfClass(instanceID, Mesh::GetClassTypeRecord()));
}

// A modified mesh stays cached and only makes the renderer stale; a deleted one, handled below,
// must also lose its cached pointer.
void HandleSkinnedMeshModified(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    (void)data;
    SkinnedMeshUpdateSystem::MarkRendererStale(*static_cast<SkinnedMeshRenderer*>(receiver));
}

void HandleSkinnedMeshDeleted(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    (void)data;
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}

// The unload scan: what every renderer marks, then the mesh, the bones and the root bone.
void MarkSkinnedMeshRendererReferences(Object& object, bool persistent, UnloadMarker& marker)
{
    Renderer::MarkRendererReferences(object, persistent, marker);
    const SkinnedMeshRenderer& renderer = static_cast<const SkinnedMeshRenderer&>(object);
    // The scan passes on the stored IDs and resolves none of them here, so marking does not depend
    // on the cached mesh pointer.
    marker.MarkInstanceID(renderer.GetMeshID());
    for (int32_t bone : renderer.GetBones())
        marker.MarkInstanceID(bone);
    marker.MarkInstanceID(renderer.GetRootBoneID());
}
} // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererType, label, mode), m_BlendShapeWeights(label)
{
    // Both links carry a pointer back to this renderer, so the object must stay at its address
    // while either is registered.
    m_MeshUserLink.m_Target = this;
    m_UpdateSlot.m_Owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // The wait comes before anything is freed, because a pose job behind this fence may still be
    // using the renderer's data.
    if (!m_AnimatorPoseFence.IsEmpty())
        SyncFence(m_AnimatorPoseFence);
    // A renderer destroyed between the cloth preparation and the cloth's skinning still holds the
    // frame's cloth records.
    ReleaseSkinMeshInfo(m_ClothSkinInfo);
    m_ClothSkinInfo = nullptr;
    if (m_ClothSkinData != nullptr)
    {
        // The label has to match the one the block was allocated with; this data is temporary job
        // memory, not the renderer's own.
        FreeMemory(m_ClothSkinData, kMemTempJobAlloc);
        m_ClothSkinData = nullptr;
    }
}

// The update system is set up first, since the handlers, the player loop entry and the scan
// registered after it lead to code that uses it. CleanupClass takes the scan, the loop entry, the
// blend-shape binding and the system down in the reverse order.
void SkinnedMeshRenderer::InitializeClass()
{
    SkinnedMeshUpdateSystem::Initialize();
    MessageHandlerTable& table = GetMessageHandlerTable();
    const TypeRecord& type = *GetClassTypeRecord();
    table.RegisterHandler(type, g_OnDidModifyMeshDeleteMessage, &HandleSkinnedMeshDeleted,
        g_OnDidModifyMeshDeleteMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnDidModifyMeshMessage, &HandleSkinnedMeshModified,
        g_OnDidModifyMeshMessage.m_ParameterType);
    RegisterFieldRename("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterFieldRename("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    RegisterSkinnedBlendShapeBinding();
    SetPlayerLoopEntry(kPlayerLoopEntrySkinnedMeshSkinning, &SkinnedMeshRendererSkinningUpdate);
    SetUnloadClassScan(type, &MarkSkinnedMeshRendererReferences);
}

void SkinnedMeshRenderer::CleanupClass()
{
    // Passing null removes the hooks, so neither the unload scan nor the player loop can call into
    // the class once its system is gone.
    SetUnloadClassScan(*GetClassTypeRecord(), nullptr);
    SetPlayerLoopEntry(kPlayerLoopEntrySkinnedMeshSkinning, nullptr);
    UnregisterSkinnedBlendShapeBinding();
    SkinnedMeshUpdateSystem::Cleanup();
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    SkinnedMeshUpdateSystem::MarkRendererStale(*this);
    // Zero means no quality of its own: GetEffectiveQuality then follows the project's quality
    // settings.
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_AABB = AABB::zero;
}

// Can run more than once on the same renderer: each device resource is created only while its
// pointer is null, so a reload keeps the existing one. The mesh is cached before RefreshRenderer,
// so the update system sees the newly loaded mesh and not the previous one.
void SkinnedMeshRenderer::ApplyLoadedState(int32_t mode)
{
    GfxDevice* device = GetGfxDevice();
    if (m_GpuSkinPoseBuffer == nullptr && device != nullptr)
        m_GpuSkinPoseBuffer = device->CreateGPUSkinningInfo();
    if (m_ComputeSkinBuffers == nullptr && GetGpuCapabilities().hasComputeSkinning)
        m_ComputeSkinBuffers =
            new (AllocateMemory(sizeof(SkinPoseBufferHolder), alignof(SkinPoseBufferHolder), kMemGfxDevice))
                SkinPoseBufferHolder();
    Super::ApplyLoadedState(mode);
    UpdateCachedMesh();
    SkinnedMeshUpdateSystem::RefreshRenderer(*this);
    // The next frame starts without a previous frame: its motion vectors would compare against a
    // pose from before the load.
    DropPreviousSkinnedVertexBuffer();
}

// Work that still uses the renderer is finished or detached first: cloth results, the Animator's
// binding, the mesh's user link and the pending device write. Only then are the buffers dropped.
// Each pointer is nulled after its release, so later code finds nothing to release twice.
void SkinnedMeshRenderer::ReleaseBeforeDestroy()
{
    CompleteClothResults();
    // A renderer destroyed while active was never deactivated: its Animator must not call it back.
    ClearAnimatorBinding();
    m_MeshUserLink.Unlink();
    GfxDevice* device = GetGfxDevice();
    // A device job may still be writing the skinned buffer that is about to be dropped.
    if (m_PendingBufferWrite != 0 && device != nullptr)
        device->SyncGeometryJob(m_PendingBufferWrite);
    m_PendingBufferWrite = 0;
    if (m_GpuSkinPoseBuffer != nullptr)
    {
        if (device != nullptr)
            device->DeleteGPUSkinningInfo(m_GpuSkinPoseBuffer);
        m_GpuSkinPoseBuffer = nullptr;
    }
    if (m_ComputeSkinBuffers != nullptr)
    {
        m_ComputeSkinBuffers->Release();
        m_ComputeSkinBuffers->~SkinPoseBufferHolder();
        FreeMemory(m_ComputeSkinBuffers, kMemGfxDevice);
        m_ComputeSkinBuffers = nullptr;
    }
    if (m_SkinnedVertexBuffer != nullptr)
    {
        m_SkinnedVertexBuffer->Release();
        m_SkinnedVertexBuffer = nullptr;
    }
    DropPreviousSkinnedVertexBuffer();
    Super::ReleaseBeforeDestroy();
}

void SkinnedMeshRenderer::Deactivate(int32_t deactivationMode)
{
    // Cloth results are collected while the renderer is still active, before the base class
    // deactivates it.
    CompleteClothResults();
    Super::Deactivate(deactivationMode);
    ClearAnimatorBinding();
}

void SkinnedMeshRenderer::OnAddedToScene()
{
    SkinnedMeshUpdateSystem::AddRenderer(*this);
}

void SkinnedMeshRenderer::OnRemovedFromScene()
{
    SkinnedMeshUpdateSystem::RemoveRenderer(*this);
}

void SkinnedMeshRenderer::BecameVisible()
{
    Super::BecameVisible();
    // Makes AddAsRenderNode skin the renderer before its next draw instead of showing vertices
    // left from when it was last visible. PrepareSkinMeshInfo clears the flag.
    m_SkinNeedsRefresh = true;
    if (m_UpdateWhenOffscreen || m_RootBone != 0)
        ScheduleTransformUpdate();
    SkinnedMeshUpdateSystem::SetRendererVisible(*this, true);
}

void SkinnedMeshRenderer::BecameInvisible()
{
    Super::BecameInvisible();
    SkinnedMeshUpdateSystem::SetRendererVisible(*this, false);
}

// Gives up this renderer's reference to last frame's vertices. With the pointer null,
// AddAsRenderNode clears the node's last-position flag, so motion vectors do not compare against
// an outdated pose. Calling it with nothing held does nothing.
void SkinnedMeshRenderer::DropPreviousSkinnedVertexBuffer()
{
    if (m_PreviousSkinnedVertexBuffer != nullptr)
    {
        m_PreviousSkinnedVertexBuffer->Release();
        m_PreviousSkinnedVertexBuffer = nullptr;
    }
}

void SkinnedMeshRenderer::CompleteClothResults()
{
    if (m_Cloth != nullptr)
        GetClothModuleInterface().CompletePendingResults(*m_Cloth);
}

// Drops the pointer before it can dangle; preparation and AddAsRenderNode both stop early on a
// null cached mesh. The mesh ID is kept, so a later UpdateCachedMesh can resolve it again. With
// the channel count at zero, weight reads return 0 and weight writes are refused.
void SkinnedMeshRenderer::OnMeshDeleted()
{
    SkinnedMeshUpdateSystem::MarkRendererStale(*this);
    m_CachedMesh = nullptr;
    m_BlendShapeChannelCount = 0;
}

// ---------------------------------------------------------------------------------------------
// The mesh, bones and root

Mesh* SkinnedMeshRenderer::GetMesh()
{
    return ResolveSkinnedRendererMesh(m_Mesh);
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    // A mesh whose vertices were freed after the upload cannot be deformed on the CPU.
    if (mesh != nullptr && mesh->GetVertexCount() != 0 && mesh->GetVertexData().GetDataPtr() == nullptr)
    {
        ReportError(FormatString(kSkinnedUnfitMeshMessage, mesh->GetName()).c_str());
        return;
    }
    SkinnedMeshUpdateSystem::MarkRendererStale(*this);
    m_Mesh = InstanceIDOrZero(mesh);
    UpdateCachedMesh();
}

// The IDs are copied, so the caller keeps its array. A count of zero empties the list, after which
// PrepareSkinMeshInfo takes the matrices from the bound skeleton's indices if there are any, and
// otherwise does not skin.
void SkinnedMeshRenderer::SetBones(const int32_t* boneIDs, size_t count)
{
    SkinnedMeshUpdateSystem::MarkRendererStale(*this);
    m_Bones.clear();
    if (count != 0 && boneIDs != nullptr && m_Bones.resize_uninitialized(count))
        std::memcpy(m_Bones.data(), boneIDs, count * sizeof(int32_t));
    // Bones given as Transforms take over from an Animator's skeleton.
    if (count != 0 && m_BoundAnimator != nullptr)
        ClearAnimatorBinding();
}

Transform* SkinnedMeshRenderer::GetRootBone()
{
    return static_cast<Transform*>(ResolveReferenceOfClass(m_RootBone, Transform::GetClassTypeRecord()));
}

void SkinnedMeshRenderer::SetRootBone(Transform* bone)
{
    m_RootBone = InstanceIDOrZero(bone);
    SkinnedMeshUpdateSystem::OnRootBoneChanged(*this);
}

// Finds the transform that the skin matrices are made relative to: the assigned root bone if it is
// loaded, else the batch root. Unlike GetRootBone, it looks only in the object registry.
Transform* SkinnedMeshRenderer::FindActualRootBone() const
{
    // Only a root already in memory counts: a root bone in an unloaded file is not pulled in.
    if (m_RootBone != 0)
    {
        Object* object = FindRegisteredObject(m_RootBone);
        // The ID may belong to an object of another class, so the type is checked before the cast.
        if (object != nullptr && object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
            return static_cast<Transform*>(object);
    }
    return GetBatchRootTransform();
}

// Precondition: a root must exist, because the result is dereferenced unchecked. Call
// FindActualRootBone where there may be none.
Transform& SkinnedMeshRenderer::GetActualRootBone() const
{
    return *FindActualRootBone();
}

// Brings everything derived from the mesh ID up to date. Only a changed pointer moves the user
// link and sets up the cloth skin again, but the channel count is reread and the Animator binding
// dropped on each call, since both depend on the mesh's contents, which can change behind the same
// pointer.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveSkinnedRendererMesh(m_Mesh);
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        ScheduleTransformUpdate();
        // The renderer has a single link, so it must leave the old mesh before it can join the new
        // one.
        m_MeshUserLink.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshUserLink);
        if (m_Cloth != nullptr)
            SetupClothSkin();
    }
    m_BlendShapeChannelCount = m_CachedMesh != nullptr ? m_CachedMesh->GetBlendShapeCount() : 0;
    ClearAnimatorBinding();
}

void SkinnedMeshRenderer::SetCloth(Object* cloth)
{
    SkinnedMeshUpdateSystem::MarkRendererStale(*this);
    m_Cloth = cloth;
}

const AABB& SkinnedMeshRenderer::GetMeshLocalBounds() const
{
    return m_CachedMesh != nullptr ? m_CachedMesh->GetBounds() : AABB::zero;
}

void SkinnedMeshRenderer::CollectVisibleClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out)
{
    // Without an update system the list is still cleared, so the caller does not go on with
    // renderers from an earlier call.
    if (SkinnedMeshUpdateSystem::Get() != nullptr)
        SkinnedMeshUpdateSystem::CollectClothRenderers(out);
    else
        out.clear();
}

void SkinnedMeshRenderer::SkinClothRenderers()
{
    if (SkinnedMeshUpdateSystem::Get() != nullptr)
        SkinnedMeshUpdateSystem::SkinVisibleRenderers(false, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Settings

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool value)
{
    // The system is told before the member changes, so during this call the renderer still holds
    // the old value.
    SkinnedMeshUpdateSystem::SetUpdateWhenOffscreen(*this, value);
    m_UpdateWhenOffscreen = value;
}

void SkinnedMeshRenderer::SetSkinnedMotionVectors(bool value)
{
    if (value == m_SkinnedMotionVectors)
        return;
    // Turning the setting off frees last frame's vertices at once. Turning it on leaves the
    // pointer null until a frame has kept its vertices.
    if (!value)
        DropPreviousSkinnedVertexBuffer();
    m_SkinnedMotionVectors = value;
}

AABB SkinnedMeshRenderer::GetLocalAABB()
{
    if (m_UpdateWhenOffscreen)
        return GetTransformInfo().m_LocalBounds;
    return m_AABB;
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& bounds)
{
    m_AABB = bounds;
    m_DirtyAABB = false;
    SkinnedMeshUpdateSystem::SetLocalAABB(*this, bounds);
}

// The renderer's own quality wins, then the current quality level, then the default of a fresh
// QualitySetting when no settings exist. A stored 2 gives 2 whatever the level says; a stored 0
// with a level of 4 gives 4.
int32_t SkinnedMeshRenderer::GetEffectiveQuality() const
{
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* settings = GetQualitySettingsForReading();
    return settings != nullptr ? settings->GetCurrent().blendWeights : QualitySetting{}.blendWeights;
}

// Counts the mesh's bind poses, not the entries of m_Bones, so it can be above zero before any
// bones are assigned.
int32_t SkinnedMeshRenderer::GetBoneCount() const
{
    return m_CachedMesh != nullptr ? int32_t(m_CachedMesh->GetGeometry().m_BindPoses.size()) : 0;
}

// ---------------------------------------------------------------------------------------------
// Blend-shape weights

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // Both limits matter: the array may not have grown to the channel count yet, or may be longer
    // than it after a change to a mesh with fewer channels. A channel never written reads as 0.
    if (index < uint32_t(m_BlendShapeChannelCount) && index < m_BlendShapeWeights.size())
        return m_BlendShapeWeights[index];
    return 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight)
{
    if (index >= uint32_t(m_BlendShapeChannelCount))
    {
        ReportError(
            FormatString("Array index (%d) is out of bounds (size=%d)", int32_t(index), m_BlendShapeChannelCount)
                .c_str());
        return;
    }
    // The first write past the end grows the array to the full channel count, not just to the
    // index. With 5 channels and 2 stored weights, writing index 3 makes room for 5 and leaves 2
    // and 4 at zero; index 5 was already refused above.
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize_initialized(size_t(m_BlendShapeChannelCount), 0.0f);
    m_BlendShapeWeights[index] = weight;
}

// Returns one past the highest channel whose weight exceeds the epsilon, not how many do. For
// weights 0, 40, 0, 25, 0 the scan starts at index 4, stops at 3 and returns 4, so the zeros at 0
// and 2 are included. Preparation copies that many weights from the start of the array, which is
// why the result must not exceed the array's size.
int32_t SkinnedMeshRenderer::GetActiveBlendShapeCount() const
{
    const size_t applied = std::min(size_t(m_BlendShapeChannelCount), m_BlendShapeWeights.size());
    // The test decrements after comparing, so the unsigned index ends cleanly at 0 and an empty
    // range skips the loop.
    for (size_t i = applied; i-- > 0;)
        if (m_BlendShapeWeights[i] > kBlendShapeWeightEpsilon)
            return int32_t(i + 1);
    return 0;
}
