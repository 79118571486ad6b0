/*
 * Draws one light of the legacy deferred path. DrawLegacyLightPasses classifies the light, picks
 * its quad or mesh once and hands that same choice to the drawer for the optional stencil volume
 * draw and for every lighting pass, so all of them cover the same area. The volume draw has to
 * come first, because it marks the pixels in the stencil, and colour writes are restored before
 * lighting starts. The helpers that compute the cookie matrix and bind the cookie texture are
 * separate from this sequence and leave the device alone.
 */
#include "Runtime/Rendering/RenderLoops/LegacyDeferredLightBuffer.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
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
    // The names are looked up on the first call only; later lights reuse the stored indices. The
    // language guarantees that a function-local static is initialised once.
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
    for (GfxBlendTargetState& target : blend.renderTarget)
    {
        // One for the source and zero for the destination makes a draw replace what the target
        // holds, in colour and alpha alike.
        target.sourceBlend = target.sourceBlendAlpha = kLegacyBlendOne;
        target.destinationBlend = target.destinationBlendAlpha = kLegacyBlendZero;
        target.blendOperation = target.blendOperationAlpha = 0;
        target.writeMask = 15;
    }
    blend.flags = 0;
    device.SetBlendState(device.CreateBlendState(blend));
}
} // namespace

const char* GetLegacyLightMeshPath(LegacyLightMesh mesh)
{
    switch (mesh)
    {
    case kLegacyLightMeshIcosahedron:
        return "icosahedron.fbx";
    case kLegacyLightMeshIcosphere:
        return "icosphere.fbx";
    case kLegacyLightMeshPyramid:
        return "pyramid.fbx";
    // The quad and any value outside the three meshes end here; GetLegacyLightMesh takes the null
    // as nothing to look up.
    default:
        return nullptr;
    }
}

Mesh* GetLegacyLightMesh(LegacyLightMesh mesh)
{
    // Indexed by the enum value, so a new mesh needs a larger array. Instance IDs are kept rather
    // than pointers: a mesh destroyed since the last call then fails to resolve instead of leaving
    // a dangling pointer.
    static int32_t s_MeshIDs[4] = {0, 0, 0, 0};
    const char* path = GetLegacyLightMeshPath(mesh);
    if (path == nullptr)
        return nullptr;
    int32_t& id = s_MeshIDs[mesh];
    if (id != 0)
    {
        if (Mesh* known = dynamic_cast<Mesh*>(ResolveInstanceID(id)))
            return known;
    }
    Mesh* found = static_cast<Mesh*>(GetBuiltinResourceByPath(Mesh::GetClassTypeRecord(), core::string(path)));
    // Replaces an ID that no longer resolves. A failed lookup stores 0, so the next call tries the
    // path again.
    id = found != nullptr ? found->GetInstanceID() : 0;
    return found;
}

void LegacyLightQuadAndMeshDrawer::DrawShape(const VisibleLight& light, const LegacyLightShapeChoice& choice, uint32_t channels)
{
    if (choice.mesh != kLegacyLightMeshQuad)
    {
        if (Mesh* mesh = GetLegacyLightMesh(choice.mesh))
            DrawMeshNow(channels, *mesh, -1, choice.matrix);
        // Returns even when the mesh was not found; there is no fallback to the quad.
        return;
    }
    SavedDeviceMatrices saved;
    // The orthographic projection below overwrites the device's matrices, and a later mesh draw
    // needs the original ones back.
    SaveDeviceMatrices(saved, m_Device);
    LoadFullScreenOrtho(m_Device, 0.0f, m_Camera.GetFar());
    DrawLightQuad(m_Device, m_Camera, channels, light.m_ScreenRects[0], kLegacyLightQuadNearFactor * m_Camera.GetNear());
    RestoreDeviceMatrices(saved);
}

void DrawLightQuad(GfxDevice& device, Camera& camera, uint32_t channels, const float rect[4], float depth)
{
    // A rect of (0.25, 0.5, 0.5, 0.25) gives (0.25, 0.5), (0.25, 0.75), (0.75, 0.75) and (0.75,
    // 0.5), walking round the edge so that the quad does not cross itself.
    const float corners[4][2] = {
        {rect[0], rect[1]}, {rect[0], rect[1] + rect[3]}, {rect[0] + rect[2], rect[1] + rect[3]}, {rect[0] + rect[2], rect[1]}};
    device.ImmediateBegin(kImmediateQuads, int32_t(channels));
    for (const float* corner : corners)
    {
        // The shader reconstructs each pixel's view ray from the corner's world position.
        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], depth));
        device.ImmediateNormal(world.x, world.y, world.z);
        // The position stays at z 0; `depth` only affects the world position sent as the normal.
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

Texture* SetLightCookieTexture(const SharedLightData& light, Material& material)
{
    static const int32_t cookieName = PropertyNameToId("_LightTexture0");
    Texture* cookie = nullptr;
    if (Object* object = light.m_Cookie != 0 ? FindRegisteredObject(light.m_Cookie) : nullptr)
    {
        // The ID may resolve to an object of another class, so the type is checked before the
        // static_cast relies on it.
        if (object->IsDerivedFrom(*Texture::GetClassTypeRecord()))
            cookie = static_cast<Texture*>(object);
    }
    if (cookie == nullptr)
    {
        if (const RenderSettings* settings = GetRenderSettings())
            cookie = settings->GetSpotCookie();
    }
    // Set even when null, so that the cookie of a light drawn earlier with this material does not
    // carry over.
    material.SetTexture(cookieName, cookie);
    return cookie;
}

LegacyLightShapeChoice ChooseLegacyLightShape(const VisibleLight& light, const LegacyLightShape& shape)
{
    // Starts as the quad with an identity matrix, which is also the result for light types that
    // match neither branch below.
    LegacyLightShapeChoice choice;
    const SharedLightData* data = light.m_LightData;
    if (shape.asQuad || data == nullptr)
        return choice;
    if (light.m_LightType == kLightPoint)
    {
        // The comparison is strict: a height of exactly 0.25 still gets the icosahedron.
        choice.mesh = light.m_ScreenRects[0][3] > kLegacyFineSphereScreenHeight ? kLegacyLightMeshIcosphere
                                                                                 : kLegacyLightMeshIcosahedron;
        const Vector3f position = data->localToWorld.GetPosition();
        Matrix4x4f translate;
        translate.SetTranslate(position);
        Matrix4x4f scale;
        scale.SetScale(Vector3f(data->m_Range, data->m_Range, data->m_Range));
        // Scales first, then moves: with range 10 and a light at (5, 0, 0), the mesh point (1, 0,
        // 0) lands at (15, 0, 0). The light's rotation is left out, as a sphere does not need it.
        choice.matrix = translate * scale;
    }
    else if (light.m_LightType == kLightSpot)
    {
        choice.mesh = kLegacyLightMeshPyramid;
        // A zero cotangent is a cone of 180 degrees or more, which the light clamps away; keep
        // the mesh finite anyway.
        const float cotangent = data->spotCotangent > 1e-6f ? data->spotCotangent : 1e-6f;
        // Range times the tangent of the half angle. A 90 degree cone has cotangent 1, so its side
        // equals the range; a 60 degree cone (about 1.732) with range 10 gives about 5.77.
        const float side = data->m_Range / cotangent;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(side, side, data->m_Range));
        choice.matrix = data->localToWorld * scale;
    }
    return choice;
}

bool ComputeLegacyWorldToLight(const SharedLightData& light, Matrix4x4f& out)
{
    switch (light.m_Type)
    {
    case kLightSpot:
    {
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.spotCotangent, 0.0f, light.m_Range);
        Matrix4x4f scale;
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        // Applied from right to left. The offset comes after the projection, so it is multiplied
        // by w and is still one half after the perspective divide.
        out = translate * projection * scale * light.worldToLocal;
        return true;
    }
    case kLightDirectional:
    {
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        // With size 10, light-space x from -5 to 5 maps to 0 to 1. A size of 0 maps every position
        // to (0.5, 0.5) instead of dividing by zero.
        const float inverseSize = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 0.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(inverseSize, inverseSize, 0.0f));
        out = translate * scale * light.worldToLocal;
        return true;
    }
    case kLightPoint:
        // The range is not applied here, so the result is in the light's own units.
        out = light.worldToLocal;
        return true;
    default:
        return false;
    }
}

void DrawLegacyLightPasses(GfxDevice& device, GlobalShaderState& context, const LegacyLightDraw& draw,
    LegacyLightShapeDrawer& drawer)
{
    if (draw.light == nullptr)
        return;
    const VisibleLight& light = *draw.light;
    const LegacyLightShape shape = ClassifyLegacyLightShape(light);
    const LegacyLightShapeChoice choice = ChooseLegacyLightShape(light, shape);
    const LegacyLightPassPlan plan = MakeLegacyLightPassPlan(light.m_BakeType);

    if (shape.volumeTest)
    {
        const uint32_t channels = SetupStencilVolumePass(device, context, draw.excludedBits, kLegacyVolumeTestReference);
        drawer.DrawShape(light, choice, channels);
        RestoreLegacyColorWrites(device);
    }

    const LegacyLightBuiltins& builtins = GetLegacyLightBuiltins();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int32_t i = 0; i < plan.count; ++i)
    {
        float lightmapFade[4];
        float shadowData[4];
        ComputeLegacyLightPassFades(draw.fade, draw.shadowStrength, i, lightmapFade, shadowData);
        // The fades depend on the pass index, so both vectors are rewritten in each iteration,
        // before the pass is applied and the shape drawn.
        values.GetWritableVectorParam(builtins.lightmapFade) =
            Vector4f(lightmapFade[0], lightmapFade[1], lightmapFade[2], lightmapFade[3]);
        values.GetWritableVectorParam(builtins.lightShadowData) =
            Vector4f(shadowData[0], shadowData[1], shadowData[2], shadowData[3]);
        const uint32_t channels =
            draw.lightingMaterial != nullptr ? draw.lightingMaterial->SetPass(draw.hdr ? 1 : 0, context) : kShaderStateNoProgramMask;
        // Follows SetPass so that the plan's states are the last ones set before the draw.
        SetLegacyLightPassStates(device, plan.passes[i], draw.excludedBits, shape);
        drawer.DrawShape(light, choice, channels);
    }
}
