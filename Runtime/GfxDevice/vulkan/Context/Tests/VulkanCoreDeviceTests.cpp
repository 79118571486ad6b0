// The Vulkan core device's frame on lavapipe with validation on: a swap chain on an X11 window of
// the test X server, acquire and present through the executor, the back buffer's sample count
// from the swap-chain format's properties, the depth surface the player settings allow, the
// recycling of retired command buffers and semaphores by fence value, the job devices, the faces
// each cull mode keeps, and a teardown with frames still in flight that leaves no object behind
// (the layer reports leaks when the device is destroyed).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/PipelineTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/TestXWindow.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKFence.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKRecyclingContainer.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Context/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

namespace
{
constexpr uint32_t kClearEverything = 7;

// The sample counts the swap-chain format reports for colour attachments, when faked.
VkSampleCountFlags g_FakedSampleCounts = 0;

VkResult FakeImageFormatProperties(VkPhysicalDevice device, VkFormat format, VkImageType type, VkImageTiling tiling,
    VkImageUsageFlags usage, VkImageCreateFlags flags, VkImageFormatProperties* properties);

using FormatPropertiesEntry = ScopedVulkanEntry<vkGetPhysicalDeviceImageFormatProperties>;

VkResult FakeImageFormatProperties(VkPhysicalDevice device, VkFormat format, VkImageType type, VkImageTiling tiling,
    VkImageUsageFlags usage, VkImageCreateFlags flags, VkImageFormatProperties* properties)
{
    const VkResult result = FormatPropertiesEntry::Original()(device, format, type, tiling, usage, flags, properties);
    if (result == VK_SUCCESS && usage == VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT && g_FakedSampleCounts != 0)
        properties->sampleCounts = g_FakedSampleCounts;
    return result;
}

int32_t EightProcessors()
{
    return 8;
}

class VulkanCoreDeviceTest : public VulkanValidationTest
{
protected:
    void SetUp() override
    {
        VulkanValidationTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_Window.Open(64, 64)) << "The swap-chain tests need an X server: run them through scripts/with-xserver.sh";
        DestroyTextureIdMap();
        CreateTextureIdMap();
        InstallVKRenderSurfaceServices();
    }
    void TearDown() override
    {
        DestroyDevice();
        SetVulkanProcessorCountQuery(nullptr);
        DestroyTextureIdMap();
        m_Window.Close();
        VulkanValidationTest::TearDown();
    }

    void MakeDevice(bool graphicsJobs = false)
    {
        m_Device = std::make_unique<VulkanCoreDevice>(kMemGfxDevice, Context(), graphicsJobs);
        SetVulkanDeviceHandle(Device());
    }
    void DestroyDevice()
    {
        m_Device.reset();
        SetVulkanDeviceHandle(VK_NULL_HANDLE);
    }
    bool MakeSwapChain(int samples = 1)
    {
        VulkanSwapChainParameters parameters;
        parameters.window = this;
        parameters.width = parameters.firstWidth = 64;
        parameters.height = parameters.firstHeight = 64;
        return InitializeOrResetSwapChain(parameters, samples);
    }
    void BindBackBuffer()
    {
        RenderTargetSetup window;
        window.color[0] = m_Device->GetBackBufferColorSurface();
        window.depth = m_Device->GetBackBufferDepthSurface();
        window.colorCount = 1;
        m_Device->SetRenderTargets(window);
    }
    // One frame into the back buffer: its clear, then the present.
    void ClearAndPresent()
    {
        m_Device->Clear(kClearEverything, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
        m_Device->PresentFrame();
    }

    TestXWindow m_Window;
    std::unique_ptr<VulkanCoreDevice> m_Device;
};

TEST_F(VulkanCoreDeviceTest, TheFirstBackBufferUseAfterAPresentAcquiresFirst)
{
    MakeDevice();
    ASSERT_TRUE(MakeSwapChain());
    EXPECT_GE(m_Device->GetImageIndex(), 0) << "the swap chain's set-up acquires its first image";
    const struct
    {
        const char* name;
        std::function<void(VulkanCoreDevice&)> use;
    } uses[] = {
        {"Clear", [](VulkanCoreDevice& device) { device.Clear(kClearEverything, ColorRGBAf(0, 0, 0, 1), 1.0f, 0); }},
        {"BeginRenderPassRecording", [](VulkanCoreDevice& device) { device.BeginRenderPassRecording(); }},
        {"FinishRendering", [](VulkanCoreDevice& device) { device.FinishRendering(); }},
        {"SyncGraphicsJobs", [](VulkanCoreDevice& device) { device.EndAsyncJobFrame(); }},
    };
    for (const auto& use : uses)
    {
        SCOPED_TRACE(use.name);
        ClearAndPresent();
        ASSERT_EQ(m_Device->GetImageIndex(), kVKImageIndexPresented);
        use.use(*m_Device);
        EXPECT_GE(m_Device->GetImageIndex(), 0);
        EXPECT_LT(m_Device->GetImageIndex(), int32_t(m_Device->GetSwapChain()->GetImageCount()));
    }
    // Nothing touched the back buffer since the last present: the present is skipped, no fence
    // is taken and no image index -2 reaches the swap chain.
    ClearAndPresent();
    const uint64_t fenceValue = m_Device->GetFenceValue();
    m_Device->PresentFrame();
    EXPECT_EQ(m_Device->GetFenceValue(), fenceValue);
    EXPECT_EQ(m_Device->GetImageIndex(), kVKImageIndexPresented);
    m_Device->FinishRendering();
}

TEST_F(VulkanCoreDeviceTest, TheBackBufferTakesTheNearestSampleCountTheSwapChainFormatSupports)
{
    const struct
    {
        int32_t requested;
        VkSampleCountFlags supported;
        int32_t chosen;
    } cases[] = {
        {1, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT, 1},
        {2, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT, 4},
        {8, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT, 2},
        {4, VK_SAMPLE_COUNT_1_BIT, 1},
        {4, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT, 4},
        {16, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT, 8},
        {8, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VulkanCoreDevice::ChooseSampleCount(c.requested, c.supported), c.chosen)
            << c.requested << " samples from 0x" << std::hex << c.supported;

    // The device asks the swap-chain format's colour-attachment properties; lavapipe makes
    // images of 1 and 4 samples, so the faked answers keep to those.
    MakeDevice();
    FormatPropertiesEntry entry;
    vkGetPhysicalDeviceImageFormatProperties = &FakeImageFormatProperties;
    const struct
    {
        int32_t requested;
        VkSampleCountFlags supported;
        int32_t chosen;
    } devices[] = {
        {2, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT, 4},
        {4, VK_SAMPLE_COUNT_1_BIT, 1},
    };
    for (const auto& c : devices)
    {
        SCOPED_TRACE(c.requested);
        g_FakedSampleCounts = c.supported;
        ASSERT_TRUE(MakeSwapChain(c.requested));
        EXPECT_EQ(m_Device->GetBackBufferColor()->m_Samples, c.chosen);
        EXPECT_EQ(m_Device->GetBackBufferDepth()->m_Samples, c.chosen);
        ClearAndPresent();
    }
    g_FakedSampleCounts = 0;
    m_Device->FinishRendering();
}

TEST_F(VulkanCoreDeviceTest, DisabledDepthAndStencilBuffersLeaveTheBackBufferWithoutDepth)
{
    EnsureAllClassesRegistered();
    FillGlobalManagerTableTypes();
    PlayerSettings* settings = static_cast<PlayerSettings*>(CreateObjectOfType(PlayerSettings::GetClassTypeRecord()));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(SetGlobalManagerByIndex(0, settings));
    for (const bool disabled : {false, true})
    {
        SCOPED_TRACE(disabled);
        settings->m_DisableDepthAndStencilBuffers = disabled;
        MakeDevice();
        ASSERT_TRUE(MakeSwapChain());
        const RenderSurfaceVK& depth = *static_cast<const RenderSurfaceVK*>(m_Device->GetBackBufferDepth());
        EXPECT_EQ(SurfaceFormat(depth) == VK_FORMAT_UNDEFINED, disabled);
        ClearAndPresent();
        m_Device->FinishRendering();
        DestroyDevice();
    }
    SetGlobalManagerByIndex(0, nullptr);
    DestroyObjectInstance(settings);
}

TEST_F(VulkanCoreDeviceTest, ARetiredEntryIsReusedOnlyOnceItsFenceValueHasCompleted)
{
    VKRecyclingContainer<int> container(8);
    container.Retire(3, 30);
    container.Retire(4, 40);
    container.Retire(4, 41);
    container.Retire(6, 60);
    const struct
    {
        uint64_t completed;
        size_t moved;
        size_t free;
    } steps[] = {{2, 0, 0}, {3, 1, 1}, {5, 2, 3}, {5, 0, 3}, {6, 1, 4}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.completed);
        EXPECT_EQ(container.Recycle(step.completed), step.moved);
        EXPECT_EQ(container.GetFreeCount(), step.free);
    }
    int taken = 0;
    ASSERT_TRUE(container.TakeFree(taken));
    EXPECT_EQ(taken, 60) << "the most recently freed entry first";

    // On the device: the frame's primary command buffer goes back to the free stack only once the
    // fence of its frame completed.
    MakeDevice();
    ASSERT_TRUE(MakeSwapChain());
    auto& primaries = m_Device->GetPrimaryCommandBuffers();
    for (int frame = 0; frame < 6; ++frame)
    {
        ClearAndPresent();
        const uint64_t completed = VKFence::GetCompletedCount();
        for (const auto& retired : primaries.GetRetired())
            EXPECT_GT(retired.fenceValue, completed) << "a retired entry whose fence completed stayed retired";
    }
    m_Device->FinishRendering();
}

namespace
{
thread_local uint64_t t_RecyclingAllocations = 0;
void CountRecyclingAllocation(size_t, MemLabelIdentifier)
{
    ++t_RecyclingAllocations;
}
} // namespace

TEST(VKRecyclingContainer, AnEntryRetiredAndRecycledEveryFrameWithThreeInFlightAllocatesNothingOnceWarm)
{
    VKRecyclingContainer<int> container(8);
    const auto frame = [&container](uint64_t fence) {
        int object = 0;
        if (!container.TakeFree(object))
            object = int(fence);
        container.Retire(fence, object);
        if (fence > 3)
            container.Recycle(fence - 3);
    };
    uint64_t fence = 1;
    for (; fence <= 100; ++fence)
        frame(fence);
    t_RecyclingAllocations = 0;
    SetAllocationCountHook(&CountRecyclingAllocation);
    for (; fence <= 1100; ++fence)
        frame(fence);
    SetAllocationCountHook(nullptr);
    EXPECT_EQ(t_RecyclingAllocations, 0u);
    ASSERT_EQ(container.GetRetiredCount(), 3u);
    EXPECT_EQ(container.GetRetired()[0].fenceValue, fence - 3) << "the oldest entry in flight first";
    EXPECT_EQ(container.GetRetired()[2].fenceValue, fence - 1);
    EXPECT_EQ(container.Recycle(fence), 3u);
    EXPECT_EQ(container.GetRetiredCount(), 0u);
}

TEST_F(VulkanCoreDeviceTest, TeardownWithFramesInFlightWaitsForThemAndLeavesNothingBehind)
{
    for (const bool graphicsJobs : {false, true})
    {
        SCOPED_TRACE(graphicsJobs);
        MakeDevice(graphicsJobs);
        ASSERT_TRUE(MakeSwapChain());
        for (int frame = 0; frame < 5; ++frame)
            ClearAndPresent();
        // Nothing waited for the last present's fence: its frame is in flight.
        EXPECT_GT(VKFence::GetInFlightCount(), 0);
        DestroyDevice();
        EXPECT_EQ(GetVulkanCoreDevice(), nullptr);
        EXPECT_EQ(VKFence::GetInFlightCount(), 0);
    }
    // The layer's report of objects left on the device comes with vkDestroyDevice in TearDown.
}

// The acquire after each present meets an out-of-date swap chain: it is rebuilt and acquired
// again; when that acquire fails too, the frame goes on without an image, and nothing waits on
// the acquire semaphore that was never signalled.
TEST_F(VulkanCoreDeviceTest, AnOutOfDateAcquireRebuildsTheSwapChainAndAFailedOneWaitsOnNothing)
{
    const struct
    {
        const char* name;
        int outOfDateCalls;
        bool acquired;
    } cases[] = {
        {"out of date once", 1, true},
        {"out of date after the rebuild too", 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeDevice();
        ASSERT_TRUE(MakeSwapChain());
        ClearAndPresent();
        const uint32_t rebuilds = m_Device->GetSwapChain()->GetRebuildCount();
        {
            ScopedVulkanEntry<vkAcquireNextImageKHR> acquires;
            acquires.Inject(VK_ERROR_OUT_OF_DATE_KHR, 0, c.outOfDateCalls);
            // With secondary recording the clear acquires, else the present before it did.
            m_Device->Clear(kClearEverything, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
            EXPECT_EQ(acquires.Calls(), 2);
        }
        EXPECT_EQ(m_Device->GetSwapChain()->GetRebuildCount(), rebuilds + 1);
        EXPECT_EQ(m_Device->GetImageIndex() >= 0, c.acquired);
        m_Device->PresentFrame();
        // The next frame's first use of the back buffer acquires again.
        m_Device->Clear(kClearEverything, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
        EXPECT_GE(m_Device->GetImageIndex(), 0);
        m_Device->PresentFrame();
        ClearAndPresent();
        m_Device->FinishRendering();
        DestroyDevice();
    }
}

TEST_F(VulkanCoreDeviceTest, PipelineCreationRetiresOutgrownTablesThroughTheDevicesReleaseQueue)
{
    ASSERT_EQ(GetPipelineTableReleaseQueue(), nullptr);
    MakeDevice();
    ASSERT_NE(m_Device->GetReleaseQueue(), nullptr);
    EXPECT_EQ(GetPipelineTableReleaseQueue(), m_Device->GetReleaseQueue());
    DestroyDevice();
    // A queue left published after the device is gone would be written to freed memory.
    EXPECT_EQ(GetPipelineTableReleaseQueue(), nullptr);
}

TEST_F(VulkanCoreDeviceTest, GraphicsJobsMakeOneJobDevicePerProcessorAndOneMore)
{
    SetVulkanProcessorCountQuery(&EightProcessors);
    const struct
    {
        bool graphicsJobs;
        size_t jobDevices;
        int32_t executorMode;
        bool submissionThread;
    } cases[] = {{true, 9, 2, true}, {false, 0, 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.graphicsJobs);
        MakeDevice(c.graphicsJobs);
        EXPECT_EQ(m_Device->GetJobDeviceCount(), c.jobDevices);
        EXPECT_EQ(m_Device->GetTaskExecutor()->GetMode(), c.executorMode);
        EXPECT_EQ(m_Device->GetSubmissionThread() != nullptr, c.submissionThread);
        EXPECT_EQ(m_Device->UsesNativeGraphicsJobs(), c.graphicsJobs);
        EXPECT_EQ(m_Device->PresentEndsFrame(), !c.graphicsJobs);
        DestroyDevice();
    }
}

TEST_F(VulkanCoreDeviceTest, CopyContextDataFromIsRefusedOnTheCoreDevice)
{
    MakeDevice();
    GfxDeviceVK job(kMemGfxDevice, Context());
    LogCapture log;
    m_Device->CopyContextDataFrom(job);
    EXPECT_EQ(log.CountContaining("vulkan: CopyContextDataFrom call is invalid on core device."), 1u);
    // A job device keeps the base operation: no message.
    job.CopyContextDataFrom(*m_Device);
    EXPECT_EQ(log.CountContaining("CopyContextDataFrom call is invalid"), 1u);
}
} // namespace

namespace
{
bool NoNativeWindow(void*, void**, unsigned long*)
{
    return false;
}

int LinearColorSpaceOnly()
{
    return 1;
}

VkResult NoSurfaceFormats(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkSurfaceFormatKHR*)
{
    *count = 0;
    return VK_SUCCESS;
}

// Only the gamma-space formats of lavapipe's list: nothing fits the linear colour space.
VkResult OnlyUnormSurfaceFormats(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkSurfaceFormatKHR* formats)
{
    if (formats != nullptr && *count >= 1)
        formats[0] = {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    *count = 1;
    return VK_SUCCESS;
}

TEST(VKSwapChainRules, SurfaceFormatPresentModeAndImageCount)
{
    const VkSurfaceFormatKHR unormThenSRGB[] = {
        {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}, {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    EXPECT_EQ(ChooseSwapChainSurfaceFormat(unormThenSRGB, 2, true), 1) << "linear colour space takes the sRGB format";
    EXPECT_EQ(ChooseSwapChainSurfaceFormat(unormThenSRGB, 2, false), 0) << "gamma colour space takes the first other one";
    EXPECT_EQ(ChooseSwapChainSurfaceFormat(unormThenSRGB, 1, true), -1) << "nothing fits";
    EXPECT_EQ(ChooseSwapChainSurfaceFormat(nullptr, 0, false), -1) << "no formats";
    const VkSurfaceFormatKHR eightBitSRGB[] = {{VK_FORMAT_R8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
        {VK_FORMAT_A8B8G8R8_SRGB_PACK32, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}, {VK_FORMAT_R16G16B16A16_SFLOAT, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    EXPECT_EQ(ChooseSwapChainSurfaceFormat(eightBitSRGB, 3, false), 2);
    EXPECT_EQ(ChooseSwapChainSurfaceFormat(eightBitSRGB, 3, true), 0);

    const struct
    {
        std::vector<VkPresentModeKHR> supported;
        bool noVerticalSync;
        VkPresentModeKHR chosen;
    } modes[] = {
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}, true, VK_PRESENT_MODE_IMMEDIATE_KHR},
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}, false, VK_PRESENT_MODE_MAILBOX_KHR},
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR}, true, VK_PRESENT_MODE_FIFO_RELAXED_KHR},
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}, false, VK_PRESENT_MODE_FIFO_KHR},
        {{}, false, VK_PRESENT_MODE_FIFO_KHR},
    };
    for (const auto& c : modes)
        EXPECT_EQ(ChooseSwapChainPresentMode(c.supported.data(), uint32_t(c.supported.size()), c.noVerticalSync), c.chosen);

    const struct
    {
        uint32_t minimum, maximum, chosen;
    } counts[] = {{2, 2, 2}, {2, 8, 3}, {4, 0, 4}, {1, 0, 3}, {2, 0, 3}};
    for (const auto& c : counts)
    {
        VkSurfaceCapabilitiesKHR capabilities = {};
        capabilities.minImageCount = c.minimum;
        capabilities.maxImageCount = c.maximum;
        EXPECT_EQ(ChooseSwapChainImageCount(capabilities), c.chosen) << c.minimum << ".." << c.maximum;
    }
}

TEST_F(VulkanCoreDeviceTest, ASurfaceThatCannotBeMadeOrHasNoFittingFormatIsRefusedWithOneErrorLine)
{
    MakeDevice();
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        const char* line;
    } cases[] = {
        {"no X11 handles", [] { SetVulkanNativeWindowQuery(&NoNativeWindow); }, "no X11 display and window"},
        {"no formats", [] { vkGetPhysicalDeviceSurfaceFormatsKHR = &NoSurfaceFormats; }, "reports no formats"},
        {"no format fitting the linear colour space",
            [] {
                SetActiveColorSpaceHook(&LinearColorSpaceOnly);
                vkGetPhysicalDeviceSurfaceFormatsKHR = &OnlyUnormSurfaceFormats;
            },
            "no format for the active colour space"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedVulkanEntry<vkGetPhysicalDeviceSurfaceFormatsKHR> formats;
        c.arrange();
        LogCapture log;
        EXPECT_FALSE(MakeSwapChain());
        EXPECT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.CountContaining(c.line), 1u);
        // The device goes on without a swap chain: frames are recorded and submitted, never presented.
        ClearAndPresent();
        EXPECT_EQ(m_Device->GetImageIndex(), kVKImageIndexNotAcquired);
        SetVulkanNativeWindowQuery(&TestXWindow::QueryHandles);
        SetActiveColorSpaceHook(nullptr);
    }
    {
        ScopedVulkanEntry<vkGetPhysicalDeviceSurfaceFormatsKHR> formats;
        vkGetPhysicalDeviceSurfaceFormatsKHR = &OnlyUnormSurfaceFormats;
        EXPECT_TRUE(MakeSwapChain()) << "a gamma-space format fits the gamma colour space";
        EXPECT_EQ(m_Device->GetSwapChain()->GetFormat(), VK_FORMAT_B8G8R8A8_UNORM);
        ClearAndPresent();
    }
    ASSERT_TRUE(MakeSwapChain());
    ClearAndPresent();
    m_Device->FinishRendering();
}
} // namespace

namespace
{
// Before the engine sets a viewport it is the whole back buffer, so a first clear covers it, also
// after a render texture was cleared.
// A frame that sets a texture as its first target (a camera's intermediate texture) acquires its
// back buffer image at the first clear or draw: the texture stays the target, so the clear and the
// draws after it land there and not in the back buffer.
TEST_F(VulkanCoreDeviceTest, TheAcquireAtAFramesFirstClearKeepsTheTextureTargetSetBeforeIt)
{
    MakeDevice();
    ASSERT_TRUE(MakeSwapChain());
    ClearAndPresent();
    ASSERT_EQ(m_Device->GetImageIndex(), kVKImageIndexPresented);
    m_Device->BeginFrame();
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurface* color = m_Device->CreateRenderColorSurface(texture, 64, 64, 1, 1, 2, 0, 0);
    ASSERT_NE(color, nullptr);
    RenderTargetSetup target;
    target.color[0] = color;
    target.colorCount = 1;
    m_Device->SetRenderTargets(target);
    m_Device->Clear(kClearEverything, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    EXPECT_GE(m_Device->GetImageIndex(), 0) << "the clear acquired the frame's image";
    const RenderPassSetup& bound = m_Device->GetRenderState().GetDrawState().renderTargets.setup;
    ASSERT_EQ(bound.attachments.size(), 1u);
    EXPECT_EQ(bound.attachments[0].surface, color);
    m_Device->EndFrame();
    m_Device->PresentFrame();
    m_Device->FinishRendering();
    m_Device->DestroyRenderSurface(color);
    m_Device->DeleteTexture(texture);
}

TEST_F(VulkanCoreDeviceTest, AClearBeforeAnyViewportCoversTheWholeBackBuffer)
{
    MakeDevice();
    ASSERT_TRUE(MakeSwapChain());
    m_Device->BeginFrame();
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurface* color = m_Device->CreateRenderColorSurface(texture, 64, 64, 1, 1, 2, 0, 0);
    ASSERT_NE(color, nullptr);
    RenderTargetSetup target;
    target.color[0] = color;
    target.colorCount = 1;
    m_Device->SetRenderTargets(target);
    m_Device->Clear(kClearEverything, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    BindBackBuffer();
    m_Device->Clear(kClearEverything, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    m_Device->EndFrame();
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    for (const size_t at : {size_t(0), size_t(63 * 4), pixels.size() - 4})
        EXPECT_EQ(std::vector<int>(pixels.begin() + at, pixels.begin() + at + 4), (std::vector<int>{64, 128, 191, 255}));
    m_Device->PresentFrame();
    m_Device->FinishRendering();
    m_Device->DestroyRenderSurface(color);
    m_Device->DeleteTexture(texture);
}

// A camera rectangle of no size (a minimised window's) leaves an empty viewport behind: the next
// frame binds the back buffer again under it, in a render pass begun anew. Its draws record
// nothing, with no validation message, until a real viewport comes, and the draw under that one
// draws.
TEST_F(VulkanCoreDeviceTest, BackBufferDrawsUnderAnEmptyViewportKeptFromTheLastFrameRecordNothing)
{
    MakeDevice();
    ASSERT_TRUE(MakeSwapChain());
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "CornerTriangle.vert", "SolidColor.frag");
    ASSERT_NE(program, nullptr);
    ShaderStagePrograms programs;
    programs.programs[0] = program.get();
    // Whichever way the back buffer's rows run, the triangle faces the camera, and the cleared
    // depth buffer does not hide it.
    GfxRasterState bothFaces;
    bothFaces.cullMode = 0;
    m_Device->SetRasterState(m_Device->CreateRasterState(bothFaces));
    GfxDepthState always;
    always.depthFunction = 8;
    m_Device->SetDepthState(m_Device->CreateDepthState(always));
    m_Device->BeginFrame();
    BindBackBuffer();
    m_Device->SetShadersThreadable(programs, PreparedShaderValues());
    m_Device->Clear(kClearEverything, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    m_Device->DrawNullGeometry(0, 3, 1);
    m_Device->SetViewport(RectInt(0, 0, 0, 0));
    m_Device->EndFrame();
    m_Device->PresentFrame();

    m_Device->BeginFrame();
    BindBackBuffer();
    {
        ScopedVulkanEntry<vkCmdDraw> draws;
        m_Device->DrawNullGeometry(0, 3, 1);
        m_Device->DrawNullGeometry(0, 3, 1);
        EXPECT_EQ(draws.Calls(), 0);
    }
    m_Device->SetViewport(RectInt(0, 0, 64, 64));
    m_Device->Clear(kClearEverything, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    m_Device->DrawNullGeometry(0, 3, 1);
    m_Device->EndFrame();
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    // The triangle covers the window's top-left corner, the last row's first pixel bottom first;
    // the opposite corner keeps the clear colour.
    const size_t topLeft = size_t(63) * 64 * 4, bottomRight = size_t(63) * 4;
    EXPECT_EQ(std::vector<int>(pixels.begin() + topLeft, pixels.begin() + topLeft + 4), (std::vector<int>{255, 128, 64, 255}));
    EXPECT_EQ(std::vector<int>(pixels.begin() + bottomRight, pixels.begin() + bottomRight + 4), (std::vector<int>{0, 0, 255, 255}));
    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    m_Device->PresentFrame();
    m_Device->FinishRendering();
}

// The left triangle is clockwise as clip space runs (x right, y up), the front face of every
// device; the right one counter-clockwise. Each cull mode, and back culling under a mirroring
// world matrix, keeps its own halves, read on the middle row (whichever way the rows run).
TEST_F(VulkanCoreDeviceTest, CullModesKeepTheClockwiseTriangleAsTheFrontFace)
{
    MakeDevice();
    ASSERT_TRUE(MakeSwapChain());
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "FacingTriangles.vert", "SolidColor.frag");
    ASSERT_NE(program, nullptr);
    ShaderStagePrograms programs;
    programs.programs[0] = program.get();
    GfxDepthState always;
    always.depthFunction = 8;
    m_Device->SetDepthState(m_Device->CreateDepthState(always));
    const std::vector<int> drawn = {255, 128, 64, 255}, clear = {0, 0, 255, 255};
    const struct
    {
        const char* name;
        int32_t cullMode;
        bool mirrored;
        const std::vector<int>& left;
        const std::vector<int>& right;
    } cases[] = {
        {"Cull Off", 0, false, drawn, drawn},
        {"Cull Front", 1, false, clear, drawn},
        {"Cull Back", 2, false, drawn, clear},
        {"Cull Back, mirrored", 2, true, clear, drawn},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GfxRasterState raster;
        raster.cullMode = c.cullMode;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        m_Device->SetOddNegativeScale(c.mirrored);
        m_Device->BeginFrame();
        BindBackBuffer();
        m_Device->SetShadersThreadable(programs, PreparedShaderValues());
        m_Device->Clear(kClearEverything, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        m_Device->DrawNullGeometry(0, 6, 1);
        m_Device->EndFrame();
        std::vector<uint8_t> pixels(64 * 64 * 4);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 64, 64, pixels.data()));
        const size_t left = (size_t(32) * 64 + 16) * 4, right = (size_t(32) * 64 + 48) * 4;
        EXPECT_EQ(std::vector<int>(pixels.begin() + left, pixels.begin() + left + 4), c.left);
        EXPECT_EQ(std::vector<int>(pixels.begin() + right, pixels.begin() + right + 4), c.right);
        m_Device->PresentFrame();
    }
    m_Device->SetOddNegativeScale(false);
    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    m_Device->FinishRendering();
}

// The window shows the back buffer's first row at its top, and the device counts rows from the
// bottom: a clear of the lower half is the window's lower half, and read-backs hand the rows over
// bottom first, as the GL device's do, whatever part of the back buffer they read.
TEST_F(VulkanCoreDeviceTest, BackBufferReadBacksGiveTheBottomRowFirst)
{
    MakeDevice();
    ASSERT_TRUE(MakeSwapChain());
    m_Device->BeginFrame();
    BindBackBuffer();
    m_Device->Clear(kClearEverything, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    m_Device->SetViewport(RectInt(0, 0, 64, 16));
    m_Device->Clear(kClearEverything, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->SetViewport(RectInt(0, 0, 64, 64));
    m_Device->EndFrame();
    const std::vector<int> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
    const struct
    {
        const char* name;
        int32_t bottom, height;
        bool screenshot;
    } reads[] = {
        {"the whole screenshot", 0, 64, true},
        {"the whole back buffer", 0, 64, false},
        {"rows 8 to 39", 8, 32, false},
    };
    for (const auto& read : reads)
    {
        SCOPED_TRACE(read.name);
        std::vector<uint8_t> pixels(size_t(64) * size_t(read.height) * 4);
        ASSERT_TRUE(read.screenshot ? m_Device->CaptureScreenshot(0, read.bottom, 64, read.height, pixels.data())
                                    : m_Device->ReadbackImage(0, read.bottom, 64, read.height, pixels.data(),
                                          GetGraphicsFormatDesc(kFormatR8G8B8A8_UNorm).textureFormat));
        for (int32_t row = 0; row < read.height; ++row)
        {
            SCOPED_TRACE(row);
            const size_t at = size_t(row) * 64 * 4 + 32 * 4;
            EXPECT_EQ(std::vector<int>(pixels.begin() + at, pixels.begin() + at + 4), read.bottom + row < 16 ? red : blue);
        }
    }
    m_Device->PresentFrame();
    m_Device->FinishRendering();
}

// The pixels of DepthQuads.vert on row 32 of a 64 x 64 target (inside both quads whichever way
// the rows run): the near quad alone, where it covers the far one, the far one alone, neither.
struct DepthQuadsPixel
{
    const char* where;
    int32_t x;
    std::vector<int> color;
};
const DepthQuadsPixel kDepthQuadsPixels[] = {
    {"the near quad alone", 16, {255, 0, 0, 255}},
    {"the near quad over the far one", 36, {255, 0, 0, 255}},
    {"the far quad alone", 48, {0, 0, 255, 255}},
    {"no quad", 60, {0, 0, 0, 255}},
};

// Clears the bound target and draws both quads under the default depth test, with culling off.
void DrawDepthQuads(GfxDeviceVK& device, GraphicsProgramVK& program)
{
    GfxRasterState bothFaces;
    bothFaces.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(bothFaces));
    device.SetDepthState(device.CreateDepthState(GfxDepthState()));
    ShaderStagePrograms programs;
    programs.programs[0] = &program;
    device.SetShadersThreadable(programs, PreparedShaderValues());
    device.SetViewport(RectInt(0, 0, 64, 64));
    device.Clear(kClearEverything, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    device.DrawNullGeometry(0, 12, 1);
}

void ExpectDepthQuadsRow(GfxDeviceVK& device)
{
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(device.ReadbackImage(0, 0, 64, 64, pixels.data(), GetGraphicsFormatDesc(kFormatR8G8B8A8_UNorm).textureFormat));
    for (const DepthQuadsPixel& pixel : kDepthQuadsPixels)
    {
        const size_t at = (size_t(32) * 64 + size_t(pixel.x)) * 4;
        EXPECT_EQ(std::vector<int>(pixels.begin() + at, pixels.begin() + at + 4), pixel.color) << pixel.where;
    }
}

// A clear and two overlapping quads drawn nearer first: the depth buffer of each kind of target
// keeps the nearer one where they overlap and lets the farther one through where it is alone.
TEST_F(VulkanCoreDeviceTest, TheFartherOfTwoOverlappingQuadsShowsWhereItIsAloneInEveryKindOfTarget)
{
    MakeDevice();
    ASSERT_TRUE(MakeSwapChain());
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "DepthQuads.vert", "VertexColor.frag");
    ASSERT_NE(program, nullptr);
    const struct
    {
        const char* name;
        bool texture;
        TextureID depthTexture;
        int32_t depthFormat;
    } targets[] = {
        {"the back buffer", false, 0, 0},
        {"a render texture with a 16-bit depth buffer", true, 0, 1},
        {"a render texture with a depth and stencil buffer", true, 0, 2},
        {"a render texture with a depth texture", true, 42, 2},
    };
    for (const auto& target : targets)
    {
        SCOPED_TRACE(target.name);
        m_Device->BeginFrame();
        RenderSurface* color = nullptr;
        RenderSurface* depth = nullptr;
        const TextureID colorTexture = target.texture ? m_Device->CreateTextureID() : TextureID(0);
        if (target.texture)
        {
            color = m_Device->CreateRenderColorSurface(colorTexture, 64, 64, 1, 1, 2, 0, 0);
            depth = m_Device->CreateRenderDepthSurface(target.depthTexture, 64, 64, 1, 2, target.depthFormat, 0);
            ASSERT_NE(color, nullptr);
            ASSERT_NE(depth, nullptr);
            RenderTargetSetup setup;
            setup.color[0] = color;
            setup.colorCount = 1;
            setup.depth = depth;
            m_Device->SetRenderTargets(setup);
        }
        else
            BindBackBuffer();
        DrawDepthQuads(*m_Device, *program);
        ExpectDepthQuadsRow(*m_Device);
        BindBackBuffer();
        m_Device->EndFrame();
        m_Device->PresentFrame();
        m_Device->FinishRendering();
        if (color != nullptr)
            m_Device->DestroyRenderSurface(color);
        if (depth != nullptr)
            m_Device->DestroyRenderSurface(depth);
        if (colorTexture != 0)
            m_Device->DeleteTexture(colorTexture);
        if (target.depthTexture != 0)
            m_Device->DeleteTexture(target.depthTexture);
    }
    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    m_Device->FinishRendering();
}

// A script's camera rendered on demand between two frames of the loop: after a present and before
// the next frame's first clear or draw the device still reports it can render, and a frame begun
// for the render draws into the camera's texture, which reads back at once.
TEST_F(VulkanCoreDeviceTest, ARenderOnDemandBetweenPresentsDrawsIntoItsTextureAndReadsBack)
{
    SetVulkanProcessorCountQuery(&EightProcessors);
    for (const bool graphicsJobs : {false, true})
    {
        SCOPED_TRACE(graphicsJobs ? "with graphics jobs" : "without graphics jobs");
        MakeDevice(graphicsJobs);
        ASSERT_TRUE(MakeSwapChain());
        std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "DepthQuads.vert", "VertexColor.frag");
        ASSERT_NE(program, nullptr);
        m_Device->BeginFrame();
        BindBackBuffer();
        m_Device->Clear(kClearEverything, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
        m_Device->EndFrame();
        m_Device->PresentFrame();

        EXPECT_TRUE(m_Device->IsValidState()) << "between frames nothing is lost";
        const TextureID colorTexture = m_Device->CreateTextureID();
        RenderSurface* color = m_Device->CreateRenderColorSurface(colorTexture, 64, 64, 1, 1, 2, 0, 0);
        RenderSurface* depth = m_Device->CreateRenderDepthSurface(0, 64, 64, 1, 2, 2, 0);
        ASSERT_NE(color, nullptr);
        ASSERT_NE(depth, nullptr);
        m_Device->BeginFrame();
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        m_Device->SetRenderTargets(setup);
        DrawDepthQuads(*m_Device, *program);
        m_Device->EndFrame();
        m_Device->SetRenderTargets(setup);
        ExpectDepthQuadsRow(*m_Device);

        BindBackBuffer();
        m_Device->PresentFrame();
        m_Device->FinishRendering();
        m_Device->DestroyRenderSurface(color);
        m_Device->DestroyRenderSurface(depth);
        m_Device->DeleteTexture(colorTexture);
        ShaderStagePrograms none;
        m_Device->SetShadersThreadable(none, PreparedShaderValues());
        program.reset();
        DestroyDevice();
    }
}
} // namespace

namespace
{
// A resize keeps the window and the rest of the description: a size other than the surface's
// renders into intermediate images of that size; the surface's own size needs none.
TEST_F(VulkanCoreDeviceTest, AResizeRebuildsTheSwapChainAtTheNewSize)
{
    MakeDevice();
    ResizeSwapChain(32, 32);
    EXPECT_FALSE(m_Device->GetSwapChain()->HasSwapChain()) << "nothing to resize before the first swap chain";
    ASSERT_TRUE(MakeSwapChain());
    EXPECT_FALSE(m_Device->GetSwapChain()->UsesIntermediateImages());
    ClearAndPresent();
    const struct
    {
        int width, height;
        bool intermediate;
    } sizes[] = {{32, 24, true}, {64, 64, false}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.width);
        ResizeSwapChain(size.width, size.height);
        const VkExtent2D extent = m_Device->GetSwapChain()->GetExtent();
        EXPECT_EQ(int(extent.width), size.width);
        EXPECT_EQ(int(extent.height), size.height);
        EXPECT_EQ(m_Device->GetSwapChain()->UsesIntermediateImages(), size.intermediate);
        EXPECT_EQ(m_Device->GetBackBufferColor()->m_Width, size.width);
        EXPECT_EQ(m_Device->GetBackBufferDepth()->m_Height, size.height);
        ClearAndPresent();
    }
    m_Device->FinishRendering();
}
} // namespace

namespace
{
int LinearColorSpace()
{
    return 1;
}

int GammaColorSpace()
{
    return 0;
}

// The swap chain's format follows the active colour space: lavapipe offers B8G8R8A8_SRGB (50)
// and B8G8R8A8_UNORM (44).
TEST_F(VulkanCoreDeviceTest, TheSwapChainFormatFollowsTheActiveColorSpace)
{
    MakeDevice();
    const struct
    {
        ActiveColorSpaceHook colorSpace;
        VkFormat format;
    } cases[] = {{&GammaColorSpace, VK_FORMAT_B8G8R8A8_UNORM}, {&LinearColorSpace, VK_FORMAT_B8G8R8A8_SRGB}};
    for (const auto& c : cases)
    {
        SetActiveColorSpaceHook(c.colorSpace);
        ASSERT_TRUE(MakeSwapChain());
        EXPECT_EQ(m_Device->GetSwapChain()->GetFormat(), c.format);
        ClearAndPresent();
    }
    SetActiveColorSpaceHook(nullptr);
    m_Device->FinishRendering();
}

// FinishRendering inside frames that present, before and right after each present, with an
// upload each time: every fence it leaves has completed and nothing released stays queued, while
// the frames keep their own order (the acquire semaphore waited on once, command buffers reset
// only once their frame ran: the layer would report either).
TEST_F(VulkanCoreDeviceTest, FinishRenderingBetweenPresentsCompletesEverythingSubmittedAndKeepsTheFrames)
{
    constexpr TextureID kTexture = 9;
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (const bool graphicsJobs : {false, true})
    {
        SCOPED_TRACE(graphicsJobs);
        MakeDevice(graphicsJobs);
        ASSERT_TRUE(MakeSwapChain());
        for (int frame = 0; frame < 6; ++frame)
        {
            SCOPED_TRACE(frame);
            // Twice in the frame: the second upload replaces an image the first one made and
            // that frame has not been presented yet.
            for (int upload = 0; upload < 2; ++upload)
            {
                for (size_t i = 0; i < texels.size(); ++i)
                    texels[i] = uint8_t(i + frame * 2 + upload);
                m_Device->Clear(kClearEverything, ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f), 1.0f, 0);
                m_Device->UploadTexture2D(kTexture, 2, texels.data(), texels.size(), 16, 16, kFormatR8G8B8A8_UNorm, 1, 0, 0);
                m_Device->FinishRendering();
                EXPECT_EQ(VKFence::GetInFlightCount(), 0);
                EXPECT_EQ(VKFence::GetCompletedCount() + 1, m_Device->GetFenceValue());
                EXPECT_EQ(m_Device->GetReleaseQueue()->GetQueuedCount(), 0u);
                EXPECT_GE(m_Device->GetImageIndex(), 0);
            }

            ClearAndPresent();
            const uint64_t completed = VKFence::GetCompletedCount();
            for (const auto& retired : m_Device->GetPrimaryCommandBuffers().GetRetired())
                EXPECT_GT(retired.fenceValue, completed) << "a retired entry whose fence completed stayed retired";
            if (frame % 2 == 1)
            {
                // Right after the present: the next image is acquired first.
                m_Device->FinishRendering();
                EXPECT_EQ(VKFence::GetInFlightCount(), 0);
                EXPECT_GE(m_Device->GetImageIndex(), 0);
            }
        }
        m_Device->DeleteTexture(kTexture);
        m_Device->FinishRendering();
        DestroyDevice();
    }
}
} // namespace
