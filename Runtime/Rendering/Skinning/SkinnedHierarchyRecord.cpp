/*
 * Builds, registers and drops the records that place a skinned renderer's root and bones inside
 * one transform hierarchy. RebuildRecord gathers the bones, picks a key Transform above them,
 * numbers the needed nodes and hands the finished record to RegisterRecord, which files it in a
 * hash chain by the key's GameObject ID. That step also asks the hierarchy change dispatch for
 * notice about the key and the renderer's own Transform. The two change callbacks at the end mark
 * slots stale and drop their records, so that outdated hierarchy indices are not read.
 */
#include "Runtime/Rendering/Skinning/SkinnedHierarchyRecord.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Memory/Containers/BitArray.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateState.h"

namespace
{
// Rounds up to the next multiple. The mask works only for a power of two: offset 20 with alignment
// 16 gives 35 & ~15 = 32.
size_t AlignSkinnedRecordOffset(size_t offset, size_t alignment)
{
    return (offset + alignment - 1) & ~(alignment - 1);
}

Transform* GetSkinnedRendererTransform(const SkinnedMeshRenderer& renderer)
{
    const GameObject* gameObject = renderer.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// The key is kept as an instance ID, so an object that no longer resolves gives null here instead
// of a dangling pointer.
Transform* GetSkinnedKeyTransform(int32_t key)
{
    Object* object = key != 0 ? ResolveInstanceID(key) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
        return nullptr;
    return static_cast<GameObject*>(object)->GetTransform();
}

void SetSkinnedInterest(Transform* transform, int32_t system, bool interested)
{
    if (transform == nullptr || system < 0)
        return;
    const TransformHandle handle = transform->GetTransformAccess();
    if (handle.hierarchy != nullptr)
        TransformHierarchyChangeDispatch::SetSystemInterested(handle.hierarchy, handle.index, system, interested);
}

// Whether the renderer deforms vertices: no mesh, a mesh with bone weights, or a cloth.
bool SkinnedRecordSkinsVertices(const SkinnedMeshRenderer& renderer)
{
    const Mesh* mesh = renderer.GetCachedMesh();
    return mesh == nullptr || !mesh->GetGeometry().m_Skin.empty() || renderer.GetCloth() != nullptr;
}

// Offscreen updating from bone boxes: bones, and no mesh or a mesh with bone weights.
bool SkinnedRecordBonesBounds(const SkinnedMeshRenderer& renderer)
{
    const Mesh* mesh = renderer.GetCachedMesh();
    return renderer.GetUpdateWhenOffscreen() && !renderer.GetBones().empty() &&
        (mesh == nullptr || !mesh->GetGeometry().m_Skin.empty());
}

void FillSkinnedRecordHeader(SkinnedHierarchyRecord& record, const SkinnedMeshRenderer& renderer,
    const TransformHandle& own, const TransformHandle& root, const Transform* keyTransform)
{
    record.skinsVertices = SkinnedRecordSkinsVertices(renderer) ? 1 : 0;
    record.anyBoneResolved = 0;
    record.bonesBounds = SkinnedRecordBonesBounds(renderer) ? 1 : 0;
    const GameObject* keyObject = keyTransform != nullptr ? keyTransform->GetGameObjectPtr() : nullptr;
    // 0 is the key of a Transform without GameObject; such a record is still chained, but no
    // Transform resolves from it, so no key interest is set.
    record.key = keyObject != nullptr ? keyObject->GetInstanceID() : 0;
    record.hierarchy = own.hierarchy;
    record.ownIndex = static_cast<int32_t>(own.index);
    record.rootIndex = static_cast<int32_t>(root.index);
    record.localBounds = renderer.GetAABB();
}

// The handles of the renderer's own and root Transform when both lie in one hierarchy.
bool GetSkinnedRecordHandles(SkinnedMeshRenderer& renderer, Transform*& root, TransformHandle& own,
    TransformHandle& rootHandle)
{
    Transform* self = GetSkinnedRendererTransform(renderer);
    if (self == nullptr)
        return false;
    root = &renderer.GetActualRootBone();
    own = self->GetTransformAccess();
    rootHandle = root->GetTransformAccess();
    // A record stores a single hierarchy pointer with plain indices, so an own and a root
    // Transform in different hierarchies cannot share one.
    return own.hierarchy != nullptr && own.hierarchy == rootHandle.hierarchy;
}

// A bone box the mesh marks as unused: no vertex grew it.
bool IsSkinnedBoneBoxEmpty(const MinMaxAABB& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) ||
        (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}
} // namespace

// Lays out the header, four int32_t arrays and the box array in one block. boundsRoom is a
// capacity, not a count: boundsCount starts at 0 and grows as boxes are added. Null for impossible
// counts or when the allocation fails; nodeCount is at least 1 because of the virtual root.
SkinnedHierarchyRecord* AllocateSkinnedHierarchyRecord(int32_t nodeCount, int32_t boneCount, int32_t boundsRoom)
{
    if (nodeCount < 1 || boneCount < 0 || boundsRoom < 0)
        return nullptr;
    const size_t nodes = static_cast<size_t>(nodeCount);
    const size_t bones = static_cast<size_t>(boneCount);
    const size_t boxes = static_cast<size_t>(boundsRoom);
    size_t offset = AlignSkinnedRecordOffset(sizeof(SkinnedHierarchyRecord), 16);
    const size_t parentsAt = offset;
    // The integer arrays follow each other without padding: 3 nodes, 2 bones and 2 boxes take 12 +
    // 12 + 8 + 8 = 40 bytes. Only the boxes are aligned anew.
    offset += nodes * sizeof(int32_t);
    const size_t transformsAt = offset;
    offset += nodes * sizeof(int32_t);
    const size_t boneNodesAt = offset;
    offset += bones * sizeof(int32_t);
    const size_t boundsBonesAt = offset;
    offset += boxes * sizeof(int32_t);
    offset = AlignSkinnedRecordOffset(offset, alignof(AABB));
    const size_t boxesAt = offset;
    offset += boxes * sizeof(AABB);

    uint8_t* block = static_cast<uint8_t*>(AllocateMemory(offset, 16, kMemDefault));
    if (block == nullptr)
        return nullptr;
    SkinnedHierarchyRecord* record = reinterpret_cast<SkinnedHierarchyRecord*>(block);
    memset(block, 0, offset);
    record->nodeCount = nodeCount;
    record->boneCount = boneCount;
    record->boundsCount = 0;
    record->nodeParents = reinterpret_cast<int32_t*>(block + parentsAt);
    record->nodeTransforms = reinterpret_cast<int32_t*>(block + transformsAt);
    record->boneNodes = reinterpret_cast<int32_t*>(block + boneNodesAt);
    record->boundsBones = reinterpret_cast<int32_t*>(block + boundsBonesAt);
    record->boundsBoxes = reinterpret_cast<AABB*>(block + boxesAt);
    return record;
}

void FreeSkinnedHierarchyRecord(SkinnedHierarchyRecord* record)
{
    FreeMemory(record, kMemDefault);
}

// Replaces the slot's record. Each early return after the drop leaves the slot without a record,
// and the stale mark is cleared only once a new one is registered; until then the matrix code
// looks up the bones one by one.
void SkinnedMeshUpdateSystem::State::RebuildRecord(int32_t slot)
{
    SkinnedMeshRenderer* renderer = m_Renderers[slot];
    // The header copies m_AABB, so no record is built while that box is still dirty; the present
    // record is left alone.
    if (renderer == nullptr || renderer->m_DirtyAABB)
        return;
    DropRecord(slot);

    Transform* root = nullptr;
    TransformHandle own{};
    TransformHandle rootHandle{};
    if (!GetSkinnedRecordHandles(*renderer, root, own, rootHandle))
        return;
    const Mesh* mesh = renderer->m_CachedMesh;
    const int32_t bindPoseCount = mesh != nullptr ? static_cast<int32_t>(mesh->GetGeometry().m_BindPoses.size()) : 0;
    const dynamic_array<int32_t>& boneIDs = renderer->m_Bones;

    if (boneIDs.empty() && bindPoseCount >= 1)
    {
        // The bones come from the animation system: the record serves the root frame only.
        SkinnedHierarchyRecord* record = AllocateSkinnedHierarchyRecord(1, 0, 0);
        if (record == nullptr)
            return;
        FillSkinnedRecordHeader(*record, *renderer, own, rootHandle, root);
        RegisterRecord(slot, record);
        SetStale(slot, false);
        return;
    }

    const TransformHierarchy& hierarchy = *own.hierarchy;
    const size_t boneCount = boneIDs.size();
    if (boneCount > static_cast<size_t>(INT32_MAX / 2))
        return;
    SkinnedUpdateScratch<int32_t> boneIndices(boneCount);
    if (boneCount != 0 && boneIndices.Data() == nullptr)
        return;
    Transform* key = root;
    bool anyResolved = false;
    for (size_t k = 0; k < boneCount; ++k)
    {
        // -1 marks a bone that does not resolve to a Transform; it later falls to node 0 instead
        // of failing the build.
        boneIndices[k] = -1;
        Object* object = boneIDs[k] != 0 ? ResolveInstanceID(boneIDs[k]) : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
            continue;
        Transform* bone = static_cast<Transform*>(object);
        const TransformHandle boneHandle = bone->GetTransformAccess();
        // A bone in another hierarchy has no index in this one, so the whole build is given up.
        if (boneHandle.hierarchy != own.hierarchy)
            return;
        boneIndices[k] = static_cast<int32_t>(boneHandle.index);
        anyResolved = true;
        // Moves the key up until this bone lies under it too. With the root at Hips below Armature
        // and a bone below Armature but outside Hips, the key becomes Armature. The key only
        // climbs, so bones checked earlier stay covered.
        while (key != nullptr && !bone->IsChildOf(key))
            key = key->GetParent();
        if (key == nullptr)
            return;
    }

    // Parent-first node list over the bones' ancestor chains; nodeOfSlot maps back.
    const size_t slotCount = hierarchy.capacity;
    SkinnedUpdateScratch<uint32_t> visited(BitArray::WordCount(slotCount));
    SkinnedUpdateScratch<int32_t> nodeOfSlot(slotCount);
    // One more than the slots, because entry 0 is the virtual root.
    SkinnedUpdateScratch<int32_t> nodeSlots(slotCount + 1);
    SkinnedUpdateScratch<int32_t> walk(slotCount);
    if (visited.Data() == nullptr || nodeOfSlot.Data() == nullptr || nodeSlots.Data() == nullptr || walk.Data() == nullptr)
        return;
    BitArray::Clear(visited.Data(), slotCount);
    int32_t nodeCount = 1;
    nodeSlots[0] = 0;
    for (size_t k = 0; k < boneCount; ++k)
    {
        int32_t index = boneIndices[k];
        if (index < 0 || BitArray::Test(visited.Data(), static_cast<size_t>(index)))
            continue;
        int32_t walked = 0;
        // Climbs from the bone to the top or to a Transform already numbered. The limit on walked
        // keeps the writes inside walk.
        while (index != -1 && !BitArray::Test(visited.Data(), static_cast<size_t>(index)) && walked < static_cast<int32_t>(slotCount))
        {
            BitArray::Set(visited.Data(), static_cast<size_t>(index));
            walk[walked++] = index;
            index = hierarchy.parentIndex[index];
        }
        // Emptying the list backwards numbers ancestors first. For a bone at index 5 with
        // ancestors 2 and 0, walk holds 5, 2, 0, so index 0 becomes node 1, index 2 node 2 and
        // index 5 node 3; a later bone at 7 under 2 adds only node 4.
        while (walked > 0)
        {
            const int32_t top = walk[--walked];
            nodeOfSlot[top] = nodeCount;
            nodeSlots[nodeCount++] = top;
        }
    }

    const bool bonesBounds = SkinnedRecordBonesBounds(*renderer);
    int32_t boundsRoom = 0;
    if (bonesBounds)
    {
        Mesh* boundsMesh = renderer->m_CachedMesh;
        // Bone indices out of range or a box list of another length would break the pairing of box
        // k with bone k, so no record is made.
        if (boundsMesh == nullptr || !boundsMesh->CheckBoneIndices(static_cast<int32_t>(boneCount)) ||
            boundsMesh->GetBoneBounds().size() != boneCount)
            return;
        boundsRoom = static_cast<int32_t>(boneCount);
    }

    SkinnedHierarchyRecord* record = AllocateSkinnedHierarchyRecord(nodeCount, static_cast<int32_t>(boneCount), boundsRoom);
    if (record == nullptr)
        return;
    FillSkinnedRecordHeader(*record, *renderer, own, rootHandle, key);
    for (int32_t node = 1; node < nodeCount; ++node)
    {
        const int32_t index = nodeSlots[node];
        const int32_t parent = hierarchy.parentIndex[index];
        record->nodeTransforms[node] = index;
        // A top-level Transform hangs from the virtual root. Any other parent was walked together
        // with its child or earlier, so nodeOfSlot holds a number for it.
        record->nodeParents[node] = parent == -1 ? 0 : nodeOfSlot[parent];
    }
    for (size_t k = 0; k < boneCount; ++k)
        record->boneNodes[k] = boneIndices[k] >= 0 ? nodeOfSlot[boneIndices[k]] : 0;
    record->anyBoneResolved = anyResolved ? 1 : 0;
    if (record->bonesBounds != 0)
    {
        const dynamic_array<MinMaxAABB>& boxes = renderer->m_CachedMesh->GetBoneBounds();
        for (size_t k = 0; k < boneCount; ++k)
        {
            const MinMaxAABB& box = boxes[k];
            // An unused box runs from +inf to -inf; its centre would be inf + -inf, which is NaN.
            if (IsSkinnedBoneBoxEmpty(box))
                continue;
            const int32_t at = record->boundsCount++;
            record->boundsBones[at] = record->boneNodes[k];
            // Minimum and maximum become centre and half size: 1 to 3 on an axis gives centre 2
            // and extent 1.
            record->boundsBoxes[at] = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
        }
    }
    RegisterRecord(slot, record);
    SetStale(slot, false);
}

bool SkinnedMeshUpdateSystem::State::KeyHasOtherRecord(int32_t key, int32_t except) const
{
    for (int32_t slot = m_Buckets[SkinnedKeyBucket(key)]; slot != -1; slot = m_Next[slot])
    {
        if (slot != except && m_Records[slot] != nullptr && m_Records[slot]->key == key)
            return true;
    }
    return false;
}

// Takes ownership of the record. The slot must not be in a chain yet, or relinking it would
// corrupt the list; RebuildRecord drops the old record first.
void SkinnedMeshUpdateSystem::State::RegisterRecord(int32_t slot, SkinnedHierarchyRecord* record)
{
    m_Records[slot] = record;
    // Records can share a key, so its interest is set with the first of them and withdrawn with
    // the last.
    if (!KeyHasOtherRecord(record->key, slot))
        SetSkinnedInterest(GetSkinnedKeyTransform(record->key), GetSkinnedKeySystem(), true);
    if (GetSkinnedStorageSystem() >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(record->hierarchy, static_cast<uint32_t>(record->ownIndex),
            GetSkinnedStorageSystem(), true);
    const int32_t bucket = SkinnedKeyBucket(record->key);
    // The slot goes in at the head; saving the old head first keeps the rest of the chain
    // reachable.
    m_Next[slot] = m_Buckets[bucket];
    m_Buckets[bucket] = slot;
}

// Unlinks the slot, withdraws its interests, then frees the record. The stale mark is left as it
// is, so a caller that wants it set does that itself.
void SkinnedMeshUpdateSystem::State::DropRecord(int32_t slot)
{
    SkinnedHierarchyRecord* record = m_Records[slot];
    if (record == nullptr)
        return;
    const int32_t key = record->key;
    int32_t* link = &m_Buckets[SkinnedKeyBucket(key)];
    // link points at the place holding the slot number, either the bucket or a neighbour's m_Next,
    // so one write removes the entry: in the chain 4, 9, 2, dropping 9 writes 2 into m_Next[4].
    while (*link != -1 && *link != slot)
        link = &m_Next[*link];
    if (*link == slot)
        *link = m_Next[slot];
    m_Next[slot] = -1;
    if (!KeyHasOtherRecord(key, slot))
        SetSkinnedInterest(GetSkinnedKeyTransform(key), GetSkinnedKeySystem(), false);
    if (m_Renderers[slot] != nullptr)
        SetSkinnedInterest(GetSkinnedRendererTransform(*m_Renderers[slot]), GetSkinnedStorageSystem(), false);
    FreeSkinnedHierarchyRecord(record);
    m_Records[slot] = nullptr;
}

// Drops every record under this key in one pass over the bucket and marks its slot stale. Other
// keys can hash to the same bucket, so the key is compared too.
void SkinnedMeshUpdateSystem::State::DropRecordsForKey(int32_t gameObjectID)
{
    int32_t* link = &m_Buckets[SkinnedKeyBucket(gameObjectID)];
    while (*link != -1)
    {
        const int32_t slot = *link;
        SkinnedHierarchyRecord* record = m_Records[slot];
        if (record == nullptr || record->key != gameObjectID)
        {
            link = &m_Next[slot];
            continue;
        }
        SetStale(slot, true);
        if (m_Renderers[slot] != nullptr)
            SetSkinnedInterest(GetSkinnedRendererTransform(*m_Renderers[slot]), GetSkinnedStorageSystem(), false);
        FreeSkinnedHierarchyRecord(record);
        m_Records[slot] = nullptr;
        *link = m_Next[slot];
        // link is not moved on here: it already holds the following slot, which the next round
        // examines.
        m_Next[slot] = -1;
    }
    SetSkinnedInterest(GetSkinnedKeyTransform(gameObjectID), GetSkinnedKeySystem(), false);
}

SkinnedMeshRenderer* FindSkinnedRendererOfHandle(const TransformHandle& handle)
{
    if (handle.hierarchy == nullptr)
        return nullptr;
    const Transform* transform = handle.hierarchy->transformObjects[handle.index];
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<SkinnedMeshRenderer*>(FindComponentOfType(*gameObject, *SkinnedMeshRenderer::GetClassTypeRecord()));
}

void OnRendererStorageChanged(const TransformHandle* transforms, int32_t count)
{
    SkinnedMeshUpdateSystem::State* state = GetSkinnedUpdateState();
    if (state == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer* renderer = FindSkinnedRendererOfHandle(transforms[i]);
        const int32_t slot = renderer != nullptr ? GetSkinnedUpdateSlot(*renderer) : -1;
        if (slot == -1)
            continue;
        state->SetStale(slot, true);
        state->DropRecord(slot);
    }
}

// One key can serve several renderers, so the records are dropped by the GameObject's ID rather
// than by a single slot.
void OnKeyHierarchyChanged(const TransformHandle* transforms, int32_t count)
{
    SkinnedMeshUpdateSystem::State* state = GetSkinnedUpdateState();
    if (state == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        if (transforms[i].hierarchy == nullptr)
            continue;
        const Transform* transform = transforms[i].hierarchy->transformObjects[transforms[i].index];
        const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject != nullptr)
            state->DropRecordsForKey(gameObject->GetInstanceID());
    }
}
