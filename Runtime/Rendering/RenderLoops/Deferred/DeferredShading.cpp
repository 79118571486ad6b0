/*
 * Draws a camera's opaque items through the deferred path and hands back what must be drawn
 * forward. DoDeferredShading starts the sort and preparation jobs on its own copy of the items,
 * sets the frame's shader values meanwhile, waits for the jobs and then runs the G-buffer, depth,
 * reflection, light and final stages in that order. The stages share the G-buffer targets, the
 * depth surface and the global shader state. Camera events can destroy the camera, so each stage
 * reports whether it is still alive and nothing touches it afterwards. If the G-buffer cannot be
 * made, all the items go to the forward list instead.
 */
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredShading.h"

#include <cmath>
#include <string>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraDepthTextures.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredFrameData.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredLightPass.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredReflections.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredRenderItems.h"
#include "Runtime/Rendering/RenderLoops/Deferred/GBufferPass.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/ForwardShadows.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightLayerMap.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightShape.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
// Event numbers as ExecuteCommandBuffersForEvent takes them; they have to agree with the numbering
// used there.
constexpr int32_t kEventBeforeLighting = 6;
constexpr int32_t kEventAfterLighting = 7;
constexpr int32_t kEventBeforeFinalPass = 8;
constexpr int32_t kEventAfterFinalPass = 9;
// The material must have two passes because the final pass is drawn with the zero-based index 1.
constexpr int32_t kDeferredShadingPassCount = 2;
constexpr int32_t kFinalPass = 1;
constexpr int32_t kMixedBakeType = 1;
// The depth texture modes are bits that are tested with a mask, so a camera can ask for both at
// once.
constexpr int32_t kDepthTextureModeDepth = 1;
constexpr int32_t kDepthTextureModeDepthNormals = 2;
// These two are indices into the light list's m_TrailingFlags, not bit masks.
constexpr int32_t kTrailingDirectionalShadowMask = 1;
constexpr int32_t kTrailingLocalShadowMask = 2;
constexpr int32_t kShadowMaskTargetMRTs = 5;
constexpr float kReceiverBoundsMargin = 0.01f;

Material* s_DeferredShadingMaterial = nullptr;
// Keeps the missing G-buffer message to one log entry instead of one per frame, until
// ForgetDeferredShadingMaterial resets it.
bool s_WarnedMissingGBuffer = false;

struct DeferredShadingNames
{
    int32_t cameraNormals = -1, lastCameraNormals = -1, lightBuffer = -1;
    int32_t stencilNonBackground = -1;
    int32_t gbuffer[kGBufferMaxTargets] = {-1, -1, -1, -1, -1};
    int32_t fadeCenter = -1, lightmapFade = -1, ambient = -1;
};

// The names are resolved once, on the first call, and shared after that. The first group holds
// property names for textures and floats of the global sheet; the last three are built-in vector
// parameters, written through GetWritableVectorParam. The two kinds of id are not interchangeable.
const DeferredShadingNames& DeferredShadingPropertyNames()
{
    static const DeferredShadingNames names = [] {
        DeferredShadingNames n;
        ResolvePropertyName(n.cameraNormals, "_CameraNormalsTexture");
        ResolvePropertyName(n.lastCameraNormals, "_LastCameraNormalsTexture");
        ResolvePropertyName(n.lightBuffer, "_LightBuffer");
        ResolvePropertyName(n.stencilNonBackground, "_StencilNonBackground");
        for (int32_t i = 0; i < kGBufferMaxTargets; ++i)
            ResolvePropertyName(n.gbuffer[i], ("_CameraGBufferTexture" + std::to_string(i)).c_str());
        FindBuiltinVectorParam("quelt_ShadowFadeCenterAndType", &n.fadeCenter);
        FindBuiltinVectorParam("quelt_LightmapFade", &n.lightmapFade);
        FindBuiltinVectorParam("quelt_Ambient", &n.ambient);
        return n;
    }();
    return names;
}

void SetGlobalTexture(GlobalShaderState& context, int32_t name, const Texture* texture)
{
    // A null texture leaves whatever was bound under the name before.
    if (texture == nullptr)
        return;
    const SheetTextureDescription description = DescribeTextureForSheet(*texture, false);
    context.GetGlobalSheet().SetTextureFromDescription(TexturePropertyNames(name), &description);
}

// The usual sRGB curve up to 1, continued above it by a plain 2.2 power so that bright ambient
// colours are not clamped: 0.5 gives about 0.214 and 2 gives about 4.59. Exactly 1 is returned
// unchanged, without rounding from the power.
float SRGBToLinearChannel(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return c == 1.0f ? 1.0f : std::pow(c, 2.2f);
}

bool IsFloatingPointTarget(const RenderTexture* target)
{
    // Half and float, and the packed float formats.
    const int32_t format = target != nullptr ? target->GetColorFormat() : -1;
    return format == 2 || format == 11 || format == 22;
}

// Either shadow-mask flag is enough to need a mask. A device with four render targets then gets
// the forward mode, since the mask would take the fifth.
int32_t ShadowMaskMode(const VisibleLightList& lights)
{
    if (lights.m_TrailingFlags[kTrailingDirectionalShadowMask] == 0 && lights.m_TrailingFlags[kTrailingLocalShadowMask] == 0)
        return kDeferredShadowMaskNone;
    return GetGpuCapabilities().maxMRTs >= kShadowMaskTargetMRTs ? kDeferredShadowMaskTarget : kDeferredShadowMaskForward;
}

// Writes the lighting target into a camera target that is not floating point. Answers false when a
// callback destroyed the camera; the caller must then leave the camera alone.
bool RunFinalPass(Camera& camera, Material& material, RenderTexture* cameraTarget, RenderTexture* lighting,
    GlobalShaderState& context)
{
    GfxDevice& device = *GetGfxDevice();
    const DeferredShadingNames& names = DeferredShadingPropertyNames();
    device.SetOddNegativeScale(false);
    RenderTexture::SetActive(cameraTarget);
    // Wireframe would draw only the edges of the full-screen blit. The old setting is put back on
    // both outcomes, because it belongs to the device and not to the camera.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // The same 128 that GBufferStencilReference puts into each object's value, which lets the
    // shader tell covered pixels from the background.
    context.GetGlobalSheet().SetFloat(names.stencilNonBackground, 128.0f);
    camera.SetupClearColor(true);
    SetGlobalTexture(context, names.lightBuffer, lighting != nullptr ? static_cast<Texture*>(lighting) : GetBuiltinWhiteTexture());
    bool alive = camera.ExecuteCommandBuffersForEvent(kEventBeforeFinalPass, context);
    if (alive)
    {
        // The blit has no source texture: its input is the light buffer bound above.
        BlitMaterial(context, nullptr, cameraTarget, 0, material, kFinalPass, kBlitFlagSetRenderTarget, -1);
        alive = camera.ExecuteCommandBuffersForEvent(kEventAfterFinalPass, context);
    }
    device.SetWireframe(wireframe);
    return alive;
}

// Draws the lights one by one into the lighting target, between the two lighting events. The
// device's matrices and wireframe setting are saved first and put back even when the first event
// destroyed the camera.
bool RunLightPass(RenderLoopData& loop, Camera& camera, CullResults* cullResults, Material& material, const VisibleLightList& lights,
    const DeferredPreparedItems& prepared, RenderTexture* const* targets, RenderSurface* depthSurface, bool hdr, const Vector4f& fade,
    GlobalShaderState& context)
{
    GfxDevice& device = *GetGfxDevice();
    const DeferredShadingNames& names = DeferredShadingPropertyNames();
    // The meshes are shared by all cameras and kept between frames.
    static LightShapeMeshes s_Meshes;
    LoadLightShapeMeshes(s_Meshes);
    // Both normals names get G-buffer target 2, so the G-buffer pass has to keep the normals in
    // that slot.
    SetGlobalTexture(context, names.cameraNormals, targets[2]);
    SetGlobalTexture(context, names.lastCameraNormals, targets[2]);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetOddNegativeScale(false);
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, device);
    device.SetWorldMatrix(Matrix4x4f::identity);
    RenderSurface* colors[] = {targets[kGBufferLightingTarget]->GetColorSurface()};
    RenderTexture* textures[] = {targets[kGBufferLightingTarget]};
    // Bound before the event so that its command buffers start with the lighting target and the
    // scene's depth in place.
    RenderTexture::BindRenderTargets(1, colors, depthSurface, textures, 0, -1, 0, 0);

    bool alive = camera.ExecuteCommandBuffersForEvent(kEventBeforeLighting, context);
    if (alive)
    {
        DeferredLightPassContext pass;
        pass.device = &device;
        pass.context = &context;
        pass.camera = &camera;
        pass.meshes = &s_Meshes;
        pass.material = &material;
        pass.hdr = hdr;
        pass.farDistance = camera.GetProjectionFar();
        pass.flipped = GetGpuCapabilities().usesReversedZBuffer;
        pass.fade = fade;
        pass.receiverBounds = prepared.receiverBounds;
        pass.lightingTarget = targets[kGBufferLightingTarget];
        pass.depthSurface = depthSurface;
        ForwardShadowState shadows;
        // The shadow set-up comes after the pass fields it is given, the receiver bounds among
        // them, and before the first light. Its state lives until the loop has finished with it.
        SetupDeferredLightPassShadows(loop, camera, cullResults, shadows, pass);
        for (const VisibleLight& light : lights.m_Lights)
            RenderDeferredLight(pass, light, prepared.layers);
        ReleaseForwardScreenSpaceShadows(shadows);
        // Shadow keywords and stencil state left by the last light are reset before the event, so
        // that its command buffers do not inherit them.
        ClearShadowKeywords(context);
        GfxStencilState disabled;
        device.SetStencilState(device.CreateStencilState(disabled), 0);
        alive = camera.ExecuteCommandBuffersForEvent(kEventAfterLighting, context);
    }
    RestoreDeviceMatrices(saved);
    device.SetWireframe(wireframe);
    return alive;
}
} // namespace

// Null when there are no graphics settings or the shader is disabled. Otherwise the settings fill
// or refresh the cached material with the pass count the path needs.
Material* GetDeferredShadingMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading);
    if (setting.mode == BuiltinShaderSettings::kModeDisabled)
        return nullptr;
    setting.GetMaterial(s_DeferredShadingMaterial, kDeferredShadingPassCount);
    return s_DeferredShadingMaterial;
}

// The caller takes over the material. The warning is re-armed too, so a later failure is logged
// again.
Material* ForgetDeferredShadingMaterial()
{
    Material* material = s_DeferredShadingMaterial;
    s_DeferredShadingMaterial = nullptr;
    s_WarnedMissingGBuffer = false;
    return material;
}

// Answers false only when a callback destroyed the camera. Without a device, material or render
// nodes it answers true and leaves `forward` and `outputs` as they were.
bool DoDeferredShading(RenderLoopData& loop, Camera& camera, const dynamic_array<RenderObjectData>& opaque,
    const VisibleLightList& lights, CullResults* cullResults, dynamic_array<RenderObjectData>& forward, DeferredShadingOutputs& outputs,
    GlobalShaderState& context)
{
    GfxDevice* device = GetGfxDevice();
    // A copy, since the HDR keyword is switched on further down; it is written back on the
    // fallback and at the normal end.
    const ShaderKeywordBits savedKeywords = context.GetKeywords();
    Material* material = GetDeferredShadingMaterial();
    if (device == nullptr || material == nullptr || loop.m_RenderNodes == nullptr)
        return true;
    const DeferredShadingNames& names = DeferredShadingPropertyNames();
    const RenderNode* nodes = loop.m_RenderNodes->GetNodes();

    // The frame's own copy of the items: the sort job reorders it, the preparation job after it
    // stores each item's sub-shader and hands back what the G-buffer cannot hold, while the main
    // thread goes on up to the G-buffer pass.
    const size_t forwardBefore = forward.size();
    // Working on a copy also keeps `opaque` whole and in its first order for the forward fallback.
    DeferredFrameDataReference frame(DeferredFrameData::Create(opaque));
    const DeferredSortState sort {UsesDistanceBuckets(camera.GetOpaqueSortMode(), false), nodes};
    DeferredPreparationInput preparation;
    preparation.nodes = nodes;
    const Matrix4x4f& view = loop.m_SortParameters.worldToCamera;
    preparation.viewAxis = Vector3f(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
    preparation.shadowMaskMode = ShadowMaskMode(lights);
    // The main light is looked for at index 0, and m_Flag must be set for that entry to count.
    preparation.subtractiveMainLight = lights.m_Flag != 0 && !lights.m_Lights.empty() && lights.m_Lights[0].m_BakeType == kMixedBakeType;
    preparation.layerExclusionMask = ComputeLightLayerExclusionMask(lights.m_Lights.data(), lights.m_Lights.size());
    LightProbeContext probes;
    InitLightProbeContext(probes, GetLightmapSettings(), GetRenderSettings());
    preparation.probesAvailable = probes.m_Coefficients != nullptr;

    float sphere[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float shadowDistance = 0.0f, cullRadius = 0.0f;
    loop.m_ShadowCullingParameters.GetShadowSphere(sphere, shadowDistance, cullRadius);
    preparation.shadowDistance = shadowDistance;
    // The shadow distance is the last input filled in: the jobs may start at once, so everything
    // they read has to be set before this call.
    frame->ScheduleItemJobs(sort, preparation);

    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    builtins.GetWritableVectorParam(names.fadeCenter) = Vector4f(sphere[0], sphere[1], sphere[2], sphere[3]);
    float fadeValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    CalculateShadowFadeVector(camera.GetProjectionFar(), fadeValues, 1.0f, shadowDistance, cullRadius);
    const Vector4f fade(fadeValues[0], fadeValues[1], fadeValues[2], fadeValues[3]);
    if (const RenderSettings* settings = GetRenderSettings())
    {
        ColorRGBAf ambient = settings->GetAmbientSkyColor();
        // In color space 1 the ambient colour is converted channel by channel; alpha is never
        // converted.
        if (GetActiveColorSpace() == 1)
            ambient = ColorRGBAf(SRGBToLinearChannel(ambient.r), SRGBToLinearChannel(ambient.g), SRGBToLinearChannel(ambient.b), ambient.a);
        builtins.GetWritableVectorParam(names.ambient) = Vector4f(ambient.r, ambient.g, ambient.b, ambient.a);
    }

    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    // Comes before the depth surface is taken from the target below.
    RenderTexture::EnsureCreated(cameraTarget);
    // The G-buffer objects' stencil values are the path's own, not their passes'.
    context.SetApplyPassStencil(false);
    // For the G-buffer pass the last two components are held at 1; the full fade vector replaces
    // them before the lights.
    builtins.GetWritableVectorParam(names.lightmapFade) = Vector4f(fade.x, fade.y, 1.0f, 1.0f);

    RenderSurface* explicitDepth = camera.GetKeepExplicitTargetBuffers() ? camera.GetTargetDepthBuffer() : nullptr;
    // The camera's explicit depth buffer wins over its target texture's own; with neither, the
    // surface stays null.
    RenderSurface* depthSurface = explicitDepth != nullptr ? explicitDepth
        : cameraTarget != nullptr                          ? cameraTarget->GetDepthSurface()
                                                           : nullptr;
    const bool hdr = IsFloatingPointTarget(cameraTarget);
    // Nothing below runs before the jobs have written the items and their preparation.
    frame->SyncItemJobs(forward);
    // Both references point into the frame data, which `frame` keeps until the function returns.
    const dynamic_array<RenderObjectData>& items = frame->GetItems();
    const DeferredPreparedItems& prepared = frame->GetPrepared();
    GBufferPassInput gbuffer;
    gbuffer.camera = &camera;
    gbuffer.loop = &loop;
    gbuffer.cameraTarget = cameraTarget;
    gbuffer.depthSurface = depthSurface;
    gbuffer.hdr = hdr;
    gbuffer.shadowMaskMode = preparation.shadowMaskMode;
    gbuffer.frame = &*frame;
    gbuffer.items = items.data();
    gbuffer.itemCount = items.size();
    gbuffer.prepared = &prepared;
    gbuffer.probes = &probes;
    gbuffer.probesAvailable = preparation.probesAvailable;
    // The G-buffer passes start an HDR camera's own target from the plain ambient.
    if (hdr)
        context.GetKeywords().Enable(GetShaderKeywordIndex("QUELT_HDR_ON"));
    RenderTexture* targets[kGBufferMaxTargets] = {};
    int32_t targetCount = 0;
    bool alive = true;
    if (!RenderGBufferPass(gbuffer, context, targets, targetCount, alive))
    {
        // Without every target the later stages have nothing to read: the camera draws forward.
        if (!s_WarnedMissingGBuffer)
        {
            s_WarnedMissingGBuffer = true;
            ReportLogEntry("The deferred shading path could not create its G-buffer; the camera renders forward", 0,
                __FILE__, __LINE__, kLogModeWarning);
        }
        // Drops the items the preparation appended before adding the whole opaque list, so that
        // none is drawn twice. With 3 items there before and 2 handed back, the list is cut from 5
        // to 3 first.
        forward.resize_uninitialized(forwardBefore);
        for (const RenderObjectData& item : opaque)
            forward.push_back(item);
        // The forward loop relies on the passes' own stencil and the caller's keywords, so both
        // are put back before leaving.
        context.SetApplyPassStencil(true);
        context.GetKeywords() = savedKeywords;
        return true;
    }
    if (!alive)
        return false;
    outputs.baseTexture = targets[0];

    const GpuCapabilities& caps = GetGpuCapabilities();
    const bool mainDirectionalShadows = lights.m_Flag != 0 && !lights.m_Lights.empty() && lights.m_Lights[0].m_LightData != nullptr
        && lights.m_Lights[0].m_LightData->m_Shadows.m_Type != 0;
    const bool drawAll = (camera.GetDepthTextureMode() & kDepthTextureModeDepth) != 0;
    // Objects handed forward are absent from the G-buffer's depth. They are added here, ahead of
    // the depth publishing below, when the main light casts shadows or the camera wants a depth
    // texture. Items that were in `forward` before this call are skipped.
    if (caps.hasNativeDepthTexture && (mainDirectionalShadows || drawAll) && forward.size() > forwardBefore)
    {
        RenderForwardItemsDepth(loop, forward.data() + forwardBefore, uint32_t(forward.size() - forwardBefore),
            targets[0]->GetColorSurface(), depthSurface, drawAll, context);
    }

    if (RenderTexture* depthCopy = PublishDeferredDepthTexture(*device, cameraTarget, nullptr, context))
    {
        // The depth copy takes the place of G-buffer target 0 as the base texture, and the flag
        // tells the caller which of the two it received.
        outputs.baseTexture = depthCopy;
        outputs.baseIsDepthCopy = true;
    }
    for (int32_t i = 0; i < targetCount; ++i)
        SetGlobalTexture(context, names.gbuffer[i], targets[i]);

    // The reflections go into the lighting target before the lights.
    if (Material* reflections = GetDeferredReflectionsMaterial())
    {
        RenderTexture* drawn = RenderDeferredReflections(camera, *reflections, depthSurface, hdr, context, alive);
        if (!alive)
            return false;
        // Null means that no reflections were drawn, and the lighting target then stays as the
        // G-buffer pass left it.
        if (drawn != nullptr)
            CompositeDeferredReflections(camera, *reflections, *drawn, targets[kGBufferLightingTarget], hdr, context);
    }

    // The lights need the real fade values, so the 1s set for the G-buffer pass end here.
    builtins.GetWritableVectorParam(names.lightmapFade) = fade;
    alive = RunLightPass(loop, camera, cullResults, *material, lights, prepared, targets, depthSurface, hdr, fade, context);
    context.SetApplyPassStencil(true);
    // A floating-point target needs no final blit, yet its command buffers for both events still
    // run. The second is skipped when the first destroyed the camera.
    if (alive && hdr)
        alive = camera.ExecuteCommandBuffersForEvent(kEventBeforeFinalPass, context)
            && camera.ExecuteCommandBuffersForEvent(kEventAfterFinalPass, context);
    else if (alive)
        alive = RunFinalPass(camera, *material, cameraTarget, targets[kGBufferLightingTarget], context);
    if (!alive)
        return false;
    if ((camera.GetDepthTextureMode() & kDepthTextureModeDepthNormals) != 0)
        outputs.depthNormals = RenderDepthNormalsTexture(context);

    // The events and the normals texture may have left another target active, and the stencil
    // clear has to hit the camera's own.
    RenderTexture::SetActive(cameraTarget);
    if (camera.GetClearStencilAfterLightingPass())
        GraphicsClear(kGraphicsClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, context, 1.0f);
    // The rest of the frame continues from the camera's view and unmirrored winding, whatever the
    // stages and callbacks left on the device.
    device->SetViewMatrix(loop.m_SortParameters.worldToCamera);
    device->SetOddNegativeScale(false);
    SetWorldTransformSign(builtins, false);
    context.GetKeywords() = savedKeywords;
    return true;
}
