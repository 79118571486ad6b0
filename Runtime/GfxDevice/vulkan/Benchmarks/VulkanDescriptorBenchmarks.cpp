// A descriptor-set cache hit (the hash of a full 384-byte key and a probe, no lock) against the
// vkUpdateDescriptorSets of the same 16 writes (what a hit saves) and against a std::unordered_map
// keyed by the same bytes; and Flush of a state whose sets are all current (binds nothing)
// against one whose set changed (one binding written, a 384-byte key built, a cache hit, one
// bind) and against the direct vkCmdBindDescriptorSets that the changed one issues. The ratios are printed by the folder's main.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorPoolSet.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetCache.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"

namespace
{
// Also the step between bindings, so 16 of them cover 4096 bytes. Vulkan caps the required uniform
// offset alignment at 256, so every multiple of this is a valid offset on any device.
constexpr VkDeviceSize kBenchUniformRange = 256;
// Commands recorded between two resets of the command buffer, so the recording stays small.
constexpr int kBenchCommandsPerReset = 1024;

// One program's set 0 of 16 uniform buffers, its cache and a command buffer to bind into.
struct DescriptorBenchDevice final : VKDescriptorSetProvider
{
    // Not owned. The shutdown step destroys kept objects before the context, so the device is
    // still there for the destructor.
    VKContext* context;
    std::unique_ptr<VKReleaseQueue> queue;
    std::unique_ptr<VKDescriptorPoolSet> pools;
    std::unique_ptr<VKDescriptorSetCache> cache;
    dynamic_array<VkDescriptorSet> freeList{kMemGfxDevice};
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    int32_t layoutTypes[kMaxSetBindings];
    // Indexed by descriptor type: the core types run from 0 to VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT
    // (10), hence the + 1. Just the uniform buffer entry is nonzero.
    uint32_t counts[VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT + 1] = {};
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    // In the recording state for the object's whole life: the constructor begins it, CountRecorded
    // restarts it and the destructor ends it. It is never submitted.
    std::unique_ptr<VKCommandBuffer> commandBuffer;
    // Commands since the last Begin, from 0 to kBenchCommandsPerReset - 1 between calls.
    int recorded = 0;

    explicit DescriptorBenchDevice(VKContext& shared) : context(&shared)
    {
        const VkDevice device = context->device;
        queue = std::make_unique<VKReleaseQueue>(device, &BenchmarkNothingInFlight);
        pools = std::make_unique<VKDescriptorPoolSet>(device);
        cache = std::make_unique<VKDescriptorSetCache>();
        VkDescriptorSetLayoutBinding bindings[kMaxSetBindings] = {};
        for (uint32_t i = 0; i < kMaxSetBindings; ++i)
        {
            // One buffer per binding, visible to all stages, which covers the fragment stage that
            // BindAll names.
            bindings[i] = {i, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_ALL, nullptr};
            layoutTypes[i] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        }
        counts[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER] = kMaxSetBindings;
        VkDescriptorSetLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        layoutInfo.bindingCount = kMaxSetBindings;
        layoutInfo.pBindings = bindings;
        vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &layout);
        VkPipelineLayoutCreateInfo pipelineInfo = {};
        pipelineInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        pipelineInfo.setLayoutCount = 1;
        pipelineInfo.pSetLayouts = &layout;
        vkCreatePipelineLayout(device, &pipelineInfo, nullptr, &pipelineLayout);

        VkBufferCreateInfo bufferInfo = {};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        bufferInfo.size = 65536;
        bufferInfo.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
        vkCreateBuffer(device, &bufferInfo, nullptr, &buffer);
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        // Takes the lowest memory type the buffer allows: bits 0b1100 give index 2. Vulkan sets at
        // least one bit, so the loop ends. The type's properties do not matter, as the buffer's
        // contents are never read or written here.
        while ((requirements.memoryTypeBits & (1u << allocate.memoryTypeIndex)) == 0)
            ++allocate.memoryTypeIndex;
        vkAllocateMemory(device, &allocate, nullptr, &memory);
        vkBindBufferMemory(device, buffer, memory, 0);

        commandBuffer = std::make_unique<VKCommandBuffer>(device, context->queueFamilyIndex);
        commandBuffer->Reset(1);
        commandBuffer->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    }

    ~DescriptorBenchDevice()
    {
        const VkDevice device = context->device;
        // The recording is still open and is ended before its owner goes. The cache is dropped
        // before the pools and the queue that GetDescriptorSet hands it, and the raw Vulkan
        // handles go last because the sets were made from this layout and point at this buffer.
        commandBuffer->End();
        commandBuffer.reset();
        cache.reset();
        pools.reset();
        queue.reset();
        vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        vkDestroyDescriptorSetLayout(device, layout, nullptr);
        vkDestroyBuffer(device, buffer, nullptr);
        vkFreeMemory(device, memory, nullptr);
    }

    // Called by Flush through the provider interface and directly by the benchmarks. The set index
    // is ignored since there is one layout. Filling the source is repeated on every call, so a
    // measured hit includes it.
    VkDescriptorSet GetDescriptorSet(uint32_t, const VKDescriptorSetKey& key) override
    {
        VKDescriptorSetSource source;
        source.device = context->device;
        source.layout = layout;
        source.counts = counts;
        source.pools = pools.get();
        source.freeList = &freeList;
        source.releaseQueue = queue.get();
        return cache->GetOrCreate(key, source);
    }

    /// A full key: 16 uniform buffers, the first at `offset`.
    VKDescriptorSetKey FullKey(VkDeviceSize offset) const
    {
        VKDescriptorSetKey key;
        // Clears padding and unused fields as well. The key's descriptors are compared as raw
        // bytes in the map benchmark, where leftover stack bytes would make two equal keys differ.
        std::memset(static_cast<void*>(&key), 0, sizeof(key));
        key.layout = layout;
        // 16 descriptors of 24 bytes (handle, offset, range) make 384. All of them are in use,
        // hence the full mask below.
        key.keyLength = sizeof(key.descriptors);
        key.bindingMask = 0xFFFF;
        for (uint32_t i = 0; i < kMaxSetBindings; ++i)
        {
            // Bindings 1 to 15 stay at 256 to 3840 and only the first one moves. Offset 0 gives 16
            // ranges in a row, and 4096 puts the first just past the last, so the two keys differ
            // in one field.
            key.descriptors[i].buffer = {buffer, i == 0 ? offset : i * kBenchUniformRange, kBenchUniformRange};
            key.types[i] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        }
        return key;
    }

    /// Keeps the command buffer's recording small: restarts it every so many commands.
    void CountRecorded()
    {
        // The 1024th command triggers the restart. It happens inside the timed loops, where its
        // cost is spread over 1024 iterations.
        if (++recorded < kBenchCommandsPerReset)
            return;
        recorded = 0;
        commandBuffer->End();
        commandBuffer->Reset(1);
        commandBuffer->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    }

    // Binds the same buffer, offsets and ranges that FullKey(firstOffset) describes.
    void BindAll(VKDescriptorState& state, VkDeviceSize firstOffset)
    {
        for (uint32_t i = 0; i < kMaxSetBindings; ++i)
            state.BindUniformBuffer(MakeBindingWord(0, i, kBindingStageFragment),
                {buffer, i == 0 ? firstOffset : i * kBenchUniformRange, kBenchUniformRange}, nullptr);
    }

    // Has to come before the first Flush, which needs the layout to build a key and bind a set.
    void ApplyLayout(VKDescriptorState& state)
    {
        state.SetPipelineLayout(pipelineLayout, 1);
        state.SetLayoutInfo(0, layout, layoutTypes, counts, kMaxSetBindings - 1);
    }
};

struct KeyBytesHash
{
    // The view avoids a copy, and the standard guarantees the same value as
    // std::hash<std::string>.
    size_t operator()(const std::string& bytes) const { return std::hash<std::string_view>()(bytes); }
};

void BM_DescriptorSetCacheHit(benchmark::State& state)
{
    DescriptorBenchDevice* bench = GetBenchmarkObjects<DescriptorBenchDevice>(state);
    if (bench == nullptr)
        return;
    const VKDescriptorSetKey key = bench->FullKey(0);
    // Makes the set if no earlier benchmark has, so the timed calls are all hits.
    bench->GetDescriptorSet(0, key);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench->GetDescriptorSet(0, key));
    // Counts key bytes, 384 per hit, so the rate reads as hashing throughput and compares with the
    // map's.
    state.SetBytesProcessed(int64_t(state.iterations()) * key.keyLength);
}

void BM_VkUpdateDescriptorSetsSameWrites(benchmark::State& state)
{
    DescriptorBenchDevice* bench = GetBenchmarkObjects<DescriptorBenchDevice>(state);
    if (bench == nullptr)
        return;
    const VKDescriptorSetKey key = bench->FullKey(0);
    const VkDescriptorSet set = bench->GetDescriptorSet(0, key);
    for (auto _ : state)
    {
        // Writes back what the key already describes, so the cached set still matches its key for
        // the benchmarks that run later.
        WriteDescriptorSet(set, key, bench->context->device);
        benchmark::ClobberMemory();
    }
}

void BM_UnorderedMapDescriptorKeyHit(benchmark::State& state)
{
    DescriptorBenchDevice* bench = GetBenchmarkObjects<DescriptorBenchDevice>(state);
    if (bench == nullptr)
        return;
    const VKDescriptorSetKey key = bench->FullKey(0);
    std::unordered_map<std::string, VkDescriptorSet, KeyBytesHash> map;
    const VkDescriptorSet set = bench->GetDescriptorSet(0, key);
    // Neighbours, so the hit is not in a map of one.
    for (VkDeviceSize offset = 0; offset < 32 * kBenchUniformRange; offset += kBenchUniformRange)
    {
        const VKDescriptorSetKey other = bench->FullKey(offset);
        // 32 keys, with the first buffer at 0 to 7936. Offset 0 is among them and equals the
        // probed key, so the find below always succeeds. Every key maps to the same set because
        // its value is not used.
        map.emplace(std::string(reinterpret_cast<const char*>(other.descriptors), other.keyLength), set);
    }
    for (auto _ : state)
    {
        // 384 bytes are too long for a string's inline storage, so the peer's time includes an
        // allocation and a copy on each lookup.
        const std::string probe(reinterpret_cast<const char*>(key.descriptors), key.keyLength);
        benchmark::DoNotOptimize(map.find(probe)->second);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * key.keyLength);
}

void BM_FlushClean(benchmark::State& state)
{
    DescriptorBenchDevice* bench = GetBenchmarkObjects<DescriptorBenchDevice>(state);
    if (bench == nullptr)
        return;
    VKDescriptorState descriptors(VK_PIPELINE_BIND_POINT_GRAPHICS);
    bench->ApplyLayout(descriptors);
    bench->BindAll(descriptors, 0);
    // The first flush does the real work of getting and binding the set. The timed ones record
    // nothing, which is why this loop has no CountRecorded.
    descriptors.Flush(*bench->commandBuffer, *bench);
    // Every set current: the flush only walks them.
    for (auto _ : state)
        benchmark::DoNotOptimize(descriptors.Flush(*bench->commandBuffer, *bench));
}

void BM_FlushDirty(benchmark::State& state)
{
    DescriptorBenchDevice* bench = GetBenchmarkObjects<DescriptorBenchDevice>(state);
    if (bench == nullptr)
        return;
    VKDescriptorState descriptors(VK_PIPELINE_BIND_POINT_GRAPHICS);
    bench->ApplyLayout(descriptors);
    // Visits both offsets once, so both sets are in the cache before timing and the loop creates
    // none.
    for (VkDeviceSize offset : {VkDeviceSize(0), 16 * kBenchUniformRange})
    {
        bench->BindAll(descriptors, offset);
        descriptors.Flush(*bench->commandBuffer, *bench);
    }
    VkDeviceSize offset = 0;
    for (auto _ : state)
    {
        // The first buffer moves between two offsets: a plain uniform buffer, so the key changes
        // and the cache (two entries) gives the other set, which is bound.
        offset = offset == 0 ? 16 * kBenchUniformRange : 0;
        // Touches binding 0 of set 0 alone; the other 15 keep what BindAll gave them.
        descriptors.BindUniformBuffer(MakeBindingWord(0, 0, kBindingStageFragment), {bench->buffer, offset, kBenchUniformRange}, nullptr);
        benchmark::DoNotOptimize(descriptors.Flush(*bench->commandBuffer, *bench));
        bench->CountRecorded();
    }
}

void BM_DirectBindDescriptorSets(benchmark::State& state)
{
    DescriptorBenchDevice* bench = GetBenchmarkObjects<DescriptorBenchDevice>(state);
    if (bench == nullptr)
        return;
    // The sets for the two offsets BM_FlushDirty switches between, looked up ahead so that the
    // loop times the bind alone.
    const VkDescriptorSet sets[2] = {bench->GetDescriptorSet(0, bench->FullKey(0)), bench->GetDescriptorSet(0, bench->FullKey(16 * kBenchUniformRange))};
    int which = 0;
    for (auto _ : state)
    {
        // Alternates 1, 0, 1, so each bind differs from the one before it, as in BM_FlushDirty.
        which ^= 1;
        vkCmdBindDescriptorSets(bench->commandBuffer->GetCommandBuffer(), VK_PIPELINE_BIND_POINT_GRAPHICS, bench->pipelineLayout, 0, 1,
            &sets[which], 0, nullptr);
        bench->CountRecorded();
    }
}
} // namespace

// These names are repeated as strings in VulkanFoundationRatioReporter, so a rename has to be made
// in both places. All run on one thread, as they share one command buffer and one cache.
BENCHMARK(BM_DescriptorSetCacheHit);
BENCHMARK(BM_VkUpdateDescriptorSetsSameWrites);
BENCHMARK(BM_UnorderedMapDescriptorKeyHit);
BENCHMARK(BM_FlushClean);
BENCHMARK(BM_FlushDirty);
BENCHMARK(BM_DirectBindDescriptorSets);
