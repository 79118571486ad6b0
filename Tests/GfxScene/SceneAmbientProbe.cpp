// Scene "ambient-probe" (GL core and Vulkan): the ambient probe of the fixture's skybox materials,
// rendered with RenderSkyboxToAmbientProbe in the linear colour space (the scene writes it into
// the player settings and puts the old space back at the end). Cases, each logged with its 27
// coefficients and the colour formats of the render textures the probe drew into:
//   "one-pass"        "Test/Skybox", white: drawn as a whole skybox for every face;
//   "six-pass"        "Test/SkyboxSixSided", white: face by face with passes 2, 3, 4, 5, 0, 1;
//   "six-pass faces"  "Test/SkyboxFaces": the pass of +X red, of +Y green, of +Z blue and the
//                     others black, so each channel sees its own axis's positive face only and a
//                     face drawn with another pass moves the light to another axis or side;
//   "one-pass tinted" "Test/Skybox" with "_Color" (0.5, 0.25, 0.75) set in gamma space: its
//                     linear values in the constant terms, which only a read-back made linear
//                     exactly when the target stores sRGB gives (white and black read the same
//                     either way);
//   "upper half"      "Test/SkyboxUpperHalf": white above the horizon (object-space height above
//                     0) and black below, drawn as a whole skybox, so a face read back upside
//                     down puts the light of the four side faces below the horizon;
// then the same four with the half-float render-texture format switched off in the device's
// capabilities ("argb32 ..."), and a null material. The lines read
//   "ambient-probe: CASE: ok 1 formats F sh c0 c1 ... c26"
// The frame is the back buffer cleared to the one-pass probe's constant terms; the GL reference
// clears to white by raw GL.
// Scene "ambient-probe-bench", for timing: the median milliseconds of the one-pass probe and of
// six clears and 64 x 64 read-backs of a half-float target on the same device, logged as
//   "ambient-probe-bench: probe P ms, six read-backs R ms (...)"
// and a white frame.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderSettings/AmbientProbeFromSkybox.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/SkyboxFixtureShaders.h"

namespace
{
constexpr int32_t kAmbientProbeSceneSize = 64;
constexpr float kAmbientProbeSceneWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr int32_t kAmbientProbeBenchRuns = 21;

struct AmbientProbeScene
{
    SceneShaderData data;
    std::vector<Material*> materials;
    std::vector<uint8_t> frame;
    PlayerSettings* settings = nullptr;
    int32_t previousColorSpace = 0;
    bool madePool = false;
    bool halfSupported = false;
} s_AmbientProbe;

Material* MakeAmbientProbeMaterial(GfxSceneContext& context, int64_t pathID)
{
    Shader* shader = dynamic_cast<Shader*>(s_AmbientProbe.data.LoadFixtureObject(pathID));
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("ambient-probe: the skybox shader of path ID %lld did not load as a supported shader\n", (long long)pathID);
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, 0);
    if (material != nullptr)
        s_AmbientProbe.materials.push_back(material);
    return material;
}

// The colour formats of the render textures that exist, space separated ("-" for none).
std::string AmbientProbeRenderTextureFormats()
{
    std::string formats;
    for (RenderTexture* texture = RenderTexture::GetFirstInList(); texture != nullptr; texture = texture->GetNextInList())
        formats += (formats.empty() ? "" : ",") + std::to_string(texture->GetColorFormat());
    return formats.empty() ? "-" : formats;
}

// Runs one probe with a fresh pool, so the formats logged are the ones this probe drew into.
SphericalHarmonicsL2 LogAmbientProbeCase(GfxSceneContext& context, const char* name, Material* material)
{
    GetTempRenderTexturePool()->DestroyAll();
    SphericalHarmonicsL2 probe;
    const bool computed = RenderSkyboxToAmbientProbe(material, probe);
    std::string line = std::string("ambient-probe: ") + name + ": ok " + (computed ? "1" : "0") + " formats " +
                       AmbientProbeRenderTextureFormats() + " sh";
    char value[32];
    for (const float coefficient : probe.m_Coefficients)
    {
        std::snprintf(value, sizeof(value), " %.6f", coefficient);
        line += value;
    }
    context.Log("%s\n", line.c_str());
    return probe;
}

// What both scenes stand on: the linear colour space, the shader data, the temporary pool, the
// error shader and the two white skybox materials (the one-pass first).
bool StartAmbientProbeScene(GfxSceneContext& context, const char* scene)
{
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("%s: the fixture programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n", scene);
        return false;
    }
    if (context.width != kAmbientProbeSceneSize || context.height != kAmbientProbeSceneSize)
    {
        context.Log("%s: the frame is laid out for a 64x64 target\n", scene);
        return false;
    }
    s_AmbientProbe.settings = dynamic_cast<PlayerSettings*>(GetGlobalManagerByIndex(kGlobalManagerPlayerSettings));
    if (s_AmbientProbe.settings == nullptr || !s_AmbientProbe.data.Start(context))
    {
        context.Log("%s: no player settings or no shader data\n", scene);
        return false;
    }
    s_AmbientProbe.previousColorSpace = s_AmbientProbe.settings->GetColorSpace();
    s_AmbientProbe.settings->SetColorSpace(1);
    // A linear-space frame renders with sRGB writes on, which the camera sets for the frames of a
    // running player; the 8-bit probe target is encoded only while they are.
    context.device->SetSRGBWrite(true);
    CreateRenderSurfaceRegistry();
    if (GetTempRenderTexturePool() == nullptr)
    {
        CreateTempRenderTexturePool();
        s_AmbientProbe.madePool = true;
    }
    LoadErrorShader();
    return MakeAmbientProbeMaterial(context, kShaderFixtureSkybox) != nullptr &&
           MakeAmbientProbeMaterial(context, kShaderFixtureSkyboxSixSided) != nullptr;
}

// The back buffer cleared to `color` ends the frame.
bool EndAmbientProbeFrame(GfxSceneContext& context, const char* scene, const ColorRGBAf& color)
{
    GfxDevice& device = *context.device;
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt(0, 0, context.width, context.height));
    device.Clear(7, color, 1.0f, 0);
    return EndSceneFrame(context, device, context.deviceName == "vulkan", scene, s_AmbientProbe.frame);
}

bool RunAmbientProbe(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    if (!StartAmbientProbeScene(context, "ambient-probe"))
        return false;
    Material* onePass = s_AmbientProbe.materials[0];
    Material* sixPass = s_AmbientProbe.materials[1];
    Material* faces = MakeAmbientProbeMaterial(context, kShaderFixtureSkyboxFaces);
    Material* upperHalf = MakeAmbientProbeMaterial(context, kShaderFixtureSkyboxUpperHalf);
    Material* tinted = MakeAmbientProbeMaterial(context, kShaderFixtureSkybox);
    if (faces == nullptr || upperHalf == nullptr || tinted == nullptr)
        return false;
    tinted->SetColor(PropertyNameToId("_Color"), Vector4f(0.5f, 0.25f, 0.75f, 1.0f));
    context.Log("ambient-probe: colour space %d, pass counts %d and %d\n", GetActiveColorSpace(), onePass->GetPassCount(),
        sixPass->GetPassCount());

    device.BeginFrame();
    const SphericalHarmonicsL2 shown = LogAmbientProbeCase(context, "one-pass", onePass);
    LogAmbientProbeCase(context, "six-pass", sixPass);
    LogAmbientProbeCase(context, "six-pass faces", faces);
    LogAmbientProbeCase(context, "one-pass tinted", tinted);
    LogAmbientProbeCase(context, "upper half", upperHalf);
    bool& halfFloats = GetGpuCapabilities().supportsRenderTextureFormat[kRTFormatColorHalf4];
    s_AmbientProbe.halfSupported = halfFloats;
    halfFloats = false;
    LogAmbientProbeCase(context, "argb32 one-pass", onePass);
    LogAmbientProbeCase(context, "argb32 six-pass", sixPass);
    LogAmbientProbeCase(context, "argb32 six-pass faces", faces);
    LogAmbientProbeCase(context, "argb32 one-pass tinted", tinted);
    LogAmbientProbeCase(context, "argb32 upper half", upperHalf);
    halfFloats = s_AmbientProbe.halfSupported;
    LogAmbientProbeCase(context, "null material", nullptr);
    GetTempRenderTexturePool()->DestroyAll();
    const auto channel = [&shown](int32_t index) { return std::clamp(shown.m_Coefficients[index], 0.0f, 1.0f); };
    return EndAmbientProbeFrame(context, "ambient-probe", ColorRGBAf(channel(0), channel(9), channel(18), 1.0f));
}

// The median of `runs` timings of `step`, in milliseconds.
template<typename Step>
double MedianAmbientProbeMilliseconds(int32_t runs, Step step)
{
    std::vector<double> times;
    for (int32_t run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The probe of the one-pass white skybox, timed, against what bounds it on the same device: six
// clears and read-backs of a 64 x 64 half-float target into float pixels, the probe's own reads.
bool RunAmbientProbeBench(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    if (!StartAmbientProbeScene(context, "ambient-probe-bench"))
        return false;
    Material* onePass = s_AmbientProbe.materials[0];
    device.BeginFrame();
    SphericalHarmonicsL2 probe;
    bool computed = true;
    // The first probe makes the pooled texture and the programs; it is not timed.
    computed = RenderSkyboxToAmbientProbe(onePass, probe);
    const double probeTime =
        MedianAmbientProbeMilliseconds(kAmbientProbeBenchRuns, [&] { computed = RenderSkyboxToAmbientProbe(onePass, probe) && computed; });

    RenderTexture* target = GetTempRenderTexturePool()->GetTempBufferForEye(kAmbientProbeFaceSize, kAmbientProbeFaceSize, 1,
        kRTFormatColorHalf4, 0, 0, 1, 0);
    bool read = target != nullptr;
    std::vector<uint8_t> pixels(size_t(kAmbientProbeFaceSize) * kAmbientProbeFaceSize * 16);
    if (read)
    {
        RenderTexture::SetActive(target);
        const double readTime = MedianAmbientProbeMilliseconds(kAmbientProbeBenchRuns, [&] {
            for (int32_t face = 0; face < kAmbientProbeFaceCount; ++face)
            {
                device.Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
                read = device.ReadbackImage(0, 0, kAmbientProbeFaceSize, kAmbientProbeFaceSize, pixels.data(), kTexFormatARGBFloat) && read;
            }
        });
        GetTempRenderTexturePool()->ReleaseTempBuffer(target);
        context.Log("ambient-probe-bench: probe %.3f ms, six read-backs %.3f ms (%s)\n", probeTime, readTime,
            computed && read ? "all computed and read" : "a probe or a read-back failed");
    }
    GetTempRenderTexturePool()->DestroyAll();
    return EndAmbientProbeFrame(context, "ambient-probe-bench", ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)) && computed && read;
}

bool ReadAmbientProbeResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_AmbientProbe.frame, context.width, context.height);
    return true;
}

bool DrawAmbientProbeReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kAmbientProbeSceneWhite);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishAmbientProbe(GfxSceneContext& context)
{
    for (Material* material : s_AmbientProbe.materials)
        DestroyObjectInstance(material);
    s_AmbientProbe.materials.clear();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    if (s_AmbientProbe.madePool)
        DestroyTempRenderTexturePool();
    s_AmbientProbe.data.Stop();
    if (s_AmbientProbe.settings != nullptr)
        s_AmbientProbe.settings->SetColorSpace(s_AmbientProbe.previousColorSpace);
    s_AmbientProbe.settings = nullptr;
    s_AmbientProbe.madePool = false;
    s_AmbientProbe.frame.clear();
}
} // namespace

extern const GfxScene kSceneAmbientProbe;
extern const GfxScene kSceneAmbientProbeBench;
const GfxScene kSceneAmbientProbe = {"ambient-probe",
    "the ambient probe of one-pass and six-pass skybox materials in linear space, with and without half-float render textures",
    &RunAmbientProbe, &ReadAmbientProbeResult, &DrawAmbientProbeReference, &FinishAmbientProbe};
const GfxScene kSceneAmbientProbeBench = {"ambient-probe-bench",
    "the ambient probe of a one-pass white skybox timed against six raw 64x64 read-backs of the same device",
    &RunAmbientProbeBench, &ReadAmbientProbeResult, &DrawAmbientProbeReference, &FinishAmbientProbe};
