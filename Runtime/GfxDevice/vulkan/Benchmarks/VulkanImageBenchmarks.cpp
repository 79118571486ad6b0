// A 4 MiB texture upload (1024 x 1024 RGBA32, one mip) through the image manager against its
// bare peer in the same run: the benchmark's own persistently mapped staging buffer, a memcpy and
// vkCmdCopyBufferToImage into an image made once. Both sides submit and wait for the queue each
// iteration. The ratio is printed by the folder's main.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"

namespace
{
constexpr uint32_t kImageBenchSize = 1024;
// The cast comes first so that the product is computed in 64 bits: 1024 * 1024 * 4 = 4,194,304
// bytes.
constexpr uint64_t kImageBenchBytes = uint64_t(kImageBenchSize) * kImageBenchSize * 4;

// Fence value of the last batch the queue has finished. Both benchmarks advance the same counter,
// and it starts at 0, so the first batch is stamped 1.
uint64_t g_ImageBenchCompleted = 0;
// Handed to the release queue as a plain function pointer, which is why the counter is a global
// and not a member of the device struct.
uint64_t ImageBenchCompletedCount()
{
    return g_ImageBenchCompleted;
}

// Objects both sides use. Members are destroyed in reverse order, so the command buffer and the
// image manager go before the allocator, and the release queue they depend on goes last. The
// context is borrowed.
struct ImageBenchDevice
{
    VKContext* context;
    std::unique_ptr<VKReleaseQueue> queue;
    std::unique_ptr<VKBufferAllocator> buffers;
    std::unique_ptr<VKImageManager> images;
    std::unique_ptr<VKCommandBuffer> commandBuffer;
    std::vector<uint8_t> pixels;

    // The release queue is built first because the buffer allocator and the image manager both
    // take it, and the image manager also takes the allocator.
    explicit ImageBenchDevice(VKContext& shared) : context(&shared)
    {
        DescribeBenchmarkDevice(shared);
        queue = std::make_unique<VKReleaseQueue>(context->device, &ImageBenchCompletedCount);
        buffers = std::make_unique<VKBufferAllocator>();
        buffers->Initialize(context->physicalDevice, context->device, queue.get());
        images = std::make_unique<VKImageManager>(context->physicalDevice, context->device, *buffers, nullptr, *queue);
        commandBuffer = std::make_unique<VKCommandBuffer>(context->device, context->queueFamilyIndex);
        pixels.resize(kImageBenchBytes);
        // A fixed byte pattern that repeats every 256 bytes: index 9 gives 279, stored as 23.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 31);
    }

    // Stamps the command buffer with the next fence value, one past the last finished batch. Call
    // it only after the previous batch has been waited for, since one command buffer is reused
    // throughout.
    VKCommandBuffer& Begin()
    {
        commandBuffer->Reset(g_ImageBenchCompleted + 1);
        commandBuffer->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
        return *commandBuffer;
    }

    // The wait must come before the counter moves, and the counter before Collect, which would
    // otherwise still see the old completed value.
    void SubmitAndWait(VkCommandBuffer handle)
    {
        SubmitBenchmarkWorkAndWait(*context, handle);
        g_ImageBenchCompleted = commandBuffer->GetFenceValue();
        queue->Collect();
    }
};

void BM_ImageManagerTextureUpload(benchmark::State& state)
{
    ImageBenchDevice* bench = GetBenchmarkObjects<ImageBenchDevice>(state);
    if (bench == nullptr)
        return;
    const VKTextureSourceData source = {bench->pixels.data(), kImageBenchBytes, 1};
    for (auto _ : state)
    {
        VKCommandBuffer& commandBuffer = bench->Begin();
        VKImage* image = bench->images->CreateTextureImage(commandBuffer, 2, source, {kImageBenchSize, kImageBenchSize, 1}, 4, 0, 1, 0);
        if (image == nullptr)
        {
            // The recording is closed but not submitted. The counter therefore stays put, and the
            // next Begin stamps the same value again.
            state.SkipWithError("the upload failed");
            commandBuffer.End();
            break;
        }
        bench->SubmitAndWait(commandBuffer.End());
        // The queue has already finished the copy into this image, so it is given up with no work
        // pending on it.
        Release(image, false);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBenchBytes));
}

void BM_MappedStagingCopyBufferToImage(benchmark::State& state)
{
    ImageBenchDevice* bench = GetBenchmarkObjects<ImageBenchDevice>(state);
    if (bench == nullptr)
        return;
    const VKContext& context = *bench->context;
    // Host-coherent memory lets the memcpy in the loop go without vkFlushMappedMemoryRanges.
    BenchmarkBuffer staging = MakeBenchmarkBuffer(context, kImageBenchBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    void* mapped = nullptr;
    // Mapped once, outside the timed loop, so an iteration pays for the copy and not for the
    // mapping.
    vkMapMemory(context.device, staging.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    BenchmarkImage image = MakeBenchmarkImage(context,
        BenchmarkImageInfo(kImageBenchSize, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT));

    // One barrier struct serves both transitions. The fields set here stay fixed, while the loop
    // rewrites the access masks and layouts before each use.
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkBufferImageCopy region = {};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {kImageBenchSize, kImageBenchSize, 1};
    for (auto _ : state)
    {
        // The staging memory can be overwritten here because the previous iteration waited until
        // the GPU had finished reading it.
        std::memcpy(mapped, bench->pixels.data(), kImageBenchBytes);
        VKCommandBuffer& commandBuffer = bench->Begin();
        const VkCommandBuffer handle = commandBuffer.GetCommandBuffer();
        // UNDEFINED as the old layout discards the contents, so the same barrier fits the fresh
        // image and one left in SHADER_READ_ONLY_OPTIMAL by the previous iteration. Nothing is
        // lost, since the copy rewrites the whole image.
        barrier.srcAccessMask = 0;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        vkCmdPipelineBarrier(handle, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
            nullptr, 1, &barrier);
        vkCmdCopyBufferToImage(handle, staging.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        // Makes the transfer's writes visible to shader reads and leaves the image ready for
        // sampling.
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        vkCmdPipelineBarrier(handle, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
            nullptr, 1, &barrier);
        bench->SubmitAndWait(commandBuffer.End());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBenchBytes));
    // Every submission was waited for inside the loop, so the image and buffer are no longer in
    // use.
    DestroyBenchmarkImage(context, image);
    DestroyBenchmarkBuffer(context, staging);
}
} // namespace

BENCHMARK(BM_ImageManagerTextureUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappedStagingCopyBufferToImage)->Unit(benchmark::kMillisecond);
