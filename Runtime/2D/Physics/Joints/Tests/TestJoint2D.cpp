/*
 * Builds a revolute solver joint from the configured anchors and counts builds and
 * state-forgetting destroys, so a test can watch when the base class rebuilds or drops it.
 */
#include "Runtime/2D/Physics/Joints/Tests/TestJoint2D.h"

#include "Runtime/2D/Solver/Joints/RevoluteJoint.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(TestJoint2D, 1740213902, false)

TestJoint2D::TestJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

void TestJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    ++m_CreateCount;
    solver2d::b2RevoluteJointDef definition;
    ConfigureAnchors(m_BuiltAnchorA, m_BuiltAnchorB);
    definition.localAnchorA = {m_BuiltAnchorA.x, m_BuiltAnchorA.y};
    definition.localAnchorB = {m_BuiltAnchorB.x, m_BuiltAnchorB.y};
    definition.enableLimit = m_Locked;
    CreateSolverJoint(definition);
}

void TestJoint2D::DestroyJoint(bool forgetState)
{
    // Tested before the base call, while the joint about to go can still be seen; a destroy with
    // nothing built is not counted.
    if (forgetState && GetSolverJoint() != nullptr)
        ++m_ForgetCount;
    AnchoredJoint2D::DestroyJoint(forgetState);
}

void TestJoint2D::SetLocked(bool locked)
{
    m_Locked = locked;
    if (GetSolverJoint() != nullptr)
        RecreateJoint(false);
}
