#pragma once
// The hinge joint (class 233): the two bodies turn about the shared anchor point, optionally
// driven by a motor and held between angle limits (degrees here, radians in the solver). The
// reference angle, at which the joint angle is 0, is taken when the joint is first built and kept
// across rebuilds for setting changes; a new connected body, or a removal that forgets, takes a
// new one. Main thread.
#include "Runtime/2D/Physics/Joints/AnchoredJoint2D.h"
#include "Runtime/2D/Physics/Joints/JointValues2D.h"
#include "Runtime/2D/Physics/Joints/KeptReferenceAngle2D.h"

namespace solver2d
{
class b2RevoluteJoint;
}

class HingeJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_OBJECT_CLASS(HingeJoint2D, AnchoredJoint2D)

public:
    HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~HingeJoint2D() override;

    /// AnchoredJoint2D's; no motor (speed 0, torque 10000), no limits (0 .. 359).
    void Reset() override;
    /// AnchoredJoint2D's; the motor speed and the limits into [-1000000, 1000000], the torque into
    /// [0, 1000000]; a value that is not finite takes its default.
    void CheckConsistency() override;
    /// Joint2D's; animated values (bit 0x10) are clamped and pushed with the flags kept.
    void ApplyLoadedState(int32_t mode) override;
    void CreateJoint() override;
    /// Keeps the reference angle unless told to forget it.
    void DestroyJoint(bool forgetState) override;

    /// The anchored fields, "m_UseMotor", "m_Motor", "m_UseLimits", "m_AngleLimits".
    QUELT_DECLARE_OBJECT_TRANSFERS

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool useMotor);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool useLimits);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    /// Stores the clamped motor (a value that is not finite keeps the old one) and turns it on.
    void SetMotor(const JointMotor2D& motor);
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    /// Stores the clamped limits in the given order and turns them on; the solver gets them
    /// ordered.
    void SetLimits(const JointAngleLimits2D& limits);

    // Read from the solver joint (degrees); 0 without one.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    /// 0 without a solver joint or for a step below Joint2D::kMinimumReactionStep.
    float GetMotorTorque(float step) const;

private:
    solver2d::b2RevoluteJoint* GetRevolute() const;
    void PushMotor();
    void PushLimits();

    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointAngleLimits2D m_AngleLimits;
    KeptReferenceAngle2D m_KeptReferenceAngle;
};
