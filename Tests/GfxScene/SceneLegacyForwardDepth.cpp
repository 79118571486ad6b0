// Scene "legacy-forward-depth" (GL core and Vulkan): a wide ground and a 2-unit cube on it seen by a
// camera on the legacy deferred path (rendering path 2) that asks for a depth texture, into a
// render texture. Three frames: the ground alone, then the cube drawn by "Sample/Lit" (its base
// pass writes its depth), then the cube drawn by "Test/ShadowCaster", which has no pass for the
// path, so the path hands it to the forward loop and only the depth the path draws for its
// forward objects before the lights puts it into "_CameraDepthTexture" ("Deferred Depth", copied
// from the depth buffer after that). After each frame the copy is read back (on GL by
// glGetTexImage, on Vulkan by the harness's own sampling of the texture as the device binds it)
// and compared: the forward cube's depth must equal its base-pass depth (within 1e-5; the forward
// objects draw their depth with a depth bias of one unit), and the cube must cover some texels
// (its frame's depth differs from the ground-only frame's). On GL the last copy is also compared
// with the camera target's depth as glReadPixels reads it after the frame.
//
// The frame is the forward cube's depth as grey (255 times (1 - depth) times 8, clamped), the
// reference the base-pass cube's drawn alike. Log lines: "legacy-forward-depth: the cube covers C
// texels; forward against base-pass depth: D of N texels differ by more than T, largest L" and on
// GL "legacy-forward-depth: against the target's depth: D of N texels differ by more than T,
// largest L".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"
#include "Runtime/Player/Startup/GfxRenderer.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/Shaders/DepthSample.frag.h"
#include "Tests/GfxScene/Shaders/KindsSample.vert.h"

namespace
{
constexpr const char* kForwardDepthTag = "legacy-forward-depth";
constexpr uint32_t kForwardDepthLayer = 0;
constexpr float kForwardDepthNear = 0.3f;
constexpr float kForwardDepthFar = 100.0f;
constexpr float kForwardDepthBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr int32_t kForwardDepthLegacyPath = 2;
constexpr int32_t kForwardDepthTextureMode = 1;
constexpr double kForwardDepthGroundSide = 200.0;
/// Depths this close are one surface: the forward objects' depth is drawn one bias unit off.
constexpr float kForwardDepthTolerance = 1e-5f;
const GfxSceneCubeView kForwardDepthView = {{{0.0, 6.0, -6.0}, {1.0, 0.0, 0.0}, 50.0, 1.0}, 60.0f};
const GfxSceneCubePose kForwardDepthGround = {{0.0, -0.5, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0};
const GfxSceneCubePose kForwardDepthCube = {{0.0, 1.0, 0.0}, {0.0, 1.0, 0.0}, 30.0, 2.0};
constexpr float kForwardDepthCubeColor[4] = {1.0f, 0.5f, 0.0f, 1.0f};

struct ForwardDepthScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    GfxSceneLitGroundAndCube objects;
    Material* forwardMaterial = nullptr;
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
    std::vector<RenderTexture*> madeTargets;
    /// "Deferred Depth" after each frame: the ground alone, the base-pass cube, the forward cube.
    std::vector<float> depths[3];
    /// GL: the camera target's depth after the last frame.
    std::vector<float> targetDepth;
} s_ForwardDepth;

/// "Deferred Depth" of the frame just drawn, one float a texel, rows as the device's read gives them
/// (the same for every frame of a device); false (logged) when it is missing or cannot be read.
bool ReadForwardDepthCopy(GfxSceneContext& context, std::vector<float>& depth)
{
    RenderTexture* copy = FindGfxScenePoolTexture("Deferred Depth");
    if (copy == nullptr || copy->GetWidth() != context.width || copy->GetHeight() != context.height)
    {
        context.Log("%s: the frame left no \"Deferred Depth\" of the camera's size\n", kForwardDepthTag);
        return false;
    }
    const size_t count = size_t(context.width) * size_t(context.height);
    depth.assign(count, 0.0f);
    if (context.device->GetRenderer() != kGfxRendererVulkan)
    {
        // The scene reads between its frames, on the thread that holds the context.
        const uint32_t name = FindDeviceGLTexture(copy->GetTextureID());
        if (name == 0 || GetGfxThreadingMode() == kGfxThreadingMultiThreaded)
        {
            context.Log("%s: \"Deferred Depth\" has no GL texture, or the device runs on a thread of its own\n", kForwardDepthTag);
            return false;
        }
        GLApiWrapper api;
        LoadGLEntryPoints(api, context.level);
        api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        api.glBindTexture(GL_TEXTURE_2D, name);
        api.glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        api.glBindTexture(GL_TEXTURE_2D, 0);
        return true;
    }
    // The sampling draws a square: the scene runs at a square size on Vulkan.
    if (context.width != context.height)
    {
        context.Log("%s: the Vulkan read-back wants a square size\n", kForwardDepthTag);
        return false;
    }
    DeviceImageReader reader(*context.device);
    DeviceImageSampling sampling;
    sampling.vertexCode = kKindsSample_vert;
    sampling.vertexBytes = sizeof(kKindsSample_vert);
    sampling.fragmentCode = kDepthSample_frag;
    sampling.fragmentBytes = sizeof(kDepthSample_frag);
    sampling.side = context.width;
    std::vector<float> samples;
    std::string error;
    if (!reader.Sample(copy->GetTextureID(), sampling, samples, error) || samples.size() != count * 4)
    {
        context.Log("%s: \"Deferred Depth\" could not be sampled: %s\n", kForwardDepthTag, error.c_str());
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        depth[i] = samples[i * 4];
    return true;
}

/// GL: the camera target's depth as glReadPixels reads it through a framebuffer of the harness's own.
bool ReadForwardDepthTarget(GfxSceneContext& context, std::vector<float>& depth)
{
    const uint32_t name = FindDeviceGLTexture(s_ForwardDepth.target->GetDepthTextureID());
    if (name == 0)
    {
        context.Log("%s: the camera target has no GL depth texture\n", kForwardDepthTag);
        return false;
    }
    depth.assign(size_t(context.width) * size_t(context.height), 0.0f);
    GLApiWrapper api;
    LoadGLEntryPoints(api, context.level);
    GLuint framebuffer = 0;
    api.glGenFramebuffers(1, &framebuffer);
    api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, name, 0);
    api.glReadBuffer(GL_NONE);
    const bool complete = api.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
    {
        api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        api.glReadPixels(0, 0, context.width, context.height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    }
    api.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    api.glDeleteFramebuffers(1, &framebuffer);
    if (!complete)
        context.Log("%s: the camera target's depth cannot be read through a framebuffer\n", kForwardDepthTag);
    return complete;
}

/// One frame of the camera into its target, shown in the back buffer by a copy, and its depth copy read.
bool DrawForwardDepthFrame(GfxSceneContext& context, std::vector<float>& depth)
{
    GfxDevice& device = *context.device;
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    UpdateCullingSceneAndLights();
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderOffscreenCameras();
    GetRendererRegistry().UpdateEndOfFrameVisibility();
    Blit(GetGlobalShaderState(), s_ForwardDepth.target, nullptr, 0);
    std::vector<uint8_t> frame;
    if (!EndSceneFrame(context, device, false, kForwardDepthTag, frame))
        return false;
    device.FinishRendering();
    return ReadForwardDepthCopy(context, depth);
}

bool RunLegacyForwardDepth(GfxSceneContext& context)
{
    ForwardDepthScene& scene = s_ForwardDepth;
    // "Test/ShadowCaster": a colour pass and the same pass as its caster, nothing for the path.
    Shader* forwardShader = StartGfxSceneCubeScene(context, kForwardDepthTag, scene.data, scene.objectModel);
    if (forwardShader == nullptr || !MakeGfxSceneLitGroundAndCube(context, kForwardDepthTag, scene.data, kForwardDepthLayer,
                                        kForwardDepthGround, kForwardDepthGroundSide, kForwardDepthCube, scene.objects))
        return false;
    scene.forwardMaterial = MakeGfxSceneColorMaterial(*forwardShader, kForwardDepthCubeColor);
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, 2, kForwardDepthLayer, kForwardDepthBackground, kForwardDepthView,
        kForwardDepthNear, kForwardDepthFar);
    scene.camera->GetGameObjectPtr()->Activate();
    scene.camera->SetRenderingPath(kForwardDepthLegacyPath);
    scene.camera->SetDepthTextureMode(kForwardDepthTextureMode);
    scene.target = MakeSceneColorTarget(context.width, context.height, kDepthFormat24, scene.madeTargets);
    if (scene.forwardMaterial == nullptr || scene.target == nullptr)
    {
        context.Log("%s: the forward material or the camera's render texture could not be made\n", kForwardDepthTag);
        return false;
    }
    scene.camera->SetTargetTexture(scene.target);
    if (scene.camera->GetActualRenderingPath() != kForwardDepthLegacyPath)
    {
        context.Log("%s: the device offers no legacy deferred path\n", kForwardDepthTag);
        return false;
    }

    GameObject& cube = *scene.objects.objects[1];
    cube.SetActive(false);
    if (!DrawForwardDepthFrame(context, scene.depths[0]))
        return false;
    cube.SetActive(true);
    if (!DrawForwardDepthFrame(context, scene.depths[1]))
        return false;
    auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(cube, *MeshRenderer::GetClassTypeRecord()));
    renderer->SetMaterial(scene.forwardMaterial->GetInstanceID(), 0);
    if (!DrawForwardDepthFrame(context, scene.depths[2]))
        return false;
    return context.device->GetRenderer() == kGfxRendererVulkan || ReadForwardDepthTarget(context, scene.targetDepth);
}

/// How many texels of `a` and `b` differ by more than the tolerance, and the largest difference.
size_t CountForwardDepthDifferences(const std::vector<float>& a, const std::vector<float>& b, float& largest)
{
    size_t differing = 0;
    largest = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        const float difference = std::fabs(a[i] - b[i]);
        differing += difference > kForwardDepthTolerance ? 1 : 0;
        largest = std::max(largest, difference);
    }
    return differing;
}

/// The depth as grey, rows top first (the read-backs' rows: GL's bottom first, the Vulkan
/// sampling's top first).
void DrawForwardDepthImage(GfxSceneContext& context, const std::vector<float>& depth, ComparedImage& image)
{
    image = ComparedImage::Filled(uint32_t(context.width), uint32_t(context.height), 0, 0, 0);
    const bool bottomFirst = context.device->GetRenderer() != kGfxRendererVulkan;
    for (int32_t y = 0; y < context.height; ++y)
        for (int32_t x = 0; x < context.width; ++x)
        {
            const int32_t row = bottomFirst ? context.height - 1 - y : y;
            const float value = std::clamp((1.0f - depth[size_t(row) * size_t(context.width) + size_t(x)]) * 8.0f, 0.0f, 1.0f);
            uint8_t* pixel = image.Pixel(uint32_t(x), uint32_t(y));
            pixel[0] = pixel[1] = pixel[2] = uint8_t(std::lround(value * 255.0f));
        }
}

bool ReadLegacyForwardDepth(GfxSceneContext& context, ComparedImage& image)
{
    const ForwardDepthScene& scene = s_ForwardDepth;
    float largest = 0.0f;
    float covered = 0.0f;
    const size_t cube = CountForwardDepthDifferences(scene.depths[0], scene.depths[1], covered);
    const size_t differing = CountForwardDepthDifferences(scene.depths[1], scene.depths[2], largest);
    context.Log("%s: the cube covers %zu texels; forward against base-pass depth: %zu of %zu texels differ by more than %g, "
                "largest %g\n",
        kForwardDepthTag, cube, differing, scene.depths[2].size(), double(kForwardDepthTolerance), double(largest));
    if (!scene.targetDepth.empty())
    {
        const size_t target = CountForwardDepthDifferences(scene.depths[2], scene.targetDepth, largest);
        context.Log("%s: against the target's depth: %zu of %zu texels differ by more than %g, largest %g\n", kForwardDepthTag,
            target, scene.targetDepth.size(), double(kForwardDepthTolerance), double(largest));
    }
    DrawForwardDepthImage(context, scene.depths[2], image);
    return true;
}

bool DrawLegacyForwardDepthReference(GfxSceneContext& context, ComparedImage& image)
{
    DrawForwardDepthImage(context, s_ForwardDepth.depths[1], image);
    return true;
}

void FinishLegacyForwardDepth(GfxSceneContext& context)
{
    ForwardDepthScene& scene = s_ForwardDepth;
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    DestroyGfxSceneCubes(context, scene.objects.objects, {&scene.objects.material, 1}, scene.objects.cube);
    if (scene.forwardMaterial != nullptr)
        DestroyObjectInstance(scene.forwardMaterial);
    if (scene.objects.madeBuiltinTextures)
        DestroyBuiltinTextures();
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer(scene.madeTargets, scene.objectModel, scene.data);
    s_ForwardDepth = ForwardDepthScene();
}
} // namespace

extern const GfxScene kSceneLegacyForwardDepth;
const GfxScene kSceneLegacyForwardDepth = {kForwardDepthTag,
    "a legacy deferred camera over a ground and a cube drawn forward: the cube's depth in \"_CameraDepthTexture\" against its "
    "base-pass depth",
    &RunLegacyForwardDepth, &ReadLegacyForwardDepth, &DrawLegacyForwardDepthReference, &FinishLegacyForwardDepth,
    &DrawLegacyForwardDepthReference, false, false, &ReadLegacyForwardDepth};
