/*
 * Places a capsule's two end centres in shape space and answers overlap, ray, bounds and mass
 * queries from them. The setters all end in Set, which stores the values the queries read. Overlap
 * and ray queries move the centres into world space before calling the shared segment helpers,
 * while the bounds query hands over the pose itself. No contact offset is taken off here: m_radius
 * counts in full.
 */
#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"

#include <new>

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Shapes/ShapeGeometry.h"

namespace solver2d
{
b2CapsuleShape::b2CapsuleShape() : b2Shape(kShapeCapsule, b2DefaultContactOffset) {}

void b2CapsuleShape::Set(const b2Vec2& center1, const b2Vec2& center2, float radius)
{
    m_center1 = center1;
    m_center2 = center2;
    m_radius = radius;
}

void b2CapsuleShape::SetVertical(float radius, float length)
{
    Set({0.0f, -0.5f * length}, {0.0f, 0.5f * length}, radius);
}

void b2CapsuleShape::SetVertical(float radius, float length, const b2Vec2& centre, float angle)
{
    // This pose lies in shape space and is baked into the centres. With length 2, centre (1, 0)
    // and angle 0 they become (1, -1) and (1, 1).
    b2Pose pose = {centre, b2Rotation::FromAngle(angle)};
    Set(Apply(pose, {0.0f, -0.5f * length}), Apply(pose, {0.0f, 0.5f * length}), radius);
}

void b2CapsuleShape::SetHorizontal(float radius, float length)
{
    Set({-0.5f * length, 0.0f}, {0.5f * length, 0.0f}, radius);
}

void b2CapsuleShape::SetHorizontal(float radius, float length, const b2Vec2& centre, float angle)
{
    b2Pose pose = {centre, b2Rotation::FromAngle(angle)};
    Set(Apply(pose, {-0.5f * length, 0.0f}), Apply(pose, {0.5f * length, 0.0f}), radius);
}

b2Shape* b2CapsuleShape::Duplicate(SmallBlockPool* pool) const
{
    return new (pool->Allocate(sizeof(b2CapsuleShape))) b2CapsuleShape(*this);
}

bool b2CapsuleShape::ContainsPoint(const b2Pose& pose, const b2Vec2& point) const
{
    return SegmentContainsPoint(Apply(pose, m_center1), Apply(pose, m_center2), m_radius, point);
}

bool b2CapsuleShape::CastRay(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
    int32_t) const
{
    return CastRayCapsule(result, request, Apply(pose, m_center1), Apply(pose, m_center2), m_radius);
}

void b2CapsuleShape::ComputeBounds(b2Bounds* bounds, const b2Pose& pose, int32_t, bool) const
{
    // The radius belongs to the solid, so it goes into the bounds even when the caller asks for
    // bounds without it.
    SegmentBounds(bounds, pose, m_center1, m_center2, m_radius);
}

void b2CapsuleShape::ComputeMassProperties(b2MassProperties* massProperties, float density) const
{
    float r = m_radius;
    float length = Distance(m_center1, m_center2);
    // The area is the rectangle between the centres plus two half discs that make one whole disc:
    // radius 1 and length 2 give 4 + pi.
    float rectangleArea = 2.0f * r * length;
    float discArea = kSolverPi * r * r;
    massProperties->area = rectangleArea + discArea;
    massProperties->mass = density * massProperties->area;
    massProperties->center = 0.5f * (m_center1 + m_center2);
    float rr = r * r;
    float ll = length * length;
    massProperties->I = (density * rectangleArea) * (rr + ll) / 12.0f
        + (density * discArea) * (0.5f * rr + 0.25f * ll)
        + massProperties->mass * Dot(massProperties->center, massProperties->center);
}
} // namespace solver2d
