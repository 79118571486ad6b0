#include "Runtime/Objects/Transform/TransformEulerAngles.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Transform/TransformPoseMath.h"

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// Beyond this the middle angle is within about 0.115 degrees of ±90 degrees.
constexpr float kGimbalLockSquaredSine = 0.99999595f;
} // namespace

Quaternionf TransformEulerToQuaternion(const Vector3f& degrees, RotationOrder order)
{
    return NormalizeTransformRotation(EulerToQuaternion(degrees * kDegreesToRadians, order));
}

Vector3f TransformQuaternionToEuler(const Quaternionf& rotation, RotationOrder order)
{
    if (uint32_t(order) >= uint32_t(kRotationOrderCount))
        return Vector3f::zero;
    const float x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
    // Per order: the element carrying the sine of the middle angle, the first- and last-applied axes.
    struct OrderAxes
    {
        float middleSine;
        int firstAxis;
        int lastAxis;
    };
    OrderAxes axes;
    switch (order)
    {
        case kOrderXYZ: axes = {2.0f * (x * z - w * y), 0, 2}; break;
        case kOrderXZY: axes = {2.0f * (x * y + w * z), 0, 1}; break;
        case kOrderYZX: axes = {2.0f * (x * y - w * z), 1, 0}; break;
        case kOrderYXZ: axes = {2.0f * (y * z + w * x), 1, 2}; break;
        case kOrderZYX: axes = {2.0f * (x * z + w * y), 2, 0}; break;
        case kOrderZXY:
        default: axes = {2.0f * (y * z - w * x), 2, 1}; break;
    }

    // The normal case is the math library's; only the locked case chooses differently.
    Vector3f radians = QuaternionToEuler(rotation, order);
    if (!(axes.middleSine * axes.middleSine < kGimbalLockSquaredSine))
    {
        const float along = axes.firstAxis == 0 ? x : (axes.firstAxis == 1 ? y : z);
        radians[axes.lastAxis] = 0.0f;
        radians[axes.firstAxis] = std::atan2(2.0f * along * w, w * w - along * along);
    }
    return radians * kRadiansToDegrees;
}
