#pragma once
// How the pose readers of this module reach an Animator's evaluated skeleton pose: the Animator
// installs the two calls below, which hand out its global node matrices (avatar space) with the
// global rotation of one node, and take them back once read. Without an installed access every
// read answers "no pose". Installed and cleared on the main thread; the calls themselves run on
// whatever thread reads the pose (the skin job's workers included).
#include <cstdint>

#include "Runtime/Animation/Blobs/Xform.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"

class Object;

/// One read of an Animator's pose; valid between a successful acquire and its release.
struct AnimatorSkeletonPose
{
    /// One global matrix per skeleton node.
    const SkeletonMatrix* nodes = nullptr;
    uint32_t nodeCount = 0;
    /// The global rotation of the node the read asked for.
    BlobFloat4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    /// The Animator's own handle of the read.
    void* handle = nullptr;
};

struct AnimatorSkeletonPoseAccess
{
    /// False when the Animator has no evaluated pose at this moment.
    bool (*acquire)(Object& animator, int32_t rotationNode, AnimatorSkeletonPose& pose) = nullptr;
    void (*release)(Object& animator, AnimatorSkeletonPose& pose) = nullptr;
};

/// Null clears it; the access must outlive every read that may still run.
void SetAnimatorSkeletonPoseAccess(const AnimatorSkeletonPoseAccess* access);
const AnimatorSkeletonPoseAccess* GetAnimatorSkeletonPoseAccess();
