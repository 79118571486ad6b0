// The installed light operations of the script bindings.
#include "Runtime/Rendering/Lighting/LightScriptOperations.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// constinit has the slot initialised at compile time, so a getter or setter that runs during
// another file's static initialisation already finds it ready.
constinit SeamSlot<LightScriptOperations*> s_LightScriptOperations;
}

LightScriptOperations::~LightScriptOperations() = default;

LightScriptOperations* GetLightScriptOperations() { return s_LightScriptOperations.Get(); }

void SetLightScriptOperations(LightScriptOperations* operations) { s_LightScriptOperations.Set(operations); }
