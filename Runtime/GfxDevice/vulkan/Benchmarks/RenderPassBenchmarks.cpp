// The render-pass and framebuffer caches against their peers in the same run, on the machine's
// Vulkan device: a render-pass cache hit (a lock and an ordered-map search over 386-byte keys,
// among 32 cached passes) against one memcmp of the same bytes; a framebuffer cache hit (asking
// the surfaces for two views, building the key, a lock and a map search) against a
// vkCreateFramebuffer of the same attachments. The ratios are printed by the folder's main.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/FramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassKey.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMemoryAllocator.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurfaceServices.h"

namespace
{
constexpr uint32_t kBenchSize = 64;
constexpr int kBenchSurfaces = 2;

// Two RGBA8 attachments with their views, answered through the surface services.
struct BenchSurface
{
    RenderSurface surface = {};
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VKMemoryAllocation memory;
};

BenchSurface* g_BenchSurfaces = nullptr;

BenchSurface* FindBenchSurface(const RenderSurface& surface)
{
    for (int i = 0; i < kBenchSurfaces; ++i)
    {
        if (&g_BenchSurfaces[i].surface == &surface)
            return &g_BenchSurfaces[i];
    }
    return nullptr;
}

const VKRenderSurfaceServices kBenchSurfaceServices = {
    [](const RenderSurface&) { return VK_FORMAT_R8G8B8A8_UNORM; },
    [](const RenderSurface&) { return false; },
    [](const RenderSurface&, int32_t) { return 1u; },
    [](AttachmentView& out, const RenderSurface& surface, VKCommandBuffer&, int32_t, int32_t, int32_t, int32_t) {
        out = AttachmentView();
        const BenchSurface* found = FindBenchSurface(surface);
        out.view = found != nullptr ? found->view : VK_NULL_HANDLE;
    },
    [](AttachmentView& out, const RenderSurface&, VKCommandBuffer&, int32_t, int32_t, int32_t, int32_t) {
        out = AttachmentView();
    },
    [](const AttachmentView& view) { return view.view; },
    [](const AttachmentView&, VKCommandBuffer&) {},
};

struct RenderPassBench
{
    VKContext* context;
    BenchSurface surfaces[kBenchSurfaces];
    RenderPassSetup setup;
    std::unique_ptr<RenderPassCache> renderPasses;
    std::unique_ptr<FramebufferCache> framebuffers;
    std::unique_ptr<VKCommandBuffer> commandBuffer;
    RenderPassKey keys[32];
    VkRenderPass renderPass = VK_NULL_HANDLE;

    ~RenderPassBench()
    {
        framebuffers.reset();
        renderPasses.reset();
        commandBuffer.reset();
        for (BenchSurface& surface : surfaces)
        {
            if (surface.view != VK_NULL_HANDLE)
                vkDestroyImageView(context->device, surface.view, nullptr);
            if (surface.image != VK_NULL_HANDLE)
                vkDestroyImage(context->device, surface.image, nullptr);
            if (surface.memory.memory != VK_NULL_HANDLE)
                GetDefaultMemoryAllocator().Free(context->device, surface.memory);
        }
        SetVKRenderSurfaceServices(nullptr);
        g_BenchSurfaces = nullptr;
    }

    /// Leaves renderPass null where an attachment or the pass could not be made.
    explicit RenderPassBench(VKContext& shared) : context(&shared)
    {
        VkDevice device = context->device;
        VkPhysicalDeviceMemoryProperties properties = {};
        vkGetPhysicalDeviceMemoryProperties(context->physicalDevice, &properties);
        g_BenchSurfaces = surfaces;
        SetVKRenderSurfaceServices(&kBenchSurfaceServices);
        for (BenchSurface& surface : surfaces)
        {
            surface.surface.m_Width = kBenchSize;
            surface.surface.m_Height = kBenchSize;
            surface.surface.m_Samples = 1;
            surface.surface.m_ColorSurface = true;
            const VkImageCreateInfo info = BenchmarkImageInfo(kBenchSize, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
            if (vkCreateImage(device, &info, nullptr, &surface.image) != VK_SUCCESS)
                return;
            surface.memory = AllocateImageMemory(device, properties, GetDefaultMemoryAllocator(), surface.image, 0);
            VkImageViewCreateInfo viewInfo = {};
            viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
            viewInfo.image = surface.image;
            viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
            viewInfo.format = info.format;
            viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            if (surface.memory.memory == VK_NULL_HANDLE ||
                vkCreateImageView(device, &viewInfo, nullptr, &surface.view) != VK_SUCCESS)
                return;
        }
        renderPasses = std::make_unique<RenderPassCache>(device);
        framebuffers = std::make_unique<FramebufferCache>(device);
        commandBuffer = std::make_unique<VKCommandBuffer>(device, context->queueFamilyIndex);

        // 32 keys that differ in load, store and slice, all cached; the benchmarks look up key 17.
        setup.subPasses.resize_initialized(1);
        for (int i = 0; i < kBenchSurfaces; ++i)
        {
            RenderPassAttachment attachment;
            attachment.surface = &surfaces[i].surface;
            setup.attachments.push_back(attachment);
            setup.subPasses[0].colorAttachments.push_back(i);
        }
        for (int k = 0; k < 32; ++k)
        {
            setup.attachments[0].loadAction = k % 3;
            setup.attachments[1].storeAction = (k / 3) % 4;
            setup.attachments[1].target = uint32_t(k / 12);
            BuildRenderPassKey(setup, keys[k]);
            renderPasses->GetOrCreate(keys[k]);
        }
        setup.attachments[0].loadAction = 0;
        setup.attachments[1].storeAction = 0;
        setup.attachments[1].target = 0;
        RenderPassKey compatible;
        BuildCompatibleRenderPassKey(setup, compatible);
        renderPass = renderPasses->GetOrCreate(compatible);
    }
};

/// The shared objects, or null with the benchmark skipped.
RenderPassBench* Bench(benchmark::State& state)
{
    RenderPassBench* bench = GetBenchmarkObjects<RenderPassBench>(state);
    if (bench != nullptr && bench->renderPass == VK_NULL_HANDLE)
    {
        state.SkipWithError("no Vulkan device");
        return nullptr;
    }
    return bench;
}

void BM_RenderPassCacheHit(benchmark::State& state)
{
    RenderPassBench* bench = Bench(state);
    if (bench == nullptr)
        return;
    RenderPassCache& cache = *bench->renderPasses;
    const RenderPassKey key = bench->keys[17];
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.GetOrCreate(key));
}

void BM_MemcmpRenderPassKey(benchmark::State& state)
{
    RenderPassKey a;
    a.Clear();
    a.attachmentCount = 2;
    RenderPassKey b = a;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&a);
        benchmark::DoNotOptimize(&b);
        benchmark::DoNotOptimize(std::memcmp(&a, &b, sizeof(a)));
    }
}

void BM_FramebufferCacheHit(benchmark::State& state)
{
    RenderPassBench* bench = Bench(state);
    if (bench == nullptr)
        return;
    FramebufferSetup result;
    for (auto _ : state)
    {
        bench->framebuffers->GetOrCreate(result, *bench->commandBuffer, bench->setup, bench->renderPass, 0);
        benchmark::DoNotOptimize(result.framebuffer);
    }
}

void BM_VkCreateFramebuffer(benchmark::State& state)
{
    RenderPassBench* bench = Bench(state);
    if (bench == nullptr)
        return;
    VkImageView views[kBenchSurfaces] = {bench->surfaces[0].view, bench->surfaces[1].view};
    VkFramebufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = bench->renderPass;
    info.attachmentCount = kBenchSurfaces;
    info.pAttachments = views;
    info.width = kBenchSize;
    info.height = kBenchSize;
    info.layers = 1;
    // Destroyed in batches with the clock stopped: the peer is the creation alone.
    std::vector<VkFramebuffer> made;
    made.reserve(1024);
    for (auto _ : state)
    {
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        vkCreateFramebuffer(bench->context->device, &info, nullptr, &framebuffer);
        made.push_back(framebuffer);
        if (made.size() == 1024)
        {
            state.PauseTiming();
            for (VkFramebuffer old : made)
                vkDestroyFramebuffer(bench->context->device, old, nullptr);
            made.clear();
            state.ResumeTiming();
        }
    }
    for (VkFramebuffer old : made)
        vkDestroyFramebuffer(bench->context->device, old, nullptr);
}

BENCHMARK(BM_RenderPassCacheHit);
BENCHMARK(BM_MemcmpRenderPassKey);
BENCHMARK(BM_FramebufferCacheHit);
BENCHMARK(BM_VkCreateFramebuffer);

const bool kRenderPassRatios = BenchmarkTimesReporter::RegisterRatio("BM_RenderPassCacheHit", "BM_MemcmpRenderPassKey") &&
    BenchmarkTimesReporter::RegisterRatio("BM_FramebufferCacheHit", "BM_VkCreateFramebuffer");
} // namespace
