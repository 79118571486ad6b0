/*
 * Records two fills of the same buffer range into one command buffer and expects the validation
 * layer to answer with exactly one message, a write-after-write hazard. The command buffer is
 * never submitted, so the hazard has to be found while recording. Message count and texts are
 * static state in VulkanValidationMessages, which is why the provoked message is cleared before
 * the test ends.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"

namespace
{
class VulkanSynchronisationValidationTest : public VulkanValidationTest
{
};
} // namespace

// Two transfer writes of one range with no barrier between them are a hazard only the layer's
// synchronisation validation sees; every driver-backed test depends on it being on.
TEST_F(VulkanSynchronisationValidationTest, AnUnguardedWriteAfterWriteIsReported)
{
    const VkDevice device = Device();
    VkBufferCreateInfo bufferInfo = {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = 256;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateBuffer(device, &bufferInfo, nullptr, &buffer), VK_SUCCESS);
    VkMemoryRequirements requirements = {};
    vkGetBufferMemoryRequirements(device, buffer, &requirements);
    VkMemoryAllocateInfo allocateInfo = {};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = requirements.size;
    // Counting trailing zeros picks the lowest memory type the buffer allows: bits 0b1100 give
    // type 2. Any allowed type will do, because the memory is never mapped.
    allocateInfo.memoryTypeIndex = static_cast<uint32_t>(__builtin_ctz(requirements.memoryTypeBits));
    VkDeviceMemory memory = VK_NULL_HANDLE;
    ASSERT_EQ(vkAllocateMemory(device, &allocateInfo, nullptr, &memory), VK_SUCCESS);
    ASSERT_EQ(vkBindBufferMemory(device, buffer, memory, 0), VK_SUCCESS);

    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = Context().queueFamilyIndex;
    VkCommandPool pool = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateCommandPool(device, &poolInfo, nullptr, &pool), VK_SUCCESS);
    VkCommandBufferAllocateInfo commandInfo = {};
    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandInfo.commandPool = pool;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandInfo.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    ASSERT_EQ(vkAllocateCommandBuffers(device, &commandInfo, &commands), VK_SUCCESS);
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    ASSERT_EQ(vkBeginCommandBuffer(commands, &begin), VK_SUCCESS);
    vkCmdFillBuffer(commands, buffer, 0, 256, 1);
    // The first fill alone must be silent, which ties the message counted below to the second
    // fill.
    EXPECT_EQ(VulkanValidationMessages::Count(), 0) << VulkanValidationMessages::Texts();
    vkCmdFillBuffer(commands, buffer, 0, 256, 2);
    EXPECT_EQ(vkEndCommandBuffer(commands), VK_SUCCESS);

    EXPECT_EQ(VulkanValidationMessages::Count(), 1);
    EXPECT_NE(VulkanValidationMessages::Texts().find("SYNC-HAZARD-WRITE-AFTER-WRITE"), std::string::npos)
        << VulkanValidationMessages::Texts();
    // The message was provoked on purpose, so it is taken out of the shared count before anything
    // else reads it.
    VulkanValidationMessages::Clear();

    // Destroying the pool also frees its command buffer, whose recorded commands refer to the
    // buffer destroyed next.
    vkDestroyCommandPool(device, pool, nullptr);
    vkDestroyBuffer(device, buffer, nullptr);
    vkFreeMemory(device, memory, nullptr);
}
