#pragma once
// The wheel joint (class 235): the wheel body rolls and slides along a suspension axis of the own
// body ("m_Angle" degrees from its x axis) on a spring, with an optional turning motor (degrees
// per second here, radians in the solver). It always joins two rigid bodies: without a connected
// body it builds nothing, and its connected anchor is never placed for it. Motor values are stored
// as given (the consistency check clamps them after loading); a suspension change rebuilds. Main
// thread.
#include "Runtime/2D/Physics/Joints/AnchoredJoint2D.h"
#include "Runtime/2D/Physics/Joints/JointValues2D.h"

namespace solver2d
{
class b2WheelJoint;
}

class WheelJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_OBJECT_CLASS(WheelJoint2D, AnchoredJoint2D)

public:
    WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WheelJoint2D() override;

    /// AnchoredJoint2D's; suspension damping 0.7, frequency 2, angle 90; no motor (speed 0,
    /// torque 10000).
    void Reset() override;
    /// AnchoredJoint2D's; speed and angle into [-1000000, 1000000], torque and frequency into
    /// [0, 1000000], damping into [0, 1]; a value that is not finite takes its default.
    void CheckConsistency() override;
    /// Joint2D's; animated motor values (bit 0x10) are pushed with the flag kept.
    void ApplyLoadedState(int32_t mode) override;
    void CreateJoint() override;

    /// The anchored fields, "m_Suspension", "m_UseMotor", "m_Motor".
    QUELT_DECLARE_OBJECT_TRANSFERS

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool useMotor);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    /// Stored as given (a value that is not finite keeps the old one), turned on and pushed.
    void SetMotor(const JointMotor2D& motor);
    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    /// Stored as given (a value that is not finite keeps the old one); a live joint is rebuilt.
    void SetSuspension(const JointSuspension2D& suspension);

    // Read from the solver joint; 0 without one.
    float GetJointTranslation() const;
    float GetJointLinearSpeed() const;
    /// Degrees per second, body B's turn less body A's.
    float GetJointSpeed() const;
    /// Degrees, body B's angle less body A's.
    float GetJointAngle() const;
    /// 0 for a step below Joint2D::kMinimumReactionStep.
    float GetMotorTorque(float step) const;

private:
    solver2d::b2WheelJoint* GetWheel() const;

    JointSuspension2D m_Suspension;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
};
