// A Vulkan core device that never presents (no window, so no swap chain), on lavapipe with
// validation on: every step that waits for the GPU (FinishRendering, a PresentFrame without an
// image, a read-back of the bound target) leaves the work submitted so far completed, so a
// texture uploaded again and again gets its staging buffer back and its replaced images destroyed
// instead of piling up until the device goes, and every upload still reads back exact.
// Each device configuration records differently: into secondaries, straight into the frame's
// primary command buffer, with command pools re-created at reset, and with graphics jobs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/CoreDeviceTextureReadback.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKFence.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Math/Color.h"

namespace
{
// A texture-sized upload: 128 x 128 RGBA32 with its whole mip chain (8 levels).
constexpr int32_t kSide = 128;
constexpr int32_t kMips = 8;
constexpr TextureID kTexture = 7;
constexpr int kRounds = 24;
// The read-back's target: cleared to one colour, read as RGBA32 (engine image format 4).
constexpr uint32_t kClearColor = 1;
constexpr int32_t kCompletionReadbackRGBA32 = 4;

size_t ChainBytes()
{
    size_t bytes = 0;
    for (int32_t mip = 0, side = kSide; mip < kMips; ++mip, side = side > 1 ? side / 2 : 1)
        bytes += size_t(side) * size_t(side) * 4;
    return bytes;
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + seed * 37 + (i >> 9));
    return bytes;
}

// The job-device pool of the graphics-jobs configuration stays small.
int32_t OneProcessor()
{
    return 1;
}

struct DeviceConfiguration
{
    const char* name;
    bool graphicsJobs;
    bool recordIntoSecondaries;
    int recreateCommandPools;
};

void PrintTo(const DeviceConfiguration& configuration, std::ostream* out)
{
    *out << configuration.name;
}

class VulkanWorkCompletionTest;

// The step after each upload that waits for the GPU.
struct CompletingStep
{
    const char* name;
    void (*run)(VulkanWorkCompletionTest& test);
};

void PrintTo(const CompletingStep& step, std::ostream* out)
{
    *out << step.name;
}

using CompletionParameters = std::tuple<DeviceConfiguration, CompletingStep>;

class VulkanWorkCompletionTest : public VulkanValidationTest, public ::testing::WithParamInterface<CompletionParameters>
{
public:
    VulkanCoreDevice& Core() { return *m_Device; }

    // A cleared 4 x 4 target read back whole: the device's own read-back, which waits for the
    // clear and the copy.
    void ClearAndReadBackTheTarget()
    {
        if (m_Target == nullptr)
        {
            m_Target = m_Device->CreateRenderColorSurface(kTarget, 4, 4, 1, 1, 2, 0, 0);
            ASSERT_NE(m_Target, nullptr);
        }
        RenderTargetSetup setup;
        setup.color[0] = m_Target;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
        m_Device->SetViewport({0, 0, 4, 4});
        m_Device->Clear(kClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
        std::vector<uint8_t> pixels(4 * 4 * 4, 0);
        ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 4, 4, pixels.data(), kCompletionReadbackRGBA32));
        EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), (std::vector<uint8_t> {51, 102, 153, 255}));
    }

protected:
    static constexpr TextureID kTarget = 9;

    const DeviceConfiguration& Configuration() const { return std::get<0>(GetParam()); }

    void SetUp() override
    {
        VulkanValidationTest::SetUp();
        if (HasFatalFailure())
            return;
        m_SavedSecondaries = GetVulkanCapabilities().recordIntoSecondaryCommandBuffers;
        GetVulkanCapabilities().recordIntoSecondaryCommandBuffers = Configuration().recordIntoSecondaries;
        VKCapabilityOverrides overrides;
        overrides.recreateCommandPools = Configuration().recreateCommandPools;
        m_Overrides = std::make_unique<ScopedVulkanCapabilityOverrides>(overrides);
        DestroyTextureIdMap();
        CreateTextureIdMap();
        InstallVKRenderSurfaceServices();
        SetVulkanProcessorCountQuery(&OneProcessor);
        m_Device = std::make_unique<VulkanCoreDevice>(kMemGfxDevice, Context(), Configuration().graphicsJobs);
        SetVulkanProcessorCountQuery(nullptr);
        SetVulkanDeviceHandle(Device());
        SetPipelineTableReleaseQueue(m_Device->GetReleaseQueue());
        if (Configuration().graphicsJobs)
            m_Device->SetAsThreadDevice();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            if (m_Target != nullptr)
                m_Device->DestroyRenderSurface(m_Target);
            m_Device->DeleteTexture(kTexture);
            m_Device->FinishRendering();
            if (Configuration().graphicsJobs)
                SetThreadGfxDevice(nullptr);
            m_Device.reset();
        }
        DestroyTextureIdMap();
        SetPipelineTableReleaseQueue(nullptr);
        SetVulkanDeviceHandle(VK_NULL_HANDLE);
        m_Overrides.reset();
        GetVulkanCapabilities().recordIntoSecondaryCommandBuffers = m_SavedSecondaries;
        VulkanValidationTest::TearDown();
    }

    std::vector<uint8_t> ReadMip0() { return ReadTextureMip0(*m_Device, kTexture); }

    std::unique_ptr<VulkanCoreDevice> m_Device;
    RenderSurface* m_Target = nullptr;

private:
    std::unique_ptr<ScopedVulkanCapabilityOverrides> m_Overrides;
    bool m_SavedSecondaries = true;
};

TEST_P(VulkanWorkCompletionTest, AnUploadAgainAndAgainWithoutASwapChainKeepsTheDeviceBoundedAndReadsBackExact)
{
    // Vulkan objects alive on the device, counted from their creation and destruction calls.
    ScopedVulkanEntry<vkCreateImage> imagesMade;
    ScopedVulkanEntry<vkDestroyImage> imagesDestroyed;
    ScopedVulkanEntry<vkCreateBuffer> buffersMade;
    ScopedVulkanEntry<vkDestroyBuffer> buffersDestroyed;
    const auto liveImages = [&] { return imagesMade.Calls() - imagesDestroyed.Calls(); };
    const auto liveBuffers = [&] { return buffersMade.Calls() - buffersDestroyed.Calls(); };
    // Each command buffer of the device owns a pool: retired ones that never come back show as
    // new pools every round.
    ScopedVulkanEntry<vkCreateCommandPool> poolsMade;
    ScopedVulkanEntry<vkDestroyCommandPool> poolsDestroyed;
    const auto livePools = [&] { return poolsMade.Calls() - poolsDestroyed.Calls(); };

    const size_t chainBytes = ChainBytes();
    int imagesAfterFirst = 0;
    int buffersAfterFirst = 0;
    int poolsAfterFirst = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        const std::vector<uint8_t> data = Pattern(chainBytes, uint32_t(round));
        m_Device->UploadTexture2D(kTexture, 2, data.data(), data.size(), kSide, kSide, kFormatR8G8B8A8_UNorm, kMips, 0, 0);
        std::get<1>(GetParam()).run(*this);
        ASSERT_FALSE(HasFatalFailure());

        // Everything submitted has run: no fence is left in flight, the completed count covers
        // every value handed out, and nothing released waits in the queue any more.
        EXPECT_EQ(VKFence::GetInFlightCount(), 0);
        EXPECT_EQ(VKFence::GetCompletedCount() + 1, m_Device->GetFenceValue());
        EXPECT_EQ(m_Device->GetReleaseQueue()->GetQueuedCount(), 0u);

        // The replaced image is gone and the staging buffer is the one of the first round.
        if (round == 0)
        {
            imagesAfterFirst = liveImages();
            buffersAfterFirst = liveBuffers();
            poolsAfterFirst = livePools();
        }
        EXPECT_EQ(liveImages(), imagesAfterFirst);
        EXPECT_EQ(liveBuffers(), buffersAfterFirst);
        EXPECT_EQ(livePools(), poolsAfterFirst);

        if (round % 8 == 0 || round == kRounds - 1)
        {
            const std::vector<uint8_t> read = ReadMip0();
            ASSERT_EQ(read.size(), size_t(kSide) * kSide * 4);
            EXPECT_EQ(read, std::vector<uint8_t>(data.begin(), data.begin() + ptrdiff_t(read.size())));
            // The read-back's buffer went with its release.
            EXPECT_EQ(liveBuffers(), buffersAfterFirst);
        }
    }
}

const DeviceConfiguration kConfigurations[] = {
    {"Secondaries", false, true, -1},
    {"StraightIntoThePrimary", false, false, -1},
    {"PoolsRecreatedAtReset", false, true, 1},
    {"GraphicsJobs", true, true, -1},
};

const CompletingStep kSteps[] = {
    {"FinishRendering", [](VulkanWorkCompletionTest& test) { test.Core().FinishRendering(); }},
    {"PresentWithoutAnImage", [](VulkanWorkCompletionTest& test) { test.Core().PresentFrame(); }},
    {"ReadbackImage", [](VulkanWorkCompletionTest& test) { test.ClearAndReadBackTheTarget(); }},
};

INSTANTIATE_TEST_SUITE_P(Configurations, VulkanWorkCompletionTest,
    ::testing::Combine(::testing::ValuesIn(kConfigurations), ::testing::ValuesIn(kSteps)),
    [](const ::testing::TestParamInfo<CompletionParameters>& info)
    { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });
} // namespace
