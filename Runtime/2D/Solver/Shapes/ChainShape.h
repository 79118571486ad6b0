#pragma once
#include "Runtime/2D/Solver/Shapes/Shape.h"

namespace solver2d
{
class b2EdgeShape;

/// A line of segments through m_points; child i is the segment from point i to point i + 1. A
/// closed chain repeats its first point at the end. The chain owns its point array (b2Alloc).
class b2ChainShape final : public b2Shape
{
public:
    b2ChainShape();
    b2ChainShape(const b2ChainShape& other);
    b2ChainShape& operator=(const b2ChainShape&) = delete;
    ~b2ChainShape() override;

    /// Copies count points; both ghosts cleared.
    void CreateChain(const b2Vec2* points, int32_t count);
    /// A loop through count points (nothing below 3): count + 1 points stored, ghosts set.
    void CreateClosedChain(const b2Vec2* points, int32_t count);
    /// Fills edge with child index's segment, its ghosts and the chain's radius.
    void MakeChildEdge(b2EdgeShape* edge, int32_t index) const;
    /// Frees the point array.
    void Clear();

    b2Shape* Duplicate(SmallBlockPool* pool) const override;
    /// One child per segment (0 for fewer than 2 points).
    int32_t ChildCount() const override { return m_pointCount > 1 ? m_pointCount - 1 : 0; }
    bool ContainsPoint(const b2Pose& pose, const b2Vec2& point) const override;
    bool CastRay(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
        int32_t childIndex) const override;
    void ComputeBounds(b2Bounds* bounds, const b2Pose& pose, int32_t childIndex, bool withRadius) const override;
    void ComputeMassProperties(b2MassProperties* massProperties, float density) const override;
    float GetBoundsRadius() const override;

    /// The second point of a child (wrapping to point 0 past the end).
    const b2Vec2& ChildEnd(int32_t index) const { return m_points[index + 1 == m_pointCount ? 0 : index + 1]; }

    b2Vec2* m_points = nullptr;
    int32_t m_pointCount = 0;
    b2Vec2 m_prevVertex = {0.0f, 0.0f};
    b2Vec2 m_nextVertex = {0.0f, 0.0f};
    bool m_hasPrevVertex = false;
    bool m_hasNextVertex = false;
};
} // namespace solver2d
