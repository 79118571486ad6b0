/*
 * Ties the enabled state to the fixed-step list: the object owns its list node, AddToManager hands
 * that node to the manager, and RemoveFromManager takes it back.
 */
#include "Runtime/2D/Physics/Effectors/PhysicsUpdateBehaviour2D.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(PhysicsUpdateBehaviour2D, 246)

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FixedUpdateNode(this)
{
}

PhysicsUpdateBehaviour2D::~PhysicsUpdateBehaviour2D() = default;

void PhysicsUpdateBehaviour2D::AddToManager()
{
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, kExecutionOrder);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    // With no manager the node unlinks itself, so no list keeps pointing into this object.
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->RemoveBehaviour(m_FixedUpdateNode);
    else
        m_FixedUpdateNode.Unlink();
}
