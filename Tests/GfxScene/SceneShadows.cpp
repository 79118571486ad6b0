// Scenes "shadows" and "shadows-close-fit" (GL core and Vulkan): a 40 x 40 ground (a flat box
// whose top is y = 0) and a 2-unit cube standing on it at the origin, drawn by the camera path
// (the forward loop with its shadows) under three shadowed lights, each in a colour channel of its
// own: a directional light (red, soft shadows, four cascades fitted stably, or closely in the
// second scene, whose receivers choose their cascade by view depth rather than by sphere), a point
// light (green, hard) and a spot light (blue, hard). The material is "Test/ShadowChannels", so each
// channel shows whether its light reaches the pixel unshadowed: 0.1 + 0.8 where it does, 0.1 where
// it does not.
//
// The reference is the harness's own answer from the geometry alone: for each pixel centre the
// ray from the camera meets the cube, the ground or nothing; at a ground point each light is lit
// when the point lies within its reach (everywhere for the directional light, inside the range
// for the point light, inside the range and the cone for the spot light) and the segment from the
// point towards the light misses the cube: the point lies outside the cube's outline projected
// along that light, never judged from the frame. "edges.png" marks what the comparison leaves out:
// every pixel not on the ground and every pixel within 3 pixels of one whose answer differs (the
// shadow outlines, the cone's and the range's edges, the cube's silhouette). The tests count, per
// light, the ground pixels outside that band whose channel says what the answer says.
//
// What it writes besides the images, into --out: "shadow_atlas.png", the directional light's map
// as the device holds it after the frame (its four cascade tiles; brighter is nearer the light,
// black the cleared far value). Log lines (checked by the tests):
//   "shadows: \"Shadowmap\" WxH colour C depth D dimension M" (each shadow map the pool holds
//     after the frame)
//   "shadows: atlas WxH, tile T: N texels drawn" (of shadow_atlas.png's 2 x 2 tiles)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadowMap.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneShadowAnswers.h"
#include "Tests/ShaderFixtures/SampleLitFixtureShader.h"

namespace
{
constexpr const char* kShadowsTag = "shadows";
constexpr uint32_t kShadowsLayer = 0;
constexpr double kShadowsGroundHalf = 20.0;
// The cube: [-1, 1] x [0, 2] x [-1, 1].
constexpr double kShadowsCubeHalf = 1.0;
constexpr float kShadowsNear = 0.3f;
constexpr float kShadowsFar = 100.0f;
constexpr float kShadowsBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// In front of the cube, low and looking down by 16 degrees, so that the ground reaches into the
// nearest cascade's slice at the frame's bottom and past the farthest one's at its top.
const GfxSceneCubeView kShadowsView = {{{0.0, 1.6, -7.0}, {1.0, 0.0, 0.0}, 16.0, 1.0}, 60.0f};
// The quality level: every kind of shadow up to 40 units, four cascades, the stable fit.
constexpr float kShadowsDistance = 40.0f;
constexpr int32_t kShadowsCascades = 4;
constexpr int32_t kShadowsCloseFit = 0;
constexpr int32_t kShadowsStableFit = 1;
constexpr int32_t kShadowsVeryHighResolution = 3;
// A pixel is compared only when no pixel within this many pixels has another answer.
constexpr double kShadowsOutlineBand = 3.0;
// What the channels show: 0.1 unlit, 0.9 lit.
constexpr double kShadowsUnlitValue = 0.1;
constexpr double kShadowsLitValue = 0.9;

using ShadowsLightEntry = GfxSceneLightEntry;
constexpr int32_t kShadowsLightCount = 3;
// Their shadows fall in sight of the camera: the sun's and the lamp's towards it on the left (the
// lamp's the longer), the spot light's to the right. Some of the ground's corners lie behind the
// spot light, so its map draws triangles that cross the light's plane.
constexpr ShadowsLightEntry kShadowsLights[kShadowsLightCount] = {
    {"Sun", kLightDirectional, {0.0, 10.0, 0.0}, {-0.5, -0.8, -0.7}, {1.0f, 0.0f, 0.0f}, 10.0f, 30.0f, 2},
    {"Lamp", kLightPoint, {3.0, 3.5, 3.0}, {0.0, 0.0, 1.0}, {0.0f, 1.0f, 0.0f}, 30.0f, 30.0f, 1},
    {"Spot", kLightSpot, {-4.0, 5.0, 1.0}, {4.0, -5.0, -1.0}, {0.0f, 0.0f, 1.0f}, 30.0f, 60.0f, 1},
};

struct ShadowsScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* shader = nullptr;
    Shader* collector = nullptr;
    Material* material = nullptr;
    Mesh* cube = nullptr;
    GameObject* objects[2] = {};
    GameObject* lights[kShadowsLightCount] = {};
    Camera* camera = nullptr;
    GraphicsSettings* graphics = nullptr;
    Object* previousGraphics = nullptr;
    QualitySettings* quality = nullptr;
    Object* previousQuality = nullptr;
    BuildSettings* build = nullptr;
    Object* previousBuild = nullptr;
    bool ownsLightManager = false;
    /// The quality level's cascade fit.
    int32_t projection = kShadowsStableFit;
    /// The directional light's map after the frame (the pool keeps it), by instance id.
    int32_t atlasID = 0;
    std::vector<uint8_t> frame;
} s_Shadows;

using ShadowsVector = GfxSceneVector;

ShadowsVector ShadowsNormalised(const double v[3])
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

/// Where the segment from `from` along `direction` (t in (0, limit)) first enters the cube, or a
/// negative value when it misses it.
double ShadowsCubeHit(const ShadowsVector& from, const ShadowsVector& direction, double limit)
{
    return GfxSceneBoxRayEntry(from, direction, limit, {-kShadowsCubeHalf, 0.0, -kShadowsCubeHalf},
        {kShadowsCubeHalf, 2.0 * kShadowsCubeHalf, kShadowsCubeHalf});
}

/// Whether light `index` reaches ground point `point` unshadowed.
bool ShadowsLit(int32_t index, const ShadowsVector& point)
{
    const ShadowsLightEntry& light = kShadowsLights[index];
    const ShadowsVector forward = ShadowsNormalised(light.forward);
    if (light.type == kLightDirectional)
        return ShadowsCubeHit(point, {-forward[0], -forward[1], -forward[2]}, 1e6) < 0.0;
    const ShadowsVector toLight = {light.position[0] - point[0], light.position[1] - point[1], light.position[2] - point[2]};
    const double distance = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
    if (distance >= double(light.range))
        return false;
    if (light.type == kLightSpot)
    {
        const double cosine = -(toLight[0] * forward[0] + toLight[1] * forward[1] + toLight[2] * forward[2]) / distance;
        if (cosine <= std::cos(double(light.spotAngle) * 0.5 * 3.14159265358979323846 / 180.0))
            return false;
    }
    return ShadowsCubeHit(point, {toLight[0] / distance, toLight[1] / distance, toLight[2] / distance}, distance) < 0.0;
}

/// The answer at a pixel centre (x right, y up): bit 0 ground, bit 1 cube, then one bit per lit
/// light from bit 2; 0 for nothing met.
uint32_t ShadowsAnswer(double px, double py, int32_t width, int32_t height)
{
    const GfxSceneViewRay ray = GfxSceneRayThroughPixel(kShadowsView, px, py, width, height);
    const ShadowsVector& origin = ray.origin;
    const ShadowsVector& direction = ray.direction;
    const double cube = ShadowsCubeHit(origin, direction, 1e6);
    const double ground = direction[1] < 0.0 ? -origin[1] / direction[1] : -1.0;
    if (cube >= 0.0 && (ground < 0.0 || cube <= ground))
        return 2u;
    if (ground < 0.0)
        return 0u;
    const ShadowsVector point = {origin[0] + direction[0] * ground, 0.0, origin[2] + direction[2] * ground};
    if (std::fabs(point[0]) > kShadowsGroundHalf || std::fabs(point[2]) > kShadowsGroundHalf)
        return 0u;
    uint32_t answer = 1u;
    for (int32_t light = 0; light < kShadowsLightCount; ++light)
        answer |= ShadowsLit(light, point) ? (4u << light) : 0u;
    return answer;
}

uint8_t ShadowsByte(double value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

bool DrawShadowsReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    std::vector<uint32_t> answers(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            answers[size_t(y) * size_t(width) + size_t(x)] = ShadowsAnswer(x + 0.5, y + 0.5, width, height);
    return DrawGfxSceneEdgedReference(context, kShadowsTag, image, [&](double cx, double cy, uint8_t rgb[3]) {
        const int32_t x = int32_t(cx), y = int32_t(cy);
        const uint32_t answer = answers[size_t(y) * size_t(width) + size_t(x)];
        for (int32_t light = 0; light < kShadowsLightCount; ++light)
            rgb[light] = (answer & 1u) == 0 ? 0 : ShadowsByte((answer & (4u << light)) != 0 ? kShadowsLitValue : kShadowsUnlitValue);
        if (answer != 1u && (answer & 1u) == 0)
            return true;
        return GfxSceneNearOtherAnswer(answers, width, height, x, y, kShadowsOutlineBand);
    });
}

bool InstallShadowsManagers(GfxSceneContext& context)
{
    ShadowsScene& scene = s_Shadows;
    scene.collector = LoadGfxSceneScreenSpaceShadowCollector(context, kShadowsTag);
    if (scene.collector == nullptr)
        return false;
    FillGlobalManagerTableTypes();
    scene.graphics = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    scene.quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
    scene.build = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
    if (scene.graphics == nullptr || scene.quality == nullptr || scene.build == nullptr)
    {
        context.Log("%s: the settings could not be made\n", kShadowsTag);
        return false;
    }
    scene.graphics->PostReset();
    scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).shader.m_InstanceID = scene.collector->GetInstanceID();
    // The directional light's cascades are collected into the screen-space shadow, which the tier
    // must allow.
    for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        scene.graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
    scene.quality->Reset();
    scene.quality->SetShadows(2);
    scene.quality->SetShadowDistance(kShadowsDistance);
    scene.quality->SetShadowCascades(kShadowsCascades);
    scene.quality->SetShadowProjection(scene.projection);
    scene.quality->SetShadowResolution(kShadowsVeryHighResolution);
    scene.quality->SetPixelLightCount(kShadowsLightCount);
    scene.previousGraphics = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.graphics);
    scene.previousQuality = GetGlobalManagerByIndex(kGlobalManagerQualitySettings);
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, scene.quality);
    scene.previousBuild = GetGlobalManagerByIndex(kGlobalManagerBuildSettings);
    SetGlobalManagerByIndex(kGlobalManagerBuildSettings, scene.build);
    return true;
}

bool MakeShadowsLights(GfxSceneContext& context)
{
    ShadowsScene& scene = s_Shadows;
    scene.ownsLightManager = GetLightManager() == nullptr;
    CreateLightManager();
    for (int32_t index = 0; index < kShadowsLightCount; ++index)
    {
        core::string error;
        scene.lights[index] = MakeGfxSceneLight(kShadowsLights[index], kShadowsLayer, error);
        if (!error.empty())
        {
            context.Log("%s: %s\n", kShadowsTag, error.c_str());
            return false;
        }
    }
    return true;
}

bool MakeShadowsObjects(GfxSceneContext& context)
{
    ShadowsScene& scene = s_Shadows;
    scene.shader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureShadowChannels));
    if (scene.shader == nullptr || !scene.shader->IsSupported())
    {
        context.Log("%s: Test/ShadowChannels did not load as a supported shader\n", kShadowsTag);
        return false;
    }
    scene.cube = MakeGfxSceneCubeMesh(true);
    scene.material = Material::CreateMaterial(scene.shader, 0);
    if (scene.cube == nullptr || scene.material == nullptr)
        return false;
    // The ground is the unit cube stretched flat, its top at y = 0; both cast and receive.
    const GfxSceneCubePose poses[2] = {{{0.0, -0.5, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0},
        {{0.0, kShadowsCubeHalf, 0.0}, {0.0, 1.0, 0.0}, 0.0, 2.0 * kShadowsCubeHalf}};
    const char* const names[2] = {"Ground", "Cube"};
    for (int32_t i = 0; i < 2; ++i)
    {
        core::string error;
        scene.objects[i] = MakeGfxSceneCubeObject(names[i], kShadowsLayer, poses[i], *scene.cube, *scene.material, error);
        if (scene.objects[i] == nullptr)
        {
            context.Log("%s: a component did not attach: %s\n", kShadowsTag, error.c_str());
            return false;
        }
    }
    static_cast<Transform*>(FindComponentOfType(*scene.objects[0], *Transform::GetClassTypeRecord()))->SetLocalScale(
        Vector3f(float(2.0 * kShadowsGroundHalf), 1.0f, float(2.0 * kShadowsGroundHalf)));
    return true;
}

/// Logs every "Shadowmap" the pool holds and remembers the directional light's (the 2D one of
/// the largest size).
void LogShadowsPool(GfxSceneContext& context)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(RenderTexture::GetClassTypeRecord(), textures, true);
    int32_t largest = 0;
    for (Object* object : textures)
    {
        auto* texture = static_cast<RenderTexture*>(object);
        if (std::strcmp(texture->GetName(), kShadowMapTextureName) != 0)
            continue;
        context.Log("%s: \"%s\" %dx%d colour %d depth %d dimension %d\n", kShadowsTag, texture->GetName(), texture->GetWidth(),
            texture->GetHeight(), texture->GetColorFormat(), texture->GetDepthFormat(), texture->GetDimension());
        if (texture->GetDimension() == kTexDim2D && texture->GetWidth() > largest)
        {
            largest = texture->GetWidth();
            s_Shadows.atlasID = texture->GetInstanceID();
        }
    }
}

RenderTexture* ShadowsAtlas()
{
    return s_Shadows.atlasID != 0 ? dynamic_cast<RenderTexture*>(FindRegisteredObject(s_Shadows.atlasID)) : nullptr;
}

/// Writes the atlas's depths (16-bit, `reversed` when nearer is larger) as "shadow_atlas.png":
/// brighter nearer the light, black at the cleared far value; logs each 2 x 2 tile's drawn texels.
bool WriteShadowsAtlas(GfxSceneContext& context, const uint16_t* depths, int32_t width, int32_t height, bool reversed)
{
    ComparedImage image;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.rgba.assign(size_t(width) * size_t(height) * 4, 255);
    int64_t drawn[4] = {};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const uint16_t depth = depths[size_t(y) * size_t(width) + size_t(x)];
            const uint16_t nearness = reversed ? depth : uint16_t(65535 - depth);
            const uint8_t value = uint8_t(nearness >> 8);
            // Rows bottom first in the map, top first in the image.
            uint8_t* pixel = image.rgba.data() + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
            pixel[0] = pixel[1] = pixel[2] = value;
            drawn[(y * 2 / height) * 2 + x * 2 / width] += nearness != 0 ? 1 : 0;
        }
    for (int32_t tile = 0; tile < 4; ++tile)
        context.Log("%s: atlas %dx%d, tile %d: %lld texels drawn\n", kShadowsTag, width, height, tile, (long long)drawn[tile]);
    if (!WriteSceneImage(context.outFolder + "/shadow_atlas.png", image))
    {
        context.Log("%s: cannot write shadow_atlas.png into %s\n", kShadowsTag, context.outFolder.c_str());
        return false;
    }
    return true;
}

/// Vulkan: the atlas's depth image by the harness's own copy (its depth is reversed).
bool WriteShadowsAtlasFromVulkan(GfxSceneContext& context)
{
    RenderTexture* atlas = ShadowsAtlas();
    if (atlas == nullptr)
    {
        context.Log("%s: no directional shadow map in the pool\n", kShadowsTag);
        return false;
    }
    DeviceImageReader reader(*context.device);
    std::vector<uint8_t> bytes;
    std::string error;
    const size_t expected = size_t(atlas->GetWidth()) * size_t(atlas->GetHeight()) * sizeof(uint16_t);
    if (!reader.Read(atlas->GetTextureID(), 0, 0, bytes, error) || bytes.size() != expected)
    {
        context.Log("%s: the atlas cannot be read back (%zu bytes): %s\n", kShadowsTag, bytes.size(), error.c_str());
        return false;
    }
    std::vector<uint16_t> depths(bytes.size() / sizeof(uint16_t));
    std::memcpy(depths.data(), bytes.data(), bytes.size());
    return WriteShadowsAtlas(context, depths.data(), atlas->GetWidth(), atlas->GetHeight(), true);
}

/// GL: the atlas's depth texture read by raw GL.
bool WriteShadowsAtlasFromGL(GfxSceneContext& context)
{
    RenderTexture* atlas = ShadowsAtlas();
    const uint32_t name = atlas != nullptr ? FindDeviceGLTexture(atlas->GetTextureID()) : 0;
    if (name == 0)
    {
        context.Log("%s: no directional shadow map in the pool, or no GL texture of it\n", kShadowsTag);
        return false;
    }
    GLApiWrapper& gl = *context.gl;
    std::vector<uint16_t> depths(size_t(atlas->GetWidth()) * size_t(atlas->GetHeight()));
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depths.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return WriteShadowsAtlas(context, depths.data(), atlas->GetWidth(), atlas->GetHeight(), false);
}

bool RunShadowsWithFit(GfxSceneContext& context, int32_t projection)
{
    ShadowsScene& scene = s_Shadows;
    scene.projection = projection;
    const bool vulkan = context.deviceName == "vulkan";
    if (StartGfxSceneCubeScene(context, kShadowsTag, scene.data, scene.objectModel) == nullptr)
        return false;
    if (!InstallShadowsManagers(context) || !MakeShadowsObjects(context) || !MakeShadowsLights(context))
        return false;
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, 2, kShadowsLayer, kShadowsBackground, kShadowsView, kShadowsNear, kShadowsFar);
    scene.camera->GetGameObjectPtr()->Activate();

    GfxDevice& device = *context.device;
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    UpdateCullingSceneAndLights();
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    if (!EndSceneFrame(context, device, vulkan, kShadowsTag, scene.frame))
        return false;
    device.FinishRendering();
    LogShadowsPool(context);
    return !vulkan || WriteShadowsAtlasFromVulkan(context);
}

bool RunShadows(GfxSceneContext& context)
{
    return RunShadowsWithFit(context, kShadowsStableFit);
}

bool RunShadowsCloseFit(GfxSceneContext& context)
{
    return RunShadowsWithFit(context, kShadowsCloseFit);
}

bool ReadShadowsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_Shadows.frame, context.width, context.height);
    return WriteShadowsAtlasFromGL(context);
}

void FinishShadows(GfxSceneContext& context)
{
    ShadowsScene& scene = s_Shadows;
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    for (GameObject* light : scene.lights)
        if (light != nullptr)
            DestroyGameObject(*light);
    DestroyGfxSceneCubes(context, scene.objects, {&scene.material, 1}, scene.cube);
    if (scene.ownsLightManager)
        DestroyLightManager();
    if (Material* collector = GetScreenSpaceShadowMaterial())
        DestroyObjectInstance(collector);
    ForgetScreenSpaceShadowMaterial();
    // The settings the scene installed give their places back to the ones before them.
    const struct
    {
        Object* made;
        Object* previous;
        int32_t index;
    } settings[] = {{scene.graphics, scene.previousGraphics, kGlobalManagerGraphicsSettings},
        {scene.quality, scene.previousQuality, kGlobalManagerQualitySettings},
        {scene.build, scene.previousBuild, kGlobalManagerBuildSettings}};
    for (const auto& entry : settings)
        if (entry.made != nullptr)
        {
            SetGlobalManagerByIndex(entry.index, entry.previous);
            DestroyObjectInstance(entry.made);
        }
    if (scene.collector != nullptr)
        DestroyObjectInstance(scene.collector);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_Shadows = ShadowsScene();
}
} // namespace

extern const GfxScene kSceneShadows;
const GfxScene kSceneShadows = {kShadowsTag,
    "a ground and a cube drawn by the camera's forward loop under a directional light (four stable cascades), a point light "
    "and a spot light, each its own colour channel: lit or shadowed as the harness's ray tests against the cube say",
    &RunShadows, &ReadShadowsResult, &DrawShadowsReference, &FinishShadows, &DrawShadowsReference};

extern const GfxScene kSceneShadowsCloseFit;
const GfxScene kSceneShadowsCloseFit = {"shadows-close-fit",
    "the shadows scene with the directional light's four cascades fitted closely to the casters and chosen by view depth",
    &RunShadowsCloseFit, &ReadShadowsResult, &DrawShadowsReference, &FinishShadows, &DrawShadowsReference};
