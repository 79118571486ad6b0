#include "Runtime/Physics/Bindings/PhysicsInternalCalls.h"

#include "Runtime/Physics/Bindings/PhysicsBindings.h"
#include "Runtime/Physics/Bindings/RigidbodyBindings.h"

void RegisterPhysicsInternalCalls()
{
    RegisterPhysicsBindings();
    RegisterRigidbodyBindings();
}
