#pragma once
// A muscle-space human pose turned into the local skeleton pose of the avatar's own skeleton: the
// pose's root and goals scaled and placed in the caller's root frame (the foot goals moved back
// from the sole to the ankle), every body and finger bone driven from its muscles, the hips placed
// so the body's centre of mass and orientation sit where the root says, the translation degrees of
// freedom added, and the root written into node 0. Works on caller-owned scratch; allocates
// nothing. One human per call, any thread.
// The operations templated on M run in the four-lane arithmetic unless M names the scalar form
// (ScalarXformMath), which gives the same bits and serves as the reference they are measured by.
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Math/XformMathForms.h"

struct Human;

/// `goalPose`, when not null, gives the four goal transforms and, in a second pass, the muscle,
/// finger and translation values; the hips keep the placement from `pose`'s muscles. `work`
/// receives the scaled and placed copy of the pose; `global` is scratch.
template<typename M = LaneXformMath>
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* goalPose, const Xform& root,
    HumanPose& work, SkeletonPose& local, SkeletonPose& global);
/// Adds the eight translation values to their bones' local translations, each in its measuring
/// bone's axes frame scaled by m_Scale and that bone's scale. A slot whose bones are not mapped,
/// or whose measuring bone has no parent node, is skipped.
template<typename M = LaneXformMath>
void HumanApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global);
