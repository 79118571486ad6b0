#pragma once
// The search for the transform below an animator's GameObject whose subtree best matches an avatar
// skeleton, so that an animator placed above the real skeleton root still animates the right
// transforms. Names are compared only through their hashes. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Transform;
struct Skeleton;
template<typename T>
struct BlobArray;

/// Appends `transform`, then each child's subtree in child order.
void CollectHierarchyPreOrder(Transform& transform, dynamic_array<Transform*>& list);

/// The number of skeleton nodes below node `parentNode` found at the same relative path below
/// `transform`, whose path state is `parentState`.
int32_t CountSkeletonPathMatches(const Transform& transform, const Skeleton& skeleton, int32_t parentNode,
    uint32_t parentState);

/// The number of (direct child, name ID) pairs whose name hash and ID are equal.
int32_t CountChildNameMatches(const Transform& transform, uint32_t nodeCount, const uint32_t* nameIDs);

/// The candidate of `root`'s hierarchy (root included, pre-order) with the highest score, the
/// earlier one on a tie; null when every score is 0. With `fullHierarchy` a candidate's score is
/// its skeleton path matches from the skeleton root, else (an optimised hierarchy) its child name
/// matches.
Transform* FindBestMatchingRoot(const Skeleton& skeleton, const BlobArray<uint32_t>& nameIDs, Transform& root,
    bool fullHierarchy);
