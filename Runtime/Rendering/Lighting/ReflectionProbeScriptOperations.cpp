// The installed reflection-probe operations of the script bindings.
#include "Runtime/Rendering/Lighting/ReflectionProbeScriptOperations.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// constinit fixes the slot's initial state at compile time, so static initialisers elsewhere
// cannot run before it.
constinit SeamSlot<ReflectionProbeScriptOperations*> s_ReflectionProbeScriptOperations;
}

ReflectionProbeScriptOperations::~ReflectionProbeScriptOperations() = default;

ReflectionProbeScriptOperations* GetReflectionProbeScriptOperations() { return s_ReflectionProbeScriptOperations.Get(); }

void SetReflectionProbeScriptOperations(ReflectionProbeScriptOperations* operations)
{
    // Only the pointer is stored, so the object must stay alive until another call replaces it.
    s_ReflectionProbeScriptOperations.Set(operations);
}
