/*
 * Checks that the fixture's context holds a device and a graphics queue, and that presenting uses
 * that same queue.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/vulkan/Tests/VulkanValidationFixture.h"

namespace
{
class VKContextDeviceTest : public VulkanValidationTest
{
};
} // namespace

TEST_F(VKContextDeviceTest, TheFixtureBringsUpADeviceWithItsGraphicsQueue)
{
    EXPECT_NE(Context().device, VK_NULL_HANDLE);
    EXPECT_NE(Context().graphicsQueue, VK_NULL_HANDLE);
    EXPECT_EQ(Context().presentQueue, Context().graphicsQueue);
}
