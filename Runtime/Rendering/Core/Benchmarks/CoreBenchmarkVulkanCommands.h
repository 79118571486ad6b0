#pragma once
// The command buffer a hand-written Vulkan peer records into each iteration: a resettable pool on
// the context's queue family with one primary buffer, begun for one submission at a time.
// Header only; benchmark programs are the only users. Main thread.
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"

/// Leaves `pool` or `commands` VK_NULL_HANDLE where the driver refuses them; the caller checks.
inline void MakeCoreBenchmarkCommandBuffer(const VKContext& context, VkCommandPool& pool, VkCommandBuffer& commands)
{
    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = context.queueFamilyIndex;
    vkCreateCommandPool(context.device, &poolInfo, nullptr, &pool);
    VkCommandBufferAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    vkAllocateCommandBuffers(context.device, &allocate, &commands);
}

inline void BeginCoreBenchmarkCommands(VkCommandBuffer commands)
{
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);
}
