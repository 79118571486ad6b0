#pragma once
#include "Runtime/2D/Solver/Shapes/Shape.h"

namespace solver2d
{
/// A segment (m_vertex1, m_vertex2) with optional ghost neighbours m_vertex0 and m_vertex3, which
/// let contacts ignore the side a neighbouring segment owns.
class b2EdgeShape final : public b2Shape
{
public:
    b2EdgeShape();

    /// Stores the segment and clears both ghost flags.
    void Set(const b2Vec2& a, const b2Vec2& b);

    b2Shape* Duplicate(SmallBlockPool* pool) const override;
    int32_t ChildCount() const override { return 1; }
    bool ContainsPoint(const b2Pose& pose, const b2Vec2& point) const override;
    bool CastRay(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
        int32_t childIndex) const override;
    void ComputeBounds(b2Bounds* bounds, const b2Pose& pose, int32_t childIndex, bool withRadius) const override;
    void ComputeMassProperties(b2MassProperties* massProperties, float density) const override;
    float GetBoundsRadius() const override;

    b2Vec2 m_vertex1 = {0.0f, 0.0f};
    b2Vec2 m_vertex2 = {0.0f, 0.0f};
    b2Vec2 m_vertex0 = {0.0f, 0.0f};
    b2Vec2 m_vertex3 = {0.0f, 0.0f};
    bool m_hasVertex0 = false;
    bool m_hasVertex3 = false;
};

/// The bounds radius of a skinned shape: the radius itself while it is only the skin, else the
/// part beyond the skin.
float SkinnedBoundsRadius(float radius);
} // namespace solver2d
