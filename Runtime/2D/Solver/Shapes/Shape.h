#pragma once
// The geometry of a fixture in its body's coordinates. Every shape type answers the same seven
// questions through the virtual operations below (their order is fixed); a chain answers them per
// child segment, every other type has one child.
#include <cstdint>

#include "Runtime/2D/Solver/Common/SolverMath.h"

namespace solver2d
{
class SmallBlockPool;

enum b2ShapeType : int32_t
{
    kShapeCircle = 0,
    kShapeEdge = 1,
    kShapePolygon = 2,
    kShapeChain = 3,
    kShapeCapsule = 4,
    kShapeTypeCount = 5,
};

struct b2RayCastRequest
{
    b2Vec2 p1, p2;
    float maxFraction;
};

struct b2RayCastResult
{
    b2Vec2 normal;
    float fraction;
};

struct b2MassProperties
{
    float mass;
    b2Vec2 center;
    /// Rotational inertia about the body origin.
    float I;
    float area;
};

class b2Shape
{
public:
    virtual ~b2Shape() = default;
    /// A copy of this shape taken from the pool (return it with DestroyShape).
    virtual b2Shape* Duplicate(SmallBlockPool* pool) const = 0;
    virtual int32_t ChildCount() const = 0;
    virtual bool ContainsPoint(const b2Pose& pose, const b2Vec2& point) const = 0;
    virtual bool CastRay(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
        int32_t childIndex) const = 0;
    virtual void ComputeBounds(b2Bounds* bounds, const b2Pose& pose, int32_t childIndex, bool withRadius) const = 0;
    virtual void ComputeMassProperties(b2MassProperties* massProperties, float density) const = 0;
    virtual float GetBoundsRadius() const { return m_radius; }

    b2ShapeType m_type;
    float m_radius;

protected:
    b2Shape(b2ShapeType type, float radius) : m_type(type), m_radius(radius) {}
    b2Shape(const b2Shape&) = default;
    b2Shape& operator=(const b2Shape&) = default;
};

/// The size of the object behind a shape of the given type (the pool block it occupies).
int32_t ShapeObjectSize(b2ShapeType type);
/// Runs the shape's destructor and returns its block to the pool it was duplicated into.
void DestroyShape(b2Shape* shape, SmallBlockPool* pool);
} // namespace solver2d
