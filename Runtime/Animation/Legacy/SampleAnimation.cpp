/*
 * Poses a hierarchy from one clip at one moment. The time is wrapped once into the clip's range,
 * and every curve list is then walked with that same time: a curve without usable keys is passed
 * over, the others are bound by path from the root Transform, evaluated and written. A curve whose
 * target cannot be bound is skipped without stopping the rest. Float curves notify their own
 * target as they are written, while Transform changes are delivered once through the root at the
 * end.
 */
#include "Runtime/Animation/Legacy/SampleAnimation.h"

#include <cmath>

#include "Runtime/Animation/AnimationPlayables/WrapAnimationTime.h"
#include "Runtime/Animation/Binding/CurveBinding.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr const char* kNonLegacySampleError =
    "Non-Legacy animations cannot be sampled outside the Editor without an Animator. If you want to sample this clip "
    "outside the Editor, add an Animator Component to this GameObject";

// The key count is tested first because a curve without keys has no range worth asking for. A
// range with an infinite or NaN end also rules the curve out.
template<class Curve>
bool HasFiniteKeyRange(const Curve& curve)
{
    if (curve.GetKeyCount() == 0)
        return false;
    const std::pair<float, float> range = curve.GetRange();
    return std::isfinite(range.first) && std::isfinite(range.second);
}

// Returns null when the path or attribute does not bind below the root. The cast holds because the
// binding asks for the Transform type.
Transform* BindTransformCurve(TypeTreeCache& cache, Transform& root, const core::string& path, const char* attribute)
{
    CurveID id;
    id.path = path.c_str();
    id.type = Transform::GetClassTypeRecord();
    id.attribute = attribute;
    LegacyBoundCurve bound;
    if (!BindCurve(cache, id, bound, root))
        return nullptr;
    return static_cast<Transform*>(bound.targetObject);
}

// Interpolating quaternion keys by component does not keep unit length, so the result is scaled
// back. Halfway between q and -q the sum can cancel to zero, where the division would give no
// valid rotation; the identity stands in.
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (length < kSampledRotationMinLength)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return q / length;
}
} // namespace

void SampleAnimation(GameObject& gameObject, AnimationClip& clip, int wrapMode, float time, uint64_t extraSystems)
{
    float start = 0.0f;
    float stop = 0.0f;
    clip.GetRange(start, stop);
    // Wrapping happens here, ahead of all curves, so that they are read at one common time even
    // when their own key ranges differ.
    const float t = WrapAnimationTime(start, stop, wrapMode, time);
    Transform* root = gameObject.GetTransform();
    if (root == nullptr)
        return;
    if (!clip.IsLegacy())
        ReportLogEntry(kNonLegacySampleError, 0, "", 0, kLogModeError, gameObject.GetInstanceID());

    TypeTreeCache& cache = GetTypeTreeCache();
    for (const QuaternionCurve& curve : clip.GetRotationCurves())
    {
        if (!HasFiniteKeyRange(curve.curve))
            continue;
        if (Transform* target = BindTransformCurve(cache, *root, curve.path, "m_LocalRotation"))
            target->WriteLocalRotation(NormalizedOrIdentity(curve.curve.Evaluate(t)), extraSystems);
    }
    for (const Vector3Curve& curve : clip.GetEulerCurves())
    {
        if (!HasFiniteKeyRange(curve.curve))
            continue;
        if (Transform* target = BindTransformCurve(cache, *root, curve.path, "m_LocalRotation"))
        {
            // Euler keys are in degrees, so 90 becomes about 1.5708 before the conversion. The
            // rotation order comes from the curve itself, as the same three angles give different
            // rotations in different orders.
            const Vector3f degrees = curve.curve.EvaluateClamped(t);
            const Vector3f radians(degrees.x * kEulerCurveDegreesToRadians, degrees.y * kEulerCurveDegreesToRadians,
                degrees.z * kEulerCurveDegreesToRadians);
            target->WriteLocalRotation(EulerToQuaternion(radians, static_cast<RotationOrder>(curve.curve.m_RotationOrder)), extraSystems);
        }
    }
    for (const Vector3Curve& curve : clip.GetPositionCurves())
    {
        if (!HasFiniteKeyRange(curve.curve))
            continue;
        if (Transform* target = BindTransformCurve(cache, *root, curve.path, "m_LocalPosition"))
            target->WriteLocalPosition(curve.curve.EvaluateClamped(t), extraSystems);
    }
    for (const Vector3Curve& curve : clip.GetScaleCurves())
    {
        if (!HasFiniteKeyRange(curve.curve))
            continue;
        if (Transform* target = BindTransformCurve(cache, *root, curve.path, "m_LocalScale"))
            target->WriteLocalScale(curve.curve.EvaluateClamped(t), extraSystems);
    }
    // Unlike the curves above, a float curve names its own target type and attribute, so it goes
    // through the general binding and its value setter. A script ID of 0 means no script, and the
    // lookup is left out.
    for (const FloatCurve& curve : clip.GetFloatCurves())
    {
        if (!HasFiniteKeyRange(curve.curve))
            continue;
        CurveID id;
        id.path = curve.path.c_str();
        id.type = curve.classID;
        id.attribute = curve.attribute.c_str();
        id.script = curve.script != 0 ? FindObjectByInstanceID(curve.script, false) : nullptr;
        LegacyBoundCurve bound;
        if (!BindCurve(cache, id, bound, *root))
            continue;
        bound.SetFloatValue(curve.curve.EvaluateClamped(t));
        bound.NotifyWritten();
    }
    // Delivery waits until all curves are written, so a Transform with position, rotation and
    // scale curves is complete before its changes are passed on.
    root->DeliverPendingChanges();
}
