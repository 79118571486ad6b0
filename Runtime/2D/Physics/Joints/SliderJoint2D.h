#pragma once
// The slider joint (class 234): the two bodies slide along one axis of the own body, "m_Angle"
// degrees from its x axis, with an optional motor (units per second along the axis) and optional
// translation limits. With "m_AutoConfigureAngle" the axis is set along the line from the own
// anchor to the connected one whenever the joint is built outside play. The reference angle is
// kept across rebuilds for setting changes and measured again after a new angle, a new connected
// body or a removal that forgets. Main thread.
#include "Runtime/2D/Physics/Joints/AnchoredJoint2D.h"
#include "Runtime/2D/Physics/Joints/JointValues2D.h"
#include "Runtime/2D/Physics/Joints/KeptReferenceAngle2D.h"

namespace solver2d
{
class b2PrismaticJoint;
}

class SliderJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_OBJECT_CLASS(SliderJoint2D, AnchoredJoint2D)

public:
    SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SliderJoint2D() override;

    /// AnchoredJoint2D's with the connected anchor left where it is put; automatic angle 0, no
    /// motor (speed 0, force 10000), no limits (0, 0).
    void Reset() override;
    /// AnchoredJoint2D's; speed, limits (the upper never below the lower) and angle into
    /// [-1000000, 1000000], the force into [0, 1000000]; a value that is not finite takes its
    /// default.
    void CheckConsistency() override;
    /// Joint2D's; animated values (bit 0x10) are clamped and pushed with the flags kept.
    void ApplyLoadedState(int32_t mode) override;
    void CreateJoint() override;
    /// Keeps the reference angle unless told to forget it.
    void DestroyJoint(bool forgetState) override;

    /// The anchored fields, "m_AutoConfigureAngle", "m_Angle", "m_UseMotor", "m_Motor",
    /// "m_UseLimits", "m_TranslationLimits". Version 1 and below stored the angle 90 degrees
    /// further round; versions 2 and 3 placed their angle themselves and stored the motor speed in
    /// degrees.
    QUELT_DECLARE_OBJECT_TRANSFERS

    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    void SetAutoConfigureAngle(bool autoConfigure) { m_AutoConfigureAngle = autoConfigure; }
    float GetAngle() const { return m_Angle; }
    /// Clamped (not finite: unchanged); a live joint is rebuilt with a new reference angle.
    void SetAngle(float degrees);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool useMotor);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool useLimits);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    /// Clamped (a value that is not finite keeps the old one), turned on and pushed.
    void SetMotor(const JointMotor2D& motor);
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    /// Clamped with the upper never below the lower (not finite: the old value), turned on and
    /// pushed.
    void SetLimits(const JointTranslationLimits2D& limits);

    // Read from the solver joint; 0 without one.
    int32_t GetLimitState() const;
    /// Degrees.
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    /// The translation speed scaled by the degree factor the angular readings use.
    float GetJointSpeed() const;
    /// 0 for a step below Joint2D::kMinimumReactionStep.
    float GetMotorForce(float step) const;

private:
    solver2d::b2PrismaticJoint* GetPrismatic() const;

    bool m_AutoConfigureAngle = true;
    float m_Angle = 0.0f;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointTranslationLimits2D m_TranslationLimits;
    KeptReferenceAngle2D m_KeptReferenceAngle;
};
