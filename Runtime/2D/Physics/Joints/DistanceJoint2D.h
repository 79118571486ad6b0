#pragma once
// The distance joint (class 232): keeps the two anchors at "m_Distance", as a rigid rod, or with
// "m_MaxDistanceOnly" at most that far apart (a rope). With "m_AutoConfigureDistance" the distance
// is measured between the anchors whenever the joint is built outside play. Main thread.
#include "Runtime/2D/Physics/Joints/AnchoredJoint2D.h"

class DistanceJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_OBJECT_CLASS(DistanceJoint2D, AnchoredJoint2D)

public:
    static constexpr float kMinDistance = 0.005f;
    static constexpr float kMaxDistance = 1000000.0f;

    DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~DistanceJoint2D() override;

    /// AnchoredJoint2D's, distance 1, automatic distance on, and the connected anchor left where
    /// it is put (auto configuration off).
    void Reset() override;
    /// AnchoredJoint2D's; the distance into [0.005, 1000000] (not finite: 1).
    void CheckConsistency() override;
    /// Joint2D's; animated values (bit 0x10) are clamped and pushed into the solver joint.
    void ApplyLoadedState(int32_t mode) override;
    void CreateJoint() override;

    /// The anchored fields, "m_AutoConfigureDistance", "m_Distance", "m_MaxDistanceOnly"; data of
    /// version 3 or below loads with automatic distance off.
    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetDistance() const { return m_Distance; }
    /// Clamped (not finite: unchanged) and written into the live solver joint; no rebuild.
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    /// A change rebuilds the solver joint: rod and rope are different kinds.
    void SetMaxDistanceOnly(bool maxDistanceOnly);
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool autoConfigure) { m_AutoConfigureDistance = autoConfigure; }

private:
    void PushDistance();

    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
    bool m_AutoConfigureDistance = true;
};
