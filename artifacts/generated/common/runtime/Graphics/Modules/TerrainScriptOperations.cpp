// The installed terrain operations of the Terrain script calls.
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptOperations.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The constinit slot has a compile-time initial value, so a static initialiser in another source
// can install operations without the slot's own construction later overwriting them.
constinit SeamSlot<TerrainScriptOperations*> s_TerrainScriptOperations;
}

TerrainScriptOperations::~TerrainScriptOperations() = default;

TerrainScriptOperations* GetTerrainScriptOperations()
{
    return s_TerrainScriptOperations.Get();
}

void SetTerrainScriptOperations(TerrainScriptOperations* operations)
{
    s_TerrainScriptOperations.Set(operations);
}
