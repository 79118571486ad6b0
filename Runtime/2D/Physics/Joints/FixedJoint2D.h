#pragma once
// The fixed joint (class 255): welds the two bodies at their anchors, rigidly at frequency 0 or
// through a spring. Its two tuning values go straight into the live solver joint; the reference
// angle is kept across rebuilds as the hinge keeps its own. Main thread.
#include "Runtime/2D/Physics/Joints/AnchoredJoint2D.h"
#include "Runtime/2D/Physics/Joints/KeptReferenceAngle2D.h"

namespace solver2d
{
class b2WeldJoint;
}

class FixedJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_OBJECT_CLASS(FixedJoint2D, AnchoredJoint2D)

public:
    FixedJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~FixedJoint2D() override;

    /// AnchoredJoint2D's; damping ratio 0 and frequency 0 (rigid).
    void Reset() override;
    /// AnchoredJoint2D's; the damping ratio into [0, 1], the frequency into [0, 1000000] (not
    /// finite: 0).
    void CheckConsistency() override;
    /// Joint2D's; animated values (bit 0x10) are clamped and pushed.
    void ApplyLoadedState(int32_t mode) override;
    void CreateJoint() override;
    /// Keeps the reference angle unless told to forget it.
    void DestroyJoint(bool forgetState) override;

    /// The anchored fields, "m_DampingRatio", "m_Frequency".
    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetDampingRatio() const { return m_DampingRatio; }
    float GetFrequency() const { return m_Frequency; }
    /// Clamped (not finite: unchanged) and written into the live solver joint; no rebuild.
    void SetDampingRatio(float ratio);
    void SetFrequency(float frequency);
    /// The solver joint's reference angle in degrees; 0 without one.
    float GetReferenceAngle() const;

private:
    solver2d::b2WeldJoint* GetWeld() const;

    float m_DampingRatio = 0.0f;
    float m_Frequency = 0.0f;
    KeptReferenceAngle2D m_KeptReferenceAngle;
};
