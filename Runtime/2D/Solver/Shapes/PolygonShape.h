#pragma once
#include "Runtime/2D/Solver/Shapes/Shape.h"

namespace solver2d
{
/// A convex polygon of up to 8 counter-clockwise points; m_faceNormals[i] is the outward normal of
/// the face from point i to point i + 1. Two points make a segment with two opposite normals, the
/// form in which contacts treat capsules and rounded edges.
class b2PolygonShape final : public b2Shape
{
public:
    static constexpr int32_t kMaxPoints = 8;

    b2PolygonShape();

    /// The convex hull of the first 8 points; points closer than 0.0025 weld, and fewer than 3
    /// distinct points give the 2x2 box.
    void Set(const b2Vec2* points, int32_t count);
    void SetRectangle(float hx, float hy);
    void SetRectangle(float hx, float hy, const b2Vec2& centre, float angle);
    /// The two-point polygon of segment (a, b).
    void SetSegment(const b2Vec2& a, const b2Vec2& b);

    b2Shape* Duplicate(SmallBlockPool* pool) const override;
    int32_t ChildCount() const override { return 1; }
    bool ContainsPoint(const b2Pose& pose, const b2Vec2& point) const override;
    bool CastRay(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
        int32_t childIndex) const override;
    void ComputeBounds(b2Bounds* bounds, const b2Pose& pose, int32_t childIndex, bool withRadius) const override;
    void ComputeMassProperties(b2MassProperties* massProperties, float density) const override;
    float GetBoundsRadius() const override;

    b2Vec2 m_center = {0.0f, 0.0f};
    b2Vec2 m_points[kMaxPoints] = {};
    b2Vec2 m_faceNormals[kMaxPoints] = {};
    int32_t m_pointCount = 0;
};
} // namespace solver2d
