/*
 * Implements a single segment with an optional rounding, and the skin rule that chains and
 * polygons share for their bounds. A radius up to b2DefaultContactOffset is mere skin, and only
 * the part above it is real thickness. The ray query follows that rule, while the overlap query
 * uses the full m_radius. The ghost points play no part in these queries.
 */
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"

#include <new>

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Shapes/ShapeGeometry.h"

namespace solver2d
{
float SkinnedBoundsRadius(float radius)
{
    // A radius equal to the offset is returned whole, while offset + 0.25 gives 0.25.
    return radius > b2DefaultContactOffset ? radius - b2DefaultContactOffset : radius;
}

b2EdgeShape::b2EdgeShape() : b2Shape(kShapeEdge, b2DefaultContactOffset) {}

void b2EdgeShape::Set(const b2Vec2& a, const b2Vec2& b)
{
    m_vertex1 = a;
    m_vertex2 = b;
    // The ghost positions keep their old values, so readers must check the flags first.
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

b2Shape* b2EdgeShape::Duplicate(SmallBlockPool* pool) const
{
    return new (pool->Allocate(sizeof(b2EdgeShape))) b2EdgeShape(*this);
}

bool b2EdgeShape::ContainsPoint(const b2Pose& pose, const b2Vec2& point) const
{
    return SegmentContainsPoint(Apply(pose, m_vertex1), Apply(pose, m_vertex2), m_radius, point);
}

bool b2EdgeShape::CastRay(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
    int32_t) const
{
    // With skin alone the edge is a thin line that can be hit from either side; beyond that it is
    // cast as a capsule without the skin.
    if (m_radius <= b2DefaultContactOffset)
        return CastRayTwoSidedSegment(result, request, pose, m_vertex1, m_vertex2);
    return CastRayCapsule(result, request, Apply(pose, m_vertex1), Apply(pose, m_vertex2),
        m_radius - b2DefaultContactOffset);
}

void b2EdgeShape::ComputeBounds(b2Bounds* bounds, const b2Pose& pose, int32_t, bool withRadius) const
{
    SegmentBounds(bounds, pose, m_vertex1, m_vertex2, withRadius ? GetBoundsRadius() : 0.0f);
}

void b2EdgeShape::ComputeMassProperties(b2MassProperties* massProperties, float) const
{
    massProperties->mass = 0.0f;
    // The midpoint is filled in although the mass is 0.
    massProperties->center = 0.5f * (m_vertex1 + m_vertex2);
    massProperties->I = 0.0f;
    massProperties->area = 0.0f;
}

float b2EdgeShape::GetBoundsRadius() const
{
    return SkinnedBoundsRadius(m_radius);
}
} // namespace solver2d
