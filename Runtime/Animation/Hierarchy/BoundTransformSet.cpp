/*
 * Binds skeleton nodes to the transforms of a hierarchy and copies local positions and rotations
 * between them and a SkeletonPose. Create fills a table indexed by node, while CreateExposed keeps
 * a compact list of the root's direct children. Both register a destruction callback on the
 * transforms they hold, which empties the matching slots, so the pose copies and the teardown have
 * to skip null entries. Destroy takes the callbacks off again and returns the memory, and needs
 * the allocator the set was created with.
 */
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"

#include <cstring>
#include <new>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Hierarchy/PathHash.h"
#include "Runtime/Animation/Hierarchy/TransformPaths.h"
#include "Runtime/Objects/Events/ObjectEventCallback.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
constexpr uint32_t kPositionAndRotationChanges = 3;

// Runs with the set itself as user data, so the set must stay alive while a transform still has
// this callback. Both arrays are scanned to the end because one transform can fill several slots.
void OnBoundTransformEvent(void* userData, Object* object, int32_t eventCode)
{
    if (eventCode != kObjectEventWillDestroy)
        return;
    BoundTransformSet& set = *static_cast<BoundTransformSet*>(userData);
    for (uint32_t i = 0; i < set.m_NodeCount; ++i)
        if (set.m_Transforms[i] == object)
            set.m_Transforms[i] = nullptr;
    for (uint32_t i = 0; i < set.m_ExposedCount; ++i)
        if (set.m_Exposed[i].m_Transform == object)
            set.m_Exposed[i].m_Transform = nullptr;
}

// The check keeps it to one registration per transform and set, even when the transform sits in
// several slots. StopListening can then remove it at the first slot and do nothing at the others.
void Listen(BoundTransformSet& set, Transform* transform)
{
    if (transform != nullptr && !transform->HasEventCallback(&OnBoundTransformEvent, &set))
        transform->AddEventCallback(&OnBoundTransformEvent, &set);
}

void StopListening(BoundTransformSet& set, Transform* transform)
{
    if (transform != nullptr && transform->HasEventCallback(&OnBoundTransformEvent, &set))
        transform->RemoveEventCallback(&OnBoundTransformEvent, &set);
}

// The new set starts with zero counts, which lets Destroy take one that was only partly filled. A
// root without a GameObject is recorded as ID 0.
BoundTransformSet* AllocateEmptySet(Transform& root, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BoundTransformSet), alignof(BoundTransformSet));
    if (memory == nullptr)
        return nullptr;
    BoundTransformSet* set = new (memory) BoundTransformSet{};
    const GameObject* gameObject = root.GetGameObjectPtr();
    set->m_RootInstanceID = gameObject != nullptr ? gameObject->GetInstanceID() : 0;
    return set;
}

// Null means either a count of 0 or a failed allocation; a caller that may pass 0 has to tell them
// apart, as CreateExposed does.
template<typename T>
T* AllocateZeroed(BlobAllocator& allocator, uint32_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

/// Marks the slots a humanoid avatar binds: the first bone's node with its ancestors, then every
/// bone's node. Indices outside the skeleton are ignored, and the ancestor walk stops after as
/// many steps as there are nodes, so a looping parent chain cannot hang it.
void MarkWantedNodes(const AvatarConstant& avatar, const Skeleton& skeleton, dynamic_array<bool>& wanted)
{
    const BlobArray<int32_t>& bones = avatar.m_HumanSkeletonIndexArray;
    const uint32_t nodeCount = skeleton.GetNodeCount();
    if (bones.m_Count == 0)
        return;
    // With bones {5, 7} and the parent chain 5, 2, 0, this walk marks 5, 2 and 0, and the loop
    // below adds 7 without its ancestors.
    int32_t node = bones[0];
    for (uint32_t steps = 0; node >= 0 && static_cast<uint32_t>(node) < nodeCount && steps < nodeCount; ++steps)
    {
        wanted[node] = true;
        node = skeleton.m_Node[node].m_ParentId;
    }
    for (uint32_t bone = 0; bone < bones.m_Count; ++bone)
        if (bones[bone] >= 0 && static_cast<uint32_t>(bones[bone]) < nodeCount)
            wanted[bones[bone]] = true;
}
} // namespace

BoundTransformSet* BoundTransformSet::Create(Transform& root, const AvatarConstant& avatar, BlobAllocator& allocator)
{
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(root, kEmptyPathState, entries, &avatar, true);

    BoundTransformSet* set = AllocateEmptySet(root, allocator);
    if (set == nullptr)
        return nullptr;
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const uint32_t nodeCount = skeleton != nullptr ? skeleton->GetNodeCount() : 0;
    // An avatar without skeleton nodes yields a valid empty set, so a null result from Create
    // stands for a failed allocation.
    if (nodeCount == 0)
        return set;

    set->m_Transforms = AllocateZeroed<Transform*>(allocator, nodeCount);
    set->m_DefaultPose = CreateSkeletonPose(*skeleton, allocator);
    if (set->m_Transforms == nullptr || set->m_DefaultPose == nullptr)
    {
        Destroy(set, allocator);
        return nullptr;
    }
    // Set only once both allocations have succeeded: Destroy walks m_Transforms up to this count,
    // and on the failure path above the array may be null.
    set->m_NodeCount = nodeCount;

    dynamic_array<bool> wanted(nodeCount, false, kMemTempAlloc);
    MarkWantedNodes(avatar, *skeleton, wanted);
    for (const TransformPathEntry& entry : entries)
    {
        const int32_t node = entry.m_NodeIndex;
        // The first entry for a node wins and later ones are ignored. Nodes that are not wanted
        // keep a null slot, and the change mask is set only if at least one transform was bound.
        if (node >= 0 && static_cast<uint32_t>(node) < nodeCount && wanted[node] && set->m_Transforms[node] == nullptr)
        {
            set->m_Transforms[node] = entry.m_Transform;
            set->m_ChangeMask = kPositionAndRotationChanges;
        }
    }
    // Captures the transforms as they stand at binding time. Slots without a transform keep the
    // values CreateSkeletonPose gave them.
    set->ReadPose(*set->m_DefaultPose);
    for (uint32_t i = 0; i < nodeCount; ++i)
        Listen(*set, set->m_Transforms[i]);
    return set;
}

BoundTransformSet* BoundTransformSet::CreateExposed(Transform& root, const AvatarConstant& avatar,
    BlobAllocator& allocator)
{
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(root, kEmptyPathState, entries, &avatar, false);
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();

    dynamic_array<ExposedTransform> kept(kMemTempAlloc);
    for (const TransformPathEntry& entry : entries)
    {
        // The collected entries can lie deeper in the hierarchy; only direct children of the root
        // are kept.
        if (entry.m_Transform->GetParent() != &root)
            continue;
        // Both indices start as the node found by path. For a skinned mesh m_SkeletonIndex may
        // then move to its root bone: an entry at node 4 whose root bone is node 9 ends with 9
        // there and 4 in the other index.
        ExposedTransform exposed{entry.m_Transform, entry.m_NodeIndex, entry.m_NodeIndex};
        const GameObject* gameObject = entry.m_Transform->GetGameObjectPtr();
        Component* renderer = gameObject != nullptr
            ? FindComponentOfType(*gameObject, *SkinnedMeshRenderer::GetClassTypeRecord())
            : nullptr;
        if (renderer != nullptr && skeleton != nullptr)
        {
            const Mesh* mesh = static_cast<SkinnedMeshRenderer*>(renderer)->GetMesh();
            const uint32_t rootBone = mesh != nullptr ? mesh->GetRootBoneNameHash() : 0;
            // A hash of 0 counts as "no root bone" and is not looked up. If the lookup fails, the
            // index found by path stays.
            const int32_t node = rootBone != 0 ? skeleton->FindNodeIndex(rootBone) : -1;
            if (node != -1)
                exposed.m_SkeletonIndex = node;
        }
        // A child whose path matched no node is still kept if its mesh's root bone was found; it
        // is dropped only when both ways failed.
        if (exposed.m_SkeletonIndex != -1)
            kept.push_back(exposed);
    }

    BoundTransformSet* set = AllocateEmptySet(root, allocator);
    if (set == nullptr)
        return nullptr;
    const uint32_t count = static_cast<uint32_t>(kept.size());
    set->m_Exposed = AllocateZeroed<ExposedTransform>(allocator, count);
    if (count != 0 && set->m_Exposed == nullptr)
    {
        Destroy(set, allocator);
        return nullptr;
    }
    // Skipped for an empty list, where the destination is null. The raw copy requires
    // ExposedTransform to stay trivially copyable.
    if (count != 0)
        std::memcpy(set->m_Exposed, kept.data(), sizeof(ExposedTransform) * count);
    set->m_ExposedCount = count;
    for (uint32_t i = 0; i < count; ++i)
        Listen(*set, set->m_Exposed[i].m_Transform);
    return set;
}

// Accepts null and partly built sets. The callbacks come off first, because they carry a pointer
// to the set and the loops still read the arrays freed below. The destructor runs before the set's
// own memory is given back.
void BoundTransformSet::Destroy(BoundTransformSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->m_NodeCount; ++i)
        StopListening(*set, set->m_Transforms[i]);
    for (uint32_t i = 0; i < set->m_ExposedCount; ++i)
        StopListening(*set, set->m_Exposed[i].m_Transform);
    allocator.Deallocate(set->m_Transforms);
    allocator.Deallocate(set->m_Exposed);
    DestroySkeletonPose(set->m_DefaultPose, allocator);
    set->~BoundTransformSet();
    allocator.Deallocate(set);
}

// Covers the smaller of the two node counts, so a pose of another size is not overrun. Only `t`
// and `q` are written, and entries of unbound nodes are left as they were.
void BoundTransformSet::ReadPose(SkeletonPose& pose) const
{
    const uint32_t count = m_NodeCount < pose.m_X.m_Count ? m_NodeCount : pose.m_X.m_Count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Transform* transform = m_Transforms[i];
        if (transform == nullptr)
            continue;
        const Vector3f position = transform->GetLocalPosition();
        const Quaternionf rotation = transform->GetLocalRotation();
        Xform& x = pose.m_X[i];
        x.t = BlobFloat3{position.x, position.y, position.z, 0.0f};
        x.q = BlobFloat4{rotation.x, rotation.y, rotation.z, rotation.w};
    }
}

// Nodes before `firstNode` are left alone: 1 skips the skeleton root, and a value at or past the
// count writes nothing. `changeFlags` is passed on unchanged with both writes.
void BoundTransformSet::WritePose(const SkeletonPose& pose, uint8_t firstNode, uint64_t changeFlags) const
{
    const uint32_t count = m_NodeCount < pose.m_X.m_Count ? m_NodeCount : pose.m_X.m_Count;
    for (uint32_t i = firstNode; i < count; ++i)
    {
        Transform* transform = m_Transforms[i];
        if (transform == nullptr)
            continue;
        const Xform& x = pose.m_X[i];
        transform->WriteLocalPosition(Vector3f(x.t.x, x.t.y, x.t.z), changeFlags);
        transform->WriteLocalRotation(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), changeFlags);
    }
}
