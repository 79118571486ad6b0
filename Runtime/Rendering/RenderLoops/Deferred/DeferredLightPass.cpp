/*
 * Lights the G-buffer one visible light at a time. The shadow setup runs once beforehand and
 * leaves a shared forward shadow state in the pass context; RenderDeferredLight then plans a
 * light, sets its keywords and values, obtains its shadow map and issues its draws. The plan
 * depends on the light's plane crossings, bake type and culling mask alone, and the stencil,
 * raster and depth helpers derive their states from it, so shape and states follow from one
 * decision. The shadow state holds a single light's record, which is why a light's draws must
 * finish before the next light's shadow is set up.
 */
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredLightPass.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightParams.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredLightBuffer.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightLayerMap.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightShape.h"
#include "Runtime/Rendering/RenderLoops/ForwardShadows.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/StencilVolumePass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
constexpr int32_t kLightCompareLessEqual = 4;
constexpr int32_t kLightCompareEqual = 3;
constexpr int32_t kLightCompareGreater = 5;
constexpr int32_t kLightStencilZero = 1;
constexpr int32_t kLightCullFront = 1;
constexpr int32_t kLightCullBack = 2;
// Added to every light reference and read mask, so a pixel without this bit fails the test
// whatever its other bits are.
constexpr uint8_t kStencilDeferredObject = 128;
constexpr uint8_t kStencilNoBakedLighting = 64;
constexpr int32_t kBakeRealtime = 0;
constexpr int32_t kBakeMixed = 1;
constexpr int32_t kBakeBaked = 2;
constexpr int32_t kLightBlendZero = 0;
constexpr int32_t kLightBlendOne = 1;
constexpr int32_t kLightBlendDstColor = 2;

// Ids stay -1 until resolved. The first group indexes property sheets and materials, while
// shadowData, lightmapFade and worldToLight index the device's built-in values, so the two kinds
// must not be mixed up.
struct DeferredLightNames
{
    int32_t lightPos = -1, lightDir = -1, lightColor = -1, lightAsQuad = -1, srcBlend = -1, dstBlend = -1;
    int32_t shadowData = -1, attenuation = -1;
    int32_t worldToLight = -1, lightmapFade = -1;
};

const DeferredLightNames& DeferredLightPropertyNames()
{
    // Resolved on the first call and kept for the life of the process; initialising a
    // function-local static runs once even if several threads arrive together.
    static const DeferredLightNames names = [] {
        DeferredLightNames n;
        ResolvePropertyName(n.lightPos, "_LightPos");
        ResolvePropertyName(n.lightDir, "_LightDir");
        ResolvePropertyName(n.lightColor, "_LightColor");
        ResolvePropertyName(n.lightAsQuad, "_LightAsQuad");
        ResolvePropertyName(n.srcBlend, "_SrcBlend");
        ResolvePropertyName(n.dstBlend, "_DstBlend");
        ResolvePropertyName(n.attenuation, "_LightTextureB0");
        FindBuiltinVectorParam("_LightShadowData", &n.shadowData);
        FindBuiltinVectorParam("quelt_LightmapFade", &n.lightmapFade);
        FindBuiltinMatrixParam("quelt_WorldToLight", &n.worldToLight);
        return n;
    }();
    return names;
}

bool IsLocalLight(const SharedLightData& data)
{
    // An area light is not local here, so like a directional light it is drawn as a quad.
    return data.m_Type == kLightPoint || data.m_Type == kLightSpot;
}

// The light passes' shadow maps: the shadow map code's, for the camera's culling results (`userData`).
ShadowMapData* PrepareDeferredShadowMap(const VisibleLight& light, const MinMaxAABB& receiverBounds, void* userData)
{
    // The cast must name the type SetupDeferredLightPassShadows stored as user data, a CullResults
    // pointer.
    return PrepareShadowMapData(*static_cast<CullResults*>(userData), light, &receiverBounds);
}

RenderTexture* RenderDeferredShadowMap(ShadowMapData& casterCulling, GlobalShaderState& context, uint32_t setActiveFlags, void*)
{
    return RenderShadowMap(casterCulling, context, setActiveFlags);
}
} // namespace

// The matrices apply from right to left: world to light space first, then the projection or tile
// scale, then the shift by half that centres the result in the unit square.
Matrix4x4f DeferredWorldToLight(const SharedLightData& data)
{
    Matrix4x4f translate, scale;
    translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    if (data.m_Type == kLightSpot)
    {
        Matrix4x4f perspective = Matrix4x4f::identity;
        // Near 0, far the range: x and y over the distance times the cotangent.
        perspective.Get(0, 0) = data.spotCotangent;
        // With cotangent 1, the light-space point (1, 0, 2) becomes x 1 and w 2; the scale and
        // shift make x -0.5 + 0.5 * 2 = 0.5, and dividing by w gives 0.25. The axis itself lands
        // on 0.5, and the negative scale mirrors x and y.
        perspective.Get(1, 1) = data.spotCotangent;
        perspective.Get(2, 2) = 1.0f / data.m_Range;
        perspective.Get(2, 3) = 0.0f;
        // Copies the light-space z into w, so the later division by w narrows the cone with
        // distance and the sign of w tells the front of the light from its back.
        perspective.Get(3, 2) = 1.0f;
        perspective.Get(3, 3) = 0.0f;
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        return translate * scale * perspective * data.worldToLocal;
    }
    if (data.m_Type == kLightDirectional)
    {
        // A size of 10 maps light-space x from -5 to 5 onto 0 to 1. Size 0 gives factor 0 instead
        // of a division by zero, which puts every point at the tile's centre.
        const float inverse = data.m_CookieSize != 0.0f ? 1.0f / data.m_CookieSize : 0.0f;
        scale.SetScale(Vector3f(inverse, inverse, 0.0f));
        return translate * scale * data.worldToLocal;
    }
    // Point and area lights get no projection or shift, just their own space.
    return data.worldToLocal;
}


// All refusals come before the first write, so a false result leaves both the shadow state and the
// pass as they were. On success the pass keeps a pointer to the caller's `shadows`, which
// therefore has to outlive the pass's lights.
bool SetupDeferredLightPassShadows(RenderLoopData& loop, Camera& camera, CullResults* cullResults, ForwardShadowState& shadows,
    DeferredLightPassContext& pass)
{
    const QualitySettings* quality = GetQualitySettingsForReading();
    if (cullResults == nullptr || quality == nullptr || !ShadowsEnabled(true))
        return false;
    shadows.m_Camera = &camera;
    shadows.m_ViewMatrix = camera.GetWorldToCameraMatrix();
    shadows.m_ShadowProjection = quality->GetCurrent().shadowProjection;
    // May be null; SetupDeferredLightShadow then hands each newly drawn map back to its caller for
    // release.
    shadows.m_ShadowCache = loop.m_ShadowCache;
    float sphere[4];
    // Only the shadow distance and cull radius go into the state; the sphere is a local that ends
    // with this function.
    loop.m_ShadowCullingParameters.GetShadowSphere(sphere, shadows.m_ShadowDistance, shadows.m_ShadowCullRadius);
    // The forward shadow steps reach the culling results through these two callbacks, so the
    // results must stay alive as long as the state is used.
    shadows.m_Renderer = {&PrepareDeferredShadowMap, &RenderDeferredShadowMap, cullResults};
    pass.shadows = &shadows;
    pass.qualityShadows = quality->GetCurrent().shadows;
    const BuildSettings* build = GetBuildSettingsForReading();
    // Soft shadows need the build to include both shadows and soft shadows and the quality level
    // to enable them; without build settings the pass falls back to hard shadows.
    pass.softShadowsAllowed = build != nullptr && build->HasShadows() && build->HasSoftShadows()
        && SoftShadowsEnabled(quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance);
    return true;
}

// Runs the forward shadow steps on a list of one: prepare, draw if nothing is cached, release the
// culling, then publish keywords and receiver values. Each failing exit clears the shadow
// keywords, because those of the previous light would otherwise still select a shadowed variant.
bool SetupDeferredLightShadow(const DeferredLightPassContext& pass, const VisibleLight& light, bool& drewTargets,
    RenderTexture*& releaseAfterDraws)
{
    // Both outputs are set before the first return, so the caller may read them after a false
    // result too.
    drewTargets = false;
    releaseAfterDraws = nullptr;
    GlobalShaderState& context = *pass.context;
    const SharedLightData* data = light.m_LightData;
    if (pass.shadows == nullptr || pass.qualityShadows == 0 || data == nullptr || data->m_Shadows.m_Type == kLightShadowsNone)
    {
        ClearShadowKeywords(context);
        return false;
    }
    // One record at a time: the forward steps find the cached map or prepare and draw a new one,
    // which they leave in the camera's cache for the forward items after the path.
    ForwardShadowState& state = *pass.shadows;
    // The record of the light before may keep a single-pass stereo collection, whose draws are done.
    ReleaseForwardScreenSpaceShadows(state);
    // Empties the list so that the record added next is the only light the prepare step finds
    // there.
    state.m_OtherShadows.resize_uninitialized(0);
    ForwardShadowedLight* record = state.m_OtherShadows.emplace_back();
    if (record == nullptr)
    {
        ClearShadowKeywords(context);
        return false;
    }
    record->m_Light = &light;
    // The casters are culled for the G-buffer's receivers, so these bounds have to be in the
    // record before the prepare step runs.
    record->m_ReceiverBounds = pass.receiverBounds;
    static const ShadowCullingContext kUnusedCulling {};
    PrepareForwardShadows(state, nullptr, kUnusedCulling);
    // Remembered now because it decides at the end who gives the map back: a cached map is never
    // the caller's to release.
    const bool cached = record->m_CachedShadow != nullptr;
    // Neither a cached map nor culled casters means there is nothing to sample or draw. The
    // culling is still released on this way out.
    if (!cached && record->m_CasterCulling == nullptr)
    {
        ReleaseForwardShadowCulling(state);
        ClearShadowKeywords(context);
        return false;
    }
    // Hard shadows only at quality 1: the soft keyword is never set then.
    const bool softAllowed = pass.qualityShadows > 1 && pass.softShadowsAllowed;
    // Can report true even if no map comes out of it and this function then returns false, so a
    // caller restoring its target must go by `drewTargets` and not by the return value.
    drewTargets = RenderForwardLightShadow(state, *record, softAllowed, context);
    ReleaseForwardShadowCulling(state);
    RenderTexture* texture = record->m_ShadowRecord.m_ShadowMap;
    if (texture == nullptr)
    {
        ClearShadowKeywords(context);
        return false;
    }
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    // With cascades on the tier, a directional light reads the collected screen-space shadow; all
    // other lights sample their map directly.
    const bool screenSpace = light.m_LightType == kLightDirectional && tier != nullptr && tier->useCascadedShadowMaps;
    SetLightShadowKeywords(context, light.m_LightType, data->m_Shadows.m_Type, state.m_ShadowProjection, screenSpace, softAllowed);
    // Without the collection the light's own draw has to pick the cascade, so it needs the
    // matrices and split data itself.
    if (!screenSpace && light.m_LightType == kLightDirectional)
        SetCascadedShadowParameters(record->m_ShadowRecord.m_WorldToShadow, record->m_ShadowRecord.m_CascadeCount,
            record->m_ShadowRecord.m_SplitDistances, record->m_ShadowRecord.m_SplitSpheres, context);
    SetupShadowReceiverParams(state, *data, record->m_ShadowTexture, record->m_ShadowRecord, context);
    // Without a cache nothing else holds a map drawn now: it goes back once the light is drawn.
    if (!cached && state.m_ShadowCache == nullptr)
        releaseAfterDraws = texture;
    return true;
}

RenderTexture* SetupDeferredLightShadowForDraws(const DeferredLightPassContext& pass, const VisibleLight& light)
{
    bool drewTargets = false;
    RenderTexture* releaseAfterDraws = nullptr;
    // The result can be ignored: a light without shadow has had its keywords cleared and draws
    // unshadowed.
    SetupDeferredLightShadow(pass, light, drewTargets, releaseAfterDraws);
    // Skipped when the map came from the cache and nothing was drawn, since the lighting target
    // and camera matrices are then still in place.
    if (drewTargets && pass.camera != nullptr && pass.device != nullptr)
    {
        // The map or its collection left another target and the light's matrices behind.
        pass.camera->SetupViewProjectionForRendering(*pass.context, 0);
        pass.device->SetWorldMatrix(Matrix4x4f::identity);
        if (pass.lightingTarget != nullptr)
        {
            // Rebinds the lighting target together with the original depth surface, whose depth
            // and stencil the light's draws test against.
            RenderSurface* colors[] = {pass.lightingTarget->GetColorSurface()};
            RenderTexture* textures[] = {pass.lightingTarget};
            RenderTexture::BindRenderTargets(1, colors, pass.depthSurface, textures, 0, -1, 0, 0);
        }
    }
    return releaseAfterDraws;
}

void SetDeferredLightValues(const SharedLightData& data, GlobalShaderState& context)
{
    const DeferredLightNames& names = DeferredLightPropertyNames();
    ShaderParameterSheet& globals = context.GetGlobalSheet();
    const Vector3f position = data.localToWorld.GetPosition();
    // The falloff's factor over the squared distance; a directional light has none.
    const float range = data.m_Type == kLightArea ? data.areaRange : data.m_Range;
    // Range 10 gives 1 / 100 = 0.01, so the squared distance times this factor reaches 1 exactly
    // at the range. A range of 0 yields 0 rather than infinity.
    const bool falloff = data.m_Type != kLightDirectional && range != 0.0f;
    globals.SetVector(names.lightPos, Vector4f(position.x, position.y, position.z, falloff ? 1.0f / (range * range) : 0.0f));
    // Column 2 is the light's z axis in world space, the direction it shines in; w is 0 because
    // this is a direction and not a point.
    const Vector4f forward = data.localToWorld.GetColumn(2);
    globals.SetVector(names.lightDir, Vector4f(forward.x, forward.y, forward.z, 0.0f));
    // The colour the forward passes light with, in the active colour space, so that the paths agree.
    const ColorRGBAf& color = data.shaderRecord.color;
    globals.SetVector(names.lightColor, Vector4f(color.r, color.g, color.b, color.a));
}

// For a local light, crossing only the near plane draws back faces, crossing only the far plane
// draws front faces, and crossing both draws a quad. Crossing neither draws front faces, with the
// stencil marking added for a real-time light.
DeferredLightPlan PlanDeferredLight(const VisibleLight& light, const LightLayerMap& layers)
{
    DeferredLightPlan plan;
    const SharedLightData* data = light.m_LightData;
    // A light without shared data counts as not local and is planned as a quad, so the plan is
    // valid even though RenderDeferredLight skips such a light.
    const bool local = data != nullptr && IsLocalLight(*data);
    const bool nearPlane = light.m_CrossesNearPlane != 0;
    const bool farPlane = light.m_CrossesFarPlane != 0;
    plan.quad = !local || (nearPlane && farPlane);
    // Not for a mixed light: its first draw would clear the mark and leave its second nothing to
    // match.
    plan.stencilVolume = local && !nearPlane && !farPlane && light.m_BakeType == kBakeRealtime;
    plan.insideVolume = local && nearPlane && !farPlane;
    plan.layerBits = uint8_t(LightCullingMaskToStencilBits(light.m_CullingMask, layers));
    switch (light.m_BakeType)
    {
    case kBakeMixed:
        // The two draws test bit 64 with opposite values, so no pixel is lit by both.
        plan.drawCount = 2;
        plan.bases[0] = kStencilNoBakedLighting;
        plan.bases[1] = 0;
        break;
    case kBakeBaked:
        plan.bases[0] = kStencilNoBakedLighting;
        break;
    default:
        break;
    }
    return plan;
}

// For a mixed light without layer bits, draw 0 compares mask 192 with reference 192 and so needs
// bits 128 and 64 set. Draw 1 compares mask 224 with reference 128 and so needs 128 set and both
// 64 and 32 clear.
GfxStencilState DeferredLightStencil(const DeferredLightPlan& plan, int32_t bakeType, int32_t draw, int32_t& reference)
{
    uint8_t readMask = kStencilDeferredObject;
    // Without baked lighting first, then the baked objects inside the shadow distance.
    if (bakeType == kBakeMixed)
        readMask = draw == 0 ? 0xC0 : 0xE0;
    // The layer bits enter the mask but not the reference, so a pixel carrying any of them fails.
    // With layer bits 1, a real-time light tests mask 129 against 128 and rejects a pixel holding
    // 129.
    readMask |= plan.layerBits;
    reference = plan.bases[draw] + kStencilDeferredObject;
    GfxStencilState stencil;
    stencil.stencilEnable = true;
    stencil.readMask = readMask;
    stencil.writeMask = 0xFF;
    GfxStencilFaceState face;
    face.compareFunction = kLightCompareEqual;
    if (plan.stencilVolume)
    {
        // Only inside the marked volume, clearing the mark as it draws.
        stencil.readMask |= kStencilVolumeBit;
        // Limits the writes to the mark, so zeroing it leaves the object, lighting and layer bits
        // intact for the lights that follow.
        stencil.writeMask = kStencilVolumeBit;
        reference |= kStencilVolumeBit;
        // Zero on every outcome, so a marked pixel that the depth or layer test rejects loses its
        // mark as well and cannot leak into the next light's volume.
        face.passOperation = face.failOperation = face.depthFailOperation = kLightStencilZero;
    }
    stencil.front = stencil.back = face;
    return stencil;
}

// With the camera inside the volume its front faces are behind the viewer or clipped, so the back
// faces have to carry the draw.
GfxRasterState DeferredLightRaster(const DeferredLightPlan& plan)
{
    GfxRasterState raster;
    raster.cullMode = plan.insideVolume ? kLightCullFront : kLightCullBack;
    return raster;
}

// Greater pairs with the back faces: it passes where the stored surface is in front of the
// volume's far side. LessEqual pairs with front faces and passes where the surface is behind the
// near side.
GfxDepthState DeferredLightDepth(const DeferredLightPlan& plan)
{
    GfxDepthState depth;
    // Later lights test against the same G-buffer depth, so a light's shape must not write its
    // own.
    depth.depthWrite = false;
    depth.depthFunction = plan.insideVolume ? kLightCompareGreater : kLightCompareLessEqual;
    return depth;
}

void RenderDeferredLight(const DeferredLightPassContext& pass, const VisibleLight& light, const LightLayerMap& layers)
{
    const SharedLightData* data = light.m_LightData;
    // Returns before any device or keyword state changes, so a skipped light leaves nothing to
    // restore.
    if (data == nullptr || pass.device == nullptr || pass.context == nullptr || pass.material == nullptr || pass.camera == nullptr
        || pass.meshes == nullptr)
        return;
    GfxDevice& device = *pass.device;
    GlobalShaderState& context = *pass.context;
    const DeferredLightNames& names = DeferredLightPropertyNames();
    const DeferredLightPlan plan = PlanDeferredLight(light, layers);

    SetLightTypeKeywords(context, *data);
    // Keywords, built-in matrix, cookie and globals all go in before SetPass, which sets up the
    // draw from the material and context.
    device.GetBuiltinParamValues().GetWritableMatrixParam(names.worldToLight) = DeferredWorldToLight(*data);
    SetLightCookieTexture(*data, *pass.material);
    pass.material->SetTexture(names.attenuation, GetBuiltinAttenuationTexture());
    context.GetGlobalSheet().SetFloat(names.lightAsQuad, plan.quad ? 1.0f : 0.0f);
    SetDeferredLightValues(*data, context);
    // Has to come before the matrices are saved: drawing a map can change them, and this call sets
    // the camera's again, so the saved copy is the camera's.
    RenderTexture* releaseAfterDraws = SetupDeferredLightShadowForDraws(pass, light);

    DeviceViewProjectionState saved;
    if (plan.quad)
    {
        // Flipped rendering reverses the quad's winding, which would get it culled; the override
        // beats the raster state set further down.
        if (pass.flipped)
            device.SetForceCullMode(0);
        SaveDeviceViewProjection(saved, device);
        LoadFullScreenOrtho(device, 0.0f, pass.farDistance);
    }
    else
        SaveDeviceViewProjection(saved, device);

    if (plan.stencilVolume)
    {
        // Marks the pixels inside the volume before the lighting draw, whose stencil test requires
        // that mark.
        const uint32_t channels = SetupStencilVolumePass(device, context, plan.layerBits, 192);
        DrawLightShape(*pass.camera, light, false, *pass.meshes, channels);
        // Replaces the marking step's blend state with a plain overwrite of all four channels, so
        // nothing of it carries over into the lighting draws.
        GfxBlendState blend;
        for (GfxBlendTargetState& target : blend.renderTarget)
        {
            target.writeMask = 15;
            target.sourceBlend = target.sourceBlendAlpha = kLightBlendOne;
            target.destinationBlend = target.destinationBlendAlpha = kLightBlendZero;
            target.blendOperation = target.blendOperationAlpha = 0;
        }
        device.SetBlendState(device.CreateBlendState(blend));
    }

    const Vector4f& fade = pass.fade;
    const float shadowStrength = data->m_Shadows.m_Strength;
    for (int32_t draw = 0; draw < plan.drawCount; ++draw)
    {
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // A real-time light and a mixed light's first draw pass the full shadow fade and only a
        // partial lightmap fade. The mixed light's second draw, on objects with baked lighting,
        // swaps that: its shadow fade is zeroed in z and w and it gets the whole lightmap fade
        // vector.
        if (draw == 0 || light.m_BakeType == kBakeRealtime)
        {
            // x is the light left over in full shadow: strength 0.8 gives 0.2, and strength 0
            // gives 1, no darkening.
            builtins.GetWritableVectorParam(names.shadowData) = Vector4f(1.0f - shadowStrength, fade.y, fade.z, fade.w);
            builtins.GetWritableVectorParam(names.lightmapFade) = Vector4f(fade.x, fade.y, 0.0f, 0.0f);
        }
        else
        {
            builtins.GetWritableVectorParam(names.shadowData) = Vector4f(1.0f - shadowStrength, fade.y, 0.0f, 0.0f);
            builtins.GetWritableVectorParam(names.lightmapFade) = fade;
        }
        // One and One add the light to the target; DstColor and Zero multiply the target by it,
        // which adds up exponents in the encoded low-range buffer.
        pass.material->SetFloat(names.srcBlend, float(pass.hdr ? kLightBlendOne : kLightBlendDstColor));
        pass.material->SetFloat(names.dstBlend, float(pass.hdr ? kLightBlendOne : kLightBlendZero));
        const uint32_t channels = pass.material->SetPass(0, context, 0);
        int32_t reference = 0;
        const GfxStencilState stencil = DeferredLightStencil(plan, light.m_BakeType, draw, reference);
        // The three states follow SetPass on purpose, so that the plan's stencil, raster and depth
        // replace those the pass brings.
        device.SetStencilState(device.CreateStencilState(stencil), reference);
        device.SetRasterState(device.CreateRasterState(DeferredLightRaster(plan)));
        device.SetDepthState(device.CreateDepthState(DeferredLightDepth(plan)));
        // No usable shader program for this pass means the draw is left out; the states are still
        // restored below.
        if (channels != kShaderStateNoProgramMask)
            DrawLightShape(*pass.camera, light, plan.quad, *pass.meshes, channels);
    }
    // Lifts the override unconditionally, which is harmless for lights that never set it.
    device.SetForceCullMode(-1);
    RestoreDeviceViewProjection(saved);
    // The map goes back only now because the draws above sample it; without a pool it is left
    // alone.
    if (releaseAfterDraws != nullptr)
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTempBuffer(releaseAfterDraws);
}
