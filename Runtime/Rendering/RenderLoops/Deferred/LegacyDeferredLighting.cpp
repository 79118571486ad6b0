/*
 * Renders the opaque objects of a camera in three stages: a base pass writes normals and stencil
 * values, the lights are gathered in a light buffer, and a final pass draws the same objects again
 * into the camera target, reading that buffer. The objects are sorted and classified once, and
 * both object passes walk the resulting list; those without a sub-shader for the path go to the
 * forward list instead. The stages share the camera target's depth and stencil, which fixes their
 * order. Callbacks between the stages can destroy the camera, which ends the path at once.
 */
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredLighting.h"

#include <cmath>
#include <optional>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraDepthTextures.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightParams.h"
#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"
#include "Runtime/Rendering/Lighting/PerObject/NodeLightingQueries.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/BuiltinShaderMaterialSlot.h"
#include "Runtime/Rendering/RenderLoops/ForwardObjectLighting.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/ForwardShadows.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredLightPass.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredLightBuffer.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredRenderOrder.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredStencil.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightLayerMap.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassInstancing.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
// The camera events in the order the path raises them, one pair around each of its three stages.
// The lighting pair is raised only when there is a device and a lighting material.
constexpr int32_t kLegacyEventBeforeBasePass = 4;
constexpr int32_t kLegacyEventAfterBasePass = 5;
constexpr int32_t kLegacyEventBeforeLighting = 6;
constexpr int32_t kLegacyEventAfterLighting = 7;
constexpr int32_t kLegacyEventBeforeFinalPass = 8;
constexpr int32_t kLegacyEventAfterFinalPass = 9;

// The kinds tell the camera stack which of its built-in textures is wanted; a texture from the
// pool is requested without them.
constexpr int32_t kLegacyNormalsSpecKind = 7;
constexpr int32_t kLegacyLightBufferKind = 8;
constexpr int32_t kLegacyFakeLightBufferSize = 16;
/// The camera's pixel size, for a built-in texture.
constexpr int32_t kLegacyCameraSize = -1;
// A camera with this clear mode keeps the depth and stencil its target already holds, so the base
// pass clears nothing but its own colour.
constexpr uint32_t kLegacyCameraClearNothing = 4;
/// The lighting material's passes: LDR, then HDR.
constexpr int32_t kLegacyLightingPassCount = 2;
// Added on every side of the receivers' box in world units, so that a flat receiver still gives a
// box with some volume: a ground plane of height 0 becomes 0.02 high.
constexpr float kLegacyReceiverBoundsMargin = 0.01f;

// The lighting material lives for the process; the clean-up at shut-down forgets it with the objects.
BuiltinShaderMaterialSlot s_LegacyLightingMaterial(kBuiltinShaderLegacyDeferredLighting, kLegacyLightingPassCount);

RegisterRuntimeInitializeAndCleanup s_LegacyLightingMaterialCleanup(nullptr, &BuiltinShaderMaterialSlot::ForgetSlot, 0,
    &s_LegacyLightingMaterial);

// Two kinds of index that must not be mixed: the first three are property name IDs, used with
// materials and property sheets, while the rest index the device's built-in parameter values.
struct LegacyPropertyIDs
{
    int32_t lightBuffer;
    int32_t lightAsQuad;
    int32_t attenuation;
    int32_t ambient = -1;
    int32_t lightmapFade = -1;
    int32_t fadeCenterAndType = -1;
    int32_t worldToLight = -1;
};

const LegacyPropertyIDs& GetLegacyPropertyIDs()
{
    // Filled on the first call and kept. The braces set the first three members by position, so
    // their order here has to follow the declaration.
    static const LegacyPropertyIDs ids = [] {
        LegacyPropertyIDs found {PropertyNameToId("_LightBuffer"), PropertyNameToId("_LightAsQuad"), PropertyNameToId("_LightTextureB0")};
        FindBuiltinVectorParam("quelt_Ambient", &found.ambient);
        FindBuiltinVectorParam("quelt_LightmapFade", &found.lightmapFade);
        FindBuiltinVectorParam("quelt_ShadowFadeCenterAndType", &found.fadeCenterAndType);
        FindBuiltinMatrixParam("quelt_WorldToLight", &found.worldToLight);
        return found;
    }();
    return ids;
}

/// The built-in textures of the path: the camera stack's while one renders, else the pool's
/// (given back by ReleaseLegacyDeferredTextures).
RenderTexture* AcquireLegacyTexture(int32_t kind, int32_t width, int32_t height, int32_t colorFormat, bool& pooled)
{
    // A texture from the camera stack leaves `pooled` alone, and only one asked of the pool sets
    // it, as the sign that it has to be given back. With neither a stack nor a pool the answer is
    // null, which the callers check for.
    const RenderManager* manager = GetRenderManager();
    if (CameraStackRenderState* stack = manager != nullptr ? manager->GetCurrentStackState() : nullptr)
        return stack->GetBuiltinRenderTexture(kind, width, height, 0, colorFormat, 0, 1, 0, 1);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    pooled = true;
    return pool->GetTempBufferWithFlags(width, height, 0, colorFormat, 0, 1, 1, 1, 0);
}

/// Binds `texture`'s colour (none: the back buffer's) over the camera target's depth.
void BindOverCameraDepth(RenderTexture* texture, const Camera& camera, uint32_t bindFlags)
{
    // The target is created before its depth surface is asked for, since the base pass may be the
    // first to draw into it.
    RenderTexture* target = camera.GetCurrentTargetTexture();
    RenderTexture::EnsureCreated(target);
    RenderSurface* color = texture != nullptr && RenderTexture::EnsureCreated(texture) ? texture->GetColorSurface() : nullptr;
    RenderSurface* depth = target != nullptr ? target->GetDepthSurface() : nullptr;
    RenderTexture::BindRenderTargets(1, &color, depth, &texture, 0, -1, 0, bindFlags);
}

void SetGlobalTexture(GlobalShaderState& context, int32_t nameID, Texture* texture)
{
    // A null texture leaves the global property as it was. A caller that needs a default has to
    // choose it first, as the final pass does with the black or white texture.
    if (texture == nullptr)
        return;
    const SheetTextureDescription description = DescribeTextureForSheet(*texture, false);
    context.GetGlobalSheet().SetTextureFromDescription(TexturePropertyNames(nameID), &description);
}

/// One object the path draws: its index in the list and the sub-shader serving the path.
struct LegacyDrawable
{
    uint32_t object;
    int16_t subShader;
    // What the base pass writes where the object covers the screen; the final pass ignores it.
    uint8_t stencil;
};

/// The object's pass may draw on the path: of `passType`, and not disabled by its material.
bool IsLegacyPassUsable(const ShaderPass& pass, int32_t passType, const MaterialSharedState& state)
{
    if (pass.GetPassType() != passType)
        return false;
    // The disabled list is tested for being empty first, which spares the tag lookup for materials
    // that disable nothing.
    return state.GetDisabledPasses().empty() || !state.IsPassDisabled(GetShaderPassTypeTagID(passType));
}

/// Draws `drawables` with their passes of `passType` through one batcher, a run breaking where
/// the material, pass, sub-shader, handedness, LOD fade sign, lightmaps, property block or (with
/// `writeStencil`, the base pass) stencil value change; without it (the final pass) each object
/// gets its per-object lighting.
void DrawLegacyPasses(const LegacyDeferredFrame& frame, const dynamic_array<RenderObjectData>& opaque,
    const dynamic_array<LegacyDrawable>& drawables, int32_t passType, bool writeStencil)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode* nodes = frame.queue.GetNodes();
    RenderBatcher batcher(nodes, false, true, false);
    // The final pass lights each object as the forward loop would, without its lights.
    std::optional<ForwardObjectLighting> lighting;
    // The base pass leaves this empty, which also switches off the lighting calls in the loop
    // below.
    if (!writeStencil)
        lighting.emplace(batcher);
    LodFadeState lodFade;
    lodFade.Init(batcher);

    // The state applied for the run in progress, against which each new draw is compared. Null and
    // -1 match no drawable, so the first one always starts a run.
    const MaterialSharedState* runState = nullptr;
    const ShaderPass* runPass = nullptr;
    const RenderNode* runNode = nullptr;
    int32_t runSubShader = -1;
    int32_t runFade = 0;
    int32_t runStencil = -1;
    for (const LegacyDrawable& drawable : drawables)
    {
        const RenderObjectData& object = opaque[drawable.object];
        const RenderNode& node = nodes[object.nodeIndex];
        Material* material = RenderObjectMaterial(node, object.materialSlot);
        MaterialSharedState* state = material != nullptr ? material->GetSharedState() : nullptr;
        const ParsedShader* form = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
        // An object without a material state or a parsed shader is passed over without a flush, so
        // the run in progress can go on with the next object.
        if (state == nullptr || form == nullptr || drawable.subShader >= form->GetSubShaderCount())
            continue;
        const SubShader& subShader = form->GetSubShader(drawable.subShader);
        lodFade.Set(node.m_LODFade);
        if (lighting)
            lighting->ApplyObject(object.nodeIndex, node, frame.context, passType);
        const bool oddNegative = (node.GetTransformType() & kTransformTypeOddNegativeScale) != 0;
        const int32_t fade = GetLodFadeSignClass(node.m_LODFade);
        // An object is drawn once for each usable pass of the type. The pass is part of what
        // defines a run, so two objects with passes A and B are drawn A, B, A, B, in four runs.
        for (int32_t passIndex = 0; passIndex < subShader.GetPassCount(); ++passIndex)
        {
            ShaderPass* pass = subShader.GetPass(passIndex);
            if (pass == nullptr || !IsLegacyPassUsable(*pass, passType, *state))
                continue;
            // The stencil value is device state set once for a run, so in the base pass two
            // neighbours that differ only in it must be split. The final pass does not write it
            // and can draw the same two in one run.
            const bool continues = runState == state && runPass == pass && runSubShader == drawable.subShader &&
                runNode != nullptr && ForwardObjectLighting::SharesPassState(*runNode, node) && runFade == fade &&
                (!writeStencil || runStencil == drawable.stencil) && node.m_CustomPropertiesHash == runNode->m_CustomPropertiesHash;
            if (!continues)
            {
                // The objects collected so far belong to the old state. They have to be drawn
                // before anything below changes, or they would get the new run's keywords, pass
                // and stencil value.
                batcher.Flush();
                // Keywords, transform sign and lightmaps come before ApplyShaderPass, because the
                // pass is applied from the context and the built-in values they are written to.
                SetLodFadeKeywords(frame.context, fade);
                if (BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams())
                    SetWorldTransformSign(*builtins, oddNegative);
                if (lighting)
                {
                    lighting->BeginRun(node, frame.context);
                    lighting->BindLightmaps(node, frame.context);
                }
                batcher.ApplyShaderPass(frame.context, *state, object.shader, pass, passIndex, node.m_DrawFlags, false);
                // Set after the pass is applied, so that the object's value replaces whatever
                // stencil state the pass brings.
                if (writeStencil && device != nullptr)
                    SetLegacyBaseStencilState(*device, drawable.stencil);
                runState = state;
                runPass = pass;
                runSubShader = drawable.subShader;
                runFade = fade;
                runStencil = drawable.stencil;
                runNode = &node;
            }
            batcher.Add(object.nodeIndex, uint32_t(RenderObjectSubMesh(node, object.materialSlot)));
        }
    }
    // The last run has no later change of state to flush it. The instancing keyword is then
    // switched off, so that it does not reach the draws that follow.
    batcher.Flush();
    frame.context.GetKeywords().Disable(GetInstancingKeywordIndex());
}

/// The base pass's view of each sorted object: the path's sub-shader and its stencil value, or
/// the forward list for an object without one.
void ClassifyLegacyObjects(const LegacyDeferredFrame& frame, const dynamic_array<RenderObjectData>& opaque,
    const uint32_t* order, const LightLayerMap& layers, dynamic_array<LegacyDrawable>& drawables,
    dynamic_array<RenderObjectData>& forward, MinMaxAABB& receivers)
{
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const bool sceneHasProbes = lightmaps != nullptr && lightmaps->HasLightProbesWithData();
    // The camera's viewing axis in world space. Only absolute values of it are used below, so it
    // does not matter which way it points.
    const Vector3f view(frame.worldToCamera.Get(2, 0), frame.worldToCamera.Get(2, 1), frame.worldToCamera.Get(2, 2));
    const GfxDevice* device = GetGfxDevice();
    const uint8_t reservedBits = device != nullptr ? uint8_t(device->GetGlobalStencilRefBits()) : 0;
    // Makes room for one object in sixteen to go forward, 62 more entries for 1000 objects; the
    // array grows if there are more.
    forward.reserve(forward.size() + opaque.size() / 16);
    drawables.reserve(opaque.size());
    for (size_t i = 0; i < opaque.size(); ++i)
    {
        const RenderObjectData& object = opaque[order[i]];
        const RenderNode& node = frame.queue.GetNode(object.nodeIndex);
        const ParsedShader* form = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
        const int32_t subShader = form != nullptr ? form->GetPathSubShaderIndex(kLightingPathPrepass) : -1;
        const Vector3f& extent = node.m_RendererData.m_WorldBounds.m_Extent;
        // How far the object's box extends from its centre along the viewing axis. Extents (1, 2,
        // 3) and an axis of (0, 0.6, 0.8) give 0 + 1.2 + 2.4 = 3.6.
        const float reach = std::fabs(view.x) * extent.x + std::fabs(view.y) * extent.y + std::fabs(view.z) * extent.z;
        // Without shadow culling the distance is 0, so only an object that touches or lies behind
        // the camera's plane counts as within it.
        const float distance = frame.shadowCulling != nullptr ? frame.shadowCulling->m_ShadowDistance : 0.0f;
        // The nearest point of the box decides, not its centre: with a shadow distance of 50, an
        // object at depth 52 with a reach of 3.6 still counts, as 48.4 is below 50.
        const bool withinShadows = object.cameraDepth <= distance || object.cameraDepth - reach <= distance;
        // The lights' shadow casters are culled for every receiver, forward-drawn ones too.
        if (withinShadows && node.m_RendererData.GetReceiveShadows())
            receivers.Encapsulate(MinMaxAABB(node.m_RendererData.m_WorldBounds));
        // A shader without a parsed form has given -1, so the first comparison keeps the second
        // from reading through a null pointer. The object is appended in the path's sorted order.
        if (subShader < 0 || subShader >= form->GetSubShaderCount())
        {
            forward.push_back(object);
            continue;
        }
        // Both kLightmapIndexNone and the value just below it count as having no lightmap. Such an
        // object is still treated as baked when it takes its light from probes.
        const bool baked = node.m_RendererData.m_LightmapIndex[0] < kLightmapIndexNone - 1 ||
            RenderNodeUsesLightProbes(node, sceneHasProbes, false);
        // The value records what the light passes later select pixels by: whether the object has
        // baked light, whether it lies beyond the shadow distance, and the bit of its layer. The
        // bits the device reserves are handed in as well.
        const uint8_t stencil =
            LegacyBaseStencilReference(baked, !withinShadows, uint8_t(LightLayerStencilBit(node.m_Layer, layers)), reservedBits);
        // Keeps the index into the unsorted list, while the position in `drawables` follows the
        // sorted order. DrawLegacyPasses can then walk it in order and still find the object.
        drawables.push_back({order[i], int16_t(subShader), stencil});
    }
}

/// Draws the lights into the light buffer, made by the first one; returns the buffer (null when no
/// light drew).
RenderTexture* DrawLegacyLights(const LegacyDeferredFrame& frame, Material& material, const LightLayerMap& layers,
    const float fade[4], const MinMaxAABB& receivers, LegacyDeferredResult& result)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || frame.lights == nullptr)
        return nullptr;
    const LegacyPropertyIDs& ids = GetLegacyPropertyIDs();
    const bool hdr = frame.camera.GetHDR();
    LegacyLightQuadAndMeshDrawer drawer(*device, frame.camera);
    RenderTexture* buffer = nullptr;
    // The lights' shadow maps, by the deferred shading path's steps.
    DeferredLightPassContext shadowPass;
    shadowPass.device = device;
    shadowPass.context = &frame.context;
    shadowPass.camera = &frame.camera;
    shadowPass.receiverBounds = receivers;
    // A shadow map drawn for a light leaves the light buffer to be bound again over the camera's depth.
    RenderTexture* cameraTarget = frame.camera.GetCurrentTargetTexture();
    shadowPass.depthSurface = cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : nullptr;
    ForwardShadowState shadows;
    if (frame.loop != nullptr)
        SetupDeferredLightPassShadows(*frame.loop, frame.camera, frame.cullResults, shadows, shadowPass);
    // The main directional light (the list's first entry when it has one) draws after the others.
    const dynamic_array<VisibleLight>& visible = frame.lights->m_Lights;
    // The main light's index, or the list's size when there is none, a value that no index in the
    // loop can equal.
    const size_t mainLight = frame.lights->m_Flag == 1 && !visible.empty() ? 0 : visible.size();
    for (size_t step = 0; step < visible.size(); ++step)
    {
        // With a main light each step is shifted by one and wraps around: of three lights, steps
        // 0, 1 and 2 draw lights 1, 2 and 0. Without one the list's order stands.
        const size_t index = mainLight == 0 ? (step + 1) % visible.size() : step;
        const VisibleLight& light = visible[index];
        const SharedLightData* data = light.m_LightData;
        // A light marked as off screen is skipped, unless it is directional, since such a light
        // has no position to be out of view, or is the main light.
        if (data == nullptr || (index != mainLight && light.m_OnScreen == 0 && light.m_LightType != kLightDirectional))
            continue;
        if (buffer == nullptr)
        {
            // A sum of lights can go past 1 and needs a half-float format, while the LDR product
            // starts at 1 and fits in eight bits a channel. Made here rather than before the loop,
            // so that a frame whose lights are all skipped pays for no full-size buffer.
            buffer = AcquireLegacyTexture(kLegacyLightBufferKind, kLegacyCameraSize, kLegacyCameraSize,
                hdr ? kRTFormatColorHalf4 : kRTFormatColor8888, result.pooled);
            if (buffer != nullptr)
            {
                buffer->SetName("Light Buffer");
                buffer->SetFilterMode(0);
            }
            // Only colour is discarded: the light shapes need the depth and stencil that the base
            // pass left in the camera target.
            BindOverCameraDepth(buffer, frame.camera, kBindDiscardColor);
            // LDR buffers hold the light as a product (start at 1), HDR ones as a sum (start at 0).
            const float start = hdr ? 0.0f : 1.0f;
            GraphicsClear(kGraphicsClearColor, ColorRGBAf(start, start, start, start), 0, frame.context, 1.0f);
        }
        // The keywords, textures and values set from here on are shared by all lights, so each
        // light sets its own again. They have to be in place before DrawLegacyLightPasses applies
        // the material's pass.
        SetLightTypeKeywords(frame.context, *data);
        SetLightCookieTexture(*data, material);
        material.SetTexture(ids.attenuation, GetBuiltinAttenuationTexture());
        Matrix4x4f worldToLight;
        if (ComputeLegacyWorldToLight(*data, worldToLight))
            device->GetBuiltinParamValues().GetWritableMatrixParam(ids.worldToLight) = worldToLight;
        // DrawLegacyLightPasses classifies the same light again for the drawing itself, so the
        // flag the shader reads agrees with the shape that is drawn.
        const LegacyLightShape shape = ClassifyLegacyLightShape(light);
        frame.context.GetGlobalSheet().SetFloat(ids.lightAsQuad, shape.asQuad ? 1.0f : 0.0f);
        SetDeferredLightValues(*data, frame.context);
        // Handed over for each light, because the buffer does not exist until the first one that
        // draws. It is the target to bind again after a shadow map has been rendered.
        shadowPass.lightingTarget = buffer;
        // The returned texture is still read by the draws below, so it goes back to the pool only
        // after them. Null means there is nothing to give back.
        RenderTexture* releaseAfterDraws = SetupDeferredLightShadowForDraws(shadowPass, light);

        LegacyLightDraw draw;
        draw.light = &light;
        draw.lightingMaterial = &material;
        draw.hdr = hdr;
        // The base pass wrote layer bits from this same map, so the two can be compared. A map
        // rebuilt in between could give a layer another bit and light the wrong objects.
        draw.excludedBits = uint8_t(LightCullingMaskToStencilBits(light.m_CullingMask, layers));
        for (int32_t i = 0; i < 4; ++i)
            draw.fade[i] = fade[i];
        draw.shadowStrength = data->m_Shadows.m_Strength;
        // The light shapes are not mirrored, whatever the shadow casters drawn just before left
        // set on the device.
        device->SetOddNegativeScale(false);
        DrawLegacyLightPasses(*device, frame.context, draw, drawer);
        if (releaseAfterDraws != nullptr)
            if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
                pool->ReleaseTempBuffer(releaseAfterDraws);
    }
    // Given back after the loop, once no light draws with them any more.
    ReleaseForwardScreenSpaceShadows(shadows);
    return buffer;
}

/// The forward-drawn objects' depth in the camera target's depth buffer before the lights read it,
/// where the device samples depth textures and the camera asks for depth (every object) or the
/// main light is a shadowed directional light (the shadow receivers): the lights and the
/// screen-space shadow see them where they stand.
void DrawLegacyForwardItemsDepth(const LegacyDeferredFrame& frame, const dynamic_array<RenderObjectData>& forward,
    size_t forwardBefore, RenderTexture* normals)
{
    // Entries before `forwardBefore` were in the list when the path began and are left out. With 3
    // entries then and 5 now, the last two are drawn.
    if (frame.loop == nullptr || forward.size() <= forwardBefore || !GetGpuCapabilities().hasNativeDepthTexture)
        return;
    // Over the camera target's depth, as the base pass drew (none: the back buffer's).
    RenderTexture* target = frame.camera.GetCurrentTargetTexture();
    RenderSurface* depth = target != nullptr ? target->GetDepthSurface() : nullptr;
    const VisibleLightList* lights = frame.lights;
    const SharedLightData* main =
        lights != nullptr && lights->m_Flag == 1 && !lights->m_Lights.empty() ? lights->m_Lights[0].m_LightData : nullptr;
    // Only the first visible light can be the main one, and only when the list is flagged as
    // having one. In every other case `main` is null and this is false.
    const bool mainDirectionalShadows = main != nullptr && main->m_Type == kLightDirectional && main->m_Shadows.m_Type != 0;
    const bool drawAll = (frame.camera.GetDepthTextureMode() & Camera::kDepthTextureDepth) != 0;
    if (!drawAll && !mainDirectionalShadows)
        return;
    // With `drawAll` false the callee is limited to the shadow receivers, which is enough when the
    // depth is wanted only for the main light's shadows.
    RenderForwardItemsDepth(*frame.loop, forward.data() + forwardBefore, uint32_t(forward.size() - forwardBefore),
        normals != nullptr ? normals->GetColorSurface() : nullptr, depth, drawAll, frame.context);
}

/// What the path answers when an event's callbacks destroyed the camera.
LegacyDeferredResult& CameraDestroyed(LegacyDeferredResult& result)
{
    // Each event is followed by this exit, because the frame's camera reference dangles once
    // callbacks have destroyed the camera. Nothing after it may touch the camera, the restoring of
    // camera state included.
    result.cameraAlive = false;
    return result;
}
} // namespace

// Objects the path has no sub-shader for are appended to `forward` behind the entries it already
// holds. The result carries the textures to be given back through ReleaseLegacyDeferredTextures.
// When its `cameraAlive` is false, the camera in `frame` must not be used again.
LegacyDeferredResult DoLegacyDeferredLighting(const LegacyDeferredFrame& frame, const dynamic_array<RenderObjectData>& opaque,
    dynamic_array<RenderObjectData>& forward)
{
    LegacyDeferredResult result;
    GfxDevice* device = GetGfxDevice();
    Camera& camera = frame.camera;
    GlobalShaderState& context = frame.context;
    const LegacyPropertyIDs& ids = GetLegacyPropertyIDs();

    // The path's order, over the forward sort records.
    dynamic_array<ForwardSortRecord> records(kMemTempAlloc);
    MakeForwardSortRecords(opaque.data(), uint32_t(opaque.size()), frame.queue.GetNodes(), records);
    dynamic_array<uint32_t> order(kMemTempAlloc);
    // The entries start out uninitialized, which is harmless because the loop fills every one.
    // Sorting moves these indices and leaves `opaque` in its own order, so the sort records made
    // from it keep matching.
    order.resize_uninitialized(opaque.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const LegacyDeferredSortContext sort {records.data(), UsesDistanceBuckets(camera.GetOpaqueSortMode(), false)};
    SortLegacyDeferredRenderItems(sort, order.data(), uint32_t(order.size()));

    // The shadow fade over the shadow sphere, at full strength: each light's pass adds its own.
    float fade[4];
    // Without shadow culling the sphere, distance and radius all stay zero, and the fade is worked
    // out from the camera's own far distance.
    float sphere[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    float cullRadius = 0.0f;
    if (frame.shadowCulling != nullptr)
        frame.shadowCulling->GetShadowSphere(sphere, distance, cullRadius);
    CalculateShadowFadeVector(frame.shadowCulling != nullptr ? frame.shadowCulling->m_FarClip : camera.GetFar(), fade, 1.0f,
        distance, cullRadius);
    if (device != nullptr)
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        values.GetWritableVectorParam(ids.fadeCenterAndType) = Vector4f(sphere[0], sphere[1], sphere[2], sphere[3]);
        values.GetWritableVectorParam(ids.lightmapFade) = Vector4f(fade[0], fade[1], fade[2], fade[3]);
        ColorRGBAf ambient(0.0f, 0.0f, 0.0f, 1.0f);
        if (const RenderSettings* settings = GetRenderSettings())
            ambient = settings->GetAmbientSkyColor();
        // In the linear colour space the ambient colour is converted channel by channel. Alpha is
        // no light intensity and passes unchanged.
        if (GetActiveColorSpace() == 1)
            ambient = ColorRGBAf(GammaToLinearSpace(ambient.r), GammaToLinearSpace(ambient.g), GammaToLinearSpace(ambient.b),
                ambient.a);
        values.GetWritableVectorParam(ids.ambient) = Vector4f(ambient.r, ambient.g, ambient.b, ambient.a);
    }

    // Has to be built before the objects are classified: their stencil values and the lights'
    // excluded bits both come from this map. Without lights the mask is 0.
    LightLayerMap layers;
    const VisibleLightList* lights = frame.lights;
    BuildLightLayerMap(lights != nullptr ? ComputeLightLayerExclusionMask(lights->m_Lights.data(), lights->m_Lights.size()) : 0u,
        layers);

    // Base pass: normals and the stencil tags.
    const size_t forwardBefore = forward.size();
    dynamic_array<LegacyDrawable> drawables(kMemTempAlloc);
    MinMaxAABB receivers;
    ClassifyLegacyObjects(frame, opaque, order.data(), layers, drawables, forward, receivers);
    // When no object receives shadows the bounds are still empty, and they are left that way
    // rather than given a margin around nothing.
    if (receivers.IsValid())
    {
        const Vector3f margin(kLegacyReceiverBoundsMargin, kLegacyReceiverBoundsMargin, kLegacyReceiverBoundsMargin);
        receivers = MinMaxAABB(receivers.m_Min - margin, receivers.m_Max + margin);
    }
    RenderTexture* normals = AcquireLegacyTexture(kLegacyNormalsSpecKind, kLegacyCameraSize, kLegacyCameraSize,
        kRTFormatColor8888, result.pooled);
    // Stored right away, so that the texture can still be released when one of the exits below is
    // taken.
    result.normals = normals;
    if (normals != nullptr)
    {
        normals->SetName("Deferred NormalsSpec");
        normals->SetFilterMode(0);
    }
    // A camera that clears nothing relies on the depth already in its target, so that depth may be
    // neither discarded nor cleared. The normals are the path's own and are cleared in both cases.
    const bool keepsContent = camera.GetClearFlags() == kLegacyCameraClearNothing;
    BindOverCameraDepth(normals, camera, keepsContent ? kBindDiscardColor : kBindDiscardColor | kBindDiscardDepth);
    GraphicsClear(keepsContent ? kGraphicsClearColor : kGraphicsClearColor | kGraphicsClearDepth | kGraphicsClearStencil,
        ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, context, 1.0f);
    if (device != nullptr)
        device->SetViewMatrix(frame.worldToCamera);
    if (!camera.ExecuteCommandBuffersForEvent(kLegacyEventBeforeBasePass, context))
        return CameraDestroyed(result);
    DrawLegacyPasses(frame, opaque, drawables, kPassTypePrepassBase, true);
    if (!camera.ExecuteCommandBuffersForEvent(kLegacyEventAfterBasePass, context))
        return CameraDestroyed(result);
    // A device that cannot sample the depth buffer it draws with (OpenGL ES 2) gets the base pass's
    // objects drawn again, depth only, into a texture its lights read.
    RenderTexture* basePassDepth = nullptr;
    if (device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20 && frame.loop != nullptr)
        basePassDepth = RenderBasePassDepthTexture(*frame.loop, order.data(), uint32_t(order.size()), opaque.data(), context);
    // The lights read the depth the base pass left, with the forward objects' in it.
    DrawLegacyForwardItemsDepth(frame, forward, forwardBefore, normals);
    // Comes after the forward objects' depth is drawn and before any light reads the texture.
    // `basePassDepth` is null except on OpenGL ES 2.
    if (device != nullptr)
        PublishDeferredDepthTexture(*device, camera.GetCurrentTargetTexture(), basePassDepth, context);

    // Light pass.
    Material* material = s_LegacyLightingMaterial.Get();
    RenderTexture* lightBuffer = nullptr;
    // Without a device or a lighting material the whole stage is skipped. `lightBuffer` then stays
    // null and the final pass falls back on a constant texture.
    if (material != nullptr && device != nullptr)
    {
        if (normals != nullptr)
        {
            SetGlobalTexture(context, PropertyNameToId("_CameraNormalsTexture"), normals);
            SetGlobalTexture(context, PropertyNameToId("_LastCameraNormalsTexture"), normals);
        }
        // In wireframe only the edges of the light shapes would be filled and the pixels between
        // them stay unlit. The user's setting is kept and put back after the lights.
        const bool wireframe = device->GetWireframe();
        device->SetWireframe(false);
        device->SetOddNegativeScale(false);
        SavedDeviceMatrices saved;
        // Covers the identity world matrix set next and anything the events' commands or the light
        // shapes change, up to the restore at the end of the stage.
        SaveDeviceMatrices(saved, *device);
        device->SetWorldMatrix(Matrix4x4f::identity);
        if (!camera.ExecuteCommandBuffersForEvent(kLegacyEventBeforeLighting, context))
            return CameraDestroyed(result);
        lightBuffer = DrawLegacyLights(frame, *material, layers, fade, receivers, result);
        // The last light's shadow keywords would otherwise still be on when the final pass draws
        // its objects.
        ClearShadowKeywords(context);
        // Every light pass wrote its own fades into this parameter. The final pass needs the
        // path's first two components back, with 1 in the other two.
        device->GetBuiltinParamValues().GetWritableVectorParam(ids.lightmapFade) = Vector4f(fade[0], fade[1], 1.0f, 1.0f);
        if (lightBuffer == nullptr)
        {
            // No light drew: the final pass reads a small buffer of no light.
            const bool hdr = camera.GetHDR();
            // Eight bits a channel serve an HDR camera too, as the stored value is exactly 0 or 1:
            // 0 adds nothing to a sum and 1 leaves a product unchanged.
            lightBuffer = AcquireLegacyTexture(kLegacyLightBufferKind, kLegacyFakeLightBufferSize, kLegacyFakeLightBufferSize,
                kRTFormatColor8888, result.pooled);
            if (lightBuffer != nullptr)
            {
                lightBuffer->SetName("Fake Light Buffer");
                RenderTexture::SetActive(lightBuffer);
                const float value = hdr ? 0.0f : 1.0f;
                GraphicsClear(kGraphicsClearColor, ColorRGBAf(value, value, value, value), 0, context, 1.0f);
            }
        }
        if (!camera.ExecuteCommandBuffersForEvent(kLegacyEventAfterLighting, context))
            return CameraDestroyed(result);
        RestoreDeviceMatrices(saved);
        device->SetWireframe(wireframe);
    }
    result.lightBuffer = lightBuffer;

    // Final pass into the camera target, over the base pass's depth and stencil. The stencil is
    // cleared once that depth buffer is bound again: the stand-in light buffer has its own.
    RenderTexture::SetActive(camera.GetCurrentTargetTexture());
    if (camera.GetClearStencilAfterLightingPass())
        GraphicsClear(kGraphicsClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, context, 1.0f);
    camera.SetupClearColor(true);
    Texture* lightTexture = lightBuffer;
    if (lightTexture == nullptr)
        lightTexture = camera.GetHDR() ? GetBuiltinBlackTexture() : GetBuiltinWhiteTexture();
    SetGlobalTexture(context, ids.lightBuffer, lightTexture);
    if (!camera.ExecuteCommandBuffersForEvent(kLegacyEventBeforeFinalPass, context))
        return CameraDestroyed(result);
    // The commands run for the event can leave another view matrix on the device, and the final
    // pass has to match the base pass's depth exactly.
    if (device != nullptr)
        device->SetViewMatrix(frame.worldToCamera);
    // An HDR camera's objects read their light buffer as the sum it holds.
    const int32_t hdrKeyword = GetShaderKeywordIndex("QUELT_HDR_ON");
    // Remembered so that a keyword already on stays on after the pass, while one enabled here is
    // switched off again.
    const bool hdrWasOn = context.GetKeywords().IsEnabled(hdrKeyword);
    if (camera.GetHDR())
        context.GetKeywords().Enable(hdrKeyword);
    DrawLegacyPasses(frame, opaque, drawables, kPassTypePrepassFinal, false);
    if (!hdrWasOn)
        context.GetKeywords().Disable(hdrKeyword);
    if (!camera.ExecuteCommandBuffersForEvent(kLegacyEventAfterFinalPass, context))
        return CameraDestroyed(result);
    // The depth-normals texture combines the depth and the normals the light pass published.
    if ((camera.GetDepthTextureMode() & Camera::kDepthTextureDepthNormals) != 0)
    {
        result.depthNormals = RenderDepthNormalsTexture(context);
        // Rendering the texture binds a target of its own, so the camera's is made active again
        // for whatever draws next.
        RenderTexture::SetActive(camera.GetCurrentTargetTexture());
    }
    if (device != nullptr)
    {
        // Leaves the camera's view and normal winding on the device, whatever the last objects or
        // the event's commands have set.
        device->SetViewMatrix(frame.worldToCamera);
        device->SetOddNegativeScale(false);
    }
    return result;
}

void ReleaseLegacyDeferredLightingMaterial()
{
    s_LegacyLightingMaterial.Release();
}

void ReleaseLegacyDeferredTextures(LegacyDeferredResult& result)
{
    // Only textures taken from the pool are given back; those of the camera stack are just dropped
    // from the result.
    if (result.pooled)
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        {
            if (result.normals != nullptr)
                pool->ReleaseTempBuffer(result.normals);
            if (result.lightBuffer != nullptr)
                pool->ReleaseTempBuffer(result.lightBuffer);
        }
    }
    // With the pointers and the flag cleared, a second call on the same result releases nothing
    // twice.
    result.normals = nullptr;
    result.lightBuffer = nullptr;
    result.pooled = false;
}
