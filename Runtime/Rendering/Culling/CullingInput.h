#pragma once
// The region shadow-caster and light culling start from for one view: either a sphere around what
// the view's shadows can fall on, or one plane that bounds it. Camera culling fills it when it
// culls lights; culling jobs only read it. A value type: any thread.
#include <cstdint>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"

struct AABB;

struct CullingInput
{
    /// Non-zero: the sphere decides, else the plane.
    uint8_t m_UseSphere = 0;
    Vector3f m_SphereCenter;
    float m_SphereRadius = 0.0f;
    float m_SphereRadiusSquared = 0.0f;
    Plane m_Plane;

    /// Whether the world box can cast into or receive from the region: a box whose centre lies
    /// inside the sphere at once, else the sphere-box test; without a sphere, a box not wholly
    /// behind the plane.
    bool IntersectsBounds(const AABB& bounds) const;
};
