// Scene "particle-lights" (GL core and Vulkan): the render-paths ground and cube in "Sample/Lit" lit by the
// lights a particle system places on four of its particles, and by nothing else but the flat
// ambient probe. The template is a point light on an inactive GameObject (so that the light
// manager does not list it); the system's update places one copy on every particle, taking the
// particle's colour, its size times the template's range as the range and its alpha times the
// template's intensity as the intensity, and the camera's own light culling takes the copies
// through the particle lights' hook; the forward path draws each in an additive pass. The
// system's renderer is switched off: only the lights show.
//
// The reference is drawn independently in the same run, without the engine: the scene as a table
// of the sample game's form whose point lights the harness works out from the particles by the
// lights module's rules (position, colour / 255, range = size x template range, intensity =
// alpha / 255 x template intensity), drawn by raw GL with the sample game's lit reference stages
// ("Sample/Lit"'s formula), or by the harness's own Vulkan path. "reference_unlit.png" is the table without the particle lights: the
// frame must differ from it where the lights fall. "edges.png" is the table's edge mask.
// Log line: "particle-lights: N lights placed".
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneSampleGameDraws.h"
#include "Tests/GfxScene/GfxSceneSampleGameLighting.h"
#include "Tests/GfxScene/GfxSceneSampleGameTable.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/RenderPathsLitScene.h"
#include "Tests/ShaderFixtures/SampleLitFixtureShader.h"

namespace
{
constexpr const char* kParticleLightsTag = "particle-lights";
/// The template: a white-less warm point light, so that the particles' colours are what shows.
constexpr float kParticleLightsTemplateRange = 3.0f;
constexpr float kParticleLightsTemplateIntensity = 1.5f;

/// The four light-carrying particles: world position, size and colour (r, g, b, a).
struct ParticleLightsParticle
{
    double position[3];
    float size;
    uint8_t color[4];
};
constexpr ParticleLightsParticle kParticleLightsParticles[] = {
    {{2.5, 0.8, 0.0}, 1.0f, {255, 190, 110, 255}},
    {{-2.2, 0.6, -1.2}, 0.7f, {110, 170, 255, 255}},
    {{0.5, 1.2, 3.0}, 1.5f, {170, 255, 150, 204}},
    {{-3.5, 0.5, 2.5}, 0.9f, {255, 110, 210, 153}},
};

struct ParticleLightsScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    GfxSceneLitGroundAndCube objects;
    RenderPathsLitSettings settings;
    bool classInitialized = false;
    bool ownsLightManager = false;
    GameObject* templateLight = nullptr;
    GameObject* emitter = nullptr;
    Camera* camera = nullptr;
    std::vector<RenderTexture*> madeTargets;
    std::vector<uint8_t> frame;
    SampleGameTable table;
    SampleGameTable unlitTable;
    SampleGameClipScene clip;
    std::vector<float> vertices;
    std::vector<float> lighting;
    std::vector<float> unlitLighting;
} s_ParticleLights;

double ParticleLightsLinearToGamma(double linear)
{
    if (linear <= 0.0031308)
        return linear * 12.92;
    return 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

/// The scene as a table; with `lit` the particle lights as the harness works them out.
std::string ParticleLightsTableText(bool lit)
{
    std::ostringstream text;
    text.precision(17);
    const auto position = [&](const double* p) { text << ' ' << p[0] << ' ' << p[1] << ' ' << p[2]; };
    const auto quaternion = [&](const GfxSceneCubePose& pose) {
        const Quaternionf q = GfxSceneCubeQuaternion(pose);
        text << ' ' << q.x << ' ' << q.y << ' ' << q.z << ' ' << q.w;
    };
    text << "camera " << kRenderPathsView.fieldOfView << ' ' << kRenderPathsNear << ' ' << kRenderPathsFar;
    for (const float c : kRenderPathsBackground)
        text << ' ' << c;
    text << " 0\nnode 0 Main -1";
    position(kRenderPathsView.pose.position);
    quaternion(kRenderPathsView.pose);
    const double groundTop[3] = {0.0, 0.0, 0.0};
    text << "\nnode 1 Ground -1";
    position(groundTop);
    text << " 0 0 0 1\nnode 2 Cube -1";
    position(kRenderPathsPoses[1].position);
    quaternion(kRenderPathsPoses[1]);
    text << "\ntexture white 1 1 white.rgba\nmesh 1 plane " << kRenderPathsGroundSide << "\nmesh 2 cube " << kRenderPathsPoses[1].scale
         << "\nmaterial 1 white 1 1 1 1 0 0 0\nmaterial 2 white 1 1 1 1 0 0 0\n";
    if (lit)
    {
        int32_t node = 3;
        for (const ParticleLightsParticle& particle : kParticleLightsParticles)
        {
            text << "node " << node << " Spark" << node << " -1";
            position(particle.position);
            text << " 0 0 0 1\nlight " << node << " point";
            for (int32_t c = 0; c < 3; ++c)
                text << ' ' << particle.color[c] / 255.0;
            // The module's rules: alpha scales the intensity, the size the range.
            text << ' ' << particle.color[3] / 255.0 * kParticleLightsTemplateIntensity << ' '
                 << double(particle.size) * kParticleLightsTemplateRange << " none 1 0.05 0.4\n";
            ++node;
        }
    }
    text << "ambient";
    for (const float c : kRenderPathsAmbient)
        text << ' ' << ParticleLightsLinearToGamma(c);
    text << "\nquality hard " << kRenderPathsShadowDistance << ' ' << kRenderPathsCascades << " 0.333333\n";
    return text.str();
}

bool PrepareParticleLightsReference(GfxSceneContext& context)
{
    ParticleLightsScene& scene = s_ParticleLights;
    const uint8_t white[4] = {255, 255, 255, 255};
    std::ofstream(context.outFolder + "/white.rgba", std::ios::binary).write(reinterpret_cast<const char*>(white), sizeof(white));
    std::string error;
    if (!ParseSampleGameTable(ParticleLightsTableText(true), context.outFolder, scene.table, error) ||
        !ParseSampleGameTable(ParticleLightsTableText(false), context.outFolder, scene.unlitTable, error))
    {
        context.Log("%s: the reference's table: %s\n", kParticleLightsTag, error.c_str());
        return false;
    }
    ProjectSampleGameTable(scene.table, context.width, context.height, scene.clip);
    const SampleGameLitScene lit = MakeSampleGameLitScene(scene.table);
    if (!PackSampleGameLighting(scene.table, lit, scene.lighting, error) ||
        !PackSampleGameLighting(scene.unlitTable, MakeSampleGameLitScene(scene.unlitTable), scene.unlitLighting, error))
    {
        context.Log("%s: %s\n", kParticleLightsTag, error.c_str());
        return false;
    }
    scene.vertices = SampleGameGPUVertices(scene.clip, true);
    const SampleGameLitPicture picture = EvaluateSampleGameLit(scene.table, scene.clip, lit);
    if (!WriteSceneImage(context.outFolder + "/edges.png", picture.edges))
    {
        context.Log("%s: cannot write edges.png into %s\n", kParticleLightsTag, context.outFolder.c_str());
        return false;
    }
    return true;
}

/// The template light (inactive) and the system with its four particles, updated once.
bool MakeParticleLightsEmitter(GfxSceneContext& context)
{
    ParticleLightsScene& scene = s_ParticleLights;
    const GfxSceneLightEntry spark = {"Spark", kLightPoint, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0f, 1.0f, 1.0f},
        kParticleLightsTemplateRange, 30.0f, 0};
    core::string error;
    scene.templateLight = MakeGfxSceneLight(spark, kRenderPathsLayer, error);
    if (scene.templateLight == nullptr)
    {
        context.Log("%s: %s\n", kParticleLightsTag, error.c_str());
        return false;
    }
    scene.templateLight->SetActive(false);
    auto* light = static_cast<Light*>(FindComponentOfType(*scene.templateLight, *Light::GetClassTypeRecord()));
    if (light == nullptr)
        return false;
    light->SetIntensity(kParticleLightsTemplateIntensity);

    GameObject& gameObject = CreateGameObjectWithHideFlags("Sparks", false, 0, {"Transform", "ParticleSystem"});
    scene.emitter = &gameObject;
    auto* system = static_cast<ParticleSystem*>(FindComponentOfType(gameObject, *ParticleSystem::GetClassTypeRecord()));
    auto* renderer =
        static_cast<ParticleSystemRenderer*>(FindComponentOfType(gameObject, *ParticleSystemRenderer::GetClassTypeRecord()));
    if (system == nullptr || renderer == nullptr)
    {
        context.Log("%s: the ParticleSystem or its renderer did not attach\n", kParticleLightsTag);
        return false;
    }
    renderer->SetEnabled(false);
    ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
    settings.moveWithTransform = kParticleSimulationWorld;
    settings.playOnAwake = false;
    ParticleSystemModules& modules = system->GetModules();
    modules.emission.SetEnabled(false);
    LightsModule& lights = modules.lights;
    lights.SetEnabled(true);
    lights.light = light->GetInstanceID();
    lights.ratio = 1.0f;
    lights.useParticleColor = true;
    lights.sizeAffectsRange = true;
    lights.alphaAffectsIntensity = true;
    lights.maxLights = 0;
    system->Play();
    ParticleSystemParticles& p = system->GetParticles();
    const size_t count = std::size(kParticleLightsParticles);
    if (!p.UsesLightFlags())
        p.EnableLightFlags();
    p.ReserveForCount(count);
    p.Resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const ParticleLightsParticle& particle = kParticleLightsParticles[i];
        p.position.x[i] = float(particle.position[0]);
        p.position.y[i] = float(particle.position[1]);
        p.position.z[i] = float(particle.position[2]);
        p.velocity.x[i] = p.velocity.y[i] = p.velocity.z[i] = 0.0f;
        p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
        p.size.x[i] = particle.size;
        p.color[i] = ColorRGBA32(particle.color[0], particle.color[1], particle.color[2], particle.color[3]);
        p.randomSeed[i] = uint32_t(i);
        p.agePercent[i] = 0.0f;
        p.inverseStartLifetime[i] = 0.01f;
        p.lightFlags.Assign(i, true);
    }
    system->UpdateImmediate(false, false, 0, 0.02f);
    context.Log("%s: %zu lights placed\n", kParticleLightsTag, modules.lights.instances.GetPlacedCount());
    return true;
}

bool RunParticleLights(GfxSceneContext& context)
{
    ParticleLightsScene& scene = s_ParticleLights;
    if (StartGfxSceneCubeScene(context, kParticleLightsTag, scene.data, scene.objectModel) == nullptr)
        return false;
    // As the player's start-up does for the class: the manager and with it the lights' hook.
    ParticleSystem::InitializeClass();
    scene.classInitialized = true;
    std::string error;
    if (!InstallRenderPathsLitSettings(scene.settings, error))
    {
        context.Log("%s: %s\n", kParticleLightsTag, error.c_str());
        return false;
    }
    scene.ownsLightManager = GetLightManager() == nullptr;
    CreateLightManager();
    if (!MakeGfxSceneLitGroundAndCube(context, kParticleLightsTag, scene.data, kRenderPathsLayer, kRenderPathsPoses[0],
            kRenderPathsGroundSide, kRenderPathsPoses[1], scene.objects))
        return false;
    scene.objects.material->SetColor(PropertyNameToId(kSampleLitSpecularColor), Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    if (!MakeParticleLightsEmitter(context) || !PrepareParticleLightsReference(context))
        return false;
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, 2, kRenderPathsLayer, kRenderPathsBackground, kRenderPathsView,
        kRenderPathsNear, kRenderPathsFar);
    scene.camera->GetGameObjectPtr()->Activate();
    scene.camera->SetRenderingPath(kRenderPathForward);
    RenderTexture* target = MakeSceneColorTarget(context.width, context.height, kDepthFormat24, scene.madeTargets);
    if (target == nullptr)
    {
        context.Log("%s: the camera's render texture could not be made\n", kParticleLightsTag);
        return false;
    }
    scene.camera->SetTargetTexture(target);
    GfxDevice& device = *context.device;
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    UpdateCullingSceneAndLights();
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderOffscreenCameras();
    Blit(GetGlobalShaderState(), target, nullptr, 0);
    if (!EndSceneFrame(context, device, false, kParticleLightsTag, scene.frame))
        return false;
    device.FinishRendering();
    return true;
}

bool ReadParticleLightsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_ParticleLights.frame, context.width, context.height);
    return !s_ParticleLights.frame.empty();
}

/// The reference by `draw` (raw GL or the harness's Vulkan path): the table without the lights as
/// "reference_unlit.png", then the table with them into `image`.
template <typename Draw>
bool DrawParticleLightsReferences(GfxSceneContext& context, ComparedImage& image, Draw&& draw)
{
    const ParticleLightsScene& scene = s_ParticleLights;
    ComparedImage unlit;
    if (!draw(context, kParticleLightsTag, SampleGameLitReferenceDraw(scene.unlitTable, scene.clip, scene.vertices, scene.unlitLighting),
            unlit) ||
        !WriteSceneImage(context.outFolder + "/reference_unlit.png", unlit))
        return false;
    return draw(context, kParticleLightsTag, SampleGameLitReferenceDraw(scene.table, scene.clip, scene.vertices, scene.lighting), image);
}

bool DrawParticleLightsReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawParticleLightsReferences(context, image, DrawSampleGameGL);
}

bool DrawParticleLightsVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawParticleLightsReferences(context, image, DrawSampleGameVulkan);
}

void FinishParticleLights(GfxSceneContext& context)
{
    ParticleLightsScene& scene = s_ParticleLights;
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    if (scene.emitter != nullptr)
        DestroyGameObject(*scene.emitter);
    if (scene.templateLight != nullptr)
        DestroyGameObject(*scene.templateLight);
    DestroyGfxSceneCubes(context, scene.objects.objects, {&scene.objects.material, 1}, scene.objects.cube);
    for (RenderTexture* target : scene.madeTargets)
        DestroyObjectInstance(target);
    if (scene.ownsLightManager)
        DestroyLightManager();
    if (scene.objects.madeBuiltinTextures)
        DestroyBuiltinTextures();
    RestoreRenderPathsLitSettings(scene.settings);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    if (scene.classInitialized)
        ParticleSystem::CleanupClass();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_ParticleLights = ParticleLightsScene();
}
} // namespace

extern const GfxScene kSceneParticleLights;
const GfxScene kSceneParticleLights = {kParticleLightsTag,
    "the render-paths ground and cube lit by the point lights a particle system places on four particles (their colours, sizes and "
    "alphas), taken by the camera's light culling and drawn by the forward path; the reference is the scene's table with the "
    "lights the harness works out from the particles, drawn by raw GL or the harness's Vulkan path",
    &RunParticleLights, &ReadParticleLightsResult, &DrawParticleLightsReference, &FinishParticleLights, &DrawParticleLightsVulkanReference,
    false, false, &ReadParticleLightsResult};
