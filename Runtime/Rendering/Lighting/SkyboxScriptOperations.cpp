// The installed skybox operations of the script bindings.
#include "Runtime/Rendering/Lighting/SkyboxScriptOperations.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// constinit fixes the slot's starting state at compile time, so a static initialiser in another
// file can install or ask for operations without an order problem.
constinit SeamSlot<SkyboxScriptOperations*> s_SkyboxScriptOperations;
}

SkyboxScriptOperations::~SkyboxScriptOperations() = default;

SkyboxScriptOperations* GetSkyboxScriptOperations() { return s_SkyboxScriptOperations.Get(); }

void SetSkyboxScriptOperations(SkyboxScriptOperations* operations) { s_SkyboxScriptOperations.Set(operations); }
