#pragma once
// How a humanoid bone's muscle values become its local rotation and back, through the node's axes
// record: limits scale a value into an angle, the signs flip axes, the type chooses how the three
// angles combine, and m_PreQ / m_PostQ carry the result between the axes' frame and the node's
// local space. Also the set-up of an axes record from a bone description and a global pose, a
// bone's end point and the re-alignment of a bone's direction. Sines, cosines and arc tangents are
// the polynomial ones of the evaluation core. Nothing here allocates; any thread.
// The operations templated on M run in the four-lane arithmetic unless M names the scalar form
// (ScalarXformMath), which gives the same bits and serves as the reference they are measured by.
#include <cstdint>

#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Math/XformMathForms.h"

/// Per lane, a muscle value scaled into an angle by the limits (a minimum above 0 or a maximum
/// below 0 passes the value through; a limit of 0 gives 0), and back.
BlobFloat4 AxesValuesToAngles(const SkeletonLimit& limit, const BlobFloat4& values);
BlobFloat4 AxesAnglesToValues(const SkeletonLimit& limit, const BlobFloat4& angles);

/// The rotation r of the axes' own frame for three muscle values (before m_PreQ and m_PostQ).
template<typename M = LaneXformMath>
BlobFloat4 AxesRotationFromValues(const SkeletonAxes& axes, const BlobFloat4& values);
/// The node-local rotation normalise(m_PreQ ⊗ r ⊗ conj(m_PostQ)) for three muscle values.
template<typename M = LaneXformMath>
BlobFloat4 AxesLocalRotationFromValues(const SkeletonAxes& axes, const BlobFloat4& values);
/// The inverse: the muscle values of a node-local rotation (fourth lane 0).
template<typename M = LaneXformMath>
BlobFloat4 AxesValuesFromLocalRotation(const SkeletonAxes& axes, const BlobFloat4& q);

/// The node's axes record, null when it has none.
const SkeletonAxes* SkeletonNodeAxes(const Skeleton& skeleton, int32_t node);
/// The tangents (tx, ty, tz) of a node-local rotation taken apart as a swing about y and z after a
/// twist about x in the axes' frame (the type-1 decomposition, before the signs).
template<typename M = LaneXformMath>
BlobFloat4 AxesTwistSwingTangents(const SkeletonAxes& axes, const BlobFloat4& q);

/// Writes the node's local rotation; a node without axes gets normalise(v.x, v.y, v.z, 1).
template<typename M = LaneXformMath>
Xform& SkeletonNodeRotationFromDoF(const Skeleton& skeleton, SkeletonPose& pose, const BlobFloat4& values, int32_t node);
/// The muscle values of the node's local rotation; a node without axes gives (q.x, q.y, q.z) / q.w
/// with fourth lane 1.
template<typename M = LaneXformMath>
BlobFloat4 SkeletonNodeDoFFromRotation(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node);

/// The angles (x, y, z) in radians of q = qz ⊗ qy ⊗ qx; near gimbal lock z is 0.
BlobFloat4 QuaternionToEulerXYZ(const BlobFloat4& q);
/// qz ⊗ qy ⊗ qx by the angles (radians) in x, y, z.
template<typename M = LaneXformMath>
BlobFloat4 QuaternionFromEulerXYZ(const BlobFloat4& angles);

/// Fills the node's axes from a description and the global pose; `child` −1 for none. The
/// description's selector: 0 keeps the frame found from the child; 1, 2, 3 choose +x, +y, +z;
/// −1, −2 choose −x, −y; anything else −z. With
/// `sameSide` clear the description is mirrored (signs × (−1, 1, −1), pre-rotation w negated).
/// Nothing for a node without axes.
template<typename M = LaneXformMath>
void SkeletonSetupAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const AxesDescription& description, int32_t node,
    int32_t child, bool sameSide, float scale);

/// The global position of the bone's end: its axes' x direction × m_Length × the xform's scale,
/// rotated and placed by the node's global xform (length 1 and no post-rotation without axes).
template<typename M = LaneXformMath>
BlobFloat4 SkeletonNodeEndPosition(const Skeleton& skeleton, int32_t node, const SkeletonPose& globalPose);

/// Turns `q` so that the bone points where it points under `reference`, keeping its own roll.
/// Nothing for a node without axes.
template<typename M = LaneXformMath>
void SkeletonAlignBoneAxis(const Skeleton& skeleton, const BlobFloat4& reference, BlobFloat4& q, int32_t node);
template<typename M = LaneXformMath>
void SkeletonPoseAlignBoneAxis(const Skeleton& skeleton, const SkeletonPose& reference, SkeletonPose& pose, int32_t node);

/// Small vector helpers the solvers share (first three lanes; the fourth is 0).
BlobFloat4 Cross3(const BlobFloat4& a, const BlobFloat4& b);
float Dot3(const BlobFloat4& a, const BlobFloat4& b);
float Length3(const BlobFloat4& a);
/// The x axis of a rotation (its matrix's first column).
BlobFloat4 QuaternionXAxis(const BlobFloat4& q);
/// The shortest-arc rotation from b to a, unnormalised: (b × a, b·a + |b|·|a|).
BlobFloat4 ShortestArcUnnormalized(const BlobFloat4& from, const BlobFloat4& to);
/// Angle in radians of atan2(y, x) from the polynomial arc tangent.
float FastAtan2(float y, float x);

/// Per lane 2·atan of the rotation's tangents q.xyz / q.w (1e-6 in place of a smaller |w|).
BlobFloat4 QuaternionToAngles(const BlobFloat4& q);
/// The inverse: normalise(tan(a/2) per lane, 1), each angle wrapped into −π .. π and its half kept
/// short of π/2.
template<typename M = LaneXformMath>
BlobFloat4 QuaternionFromAngles(const BlobFloat4& angles);
