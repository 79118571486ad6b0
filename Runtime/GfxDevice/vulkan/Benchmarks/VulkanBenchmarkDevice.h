#pragma once
// What the Vulkan benchmarks share: the context and the objects kept on it
// (VulkanBenchmarkContext.h), each benchmark file's objects, and the helpers that make images,
// buffers and submissions of the benchmarks' own.
//
//     struct BenchObjects { explicit BenchObjects(VKContext& context); ... };
//     void BM_Something(benchmark::State& state)
//     {
//         BenchObjects* bench = GetBenchmarkObjects<BenchObjects>(state);
//         if (bench == nullptr)
//             return;   // skipped: no device
//         ...
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMemoryAllocator.h"

/// The objects of one benchmark file on the shared context: made by the first call from the
/// context (any thread; the others wait) and kept until exit. Null, with the benchmark skipped,
/// when the machine has no usable device.
template<class Objects>
Objects* GetBenchmarkObjects(benchmark::State& state)
{
    static Objects* const objects = []() -> Objects* {
        VKContext* context = GetBenchmarkVulkanContext();
        return context != nullptr ? KeepUntilBenchmarkExit(new Objects(*context)) : nullptr;
    }();
    if (objects == nullptr)
        state.SkipWithError("no Vulkan device");
    return objects;
}

/// Describes the shared context's device as start-up does, the first call only: the capabilities
/// give samplers their anisotropy limit and addressing, and texture formats their features.
inline void DescribeBenchmarkDevice(const VKContext& context)
{
    static bool described = false;
    if (described)
        return;
    described = true;
    CreateGpuCapabilities();
    LogVulkanPhysicalDevice(GetGpuCapabilities(), context);
}

/// The completed count of a release queue whose benchmark keeps nothing in flight.
inline uint64_t BenchmarkNothingInFlight()
{
    return ~0ull;
}

/// A square 2D RGBA8 image of one level and one layer, optimal tiling.
inline VkImageCreateInfo BenchmarkImageInfo(uint32_t size, VkImageUsageFlags usage)
{
    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    info.extent = {size, size, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    return info;
}

/// One allocation of the first memory type that meets `needs` with `memoryFlags`.
inline VkDeviceMemory AllocateBenchmarkMemory(const VKContext& context, const VkMemoryRequirements& needs,
    VkMemoryPropertyFlags memoryFlags)
{
    VkPhysicalDeviceMemoryProperties properties = {};
    vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &properties);
    VkMemoryAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = needs.size;
    allocate.memoryTypeIndex = uint32_t(FindMemoryType(properties, needs.memoryTypeBits, memoryFlags));
    VkDeviceMemory memory = VK_NULL_HANDLE;
    vkAllocateMemory(context.device, &allocate, nullptr, &memory);
    return memory;
}

/// A buffer of the benchmark's own with its memory of one allocation.
struct BenchmarkBuffer
{
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

/// A buffer of `size` bytes bound to memory of the first type with `memoryFlags`.
inline BenchmarkBuffer MakeBenchmarkBuffer(const VKContext& context, VkDeviceSize size, VkBufferUsageFlags usage,
    VkMemoryPropertyFlags memoryFlags)
{
    BenchmarkBuffer made;
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    vkCreateBuffer(context.device, &info, nullptr, &made.buffer);
    VkMemoryRequirements needs = {};
    vkGetBufferMemoryRequirements(context.device, made.buffer, &needs);
    made.memory = AllocateBenchmarkMemory(context, needs, memoryFlags);
    vkBindBufferMemory(context.device, made.buffer, made.memory, 0);
    return made;
}

inline void DestroyBenchmarkBuffer(const VKContext& context, BenchmarkBuffer& buffer)
{
    vkDestroyBuffer(context.device, buffer.buffer, nullptr);
    vkFreeMemory(context.device, buffer.memory, nullptr);
    buffer = BenchmarkBuffer();
}

/// Copies `size` bytes into a host-visible buffer's memory; nothing when it cannot be mapped.
inline void FillBenchmarkBuffer(const VKContext& context, const BenchmarkBuffer& buffer, const void* bytes, size_t size)
{
    void* mapped = nullptr;
    if (vkMapMemory(context.device, buffer.memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)
        return;
    std::memcpy(mapped, bytes, size);
    vkUnmapMemory(context.device, buffer.memory);
}

/// An image of the benchmark's own with its device-local memory of one allocation.
struct BenchmarkImage
{
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

inline BenchmarkImage MakeBenchmarkImage(const VKContext& context, const VkImageCreateInfo& info)
{
    BenchmarkImage made;
    vkCreateImage(context.device, &info, nullptr, &made.image);
    VkMemoryRequirements needs = {};
    vkGetImageMemoryRequirements(context.device, made.image, &needs);
    made.memory = AllocateBenchmarkMemory(context, needs, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    vkBindImageMemory(context.device, made.image, made.memory, 0);
    return made;
}

inline void DestroyBenchmarkImage(const VKContext& context, BenchmarkImage& image)
{
    vkDestroyImage(context.device, image.image, nullptr);
    vkFreeMemory(context.device, image.memory, nullptr);
    image = BenchmarkImage();
}

/// Submits one recorded command buffer to the context's queue and waits until the queue is idle.
inline void SubmitBenchmarkWorkAndWait(const VKContext& context, VkCommandBuffer handle)
{
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &handle;
    vkQueueSubmit(context.graphicsQueue, 1, &submit, VK_NULL_HANDLE);
    vkQueueWaitIdle(context.graphicsQueue);
}
