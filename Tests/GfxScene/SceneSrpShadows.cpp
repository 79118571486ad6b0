// Scene "srp-shadows" (GL core and Vulkan): a shadowed frame rendered by the managed test pipeline
// of TestPipeline.dll, which the graphics settings name as their pipeline asset. A ground (a flat
// box whose top is y = 0, receiving only) and a 2-unit cube standing on it at the origin (casting)
// under a red directional light with hard shadows, both with "Test/ShadowChannels" in its
// SHADOWS_DEPTH variant. The pipeline culls, asks the culling results for the light's matrices of
// one split, sets up a temporary depth texture "_ShadowMapTexture" with a command buffer, draws the
// light's casters into it (DrawShadows), then clears the back buffer black and draws the opaque
// renderers with their "ForwardAdd" pass, which compares the map through the world-to-shadow
// matrix the pipeline made of the same matrices: 0.8 red where the light reaches the ground, black
// where the cube's shadow lies.
//
// The reference is the harness's own answer from the geometry alone: for each pixel centre the ray
// from the camera meets the cube, the ground or nothing; a ground point is lit when the segment
// from it towards the light misses the cube. "edges.png" marks what the comparison leaves out:
// every pixel not on the ground and every pixel within 3 pixels of one whose answer differs. The
// log says how many ground pixels the reference holds each way:
//   "srp-shadows: the pipeline rendered 1 camera in 1 frame, 1 shadow map"
//   "srp-shadows: reference of L lit and S shadowed ground pixels"
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneShadowAnswers.h"
#include "Tests/GfxScene/GfxSceneTestPipeline.h"
#include "Tests/ShaderFixtures/SampleLitFixtureShader.h"

namespace
{
constexpr const char* kSrpShadowsTag = "srp-shadows";
constexpr uint32_t kSrpShadowsLayer = 0;
constexpr double kSrpShadowsGroundHalf = 8.0;
// The cube: [-1, 1] x [0, 2] x [-1, 1].
constexpr double kSrpShadowsCubeHalf = 1.0;
constexpr float kSrpShadowsNear = 0.3f;
constexpr float kSrpShadowsFar = 100.0f;
/// The camera's own clear is the pipeline's to do.
constexpr uint32_t kSrpShadowsClearSolidColor = 2;
constexpr float kSrpShadowsBackground[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kSrpShadowsClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// In front of the cube, looking down so that the whole ground in view lies within the shadow
// distance, inside the one split's map.
const GfxSceneCubeView kSrpShadowsView = {{{0.0, 3.0, -7.0}, {1.0, 0.0, 0.0}, 25.0, 1.0}, 60.0f};
constexpr float kSrpShadowsDistance = 20.0f;
constexpr int32_t kSrpShadowsResolution = 2048;
constexpr int32_t kSrpShadowsHard = 1;
// Its shadow falls towards the camera, to the left.
constexpr GfxSceneLightEntry kSrpShadowsSun = {"Sun", kLightDirectional, {0.0, 10.0, 0.0}, {-0.5, -0.8, -0.7}, {1.0f, 0.0f, 0.0f},
    10.0f, 30.0f, kSrpShadowsHard};
// A pixel is compared only when no pixel within this many pixels has another answer.
constexpr double kSrpShadowsOutlineBand = 3.0;
/// The "ForwardAdd" pass of "Test/ShadowChannels" adds 0.8 of the light's colour where it reaches.
constexpr double kSrpShadowsLitRed = 0.8;

struct SrpShadowsScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    GfxSceneTestPipeline pipeline{kSrpShadowsTag};
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* cube = nullptr;
    GameObject* objects[2] = {};
    GameObject* sun = nullptr;
    Camera* camera = nullptr;
    QualitySettings* quality = nullptr;
    GameManager* previousQuality = nullptr;
    bool ownsLightManager = false;
    std::vector<uint8_t> frame;
} s_SrpShadows;

/// What a pixel centre (x right, y up) sees.
enum SrpShadowsAnswer : uint32_t
{
    kSrpShadowsNothing,
    kSrpShadowsLit,
    kSrpShadowsShadowed,
    kSrpShadowsCube,
};

SrpShadowsAnswer SrpShadowsAnswerAt(double px, double py, int32_t width, int32_t height)
{
    const GfxSceneVector low = {-kSrpShadowsCubeHalf, 0.0, -kSrpShadowsCubeHalf};
    const GfxSceneVector high = {kSrpShadowsCubeHalf, 2.0 * kSrpShadowsCubeHalf, kSrpShadowsCubeHalf};
    const GfxSceneViewRay ray = GfxSceneRayThroughPixel(kSrpShadowsView, px, py, width, height);
    const double cube = GfxSceneBoxRayEntry(ray.origin, ray.direction, 1e6, low, high);
    const double ground = ray.direction[1] < 0.0 ? -ray.origin[1] / ray.direction[1] : -1.0;
    if (cube >= 0.0 && (ground < 0.0 || cube <= ground))
        return kSrpShadowsCube;
    if (ground < 0.0)
        return kSrpShadowsNothing;
    const GfxSceneVector point = {ray.origin[0] + ray.direction[0] * ground, 0.0, ray.origin[2] + ray.direction[2] * ground};
    if (std::fabs(point[0]) > kSrpShadowsGroundHalf || std::fabs(point[2]) > kSrpShadowsGroundHalf)
        return kSrpShadowsNothing;
    const double* forward = kSrpShadowsSun.forward;
    const GfxSceneVector towards = {-forward[0], -forward[1], -forward[2]};
    return GfxSceneBoxRayEntry(point, towards, 1e6, low, high) < 0.0 ? kSrpShadowsLit : kSrpShadowsShadowed;
}

bool DrawSrpShadowsReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    std::vector<uint32_t> answers(size_t(width) * size_t(height));
    int64_t lit = 0, shadowed = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const SrpShadowsAnswer answer = SrpShadowsAnswerAt(x + 0.5, y + 0.5, width, height);
            answers[size_t(y) * size_t(width) + size_t(x)] = answer;
            lit += answer == kSrpShadowsLit ? 1 : 0;
            shadowed += answer == kSrpShadowsShadowed ? 1 : 0;
        }
    context.Log("%s: reference of %lld lit and %lld shadowed ground pixels\n", kSrpShadowsTag, (long long)lit, (long long)shadowed);
    return DrawGfxSceneEdgedReference(context, kSrpShadowsTag, image, [&](double cx, double cy, uint8_t rgb[3]) {
        const int32_t x = int32_t(cx), y = int32_t(cy);
        const uint32_t answer = answers[size_t(y) * size_t(width) + size_t(x)];
        rgb[0] = answer == kSrpShadowsLit ? uint8_t(std::lround(kSrpShadowsLitRed * 255.0)) : 0;
        rgb[1] = rgb[2] = 0;
        return (answer != kSrpShadowsLit && answer != kSrpShadowsShadowed) ||
               GfxSceneNearOtherAnswer(answers, width, height, x, y, kSrpShadowsOutlineBand);
    });
}

/// A quality level of hard shadows up to the scene's distance: the culling gives the light
/// shadow casters only inside it.
bool InstallSrpShadowsQuality(GfxSceneContext& context)
{
    SrpShadowsScene& scene = s_SrpShadows;
    scene.quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
    if (scene.quality == nullptr)
    {
        context.Log("%s: the quality settings could not be made\n", kSrpShadowsTag);
        return false;
    }
    scene.quality->Reset();
    scene.quality->SetShadows(kSrpShadowsHard);
    scene.quality->SetShadowDistance(kSrpShadowsDistance);
    scene.quality->SetPixelLightCount(1);
    scene.previousQuality = GetGlobalManagerByIndex(kGlobalManagerQualitySettings);
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, scene.quality);
    return true;
}

bool MakeSrpShadowsObjects(GfxSceneContext& context)
{
    SrpShadowsScene& scene = s_SrpShadows;
    scene.shader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureShadowChannels));
    if (scene.shader == nullptr || !scene.shader->IsSupported())
    {
        context.Log("%s: Test/ShadowChannels did not load as a supported shader\n", kSrpShadowsTag);
        return false;
    }
    scene.cube = MakeGfxSceneCubeMesh(true);
    scene.material = Material::CreateMaterial(scene.shader, 0);
    if (scene.cube == nullptr || scene.material == nullptr)
    {
        context.Log("%s: the cube's mesh or material could not be made\n", kSrpShadowsTag);
        return false;
    }
    // The receivers compare a directional light's map through "quelt_WorldToShadow0".
    scene.material->EnableKeyword("SHADOWS_DEPTH");
    const GfxSceneCubePose poses[2] = {{{0.0, -0.5, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0},
        {{0.0, kSrpShadowsCubeHalf, 0.0}, {0.0, 1.0, 0.0}, 0.0, 2.0 * kSrpShadowsCubeHalf}};
    const char* const names[2] = {"Ground", "Cube"};
    for (int32_t i = 0; i < 2; ++i)
    {
        core::string error;
        scene.objects[i] = MakeGfxSceneCubeObject(names[i], kSrpShadowsLayer, poses[i], *scene.cube, *scene.material, error);
        if (scene.objects[i] == nullptr)
        {
            context.Log("%s: %s: %s\n", kSrpShadowsTag, names[i], error.c_str());
            return false;
        }
    }
    static_cast<Transform*>(FindComponentOfType(*scene.objects[0], *Transform::GetClassTypeRecord()))
        ->SetLocalScale(Vector3f(float(2.0 * kSrpShadowsGroundHalf), 1.0f, float(2.0 * kSrpShadowsGroundHalf)));
    // The ground only receives: the pipeline's caster pass has no depth bias against its own
    // surface.
    static_cast<MeshRenderer*>(FindComponentOfType(*scene.objects[0], *MeshRenderer::GetClassTypeRecord()))->SetShadowCastingMode(0);

    scene.ownsLightManager = GetLightManager() == nullptr;
    CreateLightManager();
    core::string error;
    scene.sun = MakeGfxSceneLight(kSrpShadowsSun, kSrpShadowsLayer, error);
    if (scene.sun == nullptr)
    {
        context.Log("%s: %s\n", kSrpShadowsTag, error.c_str());
        return false;
    }
    scene.camera = &MakeGfxSceneCubeCamera("Pipeline camera", 0.0f, kSrpShadowsClearSolidColor, kSrpShadowsLayer, kSrpShadowsBackground,
        kSrpShadowsView, kSrpShadowsNear, kSrpShadowsFar);
    scene.camera->GetGameObjectPtr()->Activate();
    return true;
}

bool ConfigureSrpShadowsPipeline(GfxSceneContext& context)
{
    SrpShadowsScene& scene = s_SrpShadows;
    bool throwInRender = false;
    int32_t noPass = 0;
    void* configure[] = {&throwInRender, &noPass, &noPass};
    int32_t resolution = kSrpShadowsResolution;
    ColorRGBAf clear(kSrpShadowsClear[0], kSrpShadowsClear[1], kSrpShadowsClear[2], kSrpShadowsClear[3]);
    void* shadows[] = {&resolution, &clear};
    return scene.pipeline.Call(context, "TestPipeline", "Configure", configure)
        && scene.pipeline.Call(context, "TestPipeline", "ConfigureShadows", shadows)
        && scene.pipeline.InstallAsset(context, GetOrCreateManagedWrapper(scene.material));
}

bool RunSrpShadows(GfxSceneContext& context)
{
    SrpShadowsScene& scene = s_SrpShadows;
    if (StartGfxSceneCubeScene(context, kSrpShadowsTag, scene.data, scene.objectModel) == nullptr || !scene.pipeline.Start(context)
        || !InstallSrpShadowsQuality(context) || !MakeSrpShadowsObjects(context) || !ConfigureSrpShadowsPipeline(context)
        || !scene.pipeline.StartJobs(context))
        return false;
    GfxDevice& device = *context.device;
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    UpdateCullingSceneAndLights();
    BeginSceneBackBufferFrame(context, device);
    if (!GetRenderManager()->RenderCamerasWithScriptablePipeline(0))
    {
        context.Log("%s: the render manager did not hand its cameras to the pipeline\n", kSrpShadowsTag);
        return false;
    }
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    int32_t counters[5] = {};
    if (!scene.pipeline.Counters(context, counters))
        return false;
    context.Log("%s: the pipeline rendered %d camera%s in %d frame%s, %d shadow map%s\n", kSrpShadowsTag, counters[2],
        counters[2] == 1 ? "" : "s", counters[1], counters[1] == 1 ? "" : "s", counters[4], counters[4] == 1 ? "" : "s");
    return EndSceneFrame(context, device, context.deviceName == "vulkan", kSrpShadowsTag, scene.frame);
}

bool ReadSrpShadowsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SrpShadows.frame, context.width, context.height);
    return true;
}

void FinishSrpShadows(GfxSceneContext& context)
{
    SrpShadowsScene& scene = s_SrpShadows;
    scene.pipeline.Finish();
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    if (scene.sun != nullptr)
        DestroyGameObject(*scene.sun);
    DestroyGfxSceneCubes(context, scene.objects, {&scene.material, 1}, scene.cube);
    if (scene.ownsLightManager)
        DestroyLightManager();
    if (scene.quality != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerQualitySettings, scene.previousQuality);
        DestroyObjectInstance(scene.quality);
    }
    scene.pipeline.Stop();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    scene.frame.clear();
    scene.camera = nullptr;
    scene.sun = nullptr;
    scene.quality = nullptr;
    scene.material = nullptr;
    scene.cube = nullptr;
}
} // namespace

extern const GfxScene kSceneSrpShadows;
const GfxScene kSceneSrpShadows = {kSrpShadowsTag,
    "a ground and a cube under a shadowed directional light rendered by a managed render pipeline: the light's map drawn by "
    "DrawShadows into a command buffer's depth texture, the ground shadowed through the matrices the culling results gave",
    &RunSrpShadows, &ReadSrpShadowsResult, &DrawSrpShadowsReference, &FinishSrpShadows, &DrawSrpShadowsReference};
