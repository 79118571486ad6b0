// Graphics.CopyTexture of a whole 1024 x 1024 RGBA32 texture against the device API's own image
// copy of the same size and format, on the GL device (llvmpipe) and on the Vulkan device
// (lavapipe, the validation layer on when the environment asks for it).
//
// Engine side: CopyTexture between two 2D textures of the textures subsystem that were uploaded
// and then gave up their readable copy (so both sides copy on the device only: a readable pair
// would add a 4 MiB memcpy). GL ends each iteration with glFinish; Vulkan submits the recorded
// frame and waits for the queue (FinishRendering).
//
// Peers: glCopyImageSubData between two GL textures of the same size and format, then glFinish;
// and one command buffer recorded per iteration with vkCmdCopyImage between two images (with the
// barrier that orders it after the previous copy), submitted, and the queue waited for.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkTransferImages.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkVulkanDevice.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureCopy.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kCopyTextureBenchSide = 1024;

// The engine side's pair on the current device, destroyed (with their device textures) at the
// end of the benchmark, before the device's scope.
class CopyTextureBenchPair
{
public:
    CopyTextureBenchPair()
    {
        for (Texture2D*& texture : m_Textures)
        {
            texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
            if (texture == nullptr || !texture->CreatePixelStorage(kCopyTextureBenchSide, kCopyTextureBenchSide, kTexFormatRGBA32, 0, 1, -1, 0))
                continue;
            SharedPixelData& data = *texture->GetPixelData();
            for (uint64_t i = 0; i < data.m_ImageSize; ++i)
                data.GetBytes()[i] = uint8_t(i * 31 + (i >> 9));
            texture->Apply(false, true);
        }
    }
    ~CopyTextureBenchPair()
    {
        for (Texture2D* texture : m_Textures)
            if (texture != nullptr)
                DestroyObjectInstance(texture);
    }
    CopyTextureBenchPair(const CopyTextureBenchPair&) = delete;
    CopyTextureBenchPair& operator=(const CopyTextureBenchPair&) = delete;

    /// Both uploaded, neither readable any more.
    bool Ready() const
    {
        for (const Texture2D* texture : m_Textures)
            if (texture == nullptr || !texture->IsUploaded() || texture->GetPixelData() != nullptr)
                return false;
        return true;
    }
    bool CopyOnce() { return CopyTexture(m_Textures[0], m_Textures[1]); }

private:
    Texture2D* m_Textures[2] = {};
};

// Times `copy` (then `finish`, inside the timing) after one warming call.
template<class Finish>
void RunTextureCopies(benchmark::State& state, CopyTextureBenchPair& pair, Finish&& finish)
{
    if (!pair.Ready())
    {
        state.SkipWithError("the textures could not be made and uploaded");
        return;
    }
    if (!pair.CopyOnce())
    {
        state.SkipWithError("CopyTexture refused the pair");
        return;
    }
    finish();
    for (auto _ : state)
    {
        pair.CopyOnce();
        finish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kCopyTextureBenchSide * kCopyTextureBenchSide * 4);
}

void BM_CopyTextureGL(benchmark::State& state)
{
    if (StartCoreBenchmarkGLDevice() == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    CopyTextureBenchPair pair;
    RunTextureCopies(state, pair, [] { gGL->glFinish(); });
}

void BM_GLCopyImageSubData(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    GLApiWrapper& gl = *gGL;
    GLuint textures[2] = {};
    gl.glGenTextures(2, textures);
    for (const GLuint texture : textures)
    {
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kCopyTextureBenchSide, kCopyTextureBenchSide);
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    for (auto _ : state)
    {
        gl.glCopyImageSubData(textures[0], GL_TEXTURE_2D, 0, 0, 0, 0, textures[1], GL_TEXTURE_2D, 0, 0, 0, 0, kCopyTextureBenchSide,
            kCopyTextureBenchSide, 1);
        gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kCopyTextureBenchSide * kCopyTextureBenchSide * 4);
    gl.glDeleteTextures(2, textures);
    // The device's binding cache still names what it bound before the peer ran.
    device->InvalidateState();
}

void BM_CopyTextureVulkan(benchmark::State& state)
{
    CoreBenchmarkVulkanScope scope(state);
    CoreBenchmarkVulkanDevice* bench = scope.Get();
    if (bench == nullptr)
        return;
    CopyTextureBenchPair pair;
    RunTextureCopies(state, pair, [bench] { bench->device->FinishRendering(); });
}

// The peer's images, command pool and command buffer on the shared context, kept until exit.
struct CopyTexturePeerVulkanObjects : CoreBenchmarkTransferImages
{
    explicit CopyTexturePeerVulkanObjects(const VKContext& shared)
        : CoreBenchmarkTransferImages(shared, uint32_t(kCopyTextureBenchSide), uint32_t(kCopyTextureBenchSide))
    {
    }

    /// One whole copy from image 0 into image 1, ordered after the previous one.
    void Record()
    {
        BeginOrderedTransfer();
        VkImageCopy region = {};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.extent = {uint32_t(kCopyTextureBenchSide), uint32_t(kCopyTextureBenchSide), 1};
        vkCmdCopyImage(commands, images[0].image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, images[1].image,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        vkEndCommandBuffer(commands);
    }
};

void BM_VkCmdCopyImage(benchmark::State& state)
{
    RunCoreBenchmarkTransfers<CopyTexturePeerVulkanObjects>(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * kCopyTextureBenchSide * kCopyTextureBenchSide * 4);
}

const bool g_CopyTextureGLRatio = BenchmarkTimesReporter::RegisterRatio("BM_CopyTextureGL", "BM_GLCopyImageSubData");
const bool g_CopyTextureVulkanRatio = BenchmarkTimesReporter::RegisterRatio("BM_CopyTextureVulkan", "BM_VkCmdCopyImage");
} // namespace

BENCHMARK(BM_CopyTextureGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLCopyImageSubData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyTextureVulkan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VkCmdCopyImage)->Unit(benchmark::kMicrosecond);
