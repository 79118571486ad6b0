#pragma once
// The one-limb building blocks of the humanoid solvers, on a top (upper arm or leg), a middle
// (lower arm or leg) and an end node (hand or foot) of one skeleton: a two-bone reach towards a
// target, a straight reach, a hint that turns the bend towards a point, a stretch of the lower
// bones near full reach, a weighted aim about a pivot, and the move of the middle joint's
// sideways swing into the top bone's roll. Each starts from a global pose that is current for
// its nodes and leaves its result in the local pose; the caller recomputes the globals it needs
// afterwards. Weights are compared strictly, so NaN switches a step off; every loop has a fixed
// bound. Nothing here allocates; any thread.
// The operations templated on M run in the four-lane arithmetic unless M names the scalar form
// (ScalarXformMath), which gives the same bits and serves as the reference they are measured by.
#include <cstdint>

#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Math/XformMathForms.h"

struct Human;

/// Bends the middle joint so the end lies at the target's distance from the top, then turns the
/// top bone at the target. Weight 0 leaves both local rotations; a target beyond reach
/// straightens the limb.
template<typename M = LaneXformMath>
void LimbSolveTwoBone(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const BlobFloat4& target,
    SkeletonPose& local, float weight, SkeletonPose& global);
/// Opens middle and end by how far the target lies (as a share of the three bone lengths) and
/// turns the top bone so the end bone's end points at it. A weight of 0 or less changes nothing.
template<typename M = LaneXformMath>
void LimbSolveReach(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const BlobFloat4& target,
    SkeletonPose& local, float weight, SkeletonPose& global);
/// Turns the top bone about the top-to-end line so the bend points at the hint. A bend of at most
/// threshold × limb length is left alone; up to twice that the weight ramps up linearly.
template<typename M = LaneXformMath>
void LimbApplyHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const BlobFloat4& hint,
    SkeletonPose& local, float weight, float threshold, SkeletonPose& global);
/// Lengthens the middle and end translations (up to 1 + f) as the target passes 1 − f of the
/// limb's length; f is the stretch amount's first lane.
template<typename M = LaneXformMath>
void LimbStretch(int32_t top, int32_t middle, int32_t end, const BlobFloat4& target, const BlobFloat4& stretch,
    SkeletonPose& local, const SkeletonPose& global);
/// The rotation about `pivot` that brings `point`, offset along `direction` (turned by `rotation`)
/// by its distance to the target, onto the target, scaled per axis by the weight's lanes.
template<typename M = LaneXformMath>
BlobFloat4 PivotAimRotation(const BlobFloat4& pivot, const BlobFloat4& point, const BlobFloat4& rotation,
    const BlobFloat4& direction, const BlobFloat4& target, const BlobFloat4& weight);

/// Moves the middle node's sideways (y) swing into the top node's roll while the middle node keeps
/// its global rotation, in at most `passes` passes, stopping below `tolerance` degrees or when the
/// swing grows again below 10 × `tolerance`. Overwrites the top's parent's global rotation with the
/// identity. Nothing for a middle node without axes.
template<typename M = LaneXformMath>
void LimbStraightenMidSwing(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t top,
    int32_t middle, int32_t passes, float tolerance);
/// The same on human bones (mapped through m_HumanBoneIndex) with 10 passes and 0.1 degree.
template<typename M = LaneXformMath>
void HumanLimbStraightenMidSwing(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t topBone,
    int32_t middleBone);

/// Sign-aligned blend from p towards q by w: normalise(p + w·(±q − p)).
template<typename M = LaneXformMath>
BlobFloat4 QuaternionBlendAligned(const BlobFloat4& p, const BlobFloat4& q, float w);
/// The middle node's sideways swing in degrees (the type-1 decomposition's y tangent, signed).
template<typename M = LaneXformMath>
float LimbMidSwingDegrees(const SkeletonAxes& axes, const BlobFloat4& localQ);
