#pragma once
// Building and querying skeletons at run time: creation and destruction through the caller's
// allocator, copies, ancestor search by ID, the index arrays between two skeletons, chain bits, and
// the check that a skeleton read from a file can be evaluated. One thread per skeleton.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/Skeleton.h"

/// A skeleton of `nodeCount` nodes (−1, −1) with IDs 0 and `axesCount` default axes records; a
/// count of 0 leaves its array null. Null (nothing kept) when the allocator runs out.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, BlobAllocator& allocator);
/// Null does nothing.
void DestroySkeleton(Skeleton* skeleton, BlobAllocator& allocator);
/// Nodes, IDs and axes of `source` into `destination`, whose arrays hold at least as many.
void SkeletonCopy(const Skeleton& source, Skeleton& destination);
/// From `node` itself up through the parents: the first node whose ID is `id`, −1 past the root.
int32_t SkeletonFindAncestorByID(const Skeleton& skeleton, int32_t node, uint32_t id);
/// Per node of `from`, the node of `to` with its ID (−1 when `to` has none).
void SkeletonBuildIndexArray(int32_t* out, const Skeleton& from, const Skeleton& to);
/// Per node of `to`, the node of `from` that `index` maps onto it (the last one when several do),
/// −1 when none does.
void SkeletonBuildReverseIndexArray(int32_t* out, const int32_t* index, const Skeleton& from, const Skeleton& to);
/// ORs `bits` into `values` of `node` and of its ancestors, up to and including `stop` when it is
/// one of them, else up to the root.
void SkeletonSetChainBits(const Skeleton& skeleton, uint32_t* values, int32_t node, int32_t stop, uint32_t bits);

/// Whether evaluation can trust `skeleton`: both arrays present for its nodes, every parent below
/// its node, every axes index inside the axes array. Else reports "Animation data 'NAME' is
/// invalid: FIELD[INDEX] = VALUE is out of range" for the first fault and answers false.
bool ValidateSkeleton(const Skeleton& skeleton, const char* name);
