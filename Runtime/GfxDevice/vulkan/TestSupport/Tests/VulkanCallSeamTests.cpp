// The function-table seam of the device tests and benchmarks: call counting over the whole table,
// the vkCmd* no-ops and the out-of-date answer at acquire, on lavapipe with validation on.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanCallSeam.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"

namespace
{
class VulkanCallSeamTest : public VulkanValidationTest
{
protected:
    void SetUp() override
    {
        VulkanValidationTest::SetUp();
        VkCommandPoolCreateInfo pool = {};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool.queueFamilyIndex = Context().queueFamilyIndex;
        ASSERT_EQ(vkCreateCommandPool(Device(), &pool, nullptr, &m_Pool), VK_SUCCESS);
        VkCommandBufferAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = m_Pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        ASSERT_EQ(vkAllocateCommandBuffers(Device(), &allocate, &m_Commands), VK_SUCCESS);
    }
    void TearDown() override
    {
        if (m_Pool != VK_NULL_HANDLE)
            vkDestroyCommandPool(Device(), m_Pool, nullptr);
        VulkanValidationTest::TearDown();
    }

    // Records `viewports` viewport commands and one fill of a buffer that does not exist; the
    // driver would be handed that fill only if the no-ops were not in place.
    void Record(int viewports, bool invalidFill)
    {
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        ASSERT_EQ(vkBeginCommandBuffer(m_Commands, &begin), VK_SUCCESS);
        const VkViewport viewport = {0, 0, 16, 16, 0, 1};
        for (int i = 0; i < viewports; ++i)
            vkCmdSetViewport(m_Commands, 0, 1, &viewport);
        if (invalidFill)
            vkCmdFillBuffer(m_Commands, VK_NULL_HANDLE, 3, 5, 0);
        ASSERT_EQ(vkEndCommandBuffer(m_Commands), VK_SUCCESS);
    }

    VkCommandPool m_Pool = VK_NULL_HANDLE;
    VkCommandBuffer m_Commands = VK_NULL_HANDLE;
};

TEST_F(VulkanCallSeamTest, TheCounterCountsEveryEntryByNameAndRestoresTheTable)
{
    const PFN_vkCmdSetViewport setViewport = vkCmdSetViewport;
    const PFN_vkBeginCommandBuffer beginCommands = vkBeginCommandBuffer;
    {
        ScopedVulkanCallCounter counter;
        EXPECT_NE(vkCmdSetViewport, setViewport);
        Record(3, false);
        EXPECT_EQ(counter.Calls("vkCmdSetViewport"), 3);
        EXPECT_EQ(counter.Calls("vkBeginCommandBuffer"), 1);
        EXPECT_EQ(counter.Calls("vkEndCommandBuffer"), 1);
        EXPECT_EQ(counter.Calls("vkCmdDraw"), 0);
        EXPECT_EQ(counter.Calls("vkNoSuchCommand"), 0);
        EXPECT_EQ(counter.CommandCalls(), 3);
        EXPECT_EQ(counter.TotalCalls(), 5);
    }
    EXPECT_EQ(vkCmdSetViewport, setViewport);
    EXPECT_EQ(vkBeginCommandBuffer, beginCommands);
}

TEST_F(VulkanCallSeamTest, NoOpsKeepRecordingCommandsFromTheDriverAndTheCounterStillSeesThem)
{
    const PFN_vkCmdFillBuffer fill = vkCmdFillBuffer;
    {
        ScopedVulkanCommandNoOps noOps;
        ScopedVulkanCallCounter counter;
        // A fill of no buffer at a misaligned offset: the layer would report it had it arrived.
        Record(2, true);
        EXPECT_EQ(counter.Calls("vkCmdFillBuffer"), 1);
        EXPECT_EQ(counter.CommandCalls(), 3);
        // Everything but recording still reaches the driver.
        EXPECT_EQ(counter.Calls("vkBeginCommandBuffer"), 1);
    }
    EXPECT_EQ(vkCmdFillBuffer, fill);
    EXPECT_EQ(VulkanValidationMessages::Count(), 0) << VulkanValidationMessages::Texts();
}

// Stands in for the driver's acquire: always the image 5.
VkResult VKAPI_CALL AcquireImageFive(VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore, VkFence, uint32_t* index)
{
    *index = 5;
    return VK_SUCCESS;
}

TEST(VulkanCallSeam, OutOfDateIsAnsweredAtTheChosenAcquireOnlyAsOftenAsAsked)
{
    const PFN_vkAcquireNextImageKHR saved = vkAcquireNextImageKHR;
    vkAcquireNextImageKHR = &AcquireImageFive;
    const struct
    {
        int atCall;
        int count;
        VkResult expected[4];
    } cases[] = {
        {0, 1, {VK_ERROR_OUT_OF_DATE_KHR, VK_SUCCESS, VK_SUCCESS, VK_SUCCESS}},
        {2, 1, {VK_SUCCESS, VK_SUCCESS, VK_ERROR_OUT_OF_DATE_KHR, VK_SUCCESS}},
        {1, 2, {VK_SUCCESS, VK_ERROR_OUT_OF_DATE_KHR, VK_ERROR_OUT_OF_DATE_KHR, VK_SUCCESS}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "at " << c.atCall << ", " << c.count << " times");
        ScopedOutOfDateAtAcquire outOfDate(c.atCall, c.count);
        for (const VkResult expected : c.expected)
        {
            uint32_t index = 99;
            EXPECT_EQ(vkAcquireNextImageKHR(VK_NULL_HANDLE, VK_NULL_HANDLE, 0, VK_NULL_HANDLE, VK_NULL_HANDLE, &index), expected);
            // An answered acquire names no image.
            EXPECT_EQ(index, expected == VK_SUCCESS ? 5u : 99u);
        }
        EXPECT_EQ(ScopedOutOfDateAtAcquire::Calls(), 4);
    }
    EXPECT_EQ(vkAcquireNextImageKHR, &AcquireImageFive);
    vkAcquireNextImageKHR = saved;
}

TEST(VulkanCallSeam, EntriesTheTableLacksStayNull)
{
    const PFN_vkCmdDraw draw = vkCmdDraw;
    vkCmdDraw = nullptr;
    {
        ScopedVulkanCommandNoOps noOps;
        ScopedVulkanCallCounter counter;
        EXPECT_EQ(vkCmdDraw, nullptr);
    }
    EXPECT_EQ(vkCmdDraw, nullptr);
    vkCmdDraw = draw;
}
} // namespace
