// Scene "occlusion" (GL core and Vulkan): a baked room behind a wall with a door. The camera (at
// z 4, looking down +z) stands in the outer cell; a wall of 24 grey tiles (cubes of scale 2
// at z 8..10, one tile left out as the door) fills its whole view; behind it the room cell holds
// 64 cubes in a 4 x 4 x 4 grid, each of its own colour, seen only through the door. The baker
// writes the two cells, the room's cubes as static renderers and the door as a portal between the
// cells; occlusion settings of a loaded scene bind them to the cubes and to an OcclusionPortal
// component. The wall's tiles are not baked: they are dynamic nodes.
//
// Every pass draws into a render texture that is read back. Counts first, then pixels:
//   "occlusion: static nodes S, portal index P"
//   "occlusion: the harness sees room set B" (the room cubes nearest at some pixel of its picture)
//   "occlusion: PASS workers W: visible room R wall L set B" (B: the room cubes' visible flags)
//     for the frustum alone (the camera's occlusion culling off), then with occlusion with the
//     door open and closed, without workers and with 7 (the query split into jobs);
//   "occlusion: open frame workers W: N of C pixels outside the edges differ from the frustum-only frame"
//   "occlusion: closed frame workers W: N of C pixels outside the edges differ from the picture without the room"
//   "occlusion: the room shows in N pixels of the harness's picture"
// The window's frame is the open door with occlusion; its reference is the harness's own picture:
// per pixel the nearest cube its ray meets (double precision), else the background; "edges.png"
// marks the pixels within one pixel of a projected cube edge, left out of every comparison.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingData.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingModule.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"
#include "Runtime/Rendering/Occlusion/Tests/OcclusionTestRoom.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/OcclusionBaker.h"

namespace
{
constexpr float kSceneOcclusionFieldOfView = 60.0f;
constexpr float kSceneOcclusionNear = 1.0f;
constexpr float kSceneOcclusionFar = 60.0f;
constexpr float kSceneOcclusionBackground[4] = {0.05f, 0.05f, 0.1f, 1.0f};
constexpr float kSceneOcclusionWallColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
constexpr uint32_t kSceneOcclusionSolidColor = 2;
constexpr double kSceneOcclusionEdgeDistance = 1.0;
constexpr int32_t kSceneOcclusionGrid = 4;
constexpr int32_t kSceneOcclusionRoomCubes = kSceneOcclusionGrid * kSceneOcclusionGrid * kSceneOcclusionGrid;
constexpr int32_t kSceneOcclusionWallTiles = 24;
constexpr int32_t kSceneOcclusionWorkers = 7;
constexpr int32_t kSceneOcclusionSceneHandle = 9400;
// The wall's front face and back face; the door is the tile at the centre, 2 x 2.
constexpr double kSceneOcclusionWallZ = 9.0;
constexpr double kSceneOcclusionTileScale = 2.0;
constexpr float kSceneOcclusionCellSplit = 9.0f;
constexpr float kSceneOcclusionCellReach = 30.0f;
const GfxSceneCubeView kSceneOcclusionView = {{{0.0, 0.0, 4.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kSceneOcclusionFieldOfView};

GfxSceneCubePose SceneOcclusionRoomPose(int32_t cube)
{
    const double across[kSceneOcclusionGrid] = {-6.0, -1.2, 1.2, 6.0};
    const double deep[kSceneOcclusionGrid] = {14.0, 17.0, 20.0, 23.0};
    const int32_t i = cube % kSceneOcclusionGrid, j = (cube / kSceneOcclusionGrid) % kSceneOcclusionGrid,
                  k = cube / (kSceneOcclusionGrid * kSceneOcclusionGrid);
    return {{across[i], across[j], deep[k]}, {0.0, 1.0, 0.0}, 0.0, 1.0};
}

// The 5 x 5 tiles of the wall without the centre one.
GfxSceneCubePose SceneOcclusionTilePose(int32_t tile)
{
    const int32_t slot = tile < 12 ? tile : tile + 1;
    const double x = kSceneOcclusionTileScale * double(slot % 5 - 2), y = kSceneOcclusionTileScale * double(slot / 5 - 2);
    return {{x, y, kSceneOcclusionWallZ}, {0.0, 1.0, 0.0}, 0.0, kSceneOcclusionTileScale};
}

// Each room cube's own colour: no two alike, none the wall's or the background's.
void SceneOcclusionRoomColor(int32_t cube, float color[4])
{
    color[0] = 0.2f + 0.2f * float(cube % kSceneOcclusionGrid);
    color[1] = 0.2f + 0.2f * float((cube / kSceneOcclusionGrid) % kSceneOcclusionGrid);
    color[2] = 0.2f + 0.2f * float(cube / (kSceneOcclusionGrid * kSceneOcclusionGrid));
    color[3] = 1.0f;
}

OcclusionBakeBox SceneOcclusionBox(const GfxSceneCubePose& pose)
{
    return OcclusionTestBox(float(pose.position[0]), float(pose.position[1]), float(pose.position[2]), float(pose.scale * 0.5));
}

// The outer cell (the camera's) and the room cell, split inside the wall; the door joins them.
// The room's cubes are renderers 0..63 of the one scene, the door is user index 64.
OcclusionBakeInput SceneOcclusionBakeInput()
{
    const float reach = kSceneOcclusionCellReach;
    OcclusionBakeInput input;
    input.cells = {{Vector3f(-reach, -reach, -reach), Vector3f(reach, reach, kSceneOcclusionCellSplit)},
        {Vector3f(-reach, -reach, kSceneOcclusionCellSplit), Vector3f(reach, reach, 2.0f * reach)}};
    for (int32_t cube = 0; cube < kSceneOcclusionRoomCubes; ++cube)
        input.objects.push_back({SceneOcclusionBox(SceneOcclusionRoomPose(cube)), uint32_t(cube)});
    const float door = float(kSceneOcclusionTileScale * 0.5);
    input.portals.push_back({{Vector3f(-door, -door, float(kSceneOcclusionWallZ) - door),
                                 Vector3f(door, door, float(kSceneOcclusionWallZ) + door)},
        0, 1, uint32_t(kSceneOcclusionRoomCubes)});
    return input;
}

GUID SceneOcclusionSceneGUID()
{
    GUID guid;
    for (uint32_t i = 0; i < 4; ++i)
        guid.data[i] = 0x0CC10000u + i;
    return guid;
}

/// A cube of the harness's picture: its pose, projected hull with its bounding rectangle, colour.
struct SceneOcclusionShape
{
    GfxSceneCubePose pose;
    std::vector<GfxSceneCubePoint> hull;
    double minX, maxX, minY, maxY;
    float color[4];
    bool room;
};

/// The harness's pictures (rows bottom first, RGB) with and without the room, and the edge mask.
struct SceneOcclusionPicture
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> withRoom, withoutRoom, edges;
    int32_t roomPixels = 0;
    /// Per room cube, '1' when it is the nearest at some pixel centre.
    std::string roomSeen;
};

struct SceneOcclusionPassCounts
{
    int32_t room = 0, wall = 0;
    std::string set;
};

struct SceneOcclusionState
{
    SceneShaderData data;
    Shader* cubeShader = nullptr;
    Mesh* cube = nullptr;
    std::vector<Material*> materials;
    std::vector<GameObject*> cubes;
    std::vector<MeshRenderer*> roomRenderers, wallRenderers;
    Camera* camera = nullptr;
    GameObject* door = nullptr;
    OcclusionPortal* portal = nullptr;
    OcclusionCullingData* asset = nullptr;
    OcclusionCullingSettings* settings = nullptr;
    SceneRecord* scene = nullptr;
    GameManager* previousSettings = nullptr;
    bool madeModule = false;
    bool madeSceneManager = false;
    bool madeJobQueue = false;
    std::vector<RenderTexture*> targets;
    RenderTexture* target = nullptr;
    Texture2D* read = nullptr;
    SceneRendererObjectModel objectModel;
    SceneOcclusionPicture picture;
    std::vector<uint8_t> frame;
} s_SceneOcclusion;

std::vector<SceneOcclusionShape> SceneOcclusionShapes(int32_t width, int32_t height)
{
    std::vector<SceneOcclusionShape> shapes;
    auto add = [&](const GfxSceneCubePose& pose, const float* color, bool room) {
        SceneOcclusionShape shape;
        shape.pose = pose;
        shape.hull = GfxSceneCubeHull(pose, kSceneOcclusionView, width, height);
        shape.minX = shape.minY = std::numeric_limits<double>::max();
        shape.maxX = shape.maxY = std::numeric_limits<double>::lowest();
        for (const GfxSceneCubePoint& point : shape.hull)
        {
            shape.minX = std::min(shape.minX, point.x);
            shape.maxX = std::max(shape.maxX, point.x);
            shape.minY = std::min(shape.minY, point.y);
            shape.maxY = std::max(shape.maxY, point.y);
        }
        std::memcpy(shape.color, color, sizeof(shape.color));
        shape.room = room;
        shapes.push_back(shape);
    };
    for (int32_t tile = 0; tile < kSceneOcclusionWallTiles; ++tile)
        add(SceneOcclusionTilePose(tile), kSceneOcclusionWallColor, false);
    for (int32_t cube = 0; cube < kSceneOcclusionRoomCubes; ++cube)
    {
        float color[4];
        SceneOcclusionRoomColor(cube, color);
        add(SceneOcclusionRoomPose(cube), color, true);
    }
    return shapes;
}

// Every cube is in front of the near plane, so each projects to a proper hull.
const SceneOcclusionPicture& SceneOcclusionHarnessPicture(int32_t width, int32_t height)
{
    SceneOcclusionPicture& picture = s_SceneOcclusion.picture;
    if (picture.width == width && picture.height == height)
        return picture;
    picture = SceneOcclusionPicture();
    picture.width = width;
    picture.height = height;
    const size_t count = size_t(width) * size_t(height);
    picture.withRoom.assign(count * 3, 0);
    picture.withoutRoom.assign(count * 3, 0);
    picture.edges.assign(count, 0);
    picture.roomSeen.assign(size_t(kSceneOcclusionRoomCubes), '0');
    const std::vector<SceneOcclusionShape> shapes = SceneOcclusionShapes(width, height);
    const double margin = kSceneOcclusionEdgeDistance + 1.0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const double cx = double(x) + 0.5, cy = double(y) + 0.5;
            const float* nearest[2] = {kSceneOcclusionBackground, kSceneOcclusionBackground};
            double depth[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
            size_t nearestShape = shapes.size();
            bool edge = false;
            for (size_t shapeIndex = 0; shapeIndex < shapes.size(); ++shapeIndex)
            {
                const SceneOcclusionShape& shape = shapes[shapeIndex];
                if (cx < shape.minX - margin || cx > shape.maxX + margin || cy < shape.minY - margin || cy > shape.maxY + margin)
                    continue;
                const double distance = GfxSceneCubeSignedDistance(shape.hull, cx, cy);
                edge = edge || std::fabs(distance) <= kSceneOcclusionEdgeDistance;
                if (distance <= 0.0)
                    continue;
                const double hit = GfxSceneCubeRayDepth(shape.pose, kSceneOcclusionView, cx, cy, width, height);
                if (hit <= 0.0)
                    continue;
                for (int32_t withRoom = 0; withRoom < 2; ++withRoom)
                    if ((withRoom != 0 || !shape.room) && hit < depth[withRoom])
                    {
                        depth[withRoom] = hit;
                        nearest[withRoom] = shape.color;
                        nearestShape = withRoom != 0 ? shapeIndex : nearestShape;
                    }
            }
            // The shapes hold the wall's tiles first, then the room's cubes in order.
            if (nearestShape < shapes.size() && shapes[nearestShape].room)
                picture.roomSeen[nearestShape - size_t(kSceneOcclusionWallTiles)] = '1';
            const size_t index = size_t(y) * size_t(width) + size_t(x);
            picture.edges[index] = edge ? 1 : 0;
            for (int32_t channel = 0; channel < 3; ++channel)
            {
                picture.withoutRoom[index * 3 + size_t(channel)] = uint8_t(std::lround(nearest[0][channel] * 255.0f));
                picture.withRoom[index * 3 + size_t(channel)] = uint8_t(std::lround(nearest[1][channel] * 255.0f));
            }
            if (!edge && nearest[0] != nearest[1])
                ++picture.roomPixels;
        }
    return picture;
}

/// The pixels outside the edges where `frame` (RGBA, rows bottom first) differs by more than 1
/// in a channel from `expected` (RGB or RGBA per `expectedStride`); `compared` counts those tested.
int32_t SceneOcclusionDifferingPixels(const std::vector<uint8_t>& frame, const uint8_t* expected, size_t expectedStride,
    const SceneOcclusionPicture& picture, int32_t& compared)
{
    compared = 0;
    int32_t differing = 0;
    const size_t count = size_t(picture.width) * size_t(picture.height);
    if (frame.size() < count * 4)
        return int32_t(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (picture.edges[i] != 0)
            continue;
        ++compared;
        for (size_t channel = 0; channel < 3; ++channel)
            if (std::abs(int(frame[i * 4 + channel]) - int(expected[i * expectedStride + channel])) > 1)
            {
                ++differing;
                break;
            }
    }
    return differing;
}

bool MakeSceneOcclusionCubes(GfxSceneContext& context)
{
    SceneOcclusionState& scene = s_SceneOcclusion;
    scene.cube = MakeGfxSceneCubeMesh();
    const int32_t colorName = PropertyNameToId("_Color");
    auto add = [&](const char* name, const GfxSceneCubePose& pose, const float* color, std::vector<MeshRenderer*>& renderers) {
        Material* material = Material::CreateMaterial(scene.cubeShader, 0);
        if (material == nullptr)
            return false;
        material->SetColor(colorName, Vector4f(color[0], color[1], color[2], color[3]));
        scene.materials.push_back(material);
        core::string error;
        GameObject* cube = MakeGfxSceneCubeObject(name, 0, pose, *scene.cube, *material, error);
        if (cube == nullptr)
        {
            context.Log("occlusion: a component did not attach: %s\n", error.c_str());
            return false;
        }
        scene.cubes.push_back(cube);
        renderers.push_back(static_cast<MeshRenderer*>(FindComponentOfType(*cube, *MeshRenderer::GetClassTypeRecord())));
        return true;
    };
    for (int32_t tile = 0; tile < kSceneOcclusionWallTiles; ++tile)
        if (!add(("Wall" + std::to_string(tile)).c_str(), SceneOcclusionTilePose(tile), kSceneOcclusionWallColor, scene.wallRenderers))
            return false;
    for (int32_t cube = 0; cube < kSceneOcclusionRoomCubes; ++cube)
    {
        float color[4];
        SceneOcclusionRoomColor(cube, color);
        if (!add(("Room" + std::to_string(cube)).c_str(), SceneOcclusionRoomPose(cube), color, scene.roomRenderers))
            return false;
    }
    return true;
}

// The baked data as a loaded scene gives it: the asset, the scene's settings naming the room's
// renderers and the door, the scene in the scene manager, its settings the active ones.
bool BindSceneOcclusionData(GfxSceneContext& context)
{
    SceneOcclusionState& scene = s_SceneOcclusion;
    if (!GetOcclusionCullingInterface().IsModulePresent())
    {
        InitializeOcclusionCullingModule();
        scene.madeModule = true;
    }
    if (GetNativeSceneManager() == nullptr)
    {
        CreateNativeSceneManager();
        scene.madeSceneManager = true;
    }
    scene.door = &CreateGameObjectWithHideFlags("Door", true, 0, {"Transform", "OcclusionPortal"});
    scene.portal = static_cast<OcclusionPortal*>(FindComponentOfType(*scene.door, *OcclusionPortal::GetClassTypeRecord()));
    if (scene.portal == nullptr)
    {
        context.Log("occlusion: the door's OcclusionPortal did not attach\n");
        return false;
    }
    const std::vector<uint8_t> blob = BakeOcclusionData(SceneOcclusionBakeInput());
    const GUID guid = SceneOcclusionSceneGUID();
    scene.asset = static_cast<OcclusionCullingData*>(CreateObjectOfType(OcclusionCullingData::GetClassTypeRecord()));
    scene.asset->SetOcclusionData(blob.data(), int32_t(blob.size()));
    OcclusionScene entry;
    entry.indexRenderers = 0;
    entry.sizeRenderers = kSceneOcclusionRoomCubes;
    entry.indexPortals = 0;
    entry.sizePortals = 1;
    entry.scene = guid;
    scene.asset->SetScenes(&entry, 1);
    if (scene.asset->GetLoadedData() == nullptr)
    {
        context.Log("occlusion: the baked data did not load\n");
        return false;
    }
    std::vector<int32_t> renderers;
    for (const MeshRenderer* renderer : scene.roomRenderers)
        renderers.push_back(renderer->GetInstanceID());
    const int32_t portal = scene.portal->GetInstanceID();
    scene.settings = static_cast<OcclusionCullingSettings*>(CreateObjectOfType(OcclusionCullingSettings::GetClassTypeRecord()));
    scene.settings->SetOcclusionCullingDataID(scene.asset->GetInstanceID());
    scene.settings->SetSceneGUID(guid);
    scene.settings->SetStaticRenderers(renderers.data(), renderers.size());
    scene.settings->SetPortals(&portal, 1);
    scene.scene = SceneRecord::Create(kSceneOcclusionSceneHandle, kMemSceneManager, core::string("Occlusion Room"), core::string(),
        guid, -1);
    scene.scene->SetLoadingState(kSceneLoaded);
    scene.scene->SetLevelManagerID(kGlobalManagerOcclusionCullingSettings, scene.settings->GetInstanceID());
    GetNativeSceneManager()->AddScene(scene.scene);
    scene.scene->Release();
    scene.previousSettings = GetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings);
    SetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings, scene.settings);
    RendererRegistry& registry = GetRendererRegistry();
    registry.InvalidateOcclusionData();
    registry.ApplyPendingChangesAndRebuild();
    context.Log("occlusion: static nodes %d, portal index %d\n", int(registry.GetStaticNodeCount()),
        int(scene.portal->GetPortalIndex()));
    context.Log("occlusion: the harness sees room set %s\n",
        SceneOcclusionHarnessPicture(context.width, context.height).roomSeen.c_str());
    return registry.GetOcclusionData() != nullptr;
}

SceneOcclusionPassCounts CountSceneOcclusionVisible()
{
    SceneOcclusionPassCounts counts;
    for (const MeshRenderer* renderer : s_SceneOcclusion.roomRenderers)
    {
        const bool visible = renderer->IsVisibleInScene();
        counts.room += visible ? 1 : 0;
        counts.set += visible ? '1' : '0';
    }
    for (const MeshRenderer* renderer : s_SceneOcclusion.wallRenderers)
        counts.wall += renderer->IsVisibleInScene() ? 1 : 0;
    return counts;
}

// One pass into the render texture, read back into `pixels` (rows bottom first); logs its counts.
bool DrawSceneOcclusionPass(GfxSceneContext& context, const char* pass, bool useOcclusion, bool open, std::vector<uint8_t>& pixels)
{
    SceneOcclusionState& scene = s_SceneOcclusion;
    GfxDevice& device = *context.device;
    scene.portal->SetOpen(open);
    scene.camera->SetUseOcclusionCulling(useOcclusion);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    BeginSceneBackBufferFrame(context, device);
    RenderManager& manager = *GetRenderManager();
    // Whichever list the target puts the camera in, one of the two calls draws it.
    scene.camera->SetTargetTexture(scene.target);
    manager.RenderOffscreenCameras();
    manager.RenderCameras(0);
    RenderTexture::SetActive(scene.target);
    scene.read->ReadPixels(0, 0, 0, context.width, context.height, 0, 0, false, false);
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    GetRendererRegistry().UpdateEndOfFrameVisibility();
    const SceneOcclusionPassCounts counts = CountSceneOcclusionVisible();
    context.Log("occlusion: %s workers %d: visible room %d wall %d set %s\n", pass, int(GetJobQueueWorkerCount()),
        int(counts.room), int(counts.wall), counts.set.c_str());
    const SharedPixelData* read = scene.read->GetPixelData();
    if (read == nullptr)
    {
        context.Log("occlusion: %s was not read back\n", pass);
        return false;
    }
    const size_t bytes = size_t(context.width) * size_t(context.height) * 4;
    pixels.assign(read->GetBytes(), read->GetBytes() + bytes);
    device.EndFrame();
    return true;
}

// The passes of one worker count, compared after their counts are out.
bool DrawSceneOcclusionPasses(GfxSceneContext& context, const std::vector<uint8_t>* frustumFrame, std::vector<uint8_t>& frustum)
{
    std::vector<uint8_t> open, closed;
    if (frustumFrame == nullptr && !DrawSceneOcclusionPass(context, "frustum only", false, true, frustum))
        return false;
    if (!DrawSceneOcclusionPass(context, "open", true, true, open) || !DrawSceneOcclusionPass(context, "closed", true, false, closed))
        return false;
    const std::vector<uint8_t>& reference = frustumFrame != nullptr ? *frustumFrame : frustum;
    const SceneOcclusionPicture& picture = SceneOcclusionHarnessPicture(context.width, context.height);
    const int32_t workers = GetJobQueueWorkerCount();
    int32_t compared = 0;
    const int32_t openDiffering = SceneOcclusionDifferingPixels(open, reference.data(), 4, picture, compared);
    context.Log("occlusion: open frame workers %d: %d of %d pixels outside the edges differ from the frustum-only frame\n",
        int(workers), int(openDiffering), int(compared));
    const int32_t closedDiffering = SceneOcclusionDifferingPixels(closed, picture.withoutRoom.data(), 3, picture, compared);
    context.Log("occlusion: closed frame workers %d: %d of %d pixels outside the edges differ from the picture without the room\n",
        int(workers), int(closedDiffering), int(compared));
    return true;
}

bool RunSceneOcclusion(GfxSceneContext& context)
{
    SceneOcclusionState& scene = s_SceneOcclusion;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("occlusion: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (GetJobQueue() != nullptr)
    {
        context.Log("occlusion: a job queue exists already\n");
        return false;
    }
    scene.cubeShader = StartGfxSceneCubeShader(context, "occlusion", scene.data);
    if (scene.cubeShader == nullptr)
        return false;
    StartGfxSceneRenderer(context, scene.objectModel);
    scene.target = MakeSceneColorTarget(context.width, context.height, kDepthFormat24, scene.targets);
    scene.read = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    scene.read->CreatePixelStorage(context.width, context.height, 4, 0, 1, -1, 0);
    if (scene.target == nullptr || !MakeSceneOcclusionCubes(context))
    {
        context.Log("occlusion: the target or the cubes could not be made\n");
        return false;
    }
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneOcclusionSolidColor, 0, kSceneOcclusionBackground,
        kSceneOcclusionView, kSceneOcclusionNear, kSceneOcclusionFar);
    scene.camera->GetGameObjectPtr()->Activate();
    if (!BindSceneOcclusionData(context))
    {
        context.Log("occlusion: the registry holds no occlusion data\n");
        return false;
    }

    std::vector<uint8_t> frustum;
    if (!DrawSceneOcclusionPasses(context, nullptr, frustum))
        return false;
    CreateJobQueue("Occlusion Scene Jobs", "Occlusion Worker", kSceneOcclusionWorkers);
    scene.madeJobQueue = true;
    std::vector<uint8_t> unused;
    if (!DrawSceneOcclusionPasses(context, &frustum, unused))
        return false;
    DestroyJobQueue();
    scene.madeJobQueue = false;
    context.Log("occlusion: the room shows in %d pixels of the harness's picture\n",
        int(SceneOcclusionHarnessPicture(context.width, context.height).roomPixels));

    // The window: the door open, with occlusion.
    GfxDevice& device = *context.device;
    scene.portal->SetOpen(true);
    scene.camera->SetUseOcclusionCulling(true);
    scene.camera->SetTargetTexture(nullptr);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    GetRendererRegistry().UpdateEndOfFrameVisibility();
    return EndSceneFrame(context, device, vulkan, "occlusion", scene.frame);
}

bool ReadSceneOcclusionResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneOcclusion.frame, context.width, context.height);
    return true;
}

// The picture with the room (rows top first) and "edges.png".
bool DrawSceneOcclusionReference(GfxSceneContext& context, ComparedImage& image)
{
    const SceneOcclusionPicture& picture = SceneOcclusionHarnessPicture(context.width, context.height);
    return DrawGfxSceneEdgedReference(context, "occlusion", image, [&](double cx, double cy, uint8_t rgb[3]) {
        const int32_t x = std::clamp(int32_t(cx), 0, picture.width - 1), y = std::clamp(int32_t(cy), 0, picture.height - 1);
        const size_t index = size_t(y) * size_t(picture.width) + size_t(x);
        std::memcpy(rgb, &picture.withRoom[index * 3], 3);
        return picture.edges[index] != 0;
    });
}

void FinishSceneOcclusion(GfxSceneContext& context)
{
    SceneOcclusionState& scene = s_SceneOcclusion;
    if (scene.madeJobQueue)
        DestroyJobQueue();
    // The data first: the settings leave the global slot and the scene manager, the registry
    // forgets the data, then the asset unloads it.
    if (scene.settings != nullptr)
        SetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings, scene.previousSettings);
    if (scene.scene != nullptr)
        GetNativeSceneManager()->RemoveScene(scene.scene);
    if (scene.settings != nullptr)
        DestroyObjectInstance(scene.settings);
    if (scene.asset != nullptr)
        DestroyObjectInstance(scene.asset);
    RendererRegistry& registry = GetRendererRegistry();
    registry.InvalidateOcclusionData();
    registry.ApplyPendingChangesAndRebuild();
    if (scene.door != nullptr)
        DestroyGameObject(*scene.door);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    DestroyGfxSceneCubes(context, scene.cubes, scene.materials, scene.cube);
    if (scene.read != nullptr)
        DestroyObjectInstance(scene.read);
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    StopGfxSceneRenderer(scene.targets, scene.objectModel, scene.data);
    if (scene.madeSceneManager)
        DestroyNativeSceneManager();
    if (scene.madeModule)
        CleanupOcclusionCullingModule();
    s_SceneOcclusion = SceneOcclusionState();
}
} // namespace

extern const GfxScene kSceneOcclusion;
const GfxScene kSceneOcclusion = {"occlusion",
    "a baked room of 64 cubes behind a wall with a door portal: visible counts with the frustum alone and with occlusion "
    "(door open and closed, 0 and 7 workers), frames against the frustum-only frame and the harness's own picture",
    &RunSceneOcclusion, &ReadSceneOcclusionResult, &DrawSceneOcclusionReference, &FinishSceneOcclusion,
    &DrawSceneOcclusionReference, false};
