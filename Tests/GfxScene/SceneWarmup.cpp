// Scene "warmup" (GL core and Vulkan): the shader variant collection of the variant fixture file
// for the device ("Variants/GL" or "Variants/Vulkan" of "variants.assets": 24 variants over three
// shaders whose vertex stages place the vertices they are given), loaded with its shaders as a
// player loads it, then warmed up inside a frame on the back buffer cleared to (0, 64, 128, 255).
// Then every variant is drawn once more as the scene's own first draw with it. Log lines:
//   "Shader warmup: 3 shaders 24 combinations S.SSSs"
//   "warmup: warmed up W"
//   "warmup: the warm-up created P programs and Q pipelines"
//   "warmup: the scene's draws created P programs and Q pipelines"
// The warm-up triangles have zero area, so the frame is the clear colour, which the GL reference
// clears through raw GL; on Vulkan the frame must equal the GL device's frame.
#include <chrono>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxCreationCounters.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"
#include "Runtime/Rendering/Shaders/ShaderWarmup.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/VariantFixtureFile.h"

namespace
{
constexpr float kWarmupSceneClear[4] = {0.0f, 64.0f / 255.0f, 128.0f / 255.0f, 1.0f};
constexpr int64_t kWarmupSceneGLShaders[] = {kShaderFixtureColor, kShaderFixtureGLOnly, kVariantFixtureKeywordShader};
constexpr int64_t kWarmupSceneVulkanShaders[] = {kShaderFixtureColor, kShaderFixtureVulkanOnly, kShaderFixtureFallbackB};

struct WarmupScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
} s_Warmup;

void LogCreations(GfxSceneContext& context, GfxDevice& device, const char* what, uint64_t& programs, uint64_t& pipelines)
{
    device.FinishRendering();
    const uint64_t nowPrograms = GetGpuProgramCreationCount();
    const uint64_t nowPipelines = GetPipelineCreationCount();
    context.Log("warmup: %s created %llu programs and %llu pipelines\n", what,
        static_cast<unsigned long long>(nowPrograms - programs), static_cast<unsigned long long>(nowPipelines - pipelines));
    programs = nowPrograms;
    pipelines = nowPipelines;
}

bool RunWarmup(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("warmup: the fixture programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_Warmup.data.Start(context))
        return false;
    ResolveStaticVertexLayouts();

    // The collection's shaders first, so that they are the scene's to destroy at its end.
    for (int64_t pathID : vulkan ? kWarmupSceneVulkanShaders : kWarmupSceneGLShaders)
    {
        Shader* shader = dynamic_cast<Shader*>(s_Warmup.data.LoadFixtureObject(kVariantFixtureFileName, pathID));
        if (shader == nullptr || shader->GetParsedForm() == nullptr)
        {
            context.Log("warmup: fixture shader %lld did not load\n", static_cast<long long>(pathID));
            return false;
        }
    }
    auto* collection = dynamic_cast<ShaderVariantCollection*>(
        s_Warmup.data.LoadFixtureObject(kVariantFixtureFileName, vulkan ? kVariantFixtureVulkan : kVariantFixtureGL));
    if (collection == nullptr)
    {
        context.Log("warmup: the variant collection did not load\n");
        return false;
    }

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kWarmupSceneClear[0], kWarmupSceneClear[1], kWarmupSceneClear[2], kWarmupSceneClear[3]), 1.0f, 0);
    device.FinishRendering();
    uint64_t programs = GetGpuProgramCreationCount();
    uint64_t pipelines = GetPipelineCreationCount();

    const auto start = std::chrono::steady_clock::now();
    collection->WarmUp();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    context.Log("Shader warmup: %i shaders %i combinations %.3fs\n", collection->GetShaderCount(),
        collection->GetVariantCount(), seconds);
    context.Log("warmup: warmed up %d\n", collection->IsWarmedUp() ? 1 : 0);
    LogCreations(context, device, "the warm-up", programs, pipelines);

    // The scene's own first draw with each variant: its pass applied with the variant's keywords
    // and the same geometry drawn.
    {
        WarmupSession session;
        GlobalShaderState working(GlobalShaderState::WorkingCopy {});
        working.CopyFrom(GetGlobalShaderState());
        for (const auto& [instanceID, list] : collection->GetShaders())
        {
            Shader* shader = static_cast<Shader*>(FindRegisteredObject(instanceID));
            if (shader == nullptr || !session.CanDraw())
                continue;
            const SubShader& subShader = shader->GetParsedForm()->GetActiveSubShader();
            for (const ShaderVariant& variant : list)
            {
                for (int32_t passIndex = 0; passIndex < subShader.GetPassCount(); ++passIndex)
                {
                    ShaderPass* pass = subShader.GetPass(passIndex);
                    if (pass->GetPassType() == variant.passType && pass->GetKind() == kShaderPassNormal)
                        WarmUpVariant(shader, *pass, variant.keywords, session.GetGeometry(), working);
                }
            }
        }
    }
    LogCreations(context, device, "the scene's draws", programs, pipelines);
    return EndSceneFrame(context, device, vulkan, "warmup", s_Warmup.frame);
}

bool ReadWarmupResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_Warmup.frame, context.width, context.height);
    return true;
}

bool DrawWarmupReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kWarmupSceneClear);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishWarmup(GfxSceneContext&)
{
    s_Warmup.data.Stop();
    s_Warmup.frame.clear();
}
} // namespace

extern const GfxScene kSceneWarmup;
const GfxScene kSceneWarmup = {"warmup",
    "a variant collection over three shaders warmed up, after which the scene's first draws create no program or pipeline",
    &RunWarmup, &ReadWarmupResult, &DrawWarmupReference, &FinishWarmup};
