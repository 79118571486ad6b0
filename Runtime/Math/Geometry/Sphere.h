#pragma once
// The sphere record of culling and light volumes. A pure value type: any thread.
#include "Runtime/Math/Vector3.h"

/// A sphere by its centre and radius: sixteen bytes (x, y, z, radius), 16-byte aligned so the
/// four-lane plane tests load it as one vector.
struct alignas(16) Sphere
{
    Vector3f m_Center;
    float m_Radius = 0.0f;

    constexpr Sphere() = default;
    /// Builds the sphere from its centre and radius.
    constexpr Sphere(const Vector3f& center, float radius) : m_Center(center), m_Radius(radius) {}
};

static_assert(sizeof(Sphere) == 16, "spheres are read as one four-float vector (x, y, z, radius)");
