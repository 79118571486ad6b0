#include "Runtime/Physics/Bindings/PhysicsInternalCalls.h"

#include "Runtime/Physics/Bindings/PhysicsBindings.h"

void RegisterPhysicsInternalCalls()
{
    RegisterPhysicsBindings();
}
