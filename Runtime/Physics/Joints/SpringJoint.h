#pragma once
// The joint that keeps its body between a minimum and a maximum distance from the connected body
// or the world, with a spring (class 145). Out-of-range values are clamped silently; the pair is
// given to the kit sorted. Main thread.
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Physics/Joints/Joint.h"

class SpringJoint : public Joint
{
    QUELT_DECLARE_OBJECT_CLASS(SpringJoint, Joint)

public:
    SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpringJoint() override;

    /// Spring 10, damper 0.2, distances 0, tolerance 0.025.
    void Reset() override;
    void CheckConsistency() override;
    /// A live kit joint is reconfigured in place; a broken one is replaced.
    void Create() override;

    /// The base's leading fields (no axis), "m_Spring", "m_Damper", "m_MinDistance",
    /// "m_MaxDistance", "m_Tolerance", then the base's trailing fields; version 2.
    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetTolerance() const { return m_Tolerance; }
    /// [0, 3.4028233e38].
    void SetSpring(float spring);
    void SetDamper(float damper);
    /// [0, 3.402823e36].
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    /// [1e-20, 3.4028233e38].
    void SetTolerance(float tolerance);

private:
    void PushDistances();

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Spring = 10.0f;
    float m_Damper = 0.2f;
    float m_Tolerance = 0.025f;
};
