// The camera's depth texture ("Camera DepthTexture", the depth pass of the culled opaque objects)
// and depth-normals texture (the scene drawn with the depth-normals shader), which of them a
// render makes, and the textures' global shader properties; the deferred paths' depth copies,
// base-pass and forward depth and combined depth-normals texture (CameraDepthTextures.h).
#include "Runtime/Rendering/Camera/CameraDepthTextures.h"

#include <cmath>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
// Makes a camera's depth and depth-normals textures and publishes them as global shader textures,
// once by drawing the scene and once out of the deferred paths' own targets. RenderDepthTextures
// decides what a camera needs and calls the two Camera methods, which take a pooled texture, draw
// between a before and an after command-buffer event and set the globals. The free functions
// further down serve the deferred paths with textures that belong to the current camera stack. The
// bool results of the Camera methods mean "carry on": a texture that could not be made still gives
// true, while a failed command-buffer event gives false and ends the work.
constexpr int32_t kEventBeforeDepthTexture = 0;
constexpr int32_t kEventAfterDepthTexture = 1;
constexpr int32_t kEventBeforeDepthNormalsTexture = 2;
constexpr int32_t kEventAfterDepthNormalsTexture = 3;

constexpr int32_t kDepthRenderTextureFormat = 1;
constexpr int32_t kDepthBuffer24 = 2;
constexpr int32_t kTexture2DArrayDimension = 5;
constexpr uint32_t kTempFlag2DArray = 0x20;
constexpr uint32_t kClearAll = kGraphicsClearColor | kGraphicsClearDepth | kGraphicsClearStencil;

// -1 marks a property name not yet resolved; SetGlobalCameraTexture passes the slot by reference,
// so the ID is kept for later frames. The depth-normals pair is shared by
// Camera::RenderDepthNormalsTexture and the deferred RenderDepthNormalsTexture, so both publish
// under the same names.
int32_t s_CameraDepthTextureName = -1;
int32_t s_LastCameraDepthTextureName = -1;
int32_t s_CameraDepthNormalsTextureName = -1;
int32_t s_LastCameraDepthNormalsTextureName = -1;

/// The size and layering of a stereo camera's depth textures: the eye texture's size scaled by
/// the viewport, two slices when the eyes render into an array.
struct StereoDepthTextureSize
{
    // Without a usable eye descriptor the -1 sizes go to the pool as they are, which leaves the
    // size to it.
    int32_t width = -1;
    int32_t height = -1;
    int32_t volumeDepth = 0;
    uint32_t flags = 0;
};

// Returns the defaults for a camera that is not stereo, and also when the VR device gives no eye
// descriptor, so a caller can pass the result on without checking which case it got.
StereoDepthTextureSize GetDepthTextureSize(bool stereo, const Rectf& viewport)
{
    StereoDepthTextureSize size;
    RenderTextureDescriptor eye;
    if (!stereo || !GetVRDeviceInterface().GetEyeTextureDescriptor(eye))
        return size;
    // Adding 0.5 before the floor rounds to the nearest pixel: an eye 1001 wide with a viewport
    // width of 0.5 gives 500.5, then 501.0, so 501 pixels where plain truncation would give 500.
    size.width = int32_t(std::floor(float(eye.width) * viewport.width + 0.5f));
    size.height = int32_t(std::floor(float(eye.height) * viewport.height + 0.5f));
    if (eye.dimension == kTexture2DArrayDimension)
    {
        size.volumeDepth = 2;
        size.flags = kTempFlag2DArray;
    }
    return size;
}

// Sets one texture on the global property sheet under the name held in the slot. The texture is
// dereferenced, so it must not be null; the callers here return before this when they got none.
void SetGlobalCameraTexture(int32_t& slot, const char* name, RenderTexture* texture)
{
    ResolvePropertyName(slot, name);
    const SheetTextureDescription description = DescribeTextureForSheet(*texture, false);
    GetGlobalShaderState().GetGlobalSheet().SetTextureFromDescription(TexturePropertyNames(slot), &description);
}

// Looks the shader up through its instance ID on each call and keeps no pointer, so a changed
// setting takes effect at the next render. Missing settings, an ID of 0, an unregistered object
// and an object that is not a Shader all end as null.
Shader* ResolveDepthNormalsShader()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const int32_t id = settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).shader.m_InstanceID;
    return id != 0 ? dynamic_cast<Shader*>(FindRegisteredObject(id)) : nullptr;
}

// Tells whether the camera's target has to be made active again after a depth texture was drawn.
// The answer depends on the device's renderer number alone, and is false without a device.
bool RendererKindRebindsAfterDepthTextures()
{
    const GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    const int32_t kind = device->GetRenderer();
    return kind == 8 || kind == 11 || kind == 17;
}
} // namespace

// Draws the culled objects' depth into a pooled texture that the camera holds in m_DepthTexture
// until the next call releases it. False comes from a failed command-buffer event and tells the
// caller to stop; no pool or no texture gives true, and the globals then keep what they had.
bool Camera::RenderDepthTexture(CullResults& results, SharedSceneData& sceneData, GlobalShaderState& renderState,
    uint32_t flags)
{
    (void)sceneData;
    (void)flags;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return true;
    pool->ReleaseTempBuffer(m_DepthTexture);
    // Cleared at once, because the request below can fail and the camera would otherwise keep a
    // pointer to a buffer it has already given back.
    m_DepthTexture = nullptr;

    const bool stereo = GetStereoEnabled();
    const StereoDepthTextureSize size = GetDepthTextureSize(stereo, m_NormalizedViewPortRect);
    RenderTexture* texture = pool->GetTempBufferWithFlags(size.width, size.height, kDepthBuffer24,
        kDepthRenderTextureFormat, size.flags, size.volumeDepth, 0, 1, 0);
    if (texture == nullptr)
        return true;
    m_DepthTexture = texture;
    texture->SetName("Camera DepthTexture");
    texture->SetFilterMode(0);

    RenderTexture::SetActive(texture);
    // Pixels that no object covers keep this clear: white colour and a depth of 1. The clear comes
    // before the before-event, so whatever that event's command buffers draw survives into the
    // depth pass.
    GraphicsClear(kClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0, renderState, 1.0f);
    CameraMatrices matrices;
    BuildCameraMatrices(matrices, *this);
    SetupRender(renderState, matrices, 0);
    if (stereo)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->SetStereoViewport(0, m_NormalizedViewPortRect);
    }

    // Stopping here leaves the globals on their former texture, while the new one stays in
    // m_DepthTexture for the next call to release.
    if (!ExecuteCommandBuffersForEvent(kEventBeforeDepthTexture, renderState))
        return false;
    RenderDepthPass(*this, results, *m_RenderLoop);
    // A mirrored object drawn in the depth pass may leave the odd-negative-scale state set; it is
    // reset so that the after-event's command buffers start with normal winding.
    if (GfxDevice* device = GetGfxDevice())
        device->SetOddNegativeScale(false);
    // Published after the pass and before the after-event, so command buffers of that event can
    // already sample the finished texture by name.
    SetGlobalCameraTexture(s_CameraDepthTextureName, "_CameraDepthTexture", texture);
    SetGlobalCameraTexture(s_LastCameraDepthTextureName, "_LastCameraDepthTexture", texture);
    return ExecuteCommandBuffersForEvent(kEventAfterDepthTexture, renderState);
}

// Works like RenderDepthTexture, but draws the culled objects with the built-in depth-normals
// shader in place of their own. That shader is looked up first, so without it no buffer is
// released or requested.
bool Camera::RenderDepthNormalsTexture(CullResults& results, SharedSceneData& sceneData, GlobalShaderState& passContext)
{
    (void)sceneData;
    Shader* shader = ResolveDepthNormalsShader();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (shader == nullptr || pool == nullptr)
        return true;
    pool->ReleaseTempBuffer(m_DepthNormalsTexture);
    m_DepthNormalsTexture = nullptr;

    const StereoDepthTextureSize size = GetDepthTextureSize(GetStereoEnabled(), m_NormalizedViewPortRect);
    RenderTexture* texture =
        pool->GetTempBufferWithFlags(size.width, size.height, kDepthBuffer24, 0, size.flags, size.volumeDepth, 0, 1, 0);
    if (texture == nullptr)
        return true;
    m_DepthNormalsTexture = texture;
    texture->SetName("Camera DepthNormalsTexture");
    RenderTexture::SetActive(texture);
    // The same clear colour is used by the deferred RenderDepthNormalsTexture; shaders read both
    // results through the same global names, so uncovered pixels must look alike in the two.
    GraphicsClear(kClearAll, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 0, passContext, 1.0f);

    CameraMatrices matrices;
    BuildCameraMatrices(matrices, *this);
    SetupRender(passContext, matrices, 0);
    if (!ExecuteCommandBuffersForEvent(kEventBeforeDepthNormalsTexture, passContext))
        return false;
    // Resolved once, at the first call. The tag tells the replacement draw how to match an
    // object's shader with a subshader of the depth-normals shader.
    static const int32_t renderTypeTag = GetShaderTagID("RenderType");
    RenderWithReplacementShader(*this, results, *shader, renderTypeTag, passContext);
    SetGlobalCameraTexture(s_CameraDepthNormalsTextureName, "_CameraDepthNormalsTexture", texture);
    SetGlobalCameraTexture(s_LastCameraDepthNormalsTextureName, "_LastCameraDepthNormalsTexture", texture);
    return ExecuteCommandBuffersForEvent(kEventAfterDepthNormalsTexture, passContext);
}

// Works out the textures from the camera's requested mode, the rendering path, the quality
// settings and the device, then draws depth first and depth-normals second. The mode is changed in
// a local copy, so m_DepthTextureMode keeps what was asked for. True with nothing drawn is a
// normal outcome.
bool Camera::RenderDepthTextures(CullResults& results, SharedSceneData& sceneData, GlobalShaderState& passContext,
    uint32_t renderFlags)
{
    (void)renderFlags;
    // The soft-particles flag lives in the context and would carry over from an earlier camera, so
    // it is cleared first and set again below where depth will be there to read.
    passContext.SetReserved(passContext.GetReserved() & ~kPassFlagSoftParticles);
    int32_t mode = m_DepthTextureMode;
    const int32_t path = GetActualRenderingPath();
    const bool deferred = path == 2 || path == 3;
    const QualitySettings* quality = GetQualitySettings();
    // Orthographic cameras never get soft particles here, whatever the quality level says.
    const bool soft = !m_Orthographic && quality != nullptr && quality->GetCurrent().softParticles;
    // A deferred camera gets the flag right away, even if no depth texture is drawn below, because
    // its depth then comes from the G-buffer.
    if (soft && deferred)
        passContext.SetReserved(passContext.GetReserved() | kPassFlagSoftParticles);

    const GpuCapabilities& caps = GetGpuCapabilities();
    if (deferred)
    {
        // The G-buffer holds the depth where the device can read its depth surface, and always
        // the normals.
        if (!caps.supportsDepthTextureForColorRT)
            mode |= kDepthTextureDepth;
        else
            mode &= ~kDepthTextureDepth;
        // A deferred camera that asks for both textures therefore draws neither where the device
        // can read the depth surface, and leaves at the check below; elsewhere it draws depth
        // alone.
        mode &= ~kDepthTextureDepthNormals;
    }
    else
    {
        // The screen-space shadow collection reconstructs each pixel's position from the depth
        // texture; the tier's cascaded shadow maps are what it collects.
        const TierGraphicsSettings* tier = GetActiveTierSettings();
        const bool tierScreenSpaceShadows = tier != nullptr && tier->useCascadedShadowMaps;
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        const int32_t shadowShader = settings != nullptr
            ? settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).shader.m_InstanceID
            : 0;
        // Five conditions must hold together: the tier's cascaded shadows, no replacement shader,
        // a screen-space shadow shader in the settings, lights being culled and shadows being
        // possible. This can add the depth bit but never removes one that the camera asked for.
        if (tierScreenSpaceShadows && results.m_ReplacementShader == nullptr && shadowShader != 0
            && results.m_Parameters.m_CullLights != 0 && AreShadowsPossible())
            mode |= kDepthTextureDepth;
    }
    // Mode bits other than these two draw nothing here. The return comes before the forward path's
    // soft-particles flag is set, so that flag stays off when there will be no depth texture.
    if ((mode & (kDepthTextureDepth | kDepthTextureDepthNormals)) == 0 || !caps.hasNativeDepthTexture
        || !IsValidToRender())
        return true;

    if ((mode & kDepthTextureDepth) != 0)
    {
        // In forward paths soft particles do not request a depth texture themselves; they use one
        // that the camera or the shadows already need.
        if (soft)
            passContext.SetReserved(passContext.GetReserved() | kPassFlagSoftParticles);
        if (!RenderDepthTexture(results, sceneData, passContext, renderFlags))
            return false;
        // RenderDepthTexture makes its own texture active and does not put the former target back,
        // so on these renderers the camera's target is bound again here. The depth-normals step
        // below does the same for itself.
        if (RendererKindRebindsAfterDepthTextures())
            RenderTexture::SetActive(m_CurrentTargetTexture);
    }
    if ((mode & kDepthTextureDepthNormals) != 0)
    {
        if (!RenderDepthNormalsTexture(results, sceneData, passContext))
            return false;
        if (RendererKindRebindsAfterDepthTextures())
            RenderTexture::SetActive(m_CurrentTargetTexture);
    }
    return true;
}

// The deferred paths' depth textures.

namespace
{
constexpr int32_t kDeferredDepthCreationFlags = 4;
constexpr int32_t kDepthNormalsClearFlags = kGraphicsClearColor;
// Created on first use and kept for all cameras until ForgetDepthNormalsCombineMaterial takes it
// out.
Material* s_DepthNormalsCombineMaterial = nullptr;

/// The stack's built-in texture of `kind` in the camera's pixel size (no multisampling), named and
/// point-filtered; null (the stack has logged it) when it cannot be made.
RenderTexture* GetDeferredDepthTexture(int32_t kind, int32_t depthFormat, int32_t colorFormat, uint32_t flags,
    const char* name)
{
    RenderManager* manager = GetRenderManager();
    CameraStackRenderState* state = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    // These textures come from the camera stack being rendered, so outside of a stack's render
    // there is none to give and callers get null.
    if (state == nullptr)
        return nullptr;
    RenderTexture* texture = state->GetBuiltinRenderTexture(kind, -1, -1, depthFormat, colorFormat, flags, 1, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    // The texture is created on the device here, because callers go on to use its surfaces and IDs
    // directly.
    return RenderTexture::EnsureCreated(texture) ? texture : nullptr;
}

// Returns the cached material or builds it from the hidden shader. A failed lookup is not
// remembered: the slot stays null and the next call tries again.
Material* GetDepthNormalsCombineMaterial()
{
    if (s_DepthNormalsCombineMaterial != nullptr)
        return s_DepthNormalsCombineMaterial;
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string("Hidden/Internal-CombineDepthNormals")) : nullptr;
    if (shader == nullptr)
        return nullptr;
    s_DepthNormalsCombineMaterial = Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
    return s_DepthNormalsCombineMaterial;
}

// Picks the forward objects worth drawing into depth ahead of their own pass. The caster pass is
// required because RenderForwardItemsDepth draws them as shadow casters; the shader's null check
// must stay in front of the call on it.
bool ReceivesShadowsWithCasterPass(const RenderNodeQueue& queue, const RenderObjectData& item)
{
    return queue.GetNode(item.nodeIndex).m_RendererData.GetReceiveShadows() && item.shader != nullptr
        && item.shader->GetShaderWideShadowCasterPass() != nullptr;
}
} // namespace

// On other renderers the texture, its ID and the created flag are left untouched, so the caller
// has to set them to its fallback beforehand.
void CopyDepthToTexture(GfxDevice& device, int32_t depthFormat, RenderTexture*& texture, int32_t& textureID,
    bool& created)
{
    // Only these devices resolve a depth buffer into a texture of its own; elsewhere the G-buffer's
    // depth surface is read where it is.
    const GfxDeviceRenderer renderer = device.GetRenderer();
    if (renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return;
    ResolveDepthIntoDeferredDepth(device, depthFormat, texture, textureID, created);
}

// Writes its three outputs together and only on success; when no copy can be made the caller's
// values stand. The copy belongs to the camera stack, so neither this function nor its caller
// releases it.
void ResolveDepthIntoDeferredDepth(GfxDevice& device, int32_t depthFormat, RenderTexture*& texture, int32_t& textureID,
    bool& created)
{
    RenderTexture* copy = GetDeferredDepthTexture(kBuiltinTextureDeferredDepth, depthFormat, kDepthRenderTextureFormat,
        kDeferredDepthCreationFlags, "Deferred Depth");
    if (copy == nullptr)
        return;
    device.ResolveDepthSurface(copy->GetColorSurface(), copy->GetDepthSurface());
    texture = copy;
    textureID = int32_t(copy->GetTextureID());
    created = true;
}

// Chooses the depth that the deferred lights read: the base pass's texture if given, else a
// resolved copy on the GL renderers and Vulkan, else the camera target's own depth surface. The
// result is the separate texture, or null when the lights read the target itself. A failed copy
// falls back to the target too.
RenderTexture* PublishDeferredDepthTexture(GfxDevice& device, RenderTexture* cameraTarget, RenderTexture* basePassDepth,
    GlobalShaderState& context)
{
    RenderTexture* depthTexture = basePassDepth != nullptr ? basePassDepth : cameraTarget;
    int32_t depthTextureID = 0;
    bool copied = basePassDepth != nullptr;
    // Without a camera target the format falls back to 2, the value of kDepthBuffer24.
    const int32_t depthFormat = cameraTarget != nullptr ? cameraTarget->GetDescriptor().depthFormat : 2;
    if (!copied)
        CopyDepthToTexture(device, depthFormat, depthTexture, depthTextureID, copied);
    // The lights test against the depth surface while they read the depth: on Vulkan that would be
    // one image in two layouts at once, so they read a copy there too.
    if (!copied && device.GetRenderer() == kGfxRendererVulkan)
        ResolveDepthIntoDeferredDepth(device, depthFormat, depthTexture, depthTextureID, copied);
    // With neither a copy nor a camera target there is nothing to describe, and the globals keep
    // their former texture.
    if (GetGpuCapabilities().hasNativeDepthTexture && depthTexture != nullptr)
    {
        static int32_t cameraDepth = -1, lastCameraDepth = -1;
        ResolvePropertyName(cameraDepth, "_CameraDepthTexture");
        ResolvePropertyName(lastCameraDepth, "_LastCameraDepthTexture");
        // Without a copy the lights read the camera target's own depth.
        SheetTextureDescription description = DescribeTextureForSheet(*depthTexture, false);
        // The description names the texture's main ID; for the camera target that would be its
        // colour, so the ID of its depth is put in instead.
        if (!copied)
            description.textureID = depthTexture->GetDepthTextureID();
        for (const int32_t name : {cameraDepth, lastCameraDepth})
            context.GetGlobalSheet().SetTextureFromDescription(TexturePropertyNames(name), &description);
    }
    return copied ? depthTexture : nullptr;
}

// Draws the prepass-base passes of the listed objects into a depth texture of their own. The order
// array holds indices into items, and each of its orderCount entries must be a valid one. A
// returned texture does not mean that something was drawn: objects without a prepass subshader or
// a material are skipped.
RenderTexture* RenderBasePassDepthTexture(RenderLoopData& loop, const uint32_t* order, uint32_t orderCount,
    const RenderObjectData* items, GlobalShaderState& context)
{
    RenderTexture* texture = GetDeferredDepthTexture(kBuiltinTextureDeferredBasePassDepth, kDepthBuffer24,
        kDepthRenderTextureFormat, 0, "Deferred BasePassDepth");
    if (texture == nullptr || loop.m_RenderNodes == nullptr)
        return texture;
    RenderTexture::SetActive(texture, 0, -1);
    GraphicsClear(kClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, context, 1.0f);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return texture;
    device->SetViewMatrix(loop.m_SortParameters.worldToCamera);

    const RenderNodeQueue& queue = *loop.m_RenderNodes;
    RenderBatcher batcher(queue.GetNodes(), false, false, context.AreGraphicsJobsEnabled());
    for (uint32_t i = 0; i < orderCount; ++i)
    {
        const RenderObjectData& item = items[order[i]];
        const ParsedShader* form = item.shader != nullptr ? item.shader->GetParsedForm() : nullptr;
        const int32_t subShaderIndex = form != nullptr ? form->GetPathSubShaderIndex(kLightingPathPrepass) : -1;
        // An index of -1 also stands for a missing shader or parsed form, so testing it first
        // keeps the null form from being dereferenced on the right-hand side.
        if (subShaderIndex < 0 || subShaderIndex >= form->GetSubShaderCount())
            continue;
        const RenderNode& node = queue.GetNode(item.nodeIndex);
        Material* material = RenderObjectMaterial(node, item.materialSlot);
        if (material == nullptr)
            continue;
        // LOD fade and transform sign belong to the object, so they are set once ahead of its
        // passes, and skipped when the batcher offers no parameter block.
        if (BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams())
        {
            SetLodFadeDirect(*builtins, context, node.m_LODFade);
            SetWorldTransformSign(*builtins, (node.GetTransformType() & kTransformTypeOddNegativeScale) != 0);
        }
        const SubShader& passes = form->GetSubShader(subShaderIndex);
        // Held across all passes of this object and released after the loop. An early exit added
        // in between would have to release it as well.
        MaterialSharedState* state = material->AcquireSharedData();
        for (int32_t pass = 0; pass < passes.GetPassCount(); ++pass)
        {
            // The loop goes on after a match, so a subshader with two prepass-base passes draws
            // the object twice.
            if (passes.GetPass(pass)->GetPassType() != kPassTypePrepassBase)
                continue;
            SetWorldMatrixAndType(node.GetWorldMatrix(), node.GetTransformType());
            batcher.ApplyPassAndDrawSingle(context, *state, item.shader, passes.GetPass(pass), pass, nullptr,
                item.nodeIndex, item.subMeshIndex, false);
        }
        state->Release();
    }
    return texture;
}

// Adds forward objects to the depth of the given surfaces, either all of them or just the shadow
// receivers that have a caster pass. Nothing is cleared, so the depth already there takes part in
// the tests, and the surfaces are still bound on return.
void RenderForwardItemsDepth(RenderLoopData& loop, const RenderObjectData* items, uint32_t count, RenderSurface* color,
    RenderSurface* depth, bool drawAll, GlobalShaderState& context)
{
    if (count == 0 || loop.m_RenderNodes == nullptr)
        return;
    const RenderNodeQueue& queue = *loop.m_RenderNodes;
    dynamic_array<RenderObjectItem> drawn(kMemTempAlloc);
    // A quarter is a first guess for the filtered case, not a limit: 10 items reserve 2 entries,
    // and the array grows if more pass.
    drawn.reserve(drawAll ? count : count / 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (drawAll || ReceivesShadowsWithCasterPass(queue, items[i]))
            drawn.push_back(RenderObjectItem {items[i].nodeIndex, items[i].materialSlot, items[i].sortDistance});
    }
    // Leaves before the targets are bound, so a call that selects nothing does not disturb the
    // device state.
    if (drawn.empty())
        return;
    RenderSurface* colors[] = {color};
    RenderTexture::BindRenderTargets(1, colors, depth, nullptr, 0, -1, 0, 0);
    GfxDevice* device = GetGfxDevice();
    // The offset keeps the later passes' equal-depth tests of these objects against the depth
    // they drew themselves.
    if (device != nullptr && GetGpuCapabilities().hasGlobalDepthBias)
        device->SetGlobalDepthBias(1.0f, 0.0f);
    RenderShadowCasterList(drawn.data(), uint32_t(drawn.size()), queue, ShaderReplacement {}, true,
        loop.m_SortParameters.worldToCamera, context, loop.m_CullingOutput);
    // The bias is device-wide and would shift the depth of later draws, so it goes back to zero
    // once the list is drawn.
    if (device != nullptr)
        device->SetGlobalDepthBias(0.0f, 0.0f);
}

// The deferred counterpart of the Camera method of the same name: it fills the texture with one
// full-target blit instead of drawing the objects again. Null means that the material or the
// texture was missing, and the globals are then unchanged.
RenderTexture* RenderDepthNormalsTexture(GlobalShaderState& context)
{
    Material* material = GetDepthNormalsCombineMaterial();
    if (material == nullptr)
        return nullptr;
    RenderTexture* texture = GetDeferredDepthTexture(kBuiltinTextureCameraDepthNormals, 0, 0, 0, "Camera DepthNormals");
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture, 0, -1);
    GraphicsClear(kDepthNormalsClearFlags, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 0, context, 1.0f);
    // No source texture is passed, so whatever the combine shader samples must already be set when
    // this function is called.
    BlitMaterial(context, nullptr, texture, 0, *material, 0, kBlitFlagSetRenderTarget, -1);
    SetGlobalCameraTexture(s_CameraDepthNormalsTextureName, "_CameraDepthNormalsTexture", texture);
    SetGlobalCameraTexture(s_LastCameraDepthNormalsTextureName, "_LastCameraDepthNormalsTexture", texture);
    return texture;
}

// Hands the cached material over without destroying it; what happens to it is then up to the
// caller. The emptied slot makes the next GetDepthNormalsCombineMaterial build a new one. Returns
// null if none was made.
Material* ForgetDepthNormalsCombineMaterial()
{
    Material* material = s_DepthNormalsCombineMaterial;
    s_DepthNormalsCombineMaterial = nullptr;
    return material;
}
