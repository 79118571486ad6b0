/*
 * Binds the whole physics module in one call by running its six family registrars one after
 * another, from the Physics class through bodies, colliders, controllers and materials to the
 * joints.
 */
#include "Runtime/Physics/Bindings/PhysicsInternalCalls.h"

#include "Runtime/Physics/Bindings/CharacterControllerBindings.h"
#include "Runtime/Physics/Bindings/ColliderBindings.h"
#include "Runtime/Physics/Bindings/JointBindings.h"
#include "Runtime/Physics/Bindings/PhysicMaterialBindings.h"
#include "Runtime/Physics/Bindings/PhysicsBindings.h"
#include "Runtime/Physics/Bindings/RigidbodyBindings.h"

void RegisterPhysicsInternalCalls()
{
    RegisterPhysicsBindings();
    RegisterRigidbodyBindings();
    RegisterColliderBindings();
    RegisterCharacterControllerBindings();
    RegisterPhysicMaterialBindings();
    RegisterJointBindings();
}
