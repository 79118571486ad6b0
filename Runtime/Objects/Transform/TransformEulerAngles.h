#pragma once
// Euler angles of a transform's local rotation, in degrees. Unlike the general conversion of the
// math library, at gimbal lock the last-applied angle is 0 and the first-applied one carries the
// rest of the rotation, so the angles a transform reports at ±90 degrees keep the first axis.
// Pure functions, any thread.
#include "Runtime/Math/RotationOrder.h"

struct Quaternionf;
struct Vector3f;

/// The rotation of the angles (degrees) applied in `order`, normalised. `order` is 0 to 5.
Quaternionf TransformEulerToQuaternion(const Vector3f& degrees, RotationOrder order);
/// The angles (degrees) of `rotation` for `order`; (0, 0, 0) for an order outside 0 to 5.
Vector3f TransformQuaternionToEuler(const Quaternionf& rotation, RotationOrder order);
