// A pipeline-table hit (XXH32 over the whole key and a short probe, no lock) against the creation
// it saves (vkCreateGraphicsPipelines for the same key, with its vkDestroyPipeline), against
// XXH32 alone over the key's bytes and against a std::unordered_map keyed the same way, at 1 and
// 8 reader threads; and the value stream of 16 vectors and 4 matrices written into a constant
// buffer, alone and through BindProgram (which also takes the buffer's scratch memory), against
// a memcpy of the same bytes. The ratios are printed by the folder's main, with
// the note on the pipeline-cache file.
#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineCreateInfo.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"

namespace
{
// gl_Position = vec4(0, 0, 0, 1): a vertex stage is all a pipeline of a depth-only pass needs.
constexpr uint32_t kBenchVertexSpirv[] = {
	0x07230203,0x00010000,0x0008000b,0x00000015,0x00000000,0x00020011,0x00000001,0x0006000b,
	0x00000001,0x4c534c47,0x6474732e,0x3035342e,0x00000000,0x0003000e,0x00000000,0x00000001,
	0x0006000f,0x00000000,0x00000004,0x6e69616d,0x00000000,0x0000000d,0x00030003,0x00000002,
	0x000001c2,0x00040005,0x00000004,0x6e69616d,0x00000000,0x00060005,0x0000000b,0x505f6c67,
	0x65567265,0x78657472,0x00000000,0x00060006,0x0000000b,0x00000000,0x505f6c67,0x7469736f,
	0x006e6f69,0x00070006,0x0000000b,0x00000001,0x505f6c67,0x746e696f,0x657a6953,0x00000000,
	0x00070006,0x0000000b,0x00000002,0x435f6c67,0x4470696c,0x61747369,0x0065636e,0x00070006,
	0x0000000b,0x00000003,0x435f6c67,0x446c6c75,0x61747369,0x0065636e,0x00030005,0x0000000d,
	0x00000000,0x00050048,0x0000000b,0x00000000,0x0000000b,0x00000000,0x00050048,0x0000000b,
	0x00000001,0x0000000b,0x00000001,0x00050048,0x0000000b,0x00000002,0x0000000b,0x00000003,
	0x00050048,0x0000000b,0x00000003,0x0000000b,0x00000004,0x00030047,0x0000000b,0x00000002,
	0x00020013,0x00000002,0x00030021,0x00000003,0x00000002,0x00030016,0x00000006,0x00000020,
	0x00040017,0x00000007,0x00000006,0x00000004,0x00040015,0x00000008,0x00000020,0x00000000,
	0x0004002b,0x00000008,0x00000009,0x00000001,0x0004001c,0x0000000a,0x00000006,0x00000009,
	0x0006001e,0x0000000b,0x00000007,0x00000006,0x0000000a,0x0000000a,0x00040020,0x0000000c,
	0x00000003,0x0000000b,0x0004003b,0x0000000c,0x0000000d,0x00000003,0x00040015,0x0000000e,
	0x00000020,0x00000001,0x0004002b,0x0000000e,0x0000000f,0x00000000,0x0004002b,0x00000006,
	0x00000010,0x00000000,0x0004002b,0x00000006,0x00000011,0x3f800000,0x0007002c,0x00000007,
	0x00000012,0x00000010,0x00000010,0x00000010,0x00000011,0x00040020,0x00000013,0x00000003,
	0x00000007,0x00050036,0x00000002,0x00000004,0x00000000,0x00000003,0x000200f8,0x00000005,
	0x00050041,0x00000013,0x00000014,0x0000000d,0x0000000f,0x0003003e,0x00000014,0x00000012,
	0x000100fd,0x00010038
};

// Owns a pipeline table filled with 40 pipelines and the key that the key-based benchmarks look
// up. The constructor leaves that key on an entry already in the table, so the timed lookups are
// hits.
struct PipelineBenchDevice
{
    VKContext* context;
    std::unique_ptr<VKReleaseQueue> queue;
    std::unique_ptr<RenderPassCache> renderPasses;
    std::unique_ptr<GraphicsProgramVK> program;
    // The draw state whose key the benchmarks copy or refer to. Once the constructor is done it is
    // only read, which lets 8 threads share it.
    VKDrawState state;

    explicit PipelineBenchDevice(VKContext& shared) : context(&shared)
    {
        DescribeBenchmarkDevice(shared);
        queue = std::make_unique<VKReleaseQueue>(context->device, &BenchmarkNothingInFlight);
        renderPasses = std::make_unique<RenderPassCache>(context->device);
        // GetGraphicsPipeline is given neither a device nor a release queue, so both are
        // registered here before the first pipeline is requested.
        SetVulkanDeviceHandle(context->device);
        SetPipelineTableReleaseQueue(queue.get());
        // Zeroed arrays with one slot per program stage. Only slot 0, the vertex stage, is filled,
        // and the others stay empty.
        VkPipelineShaderStageCreateInfo stages[kVKProgramStageCount] = {};
        VkShaderModule modules[kVKProgramStageCount] = {};
        modules[0] = CreateShaderModule(context->device, kBenchVertexSpirv, sizeof(kBenchVertexSpirv));
        stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = modules[0];
        stages[0].pName = "main";
        program = std::make_unique<GraphicsProgramVK>(context->device, stages, modules, 0u, kBindingWordNone);
        // A zeroed layout info has no descriptor sets and no push constants, which is enough for a
        // shader that reads no resources. It must exist before the first pipeline is built below.
        VkPipelineLayoutCreateInfo layout = {};
        layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        vkCreatePipelineLayout(context->device, &layout, nullptr, &program->m_PipelineLayout);
        // One colour attachment that the one subpass leaves alone.
        RenderPassKey& pass = state.key.renderPass;
        // The pass and the program are both put in the key before the loop, so the 40 keys differ
        // in their specialization bits alone.
        pass.attachmentCount = 1;
        pass.attachments[0].format = VK_FORMAT_R8G8B8A8_UNORM;
        pass.attachments[0].operations = kRenderPassKeyCompatibleOperations;
        pass.subpassCount = 1;
        SetProgram(state, program.get());
        // A table of 40 keys, as a program drawn with a few states holds.
        for (uint64_t bits = 0; bits < 40; ++bits)
        {
            // Each value from 0 to 39 gives a different key, and so a separate entry that is
            // created here, outside any timing.
            SetSpecializationBits(state, bits);
            GetGraphicsPipeline(state.key, *renderPasses);
        }
        // Goes back to a value in the range just filled. Any value of 40 or more would make the
        // first timed lookup create a pipeline.
        SetSpecializationBits(state, 7);
    }
    // The program goes first, while the table still has a release queue to use. The queue is then
    // detached, so that no pointer to it remains after this object, and finally flushed while the
    // device objects are still there.
    ~PipelineBenchDevice()
    {
        program.reset();
        SetPipelineTableReleaseQueue(nullptr);
        queue->FlushAll();
    }
};

// Hashes the raw bytes of the key, any padding included. Keys that compare equal must therefore
// also match byte for byte, or the map would look in the wrong bucket.
struct KeyBytesHash
{
    size_t operator()(const VKPipelineKey& key) const { return XXH32(&key, sizeof(key), 0x8f37154b); }
};
// Uses the key's own operator==, so a lookup in the map pays for one hash and at least one full
// comparison.
struct KeyBytesEqual
{
    bool operator()(const VKPipelineKey& a, const VKPipelineKey& b) const { return a == b; }
};

void BM_PipelineTableHit(benchmark::State& state)
{
    PipelineBenchDevice* bench = GetBenchmarkObjects<PipelineBenchDevice>(state);
    if (bench == nullptr)
        return;
    // Each thread works on its own stack copy of the key.
    const VKPipelineKey key = bench->state.key;
    // The constructor already made the pipeline for this key, so the loop measures the lookup and
    // no creation.
    for (auto _ : state)
        benchmark::DoNotOptimize(GetGraphicsPipeline(key, *bench->renderPasses));
}

void BM_VkCreateGraphicsPipelinesSameKey(benchmark::State& state)
{
    PipelineBenchDevice* bench = GetBenchmarkObjects<PipelineBenchDevice>(state);
    if (bench == nullptr)
        return;
    // A reference is enough here, as the key is read once to fill the create info before timing
    // starts.
    const VKPipelineKey& key = bench->state.key;
    VKPipelineProgramView view;
    // The view borrows the layout, stages and input data from the program that the key was set up
    // with, so the pipeline matches the one in the table.
    view.layout = bench->program->m_PipelineLayout;
    view.stages = bench->program->m_Stages;
    view.inputMask = bench->program->m_InputChannelMask;
    view.inputLocations = bench->program->m_InputLocations;
    VKPipelineCreateInfoBuilder builder = {};
    // Built once outside the loop, so the driver call is timed without the cost of filling the
    // structures. The Vulkan create info holds pointers, so the builder has to outlive the loop.
    BuildPipelineCreateInfo(builder, key, view, bench->renderPasses->GetOrCreate(key.renderPass));
    const VkDevice device = bench->context->device;
    for (auto _ : state)
    {
        VkPipeline pipeline = VK_NULL_HANDLE;
        // No VkPipelineCache is passed, so the application gives the driver no cached result to
        // reuse between iterations.
        if (vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &builder.info, nullptr, &pipeline) != VK_SUCCESS)
        {
            state.SkipWithError("vkCreateGraphicsPipelines failed");
            return;
        }
        benchmark::DoNotOptimize(pipeline);
        // Destroyed within the iteration, which counts the destroy in the measured time and keeps
        // the number of live pipelines constant.
        vkDestroyPipeline(device, pipeline, nullptr);
    }
}

void BM_XXH32OfPipelineKey(benchmark::State& state)
{
    PipelineBenchDevice* bench = GetBenchmarkObjects<PipelineBenchDevice>(state);
    if (bench == nullptr)
        return;
    const VKPipelineKey key = bench->state.key;
    // Same bytes and same seed as KeyBytesHash, so this is the hashing share of the map lookup on
    // its own.
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH32(&key, sizeof(key), 0x8f37154b));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(key)));
}

void BM_UnorderedMapPipelineKeyHit(benchmark::State& state)
{
    PipelineBenchDevice* bench = GetBenchmarkObjects<PipelineBenchDevice>(state);
    if (bench == nullptr)
        return;
    // Filled once, read by every thread: the same read-only use the table's hit path has.
    static const std::unordered_map<VKPipelineKey, VkPipeline, KeyBytesHash, KeyBytesEqual>* map = [bench] {
        // Runs once, as the initialiser of a function-local static: the first thread to arrive
        // builds the map while the others wait. The map is never deleted, so it has no destructor
        // to run at program exit.
        auto* made = new std::unordered_map<VKPipelineKey, VkPipeline, KeyBytesHash, KeyBytesEqual>();
        VKPipelineKey key = bench->state.key;
        // The same 40 values as in the table, so both containers hold equally many keys.
        for (uint64_t bits = 0; bits < 40; ++bits)
        {
            // The field is set directly on a copy, so the shared draw state stays untouched while
            // other threads read it. The pipelines come from the table, and the map only stores
            // their handles.
            key.specializationBits = bits;
            (*made)[key] = GetGraphicsPipeline(key, *bench->renderPasses);
        }
        return made;
    }();
    const VKPipelineKey key = bench->state.key;
    // The result of find is dereferenced without a check against end(). That holds because the key
    // carries bits 7, which lies within the 0 to 39 filled above.
    for (auto _ : state)
        benchmark::DoNotOptimize(map->find(key)->second);
}

// One constant buffer of 16 vectors and 4 matrices (512 bytes) and the stream that fills it.
struct ValueStreamBench
{
    // The flusher and the release queue come first because later members refer to them. The
    // destructor below resets most of the others by hand, as the queue has to be flushed partway
    // through.
    std::unique_ptr<VKMappedRangeFlusher> flusher;
    std::unique_ptr<VKReleaseQueue> queue;
    std::unique_ptr<VKBufferAllocator> allocator;
    std::unique_ptr<VKScratchBufferAllocator> scratch;
    std::unique_ptr<VKConstantBufferSet> buffers;
    GpuProgramParameters parameters;
    // The encoded values: per value a 4-byte header and then its bytes, closed by a 4-byte end
    // word. That is 20 * 4 + 512 + 4 = 596 bytes.
    std::vector<uint8_t> stream;
    // The whole stream BindProgram reads: no loose values, the buffer's block, no textures,
    // buffers or samplers.
    std::vector<uint8_t> bindStream;
    // The same 512 value bytes laid out at their offsets in the buffer, without headers, as the
    // source for the plain memcpy.
    std::vector<uint8_t> raw;
    std::unique_ptr<GraphicsProgramVK> program;
    std::unique_ptr<VKRenderStateBlock> block;

    explicit ValueStreamBench(VKContext& shared)
    {
        DescribeBenchmarkDevice(shared);
        flusher = std::make_unique<VKMappedRangeFlusher>(0, shared.device);
        queue = std::make_unique<VKReleaseQueue>(shared.device, &BenchmarkNothingInFlight);
        allocator = std::make_unique<VKBufferAllocator>();
        allocator->Initialize(shared.physicalDevice, shared.device, queue.get());
        scratch = std::make_unique<VKScratchBufferAllocator>(*allocator, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 1 << 20, false, 256, 0, *flusher);
        buffers = std::make_unique<VKConstantBufferSet>(*scratch, 256);
        ConstantBuffer buffer;
        // 16 vectors of 16 bytes and 4 matrices of 64 bytes make 256 + 256 = 512. The 512 used
        // elsewhere in this struct and in the benchmarks must change with it.
        buffer.m_Size = 512;
        parameters.m_ConstantBuffers.push_back(buffer);
        char name[32];
        for (int i = 0; i < 16; ++i)
        {
            // Vectors are packed from offset 0, so vector 15 starts at 240 and ends at 256, where
            // the matrices begin.
            std::snprintf(name, sizeof(name), "_BenchVector%d", i);
            parameters.AddVectorParam(name, i * 16, 0, kShaderParamDataFloat, 4, 0, nullptr);
        }
        for (int i = 0; i < 4; ++i)
        {
            // Matrix 3 starts at 256 + 3 * 64 = 448 and ends exactly at 512.
            std::snprintf(name, sizeof(name), "_BenchMatrix%d", i);
            parameters.AddMatrixParam(name, 256 + i * 64, 0, kShaderParamDataFloat, 4, 4, 0, nullptr);
        }
        // Called before the value list is read below, because the stream identifies each value by
        // its position in that list.
        parameters.MakeReady();
        const VKConstantBufferDesc desc = {0, 512};
        // Describes the single buffer to the set before any benchmark writes values into it or
        // asks for its entry.
        buffers->Setup(1, &desc, 1, 512);
        const dynamic_array<ValueParameter>& values = parameters.m_ConstantBuffers[0].m_ValueParams;
        raw.resize(512);
        for (size_t i = 0; i < values.size(); ++i)
        {
            // 4 rows of 4 floats for a matrix, 4 floats for a vector.
            const uint32_t bytes = values[i].IsMatrix() ? 64 : 16;
            // The value's position goes in the low 16 bits and a 1 in the high 16 bits: position 3
            // gives 0x00010003. The word is appended in the machine's own byte order.
            const uint32_t word = uint32_t(i) | (1u << 16);
            const uint8_t* header = reinterpret_cast<const uint8_t*>(&word);
            stream.insert(stream.end(), header, header + 4);
            for (uint32_t b = 0; b < bytes; ++b)
            {
                // The largest value is 19 * 7 + 63 = 196, so the cast to a byte loses nothing.
                // Position 2, byte 5 gives 19.
                const uint8_t value = uint8_t(i * 7 + b);
                stream.push_back(value);
                // Written at the value's own offset, so raw is right whatever order the list is
                // in.
                raw[size_t(values[i].m_Index) + b] = value;
            }
        }
        // Ends the value list. The positions run from 0 to 19, so no header can be mistaken for
        // this word.
        const uint32_t end = 0xFFFF;
        const uint8_t* tail = reinterpret_cast<const uint8_t*>(&end);
        stream.insert(stream.end(), tail, tail + 4);
        // An end word with nothing before it is the empty list of loose values. The buffer's block
        // follows with its own end word.
        bindStream.insert(bindStream.end(), tail, tail + 4);
        bindStream.insert(bindStream.end(), stream.begin(), stream.end());
        // One word for each of the three empty sections that close the stream. The total is 4 +
        // 596 + 12 = 612 bytes.
        const uint32_t sections[3] = {0, 0xFFFFFFFFu, 0};
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(sections);
        bindStream.insert(bindStream.end(), bytes, bytes + sizeof(sections));

        VkPipelineShaderStageCreateInfo stages[kVKProgramStageCount] = {};
        VkShaderModule modules[kVKProgramStageCount] = {};
        modules[0] = CreateShaderModule(shared.device, kBenchVertexSpirv, sizeof(kBenchVertexSpirv));
        stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = modules[0];
        stages[0].pName = "main";
        // BindProgram needs a program object, but no pipeline is built from it here, so it gets no
        // pipeline layout.
        program = std::make_unique<GraphicsProgramVK>(shared.device, stages, modules, 0u, kBindingWordNone);
        // Matches the size of the one constant buffer.
        program->m_PerDrawConstantSize = 512;
        // Made last because it refers to the constant buffer set, which must outlive it.
        block = std::make_unique<VKRenderStateBlock>(*buffers);
    }
    // Users go before what they use: the block before the buffers, and the buffers before the
    // scratch allocator. The queue is flushed after all of these have had their chance to hand
    // resources to it, and before the allocator goes. Left to member order, the allocator would be
    // destroyed before the queue with no flush in between.
    ~ValueStreamBench()
    {
        block.reset();
        program.reset();
        buffers.reset();
        scratch.reset();
        queue->FlushAll();
        allocator.reset();
    }
};

void BM_ApplyValueStream(benchmark::State& state)
{
    ValueStreamBench* bench = GetBenchmarkObjects<ValueStreamBench>(state);
    if (bench == nullptr)
        return;
    // The range covers the headers and the end word as well as the values.
    const uint8_t* begin = bench->stream.data();
    const uint8_t* end = begin + bench->stream.size();
    for (auto _ : state)
    {
        // Every iteration decodes the same stream into the same set. The result is kept alive so
        // that the call cannot be removed.
        benchmark::DoNotOptimize(ApplyConstantBufferValues(*bench->buffers, 1, bench->parameters, 0, begin, end));
        benchmark::ClobberMemory();
    }
    // Counts the 512 value bytes and not the 596 bytes of the stream, so the rate compares
    // directly with the memcpy.
    state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}

void BM_BindProgramValueStream(benchmark::State& state)
{
    ValueStreamBench* bench = GetBenchmarkObjects<ValueStreamBench>(state);
    if (bench == nullptr)
        return;
    // Grows by one per call, so no two calls in a run carry the same frame number.
    uint64_t frame = 1;
    for (auto _ : state)
    {
        // Passes the full 612-byte stream, so the cost includes stepping through the empty
        // sections.
        bench->block->BindProgram(frame++, bench->program.get(), &bench->parameters, bench->bindStream.data(), bench->bindStream.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}

void BM_MemcpyValueBytes(benchmark::State& state)
{
    ValueStreamBench* bench = GetBenchmarkObjects<ValueStreamBench>(state);
    if (bench == nullptr)
        return;
    // Looked up once before the loop, which leaves only the copy in the measured time.
    uint8_t* target = bench->buffers->GetEntry(0).data;
    for (auto _ : state)
    {
        // Copies the same values as the stream holds, as one block with nothing to decode, which
        // makes it the lower bound for the two stream benchmarks.
        std::memcpy(target, bench->raw.data(), 512);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}
} // namespace

BENCHMARK(BM_PipelineTableHit);
// Eight readers look up the same entry at once, and the wall clock shows whether they slow each
// other down.
BENCHMARK(BM_PipelineTableHit)->Threads(8)->UseRealTime();
BENCHMARK(BM_VkCreateGraphicsPipelinesSameKey);
BENCHMARK(BM_XXH32OfPipelineKey);
BENCHMARK(BM_XXH32OfPipelineKey)->Threads(8)->UseRealTime();
BENCHMARK(BM_UnorderedMapPipelineKeyHit);
// Needs the map to be built under the static's initialisation guard, since all eight threads may
// reach it together.
BENCHMARK(BM_UnorderedMapPipelineKeyHit)->Threads(8)->UseRealTime();
BENCHMARK(BM_ApplyValueStream);
BENCHMARK(BM_BindProgramValueStream);
BENCHMARK(BM_MemcpyValueBytes);
