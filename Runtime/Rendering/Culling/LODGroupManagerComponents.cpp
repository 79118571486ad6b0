// The half of the LOD group manager that reads LODGroup components: registering and removing a
// component's group with its transform interest, rebuilding a record from the component, and
// following the components' transforms as they move and scale.
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformPoseMath.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"

// AddLODGroup appends a record, flags the component's transform slot for the two change systems
// declared here and fills the record from the component. UpdateChangedTransforms then asks the
// dispatch what changed: a move only rewrites the reference point, in jobs, while a scale change
// rebuilds the whole record. Component and record are tied by the index the component holds, so a
// removal that moves the last record into the gap must also correct that component's index. Index
// 0 is the dummy entry and stands for no group.
extern int32_t s_LODPositionSystem;
extern int32_t s_LODScaleSystem;

namespace
{
uint64_t LODManagerSystemBit(int32_t system)
{
    // A negative number means the system has no slot; the empty mask makes the caller skip the
    // query, and a shift by a negative count would be undefined. System 3 gives 8.
    return system >= 0 ? (uint64_t(1) << system) : 0;
}

// The component's transform slot; a null hierarchy when it has none.
TransformHandle LODManagerTransformHandle(const LODGroup& group)
{
    const GameObject* gameObject = group.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetTransformAccess() : TransformHandle{nullptr, 0};
}

// Null when the slot has no Transform, no GameObject or no LODGroup beside it; both callers skip
// such slots.
LODGroup* LODManagerGroupOf(const TransformHandle& handle)
{
    const Transform* transform = handle.hierarchy->transformObjects[handle.index];
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<LODGroup*>(FindComponentOfType(*gameObject, *LODGroup::GetClassTypeRecord()));
}

// The last level is a single billboard renderer, found loaded or loaded now.
bool LODManagerEndsInBillboard(const LODGroup& group, int32_t count)
{
    if (count <= 0)
        return false;
    // The count passed in is already cut to kMaximumLODLevels, so for a component with ten levels
    // the eighth one decides.
    const LOD& last = group.GetLOD(count - 1);
    if (last.renderers.size() != 1 || last.renderers[0] == 0)
        return false;
    const TypeRecord* billboard = FindTypeByName("BillboardRenderer");
    if (billboard == nullptr)
        return false;
    // The registry is asked first, so a load happens only for a renderer that is not in memory
    // yet.
    Object* renderer = FindRegisteredObject(last.renderers[0]);
    if (renderer == nullptr)
        renderer = LoadObjectForInstanceID(last.renderers[0]);
    return renderer != nullptr && renderer->IsDerivedFrom(*billboard);
}

// Writes the world position of each changed transform's group reference point; runs in the
// dispatch's jobs, one group per transform.
void UpdateLODGroupPositionsJob(void* userData, int32_t, const TransformHandle* handles, const uint64_t*, int32_t count)
{
    // This is the manager's own m_Groups, written without a lock, so the array must not grow,
    // shrink or be reordered while the jobs run.
    dynamic_array<LODGroupData>& groups = *static_cast<dynamic_array<LODGroupData>*>(userData);
    for (int32_t i = 0; i < count; ++i)
    {
        const TransformHandle& handle = handles[i];
        const LODGroup* group = LODManagerGroupOf(handle);
        if (group == nullptr)
            continue;
        const uint32_t index = group->GetLODGroupIndex();
        if (index == 0 || index >= groups.size())
            continue;
        Vector3f point = group->GetLocalReferencePoint();
        // Climbs from the transform's own slot to the root, whose parent index is -1, applying one
        // level at a time; child before parent is required. Without rotation, local point (1,0,0)
        // under scale 2 and position (0,3,0) becomes (2,3,0), and a parent at (10,0,0) with scale
        // 1 makes it (12,3,0).
        for (int32_t slot = static_cast<int32_t>(handle.index); slot != -1; slot = handle.hierarchy->parentIndex[slot])
        {
            const TransformTRS& trs = handle.hierarchy->localTRS[slot];
            point = TransformPointByLevel(point, trs.position, trs.rotation, trs.scale);
        }
        groups[index].worldReferencePoint = point;
    }
}
} // namespace

// The index is only returned, not stored in the component here. The transform updates read it back
// from the component, so the caller has to put it there.
uint32_t LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint,
    bool registerTransformInterest, float worldSize)
{
    const uint32_t index = AppendGroup(group.GetInstanceID());
    if (index == 0)
        return 0;
    if (registerTransformInterest)
    {
        const TransformHandle handle = LODManagerTransformHandle(group);
        TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
        if (handle.hierarchy != nullptr && dispatch != nullptr)
        {
            // Each system is tested by itself, as either number may be negative.
            if (s_LODPositionSystem >= 0)
                dispatch->SetSystemInterested(handle.hierarchy, handle.index, s_LODPositionSystem, true);
            if (s_LODScaleSystem >= 0)
                dispatch->SetSystemInterested(handle.hierarchy, handle.index, s_LODScaleSystem, true);
        }
    }
    UpdateLODGroupParameters(index, group, worldReferencePoint, worldSize);
    // Building a record keeps whatever forced mask it finds, so selection by distance is set
    // explicitly for a new group.
    m_Groups[index].forcedLODMask = 0;
    return index;
}

void LODGroupManager::RemoveLODGroup(uint32_t index, bool clearTransformInterest)
{
    if (index == 0 || index >= m_Groups.size())
        return;
    // Null here also covers records built from a plain source, which have no component and so no
    // transform interest to clear.
    LODGroup* removed = clearTransformInterest ? m_Groups[index].lodGroup : nullptr;
    if (removed != nullptr)
    {
        const TransformHandle handle = LODManagerTransformHandle(*removed);
        TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
        // The position interest shows whether this transform was registered at all; a group added
        // without interest is left as it is.
        if (handle.hierarchy != nullptr && dispatch != nullptr && s_LODPositionSystem >= 0 &&
            TransformChangeDispatch::IsSystemInterested(handle.hierarchy, handle.index, s_LODPositionSystem))
        {
            dispatch->SetSystemInterested(handle.hierarchy, handle.index, s_LODPositionSystem, false);
            if (s_LODScaleSystem >= 0)
                dispatch->SetSystemInterested(handle.hierarchy, handle.index, s_LODScaleSystem, false);
        }
    }
    const uint32_t last = static_cast<uint32_t>(m_Groups.size()) - 1;
    // Must come before the record is moved, while the last entry can still be read. With 5 entries
    // and index 2 removed, the component of entry 4 is told 2, then its record lands there. The
    // removed component's own index is not reset here.
    if (last != index && m_Groups[last].lodGroup != nullptr)
        m_Groups[last].lodGroup->SetLODGroupIndex(index);
    RemoveLODGroupRecord(index);
}

void LODGroupManager::UpdateLODGroupParameters(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint,
    float worldSize)
{
    // Also catches a scaled component that is not registered: UpdateChangedTransforms passes its
    // index 0 on unchecked.
    if (index == 0 || index >= m_Groups.size())
        return;
    BuildLODGroupRecord(m_Groups[index], MakeLODGroupRecordSource(group), &group, worldReferencePoint, worldSize);
}

LODGroupRecordSource MakeLODGroupRecordSource(const LODGroup& group)
{
    LODGroupRecordSource source;
    source.lodCount = group.GetLODCount();
    // Bounds the copy to the fixed arrays, while lodCount keeps the component's full number: ten
    // levels give lodCount 10 with eight entries filled.
    const int32_t stored = source.lodCount < kMaximumLODLevels ? source.lodCount : kMaximumLODLevels;
    for (int32_t i = 0; i < stored; ++i)
    {
        const LOD& lod = group.GetLOD(i);
        source.screenRelativeHeight[i] = lod.screenRelativeHeight;
        source.fadeTransitionWidth[i] = lod.fadeTransitionWidth;
        // Tells whether the list has entries, not whether they are set: a list holding only ID 0
        // still counts.
        source.hasRenderers[i] = !lod.renderers.empty();
    }
    source.fadeMode = group.GetFadeMode();
    source.animateCrossFading = group.GetAnimateCrossFading();
    source.endsInBillboard = LODManagerEndsInBillboard(group, stored);
    source.instanceID = group.GetInstanceID();
    return source;
}

void LODGroupManager::UpdateChangedTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // The job and the loop below use indices held by components, which refer to the global
    // manager's array; run on another manager they would overwrite unrelated records.
    if (dispatch == nullptr || this != GetLODGroupManager())
        return;
    if (const uint64_t positions = LODManagerSystemBit(s_LODPositionSystem))
        dispatch->GetChangedTransforms(positions, &UpdateLODGroupPositionsJob, &m_Groups);
    if (s_LODScaleSystem < 0)
        return;
    dynamic_array<TransformHandle> scaled(kMemTempAlloc);
    const int32_t count = dispatch->GetChangedTransformHandles(s_LODScaleSystem, scaled);
    for (int32_t i = 0; i < count; ++i)
    {
        LODGroup* group = LODManagerGroupOf(scaled[static_cast<size_t>(i)]);
        // Scaling changes the world size, and every threshold is that size divided by a level's
        // height, so a new point is not enough. At height 0.5, a size going from 2 to 4 moves the
        // threshold from 4 to 8.
        if (group != nullptr)
            UpdateLODGroupParameters(group->GetLODGroupIndex(), *group, group->GetWorldReferencePoint(),
                group->GetWorldSpaceSize());
    }
}
