// Scene "terrain" (GL core and Vulkan): the sample game's terrain level, written by the sample
// game's writer into "<out>/game" and loaded as the player loads it (the global managers with the
// shader name registry, then the first scene's objects through the stored-object manager, each
// GameObject made a live scene object and its components applied), drawn by its camera at 640 x
// 480 through the render loop at a fixed time on the game clock (kSceneTerrainTime), read back
// through the device as the level's screenshot is. The frame is checked in the harness against the
// level's CPU references (Tests/SampleGame/Tests/SampleTerrainFrameReference.h): the log gives
// "terrain: reference failures N" and each failure on a line "terrain: failure ...". "edges.png" is
// the frame's edge band; "reference.png" the CPU's picture of the ground's blend where the pixels'
// rays meet the analytic surface (black where they miss), for looking at.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneSampleGameLevel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/Tests/SampleTerrainFrameReference.h"

namespace
{
/// The game clock's time the frame is drawn at: the same on every device and threading, so that the
/// wind stands alike.
constexpr double kSceneTerrainTime = 1.0;
/// Frames drawn before the one read back: the terrain applies its pending changes, renders its
/// imposters and fills its patch caches over the first ones, as the player's level runs 30 frames
/// before its screenshot.
constexpr int32_t kSceneTerrainWarmUpFrames = 3;

struct SceneTerrainState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    GfxSceneSampleGameLevel level;
    bool startedManager = false;
    std::vector<uint8_t> frame;
} s_SceneTerrain;

bool LoadSceneTerrainLevel(GfxSceneContext& context)
{
    SceneTerrainState& scene = s_SceneTerrain;
    SampleGameOptions options;
    options.withTerrain = true;
    options.withManagedRuntime = false;
    // The terrains find their manager as they are applied.
    const auto startManager = [&] {
        if (GetTerrainManager() == nullptr)
        {
            StartTerrainManager();
            scene.startedManager = true;
        }
    };
    if (!LoadGfxSceneSampleGameLevel(context, "terrain", options, scene.level, startManager))
        return false;
    dynamic_array<Object*> cameras(kMemTempAlloc);
    FindObjectsOfType(Camera::GetClassTypeRecord(), cameras);
    if (cameras.size() != 1 || !static_cast<Camera*>(cameras[0])->IsAddedToManager())
    {
        context.Log("terrain: the loaded level's one camera is not drawing (%zu cameras)\n", cameras.size());
        return false;
    }
    if (GetTerrainModuleInterface().GetActiveTerrain() == nullptr)
    {
        context.Log("terrain: the loaded level holds no active terrain\n");
        return false;
    }
    return true;
}

bool RunSceneTerrain(GfxSceneContext& context)
{
    SceneTerrainState& scene = s_SceneTerrain;
    if (context.deviceName != "vulkan" && context.deviceName != "glcore")
    {
        context.Log("terrain: the level's shaders are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (context.width != kSampleTerrainFrameWidth || context.height != kSampleTerrainFrameHeight)
    {
        context.Log("terrain: the level's references are for %dx%d (--size)\n", kSampleTerrainFrameWidth, kSampleTerrainFrameHeight);
        return false;
    }
    if (!scene.data.Start(context))
        return false;
    LoadErrorShader();
    StartGfxSceneRenderer(context, scene.objectModel);
    if (!LoadSceneTerrainLevel(context))
        return false;
    GfxDevice& device = *context.device;
    for (int32_t frame = 0; frame <= kSceneTerrainWarmUpFrames; ++frame)
    {
        GetTimeManager()->SetFrameTime(kSceneTerrainTime);
        BeginSceneBackBufferFrame(context, device);
        GetRenderManager()->RenderCameras(0);
        device.SetViewport(RectInt {0, 0, context.width, context.height});
        if (frame < kSceneTerrainWarmUpFrames)
        {
            device.EndFrame();
            continue;
        }
        if (!CaptureSceneFrame(device, context.width, context.height, scene.frame))
        {
            context.Log("terrain: CaptureScreenshot failed\n");
            return false;
        }
    }
    const std::vector<std::string> failures =
        CheckSampleTerrainFrame(ImageFromBottomUpRows(scene.frame, context.width, context.height));
    context.Log("terrain: reference failures %zu\n", failures.size());
    for (const std::string& failure : failures)
        context.Log("terrain: failure %s\n", failure.c_str());
    return true;
}

bool ReadSceneTerrainResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneTerrain.frame, context.width, context.height);
    return !s_SceneTerrain.frame.empty();
}

bool DrawSceneTerrainReference(GfxSceneContext& context, ComparedImage& image)
{
    image = SampleTerrainGroundPicture();
    const ComparedImage frame = ImageFromBottomUpRows(s_SceneTerrain.frame, context.width, context.height);
    if (!WriteSceneImage(context.outFolder + "/edges.png", SampleTerrainEdgeBandImage(frame)))
        return false;
    return true;
}

void FinishSceneTerrain(GfxSceneContext& context)
{
    SceneTerrainState& scene = s_SceneTerrain;
    // The terrains go before their data.
    FinishGfxSceneSampleGameLevel(scene.level, [](std::vector<Object*>& loaded) {
        for (Object*& object : loaded)
            if (dynamic_cast<Terrain*>(object) != nullptr)
            {
                DestroyObjectInstance(object);
                object = nullptr;
            }
    });
    if (scene.startedManager)
        StopTerrainManager();
    // The patch renderers' pool keeps its chunks for the process; the scene gives back its own.
    if (FixedSizePool* pool = GetQuadTreeNodeRendererPool())
        pool->Release();
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    scene.startedManager = false;
    scene.frame.clear();
}
} // namespace

extern const GfxScene kSceneTerrain;
const GfxScene kSceneTerrain = {"terrain",
    "the sample game's terrain level, written by its writer and loaded as the player loads it, drawn by its camera at 640x480; "
    "the frame is checked against the level's CPU references (splat probes, tree windows, grass range)",
    &RunSceneTerrain, &ReadSceneTerrainResult, &DrawSceneTerrainReference, &FinishSceneTerrain, &DrawSceneTerrainReference, false,
    false, &ReadSceneTerrainResult};
