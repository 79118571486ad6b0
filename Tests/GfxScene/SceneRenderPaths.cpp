// Scene "render-paths" (GL core and Vulkan): a 20 x 20 ground (a flat box whose top is y = 0) and a 2-unit
// cube on it, both "Sample/Lit" in white, under a directional light and two point lights (one
// reaching past the near plane, one small and inside the view, drawn as its volume) and an ambient
// probe, the directional light and the larger point light casting hard shadows (the directional
// light's cascades collected into the screen-space shadow, the point light's distance cube), drawn
// by the camera twice: on the forward path (rendering path 1, the main light in the
// base pass, the point light in an additive pass) and on the deferred shading path (rendering path
// 3: the G-buffer, one light pass per light, the final decode). Both paths evaluate the one
// formula of "Sample/Lit", so the deferred frame must equal the forward frame (within 2 per
// channel: each light multiplies the 10-bit lighting target once more), which is the
// reference: the forward loop shares no code with the G-buffer, the light passes and their
// shaders. "edges.png" marks the pixels next to a silhouette, where a path's rasterisation of the
// cube's and the ground's edges may differ by a pixel. On Vulkan the frame is the window's, which
// the tests compare with the GL frame.
//
// Scene "render-paths-hdr" is the same with an HDR camera (a floating-point target the lights add
// into, without the final pass).
//
// Both frames ask for the camera's depth-normals texture: on GL it is written as
// "depthnormals_forward.png" (the forward path's, drawn with the depth-normals shader) and
// "depthnormals_deferred.png" (the deferred path's, combined from its depth and G-buffer normals),
// the encoded normal in red and green and the decoded depth in blue.
//
// Log lines: "render-paths: path P drew N non-background pixels" for each path.
#include <array>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraDepthTextures.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredShading.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadowMap.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/DeferredFixtureShaders.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr const char* kRenderPathsTag = "render-paths";
constexpr uint32_t kRenderPathsLayer = 0;
constexpr float kRenderPathsNear = 0.3f;
constexpr float kRenderPathsFar = 100.0f;
constexpr float kRenderPathsBackground[4] = {0.1f, 0.2f, 0.3f, 1.0f};
const GfxSceneCubeView kRenderPathsView = {{{0.0, 2.5, -7.0}, {1.0, 0.0, 0.0}, 18.0, 1.0}, 60.0f};
constexpr int32_t kRenderPathForward = 1;
constexpr int32_t kRenderPathDeferredShading = 3;
constexpr int32_t kRenderPathsDepthNormalsMode = 2;
// A pixel this near a silhouette is left out.
constexpr int32_t kRenderPathsEdgeBand = 1;

constexpr float kRenderPathsShadowDistance = 40.0f;
constexpr int32_t kRenderPathsCascades = 2;
constexpr int32_t kRenderPathsStableFit = 1;
constexpr int32_t kRenderPathsShadowResolution = 3;
constexpr int32_t kRenderPathsHardShadows = 1;

constexpr GfxSceneLightEntry kRenderPathsLights[] = {
    {"Sun", kLightDirectional, {0.0, 10.0, 0.0}, {-0.4, -0.8, 0.45}, {0.7f, 0.6f, 0.5f}, 10.0f, 30.0f, kRenderPathsHardShadows},
    {"Lamp", kLightPoint, {2.0, 2.5, -1.5}, {0.0, 0.0, 1.0}, {0.2f, 0.6f, 0.4f}, 8.0f, 30.0f, kRenderPathsHardShadows},
    // Small and wholly inside the view: the deferred path marks its volume in the stencil first.
    {"Glow", kLightPoint, {-1.8, 0.6, -1.0}, {0.0, 0.0, 1.0}, {0.5f, 0.2f, 0.6f}, 2.0f, 30.0f, 0},
};

struct RenderPathsScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* shader = nullptr;
    Shader* deferredShading = nullptr;
    Shader* stencilWrite = nullptr;
    Shader* depthNormals = nullptr;
    Shader* combineDepthNormals = nullptr;
    Shader* collector = nullptr;
    ScriptMapper* shaderNames = nullptr;
    Object* previousShaderNames = nullptr;
    Material* material = nullptr;
    Mesh* cube = nullptr;
    GameObject* objects[2] = {};
    GameObject* lights[std::size(kRenderPathsLights)] = {};
    Camera* camera = nullptr;
    GraphicsSettings* graphics = nullptr;
    Object* previousGraphics = nullptr;
    QualitySettings* quality = nullptr;
    Object* previousQuality = nullptr;
    RenderSettings* renderSettings = nullptr;
    Object* previousRenderSettings = nullptr;
    bool ownsLightManager = false;
    bool madeBuiltinTextures = false;
    /// The depth-normals textures of the two frames (the pool keeps them), by instance id.
    int32_t forwardDepthNormals = 0;
    int32_t deferredDepthNormals = 0;
    std::vector<uint8_t> forward;
    std::vector<uint8_t> deferred;
} s_RenderPaths;

Shader* LoadBuiltinShader(int64_t localIdentifier)
{
    StoredObjectManager* manager = GetStoredObjectManager();
    const int32_t id = manager != nullptr ? manager->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), localIdentifier) : 0;
    return id != 0 ? dynamic_cast<Shader*>(manager->LoadObject(id)) : nullptr;
}

bool InstallRenderPathsSettings(GfxSceneContext& context)
{
    RenderPathsScene& scene = s_RenderPaths;
    scene.deferredShading = LoadBuiltinShader(kBuiltinDeferredShadingLocalIdentifier);
    if (scene.deferredShading == nullptr || !scene.deferredShading->IsSupported())
    {
        context.Log("%s: %s did not load supported\n", kRenderPathsTag, kDeferredShadingShaderName);
        return false;
    }
    scene.stencilWrite = LoadBuiltinShader(kBuiltinStencilWriteLocalIdentifier);
    if (scene.stencilWrite == nullptr || !scene.stencilWrite->IsSupported())
    {
        context.Log("%s: %s did not load supported\n", kRenderPathsTag, kStencilWriteShaderName);
        return false;
    }
    // Both paths make the camera's depth-normals texture: forward with the replacement shader,
    // deferred by combining its depth and G-buffer normals.
    scene.depthNormals = dynamic_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string(kBuiltinDepthNormalsShaderName)));
    scene.combineDepthNormals = LoadBuiltinShader(kBuiltinCombineDepthNormalsLocalIdentifier);
    if (scene.depthNormals == nullptr || scene.combineDepthNormals == nullptr || !scene.combineDepthNormals->IsSupported())
    {
        context.Log("%s: the depth-normals shaders did not load supported\n", kRenderPathsTag);
        return false;
    }
    scene.collector = LoadGfxSceneScreenSpaceShadowCollector(context, kRenderPathsTag);
    if (scene.collector == nullptr)
        return false;
    FillGlobalManagerTableTypes();
    // The light volumes' stencil marks draw with the stencil-write material, found by name.
    scene.previousShaderNames = GetGlobalManagerByIndex(kGlobalManagerScriptMapper);
    scene.shaderNames = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    scene.shaderNames->GetShaders().Add(scene.stencilWrite->GetInstanceID(), core::string(kStencilWriteShaderName));
    scene.shaderNames->GetShaders().Add(scene.combineDepthNormals->GetInstanceID(), core::string(kCombineDepthNormalsShaderName));
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, scene.shaderNames);
    scene.graphics = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    scene.quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
    if (scene.graphics == nullptr || scene.quality == nullptr)
        return false;
    scene.graphics->PostReset();
    scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).shader.m_InstanceID = scene.deferredShading->GetInstanceID();
    scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).shader.m_InstanceID = scene.depthNormals->GetInstanceID();
    scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).shader.m_InstanceID = scene.collector->GetInstanceID();
    for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        scene.graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
    scene.quality->Reset();
    scene.quality->SetShadows(kRenderPathsHardShadows);
    scene.quality->SetShadowDistance(kRenderPathsShadowDistance);
    scene.quality->SetShadowCascades(kRenderPathsCascades);
    scene.quality->SetShadowProjection(kRenderPathsStableFit);
    scene.quality->SetShadowResolution(kRenderPathsShadowResolution);
    scene.quality->SetPixelLightCount(4);
    // An ambient of its own: the G-buffer's lighting target starts from it as the base pass does.
    scene.renderSettings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
    if (scene.renderSettings == nullptr)
        return false;
    scene.renderSettings->Reset();
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    const float constant[3] = {0.12f, 0.10f, 0.14f};
    for (int32_t channel = 0; channel < 3; ++channel)
    {
        ambient.GetChannel(channel)[0] = constant[channel];
        ambient.GetChannel(channel)[2] = 0.05f;
    }
    scene.renderSettings->SetAmbientMode(RenderSettings::kAmbientCustomProbe);
    scene.renderSettings->SetAmbientProbe(ambient);
    scene.previousRenderSettings = GetGlobalManagerByIndex(kGlobalManagerRenderSettings);
    SetGlobalManagerByIndex(kGlobalManagerRenderSettings, scene.renderSettings);
    scene.previousGraphics = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.graphics);
    scene.previousQuality = GetGlobalManagerByIndex(kGlobalManagerQualitySettings);
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, scene.quality);
    return true;
}

bool MakeRenderPathsObjects(GfxSceneContext& context)
{
    RenderPathsScene& scene = s_RenderPaths;
    scene.shader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureSampleLit));
    if (scene.shader == nullptr || !scene.shader->IsSupported())
    {
        context.Log("%s: Sample/Lit did not load as a supported shader\n", kRenderPathsTag);
        return false;
    }
    scene.cube = MakeGfxSceneCubeMesh(true);
    scene.material = Material::CreateMaterial(scene.shader, 0);
    if (scene.cube == nullptr || scene.material == nullptr)
        return false;
    // White, as the sample game's own texture would be sampled; the final pass's fallback too.
    if (GetBuiltinWhiteTexture() == nullptr)
    {
        CreateBuiltinTextures();
        scene.madeBuiltinTextures = true;
    }
    int32_t mainTexture = -1;
    ResolvePropertyName(mainTexture, "_MainTex");
    scene.material->SetTexture(mainTexture, GetBuiltinWhiteTexture());
    const GfxSceneCubePose poses[2] = {{{0.0, -0.5, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, {{0.0, 1.0, 0.0}, {0.0, 1.0, 0.0}, 30.0, 2.0}};
    const char* const names[2] = {"Ground", "Cube"};
    for (int32_t i = 0; i < 2; ++i)
    {
        core::string error;
        scene.objects[i] = MakeGfxSceneCubeObject(names[i], kRenderPathsLayer, poses[i], *scene.cube, *scene.material, error);
        if (scene.objects[i] == nullptr)
        {
            context.Log("%s: a component did not attach: %s\n", kRenderPathsTag, error.c_str());
            return false;
        }
    }
    static_cast<Transform*>(FindComponentOfType(*scene.objects[0], *Transform::GetClassTypeRecord()))->SetLocalScale(
        Vector3f(20.0f, 1.0f, 20.0f));
    return true;
}

bool MakeRenderPathsLights(GfxSceneContext& context)
{
    RenderPathsScene& scene = s_RenderPaths;
    scene.ownsLightManager = GetLightManager() == nullptr;
    CreateLightManager();
    for (size_t index = 0; index < std::size(kRenderPathsLights); ++index)
    {
        core::string error;
        scene.lights[index] = MakeGfxSceneLight(kRenderPathsLights[index], kRenderPathsLayer, error);
        if (!error.empty())
        {
            context.Log("%s: %s\n", kRenderPathsTag, error.c_str());
            return false;
        }
    }
    return true;
}

int64_t CountDrawnPixels(const std::vector<uint8_t>& frame)
{
    int64_t drawn = 0;
    const uint8_t background[3] = {uint8_t(std::lround(kRenderPathsBackground[0] * 255.0f)),
        uint8_t(std::lround(kRenderPathsBackground[1] * 255.0f)), uint8_t(std::lround(kRenderPathsBackground[2] * 255.0f))};
    for (size_t i = 0; i + 3 < frame.size(); i += 4)
        drawn += (std::abs(int(frame[i]) - background[0]) > 2 || std::abs(int(frame[i + 1]) - background[1]) > 2
                     || std::abs(int(frame[i + 2]) - background[2]) > 2)
            ? 1
            : 0;
    return drawn;
}

/// The pool's render texture named `name`, or null.
RenderTexture* FindRenderPathsTexture(const char* name)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(RenderTexture::GetClassTypeRecord(), textures, true);
    for (Object* object : textures)
    {
        const char* textureName = static_cast<RenderTexture*>(object)->GetName();
        if (textureName != nullptr && std::strcmp(textureName, name) == 0)
            return static_cast<RenderTexture*>(object);
    }
    return nullptr;
}

/// The instance id of the pool's depth-normals texture `name` after a frame, logged when missing.
bool RememberRenderPathsDepthNormals(GfxSceneContext& context, const char* name, int32_t& id)
{
    RenderTexture* texture = FindRenderPathsTexture(name);
    id = texture != nullptr ? texture->GetInstanceID() : 0;
    if (texture == nullptr)
        context.Log("%s: the frame made no \"%s\"\n", kRenderPathsTag, name);
    return texture != nullptr;
}

/// GL: the depth-normals texture `id` as `file`: the encoded normal in red and green, the decoded
/// linear depth in blue (the 16-bit encoding's low byte alone would differ by rounding).
bool WriteRenderPathsDepthNormals(GfxSceneContext& context, int32_t id, const char* file)
{
    auto* texture = dynamic_cast<RenderTexture*>(FindRegisteredObject(id));
    const uint32_t gl = texture != nullptr ? FindDeviceGLTexture(texture->GetTextureID()) : 0;
    if (gl == 0 || texture->GetWidth() != context.width || texture->GetHeight() != context.height)
    {
        context.Log("%s: no depth-normals texture of the camera's size for %s\n", kRenderPathsTag, file);
        return false;
    }
    std::vector<uint8_t> texels(size_t(context.width) * size_t(context.height) * 4);
    GLApiWrapper& api = *context.gl;
    api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    api.glBindTexture(GL_TEXTURE_2D, gl);
    api.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    api.glBindTexture(GL_TEXTURE_2D, 0);
    for (size_t i = 0; i < texels.size(); i += 4)
    {
        const double depth = texels[i + 2] / 255.0 + texels[i + 3] / (255.0 * 255.0);
        texels[i + 2] = uint8_t(std::lround(std::min(depth, 1.0) * 255.0));
        texels[i + 3] = 255;
    }
    return WriteSceneImage(context.outFolder + "/" + file, ImageFromBottomUpRows(texels, context.width, context.height));
}

bool DrawRenderPathsFrame(GfxSceneContext& context, int32_t path, std::vector<uint8_t>& frame)
{
    GfxDevice& device = *context.device;
    s_RenderPaths.camera->SetRenderingPath(path);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    UpdateCullingSceneAndLights();
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    if (!EndSceneFrame(context, device, false, kRenderPathsTag, frame))
        return false;
    device.FinishRendering();
    context.Log("%s: path %d drew %lld non-background pixels\n", kRenderPathsTag, path, (long long)CountDrawnPixels(frame));
    return true;
}

bool RunRenderPathsWith(GfxSceneContext& context, bool hdr)
{
    RenderPathsScene& scene = s_RenderPaths;
    if (StartGfxSceneCubeScene(context, kRenderPathsTag, scene.data, scene.objectModel) == nullptr)
        return false;
    if (!InstallRenderPathsSettings(context) || !MakeRenderPathsObjects(context) || !MakeRenderPathsLights(context))
        return false;
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, 2, kRenderPathsLayer, kRenderPathsBackground, kRenderPathsView,
        kRenderPathsNear, kRenderPathsFar);
    scene.camera->SetHDR(hdr);
    for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        scene.graphics->GetTierSettings(tier).useHDR = hdr;
    scene.camera->GetGameObjectPtr()->Activate();
    scene.camera->SetRenderingPath(kRenderPathDeferredShading);
    if (scene.camera->GetActualRenderingPath() != kRenderPathDeferredShading)
    {
        context.Log("%s: the device offers no deferred shading path\n", kRenderPathsTag);
        return false;
    }
    scene.camera->SetDepthTextureMode(kRenderPathsDepthNormalsMode);
    return DrawRenderPathsFrame(context, kRenderPathForward, scene.forward)
        && RememberRenderPathsDepthNormals(context, "Camera DepthNormalsTexture", scene.forwardDepthNormals)
        && DrawRenderPathsFrame(context, kRenderPathDeferredShading, scene.deferred)
        && RememberRenderPathsDepthNormals(context, "Camera DepthNormals", scene.deferredDepthNormals);
}

bool RunRenderPaths(GfxSceneContext& context)
{
    return RunRenderPathsWith(context, false);
}

bool RunRenderPathsHDR(GfxSceneContext& context)
{
    return RunRenderPathsWith(context, true);
}

bool ReadRenderPathsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_RenderPaths.deferred, context.width, context.height);
    return !s_RenderPaths.deferred.empty()
        && WriteRenderPathsDepthNormals(context, s_RenderPaths.forwardDepthNormals, "depthnormals_forward.png")
        && WriteRenderPathsDepthNormals(context, s_RenderPaths.deferredDepthNormals, "depthnormals_deferred.png");
}

bool DrawRenderPathsReference(GfxSceneContext& context, ComparedImage& image)
{
    const std::vector<uint8_t>& forward = s_RenderPaths.forward;
    const int32_t width = context.width, height = context.height;
    if (forward.size() != size_t(width) * size_t(height) * 4)
        return false;
    // A pixel whose neighbourhood is not all object or all background lies on a silhouette.
    const auto isBackground = [&](int32_t x, int32_t y) {
        const uint8_t* p = forward.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return std::abs(int(p[0]) - int(std::lround(kRenderPathsBackground[0] * 255.0f))) <= 2
            && std::abs(int(p[1]) - int(std::lround(kRenderPathsBackground[1] * 255.0f))) <= 2
            && std::abs(int(p[2]) - int(std::lround(kRenderPathsBackground[2] * 255.0f))) <= 2;
    };
    return DrawGfxSceneEdgedReference(context, kRenderPathsTag, image, [&](double cx, double cy, uint8_t rgb[3]) {
        const int32_t x = int32_t(cx), y = int32_t(cy);
        const uint8_t* p = forward.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        rgb[0] = p[0];
        rgb[1] = p[1];
        rgb[2] = p[2];
        const bool background = isBackground(x, y);
        for (int32_t dy = -kRenderPathsEdgeBand; dy <= kRenderPathsEdgeBand; ++dy)
            for (int32_t dx = -kRenderPathsEdgeBand; dx <= kRenderPathsEdgeBand; ++dx)
            {
                const int32_t nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height || isBackground(nx, ny) != background)
                    return true;
            }
        return false;
    });
}

void FinishRenderPaths(GfxSceneContext& context)
{
    RenderPathsScene& scene = s_RenderPaths;
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    for (GameObject* light : scene.lights)
        if (light != nullptr)
            DestroyGameObject(*light);
    DestroyGfxSceneCubes(context, scene.objects, {&scene.material, 1}, scene.cube);
    if (scene.ownsLightManager)
        DestroyLightManager();
    if (scene.madeBuiltinTextures)
        DestroyBuiltinTextures();
    if (Material* collector = GetScreenSpaceShadowMaterial())
        DestroyObjectInstance(collector);
    ForgetScreenSpaceShadowMaterial();
    DestroyObjectInstance(ForgetDeferredShadingMaterial());
    Material* stencilWrite = GetStencilWriteMaterial();
    ForgetDefaultMaterials();
    DestroyObjectInstance(stencilWrite);
    if (scene.shaderNames != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, scene.previousShaderNames);
        DestroyObjectInstance(scene.shaderNames);
    }
    // The built-in shaders' programs go with them, before the device.
    DestroyObjectInstance(ForgetDepthNormalsCombineMaterial());
    for (Shader* shader : {scene.deferredShading, scene.stencilWrite, scene.depthNormals, scene.combineDepthNormals, scene.collector})
        if (shader != nullptr)
            DestroyObjectInstance(shader);
    const struct
    {
        Object* made;
        Object* previous;
        int32_t index;
    } settings[] = {{scene.graphics, scene.previousGraphics, kGlobalManagerGraphicsSettings},
        {scene.quality, scene.previousQuality, kGlobalManagerQualitySettings},
        {scene.renderSettings, scene.previousRenderSettings, kGlobalManagerRenderSettings}};
    for (const auto& entry : settings)
        if (entry.made != nullptr)
        {
            SetGlobalManagerByIndex(entry.index, entry.previous);
            DestroyObjectInstance(entry.made);
        }
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_RenderPaths = RenderPathsScene();
}
} // namespace

extern const GfxScene kSceneRenderPaths;
const GfxScene kSceneRenderPaths = {kRenderPathsTag,
    "a ground and a cube in \"Sample/Lit\" under a directional and a point light, drawn by the camera on the deferred shading "
    "path; the reference is the same camera's forward frame, the formula shared",
    &RunRenderPaths, &ReadRenderPathsResult, &DrawRenderPathsReference, &FinishRenderPaths};

extern const GfxScene kSceneRenderPathsHDR;
const GfxScene kSceneRenderPathsHDR = {"render-paths-hdr",
    "the render-paths scene with an HDR camera: the G-buffer and the lights add into the camera's floating-point target, "
    "which no final pass decodes; the reference is the same camera's forward frame",
    &RunRenderPathsHDR, &ReadRenderPathsResult, &DrawRenderPathsReference, &FinishRenderPaths};
