/*
 * Declares a capsule described by two centres and a radius. The centres are in shape space, and
 * the queries take a pose that places them in the world. The class adds only plain values to its
 * base, so Duplicate can use the implicit copy constructor.
 */
#pragma once
#include "Runtime/2D/Solver/Shapes/Shape.h"

namespace solver2d
{
/// A segment (m_center1, m_center2) rounded by m_radius.
class b2CapsuleShape final : public b2Shape
{
public:
    b2CapsuleShape();

    // Equal centres are accepted and leave a plain disc, since the straight part then has length
    // 0.
    void Set(const b2Vec2& center1, const b2Vec2& center2, float radius);
    /// Centres (0, -length/2) and (0, length/2).
    void SetVertical(float radius, float length);
    void SetVertical(float radius, float length, const b2Vec2& centre, float angle);
    /// Centres (-length/2, 0) and (length/2, 0).
    void SetHorizontal(float radius, float length);
    // Turns the capsule by angle (radians) about its middle, which ends up at centre.
    void SetHorizontal(float radius, float length, const b2Vec2& centre, float angle);

    b2Shape* Duplicate(SmallBlockPool* pool) const override;
    int32_t ChildCount() const override { return 1; }
    bool ContainsPoint(const b2Pose& pose, const b2Vec2& point) const override;
    bool CastRay(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
        int32_t childIndex) const override;
    void ComputeBounds(b2Bounds* bounds, const b2Pose& pose, int32_t childIndex, bool withRadius) const override;
    void ComputeMassProperties(b2MassProperties* massProperties, float density) const override;

    b2Vec2 m_center1 = {0.0f, 0.0f};
    b2Vec2 m_center2 = {0.0f, 0.0f};
};
} // namespace solver2d
