// Scene "warmup" (GL core and Vulkan): a shader variant collection of 24 variants over three
// fixture shaders whose vertex stages place the vertices they are given ("Test/Color",
// "Test/FallbackB" and the one of "Test/GLOnly" and "Test/VulkanOnly" the device runs; eight
// keyword sets each on the pass type of the shader's first pass), stored and read back through the
// collection's stored form, then warmed up inside a frame on the back buffer cleared to
// (0, 64, 128, 255). Then every
// variant is drawn once more as the scene's own first draw with it. Log lines:
//   "Shader warmup: 3 shaders 24 combinations S.SSSs"
//   "warmup: warmed up W"
//   "warmup: the warm-up created P programs and Q pipelines"
//   "warmup: the scene's draws created P programs and Q pipelines"
// The warm-up triangles have zero area, so the frame is the clear colour, which the GL reference
// clears through raw GL; on Vulkan the frame must equal the GL device's frame.
#include <chrono>
#include <vector>

#include "Runtime/GfxDevice/GfxCreationCounters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"
#include "Runtime/Rendering/Shaders/ShaderWarmup.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr float kWarmupSceneClear[4] = {0.0f, 64.0f / 255.0f, 128.0f / 255.0f, 1.0f};
constexpr int64_t kWarmupSceneGLShaders[] = {kShaderFixtureColor, kShaderFixtureGLOnly, kShaderFixtureFallbackB};
constexpr int64_t kWarmupSceneVulkanShaders[] = {kShaderFixtureColor, kShaderFixtureVulkanOnly, kShaderFixtureFallbackB};
// Eight keyword sets per shader; the fixture programs have no keyword variants, so the closest
// program, the one without keywords, serves them all.
const char* const kWarmupSceneKeywords[][2] = {{nullptr, nullptr}, {"RED_ON", nullptr}, {"FOG_LINEAR", nullptr},
    {"FOG_EXP", nullptr}, {"RED_ON", "FOG_LINEAR"}, {"RED_ON", "FOG_EXP"}, {"QW_SCENE_A", nullptr},
    {"QW_SCENE_A", "QW_SCENE_B"}};

struct WarmupScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
} s_Warmup;

// The collection after a write and a read of its stored form, as a player would load it.
ShaderVariantCollection* ReloadCollection(ShaderVariantCollection& written)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter target(bytes);
        BinaryStreamWriteTransfer transfer;
        transfer.Init(0, -2, 0).Init(target);
        transfer.TransferRoot(written, "Base");
        transfer.GetCache().Finish();
    }
    auto* read = static_cast<ShaderVariantCollection*>(CreateObjectOfType(ShaderVariantCollection::GetClassTypeRecord()));
    MemoryCacheReader source(bytes);
    BinaryStreamReadTransfer transfer;
    transfer.Init(0, kMemDefault).Init(source, 0, bytes.size());
    transfer.TransferRoot(*read, "Base");
    return read;
}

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

    auto* built = static_cast<ShaderVariantCollection*>(CreateObjectOfType(ShaderVariantCollection::GetClassTypeRecord()));
    std::vector<Shader*> shaders;
    for (int64_t pathID : vulkan ? kWarmupSceneVulkanShaders : kWarmupSceneGLShaders)
    {
        Shader* shader = dynamic_cast<Shader*>(s_Warmup.data.LoadFixtureObject(pathID));
        if (shader == nullptr || shader->GetParsedForm() == nullptr)
        {
            context.Log("warmup: fixture shader %lld did not load\n", static_cast<long long>(pathID));
            DestroyObjectInstance(built);
            return false;
        }
        shaders.push_back(shader);
        const int32_t passType = shader->GetParsedForm()->GetActiveSubShader().GetPass(0)->GetPassType();
        for (const auto& names : kWarmupSceneKeywords)
            built->AddVariant(shader, passType, KeywordNamesToBits(names, names[1] != nullptr ? 2 : names[0] != nullptr ? 1 : 0));
    }
    ShaderVariantCollection* collection = ReloadCollection(*built);
    DestroyObjectInstance(built);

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
    DestroyObjectInstance(collection);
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
