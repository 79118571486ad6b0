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
#include "Runtime/GfxDevice/GfxDevice.h"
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

namespace
{
constexpr int32_t kSceneProbesSide = 64;
constexpr int32_t kSceneProbesFaces = 6;
constexpr double kSceneProbesBoxDistance = 3.0;
constexpr double kSceneProbesBoxScale = 4.0;
constexpr int32_t kSceneProbesBlurredMip = 6;
const double kSceneProbesAxes[kSceneProbesFaces][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
const float kSceneProbesColors[kSceneProbesFaces][4] = {
    {1, 0, 0, 1}, {0, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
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
    RenderTextureDescriptor desc;
    desc.width = desc.height = side;
    desc.dimension = kRTDimensionCube;
    desc.flags = mips ? kRTFlagUseMipMap : 0u;
    RenderTexture* texture = MakeSceneRenderTextureObject(desc, s_SceneProbes.targets);
    return texture != nullptr && texture->Create() ? texture : nullptr;
}

// Mip `mip` of face `face`, read back through a texture of that size.
bool ReadSceneProbesFace(RenderTexture& texture, int32_t mip, int32_t face, std::vector<uint8_t>& out)
{
    const int32_t side = std::max(texture.GetWidth() >> mip, 1);
    auto* read = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (read == nullptr)
        return false;
    s_SceneProbes.objects.push_back(read);
    if (!read->CreatePixelStorage(side, side, kTexFormatRGBA32, 0, 1, -1, 0))
        return false;
    RenderTexture::SetActive(&texture, mip, face);
    read->ReadPixels(0, 0, 0, side, side, 0, 0, false, false);
    RenderTexture::SetActive(nullptr);
    const uint8_t* bytes = read->GetPixelData()->GetBytes();
    out.assign(bytes, bytes + size_t(side) * side * 4);
    return true;
}

bool MakeSceneProbesBoxes(GfxSceneContext& context)
{
    s_SceneProbes.box = MakeGfxSceneCubeMesh();
    const int32_t colorName = PropertyNameToId("_Color");
    for (int32_t face = 0; face < kSceneProbesFaces; ++face)
    {
        Material* material = Material::CreateMaterial(s_SceneProbes.boxShader, 0);
        if (material == nullptr)
            return false;
        const float* color = kSceneProbesColors[face];
        material->SetColor(colorName, Vector4f(color[0], color[1], color[2], color[3]));
        s_SceneProbes.materials[face] = material;
        const double* axis = kSceneProbesAxes[face];
        const GfxSceneCubePose pose = {{axis[0] * kSceneProbesBoxDistance, axis[1] * kSceneProbesBoxDistance,
                                           axis[2] * kSceneProbesBoxDistance},
            {1.0, 0.0, 0.0}, 0.0, kSceneProbesBoxScale};
        core::string error;
        s_SceneProbes.boxes[face] = MakeGfxSceneCubeObject("box", 0, pose, *s_SceneProbes.box, *material, error);
        if (s_SceneProbes.boxes[face] == nullptr)
        {
            context.Log("probes: a component did not attach: %s\n", error.c_str());
            return false;
        }
    }
    return true;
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
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("probes: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    SceneProbesState& scene = s_SceneProbes;
    scene.boxShader = StartGfxSceneCubeShader(context, "probes", scene.data);
    if (scene.boxShader == nullptr)
        return false;
    StartGfxSceneRenderer(context, scene.objectModel);
    scene.madeProbes = GetReflectionProbes() == nullptr;
    CreateReflectionProbes();
    if (!MakeSceneProbesBoxes(context))
        return false;
    GetCallbackRegistry().cameraRender.Register(&SceneProbesHeardRender);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());

    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    RunSceneProbesCaptures(context);
    GetCallbackRegistry().cameraRender.Unregister(&SceneProbesHeardRender);
    RenderTexture::SetActive(nullptr);
    std::vector<uint8_t> window;
    EndSceneFrame(context, device, vulkan, "probes", window);
    return true;
}

// The six faces side by side, rows top first.
bool ReadSceneProbesResult(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    const int32_t side = kSceneProbesSide;
    image.width = uint32_t(side * kSceneProbesFaces);
    image.height = uint32_t(side);
    image.rgba.assign(size_t(image.width) * image.height * 4, 0);
    for (int32_t face = 0; face < kSceneProbesFaces; ++face)
    {
        const std::vector<uint8_t>& texels = s_SceneProbes.faces[face];
        if (texels.size() != size_t(side) * side * 4)
            continue;
        for (int32_t y = 0; y < side; ++y)
            std::memcpy(&image.rgba[(size_t(side - 1 - y) * image.width + size_t(face) * side) * 4], &texels[size_t(y) * side * 4],
                size_t(side) * 4);
    }
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
    return true;
}

bool DrawSceneProbesReference(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    const int32_t side = kSceneProbesSide;
    image.width = uint32_t(side * kSceneProbesFaces);
    image.height = uint32_t(side);
    image.rgba.resize(size_t(image.width) * image.height * 4);
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
        {
            const float* color = kSceneProbesColors[x / uint32_t(side)];
            uint8_t* pixel = &image.rgba[(size_t(y) * image.width + x) * 4];
            for (int32_t channel = 0; channel < 3; ++channel)
                pixel[channel] = uint8_t(color[channel] * 255.0f);
            pixel[3] = 255;
        }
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
    DestroyCubemapFilterMaterials();
    if (Material* material = GetBlitMaterial(kBlitMaterialCopy))
        DestroyObjectInstance(material);
    ForgetBlitMaterials();
    for (auto it = scene.objects.rbegin(); it != scene.objects.rend(); ++it)
        DestroyObjectInstance(*it);
    StopGfxSceneRenderer(scene.targets, scene.objectModel, scene.data);
    s_SceneProbes = SceneProbesState();
}
} // namespace

extern const GfxScene kSceneProbes;
const GfxScene kSceneProbes = {"probes",
    "a reflection probe at the centre of six coloured boxes captured into a cube render texture with mips by the hidden "
    "capture camera, then filtered; the default reflection draws the sky alone",
    &RunSceneProbes, &ReadSceneProbesResult, &DrawSceneProbesReference, &FinishSceneProbes, &DrawSceneProbesReference, false,
    false, &ReadSceneProbesResult};
