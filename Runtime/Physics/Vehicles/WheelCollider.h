#pragma once
// The collider that makes its GameObject one wheel of the nearest Rigidbody at or above it (class
// 146): no shape of its own, but a slot of the body's kit vehicle, whose suspension ray finds the
// ground each step. Lengths reach the kit scaled by |lossy scale Y|. Main thread.
#include <cstdint>

#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Joints/JointRecords.h"
#include "Runtime/Physics/Vehicles/WheelFrictionCurve.h"
#include "Runtime/Physics/Vehicles/WheelGroundHit.h"

class KitVehicle;

class WheelCollider : public Collider
{
    QUELT_DECLARE_OBJECT_CLASS(WheelCollider, Collider)

public:
    WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WheelCollider() override;

    void Reset() override;
    /// The defaults again, through the setters (an attached wheel pushes them).
    void PostReset() override;
    /// An attached wheel pushes every stored value again; then it attaches or lets go as the
    /// GameObject's activity and its own enabled flag say.
    void ApplyLoadedState(int32_t mode) override;
    void Deactivate(int32_t deactivationMode) override;
    void ReleaseBeforeDestroy() override;

    /// The component fields, the wheel's own, then "m_Enabled" (meta flags 0x101), aligned to 4.
    /// A read value the wheel cannot use is clamped as its setter clamps it; one that is not
    /// finite becomes 0 (the mass and damping their smallest values).
    QUELT_DECLARE_OBJECT_TRANSFERS

    bool SupportsMaterial() const override { return false; }
    bool SupportsIsTrigger() const override { return false; }

    /// Attaches to FindRigidbody (`ignored`), releasing a slot held before; without a body the
    /// warning, and the wheel stays free.
    void Create(const Rigidbody* ignored);
    void RemoveWheel();
    void DestroyShape() override { RemoveWheel(); }
    bool HoldsKitObject() const override { return m_WheelIndex != -1; }
    /// The body at or above the wheel changed: the wheel moves to the new one (or warns).
    void RigidbodyChanged();
    /// The wheel's geometry in its slot follows the new pose and scale.
    void TransformChanged() override;
    void ScaleChanged() override { TransformChanged(); }
    /// The slot's ray takes the GameObject's current layer.
    void LayerChanged();
    void UpdateLayer() override { LayerChanged(); }
    /// The wheel's own GameObject's active body unless `ignored`, else the nearest ancestor's.
    Rigidbody* FindRigidbody(const Rigidbody* ignored) const;

    /// Holding a slot of the attached body's live kit vehicle.
    bool IsAttached() const;
    Rigidbody* GetAttachedRigidbody() const { return m_AttachedBody; }
    int32_t GetWheelIndex() const { return m_WheelIndex; }

    const Vector3f& GetCenter() const { return m_Center; }
    float GetRadius() const { return m_Radius; }
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    float GetMass() const { return m_Mass; }
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }
    /// The tyre data the kit reads in place: the forward curve, then the sideways one.
    const float* GetTyreData() const { return &m_ForwardFriction.m_ExtremumSlip; }

    void SetCenter(const Vector3f& center);
    void SetRadius(float radius);
    void SetSuspensionSpring(const JointSpring& spring);
    void SetSuspensionDistance(float distance);
    void SetForceAppPointDistance(float distance);
    void SetMass(float mass);
    void SetWheelDampingRate(float rate);
    void SetForwardFriction(const WheelFrictionCurve& curve);
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    /// |value × lossy scale Y|, at least 0.00001.
    float GetScaledRadius() const;
    float GetScaledSuspensionDistance() const;
    /// The force application distance × |lossy scale Y|.
    float GetScaledForceAppPointDistance() const;

    // Run-time controls and queries: an unattached wheel ignores them and answers 0 or false.
    void SetMotorTorque(float torque);
    float GetMotorTorque() const;
    void SetBrakeTorque(float torque);
    float GetBrakeTorque() const;
    /// Degrees, within [-360, 360]; not finite or below 0.00001 in size: 0.
    void SetSteerAngle(float degrees);
    float GetSteerAngle() const;
    bool IsGrounded() const;
    float GetRpm() const;
    float GetSprungMass() const;
    /// The compression of the suspension from its full extension in the latest update.
    float GetSuspensionCompression() const;
    void ConfigureVehicleSubsteps(float speedThreshold, int32_t stepsBelowThreshold, int32_t stepsAboveThreshold);
    /// False, `hit` untouched, unless the latest update found ground under the wheel.
    bool GetGroundHit(WheelGroundHit& hit) const;
    /// The wheel's world pose: at its suspension's latest position, turned by its steer and spin.
    /// Writes nothing unless attached.
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;

protected:
    /// Never a shape: the wheel attaches to its body instead.
    bool BuildGeometry(KitGeometry&) override { return false; }
    void CreateShape(const Rigidbody* ignored) override { Create(ignored); }

private:
    friend void AttachWheelToRigidbody(WheelCollider& wheel, Rigidbody& body);
    friend void ReleaseWheelSlot(WheelCollider& wheel, Rigidbody& body);
    friend void SetupWheel(WheelCollider& wheel, Rigidbody& body, KitVehicle& vehicle, uint32_t slot);
    friend bool RebuildWheelVehicle(WheelCollider& wheel, Rigidbody& body);

    KitVehicle* AttachedVehicle() const;
    /// Wakes the attached body's kit actor.
    void WakeBody() const;
    void ApplyDefaultsThroughSetters();
    void SanitizeStoredValues();

    Vector3f m_Center;
    float m_Radius = 0.0f;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance = 0.0f;
    float m_ForceAppPointDistance = 0.0f;
    float m_Mass = 0.0f;
    float m_WheelDampingRate = 0.0f;
    // The kit reads these two as ten consecutive floats: keep them together and in this order.
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;
    Rigidbody* m_AttachedBody = nullptr;
    int32_t m_WheelIndex = -1;
};
