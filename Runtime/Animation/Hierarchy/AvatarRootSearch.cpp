/*
 * Scores the transforms of a hierarchy against a skeleton by hashed names and picks the one that
 * fits best. FindBestMatchingRoot lists the hierarchy in pre-order, then scores candidates either
 * by recursive path matching or by the names of their direct children. Nothing is kept between
 * calls; the path state travels down the recursion as an argument.
 */
#include "Runtime/Animation/Hierarchy/AvatarRootSearch.h"

#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Hierarchy/PathHash.h"
#include "Runtime/Objects/Transform/Transform.h"

void CollectHierarchyPreOrder(Transform& transform, dynamic_array<Transform*>& list)
{
    list.push_back(&transform);
    for (Transform* child : transform.GetChildren())
        CollectHierarchyPreOrder(*child, list);
}

int32_t CountSkeletonPathMatches(const Transform& transform, const Skeleton& skeleton, int32_t parentNode,
    uint32_t parentState)
{
    const uint32_t nodeCount = skeleton.m_Node.IsNull() || skeleton.m_ID.IsNull() ? 0u : skeleton.GetNodeCount();
    const dynamic_array<Transform*>& children = transform.GetChildren();
    const size_t childCount = children.size();
    int32_t score = 0;
    size_t matched = 0;
    // The skeleton root (node 0) is matched by the transform itself; its children are searched
    // from node 0 on, the children of node p from p on (a parent comes before its children).
    const uint32_t first = parentNode < 0 ? 0u : static_cast<uint32_t>(parentNode);
    for (uint32_t i = first; i < nodeCount && childCount > 0; ++i)
    {
        // Only direct children of `parentNode` are tried here. Deeper nodes are reached through
        // the recursion on a match, so a node that is not found contributes nothing for its
        // subtree either.
        if (skeleton.m_Node[i].m_ParentId != parentNode)
            continue;
        // Children in skeleton order are each found at their first try.
        for (size_t k = 0; k < childCount; ++k)
        {
            // The search starts after the children matched so far and wraps around: with 2 matches
            // among 5 children the order is 2, 3, 4, 0, 1.
            const Transform& child = *children[(matched + k) % childCount];
            const uint32_t childState = AppendPathHash(parentState, child.GetName());
            if (PathHashOfState(childState) == skeleton.m_ID[i])
            {
                ++matched;
                score += 1 + CountSkeletonPathMatches(child, skeleton, static_cast<int32_t>(i), childState);
                break;
            }
        }
    }
    return score;
}

// Each name is hashed alone, from the empty path state, so the IDs must be name hashes and not
// path hashes. `nameIDs` must hold at least `nodeCount` entries.
int32_t CountChildNameMatches(const Transform& transform, uint32_t nodeCount, const uint32_t* nameIDs)
{
    int32_t score = 0;
    for (const Transform* child : transform.GetChildren())
    {
        const char* name = child->GetName();
        const uint32_t hash = PathHashOfState(AppendPathHash(kEmptyPathState, name));
        for (uint32_t i = 0; i < nodeCount; ++i)
            if (nameIDs[i] == hash)
                ++score;
    }
    return score;
}

Transform* FindBestMatchingRoot(const Skeleton& skeleton, const BlobArray<uint32_t>& nameIDs, Transform& root,
    bool fullHierarchy)
{
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    candidates.reserve(2 * static_cast<size_t>(skeleton.GetNodeCount()));
    CollectHierarchyPreOrder(root, candidates);
    // The smaller count keeps the name loop inside the ID array and within the number of skeleton
    // nodes.
    const uint32_t nameCount = nameIDs.m_Count < skeleton.GetNodeCount() ? nameIDs.m_Count : skeleton.GetNodeCount();
    Transform* best = nullptr;
    int32_t bestScore = 0;
    const size_t count = candidates.size();
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t score = fullHierarchy ? CountSkeletonPathMatches(*candidates[i], skeleton, 0, kEmptyPathState)
                                            : CountChildNameMatches(*candidates[i], nameCount, nameIDs.data());
        // Strictly greater, so an earlier candidate keeps its place on a tie and a score of 0
        // never sets `best`.
        if (score > bestScore)
        {
            best = candidates[i];
            bestScore = score;
        }
        // No later candidate can score above the number of candidates after this one.
        if (static_cast<size_t>(bestScore) >= count - 1 - i)
            break;
    }
    return best;
}
