#pragma once
// The path table of a transform hierarchy: one entry per transform below and including a root, in
// pre-order (a transform before its children, children in their order), each with its path hash
// and the skeleton node it stands for. A lookup takes the first match, so of two equal paths the
// shallowest, earliest transform wins. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Transform;
struct AvatarConstant;

struct TransformPathEntry
{
    uint32_t m_PathHash;
    Transform* m_Transform;
    /// −1 when the transform stands for no node.
    int32_t m_NodeIndex;
};

/// Appends the entries of `root`'s hierarchy; `runningState` is the path state of `root` itself
/// (kEmptyPathState for the root of the table). The node index: with `skeletonNodes`, the avatar
/// skeleton node whose ID is the path hash; otherwise the position of the hash in the avatar's name
/// IDs. −1 without an avatar or a match.
void CollectTransformPaths(Transform& root, uint32_t runningState, dynamic_array<TransformPathEntry>& entries,
    const AvatarConstant* avatar, bool skeletonNodes);

/// The first entry with that path hash, −1 when none.
int32_t FindTransformPathByHash(const dynamic_array<TransformPathEntry>& entries, uint32_t pathHash);
/// The first entry for that node, −1 when none.
int32_t FindTransformPathByNode(const dynamic_array<TransformPathEntry>& entries, int32_t nodeIndex);
/// The position of `nameID` in the avatar's skeleton name IDs, −1 when absent.
int32_t FindSkeletonNameID(const AvatarConstant& avatar, uint32_t nameID);
