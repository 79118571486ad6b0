// Warming one shader variant up through the real warm-up step against creating the same program
// directly, which is the floor, on the GL device (llvmpipe) and on the Vulkan device (lavapipe).
//
// GL, on the offscreen llvmpipe context: the warm-up applies a pass whose vertex and fragment
// variants are new, which makes and links their program, and draws the zero-area triangle; the
// peer compiles the variant's two stages, attaches and links them (the same text, split at its
// stage sections) and draws one triangle with the program and no vertex input, since the driver
// finishes a program's compilation at its first draw. Each iteration uses a text never used before
// (a comment in both stages naming the run and the iteration), so neither the device's program
// look-ups nor the driver's shader cache serve it from an earlier one; glFinish ends both.
//
// Vulkan, on the core device without a window drawing into a render texture: the warm-up applies
// a new pass of "Test/Unlit"'s Vulkan twin (its program blob and parameter tables, as the shader
// compiler writes them), which makes the program (SPIR-V checks, modules, set and pipeline
// layouts) and, as the draw is recorded, its pipeline through vkCreateGraphicsPipelines; the
// submission of the recorded draw and the wait for it (FinishRendering) are not timed, so what a
// driver leaves to a draw's execution falls outside both sides' times. The peer
// makes the same SPIR-V's two modules, the same three set layouts and pipeline layout, and calls
// vkCreateGraphicsPipelines with the state the device asked for in its own first creation
// (captured once, outside the timing) against a render pass of the render texture's format. Each
// side creates through a pipeline cache made empty for the iteration, so the driver serves
// neither from an earlier one.
//
// Passes, caches and what was created are made and released outside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxCreationCounters.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramSourceSplit.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ColorRenderPass.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineCreateInfo.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkVulkanDevice.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/ShaderWarmup.h"
#include "WarmupBenchShaders/WarmupUnlit.frag.h"
#include "WarmupBenchShaders/WarmupUnlit.vert.h"

namespace
{
// The GLSL program type of the GL device.
constexpr int32_t kWarmupBenchGLSLType = 7;

// "Test/Unlit" with a comment of its own opening both stages (comments may precede the version
// line), naming the program's start time and a number that runs on over both GL benchmarks and
// their repetitions: the driver's shader cache is kept on disk from one run to the next, and a
// text seen before, in this run or an earlier one, would be served from it.
std::string NextWarmupBenchText()
{
    static const std::string unlit = GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45).text;
    static const std::string run = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    static uint64_t number = 0;
    const std::string comment = "// warm-up " + run + " " + std::to_string(++number) + "\n";
    return "#ifdef VERTEX\n" + comment + "#endif\n#ifdef FRAGMENT\n" + comment + "#endif\n" + unlit;
}

// A normal pass whose two stages hold one variant of `text` each; released by the caller.
ShaderPass* MakeWarmupBenchPass(const std::string& text, const GlobalShaderState& context)
{
    auto* pass = new ShaderPass(kShaderPassNormal);
    for (int32_t slot : {kShaderStateVertexSlot, kShaderStateFragmentSlot})
    {
        ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, 1, slot);
        set->AddVariant(new ShaderProgram("WarmupBench", kWarmupBenchGLSLType, reinterpret_cast<const uint8_t*>(text.data()),
            text.size(), &pass->GetUsedPropertyNames(), ShaderKeywordBits()));
        pass->GetState().SetStageProgram(slot, set, nullptr);
        set->Release();
    }
    const ShaderParameterSheet* global = &context.GetGlobalSheet();
    pass->GetState().GetOrCreateDeviceStates(0, global, global);
    return pass;
}

void BM_WarmUpVariantGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    ResolveStaticVertexLayouts();
    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    int64_t applied = 0;
    WarmupSession session;
    if (!session.CanDraw())
    {
        state.SkipWithError("the warm-up geometry could not be written");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        ShaderPass* pass = MakeWarmupBenchPass(NextWarmupBenchText(), context);
        state.ResumeTiming();
        applied += WarmUpVariant(nullptr, *pass, ShaderKeywordBits(), session.GetGeometry(), context) ? 1 : 0;
        gGL->glFinish();
        state.PauseTiming();
        pass->Release();
        state.ResumeTiming();
    }
    if (applied != int64_t(state.iterations()))
        state.SkipWithError("a warm-up variant was not applied");
}

void BM_LinkProgramGL(benchmark::State& state)
{
    if (StartCoreBenchmarkGLDevice() == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    GLApiWrapper& gl = *gGL;
    uint32_t vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    bool linked = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        const core::string source(NextWarmupBenchText().c_str(), kMemTempAlloc);
        core::string vertexText(kMemTempAlloc), fragmentText(kMemTempAlloc), rest(kMemTempAlloc), unused(kMemTempAlloc);
        SplitGpuProgramSource(vertexText, "VERTEX", source, rest);
        SplitGpuProgramSource(fragmentText, "FRAGMENT", rest, unused);
        state.ResumeTiming();
        uint32_t vertex = gl.CreateShader(kGLVertexShader, vertexText.c_str());
        uint32_t fragment = gl.CreateShader(kGLFragmentShader, fragmentText.c_str());
        uint32_t program = gl.CreateProgram(vertex, 0, 0, 0, fragment);
        gl.LinkProgram(program);
        linked &= gl.CheckProgram(program);
        gl.glBindVertexArray(vertexArray);
        gl.glUseProgram(program);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        gl.glFinish();
        state.PauseTiming();
        gl.DeleteShader(vertex);
        gl.DeleteShader(fragment);
        gl.DeleteProgram(program);
        state.ResumeTiming();
    }
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    // The raw calls went past the wrapper's record of the bindings: start it afresh.
    gl.ResetState();
    if (!linked)
        state.SkipWithError("the variant's program did not link");
}

// "Test/Unlit"'s Vulkan program: both stages in one blob of the device.
const std::vector<uint8_t>& WarmupBenchUnlitBlob()
{
    static const std::vector<uint8_t> blob = [] {
        ProgramBlobStages stages;
        stages[0].assign(std::begin(kWarmupUnlit_vert), std::end(kWarmupUnlit_vert));
        stages[1].assign(std::begin(kWarmupUnlit_frag), std::end(kWarmupUnlit_frag));
        return WriteProgramBlob(0, stages);
    }();
    return blob;
}

// The blocks of the program: its matrices in set 0 (vertex stage), its colour in set 2 (fragment).
const uint32_t kWarmupBenchVertexBlockWord = MakeBindingWord(0, 0, kBindingStageVertex);
const uint32_t kWarmupBenchFragmentBlockWord = MakeBindingWord(2, 0, kBindingStageFragment);

int32_t AddWarmupBenchBlock(GpuProgramParameters& tables, const char* name, int32_t size, uint32_t word)
{
    ConstantBuffer buffer;
    InternPropertyName(buffer.m_NameID, name);
    buffer.m_Size = size;
    buffer.m_BindIndex = int32_t(word);
    buffer.m_Kind = kConstantBufferOrdinary;
    tables.m_ConstantBuffers.push_back(buffer);
    return int32_t(tables.m_ConstantBuffers.size()) - 1;
}

// The tables the shader compiler writes for the program.
void FillWarmupBenchUnlitTables(GpuProgramParameters& tables)
{
    const int32_t vertex = AddWarmupBenchBlock(tables, "UnlitVertex", 128, kWarmupBenchVertexBlockWord);
    tables.AddMatrixParam("quelt_ObjectToWorld", 0, 0, kShaderParamDataFloat, 4, 4, vertex, nullptr);
    tables.AddMatrixParam("quelt_MatrixVP", 64, 0, kShaderParamDataFloat, 4, 4, vertex, nullptr);
    const int32_t fragment = AddWarmupBenchBlock(tables, "UnlitFragment", 16, kWarmupBenchFragmentBlockWord);
    tables.AddVectorParam("_Color", 0, 0, kShaderParamDataFloat, 4, fragment, nullptr);
    tables.MakeReady();
}

// A normal pass whose two stages hold the Vulkan program as one variant each, as a stored shader's
// Vulkan slice gives them; released by the caller. `variants` (may be null) receives the two.
ShaderPass* MakeWarmupBenchVulkanPass(const GlobalShaderState& context, ShaderProgram** variants = nullptr)
{
    const std::vector<uint8_t>& blob = WarmupBenchUnlitBlob();
    auto* pass = new ShaderPass(kShaderPassNormal);
    for (int32_t slot : {kShaderStateVertexSlot, kShaderStateFragmentSlot})
    {
        ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, 1, slot);
        auto* program = new ShaderProgram("WarmupBench", kGpuProgramTypeVulkan, blob.data(), blob.size(),
            &pass->GetUsedPropertyNames(), ShaderKeywordBits());
        FillWarmupBenchUnlitTables(program->GetParams());
        if (variants != nullptr)
            variants[slot == kShaderStateVertexSlot ? 0 : 1] = program;
        set->AddVariant(program);
        pass->GetState().SetStageProgram(slot, set, nullptr);
        set->Release();
    }
    const ShaderParameterSheet* global = &context.GetGlobalSheet();
    pass->GetState().GetOrCreateDeviceStates(0, global, global);
    return pass;
}

VkPipelineCache MakeEmptyPipelineCache(VkDevice device)
{
    VkPipelineCacheCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    VkPipelineCache cache = VK_NULL_HANDLE;
    vkCreatePipelineCache(device, &info, nullptr, &cache);
    return cache;
}

void BM_WarmUpVariantVulkan(benchmark::State& state)
{
    CoreBenchmarkVulkanScope scope(state);
    CoreBenchmarkVulkanDevice* bench = scope.Get();
    if (bench == nullptr)
        return;
    ResolveStaticVertexLayouts();
    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    const VkDevice device = bench->context->device;
    const VkPipelineCache deviceCache = GetPipelineCacheHandle();
    int64_t applied = 0;
    int64_t programs = 0;
    const uint64_t pipelinesBefore = GetPipelineCreationCount();
    for (auto _ : state)
    {
        state.PauseTiming();
        ShaderProgram* variants[2] = {};
        ShaderPass* pass = MakeWarmupBenchVulkanPass(context, variants);
        const VkPipelineCache fresh = MakeEmptyPipelineCache(device);
        SetPipelineCacheHandle(fresh);
        auto* session = new WarmupSession();
        state.ResumeTiming();
        applied += session->CanDraw() && WarmUpVariant(nullptr, *pass, ShaderKeywordBits(), session->GetGeometry(), context) ? 1 : 0;
        state.PauseTiming();
        bench->device->FinishRendering();
        for (const ShaderProgram* variant : variants)
            programs += variant != nullptr && variant->GetGpuProgramAtomic() != nullptr ? 1 : 0;
        delete session;
        SetPipelineCacheHandle(deviceCache);
        vkDestroyPipelineCache(device, fresh, nullptr);
        pass->Release();
        state.ResumeTiming();
    }
    bench->device->FinishRendering();
    const int64_t iterations = int64_t(state.iterations());
    const int64_t pipelines = int64_t(GetPipelineCreationCount() - pipelinesBefore);
    // The device programs the variant's two stages made (a Vulkan program holds both stages).
    state.counters["programs/variant"] = double(programs) / double(iterations);
    if (applied != iterations)
        state.SkipWithError("a warm-up variant was not applied");
    else if (pipelines != iterations)
        state.SkipWithError("the warm-up did not create one pipeline per variant");
}

// The state of the device's pipeline creation, copied out of its call (pointers into the block).
struct CapturedPipelineState
{
    bool captured = false;
    bool usable = false;
    VKPipelineCreateInfoBuilder builder = {};
};
CapturedPipelineState g_CapturedPipelineState;
PFN_vkCreateGraphicsPipelines g_UncapturedCreateGraphicsPipelines = nullptr;

template<class T>
const T* CopyPipelinePart(const T* part, T& into)
{
    if (part == nullptr)
        return nullptr;
    into = *part;
    return &into;
}

template<class T, size_t N>
const T* CopyPipelineArray(const T* items, uint32_t count, T (&into)[N], bool& usable)
{
    if (items == nullptr || count == 0)
        return nullptr;
    if (count > N)
    {
        usable = false;
        return nullptr;
    }
    std::memcpy(into, items, sizeof(T) * count);
    return into;
}

// Keeps everything but the stages, the layout and the render pass, which the peer makes itself;
// a chained structure or fixed viewports would need more than the block holds.
void CapturePipelineState(const VkGraphicsPipelineCreateInfo& info)
{
    CapturedPipelineState& out = g_CapturedPipelineState;
    VKPipelineCreateInfoBuilder& b = out.builder;
    out.captured = true;
    out.usable = info.pNext == nullptr;
    b.info = info;
    b.info.stageCount = 0;
    b.info.pStages = nullptr;
    b.info.pVertexInputState = CopyPipelinePart(info.pVertexInputState, b.vertexInput);
    if (info.pVertexInputState != nullptr)
    {
        b.vertexInput.pVertexBindingDescriptions = CopyPipelineArray(info.pVertexInputState->pVertexBindingDescriptions,
            info.pVertexInputState->vertexBindingDescriptionCount, b.bindings, out.usable);
        b.vertexInput.pVertexAttributeDescriptions = CopyPipelineArray(info.pVertexInputState->pVertexAttributeDescriptions,
            info.pVertexInputState->vertexAttributeDescriptionCount, b.attributes, out.usable);
        out.usable &= info.pVertexInputState->pNext == nullptr;
    }
    b.info.pInputAssemblyState = CopyPipelinePart(info.pInputAssemblyState, b.inputAssembly);
    b.info.pTessellationState = CopyPipelinePart(info.pTessellationState, b.tessellation);
    b.info.pViewportState = CopyPipelinePart(info.pViewportState, b.viewport);
    if (info.pViewportState != nullptr)
        out.usable &= info.pViewportState->pViewports == nullptr && info.pViewportState->pScissors == nullptr;
    b.info.pRasterizationState = CopyPipelinePart(info.pRasterizationState, b.raster);
    if (info.pRasterizationState != nullptr)
        out.usable &= info.pRasterizationState->pNext == nullptr;
    b.info.pMultisampleState = CopyPipelinePart(info.pMultisampleState, b.multisample);
    if (info.pMultisampleState != nullptr)
        out.usable &= info.pMultisampleState->pSampleMask == nullptr && info.pMultisampleState->pNext == nullptr;
    b.info.pDepthStencilState = CopyPipelinePart(info.pDepthStencilState, b.depthStencil);
    b.info.pColorBlendState = CopyPipelinePart(info.pColorBlendState, b.blend);
    if (info.pColorBlendState != nullptr)
        b.blend.pAttachments = CopyPipelineArray(info.pColorBlendState->pAttachments, info.pColorBlendState->attachmentCount,
            b.blendAttachments, out.usable);
    b.info.pDynamicState = CopyPipelinePart(info.pDynamicState, b.dynamic);
    if (info.pDynamicState != nullptr)
        b.dynamic.pDynamicStates =
            CopyPipelineArray(info.pDynamicState->pDynamicStates, info.pDynamicState->dynamicStateCount, b.dynamicStates, out.usable);
    b.info.layout = VK_NULL_HANDLE;
    b.info.renderPass = VK_NULL_HANDLE;
}

VKAPI_ATTR VkResult VKAPI_CALL CaptureCreateGraphicsPipelines(VkDevice device, VkPipelineCache cache, uint32_t count,
    const VkGraphicsPipelineCreateInfo* infos, const VkAllocationCallbacks* allocator, VkPipeline* pipelines)
{
    if (count == 1 && !g_CapturedPipelineState.captured)
        CapturePipelineState(infos[0]);
    return g_UncapturedCreateGraphicsPipelines(device, cache, count, infos, allocator, pipelines);
}

// The peer's own objects: a render pass of the render texture's format and sample count, and the
// state the device's first pipeline of the program was created with.
struct PipelinePeerObjects
{
    VkDevice device = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    ~PipelinePeerObjects()
    {
        if (renderPass != VK_NULL_HANDLE)
            vkDestroyRenderPass(device, renderPass, nullptr);
    }
};

// One warm-up with the device's pipeline creation watched, outside any timing.
bool CaptureWarmupPipelineState(CoreBenchmarkVulkanDevice& bench)
{
    if (g_CapturedPipelineState.captured)
        return g_CapturedPipelineState.usable;
    ResolveStaticVertexLayouts();
    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    ShaderPass* pass = MakeWarmupBenchVulkanPass(context);
    g_UncapturedCreateGraphicsPipelines = vkCreateGraphicsPipelines;
    vkCreateGraphicsPipelines = &CaptureCreateGraphicsPipelines;
    {
        WarmupSession session;
        if (session.CanDraw())
            WarmUpVariant(nullptr, *pass, ShaderKeywordBits(), session.GetGeometry(), context);
    }
    bench.device->FinishRendering();
    vkCreateGraphicsPipelines = g_UncapturedCreateGraphicsPipelines;
    pass->Release();
    return g_CapturedPipelineState.captured && g_CapturedPipelineState.usable;
}

VkDescriptorSetLayout MakeWarmupPeerSetLayout(VkDevice device, const VkDescriptorSetLayoutBinding* binding)
{
    VkDescriptorSetLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = binding != nullptr ? 1 : 0;
    info.pBindings = binding;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    vkCreateDescriptorSetLayout(device, &info, nullptr, &layout);
    return layout;
}

void BM_CreateGraphicsPipelineVulkan(benchmark::State& state)
{
    CoreBenchmarkVulkanScope scope(state);
    CoreBenchmarkVulkanDevice* bench = scope.Get();
    if (bench == nullptr)
        return;
    if (!CaptureWarmupPipelineState(*bench))
    {
        state.SkipWithError("the device's pipeline state could not be copied");
        return;
    }
    const VkDevice device = bench->context->device;
    static PipelinePeerObjects* const peer = [bench, device] {
        auto* made = KeepUntilBenchmarkExit(new PipelinePeerObjects());
        made->device = device;
        made->renderPass = CreateColorRenderPass(
            device, SurfaceFormat(static_cast<RenderSurfaceVK&>(*bench->target)), VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_LOAD);
        return made;
    }();
    if (peer->renderPass == VK_NULL_HANDLE)
    {
        state.SkipWithError("the peer's render pass could not be made");
        return;
    }
    // The captured parts point into the captured block, which lives as long as the program.
    VkGraphicsPipelineCreateInfo info = g_CapturedPipelineState.builder.info;
    VkPipelineShaderStageCreateInfo stages[2] = {};
    info.renderPass = peer->renderPass;
    info.stageCount = 2;
    info.pStages = stages;

    const VkDescriptorSetLayoutBinding vertexBlock = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr};
    const VkDescriptorSetLayoutBinding fragmentBlock = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
        nullptr};
    bool created = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        const VkPipelineCache fresh = MakeEmptyPipelineCache(device);
        state.ResumeTiming();
        const VkShaderModule vertex = CreateShaderModule(device, kWarmupUnlit_vert, sizeof(kWarmupUnlit_vert));
        const VkShaderModule fragment = CreateShaderModule(device, kWarmupUnlit_frag, sizeof(kWarmupUnlit_frag));
        const VkDescriptorSetLayout sets[3] = {MakeWarmupPeerSetLayout(device, &vertexBlock), MakeWarmupPeerSetLayout(device, nullptr),
            MakeWarmupPeerSetLayout(device, &fragmentBlock)};
        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 3;
        layoutInfo.pSetLayouts = sets;
        VkPipelineLayout layout = VK_NULL_HANDLE;
        vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout);
        for (int32_t stage = 0; stage < 2; ++stage)
        {
            stages[stage].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[stage].stage = stage == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
            stages[stage].module = stage == 0 ? vertex : fragment;
            stages[stage].pName = "main";
        }
        info.layout = layout;
        VkPipeline pipeline = VK_NULL_HANDLE;
        created &= vkCreateGraphicsPipelines(device, fresh, 1, &info, nullptr, &pipeline) == VK_SUCCESS;
        state.PauseTiming();
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        for (VkDescriptorSetLayout set : sets)
            vkDestroyDescriptorSetLayout(device, set, nullptr);
        vkDestroyShaderModule(device, vertex, nullptr);
        vkDestroyShaderModule(device, fragment, nullptr);
        vkDestroyPipelineCache(device, fresh, nullptr);
        state.ResumeTiming();
    }
    if (!created)
        state.SkipWithError("vkCreateGraphicsPipelines failed");
}

const bool g_WarmupRatio = BenchmarkTimesReporter::RegisterRatio("BM_WarmUpVariantGL", "BM_LinkProgramGL");
const bool g_WarmupVulkanRatio = BenchmarkTimesReporter::RegisterRatio("BM_WarmUpVariantVulkan", "BM_CreateGraphicsPipelineVulkan");
} // namespace

BENCHMARK(BM_WarmUpVariantGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkProgramGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarmUpVariantVulkan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateGraphicsPipelineVulkan)->Unit(benchmark::kMicrosecond);
