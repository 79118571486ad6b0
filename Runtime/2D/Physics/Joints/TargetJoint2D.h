#pragma once
// The target joint (class 257): pulls a point of its own body towards a world target through a
// spring of limited force, for dragging (the solver's mouse joint, pulled from the ground body, so
// the bodies are swapped). It never has a connected body and its bodies always collide: setting
// either is refused with a warning. With "m_AutoConfigureTarget" the target is the Transform's
// position whenever the joint is built outside play, so a new joint holds its body where it is.
// Main thread.
#include "Runtime/2D/Physics/Joints/Joint2D.h"

namespace solver2d
{
class b2MouseJoint;
}

class TargetJoint2D : public Joint2D
{
    QUELT_DECLARE_OBJECT_CLASS(TargetJoint2D, Joint2D)

public:
    TargetJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TargetJoint2D() override;

    bool SwapsBodies() const override { return true; }
    bool CanConnectBody() const override { return false; }

    /// Joint2D's; anchor and target (0, 0), automatic target, force 10000, damping 1, frequency 5.
    void Reset() override;
    /// The target becomes the Transform's position.
    void PostReset() override;
    /// Joint2D's; anchor or target not finite: (0, 0); the three values clamped (not finite: their
    /// defaults); no connected body and collision on.
    void CheckConsistency() override;
    /// Joint2D's; animated values (bit 0x10) are clamped and pushed, the target with them.
    void ApplyLoadedState(int32_t mode) override;
    void CreateJoint() override;

    /// Joint2D's fields (the connection ones flagged as not editable), "m_Anchor", "m_Target",
    /// "m_AutoConfigureTarget", "m_MaxForce", "m_DampingRatio", "m_Frequency".
    QUELT_DECLARE_OBJECT_TRANSFERS

    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetTarget() const { return m_Target; }
    bool GetAutoConfigureTarget() const { return m_AutoConfigureTarget; }
    float GetMaxForce() const { return m_MaxForce; }
    float GetDampingRatio() const { return m_DampingRatio; }
    float GetFrequency() const { return m_Frequency; }
    /// A point that is not finite is refused (the old one stays). The anchor rebuilds a live joint;
    /// the target moves it (and wakes the body).
    void SetAnchor(const Vector2f& anchor);
    void SetTarget(const Vector2f& target);
    void SetAutoConfigureTarget(bool autoConfigure) { m_AutoConfigureTarget = autoConfigure; }
    /// Each clamps (not finite: unchanged) and writes the live solver joint.
    void SetMaxForce(float force);
    void SetDampingRatio(float ratio);
    void SetFrequency(float frequency);

private:
    solver2d::b2MouseJoint* GetMouseJoint() const;
    /// The Transform's world position; false without a Transform.
    bool ReadTransformPosition(Vector2f& position) const;

    Vector2f m_Anchor = Vector2f(0.0f, 0.0f);
    Vector2f m_Target = Vector2f(0.0f, 0.0f);
    bool m_AutoConfigureTarget = true;
    float m_MaxForce = 10000.0f;
    float m_DampingRatio = 1.0f;
    float m_Frequency = 5.0f;
};
