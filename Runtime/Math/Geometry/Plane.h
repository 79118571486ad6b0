#pragma once
// The plane record of culling and clipping. A pure value type: any thread.
#include "Runtime/Math/Vector3.h"

/// A plane n . p + d = 0; the positive side (n . p + d > 0) is inside. Sixteen bytes, so an array
/// of planes is an array of four-float records (normal x, y, z, distance).
struct Plane
{
    Vector3f m_Normal;
    float m_Distance = 0.0f;

    constexpr Plane() = default;
    /// Builds the plane from its normal and distance as given (not normalised).
    constexpr Plane(const Vector3f& inNormal, float inDistance) : m_Normal(inNormal), m_Distance(inDistance) {}
    /// Builds the plane (a, b, c, d) as given (not normalised).
    constexpr Plane(float a, float b, float c, float d) : m_Normal(a, b, c), m_Distance(d) {}

    /// Signed distance n . p + d; positive inside (for a unit normal, in world units).
    constexpr float GetDistanceToPoint(const Vector3f& p) const { return Dot(m_Normal, p) + m_Distance; }
    /// Multiplies all four components by 1 / |normal|. A zero normal gives non-finite values.
    void NormalizeUnsafe();
};

static_assert(sizeof(Plane) == 16, "planes are read as arrays of four-float records");
