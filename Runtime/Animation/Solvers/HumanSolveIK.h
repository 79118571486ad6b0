#pragma once
// The look-at and goal pass of a humanoid: the look-at target (clamped to a cone around the
// head's forward direction) turns the spine chain, the neck, the head and the eyes by their
// weights; then per limb the position goal (with stretch), the hint and the rotation goal. Runs
// on a pose HumanPoseToSkeletonPose produced, with goals in the global pose's space. Weights are
// compared strictly with 0, so NaN switches a step off; position weights above 1 count as 1.
// Nothing here allocates; any thread.
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Blobs/Skeleton.h"

struct Human;

/// `global` must be current on entry; `spare` is scratch for the rotation goals' twist transfer.
void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& spare);
