// The internal calls of Terrain (generated style): a missing receiver raises ArgumentNullException
// for "_quelt_self"; the flag itself belongs to the terrain component, reached through the
// installed terrain operations (without them the getter answers false and the setter stores
// nothing). This family also installs the terrain module's binding entry.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainComponentBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainDataBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptOperations.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Module/TerrainModule.h"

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

namespace
{
// The flag on the terrain component itself; other objects have none.
class TerrainComponentScriptOperations final : public TerrainScriptOperations
{
public:
    bool GetFreeUnusedRenderingResources(const Object& object) override
    {
        return object.IsDerivedFrom(*Terrain::GetClassTypeRecord()) &&
            static_cast<const Terrain&>(object).GetFreeUnusedRenderingResources();
    }
    void SetFreeUnusedRenderingResources(Object& object, bool value) override
    {
        if (object.IsDerivedFrom(*Terrain::GetClassTypeRecord()))
            static_cast<Terrain&>(object).SetFreeUnusedRenderingResources(value);
    }
};
TerrainComponentScriptOperations s_TerrainComponentScriptOperations;

struct TerrainBindingsInstallation
{
    TerrainBindingsInstallation()
    {
        SetTerrainScriptBindingsHook(&RegisterTerrainInternalCalls);
        SetTerrainScriptOperations(&s_TerrainComponentScriptOperations);
    }
};
TerrainBindingsInstallation s_TerrainBindingsInstallation;
} // namespace

void RegisterTerrainInternalCalls()
{
    RegisterTerrainComponentBindings();
    RegisterTerrainDataBindings();
    // The generated pair comes last.
    RegisterTerrainBindings();
}
