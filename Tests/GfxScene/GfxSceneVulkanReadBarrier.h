#pragma once
// The barrier between a copy into a read-back buffer and the host's map of it, shared by the
// harness's reference draw and its device image reader (each records it through its own table).
#include <vulkan/vulkan_core.h>

inline VkBufferMemoryBarrier SceneHostReadBarrier(VkBuffer buffer)
{
    VkBufferMemoryBarrier toHost = {};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = buffer;
    toHost.size = VK_WHOLE_SIZE;
    return toHost;
}
