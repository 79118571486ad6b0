// The internal calls of TerrainCollider: its terrain data, handed out as the data's wrapper and
// taken as the instance ID behind a wrapper (null for none); a destroyed collider raises
// NullReferenceException.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Physics/Bindings/TerrainColliderBindings.h"
#include "Runtime/Physics/Terrain/TerrainCollider.h"

namespace
{
ScriptingObjectPtr TerrainCollider_get_terrainData(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(NativeOrRaise<TerrainCollider>(self).GetTerrainData());
}

void TerrainCollider_set_terrainData(ScriptingObjectPtr self, ScriptingObjectPtr terrainData)
{
    NativeOrRaise<TerrainCollider>(self).SetTerrainData(GetInstanceIDOfWrapper(terrainData));
}
} // namespace

#include "TerrainColliderBindings.gen.h"
