#pragma once
// Values and generic poses from a sampled clip: a value array filled from one float per clip curve
// through the clip's value bindings (positions and scales from three curves, quaternions from four,
// normalised, or from three Euler angles in degrees, floats from one, ints through the int table),
// the start, stop and reference values of a muscle clip's value deltas, and a skeleton's local pose
// from a value array. No allocation, any thread, one output at a time.
#include <cstdint>

#include "Runtime/Animation/Blobs/Xform.h"
#include "Runtime/Animation/Values/ClipValueBindings.h"
#include "Runtime/Animation/Values/ValueArray.h"

struct ClipMuscleConstant;
struct Skeleton;
struct SkeletonPose;

/// The quaternion of Euler angles in degrees, applied in the given order (0: x, then y, then z;
/// 1-5 the other orders; another code reads as 0); not normalised.
BlobFloat4 EulerDegreesToQuaternion(float x, float y, float z, int32_t order);

/// Fills `output` and `outputMask` from the curve output: bound values from their curves (mask 1),
/// unbound ones the defaults (mask `defaultMask`). With a write mask, positions, quaternions,
/// scales and floats whose byte is 0 keep their value and mask byte; ints are written regardless.
/// An int curve value v selects entry trunc(v) of the table (its bytes `intTableBytes`, entries
/// `intStride` bytes apart), clamped into the table; NaN selects entry 0, an empty table the default.
void ValueArrayFromCurveOutput(const ValueArray& defaults, const float* curves, const ClipValueBindings& bindings,
    uint32_t intStride, uint32_t intTableBytes, ValueArray& output, ValueArrayMask& outputMask, uint8_t defaultMask,
    const ValueArrayMask* writeMask);
/// The float part alone.
void ValueArrayFloatsFromCurveOutput(const ValueArray& defaults, const float* curves, const ClipValueBindings& bindings,
    ValueArray& output, ValueArrayMask& outputMask, uint8_t defaultMask, const ValueArrayMask* writeMask);

/// The clip's start, stop and reference (or start) values of every bound position, quaternion,
/// scale and float the write mask selects.
void ValueArrayFromValueDelta(const ClipMuscleConstant& constant, const ClipValueBindings& bindings,
    const ValueArrayMask& writeMask, ValueArray& start, ValueArray& stop, ValueArray& reference);
void ValueArrayFloatsFromValueDelta(const ClipMuscleConstant& constant, const ClipValueBindings& bindings,
    const ValueArrayMask& writeMask, ValueArray& start, ValueArray& stop, ValueArray& reference);

/// A node's value indices; 0xFFFFFFFF for none.
struct SkeletonNodeBinding
{
    uint32_t m_Position = 0xFFFFFFFFu;
    uint32_t m_Quaternion = 0xFFFFFFFFu;
    uint32_t m_Scale = 0xFFFFFFFFu;
};
static_assert(sizeof(SkeletonNodeBinding) == 12, "three indices");

/// One bound transform's three values (an index of −1 skips its part) from the sampled curves:
/// bound parts from their curves with mask byte 1 (a quaternion of length 0 as the identity, Euler
/// angles in their rotation order), unbound parts the defaults with `defaultMask`.
void SetTransformValuesFromCurves(int32_t position, int32_t rotation, int32_t scale, const ValueArray& defaults,
    const float* curves, const ClipValueBindings& bindings, ValueArray& output, ValueArrayMask& outputMask,
    uint8_t defaultMask);
/// One bound transform's values at the clip's start and stop and in its reference pose (the start
/// when the clip has none); parts not bound, or not selected by the mask, give the identity.
void GetClipTransformStartStop(const ClipMuscleConstant& constant, const ClipValueBindings& bindings,
    const ValueArrayMask& mask, int32_t position, int32_t rotation, int32_t scale, Xform& start, Xform& stop,
    Xform& reference);

/// Nodes `firstNode` on of `output` from the values their bindings name, the default pose's where
/// they name none (or a value past its array); nodes whose skip entry is not −1 are left alone.
void SkeletonPoseFromValueArray(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const SkeletonNodeBinding* bindings, SkeletonPose& output, const int32_t* skip, uint32_t firstNode);

/// The chain from `node` up to `stop` (which is not written) of `output`, ancestors first: each
/// node's row is `bindings[map[node]]`, unbound parts from the default pose's xform `map[node]`.
void SkeletonPoseFromValuesChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const SkeletonNodeBinding* bindings, const int32_t* map, SkeletonPose& output, int32_t node, int32_t stop);
/// Every node's t, q and s into the values its row binds (one row per node; unbound parts skipped).
void SkeletonPoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonNodeBinding* bindings,
    ValueArray& values);
/// The same copy under the name the curve binding code knows it by.
inline void CopyPoseToValueArray(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonNodeBinding* bindings,
    ValueArray& values)
{
    SkeletonPoseToValues(skeleton, pose, bindings, values);
}
/// The chain from `node` up to `stop` (not written), rows through `map`.
void SkeletonPoseToValuesChain(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonNodeBinding* bindings,
    const int32_t* map, ValueArray& values, int32_t node, int32_t stop);
