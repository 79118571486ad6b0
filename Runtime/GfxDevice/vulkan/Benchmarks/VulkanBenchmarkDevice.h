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

/// The shared context, created by the first call; null when the machine has no usable device
/// (every later call answers the same).
inline VKContext* GetBenchmarkVulkanContext()
{
    static VKContext* const context = [] {
        VKContext* made = CreateVulkanContext();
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
