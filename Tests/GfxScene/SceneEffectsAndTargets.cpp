// Scene "effects-and-targets" (GL core and Vulkan): one frame of what a game draws on its first
// post-processing effect and render texture, through the render manager and the camera path.
//   The main camera (full view, depth 0, solid background, layer 0) sees cubes A and B and a quad
//     on the bottom right. Its image filter tints the picture by (1, 0.75, 0.5) through
//     "Test/TintBlit", a material that tests and writes the depth as a game's own does.
//   A command buffer after the image effects (event 19) draws cube F and one after everything
//     (event 20) cube E, both depth tested, untinted, over the picture: E lies behind F, so the
//     depth F left has to be there for E's draw, and neither may meet a depth the camera never
//     prepared (on GL the window's depth is nobody's until the camera clears it) nor the one the
//     tint's quad wrote.
//   A second camera (depth -1, layer 11) renders the white cube W, placed top left in its view,
//     into an 80 x 80 render texture; the quad (uv (0, 0) at its bottom left, 80 x 80 pixels on
//     pixel edges) shows that texture through "Test/UnlitTextured" with point filtering, so W
//     has to show at the quad's top left: rows the other way round are the upside-down texture.
// Instanced cubes and a static batch join this scene once their drawing through the camera path
// lands (see MakeEffectsTargetsBatches).
//
// The reference (both devices) is the harness's own projection: each pixel centre inside A or B
// is that cube's colour, else inside the quad the render texture's texel (W's hull in the
// texture's own pixels, else its background), else the background, all tinted; then F, else E,
// untinted where their hulls hold the pixel. "edges.png" marks pixels within one pixel of a hull
// edge or of the texture's cube edge (mapped into the quad), which the test leaves out.
// Log line: "effects-and-targets: filter ran N times".
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/ScriptRenderServices.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
constexpr const char* kTag = "effects-and-targets";
constexpr float kEffectsFieldOfView = 60.0f;
constexpr float kEffectsNear = 1.0f;
constexpr float kEffectsFar = 20.0f;
constexpr float kEffectsBackground[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr float kEffectsTextureBackground[4] = {0.1f, 0.1f, 0.3f, 1.0f};
constexpr float kEffectsWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// What "Test/TintBlit" multiplies the picture by.
constexpr double kEffectsTint[3] = {1.0, 0.75, 0.5};
constexpr uint32_t kEffectsMainLayer = 0;
constexpr uint32_t kEffectsTextureLayer = 11;
constexpr uint32_t kEffectsSolidColor = 2;
constexpr int32_t kEffectsAfterImageEffects = 19;
constexpr int32_t kEffectsAfterEverything = 20;
constexpr double kEffectsEdgeDistance = 1.0;
// The quad: a rectangle of the main view's pixels (x right, y up; corners on pixel edges of the
// 256 x 256 view), at this distance; the render texture has its size, so one texel is one pixel.
constexpr int32_t kEffectsViewSide = 256;
constexpr int32_t kEffectsQuadLeft = 160;
constexpr int32_t kEffectsQuadBottom = 16;
constexpr int32_t kEffectsTextureSide = 80;
constexpr double kEffectsQuadDistance = 4.0;

struct EffectsCube
{
    const char* name;
    GfxSceneCubePose pose;
    float color[4];
};
// The scene's cubes, then the two drawn by the command buffers (F entirely nearer than E), then
// the texture camera's cube.
enum EffectsCubeIndex
{
    kEffectsCubeA,
    kEffectsCubeB,
    kEffectsCubeE,
    kEffectsCubeF,
    kEffectsCubeW,
    kEffectsCubeCount
};
const EffectsCube kEffectsCubes[kEffectsCubeCount] = {
    {"A", {{-1.0, 0.7, 6.0}, {0.3, 1.0, 0.2}, 30.0, 1.4}, {0.9f, 0.3f, 0.2f, 1.0f}},
    {"B", {{1.4, 0.9, 7.0}, {1.0, 0.4, 0.0}, -20.0, 1.2}, {0.2f, 0.8f, 0.4f, 1.0f}},
    {"E", {{-0.3, 0.9, 11.0}, {0.0, 1.0, 0.0}, 40.0, 1.8}, {1.0f, 1.0f, 0.2f, 1.0f}},
    {"F", {{0.6, 0.4, 7.5}, {0.2, 1.0, 0.4}, 15.0, 1.2}, {0.9f, 0.2f, 0.9f, 1.0f}},
    {"W", {{-1.3, 1.3, 6.0}, {0.4, 1.0, 0.1}, 25.0, 1.2}, {1.0f, 1.0f, 1.0f, 1.0f}},
};
// Both cameras at the origin looking down +z.
const GfxSceneCubeView kEffectsView = {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kEffectsFieldOfView};

struct EffectsTargetsScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* cubeShader = nullptr;
    Mesh* cube = nullptr;
    Mesh* quadMesh = nullptr;
    Material* materials[kEffectsCubeCount] = {};
    Material* quad = nullptr;
    Material* tint = nullptr;
    GameObject* cubes[kEffectsCubeCount] = {};
    GameObject* quadObject = nullptr;
    Camera* main = nullptr;
    Camera* textureCamera = nullptr;
    RenderingCommandBuffer* buffers[2] = {};
    std::vector<RenderTexture*> targets;
    RenderTexture* texture = nullptr;
    int32_t filterCalls = 0;
    std::vector<uint8_t> frame;
} s_Effects;

// The main camera's "OnRenderImage": the picture tinted into the destination.
void EffectsTintFilter(Object*, Object* source, Object* destination)
{
    ++s_Effects.filterCalls;
    BlitMaterial(GetGlobalShaderState(), static_cast<RenderTexture*>(source), static_cast<RenderTexture*>(destination), 0,
        *s_Effects.tint, 0, kBlitFlagSetRenderTarget, -1);
}

// The main view's pixel edge `pixel` (of a side of kEffectsViewSide) at the quad's distance.
float EffectsQuadCoordinate(int32_t pixel)
{
    const double ndc = 2.0 * pixel / kEffectsViewSide - 1.0;
    return float(ndc * kEffectsQuadDistance * std::tan(kEffectsFieldOfView * M_PI / 360.0));
}

// The quad in world space, uv (0, 0) at its bottom left.
Mesh* MakeEffectsQuadMesh()
{
    const float left = EffectsQuadCoordinate(kEffectsQuadLeft);
    const float right = EffectsQuadCoordinate(kEffectsQuadLeft + kEffectsTextureSide);
    const float bottom = EffectsQuadCoordinate(kEffectsQuadBottom);
    const float top = EffectsQuadCoordinate(kEffectsQuadBottom + kEffectsTextureSide);
    const float z = float(kEffectsQuadDistance);
    const float corners[4][3] = {{left, bottom, z}, {right, bottom, z}, {left, top, z}, {right, top, z}};
    return MakeGfxSceneQuadMesh(corners, true);
}

RenderingCommandBuffer* RecordEffectsCubeDraw(const char* name, int32_t cube)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetName(name);
    buffer->AddDrawMesh(GfxSceneCubeEngineMatrix(GfxSceneCubeModelMatrix(kEffectsCubes[cube].pose)), s_Effects.cube,
        s_Effects.materials[cube], 0, 0, nullptr);
    return buffer;
}

// Where the instanced cubes (Graphics.DrawMeshInstanced through the camera's intermediate
// renderers) and the statically batched group go once the camera path draws them.
bool MakeEffectsTargetsBatches(GfxSceneContext&)
{
    return true;
}

bool MakeEffectsTargetsObjects(GfxSceneContext& context)
{
    EffectsTargetsScene& scene = s_Effects;
    scene.cube = MakeGfxSceneCubeMesh();
    scene.quadMesh = MakeEffectsQuadMesh();
    for (int32_t index = 0; index < kEffectsCubeCount; ++index)
        if ((scene.materials[index] = MakeGfxSceneColorMaterial(*scene.cubeShader, kEffectsCubes[index].color)) == nullptr)
            return false;
    auto* unlit = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureUnlitTextured));
    auto* tint = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureTintBlit));
    if (unlit == nullptr || !unlit->IsSupported() || tint == nullptr || !tint->IsSupported())
    {
        context.Log("%s: Test/UnlitTextured and Test/TintBlit did not load as supported shaders\n", kTag);
        return false;
    }
    scene.quad = Material::CreateMaterial(unlit, 0);
    scene.tint = Material::CreateMaterial(tint, 0);
    scene.texture = MakeSceneColorTarget(kEffectsTextureSide, kEffectsTextureSide, 2, scene.targets);
    if (scene.quad == nullptr || scene.tint == nullptr || scene.texture == nullptr)
    {
        context.Log("%s: the quad's or the tint's material or the render texture could not be made\n", kTag);
        return false;
    }
    scene.texture->SetFilterMode(0);
    scene.quad->SetTexture(PropertyNameToId("_MainTex"), scene.texture);
    scene.quad->SetColor(PropertyNameToId("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    core::string error;
    for (int32_t index : {int32_t(kEffectsCubeA), int32_t(kEffectsCubeB), int32_t(kEffectsCubeW)})
    {
        const uint32_t layer = index == kEffectsCubeW ? kEffectsTextureLayer : kEffectsMainLayer;
        scene.cubes[index] = MakeGfxSceneCubeObject(kEffectsCubes[index].name, layer, kEffectsCubes[index].pose, *scene.cube,
            *scene.materials[index], error);
        if (scene.cubes[index] == nullptr)
            break;
    }
    const GfxSceneCubePose identity = {{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0};
    if (error.empty())
        scene.quadObject = MakeGfxSceneCubeObject("Quad", kEffectsMainLayer, identity, *scene.quadMesh, *scene.quad, error);
    if (!error.empty())
    {
        context.Log("%s: a component did not attach: %s\n", kTag, error.c_str());
        return false;
    }
    return MakeEffectsTargetsBatches(context);
}

bool RunEffectsTargets(GfxSceneContext& context)
{
    EffectsTargetsScene& scene = s_Effects;
    if (context.width != kEffectsViewSide || context.height != kEffectsViewSide)
    {
        context.Log("%s: the scene is laid out for --size %dx%d\n", kTag, kEffectsViewSide, kEffectsViewSide);
        return false;
    }
    scene.cubeShader = StartGfxSceneCubeScene(context, kTag, scene.data, scene.objectModel);
    if (scene.cubeShader == nullptr || !MakeEffectsTargetsObjects(context))
        return false;
    scene.textureCamera = &MakeGfxSceneCubeCamera("Texture", -1.0f, kEffectsSolidColor, kEffectsTextureLayer,
        kEffectsTextureBackground, kEffectsView, kEffectsNear, kEffectsFar);
    scene.textureCamera->SetTargetTexture(scene.texture);
    scene.main = &MakeGfxSceneCubeCamera("Main", 0.0f, kEffectsSolidColor, kEffectsMainLayer, kEffectsBackground, kEffectsView,
        kEffectsNear, kEffectsFar);
    ScriptImageEffect filter;
    filter.userData = scene.main;
    filter.callback = &EffectsTintFilter;
    scene.main->AddImageFilter(filter);
    scene.buffers[0] = RecordEffectsCubeDraw("AfterImageEffects", kEffectsCubeF);
    scene.buffers[1] = RecordEffectsCubeDraw("AfterEverything", kEffectsCubeE);
    scene.main->AddCommandBuffer(kEffectsAfterImageEffects, scene.buffers[0]);
    scene.main->AddCommandBuffer(kEffectsAfterEverything, scene.buffers[1]);
    for (Camera* camera : {scene.textureCamera, scene.main})
        camera->GetGameObjectPtr()->Activate();

    GfxDevice& device = *context.device;
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    BeginSceneBackBufferFrame(context, device);
    RenderManager& manager = *GetRenderManager();
    manager.RenderOffscreenCameras();
    manager.RenderCameras(0);
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    context.Log("%s: filter ran %d times\n", kTag, scene.filterCalls);
    return EndSceneFrame(context, device, context.deviceName == "vulkan", kTag, scene.frame);
}

bool ReadEffectsTargetsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_Effects.frame, context.width, context.height);
    return true;
}

uint8_t EffectsByte(float value, double tint)
{
    return uint8_t(std::lround(std::lround(value * 255.0f) * tint));
}

// The expected picture (rows top first) and, beside the images, "edges.png".
bool DrawEffectsTargetsReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    std::vector<GfxSceneCubePoint> hulls[kEffectsCubeCount];
    for (int32_t cube = 0; cube < kEffectsCubeCount; ++cube)
        hulls[cube] = cube == kEffectsCubeW
            ? GfxSceneCubeHull(kEffectsCubes[cube].pose, kEffectsView, kEffectsTextureSide, kEffectsTextureSide)
            : GfxSceneCubeHull(kEffectsCubes[cube].pose, kEffectsView, width, height);
    return DrawGfxSceneEdgedReference(context, kTag, image, [&](double cx, double cy, uint8_t rgb[3]) {
        const float* color = kEffectsBackground;
        bool tinted = true;
        bool edge = false;
        bool covered = false;
        for (const int32_t cube : {int32_t(kEffectsCubeA), int32_t(kEffectsCubeB)})
        {
            const double distance = GfxSceneCubeSignedDistance(hulls[cube], cx, cy);
            edge = edge || std::fabs(distance) <= kEffectsEdgeDistance;
            if (distance > 0.0 && !covered)
            {
                color = kEffectsCubes[cube].color;
                covered = true;
            }
        }
        const double u = cx - kEffectsQuadLeft, v = cy - kEffectsQuadBottom;
        if (!covered && u > 0.0 && u < kEffectsTextureSide && v > 0.0 && v < kEffectsTextureSide)
        {
            // One texel per pixel: the texel's centre is the pixel's.
            const double distance = GfxSceneCubeSignedDistance(hulls[kEffectsCubeW], u, v);
            edge = edge || std::fabs(distance) <= kEffectsEdgeDistance;
            color = distance > 0.0 ? kEffectsWhite : kEffectsTextureBackground;
            covered = true;
        }
        edge = edge || std::fabs(u) <= kEffectsEdgeDistance || std::fabs(u - kEffectsTextureSide) <= kEffectsEdgeDistance
            || std::fabs(v) <= kEffectsEdgeDistance || std::fabs(v - kEffectsTextureSide) <= kEffectsEdgeDistance;
        // The command buffers' cubes over the picture, F in front of E.
        for (const int32_t cube : {int32_t(kEffectsCubeF), int32_t(kEffectsCubeE)})
        {
            const double distance = GfxSceneCubeSignedDistance(hulls[cube], cx, cy);
            edge = edge || std::fabs(distance) <= kEffectsEdgeDistance;
            if (distance > 0.0 && tinted)
            {
                color = kEffectsCubes[cube].color;
                tinted = false;
            }
        }
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = EffectsByte(color[channel], tinted ? kEffectsTint[channel] : 1.0);
        return edge;
    });
}

void FinishEffectsTargets(GfxSceneContext& context)
{
    EffectsTargetsScene& scene = s_Effects;
    for (Camera* camera : {scene.main, scene.textureCamera})
        if (camera != nullptr)
        {
            camera->RemoveAllCommandBuffers();
            DestroyGameObject(*camera->GetGameObjectPtr());
        }
    for (RenderingCommandBuffer*& buffer : scene.buffers)
        if (buffer != nullptr)
        {
            buffer->Release();
            buffer = nullptr;
        }
    DestroyGfxSceneCubeObject(scene.quadObject);
    if (scene.quadMesh != nullptr)
    {
        scene.quadMesh->ReleaseDeviceBuffers(*context.device);
        DestroyObjectInstance(scene.quadMesh);
    }
    DestroyGfxSceneCubes(context, scene.cubes, scene.materials, scene.cube);
    for (Material* material : {scene.quad, scene.tint})
        if (material != nullptr)
            DestroyObjectInstance(material);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer(scene.targets, scene.objectModel, scene.data);
    s_Effects = EffectsTargetsScene();
}
} // namespace

extern const GfxScene kSceneEffectsAndTargets;
const GfxScene kSceneEffectsAndTargets = {"effects-and-targets",
    "what a game draws on its first post-processing effect and render texture: a full-view camera's depth-tested tint, "
    "cubes drawn after the image effects and after everything against the camera's depth, and a render texture shown on "
    "a quad the right way up",
    &RunEffectsTargets, &ReadEffectsTargetsResult, &DrawEffectsTargetsReference, &FinishEffectsTargets,
    &DrawEffectsTargetsReference, false};
