/*
 * Draws one light into the legacy deferred light buffer. DrawLegacyLightPasses classifies the
 * light's shape, runs the stencil volume test where the shape asks for it, then draws the shape
 * again for each pass its bake type plans, setting fade vectors, shader pass and device states
 * anew before every draw. The drawing itself goes through the shape drawer, which chooses between
 * quad and mesh. Cookie and world-to-light matrix are separate steps: the caller must have put
 * them on the material and in the built-in values before the passes are drawn.
 */
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredLightBuffer.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredLightPass.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/RenderLoops/StencilVolumePass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"

namespace
{
/// Where the volume test lets the light's passes draw: objects the path drew without baked light.
constexpr uint8_t kLegacyVolumeTestReference = kLegacyStencilDrawn | kLegacyStencilNoBakedLighting;
constexpr int32_t kLegacyBlendZero = 0;
constexpr int32_t kLegacyBlendOne = 1;

struct LegacyLightBuiltins
{
    int32_t lightmapFade = -1;
    int32_t lightShadowData = -1;
};

const LegacyLightBuiltins& GetLegacyLightBuiltins()
{
    // The lookups by name run once, on the first call; later calls return the same indices.
    static const LegacyLightBuiltins builtins = [] {
        LegacyLightBuiltins found;
        FindBuiltinVectorParam("quelt_LightmapFade", &found.lightmapFade);
        FindBuiltinVectorParam("_LightShadowData", &found.lightShadowData);
        return found;
    }();
    return builtins;
}

/// Colour writes on every target again after the volume test kept target 0 dark.
void RestoreLegacyColorWrites(GfxDevice& device)
{
    GfxBlendState blend;
    // Source one and destination zero make each target take the new colour as it is, and a mask of
    // 15 sets all four channel bits. The lighting passes then start from plain overwriting.
    for (GfxBlendTargetState& target : blend.renderTarget)
    {
        target.sourceBlend = target.sourceBlendAlpha = kLegacyBlendOne;
        target.destinationBlend = target.destinationBlendAlpha = kLegacyBlendZero;
        target.blendOperation = target.blendOperationAlpha = 0;
        target.writeMask = 15;
    }
    blend.flags = 0;
    device.SetBlendState(device.CreateBlendState(blend));
}
} // namespace

LegacyLightQuadAndMeshDrawer::LegacyLightQuadAndMeshDrawer(GfxDevice& device, Camera& camera) : m_Device(device), m_Camera(camera)
{
    // The meshes are loaded once here, so one drawer can serve all the lights of a frame.
    LoadLightShapeMeshes(m_Meshes);
}

void LegacyLightQuadAndMeshDrawer::DrawShape(const VisibleLight& light, const LegacyLightShape& shape, uint32_t channels)
{
    if (!shape.asQuad)
    {
        DrawLightShape(m_Camera, light, false, m_Meshes, channels);
        return;
    }
    // The orthographic projection replaces the matrices on the device. Without the restore, a
    // mesh-shaped light drawn after a quad would be placed by the quad's projection.
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, m_Device);
    LoadFullScreenOrtho(m_Device, 0.0f, m_Camera.GetFar());
    DrawLightShape(m_Camera, light, true, m_Meshes, channels);
    RestoreDeviceMatrices(saved);
}

Texture* SetLightCookieTexture(const SharedLightData& light, Material& material)
{
    static const int32_t cookieName = PropertyNameToId("_LightTexture0");
    Texture* cookie = nullptr;
    // An ID of 0 skips the registry. An ID that no longer resolves, or resolves to something other
    // than a texture, leaves the cookie null as well, so all three cases end at the scene's spot
    // cookie.
    if (Object* object = light.m_Cookie != 0 ? FindRegisteredObject(light.m_Cookie) : nullptr)
    {
        if (object->IsDerivedFrom(*Texture::GetClassTypeRecord()))
            cookie = static_cast<Texture*>(object);
    }
    if (cookie == nullptr)
    {
        if (const RenderSettings* settings = GetRenderSettings())
            cookie = settings->GetSpotCookie();
    }
    // Set for a null cookie too: the one material serves light after light and would otherwise
    // still hold the previous light's texture.
    material.SetTexture(cookieName, cookie);
    return cookie;
}

bool ComputeLegacyWorldToLight(const SharedLightData& light, Matrix4x4f& out)
{
    // The light passes share their shader with the deferred shading path's, so they read the
    // matrix it makes: a spot light's perspective looks along the light's +z (w the distance in
    // front of it), not down -z as a camera's projection does.
    if (light.m_Type != kLightSpot && light.m_Type != kLightDirectional && light.m_Type != kLightPoint)
        return false;
    out = DeferredWorldToLight(light);
    return true;
}

void DrawLegacyLightPasses(GfxDevice& device, GlobalShaderState& context, const LegacyLightDraw& draw,
    LegacyLightShapeDrawer& drawer)
{
    if (draw.light == nullptr)
        return;
    const VisibleLight& light = *draw.light;
    const LegacyLightShape shape = ClassifyLegacyLightShape(light);
    const LegacyLightPassPlan plan = MakeLegacyLightPassPlan(light.m_BakeType);

    // The test has to come before the lighting passes, which draw over the pixels it leaves. Both
    // get the same excluded bits, so they agree on the layers the light must not reach.
    if (shape.volumeTest)
    {
        const uint32_t channels = SetupStencilVolumePass(device, context, draw.excludedBits, kLegacyVolumeTestReference);
        drawer.DrawShape(light, shape, channels);
        RestoreLegacyColorWrites(device);
    }

    const LegacyLightBuiltins& builtins = GetLegacyLightBuiltins();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int32_t i = 0; i < plan.count; ++i)
    {
        float lightmapFade[4];
        float shadowData[4];
        // The fades depend on the pass index, so a light with two passes gets two sets. They are
        // written before SetPass, to be in place when the pass is applied.
        ComputeLegacyLightPassFades(draw.fade, draw.shadowStrength, i, lightmapFade, shadowData);
        values.GetWritableVectorParam(builtins.lightmapFade) =
            Vector4f(lightmapFade[0], lightmapFade[1], lightmapFade[2], lightmapFade[3]);
        values.GetWritableVectorParam(builtins.lightShadowData) =
            Vector4f(shadowData[0], shadowData[1], shadowData[2], shadowData[3]);
        const uint32_t channels =
            draw.lightingMaterial != nullptr ? draw.lightingMaterial->SetPass(draw.hdr ? 1 : 0, context) : kShaderStateNoProgramMask;
        // The states follow SetPass, so that the plan's values have the last word over any state
        // the shader's pass brings.
        SetLegacyLightPassStates(device, plan.passes[i], draw.excludedBits, shape);
        drawer.DrawShape(light, shape, channels);
    }
}
