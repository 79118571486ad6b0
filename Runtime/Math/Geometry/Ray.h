#pragma once
// The ray record of picking, light and ray-cast queries. A pure value type: any thread.
#include "Runtime/Math/Vector3.h"

/// A half-line origin + t * direction. The sphere tests expect a unit direction; the box, plane and
/// triangle tests accept any length and measure t in units of the direction's length.
struct Ray
{
    Vector3f m_Origin;
    Vector3f m_Direction;

    constexpr Ray() = default;
    /// Builds the ray from its origin and direction as given (not normalised).
    constexpr Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}

    /// origin + t * direction.
    constexpr Vector3f GetPoint(float t) const { return m_Origin + m_Direction * t; }
};
