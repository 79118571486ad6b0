#pragma once
// How a human's muscle pose and its skeleton poses meet: muscle values to local bone rotations
// and back for the body and the fingers, the fold of absent optional bones' muscles into present
// ones, and the body measures the set-up and the solvers share (bone centres, centre of mass,
// body orientation, limb goal hints, the feet's bottom height). A global pose here is in the
// avatar's model space. Nothing here allocates; any thread.
// The operations templated on M run in the four-lane arithmetic unless M names the scalar form
// (ScalarXformMath), which gives the same bits and serves as the reference they are measured by.
#include <cstdint>

#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Math/XformMathForms.h"

struct Human;
struct Hand;

/// The axes of the bone's node; the undefined axes (identity frames, type 3, minimum 1, maximum
/// −1) when the bone is not mapped or its node has none.
SkeletonAxes HumanGetBoneAxes(const Human& human, int32_t bone);
/// normalise(q ⊗ m_PostQ) of the node's axes; the node must have axes.
template<typename M = LaneXformMath>
BlobFloat4 HumanNodeAxesRotation(const Human& human, int32_t node, const BlobFloat4& q);

template<typename M = LaneXformMath>
void HumanBoneRotationFromDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone);
/// Bones 1 to 24, then the hands the human has.
template<typename M = LaneXformMath>
void HumanPoseToSkeletonRotations(const Human& human, const HumanPose& pose, SkeletonPose& local);
/// Writes only the bone's own muscles.
template<typename M = LaneXformMath>
void HumanBoneDoFFromRotation(const Human& human, const SkeletonPose& local, HumanPose& pose, int32_t bone);
template<typename M = LaneXformMath>
void HumanPoseFromSkeletonRotations(const Human& human, const SkeletonPose& local, HumanPose& pose);
template<typename M = LaneXformMath>
void HandDoFToSkeletonRotations(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& local);
/// Unmapped finger bones leave their values as they were.
template<typename M = LaneXformMath>
void HandDoFFromSkeletonRotations(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& local, HandPose& pose);

/// Neck onto Head, UpperChest onto Chest by half, Chest onto Spine, shoulders onto the upper arms,
/// for each that is not mapped.
void HumanPoseFoldMissingBones(const Human& human, HumanPose& pose);

BlobFloat3 HumanBoneCenter(const Human& human, const SkeletonPose& global, int32_t bone);
/// The mass-weighted mean of the mapped bones' centres; the hips' position when the mapped bones
/// weigh nothing.
BlobFloat3 HumanCenterOfMass(const Human& human, const SkeletonPose& global);
/// The body's frame from the hips and shoulders relative to the human's reference rotation.
template<typename M = LaneXformMath>
BlobFloat4 HumanBodyOrientation(const Human& human, const SkeletonPose& global);
/// Goals 0, 1 (feet) and 2, 3 (hands).
template<typename M = LaneXformMath>
BlobFloat3 HumanGoalHintPosition(const Human& human, const SkeletonPose& global, int32_t goal);
float HumanGetFeetBottomHeight(const Human& human, bool left);
