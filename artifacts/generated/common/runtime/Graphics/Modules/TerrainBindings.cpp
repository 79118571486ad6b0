// The internal calls of Terrain (generated style): a missing receiver raises ArgumentNullException
// for "_quelt_self"; the flag itself belongs to the terrain component, reached through the terrain
// module's operations (without them the getter answers false and the setter stores nothing).
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptOperations.h"

namespace
{
bool Terrain_get_freeUnusedRenderingResources(ScriptingObjectPtr self)
{
    const Object& terrain = NativeSelfOrRaise<Object>(self);
    TerrainScriptOperations* operations = GetTerrainScriptOperations();
    return operations != nullptr && operations->GetFreeUnusedRenderingResources(terrain);
}

void Terrain_set_freeUnusedRenderingResources(ScriptingObjectPtr self, uint8_t value)
{
    Object& terrain = NativeSelfOrRaise<Object>(self);
    if (TerrainScriptOperations* operations = GetTerrainScriptOperations())
        operations->SetFreeUnusedRenderingResources(terrain, value != 0);
}
} // namespace

#include "TerrainBindings.gen.h"

void RegisterTerrainInternalCalls()
{
    // The generated Terrain family comes after the module's other binding families; it has no
    // others yet.
    RegisterTerrainBindings();
}
