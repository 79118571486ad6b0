#pragma once
// The capsule record of character and trigger queries. A pure value type: any thread.
#include "Runtime/Math/Vector3.h"

/// The segment from m_Start to m_End swept by m_Radius. Equal ends make it a sphere.
struct Capsule
{
    Vector3f m_Start;
    Vector3f m_End;
    float m_Radius = 0.0f;

    constexpr Capsule() = default;
    /// Builds the capsule from its two ends and its radius.
    constexpr Capsule(const Vector3f& start, const Vector3f& end, float radius) : m_Start(start), m_End(end), m_Radius(radius) {}
};
