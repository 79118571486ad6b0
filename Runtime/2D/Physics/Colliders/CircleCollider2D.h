#pragma once
// The circle collider (class 58): one solver circle of "m_Radius" around the offset. The centre
// follows the collider-to-body matrix; the radius scales by the larger magnitude of the
// Transform's world scale, so the circle stays round under any scale and never fails (a zero
// scale gives the smallest circle). It cannot be composited. Main thread.
#include "Runtime/2D/Physics/Colliders/Collider2D.h"

class CircleCollider2D : public Collider2D
{
    QUELT_DECLARE_OBJECT_CLASS(CircleCollider2D, Collider2D)

public:
    static constexpr int32_t kSerializedVersion = 2;
    static constexpr float kMinRadius = 0.0001f;
    static constexpr float kMaxRadius = 1000000.0f;

    CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CircleCollider2D() override;

    /// The base's defaults and radius 0.5.
    void Reset() override;
    /// Fits radius and offset to the world bounds of the GameObject's renderer, when it has some.
    void PostReset() override;
    /// The radius into [0.0001, 1000000].
    void CheckConsistency() override;

    /// The Collider2D fields, then (version 2) "m_Radius"; version 1 stored the offset as "m_Center".
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetCompositeCapability() const override { return 0; }
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override;

    float GetRadius() const { return m_Radius; }
    /// A change of at most 0.000001 does nothing; kept in [0.0001, 1000000]; rebuilds only a
    /// collider with fixtures.
    void SetRadius(float radius);

private:
    float m_Radius = 0.5f;
};
