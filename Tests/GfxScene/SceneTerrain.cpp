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
#include "Runtime/Objects/Managers/GlobalManagerLoading.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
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
    GlobalManagerTable savedManagers {};
    bool managersSaved = false;
    bool startedManager = false;
    std::vector<uint8_t> frame;
} s_SceneTerrain;

bool LoadSceneTerrainLevel(GfxSceneContext& context)
{
    SceneTerrainState& scene = s_SceneTerrain;
    const std::string folder = context.outFolder + "/game";
    SampleGameOptions options;
    options.withTerrain = true;
    options.withManagedRuntime = false;
    std::string error;
    if (!WriteSampleGame(folder, options, &error))
    {
        context.Log("terrain: the sample game writer failed: %s\n", error.c_str());
        return false;
    }
    // The game's managers replace the harness's while the level is drawn.
    scene.savedManagers = GetGlobalManagerTable();
    scene.managersSaved = true;
    for (GameManager*& slot : GetGlobalManagerTable().instances)
        slot = nullptr;
    const std::string managers = folder + "/globalgamemanagers";
    const std::string assets = folder + "/globalgamemanagers.assets";
    core::string failure = LoadEarlyGlobalManagers(managers.c_str());
    if (failure.empty())
        failure = LoadGlobalManagers(managers.c_str(), assets.c_str(), 0xFFFFFFFFu);
    if (!failure.empty())
    {
        context.Log("terrain: the game's managers did not load: %s\n", failure.c_str());
        return false;
    }
    if (GetTerrainManager() == nullptr)
    {
        StartTerrainManager();
        scene.startedManager = true;
    }
    // The level names its shared assets by the file's name, as the player opens it in the folder.
    StoredObjectManager& stored = *GetStoredObjectManager();
    stored.SetPathRedirect(core::string("sharedassets0.assets"), core::string((folder + "/sharedassets0.assets").c_str()));
    const core::string level((folder + "/level0").c_str());
    if (stored.LoadAllObjectsOfPath(level))
    {
        context.Log("terrain: cannot load %s\n", level.c_str());
        return false;
    }
    // As the scene's load leaves them: the GameObjects live scene objects (all of them before any
    // works out whether it is active, fathers before their children, since each asks its father),
    // then their components applied.
    dynamic_array<Object*> loaded(kMemTempAlloc);
    FindObjectsOfType(GameObject::GetClassTypeRecord(), loaded);
    std::vector<GameObject*> gameObjects;
    for (Object* object : loaded)
        if (object->IsPersistent())
            gameObjects.push_back(static_cast<GameObject*>(object));
    const auto depth = [](const GameObject* gameObject) {
        int32_t fathers = 0;
        for (const Transform* at = gameObject->GetTransform(); at != nullptr && at->GetParent() != nullptr; at = at->GetParent())
            ++fathers;
        return fathers;
    };
    std::stable_sort(gameObjects.begin(), gameObjects.end(),
        [&](const GameObject* a, const GameObject* b) { return depth(a) < depth(b); });
    for (GameObject* gameObject : gameObjects)
        gameObject->SetIsPersistent(false);
    for (GameObject* gameObject : gameObjects)
        gameObject->ApplyLoadedState(3);
    for (GameObject* gameObject : gameObjects)
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            gameObject->GetComponentAtIndex(i).ApplyLoadedState(8);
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

// Whether the object came from the written game's files (or is one of its managers).
bool IsSceneTerrainGameObject(Object& object, const std::string& folder)
{
    StoredObjectManager* stored = GetStoredObjectManager();
    const core::string path = stored != nullptr ? stored->GetPathOfInstanceID(object.GetInstanceID()) : core::string();
    const std::string text(path.c_str());
    return text.rfind(folder, 0) == 0 || text == "sharedassets0.assets";
}

void FinishSceneTerrain(GfxSceneContext& context)
{
    SceneTerrainState& scene = s_SceneTerrain;
    const std::string folder = context.outFolder + "/game";
    if (StoredObjectManager* stored = GetStoredObjectManager())
        stored->IntegrateAllPending();
    std::vector<Object*> loaded;
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(Object::GetClassTypeRecord(), objects);
    for (Object* object : objects)
        if (IsSceneTerrainGameObject(*object, folder))
            loaded.push_back(object);
    // The managers the loading made for the slots the file left empty; the harness's own stay (a
    // scene refused before its level was loaded leaves the table as the harness made it).
    if (scene.managersSaved)
        for (GameManager*& manager : GetGlobalManagerTable().instances)
        {
            const auto& saved = scene.savedManagers.instances;
            const bool harnesses = std::find(std::begin(saved), std::end(saved), manager) != std::end(saved);
            if (manager != nullptr && !harnesses && std::find(loaded.begin(), loaded.end(), manager) == loaded.end())
                loaded.push_back(manager);
            manager = nullptr;
        }
    // The level's GameObjects leave the scene first (the zone leaves the wind's list, the renderers
    // the scene), the terrains before their data; then the hierarchies are taken apart and all of
    // it goes.
    for (Object* object : loaded)
        if (auto* gameObject = dynamic_cast<GameObject*>(object); gameObject != nullptr && gameObject->IsActiveInHierarchy())
            gameObject->Deactivate(2);
    for (Object*& object : loaded)
        if (dynamic_cast<Terrain*>(object) != nullptr)
        {
            DestroyObjectInstance(object);
            object = nullptr;
        }
    DestroyObjectsTogether(loaded);
    if (scene.startedManager)
        StopTerrainManager();
    // The patch renderers' pool keeps its chunks for the process; the scene gives back its own.
    if (FixedSizePool* pool = GetQuadTreeNodeRendererPool())
        pool->Release();
    if (scene.managersSaved)
        GetGlobalManagerTable() = scene.savedManagers;
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    scene.managersSaved = false;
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
