#pragma once
// The collider whose shape is a sphere (class 135): a radius and a centre in the GameObject's
// space, enlarged by the largest absolute axis of the Transform's scale. Main thread.
#include "Runtime/Physics/Colliders/Collider.h"

class SphereCollider : public Collider
{
    QUELT_DECLARE_OBJECT_CLASS(SphereCollider, Collider)

public:
    SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SphereCollider() override;

    /// Radius 0.5, centre (0, 0, 0).
    void Reset() override;
    /// Fits the sphere to the renderer's bounds; without any, radius 0.5 and centre (0, 0, 0).
    void PostReset() override;
    void ApplyLoadedState(int32_t mode) override;

    /// The Collider fields, then "m_Radius" and "m_Center"; version 2.
    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetRadius() const { return m_Radius; }
    const Vector3f& GetCenter() const { return m_Center; }
    /// A live shape takes the new radius even when it did not change.
    void SetRadius(float radius);
    void SetCenter(const Vector3f& center);

    /// |radius × the largest |axis| of lossy scale × extra scale|, at least 0.00001.
    float GetScaledRadius(const Vector3f& extraScale = Vector3f(1.0f, 1.0f, 1.0f)) const;
    float GetGlobalRadius() const { return GetScaledRadius(); }

protected:
    bool BuildGeometry(KitGeometry& geometry) override;
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;

private:
    float m_Radius = 0.5f;
    Vector3f m_Center;
};
