// Scenes "forward-jobs" and "forward-jobs-single" (GL core and Vulkan): a wall of 300 cubes (20 x
// 15, 1.2 apart, 24 in front of the camera) in three colours, two materials of queue 2000 and one
// of queue 2450, with graphics jobs on. Enough items for the forward loop to split its opaque list
// into several render jobs of the device's least 128 items each.
//
// Frame 1 is drawn without a job queue: one render job on the main thread. Then "forward-jobs"
// starts a job queue of 7 workers, so that the device offers 7 render jobs (recorded on job threads
// where the device has graphics jobs, else run one after the other), and draws frame 2;
// "forward-jobs-single" draws frame 2 as frame 1. The last frame is the one compared with the
// reference (the harness's own projection of the cubes in their colours). Log lines (checked by
// the tests): "forward-jobs: frame 1 render jobs 1", "forward-jobs: frame 2 render jobs J" and, on
// GL, "forward-jobs: frame 2 equals frame 1: E".
#include <cmath>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GraphicsJobsSetting.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
constexpr int32_t kSceneForwardJobsColumns = 20;
constexpr int32_t kSceneForwardJobsRows = 15;
constexpr int32_t kSceneForwardJobsCubes = kSceneForwardJobsColumns * kSceneForwardJobsRows;
constexpr int32_t kSceneForwardJobsWorkers = 7;
constexpr double kSceneForwardJobsDepth = 24.0;
constexpr double kSceneForwardJobsSpacing = 1.2;
constexpr double kSceneForwardJobsCubeScale = 0.7;
constexpr float kSceneForwardJobsFieldOfView = 60.0f;
constexpr float kSceneForwardJobsNear = 1.0f;
constexpr float kSceneForwardJobsFar = 60.0f;
constexpr float kSceneForwardJobsBackground[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr uint32_t kSceneForwardJobsSolidColor = 2;
constexpr double kSceneForwardJobsEdgeDistance = 1.0;
constexpr float kSceneForwardJobsColors[3][4] = {
    {0.2f, 0.4f, 1.0f, 1.0f}, {1.0f, 0.8f, 0.2f, 1.0f}, {0.8f, 0.2f, 0.6f, 1.0f}};
constexpr int32_t kSceneForwardJobsQueues[3] = {2000, 2000, 2450};
const GfxSceneCubeView kSceneForwardJobsView = {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kSceneForwardJobsFieldOfView};

struct SceneForwardJobsState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* cubeShader = nullptr;
    Mesh* cube = nullptr;
    Material* materials[3] = {};
    GameObject* cubes[kSceneForwardJobsCubes] = {};
    Camera* camera = nullptr;
    GraphicsJobsSetting* graphicsJobs = nullptr;
    bool madeJobQueue = false;
    std::vector<uint8_t> frame;
} s_SceneForwardJobs;

GfxSceneCubePose SceneForwardJobsPose(int32_t index)
{
    const int32_t column = index % kSceneForwardJobsColumns;
    const int32_t row = index / kSceneForwardJobsColumns;
    // Off the centre by a little, so that no cube edge falls on a row or column of pixel centres,
    // where the devices' rules for a pixel on an edge differ.
    return {{(column - (kSceneForwardJobsColumns - 1) * 0.5) * kSceneForwardJobsSpacing + 0.023,
                (row - (kSceneForwardJobsRows - 1) * 0.5) * kSceneForwardJobsSpacing + 0.031, kSceneForwardJobsDepth},
        {0.0, 1.0, 0.0}, 0.0, kSceneForwardJobsCubeScale};
}

int32_t SceneForwardJobsMaterial(int32_t index)
{
    return index % 5 == 0 ? 2 : index % 2;
}

bool MakeSceneForwardJobsObjects(GfxSceneContext& context)
{
    SceneForwardJobsState& scene = s_SceneForwardJobs;
    scene.cube = MakeGfxSceneCubeMesh();
    for (int32_t i = 0; i < 3; ++i)
    {
        scene.materials[i] = MakeGfxSceneColorMaterial(*scene.cubeShader, kSceneForwardJobsColors[i]);
        if (scene.materials[i] == nullptr)
            return false;
        scene.materials[i]->SetCustomRenderQueue(kSceneForwardJobsQueues[i]);
    }
    for (int32_t i = 0; i < kSceneForwardJobsCubes; ++i)
    {
        core::string error;
        scene.cubes[i] = MakeGfxSceneCubeObject("cube", 0, SceneForwardJobsPose(i), *scene.cube,
            *scene.materials[SceneForwardJobsMaterial(i)], error);
        if (scene.cubes[i] == nullptr)
        {
            context.Log("forward-jobs: a component did not attach: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

bool DrawSceneForwardJobsFrame(GfxSceneContext& context, int32_t frameNumber, std::vector<uint8_t>& frame)
{
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    context.Log("forward-jobs: frame %d render jobs %d\n", frameNumber, device.GetRenderJobCount(kSceneForwardJobsCubes));
    GetRenderManager()->RenderCameras(0);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, context.deviceName == "vulkan", "forward-jobs", frame);
}

bool RunSceneForwardJobsWith(GfxSceneContext& context, bool workers)
{
    SceneForwardJobsState& scene = s_SceneForwardJobs;
    if (GetJobQueue() != nullptr)
    {
        context.Log("forward-jobs: a job queue exists already\n");
        return false;
    }
    scene.cubeShader = StartGfxSceneCubeScene(context, "forward-jobs", scene.data, scene.objectModel);
    if (scene.cubeShader == nullptr)
        return false;
    scene.graphicsJobs = new GraphicsJobsSetting();
    if (scene.graphicsJobs->GetSettings() == nullptr)
    {
        context.Log("forward-jobs: the player settings did not make\n");
        return false;
    }
    GetGlobalShaderState().ReadGraphicsJobsSetting();
    if (!MakeSceneForwardJobsObjects(context))
        return false;
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneForwardJobsSolidColor, 0, kSceneForwardJobsBackground,
        kSceneForwardJobsView, kSceneForwardJobsNear, kSceneForwardJobsFar);
    scene.camera->GetGameObjectPtr()->Activate();

    std::vector<uint8_t> first;
    if (!DrawSceneForwardJobsFrame(context, 1, first))
        return false;
    if (workers)
    {
        CreateJobQueue("Forward Jobs Scene Jobs", "Forward Jobs Worker", kSceneForwardJobsWorkers);
        scene.madeJobQueue = true;
    }
    if (!DrawSceneForwardJobsFrame(context, 2, scene.frame))
        return false;
    // The Vulkan frames are the window's, read once after the last.
    if (context.deviceName != "vulkan")
        context.Log("forward-jobs: frame 2 equals frame 1: %d\n", scene.frame == first ? 1 : 0);
    return true;
}

bool RunSceneForwardJobs(GfxSceneContext& context)
{
    return RunSceneForwardJobsWith(context, true);
}

bool RunSceneForwardJobsSingle(GfxSceneContext& context)
{
    return RunSceneForwardJobsWith(context, false);
}

bool ReadSceneForwardJobsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneForwardJobs.frame, context.width, context.height);
    return true;
}

// The expected picture (rows top first) and, beside the images, "edges.png".
bool DrawSceneForwardJobsReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawGfxSceneFlatCubesReference(context, "forward-jobs", image, kSceneForwardJobsView, kSceneForwardJobsCubes,
        &SceneForwardJobsPose, [](int32_t i) { return kSceneForwardJobsColors[SceneForwardJobsMaterial(i)]; },
        kSceneForwardJobsBackground, kSceneForwardJobsEdgeDistance);
}

void FinishSceneForwardJobs(GfxSceneContext& context)
{
    SceneForwardJobsState& scene = s_SceneForwardJobs;
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    DestroyGfxSceneCubes(context, scene.cubes, scene.materials, scene.cube);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    if (scene.madeJobQueue)
        DestroyJobQueue();
    delete scene.graphicsJobs;
    GetGlobalShaderState().ReadGraphicsJobsSetting();
    s_SceneForwardJobs = SceneForwardJobsState();
}
} // namespace

extern const GfxScene kSceneForwardJobs;
const GfxScene kSceneForwardJobs = {"forward-jobs",
    "300 cubes drawn by the forward loop in one render job, then with 7 workers in several; the frames are equal",
    &RunSceneForwardJobs, &ReadSceneForwardJobsResult, &DrawSceneForwardJobsReference, &FinishSceneForwardJobs,
    &DrawSceneForwardJobsReference, false};
extern const GfxScene kSceneForwardJobsSingle;
const GfxScene kSceneForwardJobsSingle = {"forward-jobs-single",
    "the forward-jobs cubes drawn twice in one render job, the frame the split frames are compared with",
    &RunSceneForwardJobsSingle, &ReadSceneForwardJobsResult, &DrawSceneForwardJobsReference, &FinishSceneForwardJobs,
    &DrawSceneForwardJobsReference, false};
