/*
 * Keeps a fixed pool of Vulkan fences and counts how many have finished, so a fence's number can
 * be compared with that count. Acquire moves a fence from the free list to the back of the
 * in-flight list; Update moves it back once it has signalled and adds one to the count. Acquire
 * needs a free fence, so Update has to run between acquisitions. The lists and counters are shared
 * by all the functions without a lock.
 */
#include "Runtime/GfxDevice/vulkan/VKFence.h"

#include <cstdint>

#include "Runtime/GfxDevice/vulkan/VKResultNames.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
const char kFenceUnit[] = "Runtime/GfxDevice/vulkan/VKFence";

int g_PoolSize = 0;
uint64_t g_CompletedCount = 0;
// Oldest first.
dynamic_array<VkFence> g_InFlight(kMemDynamicArray);
dynamic_array<VkFence> g_Free(kMemDynamicArray);
} // namespace

namespace VKFence
{
uint64_t Initialize(VkDevice device, int count)
{
    g_PoolSize = count;
    g_CompletedCount = 0;
    g_InFlight.reserve(static_cast<size_t>(count));
    g_Free.reserve(static_cast<size_t>(count));
    VkFenceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    for (int i = 0; i < count; ++i)
    {
        VkFence fence = VK_NULL_HANDLE;
        vkCreateFence(device, &info, nullptr, &fence);
        g_Free.push_back(fence);
    }
    return g_CompletedCount + 1;
}

VkFence Acquire(VkDevice device, uint64_t* nextFenceValue)
{
    const VkFence fence = g_Free[0];
    // The last entry fills the hole, since free fences have no order to keep.
    g_Free[0] = g_Free.back();
    g_Free.pop_back();
    vkResetFences(device, 1, &fence);
    g_InFlight.push_back(fence);
    ++*nextFenceValue;
    return fence;
}

void Update(VkDevice device, uint64_t)
{
    size_t finished = 0;
    // With 3 of 3 fences in flight this waits for the oldest without a time limit, so one is free
    // afterwards; with 2 of 3 nothing blocks.
    if (!g_InFlight.empty() && g_InFlight.size() >= static_cast<size_t>(g_PoolSize))
    {
        const VkResult waited = vkWaitForFences(device, 1, &g_InFlight[0], VK_TRUE, UINT64_MAX);
        if (waited != VK_SUCCESS)
            ReportVkError(waited, kFenceUnit, __LINE__);
        finished = 1;
    }
    // Polls in order of age and stops at the first unsignalled fence, so the count grows by an
    // unbroken run.
    while (finished < g_InFlight.size())
    {
        if (vkWaitForFences(device, 1, &g_InFlight[finished], VK_TRUE, 0) == VK_TIMEOUT)
            break;
        ++finished;
    }
    if (finished == 0)
        return;
    for (size_t i = 0; i < finished; ++i)
        g_Free.push_back(g_InFlight[i]);
    const size_t remaining = g_InFlight.size() - finished;
    for (size_t i = 0; i < remaining; ++i)
        g_InFlight[i] = g_InFlight[finished + i];
    g_InFlight.resize_uninitialized(remaining);
    g_CompletedCount += finished;
}

uint64_t GetCompletedCount()
{
    return g_CompletedCount;
}

void Shutdown(VkDevice device)
{
    if (!g_InFlight.empty())
        vkWaitForFences(device, static_cast<uint32_t>(g_InFlight.size()), g_InFlight.data(), VK_TRUE, UINT64_MAX);
    g_CompletedCount += static_cast<uint64_t>(g_PoolSize);
    for (VkFence fence : g_InFlight)
        vkDestroyFence(device, fence, nullptr);
    for (VkFence fence : g_Free)
        vkDestroyFence(device, fence, nullptr);
    g_InFlight = dynamic_array<VkFence>(kMemDynamicArray);
    g_Free = dynamic_array<VkFence>(kMemDynamicArray);
    g_PoolSize = 0;
}

int GetInFlightCount()
{
    return static_cast<int>(g_InFlight.size());
}

int GetFreeCount()
{
    return static_cast<int>(g_Free.size());
}
} // namespace VKFence
