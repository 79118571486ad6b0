#pragma once
// A hinge-like joint for tests (and the fuzz target): an AnchoredJoint2D whose solver joint is a
// revolute joint at the two anchors, optionally locked at its angle, so that creation, rebuilding,
// anchor configuration and breaking under force or torque of either sense can be watched on the
// base.
#include "Runtime/2D/Physics/Joints/AnchoredJoint2D.h"

class TestJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_OBJECT_CLASS(TestJoint2D, AnchoredJoint2D)

public:
    TestJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CreateJoint() override;
    void DestroyJoint(bool forgetState) override;

    /// Holds the joint at its built angle (its angular reaction is then the torque it takes).
    /// Rebuilds an existing solver joint.
    void SetLocked(bool locked);

    int32_t GetCreateCount() const { return m_CreateCount; }
    int32_t GetForgetCount() const { return m_ForgetCount; }
    /// The local anchors the last build used.
    const Vector2f& GetBuiltAnchorA() const { return m_BuiltAnchorA; }
    const Vector2f& GetBuiltAnchorB() const { return m_BuiltAnchorB; }
    using AnchoredJoint2D::MeasureAnchorDistance;

private:
    bool m_Locked = false;
    int32_t m_CreateCount = 0;
    int32_t m_ForgetCount = 0;
    Vector2f m_BuiltAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f m_BuiltAnchorB = Vector2f(0.0f, 0.0f);
};
