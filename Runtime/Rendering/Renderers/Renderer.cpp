/*
 * Keeps a renderer's settings and carries them to the places that use them: its data block, its
 * culling node in the renderer registry, and the transform dispatch. UpdateSceneMembership decides
 * whether the renderer belongs in the scene; AddToScene and RemoveFromScene then acquire and give
 * back the scene handle, which is -1 outside it. Settings that culling reads are held twice, so
 * their setters write the data block and, while a node exists, the node too; entering the scene
 * copies them again. Changes to placement are flagged through ScheduleTransformUpdate, while the
 * bounds getters bring the data up to date on the spot.
 */
#include "Runtime/Rendering/Renderers/Renderer.h"

#include <cmath>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/RendererInstanceCounts.h"
#include "Runtime/Rendering/Renderers/RendererSortingGroupHook.h"

namespace
{
constexpr const char* kInvalidSortingLayerMessage =
    "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).";

// The renderer must be in the scene: a handle of -1 would turn into a huge unsigned index. Callers
// test IsInScene first or run straight after a successful add.
CullingNode& SceneNodeOf(const Renderer& renderer)
{
    return GetRendererRegistry().GetNodes()[size_t(renderer.GetSceneHandle())];
}

/// The object of the ID when it is registered, else loaded for it; null when neither works.
Object* FindOrLoadObject(int32_t instanceID)
{
    // 0 is the ID of no object, so it is answered without a lookup or a load attempt.
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindRegisteredObject(instanceID))
        return object;
    return LoadObjectForInstanceID(instanceID);
}

// Unlike FindOrLoadObject this never loads: an ID whose object is not registered gives null, and
// so does an object of another class.
Transform* FindLoadedTransform(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindRegisteredObject(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
        return nullptr;
    return static_cast<Transform*>(object);
}

// Shifts a signed 16-bit value so that unsigned comparison keeps its order: -32768 becomes 0, 0
// becomes 32768 and 32767 becomes 65535.
uint16_t SortingHalf(int32_t value)
{
    return uint16_t(uint32_t(value) + 32768u);
}
} // namespace

Renderer::Renderer(uint32_t rendererType, MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode)
    , RendererInterface(rendererType)
    , m_Materials(label)
{
    RendererData& data = GetRendererData();
    // The bare interface leaves both probe usages off; every renderer component starts with them on.
    data.m_FlagsA = uint8_t((data.m_FlagsA & ~kRendererReflectionProbeUsageMask) | (1u << kRendererReflectionProbeUsageShift));
    data.m_FlagsB = uint8_t((data.m_FlagsB & ~kRendererLightProbeUsageMask) | kLightProbeUsageBlendProbes);
}

Renderer::~Renderer()
{
    ClearPropertyBlock();
}

// ---------------------------------------------------------------------------------------------
// Object and component operations

void Renderer::ReleaseBeforeDestroy()
{
    // The LOD group that binds the renderer must not keep a pointer to it. A renderer destroyed
    // without being deactivated must not leave its culling node (or a queued add) pointing at
    // freed memory.
    if (m_LODGroup != nullptr)
    {
        // The group is told while the member still points to it; the pointer is cleared afterwards
        // so that later LOD queries take the path without a group.
        m_LODGroup->RemoveRenderer(*this);
        m_LODGroup = nullptr;
    }
    // Without a registry there is neither a node to remove nor a queued add to cancel.
    if (!HasRendererRegistry())
        return;
    if (IsInScene())
        RemoveFromScene();
    else
        CancelPendingSceneAdd();
}

// Loading can change what the setters otherwise keep in step, so membership, sorting key and the
// node's copies are derived again once the component's own state is in place.
void Renderer::ApplyLoadedState(int32_t mode)
{
    Component::ApplyLoadedState(mode);
    RefreshSceneMembership();
}

// The static-batch count may not exceed the number of material slots, whatever values the fields
// held before.
void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    ClampStaticBatchCount();
}

// Leaves exactly one material slot. An empty list gains an empty reference; a longer one is cut to
// its first slot, which keeps its material.
void Renderer::PostReset()
{
    if (m_Materials.empty())
        m_Materials.push_back(RendererMaterialReference{});
    else
        m_Materials.resize_initialized(1);
    ClampStaticBatchCount();
    ScheduleTransformUpdate();
}

// The mask is not used because the bit is worked out again from the GameObject. Outside the scene
// there is no node to hold it, and AddToScene computes it on entry.
void Renderer::OnSupportedMessagesChanged(uint32_t mask)
{
    (void)mask;
    if (IsInScene())
        UpdateWillRenderCallbackBit();
}

// Leaves the scene whatever the enabled flag says and does not change that flag, so a later
// UpdateSceneMembership can bring the renderer back. A renderer still waiting in the registry's
// pending list has no handle to remove, hence the separate cancel.
void Renderer::Deactivate(int32_t deactivationMode)
{
    (void)deactivationMode;
    if (IsInScene())
        RemoveFromScene();
    else
        CancelPendingSceneAdd();
}

void Renderer::SetEnabled(bool value)
{
    m_Enabled = value ? 1 : 0;
    UpdateSceneMembership();
}

// ---------------------------------------------------------------------------------------------
// Visibility

void Renderer::BecameVisible()
{
    // The interface's own state changes before callbacks and message handlers run, so they already
    // find the renderer visible.
    RendererInterface::BecameVisible();
    InvokeEventCallbacks(0);
    MessageData data;
    SendMessage(g_OnBecameVisibleMessage, data);
}

// Notifies in the opposite order to BecameVisible: the message first, then the event callbacks.
// RemoveFromScene also calls this, after clearing the handle, so handlers may find the renderer
// already out of the scene.
void Renderer::BecameInvisible()
{
    RendererInterface::BecameInvisible();
    MessageData data;
    SendMessage(g_OnBecameInvisibleMessage, data);
    InvokeEventCallbacks(1);
}

// Mesh flattening falls back to this when a batch item carries a negative layer. A renderer
// without a GameObject counts as layer 0.
int32_t Renderer::GetLayer() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0;
}

// ---------------------------------------------------------------------------------------------
// Scene membership

void Renderer::SetAllowedInScene(bool allowed)
{
    m_AllowedInScene = allowed ? 1 : 0;
    UpdateSceneMembership();
}

// Compares the wanted state with the present one and acts only on a difference, so repeated calls
// are harmless to a renderer already in the scene. Setters of the enabled and allowed flags store
// their value first and then call this.
void Renderer::UpdateSceneMembership()
{
    const GameObject* gameObject = GetGameObjectPtr();
    // All conditions must hold together: for example, an enabled renderer on an inactive
    // GameObject stays out. The registry test comes last and guards the AddToScene call, which
    // uses the registry unconditionally.
    const bool wanted = m_Enabled != 0 && m_AllowedInScene != 0 && gameObject != nullptr &&
        gameObject->IsActiveInHierarchy() && HasRendererRegistry();
    if (wanted && !IsInScene())
        AddToScene();
    else if (!wanted && IsInScene())
        RemoveFromScene();
}

void Renderer::RefreshSceneMembership()
{
    // A renderer that was already in the scene does not pass through AddToScene here, so its
    // node's copies are rewritten below.
    UpdateSceneMembership();
    // Runs before the scene test because the key lives in the renderer's data and must be right
    // outside the scene as well.
    UpdateSortingKey();
    if (!IsInScene())
        return;
    CullingNode& node = SceneNodeOf(*this);
    node.SetShadowCastingMode(GetShadowCastingMode());
    node.m_AllowOcclusionWhenDynamic = GetDynamicOccludee() ? 1 : 0;
}

void Renderer::CancelPendingSceneAdd()
{
    if (HasRendererRegistry())
        GetRendererRegistry().CancelPendingAdd(*this);
}

// Expects a registry and a renderer that is not in the scene. The node is filled from the renderer
// before the renderer joins the dispatch and before the hook runs.
void Renderer::AddToScene()
{
    m_SceneHandle = GetRendererRegistry().AddRenderer(*this);
    // Busy registry: the renderer waits in its pending list and is asked again when it applies.
    if (m_SceneHandle == -1)
        return;
    UpdateWillRenderCallbackBit();
    CullingNode& node = SceneNodeOf(*this);
    node.SetShadowCastingMode(GetShadowCastingMode());
    node.m_AllowOcclusionWhenDynamic = GetDynamicOccludee() ? 1 : 0;
    CopyLODDataToNode();
    // Reset before joining the dispatch, so that no stamp from an earlier stay in the scene is
    // carried over.
    SetTransformStamp(-1);
    AddRendererToDispatch(*this);
    GameObject* gameObject = GetGameObjectPtr();
    // Counted under the GameObject's instance ID, or 0 without one. RemoveFromScene decrements
    // under the ID it finds then, and the two calls' answers decide when hierarchy interest is
    // switched on and off.
    if (IncrementRendererInstanceCount(gameObject != nullptr ? gameObject->GetInstanceID() : 0))
        SetRendererHierarchyInterest(gameObject, true);
    // An override finds the node's shadow, occlusion and LOD values set and the dispatch joined;
    // the scene mask is written only after it returns.
    OnAddedToScene();
    // The hook may have left the scene again.
    if (IsInScene() && gameObject != nullptr)
        SceneNodeOf(*this).m_SceneMask = gameObject->GetCullSceneMask();
}

// The order matters: the dispatch is left and visibility is read while the handle still names a
// node. The handle is cleared before any notification, so a handler that asks about membership
// does not reach the removed node.
void Renderer::RemoveFromScene()
{
    RemoveRendererFromDispatch(*this);
    const bool wasVisible = IsVisibleInScene();
    GetRendererRegistry().RemoveRenderer(m_SceneHandle);
    m_SceneHandle = -1;
    if (wasVisible)
        BecameInvisible();
    GameObject* gameObject = GetGameObjectPtr();
    if (DecrementRendererInstanceCount(gameObject != nullptr ? gameObject->GetInstanceID() : 0))
        SetRendererHierarchyInterest(gameObject, false);
    OnRemovedFromScene();
}

// Needs a scene node to write to. The node wants the callback only if interest in the message is
// tracked and the GameObject supports it.
void Renderer::UpdateWillRenderCallbackBit()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const MessageDescriptor& message = g_OnWillRenderObjectMessage;
    // The index is checked before the shift because the support mask has 32 bits and a shift by 32
    // or more is undefined. An index of 5 tests mask bit 32.
    const bool wants = (message.m_Options & kMessageInterestTracked) != 0 && gameObject != nullptr &&
        message.m_Index >= 0 && message.m_Index < 32 &&
        (gameObject->GetSupportedMessages() & (1u << uint32_t(message.m_Index))) != 0;
    SceneNodeOf(*this).SetWantsWillRenderObject(wants);
}

void Renderer::CopyLODDataToNode()
{
    // Without a group: index 0 and an empty level mask, so the node is never LOD-culled.
    uint32_t groupIndex = 0;
    uint8_t mask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODGroupIndexAndMask(*this, groupIndex, mask);
    CullingNode& node = SceneNodeOf(*this);
    node.m_LodDataIndex = 0;
    node.SetLodGroupIndex(groupIndex);
    node.m_LodMask = mask;
}

// Outside the scene nothing is lost, since AddToScene copies the LOD data when the renderer
// enters.
void Renderer::RefreshLODGroupNode()
{
    if (IsInScene())
        CopyLODDataToNode();
}

// ---------------------------------------------------------------------------------------------
// Materials

int32_t Renderer::GetMaterial(int32_t index) const
{
    // An index outside the list gives 0, the same answer as an empty slot.
    if (index < 0 || index >= GetMaterialCount())
        return 0;
    return m_Materials[size_t(index)].m_InstanceID;
}

int32_t Renderer::GetSubMeshForMaterial(int32_t index) const
{
    const RendererData& data = GetRendererData();
    // Scripts and files hand in any value; a negative one would index before the range.
    if (index < 0)
        index = 0;
    // Clamps to the batch range so that surplus materials draw its last sub-mesh. With first
    // sub-mesh 4 and count 3, index 1 gives 5 and index 5 is clamped to 2, giving 6. A count of 0
    // means no range, so the index is only offset.
    const int32_t count = data.m_StaticBatchSubMeshCount;
    if (count != 0 && index >= count)
        index = count - 1;
    return int32_t(data.m_StaticBatchFirstSubMesh) + index;
}

void Renderer::SetMaterialCount(int32_t count)
{
    // Negative counts are treated as 0. An unchanged count returns early, without flagging a
    // transform update; otherwise slots gained are empty references.
    if (count < 0)
        count = 0;
    if (count == GetMaterialCount())
        return;
    m_Materials.resize_initialized(size_t(count), RendererMaterialReference{});
    ClampStaticBatchCount();
    ScheduleTransformUpdate();
}

void Renderer::SetMaterial(int32_t instanceID, int32_t index)
{
    // Writes to existing slots only: an index past the end is ignored and does not grow the list.
    if (index < 0 || index >= GetMaterialCount())
        return;
    m_Materials[size_t(index)].m_InstanceID = instanceID;
}

void Renderer::SetMaterialArray(const int32_t* instanceIDs, int32_t count)
{
    // Replaces the whole list. With a count of 0 or less the list is emptied and the ID array is
    // not read.
    m_Materials.resize_initialized(count > 0 ? size_t(count) : 0, RendererMaterialReference{});
    for (int32_t i = 0; i < count; ++i)
        m_Materials[size_t(i)].m_InstanceID = instanceIDs[i];
    ClampStaticBatchCount();
}

Material* Renderer::GetInstantiatedMaterial(int32_t index, bool quiet)
{
    Material* material = nullptr;
    // An empty slot, an index out of range or an object that is not a material leaves the pointer
    // null, and the clone call receives that null.
    if (index >= 0 && index < GetMaterialCount() && m_Materials[size_t(index)].m_InstanceID != 0)
    {
        Object* object = FindOrLoadObject(m_Materials[size_t(index)].m_InstanceID);
        if (object != nullptr && object->IsDerivedFrom(*Material::GetClassTypeRecord()))
            material = static_cast<Material*>(object);
    }
    Material* instance = CloneMaterialInstance(material, this, quiet);
    // Getting the same pointer back means the slot needs no new ID. A negative index has no slot,
    // so the instance is returned without being stored.
    if (instance == material || index < 0)
        return instance;
    // Grows the list just far enough: with 2 slots and index 4 it becomes 5 long, and slots 2 and
    // 3 stay empty.
    if (index >= GetMaterialCount())
        SetMaterialCount(index + 1);
    m_Materials[size_t(index)].m_InstanceID = InstanceIDOrZero(instance);
    return instance;
}

// Run after changes to the material list. A count of 4 with 2 materials becomes 2; the first
// sub-mesh is kept, so the range shrinks from its end.
void Renderer::ClampStaticBatchCount()
{
    RendererData& data = GetRendererData();
    const uint16_t materialCount = uint16_t(m_Materials.size());
    if (data.m_StaticBatchSubMeshCount > materialCount)
        data.m_StaticBatchSubMeshCount = materialCount;
}

// ---------------------------------------------------------------------------------------------
// Property block

ShaderParameterSheet& Renderer::GetWritablePropertyBlock()
{
    // Copy on write: a sheet held by this renderer alone is handed out directly, while a shared
    // one is replaced by a private copy so that its other holders do not see the edits.
    RendererData& data = GetRendererData();
    ShaderParameterSheet* sheet = data.m_CustomProperties;
    if (sheet != nullptr && sheet->GetRefCount() == 1)
        return *sheet;
    ShaderParameterSheet* own = nullptr;
    if (sheet != nullptr)
    {
        // The copy is made before this renderer's reference is released, because the release could
        // otherwise end the life of the sheet being read.
        void* block = AllocateMemory(sizeof(ShaderParameterSheet), alignof(ShaderParameterSheet), kMemShader);
        own = new (block) ShaderParameterSheet(kMemShader, *sheet);
        ReleaseSharedParameterSheet(sheet);
    }
    else
    {
        own = NewSharedParameterSheet(kMemShader);
    }
    data.m_CustomProperties = own;
    return *own;
}

void Renderer::SetPropertyBlock(const ShaderParameterSheet& block)
{
    // Equal hashes are taken as equal contents, which saves the copy and leaves a shared sheet
    // shared. Without a current sheet the block is copied even if it is empty.
    const ShaderParameterSheet* current = GetRendererData().m_CustomProperties;
    if (current != nullptr && current->GetHash() == block.GetHash())
        return;
    GetWritablePropertyBlock().CopyFrom(block);
}

void Renderer::ClearPropertyBlock()
{
    RendererData& data = GetRendererData();
    ShaderParameterSheet* sheet = data.m_CustomProperties;
    // The field is cleared before the release, so the renderer does not point at a sheet it no
    // longer holds a reference to.
    data.m_CustomProperties = nullptr;
    ReleaseSharedParameterSheet(sheet);
}

const ShaderParameterSheet* Renderer::GetPropertyBlock() const
{
    return GetRendererData().m_CustomProperties;
}

// ---------------------------------------------------------------------------------------------
// Lightmaps

void Renderer::SetLightmapScaleOffset(const Vector4f& scaleOffset, int32_t which)
{
    const Vector4f& current = GetLightmapST(which);
    // Component-wise ==: a NaN never compares equal, so it always counts as a change.
    if (current.x == scaleOffset.x && current.y == scaleOffset.y && current.z == scaleOffset.z &&
        current.w == scaleOffset.w)
        return;
    SetLightmapST(which, scaleOffset);
}

const Vector4f& Renderer::GetLightmapScaleOffset(int32_t which) const
{
    return GetLightmapST(which);
}

// ---------------------------------------------------------------------------------------------
// Sorting

void Renderer::SetSortingLayerID(int32_t uniqueID)
{
    const TagManager* tags = GetTagManager();
    // Without a tag manager only ID 0 is accepted, and it maps to layer value 0. A rejected ID
    // leaves the current layer unchanged.
    const bool valid = tags != nullptr ? tags->IsValidSortingLayerID(uint32_t(uniqueID)) : uniqueID == 0;
    if (!valid)
    {
        ReportError(kInvalidSortingLayerMessage);
        return;
    }
    // What is stored is the layer's value, which takes part in the sorting key, not its unique ID.
    // GetSortingLayerID translates it back.
    m_SortingLayer = int16_t(tags != nullptr ? tags->SortingLayerIDToValue(uint32_t(uniqueID)) : 0);
    UpdateSortingKey();
}

int32_t Renderer::GetSortingLayerID() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? int32_t(tags->SortingLayerValueToID(m_SortingLayer)) : 0;
}

core::string Renderer::GetSortingLayerName() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->SortingLayerValueToName(m_SortingLayer) : core::string("Default");
}

// The name is turned into an ID and goes through the same validity check as one given directly.
// Without a tag manager it becomes 0, which that check accepts.
void Renderer::SetSortingLayerName(const core::string& name)
{
    const TagManager* tags = GetTagManager();
    SetSortingLayerID(tags != nullptr ? int32_t(tags->SortingLayerNameToID(name)) : 0);
}

void Renderer::SetSortingOrder(int32_t order)
{
    // Narrowed first, so the comparison is made on the 16-bit value that the sorting key can hold.
    const int16_t value = int16_t(order);
    if (value == m_SortingOrder)
        return;
    m_SortingOrder = value;
    UpdateSortingKey();
}

void Renderer::UpdateSortingKey()
{
    RendererData& data = GetRendererData();
    // The layer fills the upper half, so the order decides only between equal layers. Layer 1 with
    // order -2 gives halves 0x8001 and 0x7FFE, hence key 0x80017FFE.
    const uint32_t key = (uint32_t(SortingHalf(m_SortingLayer)) << 16) | SortingHalf(m_SortingOrder);
    // Compared before the old key is overwritten; the sorting-group hook runs only on a real
    // change.
    const bool changed = key != data.m_SortingValue;
    data.m_SortingValue = key;
    // A renderer in a sorting group has its group re-order its members.
    if (changed && GetSortingGroupID(0) != kSortingGroupIDNone)
        if (RendererSortingGroupHook hook = GetRendererSortingGroupHook())
            hook(*this);
}

uint32_t Renderer::GetSortingKey() const
{
    return GetRendererData().m_SortingValue;
}

// ---------------------------------------------------------------------------------------------
// Shadow, occlusion, motion and probe settings

void Renderer::SetShadowCastingMode(uint32_t mode)
{
    // Only the low two bits are kept, and the node gets the same masked value. Outside the scene
    // the data alone is written, and AddToScene copies it later.
    RendererInterface::SetShadowCastingMode(mode & 3u);
    if (IsInScene())
        SceneNodeOf(*this).SetShadowCastingMode(mode & 3u);
}

void Renderer::SetReceiveShadows(bool value)
{
    RendererData& data = GetRendererData();
    data.m_FlagsA = uint8_t(value ? (data.m_FlagsA | kRendererReceiveShadows) : (data.m_FlagsA & ~kRendererReceiveShadows));
}

bool Renderer::GetReceiveShadows() const
{
    return GetRendererData().GetReceiveShadows();
}

// The flag is mirrored in the culling node, so a change while in the scene must reach both places.
void Renderer::SetDynamicOccludee(bool value)
{
    RendererData& data = GetRendererData();
    data.m_FlagsB = uint8_t(value ? (data.m_FlagsB | kRendererDynamicOccludee) : (data.m_FlagsB & ~kRendererDynamicOccludee));
    if (IsInScene())
        SceneNodeOf(*this).m_AllowOcclusionWhenDynamic = value ? 1 : 0;
}

bool Renderer::GetDynamicOccludee() const
{
    return (GetRendererData().m_FlagsB & kRendererDynamicOccludee) != 0;
}

void Renderer::SetMotionVectorGenerationMode(uint32_t mode)
{
    RendererData& data = GetRendererData();
    // Clears the field and then inserts the masked mode, leaving the other settings in the byte
    // alone. The mask keeps a large mode from spilling into them: 5 is stored as 1.
    data.m_FlagsA = uint8_t((data.m_FlagsA & ~kRendererMotionVectorMask) | ((mode & 3u) << kRendererMotionVectorShift));
}

uint32_t Renderer::GetMotionVectorGenerationMode() const
{
    return (GetRendererData().m_FlagsA & kRendererMotionVectorMask) >> kRendererMotionVectorShift;
}

void Renderer::SetLightProbeUsage(uint32_t mode)
{
    RendererData& data = GetRendererData();
    // The mode goes in without a shift because this field occupies the lowest bits of its byte.
    data.m_FlagsB = uint8_t((data.m_FlagsB & ~kRendererLightProbeUsageMask) | (mode & 3u));
}

uint32_t Renderer::GetLightProbeUsage() const
{
    return GetRendererData().GetLightProbeUsage();
}

void Renderer::SetReflectionProbeUsage(uint32_t mode)
{
    RendererData& data = GetRendererData();
    data.m_FlagsA = uint8_t((data.m_FlagsA & ~kRendererReflectionProbeUsageMask) |
        ((mode & 3u) << kRendererReflectionProbeUsageShift));
}

uint32_t Renderer::GetReflectionProbeUsage() const
{
    return GetRendererData().GetReflectionProbeUsage();
}

void Renderer::SetProbeAnchor(int32_t transformInstanceID)
{
    // Only the ID is stored; GetLightProbeSamplePosition resolves it, so the transform need not be
    // loaded yet.
    GetRendererData().m_ProbeAnchor = transformInstanceID;
}

int32_t Renderer::GetProbeAnchor() const
{
    return GetRendererData().m_ProbeAnchor;
}

void Renderer::SetLightProbeVolumeOverride(int32_t gameObjectInstanceID)
{
    GetRendererData().m_LightProbeVolumeOverride = gameObjectInstanceID;
}

int32_t Renderer::GetLightProbeVolumeOverride() const
{
    return GetRendererData().m_LightProbeVolumeOverride;
}

// ---------------------------------------------------------------------------------------------
// Static batching and placement

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    RendererData& data = GetRendererData();
    data.m_StaticBatchFirstSubMesh = firstSubMesh;
    data.m_StaticBatchSubMeshCount = subMeshCount;
}

// Without the range the renderer may be placed by its own transform instead of the batch root, so
// its world matrix and bounds must be computed again.
void Renderer::ClearStaticBatchInfo()
{
    SetStaticBatchInfo(0, 0);
    ScheduleTransformUpdate();
}

StaticBatchInfo Renderer::GetStaticBatchInfo() const
{
    const RendererData& data = GetRendererData();
    return StaticBatchInfo{data.m_StaticBatchFirstSubMesh, data.m_StaticBatchSubMeshCount};
}

Transform* Renderer::GetBatchRootTransform() const
{
    // An unbatched renderer follows its own GameObject, and the result is null without one.
    if (!IsStaticBatched())
    {
        const GameObject* gameObject = GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }
    // The root is looked up among registered objects and is not loaded. If it is absent, the
    // identity transform stands in, so the batched geometry is taken as already being in world
    // space.
    if (Transform* root = FindLoadedTransform(m_StaticBatchRoot))
        return root;
    return GetInternalIdentityTransform();
}

Matrix4x4f Renderer::GetWorldToLocalMatrix() const
{
    const Transform* transform = GetBatchRootTransform();
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
}

Matrix4x4f Renderer::GetLocalToWorldMatrix() const
{
    const Transform* transform = GetBatchRootTransform();
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}

// ---------------------------------------------------------------------------------------------
// Transform data

void Renderer::ScheduleTransformUpdate()
{
    // A renderer outside the scene is not flagged; entering the scene resets its stamp and joins
    // it to the dispatch.
    if (IsInScene())
        FlagRendererBoundsChanged(*this);
}

void Renderer::UpdateTransformInfo()
{
    // Updates this renderer immediately instead of waiting for the dispatch. If the update manager
    // or the registry is absent, the stored data stays as it was.
    RendererUpdateManager* table = GetRendererUpdateManager();
    if (table != nullptr && HasRendererRegistry())
        UpdateRendererNow(*table, *this, GetRendererRegistry());
}

const RendererData& Renderer::GetTransformInfo()
{
    // The returned reference is to the renderer's own data, not a snapshot, so later updates show
    // through it. The bounds getters build on this and therefore cannot be const.
    UpdateTransformInfo();
    return GetRendererData();
}

const AABB& Renderer::GetWorldAABB()
{
    return GetTransformInfo().m_WorldBounds;
}

const AABB& Renderer::GetLocalAABB()
{
    return GetTransformInfo().m_LocalBounds;
}

Vector3f Renderer::GetLightProbeSamplePosition()
{
    const int32_t anchorID = GetProbeAnchor();
    if (anchorID != 0)
    {
        // The anchor may be loaded here. If it cannot be found or is not a transform, the sample
        // position falls back to the bounds.
        Object* anchor = FindOrLoadObject(anchorID);
        if (anchor != nullptr && anchor->IsDerivedFrom(*Transform::GetClassTypeRecord()))
            return static_cast<Transform*>(anchor)->GetPosition();
    }
    const AABB& bounds = GetWorldAABB();
    const float values[6] = {bounds.m_Center.x, bounds.m_Center.y, bounds.m_Center.z, bounds.m_Extent.x,
        bounds.m_Extent.y, bounds.m_Extent.z};
    // One infinite or NaN component is enough to give the origin, even in the extent: a finite
    // centre with an infinite extent is not used.
    for (float value : values)
    {
        if (!std::isfinite(value))
            return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return bounds.m_Center;
}

AABB GetRendererWorldBounds(GameObject& gameObject)
{
    // Only the renderer that the component search returns is measured; bounds of several renderers
    // are not merged.
    Component* component = FindComponentOfType(gameObject, *Renderer::GetClassTypeRecord());
    if (component == nullptr)
        return AABB::zero;
    const AABB& bounds = static_cast<Renderer*>(component)->GetTransformInfo().m_WorldBounds;
    // A box with no size in any direction loses its position too: centre (5, 0, 0) with zero
    // extent gives the zero box. A flat box, with extent (1, 0, 1), is returned unchanged.
    if (bounds.m_Extent.x == 0.0f && bounds.m_Extent.y == 0.0f && bounds.m_Extent.z == 0.0f)
        return AABB::zero;
    return bounds;
}
