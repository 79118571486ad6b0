#pragma once
// What a hand-written Vulkan peer copies between each iteration: two RGBA8 images of one size on
// the shared benchmark context, the first put once into the transfer source layout and the second
// into the transfer destination layout, and the command buffer the peer records its copy into.
// Header only; benchmark programs are the only users. Main thread.
//
//     struct Peer : CoreBenchmarkTransferImages
//     {
//         explicit Peer(const VKContext& shared) : CoreBenchmarkTransferImages(shared, width, height) {}
//         void Record() { BeginOrderedTransfer(); vkCmdCopyImage(commands, ...); vkEndCommandBuffer(commands); }
//     };
//     void BM_Peer(benchmark::State& state) { RunCoreBenchmarkTransfers<Peer>(state); }
#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ColorImageBarrier.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkVulkanCommands.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkVulkanDevice.h"

struct CoreBenchmarkTransferImages
{
    const VKContext& context;
    BenchmarkImage images[2];
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;

    CoreBenchmarkTransferImages(const VKContext& shared, uint32_t width, uint32_t height) : context(shared)
    {
        VkImageCreateInfo info = BenchmarkImageInfo(1, VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
        info.extent = {width, height, 1};
        for (BenchmarkImage& image : images)
            image = MakeBenchmarkImage(context, info);
        MakeCoreBenchmarkCommandBuffer(context, pool, commands);
        if (!Usable())
            return;
        // Both images into their transfer layouts once.
        BeginCoreBenchmarkCommands(commands);
        VkImageMemoryBarrier barriers[2] = {};
        for (int32_t i = 0; i < 2; ++i)
        {
            barriers[i] = ColorImageBarrier(images[i].image, 0, i == 0 ? VK_ACCESS_TRANSFER_READ_BIT : VK_ACCESS_TRANSFER_WRITE_BIT,
                VK_IMAGE_LAYOUT_UNDEFINED, i == 0 ? VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL : VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        }
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 2,
            barriers);
        vkEndCommandBuffer(commands);
        SubmitBenchmarkWorkAndWait(context, commands);
    }
    ~CoreBenchmarkTransferImages()
    {
        vkDestroyCommandPool(context.device, pool, nullptr);
        for (BenchmarkImage& image : images)
            DestroyBenchmarkImage(context, image);
    }
    CoreBenchmarkTransferImages(const CoreBenchmarkTransferImages&) = delete;
    CoreBenchmarkTransferImages& operator=(const CoreBenchmarkTransferImages&) = delete;

    bool Usable() const
    {
        return images[0].image != VK_NULL_HANDLE && images[1].image != VK_NULL_HANDLE && commands != VK_NULL_HANDLE;
    }
    /// Begins `commands` with the barrier that orders this iteration's write into image 1 after the
    /// previous iteration's; the caller records its copy and ends the buffer.
    void BeginOrderedTransfer()
    {
        BeginCoreBenchmarkCommands(commands);
        const VkImageMemoryBarrier after = ColorImageBarrier(images[1].image, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &after);
    }
};

/// Times `Peer::Record` (a peer made once on the shared context, kept until exit), submitted and
/// waited for, on the same context and validation set-up as the engine side's benchmarks.
template<class Peer>
void RunCoreBenchmarkTransfers(benchmark::State& state)
{
    CoreBenchmarkVulkanScope scope(state);
    if (scope.Get() == nullptr)
        return;
    Peer* peer = GetBenchmarkObjects<Peer>(state);
    if (peer == nullptr)
        return;
    if (!peer->Usable())
    {
        state.SkipWithError("the peer's images or command buffer could not be made");
        return;
    }
    for (auto _ : state)
    {
        peer->Record();
        SubmitBenchmarkWorkAndWait(peer->context, peer->commands);
    }
}
