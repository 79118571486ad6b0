// A full-screen Graphics blit against the device API's own copy of the same target, on the GL
// device (llvmpipe) and on the Vulkan device (lavapipe, the validation layer on when the
// environment asks for it).
//
// Engine side: Blit from one 1920 x 1080 RGBA8 render texture into another with the built-in copy
// material ("Hidden/BlitCopy", loaded from the built-in resources file as the player loads it).
// GL ends each iteration with glFinish; Vulkan submits the recorded frame and waits for the queue
// (FinishRendering). The counter "temporaries" is the number of temporary render textures the
// pool created after the warming blit (aim 0: a copy between two existing targets needs none).
//
// Peers: glBlitFramebuffer between two framebuffers of textures of the same size and format, then
// glFinish; and one command buffer recorded per iteration with vkCmdBlitImage between two images
// of the same size and format (with the barrier that orders it after the previous copy),
// submitted, and the queue waited for.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkRenderTexture.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkTransferImages.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkVulkanDevice.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
constexpr int32_t kBlitBenchWidth = 1920;
constexpr int32_t kBlitBenchHeight = 1080;

// What the engine side blits between on the current device, with the built-in resources and the
// registries they need; everything goes at the end of the benchmark, before the device's scope.
class BlitBenchTargets
{
public:
    explicit BlitBenchTargets(benchmark::State& state) : m_Resources(state)
    {
        if (!m_Resources.Ready())
            return;
        ResolveStaticVertexLayouts();
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
        m_Source = MakeCoreBenchmarkRenderTexture(kBlitBenchWidth, kBlitBenchHeight, 0);
        m_Destination = MakeCoreBenchmarkRenderTexture(kBlitBenchWidth, kBlitBenchHeight, 0);
        if (m_Source == nullptr || m_Destination == nullptr)
            state.SkipWithError("the render textures could not be made");
        else if (GetBlitMaterial(kBlitMaterialCopy) == nullptr)
            state.SkipWithError("no built-in copy material");
    }
    ~BlitBenchTargets()
    {
        if (!m_Resources.Ready())
            return;
        RenderTexture::SetActive(nullptr);
        // The conversion material is made only by texture conversions, which these benchmarks do not run.
        for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialTexArraySlice, kBlitMaterialCopyDepth})
        {
            if (Material* material = GetBlitMaterial(kind))
                DestroyObjectInstance(material);
        }
        ForgetBlitMaterials();
        GetTempRenderTexturePool()->DestroyAll();
        for (RenderTexture* target : {m_Source, m_Destination})
        {
            if (target != nullptr)
                DestroyObjectInstance(target);
        }
        DestroyTempRenderTexturePool();
        DestroyRenderSurfaceRegistry();
    }
    BlitBenchTargets(const BlitBenchTargets&) = delete;
    BlitBenchTargets& operator=(const BlitBenchTargets&) = delete;

    bool Ready() const { return m_Source != nullptr && m_Destination != nullptr && GetBlitMaterial(kBlitMaterialCopy) != nullptr; }
    void BlitOnce() { Blit(GetGlobalShaderState(), m_Source, m_Destination, 0); }

private:
    CoreBenchmarkBuiltinResources m_Resources;
    RenderTexture* m_Source = nullptr;
    RenderTexture* m_Destination = nullptr;
};

// Times `blit` (then `finish`, inside the timing) after one warming call, and reports the
// temporary render textures the pool made after the warming call.
template<class BlitOnce, class Finish>
void RunCountedBlits(benchmark::State& state, BlitOnce&& blit, Finish&& finish)
{
    blit();
    finish();
    const int32_t createdBefore = GetTempRenderTexturePool()->GetCreatedCount();
    for (auto _ : state)
    {
        blit();
        finish();
    }
    state.counters["temporaries"] = double(GetTempRenderTexturePool()->GetCreatedCount() - createdBefore);
}

void BM_GraphicsBlitGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    BlitBenchTargets targets(state);
    if (!targets.Ready())
        return;
    RunCountedBlits(state, [&targets] { targets.BlitOnce(); }, [] { gGL->glFinish(); });
}

void BM_BlitFramebufferGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    GLApiWrapper& gl = *gGL;
    GLuint textures[2] = {};
    GLuint framebuffers[2] = {};
    gl.glGenTextures(2, textures);
    gl.glGenFramebuffers(2, framebuffers);
    bool complete = true;
    for (int32_t i = 0; i < 2; ++i)
    {
        gl.glBindTexture(GL_TEXTURE_2D, textures[i]);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kBlitBenchWidth, kBlitBenchHeight);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
        complete &= gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    if (complete)
    {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
        for (auto _ : state)
        {
            gl.glBlitFramebuffer(0, 0, kBlitBenchWidth, kBlitBenchHeight, 0, 0, kBlitBenchWidth, kBlitBenchHeight, GL_COLOR_BUFFER_BIT,
                GL_NEAREST);
            gl.glFinish();
        }
    }
    else
        state.SkipWithError("the peer's framebuffers are incomplete");
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(2, framebuffers);
    gl.glDeleteTextures(2, textures);
    // The device's binding cache still names what it bound before the peer ran.
    device->InvalidateState();
}

void BM_GraphicsBlitVulkan(benchmark::State& state)
{
    CoreBenchmarkVulkanScope scope(state);
    CoreBenchmarkVulkanDevice* bench = scope.Get();
    if (bench == nullptr)
        return;
    BlitBenchTargets targets(state);
    if (!targets.Ready())
        return;
    RunCountedBlits(state, [&targets] { targets.BlitOnce(); }, [bench] { bench->device->FinishRendering(); });
}

// The peer's images, command pool and command buffer on the shared context, kept until exit.
struct BlitPeerVulkanObjects : CoreBenchmarkTransferImages
{
    explicit BlitPeerVulkanObjects(const VKContext& shared)
        : CoreBenchmarkTransferImages(shared, uint32_t(kBlitBenchWidth), uint32_t(kBlitBenchHeight))
    {
    }

    /// One full-size copy from image 0 into image 1, ordered after the previous one.
    void Record()
    {
        BeginOrderedTransfer();
        VkImageBlit region = {};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.srcOffsets[1] = {kBlitBenchWidth, kBlitBenchHeight, 1};
        region.dstOffsets[1] = {kBlitBenchWidth, kBlitBenchHeight, 1};
        vkCmdBlitImage(commands, images[0].image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, images[1].image,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_NEAREST);
        vkEndCommandBuffer(commands);
    }
};

void BM_CmdBlitImageVulkan(benchmark::State& state)
{
    RunCoreBenchmarkTransfers<BlitPeerVulkanObjects>(state);
}

const bool g_BlitGLRatio = BenchmarkTimesReporter::RegisterRatio("BM_GraphicsBlitGL", "BM_BlitFramebufferGL");
const bool g_BlitVulkanRatio = BenchmarkTimesReporter::RegisterRatio("BM_GraphicsBlitVulkan", "BM_CmdBlitImageVulkan");
} // namespace

BENCHMARK(BM_GraphicsBlitGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlitFramebufferGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphicsBlitVulkan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CmdBlitImageVulkan)->Unit(benchmark::kMicrosecond);
