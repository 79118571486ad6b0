#pragma once
// The joint that lets its body turn about one axis against the connected body or the world
// (class 59), with an optional limit, a spring towards a target angle and a motor. The kit joint
// is a revolute joint unless the spring is on and the motor off: then a six-axis joint whose one
// free turn is the twist, driven by its twist drive. Values are clamped silently. Main thread.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Physics/Joints/Joint.h"
#include "Runtime/Physics/Joints/JointRecords.h"
#include "Runtime/Physics/Kit/KitTypes.h"

class HingeJoint : public Joint
{
    QUELT_DECLARE_OBJECT_CLASS(HingeJoint, Joint)

public:
    HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~HingeJoint() override;

    void CheckConsistency() override;
    /// Builds the kit joint of the kind the spring and motor ask for, keeping the local frames.
    void Create() override;

    /// The base's leading fields, "m_UseSpring", "m_Spring", "m_UseMotor", "m_Motor",
    /// "m_UseLimits", "m_Limits", then the base's trailing fields.
    QUELT_DECLARE_OBJECT_TRANSFERS

    const JointMotor& GetMotor() const { return m_Motor; }
    const JointSpring& GetSpring() const { return m_Spring; }
    const JointLimits& GetLimits() const { return m_Limits; }
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseSpring() const { return m_UseSpring; }
    bool GetUseLimits() const { return m_UseLimits; }
    void SetMotor(const JointMotor& motor);
    void SetSpring(const JointSpring& spring);
    void SetLimits(const JointLimits& limits);
    void SetUseMotor(bool on);
    void SetUseSpring(bool on);
    void SetUseLimits(bool on);

    /// Degrees in (-180, 180] turned since the kit joint was made; 0 without one.
    float GetAngle() const;
    /// Degrees per second about the hinge axis; 0 without a kit joint.
    float GetVelocity() const;

private:
    void CreateRevoluteOrD6();
    void ApplySettings(const KitTransform& frame0, const KitTransform& frame1);
    void ApplyLimitSwitch();
    void ApplyLimits();
    void ApplyTwistMotion();
    void ApplySpringDrive();
    void ApplyMotor();
    bool KitIsD6() const;
    void GetActorRotations(Quaternionf& q0, Quaternionf& q1) const;
    Vector3f WorldHingeAxis(const Quaternionf& q0) const;

    bool m_UseSpring = false;
    JointSpring m_Spring;
    bool m_UseMotor = false;
    JointMotor m_Motor;
    bool m_UseLimits = false;
    JointLimits m_Limits;
    bool m_UseD6 = false;
    Quaternionf m_ReferenceRotation = Quaternionf::kIdentity;
};

/// The hinge's validation rules, as setters and consistency checks apply them.
JointMotor ValidateJointMotor(const JointMotor& motor);
JointSpring ValidateJointSpring(const JointSpring& spring);
JointLimits ValidateJointLimits(const JointLimits& limits);
