/*
 * Declares a disc that keeps just a centre of its own and takes its radius from the base class.
 */
#pragma once
#include "Runtime/2D/Solver/Shapes/Shape.h"

namespace solver2d
{
/// A disc of radius m_radius around m_p.
class b2CircleShape final : public b2Shape
{
public:
    // Passes 0 where the other shapes pass the contact offset: a disc has no skin, and its radius
    // is set separately.
    b2CircleShape() : b2Shape(kShapeCircle, 0.0f) {}

    b2Shape* Duplicate(SmallBlockPool* pool) const override;
    int32_t ChildCount() const override { return 1; }
    bool ContainsPoint(const b2Pose& pose, const b2Vec2& point) const override;
    bool CastRay(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
        int32_t childIndex) const override;
    void ComputeBounds(b2Bounds* bounds, const b2Pose& pose, int32_t childIndex, bool withRadius) const override;
    void ComputeMassProperties(b2MassProperties* massProperties, float density) const override;

    b2Vec2 m_p = {0.0f, 0.0f};
};
} // namespace solver2d
