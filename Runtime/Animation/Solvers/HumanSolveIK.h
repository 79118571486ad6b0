#pragma once
// The look-at and goal pass of a humanoid: the look-at target (clamped to a cone around the
// head's forward direction) turns the spine chain, the neck, the head and the eyes by their
// weights; then per limb the position goal (with stretch), the hint and the rotation goal. Runs
// on a pose HumanPoseToSkeletonPose produced, with goals in the global pose's space. Weights are
// compared strictly with 0, so NaN switches a step off; position weights above 1 count as 1.
// Nothing here allocates; any thread.
// The operations templated on M run in the four-lane arithmetic unless M names the scalar form
// (ScalarXformMath), which gives the same bits and serves as the reference they are measured by.
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Math/XformMathForms.h"

struct Human;

/// `global` must be current on entry; `spare` is scratch for the rotation goals' twist transfer.
template<typename M = LaneXformMath>
void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& spare);
