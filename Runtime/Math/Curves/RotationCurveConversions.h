#pragma once
// Conversions between vector curves and float curves, between quaternion curves and Euler-angle
// curves (three float curves of degrees, in the x curve's m_RotationOrder), and the sign clean-up
// of quaternion curves. Every function works on the curves it is given and keeps no state; any
// thread, one writer per curve.
#include "Runtime/Math/Curves/AnimationCurve.h"

/// Splits a quaternion curve into its x, y, z and w curves (keys, wrap codes, rotation order).
void QuaternionCurveToFloatCurves(const AnimationCurveQuaternion& curve, AnimationCurveFloat (&out)[4]);
/// Splits a vector curve into its x, y and z curves (keys, wrap codes, rotation order).
void Vector3CurveToFloatCurves(const AnimationCurveVector3& curve, AnimationCurveFloat (&out)[3]);
/// Euler angles in degrees with converted slopes, in the curve's rotation order; the outputs keep
/// their own rotation order. Needs at least two keys (fewer leaves the outputs unchanged).
void QuaternionCurveToEulerCurves(const AnimationCurveQuaternion& curve, AnimationCurveFloat (&out)[3]);
/// The rotation of the three angle curves (degrees) at `time`, in x's rotation order.
Quaternionf EvaluateEulerCurves(const AnimationCurveFloat& x, const AnimationCurveFloat& y, const AnimationCurveFloat& z, float time);
/// Builds a quaternion curve with a key at every distinct key time of the three angle curves.
void EulerCurvesToQuaternionCurve(const AnimationCurveFloat& x, const AnimationCurveFloat& y, const AnimationCurveFloat& z,
                                  AnimationCurveQuaternion& out);
/// Negates every key (slopes included) that lies in the other hemisphere from its predecessor;
/// key 0 is compared with the last key.
void EnsureQuaternionContinuity(AnimationCurveQuaternion& curve);
/// Flips the key values as EnsureQuaternionContinuity does, then recomputes every smooth slope.
void EnsureQuaternionContinuityAndRecalculateSlopes(AnimationCurveQuaternion& curve);
