// The internal calls of Terrain, TerrainExtensions and Tree, over the terrain component, the
// terrain module interface and the GI seam. A missing receiver raises an empty
// NullReferenceException; the static calls have none.
#include <cmath>
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainComponentBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptingClasses.h"
#include "artifacts/generated/common/runtime/Graphics/Renderers/ReflectionProbeBlendList.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

namespace
{
// Carries script calls over to the native terrain component and brings the answers back. Instance
// calls turn the script wrapper into a native reference through TerrainOrRaise (NativeOrRaise for
// trees) and forward to one component method, while other terrains, materials and data given as
// arguments become optional pointers or instance ids. Structs travel through pointers, and script
// booleans arrive as bytes in which any nonzero value is true. Calls without a receiver ask the
// terrain module interface, and the GI call goes to the GI runtime manager. The bindings keep no
// state of their own. They have internal linkage, so only code in this translation unit, such as
// the generated include after them, can name them.
constexpr float kMinimumTreeLODBias = 0.001f;

// Returns a reference so that callers can chain straight into a component call without a null
// test: for a missing receiver, control does not come back here.
Terrain& TerrainOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Terrain>(self);
}

/// The native terrain of a wrapper, or null for a null or unbound one (and for another class).
Terrain* TerrainOrNull(ScriptingObjectPtr wrapper)
{
    // Resolved as a plain Object first, because the class test on the next line needs a native
    // object to ask.
    Object* object = NativeOrNull<Object>(wrapper);
    // A static_cast checks nothing at run time, so IsDerivedFrom has to come first. A wrapper of
    // another class then becomes null instead of being read as a Terrain.
    return object != nullptr && object->IsDerivedFrom(*Terrain::GetClassTypeRecord()) ? static_cast<Terrain*>(object) : nullptr;
}

ScriptingObjectPtr Terrain_GetTerrainDataInternal(ScriptingObjectPtr self)
{
    // The component names its data by instance id, so the wrapper is looked up from that id on
    // each call.
    return GetManagedWrapperForInstanceID(TerrainOrRaise(self).GetTerrainDataID());
}
ScriptingObjectPtr Terrain_get_terrainData(ScriptingObjectPtr self)
{
    // Gives the same answer as Terrain_GetTerrainDataInternal; these are two script entry points
    // over one id, so a change to one belongs in the other too.
    return GetManagedWrapperForInstanceID(TerrainOrRaise(self).GetTerrainDataID());
}
void Terrain_set_terrainData(ScriptingObjectPtr self, ScriptingObjectPtr data)
{
    // Stores by id, matching the getters' lookup by id, so no native pointer to the data passes
    // through here.
    TerrainOrRaise(self).SetTerrainData(GetInstanceIDOfWrapper(data));
}

// Settings read at the next cull.

float Terrain_get_treeDistance(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetTreeDistance();
}
void Terrain_set_treeDistance(ScriptingObjectPtr self, float value)
{
    TerrainOrRaise(self).SetTreeDistance(value);
}
float Terrain_get_treeBillboardDistance(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetTreeBillboardDistance();
}
void Terrain_set_treeBillboardDistance(ScriptingObjectPtr self, float value)
{
    TerrainOrRaise(self).SetTreeBillboardDistance(value);
}
float Terrain_get_treeCrossFadeLength(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetTreeCrossFadeLength();
}
void Terrain_set_treeCrossFadeLength(ScriptingObjectPtr self, float value)
{
    TerrainOrRaise(self).SetTreeCrossFadeLength(value);
}
int32_t Terrain_get_treeMaximumFullLODCount(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetTreeMaximumFullLODCount();
}
void Terrain_set_treeMaximumFullLODCount(ScriptingObjectPtr self, int32_t value)
{
    TerrainOrRaise(self).SetTreeMaximumFullLODCount(value);
}
float Terrain_get_detailObjectDistance(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetDetailObjectDistance();
}
void Terrain_set_detailObjectDistance(ScriptingObjectPtr self, float value)
{
    TerrainOrRaise(self).SetDetailObjectDistance(value);
}
float Terrain_get_detailObjectDensity(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetDetailObjectDensity();
}
void Terrain_set_detailObjectDensity(ScriptingObjectPtr self, float value)
{
    TerrainOrRaise(self).SetDetailObjectDensity(value);
}
float Terrain_get_heightmapPixelError(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetHeightmapPixelError();
}
void Terrain_set_heightmapPixelError(ScriptingObjectPtr self, float value)
{
    TerrainOrRaise(self).SetHeightmapPixelError(value);
}
int32_t Terrain_get_heightmapMaximumLOD(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetHeightmapMaximumLOD();
}
void Terrain_set_heightmapMaximumLOD(ScriptingObjectPtr self, int32_t value)
{
    TerrainOrRaise(self).SetHeightmapMaximumLOD(value);
}
float Terrain_get_basemapDistance(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetBasemapDistance();
}
void Terrain_set_basemapDistance(ScriptingObjectPtr self, float value)
{
    TerrainOrRaise(self).SetBasemapDistance(value);
}

// Lightmaps: index 65535 (none) reads as -1.

int32_t Terrain_get_lightmapIndex(ScriptingObjectPtr self)
{
    // The argument picks the lightmap slot: 0 here, and 1 in the realtime calls below.
    return TerrainOrRaise(self).GetLightmapIndex(0);
}
void Terrain_set_lightmapIndex(ScriptingObjectPtr self, int32_t value)
{
    // The value comes first and the slot second. Both are integers, so swapping them would still
    // compile and would write the wrong slot.
    TerrainOrRaise(self).SetLightmapIndex(value, 0);
}
int32_t Terrain_get_realtimeLightmapIndex(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetLightmapIndex(1);
}
void Terrain_set_realtimeLightmapIndex(ScriptingObjectPtr self, int32_t value)
{
    TerrainOrRaise(self).SetLightmapIndex(value, 1);
}
// Reads slot 0. The component call is evaluated before the assignment, so a raise for a missing
// receiver leaves the caller's value as it was.
void Terrain_INTERNAL_get_lightmapScaleOffset(ScriptingObjectPtr self, Vector4f* value)
{
    *value = TerrainOrRaise(self).GetStoredLightmapScaleOffset(0);
}
void Terrain_INTERNAL_set_lightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value)
{
    TerrainOrRaise(self).SetLightmapScaleOffset(*value, 0);
}
void Terrain_INTERNAL_get_realtimeLightmapScaleOffset(ScriptingObjectPtr self, Vector4f* value)
{
    *value = TerrainOrRaise(self).GetStoredLightmapScaleOffset(1);
}
void Terrain_INTERNAL_set_realtimeLightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value)
{
    // Slot 1 again, which keeps the realtime scale and offset apart from the pair stored in slot
    // 0.
    TerrainOrRaise(self).SetLightmapScaleOffset(*value, 1);
}

bool Terrain_get_castShadows(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetCastShadows();
}
void Terrain_set_castShadows(ScriptingObjectPtr self, uint8_t value)
{
    // The byte is compared with 0 and not cast further down, so 1 and 255 both mean true.
    TerrainOrRaise(self).SetCastShadows(value != 0);
}
int32_t Terrain_get_reflectionProbeUsage(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetReflectionProbeUsage();
}
void Terrain_set_reflectionProbeUsage(ScriptingObjectPtr self, int32_t value)
{
    TerrainOrRaise(self).SetReflectionProbeUsage(value);
}

// The probes reaching the terrain's world box, best first; without the probe manager none.
void Terrain_GetClosestReflectionProbesInternal(ScriptingObjectPtr self, ScriptingObjectPtr result)
{
    // Resolved before the class lookup, so a missing terrain raises even when the record class
    // cannot be found.
    const Terrain& terrain = TerrainOrRaise(self);
    ScriptingClassPtr recordClass = FindQueltEngineClass("ReflectionProbeBlendInfo");
    // Without the managed class no record can be made for the list, so the call returns and leaves
    // the result untouched.
    if (recordClass == nullptr)
        return;
    // Stays empty when there is no probe manager. The fill below still runs on the empty array, so
    // the result goes through the same path whether or not probes were found.
    dynamic_array<ReflectionProbeBlendInfo> found(kMemTempAlloc);
    if (const ReflectionProbes* probes = GetReflectionProbes())
        probes->GetClosestProbes(terrain.GetWorldBounds(), nullptr, terrain.GetReflectionProbeUsage(), found);
    FillReflectionProbeBlendList(result, recordClass, found);
}

// Materials.

int32_t Terrain_get_materialType(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetMaterialType();
}
void Terrain_set_materialType(ScriptingObjectPtr self, int32_t value)
{
    TerrainOrRaise(self).SetMaterialType(value);
}
ScriptingObjectPtr Terrain_get_materialTemplate(ScriptingObjectPtr self)
{
    // Looked up from an instance id on each call, in the same way as the terrain data.
    return GetManagedWrapperForInstanceID(TerrainOrRaise(self).GetMaterialTemplateID());
}
void Terrain_set_materialTemplate(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    TerrainOrRaise(self).SetMaterialTemplate(GetInstanceIDOfWrapper(material));
}
void Terrain_INTERNAL_get_legacySpecular(ScriptingObjectPtr self, ColorRGBAf* value)
{
    // The colour is kept as four bytes, so a read gives multiples of 1/255: a stored 51 reads as
    // 0.2 and 255 as 1. A value written as 0.5 is stored as 128 and reads back as about 0.502.
    const ColorRGBA32 stored = TerrainOrRaise(self).GetLegacySpecular();
    *value = ColorRGBAf(float(stored.r) / 255.0f, float(stored.g) / 255.0f, float(stored.b) / 255.0f, float(stored.a) / 255.0f);
}

// Turns one colour component into the stored byte, clamping to the range 0 to 1 first so that the
// scaled value fits.
uint8_t LegacySpecularByte(float component)
{
    // NaN clamps to 0, as every value below the range.
    const float clamped = component >= 0.0f ? std::fmin(component, 1.0f) : 0.0f;
    // Adding 0.5 before the cast truncates makes this round to nearest: 0.2 becomes 51.5 and then
    // 51, and 0.5 becomes 128. The largest input, 1, gives 255.5 and then 255, so the result stays
    // inside a byte.
    return uint8_t(clamped * 255.0f + 0.5f);
}

void Terrain_INTERNAL_set_legacySpecular(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    // Each component is clamped on its own, so (2, 0.5, -1, 1) is stored as (255, 128, 0, 255) and
    // the ratio between the channels is not kept.
    TerrainOrRaise(self).SetLegacySpecular(ColorRGBA32(LegacySpecularByte(value->r), LegacySpecularByte(value->g),
        LegacySpecularByte(value->b), LegacySpecularByte(value->a)));
}
float Terrain_get_legacyShininess(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetLegacyShininess();
}
void Terrain_set_legacyShininess(ScriptingObjectPtr self, float value)
{
    TerrainOrRaise(self).SetLegacyShininess(value);
}
bool Terrain_get_drawHeightmap(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetDrawHeightmap();
}
void Terrain_set_drawHeightmap(ScriptingObjectPtr self, uint8_t value)
{
    TerrainOrRaise(self).SetDrawHeightmap(value != 0);
}
bool Terrain_get_drawTreesAndFoliage(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetDrawTreesAndFoliage();
}
void Terrain_set_drawTreesAndFoliage(ScriptingObjectPtr self, uint8_t value)
{
    TerrainOrRaise(self).SetDrawTreesAndFoliage(value != 0);
}
void Terrain_INTERNAL_get_patchBoundsMultiplier(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TerrainOrRaise(self).GetPatchBoundsMultiplier();
}
void Terrain_INTERNAL_set_patchBoundsMultiplier(ScriptingObjectPtr self, const Vector3f* value)
{
    TerrainOrRaise(self).SetPatchBoundsMultiplier(*value);
}

// Heights and trees.

float Terrain_INTERNAL_CALL_SampleHeight(ScriptingObjectPtr self, const Vector3f* worldPosition)
{
    return TerrainOrRaise(self).SampleHeight(*worldPosition);
}
void Terrain_ApplyDelayedHeightmapModification(ScriptingObjectPtr self)
{
    TerrainOrRaise(self).ApplyDelayedHeightmapModification();
}
void Terrain_INTERNAL_CALL_AddTreeInstance(ScriptingObjectPtr self, const TreeInstance* instance)
{
    TerrainOrRaise(self).AddTreeInstance(*instance);
}
void Terrain_SetNeighbors(ScriptingObjectPtr self, ScriptingObjectPtr left, ScriptingObjectPtr top, ScriptingObjectPtr right,
    ScriptingObjectPtr bottom)
{
    // Neighbours are optional and only the receiver is required: a null, unbound or non-terrain
    // wrapper passes null for that side. The order is left, top, right, bottom, and since all four
    // have one type, a swap would compile unnoticed.
    TerrainOrRaise(self).SetNeighbors(TerrainOrNull(left), TerrainOrNull(top), TerrainOrNull(right), TerrainOrNull(bottom));
}
float Terrain_get_treeLODBiasMultiplier(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetTreeLODBiasMultiplier();
}
// Raises a multiplier of 0 or less to kMinimumTreeLODBias and logs a warning, so 0 and -3 are both
// stored as 0.001. Small positive values pass as they are: 0.0005 is stored unchanged although it
// lies below that constant.
void Terrain_set_treeLODBiasMultiplier(ScriptingObjectPtr self, float value)
{
    // Written so that a NaN passes unchanged.
    if (value <= 0.0f)
    {
        // The id ties the log entry to this terrain. The receiver itself is resolved only in the
        // last call of the method, after the warning has been logged.
        const int32_t context = GetInstanceIDOfWrapper(self);
        ReportLogEntry("treeLODBiasMultiplier must be greater than 0. Clamp to 0.001.", 0, __FILE__, __LINE__, kLogModeWarning,
            context);
        value = kMinimumTreeLODBias;
    }
    TerrainOrRaise(self).SetTreeLODBiasMultiplier(value);
}
bool Terrain_get_collectDetailPatches(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetCollectDetailPatches();
}
void Terrain_set_collectDetailPatches(ScriptingObjectPtr self, uint8_t value)
{
    TerrainOrRaise(self).SetCollectDetailPatches(value != 0);
}
int32_t Terrain_get_editorRenderFlags(ScriptingObjectPtr self)
{
    return TerrainOrRaise(self).GetEditorRenderFlags();
}
void Terrain_set_editorRenderFlags(ScriptingObjectPtr self, int32_t value)
{
    TerrainOrRaise(self).SetEditorRenderFlags(value);
}
void Terrain_INTERNAL_CALL_GetPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TerrainOrRaise(self).GetPosition();
}
void Terrain_Flush(ScriptingObjectPtr self)
{
    TerrainOrRaise(self).Flush();
}
void Terrain_INTERNAL_CALL_RemoveTrees(ScriptingObjectPtr self, const Vector2f* position, float radius, int32_t prototypeIndex)
{
    // The component takes the prototype index before the radius, the reverse of the script order.
    // Integers and floats convert to each other silently, so passing them in script order would
    // compile and remove the wrong trees.
    TerrainOrRaise(self).RemoveTrees(*position, prototypeIndex, radius);
}

// The splat passes' property block: the block's own sheet, or none.
void Terrain_SetSplatMaterialPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr properties)
{
    // The wrapper yields an untyped pointer, so this cast relies on properties being a property
    // block whose native pointer is its sheet.
    TerrainOrRaise(self).SetSplatMaterialPropertyBlock(static_cast<const ShaderParameterSheet*>(GetWrapperNativePointer(properties)));
}
void Terrain_Internal_GetSplatMaterialPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr dest)
{
    // The destination is examined before the receiver, so when both are missing the script sees
    // the "GetRef" exception.
    auto* sheet = static_cast<ShaderParameterSheet*>(GetWrapperNativePointer(dest));
    // The component fills the sheet through a reference, which a null pointer cannot provide; the
    // setter above takes a pointer and so can pass none.
    if (sheet == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    TerrainOrRaise(self).GetSplatMaterialPropertyBlock(*sheet);
}

// The terrains the manager lists.

ScriptingObjectPtr Terrain_get_activeTerrain()
{
    // Having no active terrain is an ordinary answer: the script gets null, not an exception.
    Component* terrain = GetTerrainModuleInterface().GetActiveTerrain();
    return terrain != nullptr ? GetOrCreateManagedWrapper(terrain) : nullptr;
}

ScriptingArrayPtr Terrain_get_activeTerrains()
{
    dynamic_array<Component*> terrains(kMemTempAlloc);
    // The terrains are collected in a temporary list first, because a managed array gets its
    // length when it is created and the count is known only after this call.
    GetTerrainModuleInterface().GetActiveTerrains(terrains);
    // Elements are object references, so the element size is that of a pointer. With no terrains
    // the script still receives an array, of length 0.
    ScriptingArrayPtr array =
        NewScriptingArray(GetTerrainScriptingClasses().terrain, sizeof(ScriptingObjectPtr), uint32_t(terrains.size()));
    // Keeps the order of the interface's list, so element 0 is the first terrain it reported.
    for (size_t i = 0; i < terrains.size(); ++i)
        SetScriptingArrayElementObject(array, int(i), GetOrCreateManagedWrapper(terrains[i]));
    return array;
}

ScriptingObjectPtr Terrain_CreateTerrainGameObject(ScriptingObjectPtr assignTerrain)
{
    // The argument is optional and resolved as a plain Object, so what kind of object it is gets
    // decided behind the module interface.
    GameObject* created = GetTerrainModuleInterface().CreateTerrainGameObject(NativeOrNull<Object>(assignTerrain));
    // The module may create nothing; that null is handed on to the script and no wrapper is made
    // for it.
    return created != nullptr ? GetOrCreateManagedWrapper(created) : nullptr;
}

void TerrainExtensions_INTERNAL_CALL_UpdateGIMaterialsForTerrain(ScriptingObjectPtr terrain, const Rectf* uvBounds)
{
    const Terrain& native = TerrainOrRaise(terrain);
    // The GI manager is given the terrain's instance id, not its pointer, and the rectangle as
    // four separate floats in the order x, y, width, height.
    GetGIRuntimeManager().UpdateGIMaterialsForTerrain(native.GetInstanceID(), uvBounds->x, uvBounds->y, uvBounds->width,
        uvBounds->height);
}

// A tree's data reference is always empty in the player.
ScriptingObjectPtr Tree_get_data(ScriptingObjectPtr self)
{
    // Called only for its raise: the native object is not used, but a missing receiver must raise
    // instead of reading as null.
    NativeOrRaise<Object>(self);
    return nullptr;
}
void Tree_set_data(ScriptingObjectPtr self, ScriptingObjectPtr data)
{
    // The receiver is still required, but the data id is looked up and dropped, so an assignment
    // has no effect on what Tree_get_data answers.
    NativeOrRaise<Object>(self);
    (void)GetInstanceIDOfWrapper(data);
}

bool Tree_get_hasSpeedTreeWind(ScriptingObjectPtr self)
{
    // Needs the receiver as a Tree, where the data calls above make do with an Object, because the
    // answer comes from the tree component.
    return NativeOrRaise<Tree>(self).HasSpeedTreeWind();
}
} // namespace

#include "TerrainComponentBindings.gen.h"
