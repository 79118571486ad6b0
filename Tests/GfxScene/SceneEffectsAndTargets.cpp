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
//   On the bottom left, three cubes I of one mesh drawn by one Graphics.DrawMeshInstanced on
//     "Test/UnlitTextured"'s instancing variant (its material enables instancing), and two cubes S
//     of one static batch (their renderers' meshes combined under one root), which the camera's
//     forward loop draws as one draw; both groups before the effects, so tinted.
//
// The reference (both devices) is the harness's own projection: each pixel centre inside A, B, an
// I or an S is that cube's colour, else inside the quad the render texture's texel (W's hull in the
// texture's own pixels, else its background), else the background, all tinted; then F, else E,
// untinted where their hulls hold the pixel. "edges.png" marks pixels within one pixel of a hull
// edge or of the texture's cube edge (mapped into the quad), which the test leaves out.
// Log line: "effects-and-targets: filter ran N times".
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/ScriptRenderServices.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/GraphicsScriptDraws.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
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
// The instanced cubes (one material, one colour) and the statically batched pair (another), in a
// row each below A, clear of every other cube and of the quad.
constexpr int32_t kEffectsInstancedCount = 3;
constexpr int32_t kEffectsBatchedCount = 2;
constexpr float kEffectsInstancedColor[4] = {0.95f, 0.6f, 0.1f, 1.0f};
constexpr float kEffectsBatchedColor[4] = {0.3f, 0.9f, 0.9f, 1.0f};
const GfxSceneCubePose kEffectsInstanced[kEffectsInstancedCount] = {
    {{-2.4, -1.4, 7.0}, {0.0, 1.0, 0.0}, 20.0, 0.6},
    {{-1.5, -1.4, 7.0}, {1.0, 0.0, 0.0}, 25.0, 0.6},
    {{-0.6, -1.4, 7.0}, {0.3, 1.0, 0.0}, -15.0, 0.6},
};
const GfxSceneCubePose kEffectsBatched[kEffectsBatchedCount] = {
    {{-2.2, -2.6, 7.0}, {0.0, 1.0, 0.3}, 30.0, 0.7},
    {{-1.1, -2.6, 7.0}, {0.2, 1.0, 0.0}, -25.0, 0.7},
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
    Material* instancedMaterial = nullptr;
    Material* batchedMaterial = nullptr;
    Texture2D* white = nullptr;
    GameObject* batchRoot = nullptr;
    GameObject* batched[kEffectsBatchedCount] = {};
    Mesh* combined = nullptr;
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

// The instanced cubes, queued for this frame's cameras (only the main one draws their layer), and
// the statically batched pair.
bool MakeEffectsTargetsBatches(GfxSceneContext& context, Shader& unlit)
{
    EffectsTargetsScene& scene = s_Effects;
    scene.instancedMaterial = Material::CreateMaterial(&unlit, 0);
    scene.batchedMaterial = MakeGfxSceneColorMaterial(*scene.cubeShader, kEffectsBatchedColor);
    if (scene.instancedMaterial == nullptr || scene.batchedMaterial == nullptr)
        return false;
    const float* color = kEffectsInstancedColor;
    scene.instancedMaterial->SetColor(PropertyNameToId("_Color"), Vector4f(color[0], color[1], color[2], color[3]));
    scene.instancedMaterial->SetEnableInstancing(true);
    // The harness has no default textures: the shader's "white" is one of its own.
    scene.white = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (!scene.white->CreatePixelStorage(1, 1, kTexFormatRGBA32, 0, 1, -1, 0))
        return false;
    std::memset(scene.white->GetPixelData()->GetBytes(), 0xFF, 4);
    scene.white->Apply(false, false);
    scene.instancedMaterial->SetTexture(PropertyNameToId("_MainTex"), scene.white);
    Matrix4x4f matrices[kEffectsInstancedCount];
    for (int32_t index = 0; index < kEffectsInstancedCount; ++index)
        matrices[index] = GfxSceneCubeEngineMatrix(GfxSceneCubeModelMatrix(kEffectsInstanced[index]));
    ClearFrameIntermediateRenderers();
    if (!Graphics::DrawMeshInstanced(scene.cube, 0, scene.instancedMaterial, matrices, kEffectsInstancedCount, nullptr, 0, false,
            kEffectsMainLayer, nullptr))
    {
        context.Log("%s: the instanced draw made no renderer\n", kTag);
        return false;
    }

    core::string error;
    scene.batchRoot = &CreateGameObjectWithHideFlags("BatchRoot", true, 0, {"Transform"});
    for (int32_t index = 0; index < kEffectsBatchedCount && error.empty(); ++index)
        scene.batched[index] =
            MakeGfxSceneCubeObject("S", kEffectsMainLayer, kEffectsBatched[index], *scene.cube, *scene.batchedMaterial, error);
    if (!error.empty())
    {
        context.Log("%s: a component did not attach: %s\n", kTag, error.c_str());
        return false;
    }
    auto* root = static_cast<Transform*>(FindComponentOfType(*scene.batchRoot, *Transform::GetClassTypeRecord()));
    scene.combined = CombineGfxSceneStaticBatch(*root, scene.batched, "Combined Mesh (root: BatchRoot)");
    if (scene.combined == nullptr)
    {
        context.Log("%s: the static batch did not combine\n", kTag);
        return false;
    }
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
    return MakeEffectsTargetsBatches(context, *unlit);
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

    const bool captured = RenderGfxSceneCamerasFrame(context, kTag, scene.frame);
    context.Log("%s: filter ran %d times\n", kTag, scene.filterCalls);
    return captured;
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
    // The instanced and batched cubes, each with its group's colour.
    std::vector<std::pair<std::vector<GfxSceneCubePoint>, const float*>> groups;
    for (const GfxSceneCubePose& pose : kEffectsInstanced)
        groups.emplace_back(GfxSceneCubeHull(pose, kEffectsView, width, height), kEffectsInstancedColor);
    for (const GfxSceneCubePose& pose : kEffectsBatched)
        groups.emplace_back(GfxSceneCubeHull(pose, kEffectsView, width, height), kEffectsBatchedColor);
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
        for (const auto& [hull, groupColor] : groups)
        {
            const double distance = GfxSceneCubeSignedDistance(hull, cx, cy);
            edge = edge || std::fabs(distance) <= kEffectsEdgeDistance;
            if (distance > 0.0 && !covered)
            {
                color = groupColor;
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
    ClearFrameIntermediateRenderers();
    for (GameObject*& gameObject : scene.batched)
        DestroyGfxSceneCubeObject(gameObject);
    DestroyGfxSceneCubeObject(scene.batchRoot);
    if (scene.combined != nullptr)
    {
        scene.combined->ReleaseDeviceBuffers(*context.device);
        DestroyObjectInstance(scene.combined);
    }
    for (Material* material : {scene.instancedMaterial, scene.batchedMaterial})
        if (material != nullptr)
            DestroyObjectInstance(material);
    if (scene.white != nullptr)
        DestroyObjectInstance(scene.white);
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
    "cubes drawn after the image effects and after everything against the camera's depth, a render texture shown on "
    "a quad the right way up, three instanced cubes and a static batch",
    &RunEffectsTargets, &ReadEffectsTargetsResult, &DrawEffectsTargetsReference, &FinishEffectsTargets,
    &DrawEffectsTargetsReference, false};
