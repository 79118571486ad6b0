// Scene "first-frame" (GL core and Vulkan): one frame of cube renderers through the render manager
// and the camera path. The main camera (depth 0, solid dark blue, depth texture mode 1, culling
// layer 0) sees cubes A and B; cube C lies on layer 9, which only the overlay camera (depth 1,
// clear flags 3: depth only) draws, behind B in depth but over it on screen; cube D lies on layer
// 10, which neither camera draws. The main camera has one native image filter: it packs the
// camera's depth texture into a colour target ("Test/DepthPackBlit") and writes the picture
// inverted into its destination ("Test/InvertBlit"). The cubes' materials are on the unlit
// "Test/ShadowCaster", whose caster pass fills the depth texture. Scene "first-frame-unfiltered" is
// the same frame without the filter: the main camera then draws straight into the back buffer and
// the reference keeps every colour as it is. Each frame after the first (--frames, Vulkan) draws
// the same scene again, through the pooled textures the first frame gave back.
//
// The harness checks with its own double-precision matrices, from the poses in the table below:
//   the reference (both devices) is the picture computed on the CPU: each pixel whose centre lies
//     inside the projected hull of C is C's colour as it is, else inside A or B their colour
//     inverted, else the background inverted; "edges.png" marks the pixels within one pixel of a
//     hull edge (A, B and C), which the test leaves out of the comparison. D's hull is nowhere in
//     the reference: the test sees it absent.
//   the depth target read back: at every pixel at least one pixel away from A's and B's edges, the
//     linear depth of "_ZBufferParams" (the harness's own values of near and far) over the sample
//     equals the eye depth of the ray through the pixel centre over far within 1e-3 (1 where the
//     ray misses both). Log lines:
//       "first-frame: filter ran N times"
//       "first-frame: _ZBufferParams (x, y, z, w) equals the harness's" (or "differs from")
//       "first-frame: depth S samples (H on cubes), W beyond 1e-3, largest error E" (E as %.1e)
//       "first-frame: excluded cube covers P pixels"
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Mono/ScriptRenderServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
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
constexpr float kFirstFrameFieldOfView = 60.0f;
constexpr float kFirstFrameNear = 1.0f;
constexpr float kFirstFrameFar = 20.0f;
constexpr float kFirstFrameBackground[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr uint32_t kFirstFrameMainLayer = 0;
constexpr uint32_t kFirstFrameOverlayLayer = 9;
constexpr uint32_t kFirstFrameExcludedLayer = 10;
constexpr uint32_t kFirstFrameSolidColor = 2;
constexpr uint32_t kFirstFrameDepthOnly = 3;
// A depth sample's linear depth may differ from the harness's by this much; pixels this close to
// a projected edge are left out of every check.
constexpr double kFirstFrameDepthTolerance = 1e-3;
constexpr double kFirstFrameEdgeDistance = 1.0;

struct FirstFrameCube
{
    const char* name;
    uint32_t layer;
    GfxSceneCubePose pose;
    float color[4];
};
constexpr int32_t kFirstFrameCubeCount = 4;
constexpr int32_t kFirstFrameOverlayCube = 2;
constexpr int32_t kFirstFrameExcludedCube = 3;
const FirstFrameCube kFirstFrameCubes[kFirstFrameCubeCount] = {
    {"A", kFirstFrameMainLayer, {{-1.3, 1.4, 7.0}, {0.3, 1.0, 0.2}, 35.0, 1.4}, {1.0f, 0.2f, 0.0f, 1.0f}},
    {"B", kFirstFrameMainLayer, {{1.1, 0.2, 5.5}, {1.0, 0.4, 0.0}, -25.0, 1.1}, {0.2f, 0.8f, 0.4f, 1.0f}},
    {"C", kFirstFrameOverlayLayer, {{2.2, -0.9, 9.0}, {0.0, 1.0, 0.0}, 45.0, 1.6}, {1.0f, 1.0f, 0.0f, 1.0f}},
    {"D", kFirstFrameExcludedLayer, {{-1.4, -1.6, 6.0}, {0.2, 0.2, 1.0}, 20.0, 1.0}, {1.0f, 0.0f, 1.0f, 1.0f}},
};
// Both cameras: a little above the origin, pitched 10 degrees down about x.
const GfxSceneCubeView kFirstFrameView = {{{0.0, 0.6, 0.0}, {1.0, 0.0, 0.0}, 10.0, 1.0}, kFirstFrameFieldOfView};

// "_ZBufferParams" x and y as the harness computes them from near and far, for the device's depth
// direction.
void FirstFrameZBufferParams(bool reversed, double& x, double& y)
{
    const double ratio = double(kFirstFrameFar) / double(kFirstFrameNear);
    x = reversed ? ratio - 1.0 : 1.0 - ratio;
    y = reversed ? 1.0 : ratio;
}

struct FirstFrameScene
{
    SceneShaderData data;
    Shader* cubeShader = nullptr;
    Material* invert = nullptr;
    Material* depthPack = nullptr;
    Mesh* cube = nullptr;
    Material* materials[kFirstFrameCubeCount] = {};
    GameObject* cubes[kFirstFrameCubeCount] = {};
    Camera* main = nullptr;
    Camera* overlay = nullptr;
    std::vector<RenderTexture*> targets;
    RenderTexture* depthTarget = nullptr;
    Texture2D* depthRead = nullptr;
    int32_t filterCalls = 0;
    SceneRendererObjectModel objectModel;
    std::vector<uint8_t> frame;
} s_FirstFrame;
// Without the image filter the main camera draws straight into the back buffer. Outlives the
// scene's state, which its finish resets, so that the reference drawn afterwards still knows.
bool s_FirstFrameFiltered = true;

// The main camera's filter: the depth texture packed into the depth target, then the picture
// inverted into the destination, which stays the active target.
void FirstFrameInvertFilter(Object*, Object* source, Object* destination)
{
    ++s_FirstFrame.filterCalls;
    GlobalShaderState& keywords = GetGlobalShaderState();
    if (RenderTexture* depth = s_FirstFrame.main != nullptr ? s_FirstFrame.main->GetDepthTexture() : nullptr)
        BlitMaterial(keywords, depth, s_FirstFrame.depthTarget, 0, *s_FirstFrame.depthPack, 0, kBlitFlagSetRenderTarget, -1);
    BlitMaterial(keywords, static_cast<RenderTexture*>(source), static_cast<RenderTexture*>(destination), 0, *s_FirstFrame.invert,
        0, kBlitFlagSetRenderTarget, -1);
}

bool MakeFirstFrameCubes(GfxSceneContext& context)
{
    s_FirstFrame.cube = MakeGfxSceneCubeMesh();
    const int32_t colorName = PropertyNameToId("_Color");
    for (int32_t index = 0; index < kFirstFrameCubeCount; ++index)
    {
        const FirstFrameCube& entry = kFirstFrameCubes[index];
        Material* material = Material::CreateMaterial(s_FirstFrame.cubeShader, 0);
        if (material == nullptr)
            return false;
        material->SetColor(colorName, Vector4f(entry.color[0], entry.color[1], entry.color[2], entry.color[3]));
        s_FirstFrame.materials[index] = material;
        core::string error;
        s_FirstFrame.cubes[index] = MakeGfxSceneCubeObject(entry.name, entry.layer, entry.pose, *s_FirstFrame.cube, *material, error);
        if (s_FirstFrame.cubes[index] == nullptr)
        {
            context.Log("first-frame: a component did not attach: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

Camera& MakeFirstFrameCamera(const char* name, float depth, uint32_t clearFlags, uint32_t layer)
{
    return MakeGfxSceneCubeCamera(name, depth, clearFlags, layer, kFirstFrameBackground, kFirstFrameView, kFirstFrameNear,
        kFirstFrameFar);
}

// Every depth sample against the harness's ray depths, logged.
void CheckFirstFrameDepth(GfxSceneContext& context)
{
    const int32_t width = context.width, height = context.height;
    const SharedPixelData* pixels = s_FirstFrame.depthRead->GetPixelData();
    if (pixels == nullptr)
    {
        context.Log("first-frame: the depth target was not read back\n");
        return;
    }
    double zx = 0.0, zy = 0.0;
    FirstFrameZBufferParams(GetGpuCapabilities().usesReversedZBuffer, zx, zy);
    // The cameras' own value, as their set-up left it for the shaders.
    int32_t zBufferIndex = -1;
    if (FindBuiltinVectorParam("_ZBufferParams", &zBufferIndex))
    {
        const Vector4f engine = context.device->GetBuiltinParamValues().GetVectorParam(zBufferIndex);
        const bool agrees = std::fabs(engine.x - zx) <= 1e-5 * std::fabs(zx) && std::fabs(engine.y - zy) <= 1e-5 * std::fabs(zy)
            && std::fabs(engine.z - zx / kFirstFrameFar) <= 1e-5 * std::fabs(zx / kFirstFrameFar)
            && std::fabs(engine.w - zy / kFirstFrameFar) <= 1e-5 * std::fabs(zy / kFirstFrameFar);
        context.Log("first-frame: _ZBufferParams (%g, %g, %g, %g) %s the harness's\n", engine.x, engine.y, engine.z, engine.w,
            agrees ? "equals" : "differs from");
    }
    std::vector<GfxSceneCubePoint> hulls[2] = {GfxSceneCubeHull(kFirstFrameCubes[0].pose, kFirstFrameView, width, height),
        GfxSceneCubeHull(kFirstFrameCubes[1].pose, kFirstFrameView, width, height)};
    int64_t samples = 0, onCubes = 0, wrong = 0;
    double largest = 0.0;
    const uint8_t* texel = pixels->GetBytes();
    // Rows bottom first, as the texture stores them.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, texel += 4)
        {
            const double cx = x + 0.5, cy = y + 0.5;
            if (std::fabs(GfxSceneCubeSignedDistance(hulls[0], cx, cy)) <= kFirstFrameEdgeDistance
                || std::fabs(GfxSceneCubeSignedDistance(hulls[1], cx, cy)) <= kFirstFrameEdgeDistance)
                continue;
            double eyeDepth = 0.0;
            for (int32_t cube = 0; cube < 2; ++cube)
            {
                const double hit = GfxSceneCubeRayDepth(kFirstFrameCubes[cube].pose, kFirstFrameView, cx, cy, width, height);
                if (hit > 0.0 && (eyeDepth == 0.0 || hit < eyeDepth))
                    eyeDepth = hit;
            }
            const double expected = eyeDepth > 0.0 ? eyeDepth / kFirstFrameFar : 1.0;
            const double raw = double(texel[0] * 65536 + texel[1] * 256 + texel[2]) / 16777215.0;
            const double linear = 1.0 / (zx * raw + zy);
            const double error = std::fabs(linear - expected);
            ++samples;
            onCubes += eyeDepth > 0.0 ? 1 : 0;
            wrong += error > kFirstFrameDepthTolerance ? 1 : 0;
            largest = std::max(largest, error);
        }
    context.Log("first-frame: depth %lld samples (%lld on cubes), %lld beyond 1e-3, largest error %.1e\n", (long long)samples,
        (long long)onCubes, (long long)wrong, largest);
}

bool DrawFirstFrame(GfxSceneContext& context, bool vulkan);

bool RunFirstFrame(GfxSceneContext& context)
{
    const bool vulkan = context.deviceName == "vulkan";
    // A later frame draws the same scene again, through the textures the first one gave back.
    if (context.frame > 0)
        return DrawFirstFrame(context, vulkan);
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("first-frame: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_FirstFrame.data.Start(context))
        return false;
    LoadErrorShader();
    s_FirstFrame.cubeShader = dynamic_cast<Shader*>(s_FirstFrame.data.LoadFixtureObject(kShaderFixtureShadowCaster));
    auto* invertShader = dynamic_cast<Shader*>(s_FirstFrame.data.LoadFixtureObject(kShaderFixtureInvertBlit));
    auto* packShader = dynamic_cast<Shader*>(s_FirstFrame.data.LoadFixtureObject(kShaderFixtureDepthPackBlit));
    if (s_FirstFrame.cubeShader == nullptr || !s_FirstFrame.cubeShader->IsSupported() || invertShader == nullptr
        || !invertShader->IsSupported() || packShader == nullptr || !packShader->IsSupported())
    {
        context.Log("first-frame: Test/ShadowCaster, Test/InvertBlit and Test/DepthPackBlit did not load as supported shaders\n");
        return false;
    }
    s_FirstFrame.invert = Material::CreateMaterial(invertShader, 0);
    s_FirstFrame.depthPack = Material::CreateMaterial(packShader, 0);
    StartGfxSceneRenderer(context, s_FirstFrame.objectModel);
    s_FirstFrame.depthTarget = MakeSceneColorTarget(context.width, context.height, 0, s_FirstFrame.targets);
    s_FirstFrame.depthRead = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    s_FirstFrame.depthRead->CreatePixelStorage(context.width, context.height, 4, 0, 1, -1, 0);
    if (s_FirstFrame.invert == nullptr || s_FirstFrame.depthPack == nullptr || s_FirstFrame.depthTarget == nullptr
        || !MakeFirstFrameCubes(context))
    {
        context.Log("first-frame: the materials, the depth target or the cubes could not be made\n");
        return false;
    }
    s_FirstFrame.main = &MakeFirstFrameCamera("Main", 0.0f, kFirstFrameSolidColor, kFirstFrameMainLayer);
    s_FirstFrame.main->SetDepthTextureMode(Camera::kDepthTextureDepth);
    s_FirstFrame.overlay = &MakeFirstFrameCamera("Overlay", 1.0f, kFirstFrameDepthOnly, kFirstFrameOverlayLayer);
    if (s_FirstFrameFiltered)
    {
        ScriptImageEffect filter;
        filter.userData = s_FirstFrame.main;
        filter.callback = &FirstFrameInvertFilter;
        s_FirstFrame.main->AddImageFilter(filter);
    }
    for (Camera* camera : {s_FirstFrame.main, s_FirstFrame.overlay})
        camera->GetGameObjectPtr()->Activate();
    return DrawFirstFrame(context, vulkan);
}

bool DrawFirstFrame(GfxSceneContext& context, bool vulkan)
{
    GfxDevice& device = *context.device;
    s_FirstFrame.filterCalls = 0;
    // The renderer update the frame runs before culling, then the player's render step.
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    BeginSceneBackBufferFrame(context, device);
    RenderManager& manager = *GetRenderManager();
    manager.RenderOffscreenCameras();
    manager.RenderCameras(0);
    RenderTexture::SetActive(s_FirstFrame.depthTarget);
    s_FirstFrame.depthRead->ReadPixels(0, 0, 0, context.width, context.height, 0, 0, false, false);
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    context.Log("first-frame: filter ran %d times\n", s_FirstFrame.filterCalls);
    CheckFirstFrameDepth(context);
    const std::vector<GfxSceneCubePoint> excluded = GfxSceneCubeHull(kFirstFrameCubes[kFirstFrameExcludedCube].pose, kFirstFrameView, context.width, context.height);
    int64_t covered = 0;
    for (int32_t y = 0; y < context.height; ++y)
        for (int32_t x = 0; x < context.width; ++x)
            covered += GfxSceneCubeSignedDistance(excluded, x + 0.5, y + 0.5) > kFirstFrameEdgeDistance ? 1 : 0;
    context.Log("first-frame: excluded cube covers %lld pixels\n", (long long)covered);
    return EndSceneFrame(context, device, vulkan, "first-frame", s_FirstFrame.frame);
}

bool ReadFirstFrameResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_FirstFrame.frame, context.width, context.height);
    return true;
}

uint8_t FirstFrameByte(float value, bool inverted)
{
    const int32_t byte = int32_t(std::lround(value * 255.0f));
    return uint8_t(inverted ? 255 - byte : byte);
}

// The expected picture (rows top first) and, beside the images, "edges.png": opaque white where a
// pixel centre lies within one pixel of a drawn cube's projected edge.
bool DrawFirstFrameReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    std::vector<GfxSceneCubePoint> hulls[3];
    for (int32_t cube = 0; cube < 3; ++cube)
        hulls[cube] = GfxSceneCubeHull(kFirstFrameCubes[cube].pose, kFirstFrameView, width, height);
    return DrawGfxSceneEdgedReference(context, "first-frame", image, [&](double cx, double cy, uint8_t rgb[3]) {
        const float* color = kFirstFrameBackground;
        bool inverted = s_FirstFrameFiltered;
        bool edge = false;
        // The overlay's cube first: it is drawn last, over a cleared depth.
        for (const int32_t cube : {kFirstFrameOverlayCube, 0, 1})
        {
            const double distance = GfxSceneCubeSignedDistance(hulls[cube], cx, cy);
            edge = edge || std::fabs(distance) <= kFirstFrameEdgeDistance;
            if (distance > 0.0 && color == kFirstFrameBackground)
            {
                color = kFirstFrameCubes[cube].color;
                inverted = s_FirstFrameFiltered && cube != kFirstFrameOverlayCube;
            }
        }
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = FirstFrameByte(color[channel], inverted);
        return edge;
    });
}

void FinishFirstFrame(GfxSceneContext& context)
{
    for (Camera* camera : {s_FirstFrame.main, s_FirstFrame.overlay})
        if (camera != nullptr)
            DestroyGameObject(*camera->GetGameObjectPtr());
    for (GameObject*& gameObject : s_FirstFrame.cubes)
        DestroyGfxSceneCubeObject(gameObject);
    for (Material* material : s_FirstFrame.materials)
        if (material != nullptr)
            DestroyObjectInstance(material);
    if (s_FirstFrame.cube != nullptr)
    {
        s_FirstFrame.cube->ReleaseDeviceBuffers(*context.device);
        DestroyObjectInstance(s_FirstFrame.cube);
    }
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    for (Object* object : {static_cast<Object*>(s_FirstFrame.invert), static_cast<Object*>(s_FirstFrame.depthPack),
             static_cast<Object*>(s_FirstFrame.depthRead)})
        if (object != nullptr)
            DestroyObjectInstance(object);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    RenderTexture::ReleaseAll();
    for (RenderTexture* target : s_FirstFrame.targets)
        if (target != nullptr)
            DestroyObjectInstance(target);
    ClearRenderTargetScreenSizeOverride();
    s_FirstFrame.objectModel.Stop();
    s_FirstFrame.data.Stop();
    s_FirstFrame = FirstFrameScene();
}

bool RunFirstFrameFiltered(GfxSceneContext& context)
{
    s_FirstFrameFiltered = true;
    return RunFirstFrame(context);
}

bool RunFirstFrameUnfiltered(GfxSceneContext& context)
{
    s_FirstFrameFiltered = false;
    return RunFirstFrame(context);
}
} // namespace

extern const GfxScene kSceneFirstFrame;
const GfxScene kSceneFirstFrame = {"first-frame",
    "cube renderers through the camera path: a culled layer, a depth-only overlay camera, the depth texture and a native "
    "image filter that inverts the picture",
    &RunFirstFrameFiltered, &ReadFirstFrameResult, &DrawFirstFrameReference, &FinishFirstFrame, &DrawFirstFrameReference, true};

extern const GfxScene kSceneFirstFrameUnfiltered;
const GfxScene kSceneFirstFrameUnfiltered = {"first-frame-unfiltered",
    "the first-frame scene without the image filter: the main camera draws its cubes straight into the back buffer",
    &RunFirstFrameUnfiltered, &ReadFirstFrameResult, &DrawFirstFrameReference, &FinishFirstFrame, &DrawFirstFrameReference, true};
