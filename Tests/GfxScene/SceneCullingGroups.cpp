// Scene "culling-groups" (GL core and Vulkan): a culling group of six spheres targeting the one
// camera (at the origin, looking down +z), with bounding distances 8 and 14 from the camera's
// position. Each sphere has a cube at its centre whose colour is the state its last event reported:
// band 0 red, band 1 green, band 2 blue, not visible grey. The frame is drawn in two passes inside
// one back-buffer frame: the camera renders, the spheres move (one leaves the frustum, one enters
// it, two change band), the camera renders again over the first picture.
//
// The harness checks with its own double-precision plane and band test, from the poses below:
//   per pass, the events the engine delivered, logged as
//     "culling-groups: pass P events [i:prev:state ...] [i:prev:state ...]" (the two calls),
//   equal those the harness predicts, logged as
//     "culling-groups: pass P harness [..] [..]";
//   the reference (both devices) is the picture computed on the CPU: inside each cube's projected
//   hull its colour for the predicted state after the second pass, else the background;
//   "edges.png" marks the pixels within one pixel of a hull edge, left out of the comparison.
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr float kSceneCullingGroupsFieldOfView = 60.0f;
constexpr float kSceneCullingGroupsNear = 1.0f;
constexpr float kSceneCullingGroupsFar = 30.0f;
constexpr float kSceneCullingGroupsBackground[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr uint32_t kSceneCullingGroupsLayer = 0;
constexpr uint32_t kSceneCullingGroupsSolidColor = 2;
constexpr double kSceneCullingGroupsEdgeDistance = 1.0;
constexpr float kSceneCullingGroupsRadius = 0.9f;
constexpr float kSceneCullingGroupsBands[2] = {8.0f, 14.0f};
constexpr int32_t kSceneCullingGroupsSpheres = 6;
constexpr int32_t kSceneCullingGroupsPasses = 2;
constexpr uint8_t kSceneCullingGroupsVisibleBit = 0x80;

// Sphere centres in each pass (the cubes follow them).
constexpr double kSceneCullingGroupsCentres[kSceneCullingGroupsPasses][kSceneCullingGroupsSpheres][3] = {
    {{-2.0, 1.0, 6.0}, {2.0, -1.0, 11.0}, {0.0, 0.0, 17.0}, {-20.0, 0.0, 8.0}, {1.5, 1.8, 7.0}, {0.0, 0.0, -5.0}},
    {{-2.0, 1.0, 6.0}, {2.0, -1.0, 16.0}, {0.0, 1.5, 9.0}, {-1.5, -1.8, 7.0}, {25.0, 0.0, 7.0}, {0.0, 0.0, -5.0}},
};
const GfxSceneCubeView kSceneCullingGroupsView = {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kSceneCullingGroupsFieldOfView};

GfxSceneCubePose SceneCullingGroupsCubePose(int32_t pass, int32_t sphere)
{
    const double* centre = kSceneCullingGroupsCentres[pass][sphere];
    return {{centre[0], centre[1], centre[2]}, {0.0, 1.0, 0.0}, 30.0, 1.0};
}

// The colour of a reported state.
const float* SceneCullingGroupsColor(uint8_t state)
{
    static const float kBands[3][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    static const float kHidden[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    if ((state & kSceneCullingGroupsVisibleBit) == 0)
        return kHidden;
    const int32_t band = state & 0x7F;
    return band < 3 ? kBands[band] : kHidden;
}

struct SceneCullingGroupsState
{
    SceneShaderData data;
    Shader* cubeShader = nullptr;
    Mesh* cube = nullptr;
    Material* materials[kSceneCullingGroupsSpheres] = {};
    GameObject* cubes[kSceneCullingGroupsSpheres] = {};
    Camera* camera = nullptr;
    CullingGroup* group = nullptr;
    Sphere spheres[kSceneCullingGroupsSpheres];
    uint8_t reported[kSceneCullingGroupsSpheres] = {};
    std::string calls[2];
    int32_t callCount = 0;
    SceneRendererObjectModel objectModel;
    std::vector<uint8_t> frame;
} s_SceneCullingGroups;

std::string SceneCullingGroupsEventText(const int32_t* indices, const uint8_t* previous, const uint8_t* states, int32_t count)
{
    std::string text = "[";
    for (int32_t i = 0; i < count; ++i)
    {
        if (i != 0)
            text += ' ';
        text += std::to_string(indices[i]) + ":" + std::to_string(previous[i]) + ":" + std::to_string(states[i]);
    }
    return text + "]";
}

// The group's receiver: records the call and recolours the cubes it reports.
void SceneCullingGroupsReceive(void*, const CullingGroupEvent* events, int32_t count)
{
    SceneCullingGroupsState& scene = s_SceneCullingGroups;
    std::vector<int32_t> indices;
    std::vector<uint8_t> previous, states;
    const int32_t colorName = PropertyNameToId("_Color");
    for (int32_t i = 0; i < count; ++i)
    {
        const CullingGroupEvent& event = events[i];
        indices.push_back(event.index);
        previous.push_back(event.prevState);
        states.push_back(event.thisState);
        if (event.index < 0 || event.index >= kSceneCullingGroupsSpheres)
            continue;
        scene.reported[event.index] = event.thisState;
        const float* color = SceneCullingGroupsColor(event.thisState);
        scene.materials[event.index]->SetColor(colorName, Vector4f(color[0], color[1], color[2], color[3]));
    }
    if (scene.callCount < 2)
        scene.calls[scene.callCount] = SceneCullingGroupsEventText(indices.data(), previous.data(), states.data(), count);
    ++scene.callCount;
}

// The harness's own state of a sphere: the six planes of the view's frustum in eye space (double
// precision), a sphere rejected only when it lies wholly behind one, and the band count.
uint8_t SceneCullingGroupsHarnessState(const double centre[3])
{
    const GfxSceneCubeMatrix view = GfxSceneCubeViewMatrix(kSceneCullingGroupsView.pose);
    double eye[3];
    for (int row = 0; row < 3; ++row)
        eye[row] = view[row * 4 + 0] * centre[0] + view[row * 4 + 1] * centre[1] + view[row * 4 + 2] * centre[2] + view[row * 4 + 3];
    const double radius = kSceneCullingGroupsRadius;
    const double t = std::tan(double(kSceneCullingGroupsFieldOfView) * 0.5 * 3.14159265358979323846 / 180.0);
    const double side = std::sqrt(1.0 + t * t);
    // The window is square: the same slope on x and y.
    const double distances[6] = {
        (t * eye[2] - eye[0]) / side, (t * eye[2] + eye[0]) / side, (t * eye[2] - eye[1]) / side, (t * eye[2] + eye[1]) / side,
        eye[2] - kSceneCullingGroupsNear, kSceneCullingGroupsFar - eye[2]};
    bool visible = true;
    for (double distance : distances)
        visible = visible && distance >= -radius;
    const double squared = centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2] - radius * radius;
    uint8_t band = 0;
    for (float bound : kSceneCullingGroupsBands)
        band += double(bound) * double(bound) < squared ? 1 : 0;
    return uint8_t((visible ? kSceneCullingGroupsVisibleBit : 0) | band);
}

// The two calls the harness expects for `pass`, and the states reported after it.
void SceneCullingGroupsHarnessPass(int32_t pass, uint8_t reported[kSceneCullingGroupsSpheres], std::string calls[2])
{
    uint8_t states[kSceneCullingGroupsSpheres];
    for (int32_t i = 0; i < kSceneCullingGroupsSpheres; ++i)
        states[i] = SceneCullingGroupsHarnessState(kSceneCullingGroupsCentres[pass][i]);
    for (int32_t step = 0; step < 2; ++step)
    {
        std::vector<int32_t> indices;
        std::vector<uint8_t> previous, now;
        for (int32_t i = 0; i < kSceneCullingGroupsSpheres; ++i)
        {
            if (states[i] == reported[i] || (step == 0 && (states[i] & kSceneCullingGroupsVisibleBit) == 0))
                continue;
            indices.push_back(i);
            previous.push_back(reported[i]);
            now.push_back(states[i]);
            reported[i] = states[i];
        }
        calls[step] = SceneCullingGroupsEventText(indices.data(), previous.data(), now.data(), int32_t(indices.size()));
    }
}

void PlaceSceneCullingGroupsPass(int32_t pass)
{
    SceneCullingGroupsState& scene = s_SceneCullingGroups;
    for (int32_t i = 0; i < kSceneCullingGroupsSpheres; ++i)
    {
        const double* centre = kSceneCullingGroupsCentres[pass][i];
        scene.spheres[i] = Sphere(Vector3f(float(centre[0]), float(centre[1]), float(centre[2])), kSceneCullingGroupsRadius);
        PlaceGfxSceneCubeObject(*scene.cubes[i], SceneCullingGroupsCubePose(pass, i));
    }
}

bool MakeSceneCullingGroupsCubes(GfxSceneContext& context)
{
    SceneCullingGroupsState& scene = s_SceneCullingGroups;
    scene.cube = MakeGfxSceneCubeMesh();
    for (int32_t i = 0; i < kSceneCullingGroupsSpheres; ++i)
    {
        Material* material = MakeGfxSceneColorMaterial(*scene.cubeShader, SceneCullingGroupsColor(0));
        if (material == nullptr)
            return false;
        scene.materials[i] = material;
        core::string error;
        const std::string name = "Sphere" + std::to_string(i);
        scene.cubes[i] = MakeGfxSceneCubeObject(name.c_str(), kSceneCullingGroupsLayer, SceneCullingGroupsCubePose(0, i),
            *scene.cube, *material, error);
        if (scene.cubes[i] == nullptr)
        {
            context.Log("culling-groups: a component did not attach: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

bool RunSceneCullingGroups(GfxSceneContext& context)
{
    SceneCullingGroupsState& scene = s_SceneCullingGroups;
    scene.cubeShader = StartGfxSceneCubeScene(context, "culling-groups", scene.data, scene.objectModel);
    if (scene.cubeShader == nullptr)
        return false;
    if (!MakeSceneCullingGroupsCubes(context))
        return false;
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneCullingGroupsSolidColor, kSceneCullingGroupsLayer,
        kSceneCullingGroupsBackground, kSceneCullingGroupsView, kSceneCullingGroupsNear, kSceneCullingGroupsFar);
    scene.camera->GetGameObjectPtr()->Activate();

    scene.group = CullingGroup::Init(nullptr);
    scene.group->SetEventReceiver(&SceneCullingGroupsReceive, nullptr);
    scene.group->SetTargetCamera(scene.camera->GetInstanceID());
    scene.group->SetDistanceReferencePoint(Vector3f(0.0f, 0.0f, 0.0f));
    scene.group->SetBoundingDistances(kSceneCullingGroupsBands, 2);
    PlaceSceneCullingGroupsPass(0);
    scene.group->SetBoundingSpheres(scene.spheres, kSceneCullingGroupsSpheres, nullptr);
    scene.group->SetEnabled(true);

    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    RenderManager& manager = *GetRenderManager();
    uint8_t harnessReported[kSceneCullingGroupsSpheres] = {};
    for (int32_t pass = 0; pass < kSceneCullingGroupsPasses; ++pass)
    {
        if (pass > 0)
            PlaceSceneCullingGroupsPass(pass);
        scene.callCount = 0;
        scene.calls[0] = scene.calls[1] = "(none)";
        RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
        manager.RenderCameras(0);
        std::string expected[2];
        SceneCullingGroupsHarnessPass(pass, harnessReported, expected);
        context.Log("culling-groups: pass %d delivered %d calls\n", pass, scene.callCount);
        context.Log("culling-groups: pass %d events %s %s\n", pass, scene.calls[0].c_str(), scene.calls[1].c_str());
        context.Log("culling-groups: pass %d harness %s %s\n", pass, expected[0].c_str(), expected[1].c_str());
    }
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, context.deviceName == "vulkan", "culling-groups", scene.frame);
}

bool ReadSceneCullingGroupsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneCullingGroups.frame, context.width, context.height);
    return true;
}

// The expected picture (rows top first) and, beside the images, "edges.png".
bool DrawSceneCullingGroupsReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    uint8_t reported[kSceneCullingGroupsSpheres] = {};
    std::string ignored[2];
    for (int32_t pass = 0; pass < kSceneCullingGroupsPasses; ++pass)
        SceneCullingGroupsHarnessPass(pass, reported, ignored);
    const int32_t last = kSceneCullingGroupsPasses - 1;
    std::vector<std::vector<GfxSceneCubePoint>> hulls;
    std::vector<int32_t> shown;
    for (int32_t i = 0; i < kSceneCullingGroupsSpheres; ++i)
    {
        // Cubes behind the camera project nowhere in front of it.
        if (kSceneCullingGroupsCentres[last][i][2] <= kSceneCullingGroupsNear + 1.0)
            continue;
        hulls.push_back(GfxSceneCubeHull(SceneCullingGroupsCubePose(last, i), kSceneCullingGroupsView, width, height));
        shown.push_back(i);
    }
    return DrawGfxSceneEdgedReference(context, "culling-groups", image, [&](double cx, double cy, uint8_t rgb[3]) {
        const float* color = kSceneCullingGroupsBackground;
        bool edge = false;
        for (size_t k = 0; k < hulls.size(); ++k)
        {
            const double distance = GfxSceneCubeSignedDistance(hulls[k], cx, cy);
            edge = edge || std::fabs(distance) <= kSceneCullingGroupsEdgeDistance;
            if (distance > 0.0 && color == kSceneCullingGroupsBackground)
                color = SceneCullingGroupsColor(reported[shown[k]]);
        }
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = uint8_t(std::lround(color[channel] * 255.0f));
        return edge;
    });
}

void FinishSceneCullingGroups(GfxSceneContext& context)
{
    SceneCullingGroupsState& scene = s_SceneCullingGroups;
    CullingGroup::Dispose(scene.group);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    DestroyGfxSceneCubes(context, scene.cubes, scene.materials, scene.cube);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneCullingGroups = SceneCullingGroupsState();
}
} // namespace

extern const GfxScene kSceneCullingGroups;
const GfxScene kSceneCullingGroups = {"culling-groups",
    "a culling group's spheres culled with the camera: events per pass against the harness's own plane and band test, "
    "cubes coloured by their reported state",
    &RunSceneCullingGroups, &ReadSceneCullingGroupsResult, &DrawSceneCullingGroupsReference, &FinishSceneCullingGroups,
    &DrawSceneCullingGroupsReference, false};
