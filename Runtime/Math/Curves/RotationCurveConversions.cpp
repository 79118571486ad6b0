#include "Runtime/Math/Curves/RotationCurveConversions.h"

#include <bit>
#include <cmath>
#include <initializer_list>  // the three angle curves walked in one loop

namespace
{
// The degree and radian factors whose exact float values the stored Euler curves were made with:
// one unit in the last place below 180/π and one above π/180.
const float kRotationCurveRadToDeg = std::bit_cast<float>(0x42652EE0u);
const float kRotationCurveDegToRad = std::bit_cast<float>(0x3C8EFA36u);

// Gives each output curve the source's key count, wrap codes (through the script codes, which
// keep every code) and, when asked, rotation order; the keys are left for the caller to fill.
template<typename Source, int N>
void RotationCurvePrepareOutputs(const Source& source, AnimationCurveFloat (&out)[N], bool copyRotationOrder)
{
    for (AnimationCurveFloat& curve : out)
    {
        curve.GetKeys().resize_uninitialized(source.GetKeys().size());
        curve.SetPreInfinity(source.GetPreInfinity());
        curve.SetPostInfinity(source.GetPostInfinity());
        curve.InvalidateCache();
        if (copyRotationOrder)
            curve.m_RotationOrder = source.m_RotationOrder;
    }
}

template<typename T, int N>
void RotationCurveSplitComponents(const AnimationCurve<T>& curve, AnimationCurveFloat (&out)[N])
{
    static_assert(N == CurveValueTraits<T>::ComponentCount, "one float curve per component");
    RotationCurvePrepareOutputs(curve, out, true);
    const int n = curve.GetKeyCount();
    for (int i = 0; i < n; ++i)
    {
        const Keyframe<T>& key = curve.GetKey(i);
        for (int c = 0; c < N; ++c)
        {
            out[c].GetKeys()[i] = Keyframe<float>(key.time, CurveValueTraits<T>::Component(key.value, c),
                                                  CurveValueTraits<T>::Component(key.inSlope, c),
                                                  CurveValueTraits<T>::Component(key.outSlope, c));
        }
    }
}

// An angle difference brought into [−180, 180).
float RotationCurveWrapDegrees(float difference)
{
    return difference - 360.0f * std::floor((difference + 180.0f) / 360.0f);
}

Vector3f RotationCurveEulerDegrees(const Quaternionf& q, RotationOrder order)
{
    return QuaternionToEuler(NormalizeSafe(q), order) * kRotationCurveRadToDeg;
}

// The slope that carries an angle to its control-point angle over a third of the time step; two
// keys at one time have no slope between them.
float RotationCurveEulerSlope(float controlAngle, float keyAngle, float timeStep)
{
    return timeStep != 0.0f ? RotationCurveWrapDegrees(controlAngle - keyAngle) * 3.0f / timeStep : 0.0f;
}

// Negates every key lying in the other hemisphere from the key before it (key 0 from the last).
void RotationCurveFlipHemispheres(AnimationCurveQuaternion& curve, bool flipSlopes)
{
    if (!curve.HasFiniteRange())
        return;
    AnimationCurveQuaternion::KeyArray& keys = curve.GetKeys();
    Quaternionf previous = keys.back().value;
    for (Keyframe<Quaternionf>& key : keys)
    {
        if (Dot(previous, key.value) < 0.0f)
        {
            key.value = -key.value;
            if (flipSlopes)
            {
                key.inSlope = -key.inSlope;
                key.outSlope = -key.outSlope;
            }
        }
        previous = key.value;
    }
    curve.InvalidateCache();
}
} // namespace

void QuaternionCurveToFloatCurves(const AnimationCurveQuaternion& curve, AnimationCurveFloat (&out)[4])
{
    RotationCurveSplitComponents(curve, out);
}

void Vector3CurveToFloatCurves(const AnimationCurveVector3& curve, AnimationCurveFloat (&out)[3])
{
    RotationCurveSplitComponents(curve, out);
}

void QuaternionCurveToEulerCurves(const AnimationCurveQuaternion& curve, AnimationCurveFloat (&out)[3])
{
    const int n = curve.GetKeyCount();
    if (n < 2)
        return;
    const auto order = static_cast<RotationOrder>(curve.m_RotationOrder);
    RotationCurvePrepareOutputs(curve, out, false);
    for (int i = 0; i < n; ++i)
    {
        const Keyframe<Quaternionf>& key = curve.GetKey(i);
        const float dtIn = i > 0 ? key.time - curve.GetKey(i - 1).time : curve.GetKey(1).time - key.time;
        const float dtOut = i < n - 1 ? curve.GetKey(i + 1).time - key.time : key.time - curve.GetKey(i - 1).time;
        // The Hermite control rotations a third of a step away along each slope.
        const Quaternionf before = key.value + key.inSlope * dtIn / 3.0f;
        const Quaternionf after = key.value + key.outSlope * dtOut / 3.0f;
        const Vector3f angles = RotationCurveEulerDegrees(key.value, order);
        const Vector3f anglesBefore = RotationCurveEulerDegrees(before, order);
        const Vector3f anglesAfter = RotationCurveEulerDegrees(after, order);
        for (int axis = 0; axis < 3; ++axis)
        {
            out[axis].GetKeys()[i] = Keyframe<float>(key.time, angles[axis],
                                                     RotationCurveEulerSlope(anglesBefore[axis], angles[axis], dtIn),
                                                     RotationCurveEulerSlope(anglesAfter[axis], angles[axis], dtOut));
        }
    }
}

Quaternionf EvaluateEulerCurves(const AnimationCurveFloat& x, const AnimationCurveFloat& y, const AnimationCurveFloat& z, float time)
{
    const Vector3f angles(x.Evaluate(time), y.Evaluate(time), z.Evaluate(time));
    return EulerToQuaternion(angles * kRotationCurveDegToRad, static_cast<RotationOrder>(x.m_RotationOrder));
}

void EulerCurvesToQuaternionCurve(const AnimationCurveFloat& x, const AnimationCurveFloat& y, const AnimationCurveFloat& z,
                                  AnimationCurveQuaternion& out)
{
    // One key per distinct key time of the three curves (AddKey refuses a time it already has).
    const Quaternionf zero = CurveValueTraits<Quaternionf>::Zero();
    for (const AnimationCurveFloat* angles : {&x, &y, &z})
    {
        for (const Keyframe<float>& key : angles->GetKeys())
            out.AddKey(Keyframe<Quaternionf>(key.time, zero));
    }

    AnimationCurveQuaternion::KeyArray& keys = out.GetKeys();
    for (Keyframe<Quaternionf>& key : keys)
        key.value = EvaluateEulerCurves(x, y, z, key.time);

    // Slopes from rotations a thousandth of each segment inside its ends.
    for (size_t i = 0; i + 1 < keys.size(); ++i)
    {
        Keyframe<Quaternionf>& left = keys[i];
        Keyframe<Quaternionf>& right = keys[i + 1];
        const float dt = right.time - left.time;
        const Quaternionf nearLeft = EvaluateEulerCurves(x, y, z, 0.999f * left.time + 0.001f * right.time);
        const Quaternionf nearRight = EvaluateEulerCurves(x, y, z, 0.001f * left.time + 0.999f * right.time);
        left.outSlope = (nearLeft - left.value) * 1000.0f / dt;
        right.inSlope = (right.value - nearRight) * 1000.0f / dt;
    }

    out.SetPreInfinity(x.GetPreInfinity());
    out.SetPostInfinity(x.GetPostInfinity());
    out.InvalidateCache();
    EnsureQuaternionContinuity(out);
}

void EnsureQuaternionContinuity(AnimationCurveQuaternion& curve)
{
    RotationCurveFlipHemispheres(curve, true);
}

void EnsureQuaternionContinuityAndRecalculateSlopes(AnimationCurveQuaternion& curve)
{
    RotationCurveFlipHemispheres(curve, false);
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        curve.ComputeSmoothSlope(i);
}
