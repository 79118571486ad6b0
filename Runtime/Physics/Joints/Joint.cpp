#include "Runtime/Physics/Joints/Joint.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Kit/KitJoint.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Joint, 57)

Joint::Joint(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

Joint::~Joint() = default;

void Joint::GetCurrentForces(Vector3f& linear, Vector3f& angular) const
{
    if (m_KitJoint != nullptr)
    {
        m_KitJoint->GetConstraintForce(linear, angular);
        return;
    }
    linear = Vector3f();
    angular = Vector3f();
}
