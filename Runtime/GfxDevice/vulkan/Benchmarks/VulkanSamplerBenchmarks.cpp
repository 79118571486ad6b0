// A sampler cache hit against the driver's vkCreateSampler (with its vkDestroySampler, so the
// peer makes nothing that outlives the iteration) for the same create-info, on the machine's
// Vulkan device. The ratio is printed by the folder's main.
#include <benchmark/benchmark.h>

#include <memory>

#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerCache.h"

namespace
{
// Destruction runs in reverse member order, so the cache goes before the queue it holds a raw
// pointer to. Keep queue declared above cache. The context is only borrowed.
struct SamplerBenchDevice
{
    VKContext* context;
    std::unique_ptr<VKReleaseQueue> queue;
    std::unique_ptr<VKSamplerCache> cache;

    explicit SamplerBenchDevice(VKContext& shared) : context(&shared)
    {
        DescribeBenchmarkDevice(shared);
        // The queue must exist before the next line, which hands the cache its raw pointer.
        queue = std::make_unique<VKReleaseQueue>(context->device, &BenchmarkNothingInFlight);
        cache = std::make_unique<VKSamplerCache>(context->device, queue.get());
    }
};

SamplerKey SamplerBenchKey()
{
    SamplerDescription description;
    description.filterMode = kVKSamplerFilterTrilinear;
    description.wrapU = kVKSamplerWrapClamp;
    description.anisotropy = 1;
    return PackSamplerKey(description);
}

void BM_SamplerCacheHit(benchmark::State& state)
{
    SamplerBenchDevice* bench = GetBenchmarkObjects<SamplerBenchDevice>(state);
    if (bench == nullptr)
        return;
    VKSamplerCache& cache = *bench->cache;
    const SamplerKey key = SamplerBenchKey();
    // This untimed first call puts the sampler in the cache, so the loop times lookups and never a
    // creation.
    cache.GetSampler(key);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.GetSampler(key));
}

void BM_VkCreateSampler(benchmark::State& state)
{
    SamplerBenchDevice* bench = GetBenchmarkObjects<SamplerBenchDevice>(state);
    if (bench == nullptr)
        return;
    const VkDevice device = bench->context->device;
    // The create-info is built once, outside the loop, from the same key as the cache benchmark.
    // The timing then covers the driver's create and destroy and not the packing or translation of
    // the key.
    const VkSamplerCreateInfo info = BuildSamplerCreateInfo(SamplerBenchKey());
    for (auto _ : state)
    {
        VkSampler sampler = VK_NULL_HANDLE;
        if (vkCreateSampler(device, &info, nullptr, &sampler) != VK_SUCCESS)
        {
            state.SkipWithError("vkCreateSampler failed");
            // A failed creation leaves no sampler to destroy, so the run can end here.
            return;
        }
        benchmark::DoNotOptimize(sampler);
        vkDestroySampler(device, sampler, nullptr);
    }
}
} // namespace

BENCHMARK(BM_SamplerCacheHit);
BENCHMARK(BM_VkCreateSampler);
