#pragma once
// The collider whose shape is a capsule (class 136): a radius, a total height including both caps
// and the local axis it lies along (0 X, 1 Y, 2 Z; another value lies along X), around a centre in
// the GameObject's space, scaled by the Transform. The kit's capsule lies along its own X axis:
// the shape is turned onto the capsule's axis. Main thread.
#include "Runtime/Physics/Colliders/Collider.h"

class Matrix4x4f;

class CapsuleCollider : public Collider
{
    QUELT_DECLARE_OBJECT_CLASS(CapsuleCollider, Collider)

public:
    CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CapsuleCollider() override;

    /// Radius 0.5, height 1, along Y, centre (0, 0, 0).
    void Reset() override;
    /// Fits the capsule upright to the renderer's bounds; without any, the defaults.
    void PostReset() override;
    void ApplyLoadedState(int32_t mode) override;

    /// The Collider fields, then "m_Radius", "m_Height", "m_Direction" and "m_Center", stored as
    /// they were set (the kit size is clamped, not the fields).
    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    int32_t GetDirection() const { return m_Direction; }
    const Vector3f& GetCenter() const { return m_Center; }
    /// A live shape takes the new radius and cylinder length.
    void SetRadius(float radius);
    /// A live shape takes the new cylinder length and keeps its radius.
    void SetHeight(float height);
    void SetCenter(const Vector3f& center);
    /// A new direction sizes the live shape again; its pose is re-applied even when the direction
    /// did not change.
    void SetDirection(int32_t direction);

    /// The kit size under the Transform's lossy scale times `extraScale`: the radius (the larger
    /// scale across the axis, at least 1e-5) and the length of the cylinder between the caps
    /// (total height less twice the radius, at least 1e-5).
    void GetScaledSize(const Vector3f& extraScale, float& radius, float& height) const;
    Vector3f GetWorldCenter() const;
    /// The rotation that turns the kit's X axis onto the capsule's axis.
    Quaternionf GetDirectionRotation() const;
    /// Rotation and translation of the shape in the world.
    Matrix4x4f GetWorldMatrix() const;

protected:
    bool BuildGeometry(KitGeometry& geometry) override;
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;

private:
    /// The live shape's geometry from the fields; the radius only with `withRadius`.
    void RebuildShape(bool withRadius);

    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int32_t m_Direction = 1;
    Vector3f m_Center;
};
