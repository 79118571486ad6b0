#pragma once
// The operations on skeleton poses: copies (whole, by index list, by node ID), local ↔ global
// space for the whole pose or one chain of nodes (the chain forms work in place: each node is read
// before it is written), the rotation-only forms that normalise every product, the sign-corrected
// global rotation of one node under mirrored ancestors, and 4 × 4 matrix poses. Node 0 is the root
// and a parent always comes before its node (ValidateSkeleton checks a stored skeleton for it);
// nothing here checks indices or allocates. Any thread, one pose at a time.
// The operations templated on M run in the four-lane arithmetic unless M names the scalar form
// (ScalarXformMath), which gives the same bits and serves as the reference they are measured by.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Math/XformMathForms.h"

struct AnimatorPoseRequest;

/// Columns 0 to 2: the rotated unit axes times the scale lanes (fourth lane 0); column 3: t.
struct SkeletonMatrix
{
    BlobFloat4 c[4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
};

struct SkeletonMatrixPose
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMatrix> m_X;
};

static_assert(sizeof(SkeletonMatrix) == 64 && alignof(SkeletonMatrix) == 16, "a matrix is four columns at 16");
static_assert(sizeof(SkeletonMatrixPose) == 16 && sizeof(SkeletonPose) == 16, "pose headers are 16 bytes");

/// One new matrix (see SkeletonMatrix) per node; count 0 leaves the array null. Null when the
/// allocator runs out.
SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton& skeleton, BlobAllocator& allocator);
void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, BlobAllocator& allocator);

/// The first min(counts) xforms.
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
/// destination[index[i]] = source[i] for i below `count`, skipping entries of −1.
void SkeletonPoseCopyByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* index);
/// Each source node's xform to the first destination node of its ID; the others are left.
void SkeletonPoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& source, const Skeleton& destinationSkeleton,
    SkeletonPose& destination);

template<typename M = LaneXformMath>
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
/// `global` and `local` must be different poses.
template<typename M = LaneXformMath>
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
/// The node and its ancestors up to `stop` (to the root when `stop` is no ancestor).
template<typename M = LaneXformMath>
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
    int32_t node, int32_t stop);
/// The same towards local; answers the last xform written.
template<typename M = LaneXformMath>
Xform& SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
    int32_t node, int32_t stop);
template<typename M = LaneXformMath>
void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
template<typename M = LaneXformMath>
void SkeletonPoseComputeGlobalQChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
    int32_t node, int32_t stop);
/// From the last node down to node 1, then the root.
template<typename M = LaneXformMath>
void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
template<typename M = LaneXformMath>
void SkeletonPoseComputeLocalQChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
    int32_t node, int32_t stop);
/// The node's local rotation carried up through its ancestors' rotations, its components' signs
/// flipped under each ancestor whose scale mirrors two axes' plane; not normalised.
BlobFloat4 SkeletonPoseGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);

/// The matrix of one xform.
SkeletonMatrix XformToMatrix(const Xform& x);
void SkeletonPoseToMatrices(const SkeletonPose& pose, SkeletonMatrixPose& matrices);
void SkeletonPoseToMatricesByIndex(const SkeletonPose& pose, SkeletonMatrixPose& matrices, uint32_t count,
    const int32_t* index);
void SkeletonPoseToMatricesByID(const Skeleton& sourceSkeleton, const SkeletonPose& pose,
    const Skeleton& destinationSkeleton, SkeletonMatrixPose& matrices);
void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local,
    SkeletonMatrixPose& global);
void SkeletonMatrixPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonMatrixPose& local,
    SkeletonMatrixPose& global, int32_t node, int32_t stop);

/// Skin matrices for a skinned renderer: per bone, the global xform of its skeleton index as a
/// column-major 4 × 4 float matrix whose fourth row is (0, 0, 0, 1), into the request's output.
/// A bone whose index lies outside the pose gets the identity.
void WriteSkinMatrices(const SkeletonPose& globalPose, AnimatorPoseRequest& request);
