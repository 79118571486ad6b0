#pragma once
// The one Vulkan context this folder's benchmarks share, made on first use, and the objects they
// make on it. The library's first load puts its unload on the C library's exit list; exit runs
// that list and the destructors of function-local statics together, newest first, so a static
// made before the load would be destroyed after the unload and call into an emptied function
// table. The benchmarks hand their device objects here instead: an exit handler registered after
// the load (so it runs before the unload) destroys them, newest first, and then the context.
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
#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/VKMemoryAllocator.h"

namespace benchmarkdevice
{
struct KeptObject
{
    void* object;
    void (*destroy)(void*);
};

inline std::vector<KeptObject>& KeptObjects()
{
    // Never destroyed itself: the exit handler empties it.
    static std::vector<KeptObject>* objects = new std::vector<KeptObject>();
    return *objects;
}

inline void DestroyAtExit()
{
    VKContext& context = GetVulkanContext();
    if (context.device != VK_NULL_HANDLE)
        vkDeviceWaitIdle(context.device);
    std::vector<KeptObject>& objects = KeptObjects();
    while (!objects.empty())
    {
        const KeptObject kept = objects.back();
        objects.pop_back();
        kept.destroy(kept.object);
    }
    DestroyVulkanContext();
}
} // namespace benchmarkdevice

/// The shared context, created by the first call through `make`; null when the machine has no
/// usable device (every later call answers the same, whatever it passes). A benchmark of the
/// engine's device passes a maker that creates the device as the player does and answers the
/// context the device made.
inline VKContext* GetBenchmarkVulkanContext(VKContext* (*make)() = &CreateVulkanContext)
{
    static VKContext* const context = [make] {
        VKContext* made = make();
        if (made != nullptr)
            std::atexit(&benchmarkdevice::DestroyAtExit);
        return made;
    }();
    return context;
}

/// Takes ownership of a benchmark's device objects: deleted at exit, before the context.
template<class T>
T* KeepUntilBenchmarkExit(T* object)
{
    benchmarkdevice::KeptObjects().push_back({object, [](void* kept) { delete static_cast<T*>(kept); }});
    return object;
}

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
