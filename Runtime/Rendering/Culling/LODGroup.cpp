/*
 * Connects a LODGroup component to the global LODGroupManager and to the renderers its levels
 * list. A nonzero m_LODGroupIndex means the group is registered, and most setters push their
 * change to the manager only then. Joining obtains the index first and binds the renderers
 * afterwards, because each culling node stores that index; leaving runs in the opposite order.
 * m_RegisteredRenderers records what was bound, so unbinding still works after the level list has
 * been replaced. Bounds and world values are worked out on request from the current transforms.
 */
#include "Runtime/Rendering/Culling/LODGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(LODGroup, 205)

namespace
{
constexpr float kLODGroupDefaultHeights[] = {0.6f, 0.3f, 0.1f};

/// The renderer of a level slot: registered, else loaded; null when neither gives a renderer.
Renderer* FindLODGroupRenderer(int32_t instanceID)
{
    // ID 0 is an empty slot, so it is answered here and never reaches the loader.
    if (instanceID == 0)
        return nullptr;
    Object* object = FindRegisteredObject(instanceID);
    if (object == nullptr)
        object = LoadObjectForInstanceID(instanceID);
    // An instance ID can name an object of another class, so the type test has to come before the
    // static_cast below.
    if (object == nullptr || !object->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
        return nullptr;
    return static_cast<Renderer*>(object);
}

// Gives the renderer's node in the registry's array. The scene handle is used as an index without
// a check, so callers test IsInScene() first.
CullingNode& LODGroupSceneNode(const Renderer& renderer)
{
    return GetRendererRegistry().GetNodes()[size_t(renderer.GetSceneHandle())];
}

/// Levels that can carry a mask bit; a list longer than that is cut before it is bound.
size_t LODGroupMaskedLevels(size_t count)
{
    // The masks are single bytes with bit i for level i, so with a limit of eight a list of ten
    // levels is treated as eight.
    return std::min<size_t>(count, size_t(kMaximumLODLevels));
}

Transform* LODGroupTransform(const LODGroup& group)
{
    const GameObject* gameObject = group.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
} // namespace

LODGroup::LODGroup(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode)
{
}

LODGroup::~LODGroup()
{
    // The object model deactivates a component before it goes; a group still registered here was
    // destroyed without that, and leaving now keeps the manager and the renderers off freed memory.
    // A batch deletes the GameObject's components in list order, so the Transform may be gone.
    LeaveManager(true);
}

// ---------------------------------------------------------------------------------------------
// Object and component operations

void LODGroup::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    const bool active = IsActiveForManager();
    // Leaving releases the renderers remembered in m_RegisteredRenderers, not those in m_LODs, so
    // bindings made before the load are undone even though the level list may have changed.
    LeaveManager();
    if (active && m_Enabled)
    {
        JoinManager();
        // The join was not accepted and no renderer was bound, so there is no record to refresh.
        if (m_LODGroupIndex == 0)
            return;
    }
    if (m_LODGroupIndex != 0)
        UpdateLODGroupManager();
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_LODs.size() > size_t(kMaximumLODLevels))
        m_LODs.resize_initialized(size_t(kMaximumLODLevels));
}

void LODGroup::Reset()
{
    Super::Reset();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    m_LODs.clear();
}

void LODGroup::PostReset()
{
    Super::PostReset();
    // The defaults are appended to whatever is in the list, so Reset() has to empty it first;
    // otherwise they would follow the old levels.
    for (float height : kLODGroupDefaultHeights)
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

void LODGroup::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    LeaveManager();
}

void LODGroup::SetEnabled(bool value)
{
    if (value == m_Enabled)
        return;
    m_Enabled = value;
    const bool active = IsActiveForManager();
    // Does nothing when the group is not registered. Enabling a group on an inactive GameObject
    // therefore only stores the flag.
    LeaveManager();
    if (active && m_Enabled)
        JoinManager();
}

// Looks at the GameObject alone; callers combine the result with m_Enabled.
bool LODGroup::IsActiveForManager() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

void LODGroup::JoinManager()
{
    LODGroupManager* manager = GetLODGroupManager();
    if (manager == nullptr)
        return;
    m_LODGroupIndex = manager->AddLODGroup(*this, GetWorldReferencePoint(), true, GetWorldSpaceSize());
    // Index 0 means that no record was given. Binding waits for the index because
    // RegisterRenderers() writes it into the nodes.
    if (m_LODGroupIndex != 0)
        RegisterRenderers();
}

void LODGroup::LeaveManager(bool destroying)
{
    if (m_LODGroupIndex == 0)
        return;
    // The nodes let go of the index before the manager releases it. Removal can hand the same
    // index to another group, and a node still carrying it would then follow that group's levels.
    UnregisterRenderers();
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->RemoveLODGroup(m_LODGroupIndex, !destroying);
    // The zero makes a second call return at once, so the destructor has nothing left to do after
    // a normal Deactivate().
    m_LODGroupIndex = 0;
}

// ---------------------------------------------------------------------------------------------
// Levels and settings

void LODGroup::SetLODs(const LOD* lods, int32_t count)
{
    // A negative count becomes 0 and a count above the limit is cut, so no more than `kept`
    // entries of `lods` are read and none at all for a count of 0 or less.
    const size_t kept = LODGroupMaskedLevels(size_t(std::max(count, 0)));
    m_LODs.resize_initialized(kept);
    for (size_t i = 0; i < kept; ++i)
        m_LODs[i] = lods[i];
    if (m_LODGroupIndex != 0)
        UpdateLODGroupManager();
}

void LODGroup::ForceLOD(int32_t index)
{
    if (index >= GetLODCount())
    {
        ReportLogEntry("SetLODs: Attempting to force a LOD outside the number available LODs", 0, __FILE__, __LINE__,
            kLogModeWarning);
        return;
    }
    LODGroupManager* manager = GetLODGroupManager();
    if (m_LODGroupIndex == 0 || manager == nullptr)
    {
        ReportLogEntry("SetLODs: Attempting to force a LOD on a disabled LODGroup", 0, __FILE__, __LINE__,
            kLogModeWarning);
        return;
    }
    // Level 2 gives 1 << 2 = 4. A negative index passes the range test above and gives mask 0,
    // which the manager's evaluation takes as not forced.
    const uint8_t mask = index < 0 ? uint8_t(0) : uint8_t(1u << uint32_t(index));
    manager->SetForcedLODMask(m_LODGroupIndex, mask);
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    if (m_LODGroupIndex != 0)
        UpdateLODGroupManager();
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    if (m_LODGroupIndex != 0)
        UpdateLODGroupManager();
}

void LODGroup::SetFadeMode(int32_t mode)
{
    if (mode == m_FadeMode)
        return;
    m_FadeMode = mode;
    LODGroupManager* manager = GetLODGroupManager();
    // The fade mode changes neither the levels nor their renderers, so refreshing the record is
    // enough and the bindings stay.
    if (m_LODGroupIndex != 0 && manager != nullptr)
        manager->UpdateLODGroupParameters(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSpaceSize());
}

void LODGroup::SetAnimateCrossFading(bool animate)
{
    if (animate == m_AnimateCrossFading)
        return;
    m_AnimateCrossFading = animate;
    LODGroupManager* manager = GetLODGroupManager();
    if (m_LODGroupIndex != 0 && manager != nullptr)
        manager->UpdateLODGroupParameters(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSpaceSize());
}

float LODGroup::GetWorldSpaceScale() const
{
    const Transform* transform = LODGroupTransform(*this);
    if (transform == nullptr)
        return 1.0f;
    const Vector3f scale = transform->GetLossyScale();
    // Absolute values keep a mirrored axis from counting as small: a scale of (-3, 1, 2) gives 3.
    return std::max(std::max(std::fabs(scale.x), std::fabs(scale.y)), std::fabs(scale.z));
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    const Transform* transform = LODGroupTransform(*this);
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

// ---------------------------------------------------------------------------------------------
// Bounds

void LODGroup::EncapsulateLocalBounds(MinMaxAABB& box) const
{
    const Transform* groupTransform = LODGroupTransform(*this);
    // Each renderer's box goes from its own space to the world and from there into the group's
    // space. Without a Transform the group's space is taken to be the world.
    const Matrix4x4f groupWorldToLocal =
        groupTransform != nullptr ? groupTransform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    for (const LOD& lod : m_LODs)
    {
        // A renderer listed in several levels is added once per listing, which does not change the
        // resulting box.
        for (int32_t instanceID : lod.renderers)
        {
            Renderer* renderer = FindLODGroupRenderer(instanceID);
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            const AABB local = renderer->GetLocalAABB();
            // A renderer without bounds (no mesh) has the zero box: it adds nothing.
            if (local.m_Center == Vector3f(0.0f, 0.0f, 0.0f) && local.m_Extent == Vector3f(0.0f, 0.0f, 0.0f))
                continue;
            Matrix4x4f world = Matrix4x4f::identity;
            if (const Transform* root = renderer->GetBatchRootTransform())
                root->ComputeWorldMatrix(world);
            AABB moved;
            TransformAABBByCorners(local, groupWorldToLocal * world, moved);
            box.Encapsulate(MinMaxAABB(moved));
        }
    }
}

void LODGroup::RecalculateBounds()
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    MinMaxAABB box;
    EncapsulateLocalBounds(box);
    // With nothing encapsulated the box still has its minimum at +infinity and its maximum at
    // -infinity. Its center and extent would be meaningless, so the defaults below are kept.
    const bool minimumUnset = box.m_Min.x == kInfinity && box.m_Min.y == kInfinity && box.m_Min.z == kInfinity;
    const bool maximumUnset = box.m_Max.x == -kInfinity && box.m_Max.y == -kInfinity && box.m_Max.z == -kInfinity;
    Vector3f center(0.0f, 0.0f, 0.0f);
    float size = 1.0f;
    if (!minimumUnset && !maximumUnset)
    {
        center = box.GetCenter();
        const Vector3f extent = box.GetExtent();
        // The extent is half the box, so the size is the longest full edge: an extent of (1, 2,
        // 0.5) gives 4.
        size = std::max(std::max(extent.x * 2.0f, extent.y * 2.0f), extent.z * 2.0f);
    }
    // On a registered group each of the two setters refreshes the manager and binds the renderers
    // again; between them the record holds the new point with the old size.
    SetLocalReferencePoint(center);
    SetSize(size);
}

// ---------------------------------------------------------------------------------------------
// The manager and the renderers

void LODGroup::UpdateLODGroupManager()
{
    LODGroupManager* manager = GetLODGroupManager();
    if (manager == nullptr || m_LODGroupIndex == 0)
        return;
    manager->UpdateLODGroupParameters(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSpaceSize());
    // Unbinding first is required, because RegisterRenderers() adds bits to the mask of a renderer
    // already linked to this group. A renderer moved from level 0 to level 2 would otherwise end
    // with mask 5 instead of 4, and one dropped from the lists would stay bound.
    UnregisterRenderers();
    RegisterRenderers();
}

void LODGroup::RegisterRenderers()
{
    const size_t levels = LODGroupMaskedLevels(m_LODs.size());
    for (size_t i = 0; i < levels; ++i)
    {
        const uint8_t bit = uint8_t(1u << i);
        for (int32_t instanceID : m_LODs[i].renderers)
        {
            Renderer* renderer = FindLODGroupRenderer(instanceID);
            if (renderer == nullptr)
                continue;
            // The link decides the case: a free renderer is bound, one already bound here gains
            // another level, and one held by another group stays with that group and causes a
            // warning.
            LODGroup* linked = renderer->GetLODGroup();
            if (linked == nullptr)
            {
                // A renderer outside the scene has no node to write, but it is still linked and
                // remembered; GetLODGroupIndexAndMask() can supply its index and mask later.
                renderer->SetLODGroup(this);
                if (renderer->IsInScene())
                {
                    CullingNode& node = LODGroupSceneNode(*renderer);
                    node.m_LodDataIndex = 0;
                    node.SetLodGroupIndex(m_LODGroupIndex);
                    // The first level found sets the mask and later ones add to it: a renderer in
                    // levels 0 and 1 gets 1 here and then 1 | 2 = 3 below.
                    node.m_LodMask = bit;
                }
                m_RegisteredRenderers.push_back(renderer);
            }
            else if (linked == this)
            {
                if (renderer->IsInScene())
                    LODGroupSceneNode(*renderer).m_LodMask |= bit;
            }
            else
            {
                const core::string message =
                    FormatString("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                        renderer->GetName(), GetName(), linked->GetName());
                ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, renderer->GetInstanceID());
            }
        }
    }
}

void LODGroup::UnregisterRenderers()
{
    // The stored pointers must still be alive here, which is why a renderer being released has to
    // be taken out through RemoveRenderer().
    for (Renderer* renderer : m_RegisteredRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (renderer->IsInScene())
        {
            CullingNode& node = LODGroupSceneNode(*renderer);
            node.m_LodDataIndex = 0;
            node.SetLodGroupIndex(0);
            node.m_LodMask = 0;
        }
    }
    m_RegisteredRenderers.clear();
}

void LODGroup::SetLODGroupIndex(uint32_t index)
{
    m_LODGroupIndex = index;
    for (Renderer* renderer : m_RegisteredRenderers)
    {
        if (!renderer->IsInScene())
            continue;
        CullingNode& node = LODGroupSceneNode(*renderer);
        node.m_LodDataIndex = 0;
        node.SetLodGroupIndex(index);
    }
}

void LODGroup::RemoveRenderer(Renderer& renderer)
{
    for (size_t i = 0; i < m_RegisteredRenderers.size(); ++i)
    {
        if (m_RegisteredRenderers[i] != &renderer)
            continue;
        // The last entry fills the gap, so the order of the list is not kept. A renderer is added
        // only when it gets linked, so one match is enough. Its link and its node are left as they
        // are.
        m_RegisteredRenderers[i] = m_RegisteredRenderers.back();
        m_RegisteredRenderers.pop_back();
        return;
    }
}

// Works the mask out from the level lists by instance ID, without reading the node, so it also
// serves a renderer outside the scene. Listed in levels 0 and 2 it gets 1 | 4 = 5; listed nowhere
// it gets 0.
void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& groupIndex, uint8_t& mask) const
{
    groupIndex = m_LODGroupIndex;
    mask = 0;
    const int32_t instanceID = renderer.GetInstanceID();
    const size_t levels = LODGroupMaskedLevels(m_LODs.size());
    for (size_t i = 0; i < levels; ++i)
    {
        for (int32_t listed : m_LODs[i].renderers)
        {
            if (listed == instanceID)
            {
                mask = uint8_t(mask | (1u << i));
                break;
            }
        }
    }
}
