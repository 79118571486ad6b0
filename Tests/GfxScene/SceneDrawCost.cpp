// Scene "drawcost", for the per-draw benchmark rather than for its picture: each frame clears the
// back buffer and makes 10,000 null-geometry draws of one small triangle (placed by the vertex
// index), with identical state ("--draw-variant same"), another of 16 textures bound before each
// draw ("texture", a program that samples it) or another of 16 programs before each draw
// ("program"), through the GL device (a GLSL program) or the Vulkan device (SPIR-V, the
// clear-triangle scene's stages). One draw before the timed ones begins the pass; the 10,000 are
// timed on the main thread and the API calls they make are counted (every GL entry of the direct
// GL device's wrapper, every Vulkan function-table entry), and with "--vkcmd-noops" the Vulkan
// recording commands of the timed draws do nothing. One line per frame:
//
//     drawcost: frame 2, 10000 draws, 512.3 ns per draw, 3.00 API calls per draw
//
// The frame and the reference are the picture as shown; they are not compared. Direct threading
// only: behind a client the calls are the worker's.
#include <chrono>
#include <optional>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLAllCallsCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanCallSeam.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/Shaders/ClearTriangle.frag.h"
#include "Tests/GfxScene/Shaders/DrawCostTexture.frag.h"
#include "Tests/GfxScene/Shaders/ClearTriangle.vert.h"

namespace
{
constexpr int32_t kDrawsPerFrame = 10000;
constexpr int32_t kPrograms = 16;
constexpr int32_t kTextures = 16;
constexpr int32_t kTexture2D = 2;
constexpr int32_t kTopologyTriangles = 0;
constexpr int32_t kCompareAlways = 8;
// The fragment stage as the device layer counts stages (vertex 0, fragment 1).
constexpr int32_t kShaderStageFragmentIndex = 1;

// The GLSL twin of the clear-triangle stages.
const char* const kDrawCostGLSL = R"(#ifdef VERTEX
$V
void main()
{
    const vec2 corners[3] = vec2[3](vec2(-0.5, 0.5), vec2(0.5, 0.5), vec2(0.0, -0.5));
    gl_Position = vec4(corners[gl_VertexID % 3], 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
$V
$FRAG_DECL
void main()
{
    $FRAG = vec4(1.0, 0.8, 0.2, 1.0);
}
#endif
)";

// The same triangle sampling _MainTex.
const char* const kDrawCostTextureGLSL = R"(#ifdef VERTEX
$V
void main()
{
    const vec2 corners[3] = vec2[3](vec2(-0.5, 0.5), vec2(0.5, 0.5), vec2(0.0, -0.5));
    gl_Position = vec4(corners[gl_VertexID % 3], 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
$V
uniform sampler2D _MainTex;
$FRAG_DECL
void main()
{
    $FRAG = $TEX(_MainTex, vec2(0.5));
}
#endif
)";

struct DrawCostScene
{
    GpuProgram* programs[kPrograms] = {};
    GpuProgramCreationRecord* records[kPrograms] = {};
    TextureID textures[kTextures] = {};
} s_Scene;

bool MakePrograms(GfxSceneContext& context, bool sampling)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    std::vector<uint8_t> blob;
    if (vulkan)
    {
        ProgramBlobStages stages;
        stages[0].assign(std::begin(kClearTriangle_vert), std::end(kClearTriangle_vert));
        if (sampling)
            stages[1].assign(std::begin(kDrawCostTexture_frag), std::end(kDrawCostTexture_frag));
        else
            stages[1].assign(std::begin(kClearTriangle_frag), std::end(kClearTriangle_frag));
        blob = WriteProgramBlob(0, stages);
    }
    const std::string text = GLSLTestVariantText::ForDialect(sampling ? kDrawCostTextureGLSL : kDrawCostGLSL, context.level);
    for (int32_t i = 0; i < kPrograms; ++i)
    {
        if (vulkan)
        {
            s_Scene.records[i] = new GpuProgramCreationRecord();
            s_Scene.records[i]->m_ShaderName = "Test/DrawCost";
            if (sampling)
                s_Scene.records[i]->m_Parameters.AddTextureParam("_MainTex",
                    int32_t(MakeBindingWord(1, 0, kBindingStageFragment)), -1, kTexture2D, nullptr);
            s_Scene.records[i]->m_Parameters.MakeReady();
            s_Scene.programs[i] = device.CreateGpuProgram(kGpuProgramTypeVulkan, blob.data(), blob.size(), *s_Scene.records[i]);
        }
        else
            s_Scene.programs[i] = MakeSceneProgram(device, "Test/DrawCost", text, s_Scene.records[i]);
        if (s_Scene.programs[i] == nullptr || !s_Scene.programs[i]->IsSupported())
        {
            context.Log("drawcost: the device made no program\n");
            return false;
        }
    }
    return true;
}

const GpuProgramParameters* ParametersOf(int32_t index)
{
    const GpuProgramCreationRecord* record = s_Scene.records[index];
    return record->m_CreatedParameters != nullptr ? record->m_CreatedParameters : &record->m_Parameters;
}

// One-texel textures of 16 colours, point sampled.
bool MakeTextures(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    GfxTextureSamplerSettings settings;
    settings.filterMode = kTexFilterNearest;
    settings.wrapU = settings.wrapV = settings.wrapW = kTexWrapClamp;
    for (int32_t i = 0; i < kTextures; ++i)
    {
        const uint8_t texel[4] = {uint8_t(i * 16), uint8_t(255 - i * 16), 128, 255};
        s_Scene.textures[i] = device.CreateTextureID();
        device.UploadTexture2D(s_Scene.textures[i], kTexture2D, texel, sizeof(texel), 1, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
        device.SetTextureParams(s_Scene.textures[i], kTexture2D, settings);
    }
    if (ParametersOf(0)->m_TextureParams.empty())
    {
        context.Log("drawcost: the program has no texture\n");
        return false;
    }
    return true;
}

bool Run(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    const bool newProgram = context.drawVariant == "program";
    const bool newTexture = context.drawVariant == "texture";
    if (s_Scene.programs[0] == nullptr && (!MakePrograms(context, newTexture) || (newTexture && !MakeTextures(context))))
        return false;
    // The texture binding as the program's tables name it (a GL unit, a Vulkan binding word).
    GfxTextureBinding textureBindings[kTextures];
    for (int32_t i = 0; newTexture && i < kTextures; ++i)
    {
        textureBindings[i].textureIndex = ParametersOf(0)->m_TextureParams[0].m_Index;
        textureBindings[i].texture = s_Scene.textures[i];
    }

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
    SetSceneClipSpaceDrawing(device);
    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = kCompareAlways;
    device.SetDepthState(device.CreateDepthState(depth));
    const ShaderParameterSheet sheet;
    ScenePassBinder passes(device);
    passes.Bind(s_Scene.programs[0], ParametersOf(0), sheet);
    if (newTexture)
        device.SetTextures(kShaderStageFragmentIndex, 1, &textureBindings[kTextures - 1]);
    device.DrawNullGeometry(kTopologyTriangles, 3, 1);

    std::optional<ScopedVulkanCommandNoOps> noOps;
    std::optional<ScopedVulkanCallCounter> vulkanCalls;
    std::optional<GLAllCallsCounter> glCalls;
    if (vulkan)
    {
        if (context.commandNoOps)
            noOps.emplace();
        vulkanCalls.emplace();
    }
    else if (GfxDeviceGLES* gl = dynamic_cast<GfxDeviceGLES*>(&device))
        glCalls.emplace(gl->GetApi());
    const auto start = std::chrono::steady_clock::now();
    for (int32_t draw = 0; draw < kDrawsPerFrame; ++draw)
    {
        if (newProgram)
            passes.Bind(s_Scene.programs[draw % kPrograms], ParametersOf(draw % kPrograms), sheet);
        else if (newTexture)
            device.SetTextures(kShaderStageFragmentIndex, 1, &textureBindings[draw % kTextures]);
        device.DrawNullGeometry(kTopologyTriangles, 3, 1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int64_t calls = vulkanCalls.has_value() ? vulkanCalls->TotalCalls() : glCalls.has_value() ? glCalls->Count() : 0;
    vulkanCalls.reset();
    noOps.reset();
    glCalls.reset();
    context.Log("drawcost: frame %d, %d draws, %.1f ns per draw, %.2f API calls per draw\n", context.frame, kDrawsPerFrame,
        seconds * 1e9 / kDrawsPerFrame, double(calls) / kDrawsPerFrame);
    device.EndFrame();
    return true;
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    return ReadFramebufferImage(*context.gl, 0, context.width, context.height, image);
}

void Finish(GfxSceneContext& context)
{
    for (int32_t i = 0; i < kPrograms; ++i)
    {
        if (s_Scene.programs[i] != nullptr)
            context.device->DestroyGpuProgram(s_Scene.programs[i]);
        delete s_Scene.records[i];
    }
    for (TextureID texture : s_Scene.textures)
        if (texture != 0)
            context.device->DeleteTexture(texture);
    s_Scene = DrawCostScene();
}
} // namespace

extern const GfxScene kSceneDrawCost;
const GfxScene kSceneDrawCost = {"drawcost", "10,000 null-geometry draws a frame, timed and their API calls counted", &Run,
    &ReadResult, &ReadResult, &Finish, nullptr, true, false};
