// Scene "screenspaceshadows" (GL core and Vulkan): a directional light's two-cascade shadow map
// collected into the screen-space shadow texture by the built-in collector, for a camera at the
// origin looking along +z over a ground plane at y = -1.5. The camera depth texture is a texture
// of known depths (the ground's, quantised to bytes, in the device's own depth convention; the
// sky at the far plane), the shadow map a 64 x 32 atlas of two square cascades cleared to the far
// plane with four occluders drawn into it as depth-only rectangles (kSceneSSSOccluders). The
// left half of the frame is a hard collection through the far-plane rays, the right half a soft
// one (3 x 3 samples) through the camera's inverse projection, forced by setting the camera's
// projection from script, its cascades chosen by split sphere. The reference is computed here, pixel by pixel, from the same bytes
// and rectangles: the pixel's position from its depth, the cascade by its view depth, the light
// depth against the map's texels; "edges.png" masks pixels whose samples fall within a small
// fraction of a texel of a texel's edge or whose depth lies near a split. Log lines:
// "screenspaceshadows: collected WxH \"Screenspace ShadowMap\"", "screenspaceshadows: N textures in
// use after the collections".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadowMap.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
constexpr float kSceneSSSNear = 1.0f;
constexpr float kSceneSSSFar = 20.0f;
constexpr float kSceneSSSFieldOfView = 60.0f;
constexpr double kSceneSSSGroundY = -1.5;
// The cascades' view-depth ranges: [1, 6) and [6, 14); past 14 no shadow.
constexpr float kSceneSSSSplits[5] = {1.0f, 6.0f, 14.0f, 14.0f, 14.0f};
// The split spheres (centre, squared radius) the right half chooses by, each inside its tile.
constexpr float kSceneSSSSpheres[2][4] = {{0.0f, -1.5f, 4.0f, 3.9f * 3.9f}, {0.0f, -1.5f, 9.0f, 8.9f * 8.9f}};
constexpr float kSceneSSSShadowedValue = 0.25f;
constexpr int32_t kSceneSSSMapWidth = 64;
constexpr int32_t kSceneSSSMapHeight = 32;
// Light-space depth: (top - y) / range, the light looking straight down from y = 4.
constexpr double kSceneSSSLightTop = 4.0;
constexpr double kSceneSSSLightRange = 8.0;
// Per cascade, the square of world x and z its tile covers: x from -half to half, z from 0 to
// 2 * half.
constexpr double kSceneSSSCascadeHalf[2] = {4.0, 9.0};
constexpr double kSceneSSSOccluderDepth = 0.25;
// The occluders as map texels [x0, x1) x [y0, y1), rows from the bottom: a square in cascade 0,
// one in cascade 1, one in cascade 1 over ground that cascade 0 covers by either choice, and one
// in cascade 1 over ground past the first split but inside the first sphere (shown on the left
// only).
constexpr int32_t kSceneSSSOccluders[4][4] = {{12, 20, 12, 20}, {40, 46, 16, 22}, {51, 54, 4, 7}, {45, 51, 11, 13}};
// Samples nearer a texel's edge than this fraction of a texel, or depths this near a split, are
// left out of the comparison.
constexpr double kSceneSSSTexelMargin = 0.05;
constexpr double kSceneSSSSplitMargin = 0.02;

struct SceneSSSState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    std::vector<uint8_t> frame;
    Camera* camera = nullptr;
    GameObject* light = nullptr;
    Texture2D* depth = nullptr;
    Shader* collector = nullptr;
    Material* occluderMaterial = nullptr;
    GraphicsSettings* graphics = nullptr;
    GameManager* previousGraphics = nullptr;
    QualitySettings* quality = nullptr;
    GameManager* previousQuality = nullptr;
    bool reversedDepth = false;
} s_SceneSSS;

double SceneSSSSlope()
{
    return std::tan(double(kSceneSSSFieldOfView) * 0.5 * 3.14159265358979323846 / 180.0);
}

// The ground's view depth behind the pixel centre at viewport (u, v), or the far plane for the sky.
double SceneSSSGroundDepth(double u, double v)
{
    const double rayY = (2.0 * v - 1.0) * SceneSSSSlope();
    if (rayY >= 0.0)
        return kSceneSSSFar;
    return std::min(kSceneSSSGroundY / rayY, double(kSceneSSSFar));
}

// The stored depth of a view depth z: window depth 0..1 of GL's projection, or reversed (1 at the
// near plane), quantised to a byte.
uint8_t SceneSSSDepthByte(double z, bool reversed)
{
    const double n = kSceneSSSNear, f = kSceneSSSFar;
    const double depth = reversed ? n * (f - z) / (z * (f - n)) : (f / (f - n)) * (1.0 - n / z);
    return uint8_t(std::lround(std::clamp(depth, 0.0, 1.0) * 255.0));
}

// The view depth a stored byte stands for.
double SceneSSSDepthFromByte(uint8_t value, bool reversed)
{
    const double n = kSceneSSSNear, f = kSceneSSSFar, d = value / 255.0;
    return reversed ? n * f / (d * (f - n) + n) : n * f / (f - d * (f - n));
}

uint8_t SceneSSSTexelByte(int32_t x, int32_t y, int32_t width, int32_t height, bool reversed)
{
    return SceneSSSDepthByte(SceneSSSGroundDepth((x + 0.5) / width, (y + 0.5) / height), reversed);
}

void FillSceneSSSDepth(Texture2D&, uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const uint8_t value = SceneSSSTexelByte(x, y, width, height, s_SceneSSS.reversedDepth);
    texel[0] = texel[1] = texel[2] = value;
    texel[3] = 255;
}

// The light-space depth the shadow matrices give, as the device's depth buffer stores it.
double SceneSSSLightDepth(double y, bool reversed)
{
    const double depth = (kSceneSSSLightTop - y) / kSceneSSSLightRange;
    return reversed ? 1.0 - depth : depth;
}

Matrix4x4f SceneSSSWorldToShadow(int32_t cascade, bool reversed)
{
    const double half = kSceneSSSCascadeHalf[cascade];
    Matrix4x4f matrix;
    for (int32_t i = 0; i < 16; ++i)
        matrix.m_Data[i] = 0.0f;
    // s = ((x + half) / (2 half)) / 2 + cascade / 2, t = z / (2 half).
    matrix.Get(0, 0) = float(0.25 / half);
    matrix.Get(0, 3) = float(0.25 + 0.5 * cascade);
    matrix.Get(1, 2) = float(0.5 / half);
    const double sign = reversed ? -1.0 : 1.0;
    matrix.Get(2, 1) = float(-sign / kSceneSSSLightRange);
    matrix.Get(2, 3) = float(reversed ? 1.0 - kSceneSSSLightTop / kSceneSSSLightRange : kSceneSSSLightTop / kSceneSSSLightRange);
    matrix.Get(3, 3) = 1.0f;
    return matrix;
}

void SetSceneSSSBuiltins(GfxDevice& device, GlobalShaderState& global, bool reversed)
{
    // Cascades that do not exist hold no point.
    const Vector4f spheres[4] = {Vector4f(kSceneSSSSpheres[0]), Vector4f(kSceneSSSSpheres[1]), Vector4f(0.0f, 0.0f, 0.0f, -1.0f),
        Vector4f(0.0f, 0.0f, 0.0f, -1.0f)};
    Matrix4x4f worldToShadow[4] = {SceneSSSWorldToShadow(0, reversed), SceneSSSWorldToShadow(1, reversed), Matrix4x4f(),
        Matrix4x4f()};
    for (int32_t cascade = 2; cascade < 4; ++cascade)
        for (int32_t i = 0; i < 16; ++i)
            worldToShadow[cascade].m_Data[i] = 0.0f;
    SetCascadedShadowParameters(worldToShadow, 2, kSceneSSSSplits, spheres, global);
    int32_t worldToShadow0 = -1, lightShadowData = -1;
    FindBuiltinMatrixParam("quelt_WorldToShadow0", &worldToShadow0);
    FindBuiltinVectorParam("_LightShadowData", &lightShadowData);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.GetWritableMatrixParam(worldToShadow0) = worldToShadow[0];
    values.GetWritableVectorParam(lightShadowData) = Vector4f(kSceneSSSShadowedValue, 0.0f, 0.0f, 0.0f);
    values.SetDirty();
}

// The map: the far plane everywhere, then each occluder as a depth-only rectangle at its light
// depth, drawn through an orthographic projection whose depth is the light depth itself.
RenderTexture* MakeSceneSSSShadowMap(GfxSceneContext& context, GfxDevice& device, GlobalShaderState& global)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* map = pool.GetTempBufferWithFlags(kSceneSSSMapWidth, kSceneSSSMapHeight, 1, kRTFormatShadowMap, 0, 0, 0, 1, 0);
    if (map == nullptr)
    {
        context.Log("screenspaceshadows: no shadow map from the pool\n");
        return nullptr;
    }
    map->SetName("Shadowmap");
    map->SetFilterMode(0);
    RenderTexture::SetActive(map);
    device.SetViewport(RectInt {0, 0, kSceneSSSMapWidth, kSceneSSSMapHeight});
    device.Clear(kGraphicsClearDepth, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, float(kSceneSSSMapWidth), 0.0f, float(kSceneSSSMapHeight), 0.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    // Pass 2 of the clear shader writes the depth alone, whatever is there.
    const uint32_t channels = s_SceneSSS.occluderMaterial->SetPass(2, global, 0);
    device.ImmediateBegin(kImmediateQuads, int32_t(channels));
    const float depth = -float(kSceneSSSOccluderDepth);
    for (const auto& rect : kSceneSSSOccluders)
    {
        device.ImmediateVertex(float(rect[0]), float(rect[2]), depth);
        device.ImmediateVertex(float(rect[0]), float(rect[3]), depth);
        device.ImmediateVertex(float(rect[1]), float(rect[3]), depth);
        device.ImmediateVertex(float(rect[1]), float(rect[2]), depth);
    }
    device.ImmediateEnd();
    return map;
}

bool InstallSceneSSSManagers(GfxSceneContext& context)
{
    SceneSSSState& scene = s_SceneSSS;
    scene.collector = LoadGfxSceneScreenSpaceShadowCollector(context, "screenspaceshadows");
    if (scene.collector == nullptr)
        return false;
    Shader* clear = GetClearShader();
    if (clear == nullptr)
    {
        context.Log("screenspaceshadows: no clear shader\n");
        return false;
    }
    scene.occluderMaterial = Material::CreateMaterial(clear, 0);
    scene.graphics = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    scene.quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
    scene.quality->Reset();
    scene.quality->SetShadows(2);
    scene.quality->SetShadowDistance(kSceneSSSSplits[2]);
    FillGlobalManagerTableTypes();
    scene.previousGraphics = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.graphics);
    scene.previousQuality = GetGlobalManagerByIndex(kGlobalManagerQualitySettings);
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, scene.quality);
    scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).shader.m_InstanceID = scene.collector->GetInstanceID();
    return true;
}

bool RunSceneSSS(GfxSceneContext& context)
{
    SceneSSSState& scene = s_SceneSSS;
    const bool vulkan = context.deviceName == "vulkan";
    if (StartGfxSceneCubeScene(context, "screenspaceshadows", scene.data, scene.objectModel) == nullptr)
        return false;
    if (!InstallSceneSSSManagers(context))
        return false;
    GfxDevice& device = *context.device;
    GlobalShaderState& global = GetGlobalShaderState();
    scene.reversedDepth = vulkan;
    scene.depth = CreateBuiltinTexture2D("SceneSSSDepth", context.width, context.height, kTexFormatRGBA32, &FillSceneSSSDepth, 0, false);
    const float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, 2, 0, background, {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kSceneSSSFieldOfView},
        kSceneSSSNear, kSceneSSSFar);
    scene.light = &CreateGameObjectWithHideFlags("Sun", true, 0, {"Transform", "Light"});
    auto* light = static_cast<Light*>(FindComponentOfType(*scene.light, *Light::GetClassTypeRecord()));
    if (scene.depth == nullptr || light == nullptr)
    {
        context.Log("screenspaceshadows: the depth texture or the light could not be made\n");
        return false;
    }
    scene.depth->SetFilterMode(0);
    const SheetTextureDescription depthDescription = DescribeTextureForSheet(*scene.depth, false);
    global.GetGlobalSheet().SetTextureFromDescription(TexturePropertyNames(PropertyNameToId("_CameraDepthTexture")), &depthDescription);

    BeginSceneBackBufferFrame(context, device);
    RenderTexture* collected[2] = {};
    for (int32_t half = 0; half < 2; ++half)
    {
        RenderTexture* map = MakeSceneSSSShadowMap(context, device, global);
        if (map == nullptr)
            return false;
        if (half == 1)
        {
            // The same perspective, but a script's: the collector inverts it per pixel.
            Matrix4x4f projection;
            projection.SetPerspective(kSceneSSSFieldOfView, float(context.width) / float(context.height), kSceneSSSNear, kSceneSSSFar);
            scene.camera->SetProjectionMatrix(projection);
        }
        scene.camera->SetupViewProjectionForRendering(global, 0);
        SetSceneSSSBuiltins(device, global, vulkan);
        collected[half] = RenderScreenSpaceShadowMap(*scene.camera, light->GetLightData(), map,
            half == 0 ? kLightShadowsHard : kLightShadowsSoft, half == 0 ? 0 : kShadowCascadeSelectorSplitSpheres, global, 0);
        if (collected[half] == nullptr)
        {
            context.Log("screenspaceshadows: the collection gave no texture\n");
            return false;
        }
        context.Log("screenspaceshadows: collected %dx%d \"%s\"\n", collected[half]->GetWidth(), collected[half]->GetHeight(),
            collected[half]->GetName());
    }
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    context.Log("screenspaceshadows: %d textures in use after the collections\n", int(pool.GetUsedCount()));

    RenderTexture::SetActive(nullptr);
    for (int32_t half = 0; half < 2; ++half)
    {
        device.SetViewport(RectInt {half * context.width / 2, 0, context.width / 2, context.height});
        Blit(global, collected[half], nullptr, 0, Vector2f(0.5f, 1.0f), Vector2f(0.5f * float(half), 0.0f), true);
        pool.ReleaseTempBuffer(collected[half]);
    }
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, vulkan, "screenspaceshadows", scene.frame);
}

bool ReadSceneSSSResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneSSS.frame, context.width, context.height);
    return true;
}

// Whether texel coordinate `value` (in texels) lies within the margin of a texel's edge.
bool NearTexelEdge(double value)
{
    const double fraction = value - std::floor(value);
    return fraction < kSceneSSSTexelMargin || fraction > 1.0 - kSceneSSSTexelMargin;
}

bool SceneSSSOccluded(int32_t texelX, int32_t texelY)
{
    for (const auto& rect : kSceneSSSOccluders)
        if (texelX >= rect[0] && texelX < rect[1] && texelY >= rect[2] && texelY < rect[3])
            return true;
    return false;
}

bool DrawSceneSSSReference(GfxSceneContext& context, ComparedImage& image)
{
    const bool reversed = context.deviceName == "vulkan";
    const int32_t width = context.width, height = context.height;
    const double slope = SceneSSSSlope(), aspect = double(width) / double(height);
    return DrawGfxSceneEdgedReference(context, "screenspaceshadows", image, [&](double cx, double cy, uint8_t rgb[3]) {
        const bool soft = cx >= width / 2;
        const double u = cx / width, v = cy / height;
        const double z = SceneSSSDepthFromByte(SceneSSSTexelByte(int32_t(cx), int32_t(cy), width, height, reversed), reversed);
        const double world[3] = {(2.0 * u - 1.0) * slope * aspect * z, (2.0 * v - 1.0) * slope * z, z};
        bool edge = false;
        double shadow = 1.0;
        int32_t cascade = -1;
        for (int32_t c = 1; c >= 0; --c)
        {
            if (soft)
            {
                const double dx = world[0] - kSceneSSSSpheres[c][0], dy = world[1] - kSceneSSSSpheres[c][1],
                             dz = world[2] - kSceneSSSSpheres[c][2];
                const double distance = std::sqrt(dx * dx + dy * dy + dz * dz), radius = std::sqrt(double(kSceneSSSSpheres[c][3]));
                edge = edge || std::fabs(distance - radius) < kSceneSSSSplitMargin * z;
                if (distance < radius)
                    cascade = c;
                continue;
            }
            edge = edge || std::fabs(z - kSceneSSSSplits[c + 1]) < kSceneSSSSplitMargin * z;
            if (z >= kSceneSSSSplits[c] && z < kSceneSSSSplits[c + 1])
                cascade = c;
        }
        if (cascade >= 0)
        {
            const double half = kSceneSSSCascadeHalf[cascade];
            const double s = ((world[0] + half) / (2.0 * half)) * 0.5 + 0.5 * cascade;
            const double t = world[2] / (2.0 * half);
            const double lightDepth = SceneSSSLightDepth(world[1], false);
            const int32_t taps = soft ? 1 : 0;
            double lit = 0.0;
            for (int32_t dy = -taps; dy <= taps; ++dy)
                for (int32_t dx = -taps; dx <= taps; ++dx)
                {
                    const double texelX = s * kSceneSSSMapWidth + dx, texelY = t * kSceneSSSMapHeight + dy;
                    edge = edge || NearTexelEdge(texelX) || NearTexelEdge(texelY);
                    const int32_t x = std::clamp(int32_t(std::floor(texelX)), 0, kSceneSSSMapWidth - 1);
                    const int32_t y = std::clamp(int32_t(std::floor(texelY)), 0, kSceneSSSMapHeight - 1);
                    const double stored = SceneSSSOccluded(x, y) ? kSceneSSSOccluderDepth : 1.0;
                    lit += lightDepth <= stored ? 1.0 : 0.0;
                }
            shadow = lit / double((2 * taps + 1) * (2 * taps + 1));
        }
        const double value = kSceneSSSShadowedValue + (1.0 - kSceneSSSShadowedValue) * shadow;
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = uint8_t(std::lround(value * 255.0));
        // The blit's seam between the halves.
        return edge || std::fabs(cx - width / 2) < 1.0;
    });
}

void FinishSceneSSS(GfxSceneContext&)
{
    SceneSSSState& scene = s_SceneSSS;
    if (scene.light != nullptr)
        DestroyGameObject(*scene.light);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    if (scene.graphics != nullptr)
    {
        if (Material* collector = GetScreenSpaceShadowMaterial())
            DestroyObjectInstance(collector);
        ForgetScreenSpaceShadowMaterial();
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.previousGraphics);
        DestroyObjectInstance(scene.graphics);
    }
    if (scene.quality != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerQualitySettings, scene.previousQuality);
        DestroyObjectInstance(scene.quality);
    }
    for (Object* object : {static_cast<Object*>(scene.occluderMaterial), static_cast<Object*>(scene.depth),
             static_cast<Object*>(scene.collector)})
        if (object != nullptr)
            DestroyObjectInstance(object);
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    RenderTexture::ReleaseAll();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneSSS = SceneSSSState();
}
} // namespace

extern const GfxScene kSceneScreenSpaceShadows;
const GfxScene kSceneScreenSpaceShadows = {"screenspaceshadows",
    "a two-cascade shadow map collected into the screen-space shadow texture over a known depth texture: hard through the "
    "far-plane rays on the left, soft through the inverse projection on the right",
    &RunSceneSSS, &ReadSceneSSSResult, &DrawSceneSSSReference, &FinishSceneSSS, &DrawSceneSSSReference};
