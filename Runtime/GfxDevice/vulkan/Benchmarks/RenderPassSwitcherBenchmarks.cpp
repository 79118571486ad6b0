// Render-pass switching: setting the targets that are set already (one comparison of the setups,
// no copy and no Vulkan call) against setting other targets (the setup copied in and left
// pending; nothing is begun until something needs the pass). Neither reaches the driver; the
// recorder and the caches live on the folder's shared device only because they need one to exist.
#include <benchmark/benchmark.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/FramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderPassSwitcher.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"

namespace
{
// Two colour targets and a depth target in one subpass, as a camera sets them.
struct SwitcherBench
{
    RenderSurfaceVK color[2][2];
    RenderSurfaceVK depth[2];
    RenderPassSetup setups[2];
    VKDrawState dynamicState;
    RenderPassCache renderPasses;
    FramebufferCache framebuffers;
    VKCommandBuffer recorder;
    RenderPassSwitcher switcher {dynamicState, framebuffers, renderPasses, false};

    explicit SwitcherBench(VKContext& context)
        : renderPasses(context.device), framebuffers(context.device), recorder(context.device, context.queueFamilyIndex)
    {
        for (int s = 0; s < 2; ++s)
        {
            RenderPassSetup& setup = setups[s];
            setup.subPasses.resize_initialized(1);
            for (int c = 0; c < 2; ++c)
            {
                RenderPassAttachment attachment;
                attachment.surface = &color[s][c];
                setup.attachments.push_back(attachment);
                setup.subPasses[0].colorAttachments.push_back(c);
            }
            RenderPassAttachment attachment;
            attachment.surface = &depth[s];
            setup.attachments.push_back(attachment);
            setup.depthAttachment = 2;
        }
    }
};

void BM_RenderPassSwitcherSameSetup(benchmark::State& state)
{
    SwitcherBench* shared = GetBenchmarkObjects<SwitcherBench>(state);
    if (shared == nullptr)
        return;
    SwitcherBench& bench = *shared;
    bench.switcher.SetSetup(bench.recorder, bench.setups[0]);
    for (auto _ : state)
    {
        bench.switcher.SetSetup(bench.recorder, bench.setups[0]);
        benchmark::DoNotOptimize(bench.switcher.IsPending());
    }
}

void BM_RenderPassSwitcherChangedSetup(benchmark::State& state)
{
    SwitcherBench* shared = GetBenchmarkObjects<SwitcherBench>(state);
    if (shared == nullptr)
        return;
    SwitcherBench& bench = *shared;
    int next = 0;
    for (auto _ : state)
    {
        bench.switcher.SetSetup(bench.recorder, bench.setups[next]);
        next ^= 1;
        benchmark::DoNotOptimize(bench.switcher.IsPending());
    }
}

BENCHMARK(BM_RenderPassSwitcherSameSetup);
BENCHMARK(BM_RenderPassSwitcherChangedSetup);

const bool kRenderPassSwitcherRatios =
    BenchmarkTimesReporter::RegisterRatio("BM_RenderPassSwitcherSameSetup", "BM_RenderPassSwitcherChangedSetup");
} // namespace
