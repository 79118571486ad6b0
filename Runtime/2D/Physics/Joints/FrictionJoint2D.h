#pragma once
// The friction joint (class 256): resists the relative motion of the two bodies up to a largest
// force and torque, like friction seen from above. Both limits go straight into the live solver
// joint. Main thread.
#include "Runtime/2D/Physics/Joints/AnchoredJoint2D.h"

namespace solver2d
{
class b2FrictionJoint;
}

class FrictionJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_OBJECT_CLASS(FrictionJoint2D, AnchoredJoint2D)

public:
    FrictionJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~FrictionJoint2D() override;

    /// AnchoredJoint2D's; force and torque 1.
    void Reset() override;
    /// AnchoredJoint2D's; both limits into [0, 1000000] (not finite: 1).
    void CheckConsistency() override;
    /// Joint2D's; animated values (bit 0x10) are clamped and pushed.
    void ApplyLoadedState(int32_t mode) override;
    void CreateJoint() override;

    /// The anchored fields, "m_MaxForce", "m_MaxTorque".
    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetMaxForce() const { return m_MaxForce; }
    float GetMaxTorque() const { return m_MaxTorque; }
    /// Clamped (not finite: unchanged) and written into the live solver joint; no rebuild.
    void SetMaxForce(float force);
    void SetMaxTorque(float torque);

private:
    solver2d::b2FrictionJoint* GetFriction() const;

    float m_MaxForce = 1.0f;
    float m_MaxTorque = 1.0f;
};
