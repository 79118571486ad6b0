#pragma once
// The relative joint (class 254): holds the connected body at a linear and angular offset from
// the own body with a limited force and torque and a correction scale, like a servo holding a
// relative pose (the solver's motor joint). It has no anchors. With "m_AutoConfigureOffset" the
// offsets are taken from the two bodies' poses whenever the joint is built outside play. Main
// thread.
#include "Runtime/2D/Physics/Joints/Joint2D.h"

namespace solver2d
{
class b2MotorJoint;
}

class RelativeJoint2D : public Joint2D
{
    QUELT_DECLARE_OBJECT_CLASS(RelativeJoint2D, Joint2D)

public:
    RelativeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RelativeJoint2D() override;

    /// Joint2D's; force and torque 10000, correction 0.3, automatic offsets (0, 0) and 0.
    void Reset() override;
    /// Joint2D's; force and torque into [0, 1000000], the correction into [0, 1]; an offset that
    /// is not finite becomes 0.
    void CheckConsistency() override;
    /// Joint2D's; animated values (bit 0x10) are clamped and pushed, the offsets with them.
    void ApplyLoadedState(int32_t mode) override;
    void CreateJoint() override;

    /// Joint2D's fields, "m_MaxForce", "m_MaxTorque", "m_CorrectionScale",
    /// "m_AutoConfigureOffset", "m_LinearOffset", "m_AngularOffset".
    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetMaxForce() const { return m_MaxForce; }
    float GetMaxTorque() const { return m_MaxTorque; }
    float GetCorrectionScale() const { return m_CorrectionScale; }
    bool GetAutoConfigureOffset() const { return m_AutoConfigureOffset; }
    /// Each clamps (a value that is not finite keeps the old one) and writes the live solver joint.
    void SetMaxForce(float force);
    void SetMaxTorque(float torque);
    void SetCorrectionScale(float scale);
    void SetAutoConfigureOffset(bool autoConfigure) { m_AutoConfigureOffset = autoConfigure; }
    /// The live solver joint's offsets when there is one, else the fields.
    Vector2f GetLinearOffset() const;
    /// Degrees.
    float GetAngularOffset() const;
    void SetLinearOffset(const Vector2f& offset);
    void SetAngularOffset(float degrees);
    /// Where the own body's origin is driven to; (0, 0) without a solver joint.
    Vector2f GetTarget() const;

private:
    solver2d::b2MotorJoint* GetMotorJoint() const;
    void PushAll();

    float m_MaxForce = 10000.0f;
    float m_MaxTorque = 10000.0f;
    float m_CorrectionScale = 0.3f;
    bool m_AutoConfigureOffset = true;
    Vector2f m_LinearOffset = Vector2f(0.0f, 0.0f);
    /// Degrees.
    float m_AngularOffset = 0.0f;
};
