// Scene "lod" (GL core and Vulkan): 20 LOD groups of unit cubes in a 5 x 4 grid, each level one
// cube at the group's centre coloured red, green or blue by its level (level i: colour i mod 3).
// Nineteen groups have three levels and no fade; one has eight levels that cross-fade over half of
// each level's band (the manager warns that its last level cannot fade out). A camera flies back
// along -z on the scene's own clock (a tenth of a second per step), drawing each step into a
// render texture that is read back; one step of the flight is drawn once more into the window.
//
// The harness predicts every step from the groups' heights with its own double-precision distances
// (relative distance = distance x 2 tan(fov / 2), a level shown while it is below size / height,
// the cross-fade bands as the fading group's widths give them) and checks, per step:
//   - each group's active mask in the camera's LOD data equals the prediction;
//   - the colour at each group's projected centre is the colour of a predicted level (either one
//     while two cross-fade), or the background when the group is culled;
//   - the count of visible renderers equals the number of predicted levels shown.
// Groups whose relative distance lies within 0.1 % of a threshold are left out (the engine's
// single precision may fall either side). Log lines:
//   "lod: step S at z Z: masks M/20, colours C/20, visible V of P, left out L"
// and after the flight "lod: N steps, every mask and colour as predicted" (or "... differ").
// The reference of the window's step is the picture of the shown cubes' hulls over the background;
// "edges.png" marks the pixels near a hull edge and the fading group's hull while it cross-fades.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr float kSceneLODFieldOfView = 60.0f;
constexpr float kSceneLODNear = 0.5f;
constexpr float kSceneLODFar = 200.0f;
constexpr float kSceneLODBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kSceneLODColors[3][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
constexpr uint32_t kSceneLODSolidColor = 2;
constexpr int32_t kSceneLODGroupCount = 20;
constexpr int32_t kSceneLODFadingGroup = 7;
constexpr int32_t kSceneLODFadingLevels = 8;
constexpr int32_t kSceneLODPlainLevels = 3;
constexpr float kSceneLODFadeWidth = 0.5f;
constexpr int32_t kSceneLODSteps = 12;
// The step drawn into the window: every group shown, at its first two levels.
constexpr int32_t kSceneLODWindowStep = 0;
constexpr double kSceneLODStepSeconds = 0.1;
constexpr double kSceneLODStepDistance = 5.5;
constexpr double kSceneLODEdgeDistance = 1.0;
constexpr double kSceneLODThresholdMargin = 1e-3;

// Group k: column k % 5, row k / 5, a depth that varies with k; its first height varies with k too.
Vector3f SceneLODGroupPosition(int32_t k)
{
    return Vector3f(float(k % 5 - 2) * 3.0f, float(k / 5) * 3.0f - 4.5f, 14.0f + float(k % 3) * 2.5f);
}

int32_t SceneLODLevelCount(int32_t k)
{
    return k == kSceneLODFadingGroup ? kSceneLODFadingLevels : kSceneLODPlainLevels;
}

float SceneLODHeight(int32_t k, int32_t level)
{
    if (k == kSceneLODFadingGroup)
        return 0.08f / std::pow(1.3f, float(level));
    const float first = 0.07f - 0.0012f * float(k);
    return first / float(1 << level);
}

double SceneLODCameraZ(int32_t step)
{
    return -kSceneLODStepDistance * double(step);
}

GfxSceneCubeView SceneLODView(int32_t step)
{
    return {{{0.0, 0.0, SceneLODCameraZ(step)}, {1.0, 0.0, 0.0}, 0.0, 1.0}, kSceneLODFieldOfView};
}

GfxSceneCubePose SceneLODCubePose(int32_t k)
{
    const Vector3f p = SceneLODGroupPosition(k);
    return {{double(p.x), double(p.y), double(p.z)}, {1.0, 0.0, 0.0}, 0.0, 1.0};
}

/// The harness's prediction of one group at one step.
struct SceneLODPrediction
{
    uint8_t mask = 0;
    /// The relative distance lies too near a threshold to be sure of the engine's side.
    bool ambiguous = false;
};

SceneLODPrediction PredictSceneLODGroup(int32_t k, int32_t step)
{
    const Vector3f p = SceneLODGroupPosition(k);
    const double dz = double(p.z) - SceneLODCameraZ(step);
    const double distance = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + dz * dz);
    const double r = distance * 2.0 * std::tan(double(kSceneLODFieldOfView) * 3.14159265358979 / 360.0);
    const int32_t count = SceneLODLevelCount(k);
    const bool fading = k == kSceneLODFadingGroup;
    SceneLODPrediction prediction;
    const auto near = [&](double threshold) { return std::fabs(r - threshold) <= kSceneLODThresholdMargin * threshold; };
    for (int32_t i = 0; i < count; ++i)
    {
        const double end = 1.0 / double(SceneLODHeight(k, i));
        if (near(end))
            prediction.ambiguous = true;
        if (r >= end)
            continue;
        prediction.mask = uint8_t(1u << i);
        // A band of the fading group: the width of the level's height range, the last level
        // (the eighth) excepted.
        if (fading && i < kMaximumLODLevels - 1)
        {
            const double previous = i == 0 ? 1.0 : double(SceneLODHeight(k, i - 1));
            const double start = (previous - double(SceneLODHeight(k, i))) * kSceneLODFadeWidth + SceneLODHeight(k, i);
            const double bandStart = 1.0 / start;
            if (near(bandStart))
                prediction.ambiguous = true;
            if (r > bandStart)
                prediction.mask = uint8_t(prediction.mask | (1u << (i + 1)));
        }
        return prediction;
    }
    return prediction;
}

/// The levels a mask shows: the culled bit above the last level draws nothing.
uint8_t SceneLODShownLevels(int32_t k, uint8_t mask)
{
    const int32_t count = SceneLODLevelCount(k);
    return count >= 8 ? mask : uint8_t(mask & ((1u << count) - 1u));
}

struct SceneLODState
{
    SceneShaderData data;
    Shader* cubeShader = nullptr;
    Mesh* cube = nullptr;
    Material* materials[3] = {};
    GameObject* groupObjects[kSceneLODGroupCount] = {};
    LODGroup* groups[kSceneLODGroupCount] = {};
    std::vector<GameObject*> cubes;
    std::vector<MeshRenderer*> renderers;
    Camera* camera = nullptr;
    std::vector<RenderTexture*> targets;
    RenderTexture* target = nullptr;
    Texture2D* read = nullptr;
    SceneRendererObjectModel objectModel;
    ApplicationServices clock;
    const ApplicationServices* previousClock = nullptr;
    std::vector<uint8_t> frame;
} s_SceneLOD;
double s_SceneLODNow = 1.0;

double SceneLODClock()
{
    return s_SceneLODNow;
}

bool MakeSceneLODGroups(GfxSceneContext& context)
{
    s_SceneLOD.cube = MakeGfxSceneCubeMesh();
    const int32_t colorName = PropertyNameToId("_Color");
    for (int32_t color = 0; color < 3; ++color)
    {
        Material* material = Material::CreateMaterial(s_SceneLOD.cubeShader, 0);
        if (material == nullptr)
            return false;
        const float* c = kSceneLODColors[color];
        material->SetColor(colorName, Vector4f(c[0], c[1], c[2], c[3]));
        s_SceneLOD.materials[color] = material;
    }
    for (int32_t k = 0; k < kSceneLODGroupCount; ++k)
    {
        const std::string name = "Group" + std::to_string(k);
        GameObject& groupObject = CreateGameObjectWithHideFlags(name.c_str(), false, 0, {"Transform", "LODGroup"});
        s_SceneLOD.groupObjects[k] = &groupObject;
        PlaceGfxSceneCubeObject(groupObject, SceneLODCubePose(k));
        LODGroup* group = static_cast<LODGroup*>(FindComponentOfType(groupObject, *LODGroup::GetClassTypeRecord()));
        if (group == nullptr)
        {
            context.Log("lod: the LODGroup component did not attach\n");
            return false;
        }
        s_SceneLOD.groups[k] = group;
        std::vector<LOD> levels(size_t(SceneLODLevelCount(k)));
        for (int32_t i = 0; i < SceneLODLevelCount(k); ++i)
        {
            const std::string cubeName = name + "-LOD" + std::to_string(i);
            core::string error;
            GameObject* cube = MakeGfxSceneCubeObject(cubeName.c_str(), 0, SceneLODCubePose(k), *s_SceneLOD.cube,
                *s_SceneLOD.materials[i % 3], error);
            if (cube == nullptr)
            {
                context.Log("lod: a component did not attach: %s\n", error.c_str());
                return false;
            }
            s_SceneLOD.cubes.push_back(cube);
            auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(*cube, *MeshRenderer::GetClassTypeRecord()));
            s_SceneLOD.renderers.push_back(renderer);
            levels[size_t(i)].screenRelativeHeight = SceneLODHeight(k, i);
            levels[size_t(i)].fadeTransitionWidth = k == kSceneLODFadingGroup ? kSceneLODFadeWidth : 0.0f;
            levels[size_t(i)].renderers.push_back(renderer->GetInstanceID());
        }
        group->SetLODs(levels.data(), int32_t(levels.size()));
        group->SetSize(1.0f);
        group->SetFadeMode(k == kSceneLODFadingGroup ? 1 : 0);
        groupObject.Activate();
        if (group->GetLODGroupIndex() == 0)
        {
            context.Log("lod: group %d did not join the LOD group manager\n", int(k));
            return false;
        }
    }
    return true;
}

/// The pixel of the group's projected centre (x right, y up from the bottom row).
void SceneLODProjectCenter(int32_t k, int32_t step, int32_t width, int32_t height, int32_t& x, int32_t& y)
{
    const Vector3f p = SceneLODGroupPosition(k);
    const double eyeZ = double(p.z) - SceneLODCameraZ(step);
    const double focal = 1.0 / std::tan(double(kSceneLODFieldOfView) * 3.14159265358979 / 360.0);
    const double aspect = double(width) / double(height);
    const double ndcX = double(p.x) * focal / aspect / eyeZ;
    const double ndcY = double(p.y) * focal / eyeZ;
    x = std::clamp(int32_t(std::floor((ndcX + 1.0) * 0.5 * width)), 0, width - 1);
    y = std::clamp(int32_t(std::floor((ndcY + 1.0) * 0.5 * height)), 0, height - 1);
}

uint8_t SceneLODByte(float value)
{
    return uint8_t(std::lround(value * 255.0f));
}

bool SceneLODPixelIs(const uint8_t* pixel, const float* color)
{
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(int(pixel[channel]) - int(SceneLODByte(color[channel]))) > 1)
            return false;
    return true;
}

/// Checks one drawn step against the prediction; false when anything differs.
bool CheckSceneLODStep(GfxSceneContext& context, int32_t step)
{
    const int32_t width = context.width, height = context.height;
    const SharedPixelData* pixels = s_SceneLOD.read->GetPixelData();
    if (pixels == nullptr)
    {
        context.Log("lod: step %d was not read back\n", int(step));
        return false;
    }
    const Vector3f cameraPosition(0.0f, 0.0f, float(SceneLODCameraZ(step)));
    LODParameters parameters{};
    parameters.m_CameraPosition = cameraPosition;
    parameters.m_FieldOfView = kSceneLODFieldOfView;
    // Within the millisecond of the camera's own evaluation: the arrays come back as it left them.
    const LODDataArray data = GetLODGroupManager()->GetCameraLODData(s_SceneLOD.camera->GetInstanceID(), parameters, 0.0f);
    int32_t masks = 0, colours = 0, leftOut = 0, predictedShown = 0;
    for (int32_t k = 0; k < kSceneLODGroupCount; ++k)
    {
        const SceneLODPrediction prediction = PredictSceneLODGroup(k, step);
        const uint32_t index = s_SceneLOD.groups[k]->GetLODGroupIndex();
        if (prediction.ambiguous || index >= data.m_GroupCount)
        {
            ++leftOut;
            continue;
        }
        const uint8_t mask = data.m_ActiveLODMasks[index];
        masks += mask == prediction.mask ? 1 : 0;
        const uint8_t shown = SceneLODShownLevels(k, prediction.mask);
        predictedShown += std::popcount(unsigned(shown));
        int32_t x = 0, y = 0;
        SceneLODProjectCenter(k, step, width, height, x, y);
        const uint8_t* pixel = pixels->GetBytes() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        bool colourMatches = shown == 0 && SceneLODPixelIs(pixel, kSceneLODBackground);
        for (int32_t level = 0; level < 8; ++level)
            if ((shown >> level) & 1)
                colourMatches = colourMatches || SceneLODPixelIs(pixel, kSceneLODColors[level % 3]);
        colours += colourMatches ? 1 : 0;
    }
    // After the frame's end the visible flags are this frame's.
    GetRendererRegistry().UpdateEndOfFrameVisibility();
    int32_t visible = 0;
    for (const MeshRenderer* renderer : s_SceneLOD.renderers)
        visible += renderer->IsVisibleInScene() ? 1 : 0;
    // Left-out groups still draw what the engine chose: the count is checked only without them.
    const int32_t checkedGroups = kSceneLODGroupCount - leftOut;
    context.Log("lod: step %d at z %.1f: masks %d/%d, colours %d/%d, visible %d of %d, left out %d\n", int(step),
        SceneLODCameraZ(step), int(masks), int(checkedGroups), int(colours), int(checkedGroups), int(visible),
        int(predictedShown), int(leftOut));
    return masks == checkedGroups && colours == checkedGroups && (leftOut != 0 || visible == predictedShown);
}

// Draws the camera at `step`'s position at clock tick `tick` (each tick is a new evaluation).
bool DrawSceneLODStep(GfxSceneContext& context, int32_t step, int32_t tick, bool intoWindow, bool vulkan, bool& matches)
{
    GfxDevice& device = *context.device;
    s_SceneLODNow = 1.0 + kSceneLODStepSeconds * double(tick);
    PlaceGfxSceneCubeObject(*s_SceneLOD.camera->GetGameObjectPtr(), SceneLODView(step).pose);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    BeginSceneBackBufferFrame(context, device);
    RenderManager& manager = *GetRenderManager();
    if (intoWindow)
    {
        s_SceneLOD.camera->SetTargetTexture(nullptr);
        manager.RenderCameras(0);
        GetRendererRegistry().UpdateEndOfFrameVisibility();
        return EndSceneFrame(context, device, vulkan, "lod", s_SceneLOD.frame);
    }
    // Whichever list the target puts the camera in, one of the two calls draws it.
    s_SceneLOD.camera->SetTargetTexture(s_SceneLOD.target);
    manager.RenderOffscreenCameras();
    manager.RenderCameras(0);
    RenderTexture::SetActive(s_SceneLOD.target);
    s_SceneLOD.read->ReadPixels(0, 0, 0, context.width, context.height, 0, 0, false, false);
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    matches = CheckSceneLODStep(context, step) && matches;
    device.EndFrame();
    return true;
}

bool RunSceneLOD(GfxSceneContext& context)
{
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("lod: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_SceneLOD.data.Start(context))
        return false;
    LoadErrorShader();
    s_SceneLOD.cubeShader = dynamic_cast<Shader*>(s_SceneLOD.data.LoadFixtureObject(kShaderFixtureShadowCaster));
    if (s_SceneLOD.cubeShader == nullptr || !s_SceneLOD.cubeShader->IsSupported())
    {
        context.Log("lod: Test/ShadowCaster did not load as a supported shader\n");
        return false;
    }
    s_SceneLOD.previousClock = &GetApplicationServices();
    s_SceneLOD.clock = *s_SceneLOD.previousClock;
    s_SceneLOD.clock.m_GetTimeSinceStartup = &SceneLODClock;
    SetApplicationServices(&s_SceneLOD.clock);
    StartGfxSceneRenderer(context, s_SceneLOD.objectModel);
    if (GetLODGroupManager() == nullptr)
    {
        context.Log("lod: there is no LOD group manager\n");
        return false;
    }
    s_SceneLOD.target = MakeSceneColorTarget(context.width, context.height, kDepthFormat24, s_SceneLOD.targets);
    s_SceneLOD.read = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    s_SceneLOD.read->CreatePixelStorage(context.width, context.height, 4, 0, 1, -1, 0);
    if (s_SceneLOD.target == nullptr || !MakeSceneLODGroups(context))
    {
        context.Log("lod: the target or the groups could not be made\n");
        return false;
    }
    s_SceneLOD.camera = &MakeGfxSceneCubeCamera("Flyer", 0.0f, kSceneLODSolidColor, 0, kSceneLODBackground,
        SceneLODView(0), kSceneLODNear, kSceneLODFar);
    s_SceneLOD.camera->GetGameObjectPtr()->Activate();
    bool matches = true;
    for (int32_t step = 0; step < kSceneLODSteps; ++step)
        if (!DrawSceneLODStep(context, step, step, false, vulkan, matches))
            return false;
    context.Log("lod: %d steps, %s\n", int(kSceneLODSteps), matches ? "every mask and colour as predicted" : "masks or colours differ");
    bool unused = true;
    // After the flight on the clock, so that the camera's levels are evaluated again there.
    return DrawSceneLODStep(context, kSceneLODWindowStep, kSceneLODSteps, true, vulkan, unused);
}

bool ReadSceneLODResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneLOD.frame, context.width, context.height);
    return true;
}

// The window step's picture (rows top first) and "edges.png".
bool DrawSceneLODReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    const int32_t step = kSceneLODWindowStep;
    const GfxSceneCubeView view = SceneLODView(step);
    struct Shown
    {
        std::vector<GfxSceneCubePoint> hull;
        const float* color;
        bool excluded;
        double depth;
    };
    std::vector<Shown> shown;
    for (int32_t k = 0; k < kSceneLODGroupCount; ++k)
    {
        const SceneLODPrediction prediction = PredictSceneLODGroup(k, step);
        const uint8_t levels = SceneLODShownLevels(k, prediction.mask);
        if (levels == 0 && !prediction.ambiguous)
            continue;
        const int32_t first = levels == 0 ? 0 : std::countr_zero(unsigned(levels));
        const double depth = double(SceneLODGroupPosition(k).z) - SceneLODCameraZ(step);
        shown.push_back({GfxSceneCubeHull(SceneLODCubePose(k), view, width, height), kSceneLODColors[first % 3],
            prediction.ambiguous || std::popcount(unsigned(levels)) > 1, depth});
    }
    // Nearest first: the first hull that holds a pixel gives its colour.
    std::sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) { return a.depth < b.depth; });
    return DrawGfxSceneEdgedReference(context, "lod", image, [&](double cx, double cy, uint8_t rgb[3]) {
        const float* color = kSceneLODBackground;
        bool edge = false;
        bool found = false;
        for (const Shown& cube : shown)
        {
            const double distance = GfxSceneCubeSignedDistance(cube.hull, cx, cy);
            edge = edge || std::fabs(distance) <= kSceneLODEdgeDistance || (cube.excluded && distance > 0.0);
            if (distance > 0.0 && !found)
            {
                color = cube.color;
                found = true;
            }
        }
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = SceneLODByte(color[channel]);
        return edge;
    });
}

void FinishSceneLOD(GfxSceneContext& context)
{
    if (s_SceneLOD.camera != nullptr)
        DestroyGameObject(*s_SceneLOD.camera->GetGameObjectPtr());
    // The groups first: leaving the manager unbinds the cubes' renderers.
    for (GameObject*& gameObject : s_SceneLOD.groupObjects)
        DestroyGfxSceneCubeObject(gameObject);
    for (GameObject*& gameObject : s_SceneLOD.cubes)
        DestroyGfxSceneCubeObject(gameObject);
    for (Material* material : s_SceneLOD.materials)
        if (material != nullptr)
            DestroyObjectInstance(material);
    if (s_SceneLOD.cube != nullptr)
    {
        s_SceneLOD.cube->ReleaseDeviceBuffers(*context.device);
        DestroyObjectInstance(s_SceneLOD.cube);
    }
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    if (s_SceneLOD.read != nullptr)
        DestroyObjectInstance(s_SceneLOD.read);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    RenderTexture::ReleaseAll();
    for (RenderTexture* target : s_SceneLOD.targets)
        if (target != nullptr)
            DestroyObjectInstance(target);
    ClearRenderTargetScreenSizeOverride();
    s_SceneLOD.objectModel.Stop();
    s_SceneLOD.data.Stop();
    if (s_SceneLOD.previousClock != nullptr)
        SetApplicationServices(s_SceneLOD.previousClock);
    s_SceneLOD = SceneLODState();
}
} // namespace

extern const GfxScene kSceneLOD;
const GfxScene kSceneLOD = {"lod",
    "a camera flown past 20 LOD groups of cubes coloured by level (one of eight cross-fading levels): masks, centre colours "
    "and visible counts against the harness's prediction",
    &RunSceneLOD, &ReadSceneLODResult, &DrawSceneLODReference, &FinishSceneLOD, &DrawSceneLODReference, false};
