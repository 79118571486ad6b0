// The internal calls of the scriptable render pipeline. The render context crosses as a pointer to
// the script's struct, whose first field is the context's command sink; its recording calls copy
// the script's settings into one command each, in call order, after their own argument checks.
// Culling results cross as the value the script's CullResults keeps, which names one cull's
// results and no others: the cull hands new results to the context, which frees them with itself,
// and a script may keep the value past its context, when later results may take the freed ones'
// address. So every call that takes the value first finds the results it names still alive and,
// during a pipeline call, that they are that call's context's; the draw settings a script records
// name their results the same way, and the recorded command holds the results found, or none. The
// three object lookups answer only loaded objects of their class and never load one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/CommandBufferWrappers.h"
#include "artifacts/generated/common/runtime/Graphics/Meshes/ComputeBufferWrappers.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/RenderContextSink.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/RenderPipelineScriptTypes.h"
#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableShadowMatrices.h"
#include "Runtime/Rendering/RenderPipeline/ShadowSplitData.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
/// One visible light as scripts read it.
struct ScriptVisibleLight
{
    int32_t lightType;
    ColorRGBAf finalColor;
    Rectf screenRect;
    Matrix4x4f localToWorld;
    float range;
    float spotAngle;
    int32_t instanceID;
    int32_t flags;
};
static_assert(sizeof(ScriptVisibleLight) == 116, "scripts read visible lights as 116-byte records");
/// Visible light flags: its volume reaches the camera's near plane, its far plane.
constexpr int32_t kScriptVisibleLightNearPlane = 1;
constexpr int32_t kScriptVisibleLightFarPlane = 2;

/// One visible reflection probe as scripts read it.
constexpr int kScriptVisibleReflectionProbeSize = sizeof(ScriptableVisibleReflectionProbe);

/// Split data as scripts read it: the plane count, ten planes, the culling sphere.
constexpr size_t kScriptShadowSplitDataSize = 180;

/// The persistent class IDs of the lookups' classes.
constexpr int32_t kLightClassID = 108;
constexpr int32_t kReflectionProbeClassID = 215;

ScriptableRenderContextCommandSink& RenderPipelineContextOrRaise(const ScriptRenderContext* context)
{
    return RenderContextSinkOrRaise(context != nullptr ? context->sink : nullptr);
}

CullResults& RenderPipelineCullResultsOrRaise(void* results)
{
    CullResults* live = FindScriptableCullResults(reinterpret_cast<uintptr_t>(results));
    if (live == nullptr)
        RaiseArgumentException("The culling results are not alive: they were never made by a cull or their render context is gone.");
    // During a pipeline call only the results of that call's context are the script's.
    const ScriptableRenderContext* executing = ScriptableRenderContext::GetExecuting();
    if (executing != nullptr && !executing->OwnsCullResults(live))
        RaiseArgumentException("The culling results belong to another render context than the running pipeline call's.");
    return *live;
}

/// The culling results slot of a recorded copy of a script's settings: the value the script put
/// there becomes the live results it names, or null.
void RenderPipelineResolveCullResultsSlot(uint8_t* slot)
{
    uint64_t handle = 0;
    std::memcpy(&handle, slot, sizeof(handle));
    CullResults* live = FindScriptableCullResults(handle);
    std::memcpy(slot, &live, sizeof(live));
}

ScriptingArrayPtr RenderPipelineVisibleLights(const CullResults& results, bool offscreen)
{
    const dynamic_array<VisibleLight>& lights = results.m_VisibleLights.m_Lights;
    dynamic_array<int32_t> chosen(kMemTempAlloc);
    chosen.resize_uninitialized(lights.size());
    const size_t count = CollectScriptableVisibleLights(results, offscreen, chosen.data());
    ScriptingArrayPtr array = NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowVisibleLight), sizeof(ScriptVisibleLight),
        static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
    {
        const VisibleLight& light = lights[static_cast<size_t>(chosen[i])];
        ScriptVisibleLight out{};
        out.screenRect = Rectf(light.m_ScreenRects[0][0], light.m_ScreenRects[0][1], light.m_ScreenRects[0][2], light.m_ScreenRects[0][3]);
        out.localToWorld = Matrix4x4f::identity;
        out.flags = (light.m_CrossesNearPlane != 0 ? kScriptVisibleLightNearPlane : 0) |
            (light.m_CrossesFarPlane != 0 ? kScriptVisibleLightFarPlane : 0);
        if (const SharedLightData* data = light.m_LightData)
        {
            out.lightType = data->m_Type;
            out.finalColor = data->finalColor;
            out.localToWorld = data->localToWorld;
            out.range = data->m_Type == kLightArea ? data->areaRange : data->m_Range;
            out.spotAngle = data->m_SpotAngle;
            out.instanceID = data->ownerInstanceID;
        }
        std::memcpy(GetScriptingArrayElementPtr(array, static_cast<int>(i), sizeof(ScriptVisibleLight)), &out, sizeof(out));
    }
    return array;
}

/// The loaded object of the instance ID when it is of the class (or derives from it); null for
/// any other, and nothing is ever loaded.
ScriptingObjectPtr RenderPipelineLoadedObjectOfClass(int32_t instanceID, const TypeRecord* type)
{
    if (instanceID == 0 || type == nullptr)
        return nullptr;
    Object* object = FindRegisteredObject(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(*type))
        return nullptr;
    return GetOrCreateManagedWrapper(object);
}

int32_t RenderPipeline_ShaderPassName_Init(ScriptingStringPtr name)
{
    // A null name converts to "", the empty tag.
    const core::string text = ScriptingStringToUTF8(name);
    return GetShaderTagID(text.c_str());
}

void RenderPipeline_DrawRendererSettings_InitializeSortSettings(ScriptingObjectPtr cameraWrapper, ScriptDrawRendererSortSettings* sort)
{
    Camera& camera = NativeOrRaise<Camera>(cameraWrapper);
    const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    const bool openGLClipSpace = GetGpuCapabilities().usesOpenGLClipSpace;
    // The convention is the executing device's: behind a threaded client that is the real one.
    GfxDevice* device = GetExecutingGfxDevice();
    if (device == nullptr)
        device = GetGfxDevice();
    if (device != nullptr)
        device->GetGPUProjectionMatrix(projection, openGLClipSpace, !openGLClipSpace);

    ScriptDrawRendererSortSettings settings{};
    settings.worldToCamera = worldToCamera;
    settings.cameraPosition = camera.GetPosition();
    settings.flags = 0;
    const int32_t mode = camera.GetTransparencySortMode();
    settings.sortOrthographic = mode == 1 ? 0 : mode == 2 ? 1 : (camera.GetOrthographic() ? 1 : 0);
    settings.previousViewProjection = camera.GetPreviousViewProjectionMatrix();
    settings.nonJitteredViewProjection = projection * worldToCamera;
    *sort = settings;
}

void RenderPipeline_Submit_Internal(ScriptRenderContext* self)
{
    RenderPipelineContextOrRaise(self).Submit();
}

void RenderPipeline_DrawRenderers_Internal(ScriptRenderContext* self, const uint8_t* settings)
{
    ScriptableRenderContextCommandSink& sink = RenderPipelineContextOrRaise(self);
    RenderContextDrawRenderersData data;
    std::memcpy(data.settings, settings, sizeof(data.settings));
    RenderPipelineResolveCullResultsSlot(data.settings + kDrawRendererSettingsCullResultsOffset);
    sink.AddCommand(kRenderContextDrawRenderers, &data, sizeof(data));
}

ScriptingArrayPtr RenderPipeline_ExtractArrayFromList(ScriptingObjectPtr list)
{
    return ExtractArrayFromList(list);
}

void RenderPipeline_INTERNAL_CALL_DrawRenderersWithState_Internal(ScriptRenderContext* self, const uint8_t* settings,
    const uint8_t* stateBlock)
{
    ScriptableRenderContextCommandSink& sink = RenderPipelineContextOrRaise(self);
    RenderContextDrawRenderersWithStateData data;
    std::memcpy(data.settings, settings, sizeof(data.settings));
    RenderPipelineResolveCullResultsSlot(data.settings + kDrawRendererSettingsCullResultsOffset);
    std::memcpy(data.stateBlock, stateBlock, sizeof(data.stateBlock));
    sink.AddCommand(kRenderContextDrawRenderersWithState, &data, sizeof(data));
}

void RenderPipeline_DrawRenderersWithStateMap_Internal(ScriptRenderContext* self, const uint8_t* settings, ScriptingArrayPtr stateMap,
    int32_t stateMapLength)
{
    const int32_t length = GetScriptingArrayLength(stateMap);
    if (stateMapLength < 0 || stateMapLength > length)
        RaiseArgumentException("The state map count (%d) is outside the state map's %d entries.", stateMapLength, length);
    ScriptableRenderContextCommandSink& sink = RenderPipelineContextOrRaise(self);
    RenderContextDrawRenderersWithStateMapData data{};
    std::memcpy(data.settings, settings, sizeof(data.settings));
    RenderPipelineResolveCullResultsSlot(data.settings + kDrawRendererSettingsCullResultsOffset);
    data.stateMappings = stateMapLength > 0 ? GetScriptingArrayElementPtr(stateMap, 0, kRenderStateMappingSize) : nullptr;
    data.stateMappingCount = stateMapLength;
    sink.AddCommand(kRenderContextDrawRenderersWithStateMap, &data, sizeof(data));
}

void RenderPipeline_DrawShadows_Internal(ScriptRenderContext* self, const uint8_t* settings)
{
    ScriptableRenderContextCommandSink& sink = RenderPipelineContextOrRaise(self);
    RenderContextDrawShadowsData data;
    std::memcpy(data.settings, settings, sizeof(data.settings));
    RenderPipelineResolveCullResultsSlot(data.settings + offsetof(DrawShadowsCommand, cullResults));
    sink.AddCommand(kRenderContextDrawShadows, &data, sizeof(data));
}

void RenderPipeline_ExecuteCommandBuffer_Internal(ScriptRenderContext* self, ScriptingObjectPtr commandBuffer)
{
    RenderingCommandBuffer& buffer = CommandBufferOrRaise(commandBuffer);
    const RenderContextExecuteCommandBufferData data{&buffer};
    RenderPipelineContextOrRaise(self).AddCommand(kRenderContextExecuteCommandBuffer, &data, sizeof(data));
}

void RenderPipeline_SetupCameraProperties_Internal(ScriptRenderContext* self, ScriptingObjectPtr camera)
{
    const RenderContextCameraData data{&NativeOrRaise<Camera>(camera)};
    RenderPipelineContextOrRaise(self).AddCommand(kRenderContextSetupCameraProperties, &data, sizeof(data));
}

void RenderPipeline_DrawSkybox_Internal(ScriptRenderContext* self, ScriptingObjectPtr camera)
{
    const RenderContextCameraData data{&NativeOrRaise<Camera>(camera)};
    RenderPipelineContextOrRaise(self).AddCommand(kRenderContextDrawSkybox, &data, sizeof(data));
}

ScriptingObjectPtr RenderPipeline_GetLightObject(int32_t instanceID)
{
    return RenderPipelineLoadedObjectOfClass(instanceID, FindTypeByPersistentID(kLightClassID));
}

ScriptingObjectPtr RenderPipeline_GetTextureObject(int32_t instanceID)
{
    return RenderPipelineLoadedObjectOfClass(instanceID, Texture::GetClassTypeRecord());
}

ScriptingObjectPtr RenderPipeline_GetReflectionProbeObject(int32_t instanceID)
{
    return RenderPipelineLoadedObjectOfClass(instanceID, FindTypeByPersistentID(kReflectionProbeClassID));
}

bool RenderPipeline_GetCullingParameters_Internal(ScriptingObjectPtr camera, ScriptableCullingParameters* parameters)
{
    return NativeOrRaise<Camera>(camera).GetCullingParameters(*parameters);
}

void RenderPipeline_INTERNAL_CALL_Internal_Cull(const ScriptableCullingParameters* parameters, ScriptRenderContext* context,
    ScriptCullResults* results)
{
    ScriptableRenderContextCommandSink& sink = RenderPipelineContextOrRaise(context);
    CullResults* culled = CullScriptableView(*parameters, &sink);
    if (culled == nullptr)
    {
        // Nothing to cull for: empty arrays and no native results.
        ScriptCullResults none{};
        none.visibleLights = NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowVisibleLight), sizeof(ScriptVisibleLight), 0);
        none.visibleOffscreenVertexLights =
            NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowVisibleLight), sizeof(ScriptVisibleLight), 0);
        none.visibleReflectionProbes =
            NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowVisibleReflectionProbe), kScriptVisibleReflectionProbeSize, 0);
        *results = none;
        return;
    }
    // The context owns the results from here on, so an exception of an array allocation below
    // leaves nothing behind.
    sink.AddCullResults(culled);
    ScriptCullResults filled{};
    filled.visibleLights = RenderPipelineVisibleLights(*culled, false);
    filled.visibleOffscreenVertexLights = RenderPipelineVisibleLights(*culled, true);
    dynamic_array<ScriptableVisibleReflectionProbe> probes(kMemTempAlloc);
    CollectScriptableVisibleReflectionProbes(*culled, parameters->m_ReflectionProbeSortMode, probes);
    filled.visibleReflectionProbes = NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowVisibleReflectionProbe),
        kScriptVisibleReflectionProbeSize, static_cast<uint32_t>(probes.size()));
    for (size_t i = 0; i < probes.size(); ++i)
        std::memcpy(GetScriptingArrayElementPtr(filled.visibleReflectionProbes, static_cast<int>(i), kScriptVisibleReflectionProbeSize),
            &probes[i], sizeof(probes[i]));
    filled.handle = reinterpret_cast<void*>(uintptr_t(GetScriptableCullResultsHandle(culled)));
    *results = filled;
}

bool RenderPipeline_GetShadowCasterBounds(void* results, int32_t lightIndex, AABB* bounds)
{
    // Zero bounds unless the light has casters.
    MinMaxAABB casters;
    const bool found = GetScriptableShadowCasterBounds(RenderPipelineCullResultsOrRaise(results), lightIndex, casters);
    *bounds = casters.ToAABB();
    return found;
}

int32_t RenderPipeline_GetLightIndicesCount(void* results)
{
    return GetScriptableLightIndicesCount(RenderPipelineCullResultsOrRaise(results));
}

void RenderPipeline_FillLightIndices(void* results, ScriptingObjectPtr computeBuffer)
{
    CullResults& live = RenderPipelineCullResultsOrRaise(results);
    FillScriptableLightIndices(live, ComputeBufferOrNull(computeBuffer));
}

ScriptingArrayPtr RenderPipeline_GetLightIndexMap(void* results)
{
    const CullResults& live = RenderPipelineCullResultsOrRaise(results);
    dynamic_array<int32_t> map(kMemTempAlloc);
    map.resize_uninitialized(GetScriptableLightIndexMapSize(live));
    GetScriptableLightIndexMap(live, map.data(), map.size());
    return NewScriptingArrayFrom(GetCommonScriptingClasses().int32, map.data(), static_cast<int32_t>(map.size()));
}

void RenderPipeline_SetLightIndexMap(void* results, ScriptingArrayPtr mapping)
{
    CullResults& live = RenderPipelineCullResultsOrRaise(results);
    int32_t count = 0;
    const int32_t* entries = ScriptingArrayElements<int32_t>(mapping, count);
    SetScriptableLightIndexMap(live, entries, count);
}

/// The split data crosses as the script's 180-byte record, which the native record's layout is.
ShadowSplitData& RenderPipelineSplitData(uint8_t* splitData)
{
    static_assert(sizeof(ShadowSplitData) == kScriptShadowSplitDataSize);
    return *reinterpret_cast<ShadowSplitData*>(splitData);
}

bool RenderPipeline_ComputeSpotShadowMatricesAndCullingPrimitives(void* results, int32_t lightIndex, Matrix4x4f* view,
    Matrix4x4f* projection, uint8_t* splitData)
{
    return ComputeSpotShadowMatricesAndCullingPrimitives(RenderPipelineCullResultsOrRaise(results), lightIndex, *view, *projection,
        RenderPipelineSplitData(splitData));
}

bool RenderPipeline_ComputePointShadowMatricesAndCullingPrimitives(void* results, int32_t lightIndex, int32_t cubeFace, float fovBias,
    Matrix4x4f* view, Matrix4x4f* projection, uint8_t* splitData)
{
    return ComputePointShadowMatricesAndCullingPrimitives(RenderPipelineCullResultsOrRaise(results), lightIndex, cubeFace, fovBias,
        *view, *projection, RenderPipelineSplitData(splitData));
}

bool RenderPipeline_INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(void* results, int32_t lightIndex,
    int32_t splitIndex, int32_t splitCount, const Vector3f* splitRatio, int32_t shadowResolution, float nearPlaneOffset,
    Matrix4x4f* view, Matrix4x4f* projection, uint8_t* splitData)
{
    return ComputeDirectionalShadowMatricesAndCullingPrimitives(RenderPipelineCullResultsOrRaise(results), lightIndex, splitIndex,
        splitCount, *splitRatio, shadowResolution, nearPlaneOffset, *view, *projection, RenderPipelineSplitData(splitData));
}
} // namespace

#include "RenderPipelineBindings.gen.h"
