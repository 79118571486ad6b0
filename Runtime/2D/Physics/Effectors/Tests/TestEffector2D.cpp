/*
 * Keeps a copy of each contact record it is handed and, on request, sets the keep-disabled flag on
 * the live contact the record points to.
 */
#include "Runtime/2D/Physics/Effectors/Tests/TestEffector2D.h"

#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(TestEffector2D, 1740213903, false)

TestEffector2D::TestEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode) {}

void TestEffector2D::OnContactAdded(EffectorContact& record)
{
    added.push_back(record);
    if (keepDisabled)
        record.contact->m_Flags |= solver2d::b2PairContact::kKeepDisabled;
}
