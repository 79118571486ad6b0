// Scene "probes" (GL core and Vulkan): six coloured boxes around the origin, one on each axis
// (+X red, -X cyan, +Y green, -Y magenta, +Z blue, -Z yellow), each filling the 90-degree view
// along its axis, captured by a reflection probe at the origin into a 64 x 64 cube render texture
// with mips through the reflection-probe manager's hidden capture camera, then filtered into a
// blurred mip chain. The frame is the capture's six faces at mip 0 side by side; the reference is
// each face in its box's colour. A second capture without a probe (the default reflection) draws
// the sky only. Log lines (checked by the tests):
//   "probes: capture rendered F faces, depth D after, shadow distance S restored|changed"
//   "probes: filtered mip 6 of face 0 blurred|unchanged (r, g, b)"
//   "probes: default reflection shows no box|a box on face 0 (r, g, b)"
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/CubemapFiltering.h"
#include "Runtime/Rendering/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneSixBoxes.h"

namespace
{
constexpr int32_t kSceneProbesSide = 64;
constexpr int32_t kSceneProbesFaces = kGfxSceneSixBoxFaces;
constexpr int32_t kSceneProbesBlurredMip = 6;
constexpr float kSceneProbesQualityShadowDistance = 35.0f;

struct SceneProbesState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* boxShader = nullptr;
    Mesh* box = nullptr;
    Material* materials[kSceneProbesFaces] = {};
    GameObject* boxes[kSceneProbesFaces] = {};
    std::vector<Object*> objects;
    std::vector<RenderTexture*> targets;
    std::vector<uint8_t> faces[kSceneProbesFaces];
    int32_t facesRendered = 0;
    bool madeProbes = false;
} s_SceneProbes;

void SceneProbesHeardRender(Camera&)
{
    ++s_SceneProbes.facesRendered;
}

RenderTexture* MakeSceneProbesCube(int32_t side, bool mips)
{
    return MakeGfxSceneCubeTarget(side, mips, kDepthFormat24, s_SceneProbes.targets);
}

bool ReadSceneProbesFace(RenderTexture& texture, int32_t mip, int32_t face, std::vector<uint8_t>& out)
{
    return ReadGfxSceneCubeFace(texture, mip, face, s_SceneProbes.objects, out);
}

void RunSceneProbesCaptures(GfxSceneContext& context)
{
    SceneProbesState& scene = s_SceneProbes;
    RenderTexture* capture = MakeSceneProbesCube(kSceneProbesSide, true);
    RenderTexture* output = MakeSceneProbesCube(kSceneProbesSide, true);
    if (capture == nullptr || output == nullptr)
    {
        context.Log("probes: the capture textures could not be made\n");
        return;
    }
    QualitySettings* quality = GetQualitySettings();
    if (quality != nullptr)
        quality->SetShadowDistance(kSceneProbesQualityShadowDistance);
    ReflectionProbeCaptureRecord record(capture, output, true);
    ReflectionProbeCaptureProbe probe;
    probe.nearClip = 0.3f;
    probe.farClip = 20.0f;
    probe.shadowDistance = -5.0f;
    probe.clearFlags = 2;
    probe.backgroundColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    scene.facesRendered = 0;
    ReflectionProbeCapture::Capture(record, &probe, 63, false);
    const float shadowDistance = quality != nullptr ? quality->GetShadowDistance() : kSceneProbesQualityShadowDistance;
    context.Log("probes: capture rendered %d faces, depth %d after, shadow distance %g %s\n", scene.facesRendered,
        GetReflectionProbeCaptureDepth(), shadowDistance,
        shadowDistance == kSceneProbesQualityShadowDistance ? "restored" : "changed");
    for (int32_t face = 0; face < kSceneProbesFaces; ++face)
        if (!ReadSceneProbesFace(*capture, 0, face, scene.faces[face]))
            context.Log("probes: face %d was not read back\n", face);

    ReflectionProbeCapture::FilterAllFaces(record);
    std::vector<uint8_t> blurred;
    if (ReadSceneProbesFace(*capture, kSceneProbesBlurredMip, 0, blurred) && blurred.size() >= 4)
    {
        // Face 0 alone is pure red; its blurred 1 x 1 mip takes in the neighbouring faces.
        const bool changed = blurred[1] > 8 || blurred[2] > 8 || blurred[0] < 247;
        context.Log("probes: filtered mip %d of face 0 %s (%d, %d, %d)\n", kSceneProbesBlurredMip,
            changed ? "blurred" : "unchanged", blurred[0], blurred[1], blurred[2]);
    }

    // The default reflection: the sky alone, whatever the camera's mask.
    RenderTexture* sky = MakeSceneProbesCube(kSceneProbesSide, false);
    std::vector<uint8_t> skyFace;
    if (sky == nullptr)
        return;
    ReflectionProbeCaptureRecord skyRecord(sky, nullptr, true);
    ReflectionProbeCapture::Capture(skyRecord, nullptr, 63, false);
    if (ReadSceneProbesFace(*sky, 0, 0, skyFace) && skyFace.size() >= 4)
    {
        const size_t centre = (size_t(kSceneProbesSide / 2) * kSceneProbesSide + kSceneProbesSide / 2) * 4;
        const bool box = skyFace[centre] > 247 && skyFace[centre + 1] < 8 && skyFace[centre + 2] < 8;
        context.Log("probes: default reflection shows %s (%d, %d, %d)\n", box ? "a box on face 0" : "no box", skyFace[centre],
            skyFace[centre + 1], skyFace[centre + 2]);
    }
}

bool RunSceneProbes(GfxSceneContext& context)
{
    SceneProbesState& scene = s_SceneProbes;
    scene.boxShader = StartGfxSceneCubeScene(context, "probes", scene.data, scene.objectModel);
    if (scene.boxShader == nullptr)
        return false;
    scene.madeProbes = GetReflectionProbes() == nullptr;
    CreateReflectionProbes();
    if (!MakeGfxSceneSixBoxes(context, "probes", *scene.boxShader, scene.box, scene.materials, scene.boxes))
        return false;
    GetCallbackRegistry().cameraRender.Register(&SceneProbesHeardRender);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());

    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    RunSceneProbesCaptures(context);
    GetCallbackRegistry().cameraRender.Unregister(&SceneProbesHeardRender);
    RenderTexture::SetActive(nullptr);
    std::vector<uint8_t> window;
    EndSceneFrame(context, device, context.deviceName == "vulkan", "probes", window);
    return true;
}

// The six faces side by side, rows top first.
bool ReadSceneProbesResult(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    ShowGfxSceneCubeFaces(image, kSceneProbesSide, s_SceneProbes.faces);
    return true;
}

bool DrawSceneProbesReference(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    DrawGfxSceneSixBoxFaces(image, kSceneProbesSide, 1);
    return true;
}

void FinishSceneProbes(GfxSceneContext& context)
{
    SceneProbesState& scene = s_SceneProbes;
    // The capture camera goes with the manager; a manager the scene found keeps running without it.
    if (scene.madeProbes)
        DestroyReflectionProbes();
    else if (ReflectionProbes* probes = GetReflectionProbes())
    {
        if (Camera* camera = probes->GetCaptureCamera(); camera != nullptr && camera->GetGameObjectPtr() != nullptr)
            DestroyGameObject(*camera->GetGameObjectPtr());
    }
    DestroyGfxSceneCubes(context, scene.boxes, scene.materials, scene.box);
    StopGfxSceneCubeFaceScene(scene.objects, scene.targets, scene.objectModel, scene.data);
    s_SceneProbes = SceneProbesState();
}
} // namespace

extern const GfxScene kSceneProbes;
const GfxScene kSceneProbes = {"probes",
    "a reflection probe at the centre of six coloured boxes captured into a cube render texture with mips by the hidden "
    "capture camera, then filtered; the default reflection draws the sky alone",
    &RunSceneProbes, &ReadSceneProbesResult, &DrawSceneProbesReference, &FinishSceneProbes, &DrawSceneProbesReference, false,
    false, &ReadSceneProbesResult};
