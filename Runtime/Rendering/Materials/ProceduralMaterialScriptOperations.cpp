// The installed procedural material operations of the script bindings.
#include "Runtime/Rendering/Materials/ProceduralMaterialScriptOperations.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// constinit makes the slot constant-initialised, so it is usable before dynamic initialisers run.
constinit SeamSlot<ProceduralMaterialScriptOperations*> s_ProceduralMaterialScriptOperations;
}

ProceduralMaterialScriptOperations::~ProceduralMaterialScriptOperations() = default;

ProceduralMaterialScriptOperations* GetProceduralMaterialScriptOperations()
{
    return s_ProceduralMaterialScriptOperations.Get();
}

// Replacing or removing an entry does not destroy the old object, which must stay alive while
// installed.
void SetProceduralMaterialScriptOperations(ProceduralMaterialScriptOperations* operations)
{
    s_ProceduralMaterialScriptOperations.Set(operations);
}
