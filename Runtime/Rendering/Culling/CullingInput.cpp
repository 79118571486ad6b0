/*
 * Tests a world box against the one shape, sphere or plane, that bounds a view's region.
 */
#include "Runtime/Rendering/Culling/CullingInput.h"

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Sphere.h"

bool CullingInput::IntersectsBounds(const AABB& bounds) const
{
    if (m_UseSphere != 0)
    {
        const Vector3f offset = bounds.m_Center - m_SphereCenter;
        // Comparing squares saves a square root, but m_SphereRadiusSquared must then agree with
        // m_SphereRadius, which the second test uses.
        if (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z < m_SphereRadiusSquared)
            return true;
        return IntersectSphereAABB(bounds, Sphere(m_SphereCenter, m_SphereRadius));
    }
    return IntersectAABBPlanes(bounds, &m_Plane, 1);
}
