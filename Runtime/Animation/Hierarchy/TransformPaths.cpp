/*
 * Builds the path table by a recursive walk and searches it from front to back. The walk hands
 * each child the running CRC state, and stores the finished hash only in the entry. The order of
 * the entries decides which of several equal matches a search returns.
 */
#include "Runtime/Animation/Hierarchy/TransformPaths.h"

#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Hierarchy/PathHash.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
int32_t NodeIndexOfPath(uint32_t pathHash, const AvatarConstant* avatar, bool skeletonNodes)
{
    if (avatar == nullptr)
        return -1;
    // The same hash is compared with single names here, so only paths of one element, or the empty
    // path, normally match.
    if (!skeletonNodes)
        return FindSkeletonNameID(*avatar, pathHash);
    const Skeleton* skeleton = avatar->m_AvatarSkeleton.Get();
    return skeleton != nullptr ? skeleton->FindNodeIndex(pathHash) : -1;
}
} // namespace

void CollectTransformPaths(Transform& root, uint32_t runningState, dynamic_array<TransformPathEntry>& entries,
    const AvatarConstant* avatar, bool skeletonNodes)
{
    const uint32_t hash = PathHashOfState(runningState);
    // Adding the entry before the recursion is what gives pre-order and makes the first match the
    // earliest transform.
    entries.push_back(TransformPathEntry{hash, &root, NodeIndexOfPath(hash, avatar, skeletonNodes)});
    // Children extend runningState, not hash: the hash is already complemented and cannot be
    // continued as a state.
    for (Transform* child : root.GetChildren())
        CollectTransformPaths(*child, AppendPathHash(runningState, child->GetName()), entries, avatar, skeletonNodes);
}

int32_t FindTransformPathByHash(const dynamic_array<TransformPathEntry>& entries, uint32_t pathHash)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].m_PathHash == pathHash)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t FindTransformPathByNode(const dynamic_array<TransformPathEntry>& entries, int32_t nodeIndex)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].m_NodeIndex == nodeIndex)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t FindSkeletonNameID(const AvatarConstant& avatar, uint32_t nameID)
{
    const BlobArray<uint32_t>& ids = avatar.m_SkeletonNameIDArray;
    for (uint32_t i = 0; i < ids.m_Count; ++i)
        if (ids[i] == nameID)
            return static_cast<int32_t>(i);
    return -1;
}
