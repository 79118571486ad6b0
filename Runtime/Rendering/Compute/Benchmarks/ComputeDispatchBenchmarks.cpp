// ComputeShader::Dispatch on the Vulkan device (lavapipe, no window) against vkCmdDispatch
// recorded here with the same descriptor updates: per dispatch the value goes into its own slice
// of a host-visible uniform buffer, a descriptor set from a pool reset each round names that slice
// and the storage buffer, and a barrier orders the dispatch after the previous one, as the engine
// side must too. Both sides submit and wait once per round; the ratio prints after the table
// (ComputeBenchmarks.cpp owns the program's main).
#include <benchmark/benchmark.h>

#include <cstring>

#include "DispatchBench.comp.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Rendering/Compute/Benchmarks/ComputeDispatchBench.h"

namespace
{
/// Past the device's uniform offset alignment on every implementation.
constexpr VkDeviceSize kDispatchBenchSliceBytes = 256;

// Holds both sides of the Vulkan comparison on one device: the engine's shader and buffer, and the
// peer's raw objects. The constructor builds everything, so the benchmarks only time rounds, and
// the destructor must tear it all down in an order that keeps the device alive until last.
struct ComputeVulkanBench
{
    // Borrowed: the context outlives this object and is not destroyed by it.
    VKContext* context;
    VulkanCoreDevice* device = nullptr;
    ComputeShader* shader = nullptr;
    ComputeBuffer buffer;
    // True only after an untimed engine round gave the right sums. It stays false if the shader or
    // buffer could not be made.
    bool checked = false;
    // The peer's own objects.
    VkShaderModule module = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    BenchmarkBuffer storage;
    BenchmarkBuffer uniforms;
    // Stays mapped from MakePeerObjects to the destructor, so no round pays for mapping.
    void* mappedUniforms = nullptr;

    explicit ComputeVulkanBench(VKContext& shared) : context(&shared)
    {
        DescribeBenchmarkDevice(shared);
        CreateTextureIdMap();
        device = new VulkanCoreDevice(kMemGfxDevice, shared, false);
        SetVulkanDeviceHandle(shared.device);
        // The device must be current before the next line, since the shader builds its program on
        // it and the buffer is created through it.
        UseDispatchBenchDevice(device);
        // With the last argument true the kernel carries its resource lists: "Values" at binding 0
        // and "BenchParams" at 1, the same numbers as in the peer's set layout.
        shader = MakeDispatchBenchShader(21, 0, kDispatchBench_comp, sizeof(kDispatchBench_comp), true);
        if (shader != nullptr && buffer.InitBuffer(kDispatchBenchElements, 4, 0))
        {
            checked = RunDispatchBenchRound(*shader, buffer);
            // Finishes the checking round here, so that none of its work is left for the first
            // timed one.
            device->FinishRendering();
        }
        MakePeerObjects();
    }
    ~ComputeVulkanBench()
    {
        const VkDevice handle = context->device;
        // Vulkan forbids destroying objects that submitted work still uses, so the device has to
        // be idle before anything below runs.
        vkDeviceWaitIdle(handle);
        vkUnmapMemory(handle, uniforms.memory);
        DestroyBenchmarkBuffer(*context, uniforms);
        DestroyBenchmarkBuffer(*context, storage);
        // Destroying the pool also frees the descriptor sets allocated from it, so they need no
        // call of their own.
        vkDestroyDescriptorPool(handle, pool, nullptr);
        vkDestroyPipeline(handle, pipeline, nullptr);
        vkDestroyPipelineLayout(handle, pipelineLayout, nullptr);
        vkDestroyDescriptorSetLayout(handle, setLayout, nullptr);
        vkDestroyShaderModule(handle, module, nullptr);
        // Released by hand because members are destroyed after this body has run, and by then the
        // device the buffer belongs to is already deleted.
        buffer.DestroyBuffer();
        if (shader != nullptr)
            DestroyObjectInstance(shader);
        device->FinishRendering();
        // Clears the current device before the delete, so the process-wide pointers do not keep
        // naming a dead object.
        UseDispatchBenchDevice(nullptr);
        delete device;
        SetVulkanDeviceHandle(VK_NULL_HANDLE);
    }

    // Builds the peer from the same SPIR-V as the engine's shader. The order follows the
    // dependencies: the pipeline layout needs the set layout, and the pipeline needs both the
    // module and the pipeline layout.
    void MakePeerObjects()
    {
        const VkDevice handle = context->device;
        VkShaderModuleCreateInfo moduleInfo = {};
        moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // The size is in bytes although the code is passed as 32-bit words, so sizeof of the whole
        // array is right.
        moduleInfo.codeSize = sizeof(kDispatchBench_comp);
        moduleInfo.pCode = kDispatchBench_comp;
        vkCreateShaderModule(handle, &moduleInfo, nullptr, &module);

        VkDescriptorSetLayoutBinding bindings[2] = {};
        bindings[0].binding = 0;
        bindings[0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        bindings[0].descriptorCount = 1;
        bindings[0].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
        // Copies the count and the stage, so only the binding number and the type differ between
        // the two.
        bindings[1] = bindings[0];
        bindings[1].binding = 1;
        bindings[1].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        VkDescriptorSetLayoutCreateInfo setInfo = {};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        setInfo.bindingCount = 2;
        setInfo.pBindings = bindings;
        vkCreateDescriptorSetLayout(handle, &setInfo, nullptr, &setLayout);
        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &setLayout;
        vkCreatePipelineLayout(handle, &layoutInfo, nullptr, &pipelineLayout);
        VkComputePipelineCreateInfo pipelineInfo = {};
        pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
        pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipelineInfo.stage.module = module;
        pipelineInfo.stage.pName = "main";
        pipelineInfo.layout = pipelineLayout;
        // If creation fails the handle is null, which the peer benchmark tests before it records
        // anything.
        vkCreateComputePipelines(handle, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline);

        // Room for exactly one round: 64 sets, each with one storage and one uniform descriptor. A
        // second round fits only after the pool has been reset.
        VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kDispatchBenchDispatches},
            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kDispatchBenchDispatches}};
        VkDescriptorPoolCreateInfo poolInfo = {};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = kDispatchBenchDispatches;
        poolInfo.poolSizeCount = 2;
        poolInfo.pPoolSizes = sizes;
        vkCreateDescriptorPool(handle, &poolInfo, nullptr, &pool);

        // Takes 1024 * 4 = 4096 bytes. Only the shader touches them, so the memory need not be
        // visible to the host.
        storage = MakeBenchmarkBuffer(*context, kDispatchBenchElements * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        // Takes 256 * 64 = 16384 bytes, one slice per dispatch. Coherent memory lets the plain
        // memcpy into a slice reach the GPU without a flush.
        uniforms = MakeBenchmarkBuffer(*context, kDispatchBenchSliceBytes * kDispatchBenchDispatches,
            VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkMapMemory(handle, uniforms.memory, 0, VK_WHOLE_SIZE, 0, &mappedUniforms);
    }
};

void BM_ComputeShaderDispatchVulkan(benchmark::State& state)
{
    ComputeVulkanBench* bench = GetBenchmarkObjects<ComputeVulkanBench>(state);
    if (bench == nullptr)
        return;
    if (!bench->checked)
    {
        state.SkipWithError("the kernel was not built or the dispatches did not add up");
        return;
    }
    // Selected again because the GL pair in the same process may have made its own device current.
    UseDispatchBenchDevice(bench->device);
    for (auto _ : state)
    {
        IssueDispatchBenchDispatches(*bench->shader, bench->buffer);
        // Ends each round by finishing the device's work, the counterpart of the peer's submit and
        // wait.
        bench->device->FinishRendering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDispatchBenchDispatches);
}
BENCHMARK(BM_ComputeShaderDispatchVulkan)->Unit(benchmark::kMicrosecond);

void BM_ComputeDispatchRawVulkanPeer(benchmark::State& state)
{
    ComputeVulkanBench* bench = GetBenchmarkObjects<ComputeVulkanBench>(state);
    if (bench == nullptr)
        return;
    if (bench->pipeline == VK_NULL_HANDLE || bench->mappedUniforms == nullptr)
    {
        state.SkipWithError("the peer's pipeline was not made");
        return;
    }
    const VkDevice device = bench->context->device;
    // Made once outside the loop and recorded again each round, so its creation is not timed.
    VKCommandBuffer commandBuffer(device, bench->context->queueFamilyIndex);
    // The fence value read after the latest wait. Reset gets one more than it, which is 1 in the
    // first round.
    uint64_t completed = 0;
    // Allocation takes one layout per set, so the same layout is repeated 64 times.
    VkDescriptorSetLayout layouts[kDispatchBenchDispatches];
    for (VkDescriptorSetLayout& layout : layouts)
        layout = bench->setLayout;
    for (auto _ : state)
    {
        // Takes back all 64 sets at once. This is allowed only because the previous round was
        // waited for, so the GPU no longer uses them.
        vkResetDescriptorPool(device, bench->pool, 0);
        VkDescriptorSet sets[kDispatchBenchDispatches] = {};
        VkDescriptorSetAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocate.descriptorPool = bench->pool;
        allocate.descriptorSetCount = kDispatchBenchDispatches;
        allocate.pSetLayouts = layouts;
        vkAllocateDescriptorSets(device, &allocate, sets);
        commandBuffer.Reset(completed + 1);
        commandBuffer.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
        const VkCommandBuffer recording = commandBuffer.GetCommandBuffer();
        vkCmdBindPipeline(recording, VK_PIPELINE_BIND_POINT_COMPUTE, bench->pipeline);
        for (uint32_t d = 0; d < kDispatchBenchDispatches; ++d)
        {
            const uint32_t offset = d + 1;
            // All dispatches are recorded before any of them runs, so a single shared slot would
            // hold 64 for every one. With slices, d = 3 writes the value 4 at byte 768 and its
            // descriptor points there.
            std::memcpy(static_cast<uint8_t*>(bench->mappedUniforms) + d * kDispatchBenchSliceBytes, &offset, sizeof(offset));
            const VkDescriptorBufferInfo storageInfo = {bench->storage.buffer, 0, VK_WHOLE_SIZE};
            // The range is the 16 bytes of the uniform block, not the 256-byte slice; the rest of
            // a slice is only padding for alignment.
            const VkDescriptorBufferInfo uniformInfo = {bench->uniforms.buffer, d * kDispatchBenchSliceBytes, 16};
            VkWriteDescriptorSet writes[2] = {};
            writes[0].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[0].dstSet = sets[d];
            writes[0].dstBinding = 0;
            writes[0].descriptorCount = 1;
            writes[0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[0].pBufferInfo = &storageInfo;
            writes[1] = writes[0];
            writes[1].dstBinding = 1;
            writes[1].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            writes[1].pBufferInfo = &uniformInfo;
            // Happens before the set is bound, since a set may not be updated once a command
            // buffer being recorded uses it. Giving each dispatch its own set avoids that.
            vkUpdateDescriptorSets(device, 2, writes, 0, nullptr);
            vkCmdBindDescriptorSets(recording, VK_PIPELINE_BIND_POINT_COMPUTE, bench->pipelineLayout, 0, 1, &sets[d], 0, nullptr);
            // Each dispatch reads what the previous one wrote.
            VkMemoryBarrier barrier = {};
            barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
            // The addition both reads and writes the elements, so the earlier write has to be made
            // available to both kinds of access.
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
            vkCmdPipelineBarrier(recording, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                &barrier, 0, nullptr, 0, nullptr);
            vkCmdDispatch(recording, kDispatchBenchElements / 64, 1, 1);
        }
        // The wait makes it valid for the next round to reset the pool, record the command buffer
        // again and overwrite the slices.
        SubmitBenchmarkWorkAndWait(*bench->context, commandBuffer.End());
        completed = commandBuffer.GetFenceValue();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDispatchBenchDispatches);
}
BENCHMARK(BM_ComputeDispatchRawVulkanPeer)->Unit(benchmark::kMicrosecond);

// The constant exists for its initializer, which registers the ratio during static initialization,
// before main runs the benchmarks. Both strings must match the registered function names.
const bool kComputeVulkanRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_ComputeShaderDispatchVulkan", "BM_ComputeDispatchRawVulkanPeer");
} // namespace
