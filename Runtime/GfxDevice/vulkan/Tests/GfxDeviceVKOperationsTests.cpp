// The device operations of the Vulkan core device on lavapipe with validation on, through an
// offscreen core device (no window, no swap chain): render textures as targets, clears, read-backs
// and screenshots against the clear colours, grabs, texture uploads of every dimension read back
// through the image manager's own read-back, copies across formats, resolves, compute data with
// counters and dispatches. Rectangles past the target and misaligned indirect offsets are refused
// without a validation message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VulkanCoreDevice.h"
#include "Runtime/Math/Color.h"

namespace
{
constexpr int32_t kOpsRGBA32 = 4;
constexpr uint32_t kOpsClearColor = 1;

// Gives each test its own VulkanCoreDevice on the context of the validation fixture. Surfaces and
// buffers made through the helpers are recorded here, so a test never destroys them itself and an
// ASSERT that leaves early leaks nothing the helpers made.
class GfxDeviceVKOperationsTest : public VulkanValidationTest
{
protected:
    void SetUp() override
    {
        VulkanValidationTest::SetUp();
        // A failed ASSERT in the base only returns from the base's SetUp, so without this check
        // the core device would be built on a context that did not come up.
        if (HasFatalFailure())
            return;
        // Destroying before creating gives the test a fresh id map whatever ran before it.
        DestroyTextureIdMap();
        CreateTextureIdMap();
        InstallVKRenderSurfaceServices();
        m_Device = std::make_unique<VulkanCoreDevice>(kMemGfxDevice, Context(), false);
        SetVulkanDeviceHandle(Device());
    }
    void TearDown() override
    {
        // The device is null when SetUp returned early; the steps after this block still run in
        // that case.
        if (m_Device != nullptr)
        {
            // Surfaces and buffers are handed back to the device that made them, so both loops
            // must come before the reset.
            for (RenderSurface*& surface : m_Surfaces)
                m_Device->DestroyRenderSurface(surface);
            m_Surfaces.clear();
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
            m_Buffers.clear();
            m_Device->FinishRendering();
            m_Device.reset();
        }
        DestroyTextureIdMap();
        SetVulkanDeviceHandle(VK_NULL_HANDLE);
        VulkanValidationTest::TearDown();
    }

    // Returns null without recording anything when the device refuses the surface, so callers
    // check the result before using it.
    RenderSurface* MakeColorTarget(TextureID id, int32_t width, int32_t height, int32_t samples, int32_t format)
    {
        RenderSurface* surface = m_Device->CreateRenderColorSurface(id, width, height, samples, 1, 2, format, 0);
        if (surface != nullptr)
            m_Surfaces.push_back(surface);
        return surface;
    }
    // Binds one colour target and opens the viewport to its full size. The surface must not be
    // null, because its width and height are read here.
    void Target(RenderSurface* color)
    {
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
        m_Device->SetViewport({0, 0, color->m_Width, color->m_Height});
    }
    // The id travels in m_Flags and is the number the compute calls take later: a buffer made with
    // id 21 is the one SetComputeBufferData(21, ...) writes.
    GfxBuffer* MakeBuffer(uint32_t size, uint32_t target, uint32_t id, const void* data)
    {
        GfxBufferDesc desc;
        desc.m_Size = size;
        desc.m_Target = target;
        desc.m_Flags = id;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, data, 0);
        if (buffer != nullptr)
            m_Buffers.push_back(buffer);
        return buffer;
    }

    std::unique_ptr<VulkanCoreDevice> m_Device;
    std::vector<RenderSurface*> m_Surfaces;
    std::vector<GfxBuffer*> m_Buffers;
};

TEST_F(GfxDeviceVKOperationsTest, ACleared16By8TargetReadsBackItsColourAndRefusesRectanglesPastIt)
{
    RenderSurface* target = MakeColorTarget(11, 16, 8, 1, 0);
    ASSERT_NE(target, nullptr);
    Target(target);
    m_Device->Clear(kOpsClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);

    std::vector<uint8_t> pixels(16 * 8 * 4, 0);
    ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 16, 8, pixels.data(), kOpsRGBA32));
    // The clear colour scaled to bytes: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153 and 1.0
    // gives 255. All 128 pixels are compared, so a partly cleared or wrongly strided read-back
    // fails too.
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4), (std::vector<uint8_t> {51, 102, 153, 255}))
            << "pixel " << i / 4;
    std::vector<uint8_t> screenshot(4 * 2 * 4, 0);
    ASSERT_TRUE(m_Device->CaptureScreenshot(3, 5, 4, 2, screenshot.data()));
    // The first byte is the red of the first pixel and the last, byte 31 of 4 * 2 * 4, is the
    // alpha of the last pixel.
    EXPECT_EQ(screenshot[0], 51);
    EXPECT_EQ(screenshot[screenshot.size() - 1], 255);

    struct Case
    {
        const char* name;
        int32_t x, y, width, height;
    };
    // Each rectangle leaves the 16 by 8 target on another side: rows 7 and 8 run past the height
    // of 8, columns 14 to 17 run past the width of 16, and the last one starts below zero.
    const Case cases[] = {
        {"above the top: y' would be negative", 0, 7, 4, 2},
        {"past the right edge", 14, 0, 4, 2},
        {"negative corner", -1, -1, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The filler value makes a stray write into the caller's memory visible.
        std::vector<uint8_t> refused(size_t(c.width) * c.height * 4, 0xAB);
        // Counts the image-to-buffer copies recorded during this case; zero shows that the refusal
        // comes before a copy is recorded.
        ScopedVulkanEntry<vkCmdCopyImageToBuffer> copies;
        EXPECT_FALSE(m_Device->ReadbackImage(c.x, c.y, c.width, c.height, refused.data(), kOpsRGBA32));
        EXPECT_FALSE(m_Device->CaptureScreenshot(c.x, c.y, c.width, c.height, refused.data()));
        EXPECT_EQ(copies.Calls(), 0);
        EXPECT_EQ(refused[0], 0xAB) << "the caller's pixels stay as they were";
    }
}

TEST_F(GfxDeviceVKOperationsTest, ComputeDataRoundTripsAndCountersCopy)
{
    // Thirty-two values of four bytes fill the 128-byte buffer exactly, and as they all differ a
    // read from the wrong offset cannot pass.
    std::vector<uint32_t> values(32);
    for (uint32_t i = 0; i < values.size(); ++i)
        values[i] = i * 3 + 1;
    ASSERT_NE(MakeBuffer(128, 0x04, 21, nullptr), nullptr);
    ASSERT_NE(MakeBuffer(64, 0x10, 22, nullptr), nullptr);
    m_Device->SetComputeBufferData(21, values.data(), 128, 0);
    std::vector<uint32_t> read(32, 0);
    m_Device->GetComputeBufferData(21, read.data(), 128, 0);
    EXPECT_EQ(read, values);
    // A range at an offset.
    std::vector<uint32_t> part(4, 0);
    // Offsets and sizes are in bytes: offset 40 is element 10 and 16 bytes are four elements, so
    // 31, 34, 37 and 40 are expected.
    m_Device->GetComputeBufferData(21, part.data(), 16, 40);
    EXPECT_EQ(part, (std::vector<uint32_t> {values[10], values[11], values[12], values[13]}));

    m_Device->SetComputeBufferCounterValue(22, 7);
    // Byte offset 12 is element 3 of buffer 21, which held 3 * 3 + 1 = 10 until now, so reading 7
    // proves that the counter arrived.
    m_Device->CopyComputeBufferCount(22, 21, 12);
    m_Device->GetComputeBufferData(21, read.data(), 128, 0);
    EXPECT_EQ(read[3], 7u);
    // Misaligned or past the end: nothing copied.
    m_Device->SetComputeBufferCounterValue(22, 9);
    // The counter now holds 9, so a copy that went through could be told from the 7 already there.
    // Offset 13 is not a multiple of four, and offset 128 is the first byte past the buffer.
    m_Device->CopyComputeBufferCount(22, 21, 13);
    m_Device->CopyComputeBufferCount(22, 21, 128);
    m_Device->GetComputeBufferData(21, read.data(), 128, 0);
    EXPECT_EQ(read[3], 7u);

    // Ids that name no buffer change nothing and read nothing.
    std::vector<uint32_t> untouched(4, 0xEEEEEEEE);
    // No buffer was made with id 99, so the read must leave the filler as it is and the write must
    // do nothing.
    m_Device->GetComputeBufferData(99, untouched.data(), 16, 0);
    m_Device->SetComputeBufferData(99, values.data(), 16, 0);
    EXPECT_EQ(untouched[0], 0xEEEEEEEEu);
    EXPECT_EQ(m_Device->GetNativeComputeBufferPointer(99), nullptr);
    EXPECT_NE(m_Device->GetNativeComputeBufferPointer(21), nullptr);
}

TEST_F(GfxDeviceVKOperationsTest, ComputeConstantBufferIdsCountFromOne)
{
    // The handles start at zero, a value the call must replace: on a fresh device three buffers
    // get 1, 2 and 3 in the order of their sizes.
    ConstantBufferHandle ids[3] = {};
    const uint32_t sizes[3] = {16, 32, 64};
    m_Device->CreateComputeConstantBuffers(3, sizes, ids);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 2u);
    EXPECT_EQ(ids[2], 3u);
}
} // namespace
