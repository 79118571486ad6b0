// Texture2D's upload and compression against their peers in the same run:
//   - Texture2D::Apply of a 1024 x 1024 RGBA32 mip chain through the GL device on llvmpipe (an
//     offscreen context) against raw glTexSubImage2D of the same bytes into immutable storage on
//     the same context, both finished with glFinish;
//   - Texture2D::Apply of the same mip chain through the Vulkan device on lavapipe, made by
//     CreateGfxDevice as the player makes it (build settings listing Vulkan, direct threading, no
//     validation layer unless the environment asks for one), against the benchmark's own upload
//     of the same bytes: a persistently mapped host-visible staging buffer, a memcpy, one
//     vkCmdCopyBufferToImage per level into an image of 11 levels made once, a submit and a wait
//     for the queue. The engine side waits through FinishRendering, which submits and waits for
//     the queue too;
//   - Texture2D::Compress of a 512 x 512 RGBA32 image (level extraction, storage, stb_dxt blocks,
//     the upload to the null device) against stb_compress_dxt_block called directly over the same
//     4 x 4 blocks.
// Ratios (engine time over peer time) follow the table. The engine core and the devices start on
// the first of these benchmarks and live as long as the program.
#include <benchmark/benchmark.h>
#include <stb/stb_dxt.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLOffscreenContext.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Benchmarks/TextureBenchmarkDevices.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
constexpr int32_t kUploadSide = 1024;
constexpr int32_t kUploadMips = 11;
constexpr int32_t kCompressSide = 512;

GfxDeviceGLES* g_GLDevice = nullptr;
NullGfxDevice* g_NullDevice = nullptr;

void UseDevice(GfxDevice* device)
{
    SetGfxDevice(device);
    SetExecutingGfxDevice(device);
}
} // namespace

GfxDeviceGLES* GetUploadBenchmarkGLDevice()
{
    StartUploadBenchmarks();
    return g_GLDevice;
}

// The engine core, the classes and the two devices, made on first use and kept for the program.
void StartUploadBenchmarks()
{
    static bool started = [] {
        MemoryManager::InitializeMainThreadAllocators();
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        g_NullDevice = new NullGfxDevice();
        static GLOffscreenContext context;
        if (context.Open(kGLContextLevelCore45, false))
        {
            CreateTextureIdMap();
            g_GLDevice = CreateGfxDeviceGLES(17);
            if (g_GLDevice != nullptr)
                gGL = &g_GLDevice->GetApi();
        }
        else
            std::fprintf(stderr, "No offscreen GL context: the Apply benchmarks are skipped\n");
        return true;
    }();
    (void)started;
}

namespace
{
Texture2D* MakeFilledTexture(int32_t side, uint32_t flags)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    texture->CreatePixelStorage(side, side, 4, flags, 1, -1, 0);
    SharedPixelData& data = *texture->GetPixelData();
    for (uint64_t i = 0; i < data.m_ImageSize; ++i)
        data.GetBytes()[i] = uint8_t(i * 31 + (i >> 9));
    return texture;
}

// The bytes of the whole mip chain, as MakeFilledTexture fills them.
std::vector<uint8_t> MakeFilledChain()
{
    std::vector<uint8_t> chain(size_t(ComputeMipLevelOffset(kUploadSide, kUploadSide, 4, kUploadMips)));
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i] = uint8_t(i * 31 + (i >> 9));
    return chain;
}

void BM_Texture2DApplyMipChain(benchmark::State& state)
{
    StartUploadBenchmarks();
    if (g_GLDevice == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    UseDevice(g_GLDevice);
    Texture2D* texture = MakeFilledTexture(kUploadSide, kTexCreateMipMaps);
    GLApiWrapper& gl = g_GLDevice->GetApi();
    for (auto _ : state)
    {
        texture->Apply(false, false);
        gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texture->GetPixelData()->m_ImageSize));
    DestroyObjectInstance(texture);
}

void BM_RawTexSubImage2DMipChain(benchmark::State& state)
{
    StartUploadBenchmarks();
    if (g_GLDevice == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    GLApiWrapper& gl = g_GLDevice->GetApi();
    const std::vector<uint8_t> chain = MakeFilledChain();
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    gl.glTexStorage2D(GL_TEXTURE_2D, kUploadMips, GL_RGBA8, kUploadSide, kUploadSide);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        size_t offset = 0;
        for (int32_t level = 0; level < kUploadMips; ++level)
        {
            const int32_t side = std::max(1, kUploadSide >> level);
            gl.glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, chain.data() + offset);
            offset += size_t(side) * size_t(side) * 4;
        }
        gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chain.size()));
    gl.glDeleteTextures(1, &name);
    // The device's own record of the texture binding is not ours to keep.
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

void BM_Texture2DCompress(benchmark::State& state)
{
    StartUploadBenchmarks();
    UseDevice(g_NullDevice);
    GetGpuCapabilities().supportsTextureFormat[10] = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        Texture2D* texture = MakeFilledTexture(kCompressSide, 0);
        state.ResumeTiming();
        texture->Compress(false);
        state.PauseTiming();
        DestroyObjectInstance(texture);
        state.ResumeTiming();
    }
}

void BM_StbCompressDirect(benchmark::State& state)
{
    std::vector<uint8_t> pixels(size_t(kCompressSide) * kCompressSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 31 + (i >> 9));
    std::vector<uint8_t> blocks(size_t(kCompressSide / 4) * (kCompressSide / 4) * 16);
    uint8_t block[64];
    for (auto _ : state)
    {
        for (int32_t by = 0; by < kCompressSide / 4; ++by)
            for (int32_t bx = 0; bx < kCompressSide / 4; ++bx)
            {
                for (int32_t y = 0; y < 4; ++y)
                    std::memcpy(block + y * 16, pixels.data() + ((size_t(by) * 4 + y) * kCompressSide + size_t(bx) * 4) * 4, 16);
                stb_compress_dxt_block(blocks.data() + (size_t(by) * (kCompressSide / 4) + bx) * 16, block, 1, STB_DXT_NORMAL);
            }
        benchmark::DoNotOptimize(blocks.data());
    }
}

// The Vulkan device as the player makes it: the build settings list Vulkan alone, and the device
// runs direct, so the calls measured are the device's own. Its context is the shared context of
// the Vulkan benchmarks, torn down at exit with the objects kept until then.
GfxDevice* g_VulkanDevice = nullptr;

VKContext* CreateVulkanDeviceAsThePlayerDoes()
{
    StartUploadBenchmarks();
    FillGlobalManagerTableTypes();
    auto* player = static_cast<PlayerSettings*>(CreateObjectOfType(PlayerSettings::GetClassTypeRecord()));
    auto* build = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
    if (player == nullptr || build == nullptr)
        return nullptr;
    player->Reset();
    BuildSettings::Contents contents;
    contents.graphicsAPIs.push_back(kGfxRendererVulkan);
    build->SetContents(contents);
    if (!SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, player) || !SetGlobalManagerByIndex(kGlobalManagerBuildSettings, build))
        return nullptr;
    ParseGfxDeviceOptions();
    GetGfxDeviceOptions().threadingMode = kGfxThreadingDirect;
    RegisterVulkanGfxDevice(true);
    GfxDevice* device = CreateGfxDevice(0);
    if (device == nullptr || device->GetRenderer() != kGfxRendererVulkan)
    {
        std::fprintf(stderr, "No Vulkan device from CreateGfxDevice: the Vulkan upload benchmarks are skipped\n");
        return nullptr;
    }
    g_VulkanDevice = device;
    return &GetVulkanContext();
}

// The engine's device and the texture it uploads, destroyed at exit before the context.
struct VulkanUploadBench
{
    VKContext* context;
    GfxDevice* device;
    Texture2D* texture = nullptr;

    explicit VulkanUploadBench(VKContext& shared) : context(&shared), device(g_VulkanDevice)
    {
        UseDevice(device);
        texture = MakeFilledTexture(kUploadSide, kTexCreateMipMaps);
    }
    ~VulkanUploadBench()
    {
        UseDevice(device);
        DestroyObjectInstance(texture);
        device->FinishRendering();
        SetExecutingGfxDevice(nullptr);
        DestroyMainGfxDevice();
        SetVulkanDeviceHandle(VK_NULL_HANDLE);
    }
};

VulkanUploadBench* GetVulkanUploadBench(benchmark::State& state)
{
    // A context made before, without the engine's device, leaves nothing to measure.
    if (GetBenchmarkVulkanContext(&CreateVulkanDeviceAsThePlayerDoes) != nullptr && g_VulkanDevice == nullptr)
    {
        state.SkipWithError("the shared Vulkan context was made without the engine's device");
        return nullptr;
    }
    return GetBenchmarkObjects<VulkanUploadBench>(state);
}

// One primary command buffer of the benchmark's own, recorded anew and waited for each time.
class OneShotCommands
{
public:
    explicit OneShotCommands(const VKContext& context) : m_Context(context)
    {
        VkCommandPoolCreateInfo poolInfo = {};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        poolInfo.queueFamilyIndex = context.queueFamilyIndex;
        vkCreateCommandPool(context.device, &poolInfo, nullptr, &m_Pool);
        VkCommandBufferAllocateInfo allocateInfo = {};
        allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocateInfo.commandPool = m_Pool;
        allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocateInfo.commandBufferCount = 1;
        vkAllocateCommandBuffers(context.device, &allocateInfo, &m_Commands);
    }
    ~OneShotCommands() { vkDestroyCommandPool(m_Context.device, m_Pool, nullptr); }
    OneShotCommands(const OneShotCommands&) = delete;
    OneShotCommands& operator=(const OneShotCommands&) = delete;

    VkCommandBuffer Begin()
    {
        vkResetCommandPool(m_Context.device, m_Pool, 0);
        VkCommandBufferBeginInfo beginInfo = {};
        beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(m_Commands, &beginInfo);
        return m_Commands;
    }
    void SubmitAndWait()
    {
        vkEndCommandBuffer(m_Commands);
        SubmitBenchmarkWorkAndWait(m_Context, m_Commands);
    }

private:
    const VKContext& m_Context;
    VkCommandPool m_Pool = VK_NULL_HANDLE;
    VkCommandBuffer m_Commands = VK_NULL_HANDLE;
};

// One layout change of every level of `image`.
void ChangeChainLayout(VkCommandBuffer recording, VkImage image, VkAccessFlags from, VkAccessFlags to, VkImageLayout oldLayout,
    VkImageLayout newLayout, VkPipelineStageFlags fromStage, VkPipelineStageFlags toStage)
{
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, uint32_t(kUploadMips), 0, 1};
    barrier.srcAccessMask = from;
    barrier.dstAccessMask = to;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    vkCmdPipelineBarrier(recording, fromStage, toStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// The regions of the whole chain, level after level, tightly packed from offset 0.
std::vector<VkBufferImageCopy> ChainRegions()
{
    std::vector<VkBufferImageCopy> regions;
    VkDeviceSize offset = 0;
    for (int32_t level = 0; level < kUploadMips; ++level)
    {
        const uint32_t side = uint32_t(std::max(1, kUploadSide >> level));
        VkBufferImageCopy region = {};
        region.bufferOffset = offset;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(level), 0, 1};
        region.imageExtent = {side, side, 1};
        regions.push_back(region);
        offset += VkDeviceSize(side) * side * 4;
    }
    return regions;
}

// Whether every level of the engine's image holds the texture's own bytes: the image is copied
// into a buffer of the benchmark's and back to the layout it was sampled in.
bool UploadReadsBackExactly(const VKContext& context, VkImage image, const uint8_t* expected, size_t size)
{
    BenchmarkBuffer readback = MakeBenchmarkBuffer(context, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    OneShotCommands commands(context);
    const VkCommandBuffer recording = commands.Begin();
    ChangeChainLayout(recording, image, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
        VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    const std::vector<VkBufferImageCopy> regions = ChainRegions();
    vkCmdCopyImageToBuffer(recording, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, uint32_t(regions.size()),
        regions.data());
    ChangeChainLayout(recording, image, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    commands.SubmitAndWait();
    void* mapped = nullptr;
    vkMapMemory(context.device, readback.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    const bool exact = mapped != nullptr && std::memcmp(mapped, expected, size) == 0;
    vkUnmapMemory(context.device, readback.memory);
    DestroyBenchmarkBuffer(context, readback);
    return exact;
}

void BM_Texture2DApplyMipChainVulkan(benchmark::State& state)
{
    VulkanUploadBench* bench = GetVulkanUploadBench(state);
    if (bench == nullptr)
        return;
    UseDevice(bench->device);
    for (auto _ : state)
    {
        bench->texture->Apply(false, false);
        bench->device->FinishRendering();
    }
    const SharedPixelData& data = *bench->texture->GetPixelData();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.m_ImageSize));
    // Outside the timing: what the last upload left on the device.
    const VkImage image = reinterpret_cast<VkImage>(bench->device->GetNativeTexturePointer(bench->texture->GetTextureID()));
    const bool exact = image != VK_NULL_HANDLE &&
        UploadReadsBackExactly(*bench->context, image, data.GetBytes(), size_t(ComputeMipLevelOffset(kUploadSide, kUploadSide, 4, kUploadMips)));
    state.counters["exact"] = exact ? 1 : 0;
    if (!exact)
        state.SkipWithError("the uploaded levels do not read back as the texture's bytes");
}

void BM_StagingCopyBufferToImageMipChainVulkan(benchmark::State& state)
{
    VulkanUploadBench* bench = GetVulkanUploadBench(state);
    if (bench == nullptr)
        return;
    const VKContext& context = *bench->context;
    const VkDevice device = context.device;
    const std::vector<uint8_t> chain = MakeFilledChain();
    BenchmarkBuffer staging = MakeBenchmarkBuffer(context, chain.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    void* mapped = nullptr;
    vkMapMemory(device, staging.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    VkImageCreateInfo imageInfo = BenchmarkImageInfo(kUploadSide, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    imageInfo.mipLevels = kUploadMips;
    BenchmarkImage image = MakeBenchmarkImage(context, imageInfo);

    OneShotCommands commands(context);
    const std::vector<VkBufferImageCopy> regions = ChainRegions();
    for (auto _ : state)
    {
        std::memcpy(mapped, chain.data(), chain.size());
        const VkCommandBuffer recording = commands.Begin();
        ChangeChainLayout(recording, image.image, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        for (const VkBufferImageCopy& region : regions)
            vkCmdCopyBufferToImage(recording, staging.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        ChangeChainLayout(recording, image.image, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
        commands.SubmitAndWait();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chain.size()));
    DestroyBenchmarkImage(context, image);
    vkUnmapMemory(device, staging.memory);
    DestroyBenchmarkBuffer(context, staging);
}

const bool kUploadRatios = BenchmarkTimesReporter::RegisterRatio("BM_Texture2DApplyMipChain", "BM_RawTexSubImage2DMipChain") &&
    BenchmarkTimesReporter::RegisterRatio("BM_Texture2DCompress", "BM_StbCompressDirect") &&
    BenchmarkTimesReporter::RegisterRatio("BM_Texture2DApplyMipChainVulkan", "BM_StagingCopyBufferToImageMipChainVulkan");
} // namespace

BENCHMARK(BM_Texture2DApplyMipChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawTexSubImage2DMipChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Texture2DCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbCompressDirect)->Unit(benchmark::kMillisecond);
// After the others: the Vulkan device's creation describes the capabilities anew.
BENCHMARK(BM_Texture2DApplyMipChainVulkan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StagingCopyBufferToImageMipChainVulkan)->Unit(benchmark::kMillisecond);

