// The internal calls of Renderer (enabling, shadow and probe settings, lightmap placement, sorting,
// static batching, matrices and bounds, material slots, property blocks, reflection probes) and
// the renderer's GI hook. Object arguments are stored as instance IDs; stored IDs come back as the
// wrappers of their objects, loaded on demand.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Renderers/ReflectionProbeBlendList.h"
#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
constexpr int32_t kRendererStaticLightmap = 0;
constexpr int32_t kRendererRealtimeLightmap = 1;

constexpr const char* kRendererStaticBatchWarning =
    "The renderer %s is a part of a static batch. Setting the lightmap scale and offset will not affect the rendering. "
    "The scale and offset is already burnt into the lightmapping UVs in the static batch.";

Renderer& RendererOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Renderer>(self);
}

/// The sheet behind a MaterialPropertyBlock wrapper; null for a null or released block.
ShaderParameterSheet* RendererPropertyBlockSheet(ScriptingObjectPtr block)
{
    return static_cast<ShaderParameterSheet*>(GetWrapperNativePointer(block));
}

ScriptingClassPtr RendererMaterialClass()
{
    return GetScriptingClassForNativeClass(Material::GetClassTypeRecord());
}

// Enabling and visibility

bool Renderer_get_enabled(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetEnabled();
}

void Renderer_set_enabled(ScriptingObjectPtr self, uint8_t value)
{
    RendererOrRaise(self).SetEnabled(value != 0);
}

bool Renderer_get_isVisible(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).IsVisibleInScene();
}

// Shadows, motion vectors, probes and occlusion: packed fields keep the low bits given.

int32_t Renderer_get_shadowCastingMode(ScriptingObjectPtr self)
{
    return int32_t(RendererOrRaise(self).GetShadowCastingMode());
}

void Renderer_set_shadowCastingMode(ScriptingObjectPtr self, int32_t mode)
{
    RendererOrRaise(self).SetShadowCastingMode(uint32_t(mode));
}

bool Renderer_get_receiveShadows(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetReceiveShadows();
}

void Renderer_set_receiveShadows(ScriptingObjectPtr self, uint8_t value)
{
    RendererOrRaise(self).SetReceiveShadows(value != 0);
}

int32_t Renderer_get_motionVectorGenerationMode(ScriptingObjectPtr self)
{
    return int32_t(RendererOrRaise(self).GetMotionVectorGenerationMode());
}

void Renderer_set_motionVectorGenerationMode(ScriptingObjectPtr self, int32_t mode)
{
    RendererOrRaise(self).SetMotionVectorGenerationMode(uint32_t(mode));
}

int32_t Renderer_get_lightProbeUsage(ScriptingObjectPtr self)
{
    return int32_t(RendererOrRaise(self).GetLightProbeUsage());
}

void Renderer_set_lightProbeUsage(ScriptingObjectPtr self, int32_t mode)
{
    RendererOrRaise(self).SetLightProbeUsage(uint32_t(mode));
}

int32_t Renderer_get_reflectionProbeUsage(ScriptingObjectPtr self)
{
    return int32_t(RendererOrRaise(self).GetReflectionProbeUsage());
}

void Renderer_set_reflectionProbeUsage(ScriptingObjectPtr self, int32_t mode)
{
    RendererOrRaise(self).SetReflectionProbeUsage(uint32_t(mode));
}

// "Allow occlusion when dynamic" is the renderer's dynamic-occludee bit, which the setter also
// copies into its culling node.
bool Renderer_get_allowOcclusionWhenDynamic(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetDynamicOccludee();
}

void Renderer_set_allowOcclusionWhenDynamic(ScriptingObjectPtr self, uint8_t value)
{
    RendererOrRaise(self).SetDynamicOccludee(value != 0);
}

ScriptingObjectPtr Renderer_get_lightProbeProxyVolumeOverride(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(RendererOrRaise(self).GetLightProbeVolumeOverride());
}

void Renderer_set_lightProbeProxyVolumeOverride(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    RendererOrRaise(self).SetLightProbeVolumeOverride(GetInstanceIDOfWrapper(value));
}

ScriptingObjectPtr Renderer_get_probeAnchor(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(RendererOrRaise(self).GetProbeAnchor());
}

void Renderer_set_probeAnchor(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    RendererOrRaise(self).SetProbeAnchor(GetInstanceIDOfWrapper(value));
}

// Lightmaps

int32_t Renderer_get_lightmapIndex(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetLightmapIndex(kRendererStaticLightmap);
}

void Renderer_set_lightmapIndex(ScriptingObjectPtr self, int32_t value)
{
    RendererOrRaise(self).SetLightmapIndex(value, kRendererStaticLightmap);
}

int32_t Renderer_get_realtimeLightmapIndex(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetLightmapIndex(kRendererRealtimeLightmap);
}

void Renderer_set_realtimeLightmapIndex(ScriptingObjectPtr self, int32_t value)
{
    RendererOrRaise(self).SetLightmapIndex(value, kRendererRealtimeLightmap);
}

void Renderer_INTERNAL_get_lightmapScaleOffset(ScriptingObjectPtr self, Vector4f* value)
{
    *value = RendererOrRaise(self).GetLightmapScaleOffset(kRendererStaticLightmap);
}

// A statically batched renderer draws with the scale and offset baked into the batch's UVs: the
// value is still stored, and the script told that it has no effect.
void Renderer_INTERNAL_set_lightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value)
{
    Renderer& renderer = RendererOrRaise(self);
    if (renderer.IsStaticBatched())
    {
        char message[5120];
        std::snprintf(message, sizeof(message), kRendererStaticBatchWarning, renderer.GetName());
        ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeWarning, renderer.GetInstanceID());
    }
    renderer.SetLightmapScaleOffset(*value, kRendererStaticLightmap);
}

void Renderer_INTERNAL_get_realtimeLightmapScaleOffset(ScriptingObjectPtr self, Vector4f* value)
{
    *value = RendererOrRaise(self).GetLightmapScaleOffset(kRendererRealtimeLightmap);
}

void Renderer_INTERNAL_set_realtimeLightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value)
{
    RendererOrRaise(self).SetLightmapScaleOffset(*value, kRendererRealtimeLightmap);
}

// Sorting: an unknown layer ID or name is reported by the renderer and changes nothing.

int32_t Renderer_get_sortingLayerID(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetSortingLayerID();
}

void Renderer_set_sortingLayerID(ScriptingObjectPtr self, int32_t uniqueID)
{
    RendererOrRaise(self).SetSortingLayerID(uniqueID);
}

ScriptingStringPtr Renderer_get_sortingLayerName(ScriptingObjectPtr self)
{
    const core::string name = RendererOrRaise(self).GetSortingLayerName();
    return ScriptingStringFromUTF8(name.c_str());
}

void Renderer_set_sortingLayerName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Renderer& renderer = RendererOrRaise(self);
    renderer.SetSortingLayerName(ScriptingStringToUTF8(name));
}

int32_t Renderer_get_sortingOrder(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetSortingOrder();
}

void Renderer_set_sortingOrder(ScriptingObjectPtr self, int32_t order)
{
    RendererOrRaise(self).SetSortingOrder(order);
}

int32_t Renderer_get_sortingGroupID(ScriptingObjectPtr self)
{
    return int32_t(RendererOrRaise(self).GetSortingGroupID(0));
}

int32_t Renderer_get_sortingGroupOrder(ScriptingObjectPtr self)
{
    return int32_t(RendererOrRaise(self).GetSortingGroupOrder(0));
}

// Static batching

ScriptingObjectPtr Renderer_get_staticBatchRootTransform(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(RendererOrRaise(self).GetStaticBatchRoot());
}

void Renderer_set_staticBatchRootTransform(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    RendererOrRaise(self).SetStaticBatchRoot(GetInstanceIDOfWrapper(value));
}

// No renderer type keeps a static-batch index of its own yet: every one answers 0.
int32_t Renderer_get_staticBatchIndex(ScriptingObjectPtr self)
{
    RendererOrRaise(self);
    return 0;
}

void Renderer_SetStaticBatchInfo(ScriptingObjectPtr self, int32_t firstSubMesh, int32_t subMeshCount)
{
    RendererOrRaise(self).SetStaticBatchInfo(uint16_t(firstSubMesh), uint16_t(subMeshCount));
}

bool Renderer_get_isPartOfStaticBatch(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).IsStaticBatched();
}

// Placement: the renderer's Transform, or while statically batched the batch root (the identity
// when that is gone).

void Renderer_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = RendererOrRaise(self).GetWorldToLocalMatrix();
}

void Renderer_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = RendererOrRaise(self).GetLocalToWorldMatrix();
}

void Renderer_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    Renderer& renderer = RendererOrRaise(self);
    GameObject* gameObject = renderer.GetGameObjectPtr();
    *value = gameObject != nullptr ? GetRendererWorldBounds(*gameObject) : AABB::zero;
}

// Materials

ScriptingObjectPtr Renderer_get_material(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(RendererOrRaise(self).GetInstantiatedMaterial(0, false));
}

// Setting one material keeps the other slots and makes slot 0 when there is none.
void Renderer_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Renderer& renderer = RendererOrRaise(self);
    const int32_t count = renderer.GetMaterialCount();
    renderer.SetMaterialCount(count > 1 ? count : 1);
    renderer.SetMaterial(GetInstanceIDOfWrapper(material), 0);
}

ScriptingObjectPtr Renderer_get_sharedMaterial(ScriptingObjectPtr self)
{
    Renderer& renderer = RendererOrRaise(self);
    if (renderer.GetMaterialCount() == 0)
        return nullptr;
    return GetManagedWrapperForInstanceID(renderer.GetMaterial(0));
}

void Renderer_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Renderer_set_material(self, material);
}

// The slots' materials: each slot's own instance, or the shared materials as stored. The array is
// made first, so that the wrappers made while filling it see the slots as they are then.
ScriptingArrayPtr RendererMaterialArray(ScriptingObjectPtr self, bool instances)
{
    const int32_t count = RendererOrRaise(self).GetMaterialCount();
    ScriptingArrayPtr array = NewScriptingArray(RendererMaterialClass(), sizeof(ScriptingObjectPtr), uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        // Making a wrapper allocates on the managed heap: the renderer is looked up again.
        Renderer& renderer = RendererOrRaise(self);
        if (i >= renderer.GetMaterialCount())
            break;
        ScriptingObjectPtr material = instances ? GetOrCreateManagedWrapper(renderer.GetInstantiatedMaterial(i, false))
                                                : GetManagedWrapperForInstanceID(renderer.GetMaterial(i));
        SetScriptingArrayElementObject(array, i, material);
    }
    return array;
}

ScriptingArrayPtr Renderer_get_materials(ScriptingObjectPtr self)
{
    return RendererMaterialArray(self, true);
}

void Renderer_set_materials(ScriptingObjectPtr self, ScriptingArrayPtr materials)
{
    if (materials == nullptr)
        RaiseNullReferenceExceptionMessage("material array is null");
    Renderer& renderer = RendererOrRaise(self);
    const int32_t count = GetScriptingArrayLength(materials);
    renderer.SetMaterialCount(count);
    for (int32_t i = 0; i < count; ++i)
        renderer.SetMaterial(GetInstanceIDOfWrapper(GetScriptingArrayElementObject(materials, i)), i);
}

ScriptingArrayPtr Renderer_get_sharedMaterials(ScriptingObjectPtr self)
{
    return RendererMaterialArray(self, false);
}

void Renderer_set_sharedMaterials(ScriptingObjectPtr self, ScriptingArrayPtr materials)
{
    Renderer_set_materials(self, materials);
}

// Property blocks: the renderer keeps its own copy of a block's sheet.

void Renderer_SetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr properties)
{
    Renderer& renderer = RendererOrRaise(self);
    ShaderParameterSheet* sheet = RendererPropertyBlockSheet(properties);
    if (sheet == nullptr)
    {
        renderer.ClearPropertyBlock();
        return;
    }
    sheet->ComputeHash();
    renderer.SetPropertyBlock(*sheet);
}

// The destination is checked before the renderer.
void Renderer_GetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr dest)
{
    ShaderParameterSheet* sheet = RendererPropertyBlockSheet(dest);
    if (sheet == nullptr)
        RaiseNullReferenceExceptionMessage("dest property block is null");
    const ShaderParameterSheet* block = RendererOrRaise(self).GetPropertyBlock();
    if (block != nullptr)
        sheet->CopyFrom(*block);
    else
        sheet->Clear(true);
}

// The probes reaching the renderer's world box (or its anchor's), best first. Usage Off leaves
// the list as it was; without the probe manager no probe is listed.
void Renderer_GetClosestReflectionProbesInternal(ScriptingObjectPtr self, ScriptingObjectPtr result)
{
    Renderer& renderer = RendererOrRaise(self);
    // Without the record class (an engine assembly that lacks it) there is no list to answer.
    ScriptingClassPtr recordClass = FindQueltEngineClass("ReflectionProbeBlendInfo");
    if (recordClass == nullptr)
        return;
    const int32_t usage = int32_t(renderer.GetReflectionProbeUsage());
    if (usage == kReflectionProbeUsageOff)
        return;
    dynamic_array<ReflectionProbeBlendInfo> found(kMemTempAlloc);
    if (const ReflectionProbes* manager = GetReflectionProbes())
    {
        const int32_t anchorID = renderer.GetProbeAnchor();
        const Transform* anchor = anchorID != 0 ? dynamic_cast<const Transform*>(ResolveInstanceID(anchorID)) : nullptr;
        manager->GetClosestProbes(renderer.GetWorldAABB(), anchor, usage, found);
    }
    FillReflectionProbeBlendList(result, recordClass, found);
}

// GI

void RendererExtensions_UpdateGIMaterialsForRenderer(ScriptingObjectPtr renderer)
{
    GIRuntimeManager& gi = GetGIRuntimeManager();
    if (!gi.IsModulePresent())
        return;
    gi.UpdateGIMaterialsForRenderer(GetInstanceIDOfWrapper(renderer));
}
} // namespace

#include "RendererBindings.gen.h"
