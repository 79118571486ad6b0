#pragma once
// The open polyline collider (class 68): one solver chain through "m_Points" shifted by the
// offset, thickened by "m_EdgeRadius" on top of the solver's contact skin. It has no inside, so it
// cannot be composited. The points pass through the whole collider-to-body matrix (scale, shear,
// mirroring), then points closer than the weld distance to their predecessor are dropped; the
// radius is not scaled. Main thread.
#include "Runtime/2D/Physics/Colliders/Collider2D.h"

class EdgeCollider2D : public Collider2D
{
    QUELT_DECLARE_OBJECT_CLASS(EdgeCollider2D, Collider2D)

public:
    static constexpr float kMaxEdgeRadius = 1000000.0f;
    /// Squared: a mapped point this close to the last one kept is dropped (about 0.00709 apart).
    static constexpr float kWeldDistanceSquared = 0.000050249997f;

    EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~EdgeCollider2D() override;

    /// The base's defaults, no edge radius and the line [(-0.5, 0), (0.5, 0)].
    void Reset() override;
    /// A horizontal line across the renderer's world box at its centre height, when it has one.
    void PostReset() override;
    /// The radius into [0, 1000000] (non-finite: 0); non-finite points become (0, 0).
    void CheckConsistency() override;

    /// The Collider2D fields, "m_EdgeRadius", "m_Points". No version of its own.
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetCompositeCapability() const override { return 0; }
    /// One open chain of the welded, mapped points; errorState 1 when fewer than two remain.
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override;
    /// The first path of the polygon, when it has at least two points.
    void SetPolygonPath(const Polygon2D& polygon) override;

    /// False (nothing changes) for fewer than two points; otherwise the points are stored (a
    /// non-finite one as (0, 0)) and the shapes rebuilt.
    bool SetPoints(const Vector2f* points, size_t count);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    int32_t GetPointCount() const { return int32_t(m_Points.size()); }
    /// Segments of the stored polyline: points - 1 (0 without points).
    int32_t GetEdgeCount() const { return m_Points.empty() ? 0 : int32_t(m_Points.size()) - 1; }

    float GetEdgeRadius() const { return m_EdgeRadius; }
    /// A change of at most 0.000001 does nothing; negative (or NaN) stores 0, at most 1,000,000;
    /// rebuilds only a collider with fixtures.
    void SetEdgeRadius(float radius);

private:
    float m_EdgeRadius = 0.0f;
    dynamic_array<Vector2f> m_Points;
};
