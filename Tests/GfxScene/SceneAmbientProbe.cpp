// Scene "ambient-probe" (GL core and Vulkan): the ambient probe of the fixture's skybox materials,
// rendered with RenderSkyboxToAmbientProbe in the linear colour space (the scene writes it into
// the player settings and puts the old space back at the end). Cases, each logged with its 27
// coefficients and the colour formats of the render textures the probe drew into:
//   "one-pass"        "Test/Skybox", white: drawn as a whole skybox for every face;
//   "six-pass"        "Test/SkyboxSixSided", white: face by face with passes 2, 3, 4, 5, 0, 1;
//   "six-pass faces"  the same with the pass of +X red, of +Y green, of +Z blue and the others
//                     black, so each channel sees its own axis's positive face only and a face
//                     drawn with another pass moves the light to another axis or side;
// then the same three with the half-float render-texture format switched off in the device's
// capabilities ("argb32 ..."), and a null material. The lines read
//   "ambient-probe: CASE: ok 1 formats F sh c0 c1 ... c26"
// The frame is the back buffer cleared to the one-pass probe's constant terms; the GL reference
// clears to white by raw GL.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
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

bool RunAmbientProbe(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("ambient-probe: the fixture programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (context.width != kAmbientProbeSceneSize || context.height != kAmbientProbeSceneSize)
    {
        context.Log("ambient-probe: the frame is laid out for a 64x64 target\n");
        return false;
    }
    s_AmbientProbe.settings = dynamic_cast<PlayerSettings*>(GetGlobalManagerByIndex(kGlobalManagerPlayerSettings));
    if (s_AmbientProbe.settings == nullptr || !s_AmbientProbe.data.Start(context))
    {
        context.Log("ambient-probe: no player settings or no shader data\n");
        return false;
    }
    s_AmbientProbe.previousColorSpace = s_AmbientProbe.settings->GetColorSpace();
    s_AmbientProbe.settings->SetColorSpace(1);
    CreateRenderSurfaceRegistry();
    if (GetTempRenderTexturePool() == nullptr)
    {
        CreateTempRenderTexturePool();
        s_AmbientProbe.madePool = true;
    }
    LoadErrorShader();
    Material* onePass = MakeAmbientProbeMaterial(context, kShaderFixtureSkybox);
    Material* sixPass = MakeAmbientProbeMaterial(context, kShaderFixtureSkyboxSixSided);
    Material* faces = MakeAmbientProbeMaterial(context, kShaderFixtureSkyboxSixSided);
    if (onePass == nullptr || sixPass == nullptr || faces == nullptr)
        return false;
    context.Log("ambient-probe: colour space %d, pass counts %d and %d\n", GetActiveColorSpace(), onePass->GetPassCount(),
        sixPass->GetPassCount());
    // Passes 2, 4 and 0 draw +X, +Y and +Z when the table is followed.
    const Vector4f black(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector4f lit[kSkyboxFixtureSixSidedPassCount] = {
        Vector4f(0, 0, 1, 1), black, Vector4f(1, 0, 0, 1), black, Vector4f(0, 1, 0, 1), black};
    for (int32_t pass = 0; pass < kSkyboxFixtureSixSidedPassCount; ++pass)
        faces->SetColor(PropertyNameToId(GetSkyboxFixtureFaceColorName(pass).c_str()), lit[pass]);

    device.BeginFrame();
    const SphericalHarmonicsL2 shown = LogAmbientProbeCase(context, "one-pass", onePass);
    LogAmbientProbeCase(context, "six-pass", sixPass);
    LogAmbientProbeCase(context, "six-pass faces", faces);
    bool& halfFloats = GetGpuCapabilities().supportsRenderTextureFormat[kRTFormatColorHalf4];
    s_AmbientProbe.halfSupported = halfFloats;
    halfFloats = false;
    LogAmbientProbeCase(context, "argb32 one-pass", onePass);
    LogAmbientProbeCase(context, "argb32 six-pass", sixPass);
    LogAmbientProbeCase(context, "argb32 six-pass faces", faces);
    halfFloats = s_AmbientProbe.halfSupported;
    LogAmbientProbeCase(context, "null material", nullptr);
    GetTempRenderTexturePool()->DestroyAll();

    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt(0, 0, context.width, context.height));
    const auto channel = [&shown](int32_t index) { return std::clamp(shown.m_Coefficients[index], 0.0f, 1.0f); };
    device.Clear(7, ColorRGBAf(channel(0), channel(9), channel(18), 1.0f), 1.0f, 0);
    return EndSceneFrame(context, device, vulkan, "ambient-probe", s_AmbientProbe.frame);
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
const GfxScene kSceneAmbientProbe = {"ambient-probe",
    "the ambient probe of one-pass and six-pass skybox materials in linear space, with and without half-float render textures",
    &RunAmbientProbe, &ReadAmbientProbeResult, &DrawAmbientProbeReference, &FinishAmbientProbe};
