#pragma once
// Moving a hand's or foot's roll into its lower arm or leg: the end bone has no twist muscle, so a
// solver that gives it a rolled global rotation hands the roll to the middle bone, which keeps its
// direction, while the end bone keeps its global rotation. Also the end bone's rotation set from a
// wanted global one, and the middle swing straightening with caller-chosen limits. Only rotations
// are read and written; the global pose passed is scratch. Nothing here allocates; any thread.
// The operations templated on M run in the four-lane arithmetic unless M names the scalar form
// (ScalarXformMath), which gives the same bits and serves as the reference they are measured by.
#include <cstdint>

#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Math/XformMathForms.h"

struct Human;

/// At most `passes` passes (none when 0 or less), stopping when the end bone's twist is below
/// `tolerance` degrees or, from the third pass on, when it grows. The middle node must have a
/// parent node.
template<typename M = LaneXformMath>
void SkeletonLimbTransferEndTwist(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t middle,
    int32_t end, int32_t passes, float tolerance);
template<typename M = LaneXformMath>
void HumanLimbTransferEndTwist(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t middleBone,
    int32_t endBone, int32_t passes, float tolerance);
/// Limb 0–3 (left leg, right leg, left arm, right arm): the end bone takes the wanted global
/// rotation under its parent's rotation in `global`, then one transfer pass of 0.05 degree runs on
/// `scratch`.
template<typename M = LaneXformMath>
void HumanLimbSetEndRotation(const Human& human, const BlobFloat4& rotation, int32_t limb, SkeletonPose& local,
    const SkeletonPose& global, SkeletonPose& scratch);
template<typename M = LaneXformMath>
void HumanLimbStraightenMidSwingLimited(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t topBone,
    int32_t middleBone, int32_t passes, float tolerance);
