#pragma once
// The spring joint (class 231): keeps the two anchors "m_Distance" apart through a spring of the
// given frequency and damping (the solver's distance joint). With "m_AutoConfigureDistance" the
// rest length is measured between the anchors whenever the joint is built outside play. The three
// values are written into the live solver joint without waking the bodies. Main thread.
#include "Runtime/2D/Physics/Joints/AnchoredJoint2D.h"

namespace solver2d
{
class b2DistanceJoint;
}

class SpringJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_OBJECT_CLASS(SpringJoint2D, AnchoredJoint2D)

public:
    static constexpr float kMinDistance = 0.005f;

    SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpringJoint2D() override;

    /// AnchoredJoint2D's with the connected anchor left where it is put; automatic distance 1,
    /// damping 0, frequency 1.
    void Reset() override;
    /// AnchoredJoint2D's; distance into [0.005, 1000000], damping into [0, 1], frequency into
    /// [0, 1000000]; a value that is not finite takes its default.
    void CheckConsistency() override;
    /// Joint2D's; animated values (bit 0x10) are clamped and pushed.
    void ApplyLoadedState(int32_t mode) override;
    void CreateJoint() override;

    /// The anchored fields, "m_AutoConfigureDistance", "m_Distance", "m_DampingRatio",
    /// "m_Frequency"; data of version 3 or below loads with automatic distance off.
    QUELT_DECLARE_OBJECT_TRANSFERS

    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool autoConfigure) { m_AutoConfigureDistance = autoConfigure; }
    float GetDistance() const { return m_Distance; }
    float GetDampingRatio() const { return m_DampingRatio; }
    float GetFrequency() const { return m_Frequency; }
    /// Each clamps (not finite: unchanged) and writes the live solver joint.
    void SetDistance(float distance);
    void SetDampingRatio(float ratio);
    void SetFrequency(float frequency);

private:
    solver2d::b2DistanceJoint* GetDistanceJoint() const;

    bool m_AutoConfigureDistance = true;
    float m_Distance = 1.0f;
    float m_DampingRatio = 0.0f;
    float m_Frequency = 1.0f;
};
