#pragma once
// The per-level steps that every pose walk of a TransformHierarchy is made of: one level's
// forward and inverse transformation of points and rotations, and the rules for degenerate
// values (a near-zero scale component inverts to 0, a near-zero rotation normalises to the
// identity). Pure functions, any thread.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

/// 0 for a component whose magnitude is below 1e-9, else its reciprocal.
inline float SafeScaleReciprocal(float component)
{
    return std::fabs(component) < 1e-9f ? 0.0f : 1.0f / component;
}

inline Vector3f SafeScaleReciprocal(const Vector3f& scale)
{
    return Vector3f(SafeScaleReciprocal(scale.x), SafeScaleReciprocal(scale.y), SafeScaleReciprocal(scale.z));
}

/// Divides by the length; a quaternion whose squared length is not above 1e-30 becomes the identity.
inline Quaternionf NormalizeTransformRotation(const Quaternionf& rotation)
{
    const float squared = SqrMagnitude(rotation);
    if (!(squared > 1e-30f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return rotation / std::sqrt(squared);
}

/// The sign bit of a float (so -0.0 counts as negative).
inline uint32_t ScaleSignBit(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits >> 31;
}

/// A rotation seen through a mirroring scale: each vector component flips when the two other
/// scale components have different signs. Applying it twice gives the rotation back.
inline Quaternionf MirrorRotationByScale(const Quaternionf& rotation, const Vector3f& scale)
{
    const uint32_t sx = ScaleSignBit(scale.x), sy = ScaleSignBit(scale.y), sz = ScaleSignBit(scale.z);
    return Quaternionf((sy ^ sz) ? -rotation.x : rotation.x, (sx ^ sz) ? -rotation.y : rotation.y,
        (sx ^ sy) ? -rotation.z : rotation.z, rotation.w);
}

/// One level's local-to-parent transformation of a point: R(q) · (s ∘ p) + t.
inline Vector3f TransformPointByLevel(const Vector3f& point, const Vector3f& position, const Quaternionf& rotation,
    const Vector3f& scale)
{
    return RotateVectorByQuat(rotation, Scale(scale, point)) + position;
}

/// One level's parent-to-local transformation of a point: safe reciprocal(s) ∘ (R(q)ᵀ · (p - t)).
inline Vector3f InverseTransformPointByLevel(const Vector3f& point, const Vector3f& position,
    const Quaternionf& rotation, const Vector3f& scale)
{
    return Scale(SafeScaleReciprocal(scale), RotateVectorByQuat(Conjugate(rotation), point - position));
}

/// One level's parent-to-local transformation of a rotation: mirror(conj(q) ⊗ r).
inline Quaternionf InverseTransformRotationByLevel(const Quaternionf& worldRotation, const Quaternionf& rotation,
    const Vector3f& scale)
{
    return MirrorRotationByScale(Conjugate(rotation) * worldRotation, scale);
}

/// True when a float comparison finds any of x, y, z different (NaN always differs, -0 equals 0).
inline bool Vector3Differs(const Vector3f& a, const Vector3f& b)
{
    return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z);
}

inline bool RotationDiffers(const Quaternionf& a, const Quaternionf& b)
{
    return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z) || !(a.w == b.w);
}
