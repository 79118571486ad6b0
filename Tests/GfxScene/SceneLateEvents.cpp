// Scenes "late-events", "late-events-after-effects" and "late-events-after-everything" (GL core and
// Vulkan): one camera that draws straight into the back buffer (full view, solid background, no
// image effect, no HDR or MSAA) sees its own cube renderer A; command buffers at the camera's late
// events draw cube F after the image effects (event 19) and cube E after everything (event 20),
// both depth tested, each alone or both together. A camera without an image effect has no texture
// of its own, so everything lands in the one target: the late events must neither begin that
// target again with the camera's clear nor rebind it to something else, which would wipe A.
//
// The reference (both devices) is the harness's own projection: each pixel centre inside a drawn
// cube's hull shows that cube's colour, else the background; "edges.png" marks the pixels within a
// pixel of a hull edge. Log line: "<scene>: N late buffers".
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
constexpr float kLateEventsNear = 1.0f;
constexpr float kLateEventsFar = 20.0f;
constexpr float kLateEventsBackground[4] = {0.102f, 0.2f, 0.298f, 1.0f};
constexpr uint32_t kLateEventsLayer = 0;
constexpr uint32_t kLateEventsSolidColor = 2;
constexpr double kLateEventsEdgeDistance = 1.0;
constexpr int32_t kLateEventsAfterImageEffects = 19;
constexpr int32_t kLateEventsAfterEverything = 20;

struct LateEventsCube
{
    const char* name;
    GfxSceneCubePose pose;
    float color[4];
    /// The camera event whose command buffer draws the cube; 0 for the camera's own renderer.
    int32_t event;
};
// Side by side, apart from each other: the camera's own cube on the left.
constexpr int32_t kLateEventsCubeCount = 3;
const LateEventsCube kLateEventsCubes[kLateEventsCubeCount] = {
    {"A", {{-3.0, 0.3, 7.0}, {0.3, 1.0, 0.2}, 30.0, 1.5}, {0.9f, 0.3f, 0.2f, 1.0f}, 0},
    {"F", {{0.0, -0.4, 7.0}, {0.2, 1.0, 0.4}, 15.0, 1.5}, {0.9f, 0.2f, 0.9f, 1.0f}, kLateEventsAfterImageEffects},
    {"E", {{3.0, 0.4, 7.0}, {0.0, 1.0, 0.0}, 40.0, 1.5}, {1.0f, 1.0f, 0.2f, 1.0f}, kLateEventsAfterEverything},
};
const GfxSceneCubeView kLateEventsView = {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, 60.0f};

struct LateEventsScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* cubeShader = nullptr;
    Mesh* cube = nullptr;
    Material* materials[kLateEventsCubeCount] = {};
    GameObject* own = nullptr;
    Camera* camera = nullptr;
    std::vector<RenderingCommandBuffer*> buffers;
    std::vector<uint8_t> frame;
} s_LateEvents;

// Whether the scene of `tag` attaches the buffer of `event`.
bool LateEventsAttaches(const char* tag, int32_t event)
{
    const std::string name = tag;
    if (event == kLateEventsAfterImageEffects)
        return name != "late-events-after-everything";
    if (event == kLateEventsAfterEverything)
        return name != "late-events-after-effects";
    return true;
}

RenderingCommandBuffer* RecordLateEventsCubeDraw(int32_t cube)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetName(kLateEventsCubes[cube].name);
    buffer->AddDrawMesh(GfxSceneCubeEngineMatrix(GfxSceneCubeModelMatrix(kLateEventsCubes[cube].pose)), s_LateEvents.cube,
        s_LateEvents.materials[cube], 0, 0, nullptr);
    return buffer;
}

bool RunLateEvents(GfxSceneContext& context, const char* tag)
{
    LateEventsScene& scene = s_LateEvents;
    scene.cubeShader = StartGfxSceneCubeScene(context, tag, scene.data, scene.objectModel);
    if (scene.cubeShader == nullptr)
        return false;
    scene.cube = MakeGfxSceneCubeMesh();
    for (int32_t index = 0; index < kLateEventsCubeCount; ++index)
        if ((scene.materials[index] = MakeGfxSceneColorMaterial(*scene.cubeShader, kLateEventsCubes[index].color)) == nullptr)
            return false;
    core::string error;
    scene.own = MakeGfxSceneCubeObject(kLateEventsCubes[0].name, kLateEventsLayer, kLateEventsCubes[0].pose, *scene.cube,
        *scene.materials[0], error);
    if (scene.own == nullptr)
    {
        context.Log("%s: a component did not attach: %s\n", tag, error.c_str());
        return false;
    }
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kLateEventsSolidColor, kLateEventsLayer, kLateEventsBackground,
        kLateEventsView, kLateEventsNear, kLateEventsFar);
    for (int32_t index = 1; index < kLateEventsCubeCount; ++index)
    {
        const int32_t event = kLateEventsCubes[index].event;
        if (!LateEventsAttaches(tag, event))
            continue;
        scene.buffers.push_back(RecordLateEventsCubeDraw(index));
        scene.camera->AddCommandBuffer(event, scene.buffers.back());
    }
    context.Log("%s: %d late buffers\n", tag, int(scene.buffers.size()));
    scene.camera->GetGameObjectPtr()->Activate();

    return RenderGfxSceneCamerasFrame(context, tag, scene.frame);
}

bool ReadLateEventsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_LateEvents.frame, context.width, context.height);
    return true;
}

// The expected picture (rows top first) and "edges.png": the cubes the scene draws over the background.
bool DrawLateEventsReference(GfxSceneContext& context, ComparedImage& image, const char* tag)
{
    std::vector<int32_t> drawn;
    for (int32_t index = 0; index < kLateEventsCubeCount; ++index)
        if (LateEventsAttaches(tag, kLateEventsCubes[index].event))
            drawn.push_back(index);
    return DrawGfxSceneFlatCubesReference(context, tag, image, kLateEventsView, int32_t(drawn.size()),
        [&](int32_t i) { return kLateEventsCubes[drawn[size_t(i)]].pose; },
        [&](int32_t i) { return kLateEventsCubes[drawn[size_t(i)]].color; }, kLateEventsBackground, kLateEventsEdgeDistance);
}

void FinishLateEvents(GfxSceneContext& context)
{
    LateEventsScene& scene = s_LateEvents;
    if (scene.camera != nullptr)
    {
        scene.camera->RemoveAllCommandBuffers();
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    }
    for (RenderingCommandBuffer* buffer : scene.buffers)
        buffer->Release();
    DestroyGfxSceneCubes(context, std::span<GameObject*>(&scene.own, 1), scene.materials, scene.cube);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_LateEvents = LateEventsScene();
}

// One entry per choice of late events; the tag names the choice.
template <const char* Tag>
bool RunLateEventsScene(GfxSceneContext& context)
{
    return RunLateEvents(context, Tag);
}

template <const char* Tag>
bool DrawLateEventsSceneReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawLateEventsReference(context, image, Tag);
}

constexpr char kLateEventsBoth[] = "late-events";
constexpr char kLateEventsEffects[] = "late-events-after-effects";
constexpr char kLateEventsEverything[] = "late-events-after-everything";
} // namespace

extern const GfxScene kSceneLateEvents;
const GfxScene kSceneLateEvents = {kLateEventsBoth,
    "a camera drawing into the back buffer with its own cube and cubes drawn by command buffers after the image effects "
    "and after everything",
    &RunLateEventsScene<kLateEventsBoth>, &ReadLateEventsResult, &DrawLateEventsSceneReference<kLateEventsBoth>,
    &FinishLateEvents, &DrawLateEventsSceneReference<kLateEventsBoth>};
extern const GfxScene kSceneLateEventsAfterEffects;
const GfxScene kSceneLateEventsAfterEffects = {kLateEventsEffects,
    "late-events with the command buffer after the image effects alone",
    &RunLateEventsScene<kLateEventsEffects>, &ReadLateEventsResult, &DrawLateEventsSceneReference<kLateEventsEffects>,
    &FinishLateEvents, &DrawLateEventsSceneReference<kLateEventsEffects>};
extern const GfxScene kSceneLateEventsAfterEverything;
const GfxScene kSceneLateEventsAfterEverything = {kLateEventsEverything,
    "late-events with the command buffer after everything alone",
    &RunLateEventsScene<kLateEventsEverything>, &ReadLateEventsResult, &DrawLateEventsSceneReference<kLateEventsEverything>,
    &FinishLateEvents, &DrawLateEventsSceneReference<kLateEventsEverything>};
