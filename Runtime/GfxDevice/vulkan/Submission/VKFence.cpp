/*
 * Hands out fences for queue submissions and turns their completion into one growing number.
 * Acquire moves a fence from the free list to the end of the flight list; Update moves finished
 * ones back and adds their number to the counter. The flight list keeps the order of acquisition
 * and is retired from its front, so between Initialize and Shutdown a counter of N means that the
 * submissions with values 1 to N are done.
 */
#include "Runtime/GfxDevice/vulkan/Submission/VKFence.h"

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
const char kFenceUnit[] = "Runtime/GfxDevice/vulkan/Submission/VKFence";

int g_FencePoolSize = 0;
// Written by the device thread only; job and submission threads read it without a lock. It only
// grows, and a reader that sees an older value merely keeps a resource a frame longer.
std::atomic<uint64_t> g_CompletedFenceCount{0};
// Oldest first.
dynamic_array<VkFence> g_FencesInFlight(kMemDynamicArray);
dynamic_array<VkFence> g_FreeFences(kMemDynamicArray);
} // namespace

namespace VKFence
{
uint64_t Initialize(VkDevice device, int count)
{
    g_FencePoolSize = count;
    g_CompletedFenceCount.store(0, std::memory_order_relaxed);
    g_FencesInFlight.reserve(static_cast<size_t>(count));
    g_FreeFences.reserve(static_cast<size_t>(count));
    VkFenceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    for (int i = 0; i < count; ++i)
    {
        VkFence fence = VK_NULL_HANDLE;
        vkCreateFence(device, &info, nullptr, &fence);
        g_FreeFences.push_back(fence);
    }
    // Values start at 1, so a stamp of 0 counts as completed from the start.
    return g_CompletedFenceCount.load(std::memory_order_relaxed) + 1;
}

VkFence Acquire(VkDevice device, uint64_t* nextFenceValue)
{
    // The calling order leaves a free fence; a caller that skipped its Update gets one by the
    // same wait Update would have made, instead of reading past the list.
    if (g_FreeFences.empty())
        Update(device, *nextFenceValue);
    if (g_FreeFences.empty())
        return VK_NULL_HANDLE;
    const VkFence fence = g_FreeFences[0];
    g_FreeFences[0] = g_FreeFences.back();
    g_FreeFences.pop_back();
    // A retired fence comes back signalled, and vkQueueSubmit needs an unsignalled one.
    vkResetFences(device, 1, &fence);
    g_FencesInFlight.push_back(fence);
    ++*nextFenceValue;
    return fence;
}

void Update(VkDevice device, uint64_t)
{
    size_t finished = 0;
    // The emptiness test matters for a pool size of 0, where 0 >= 0 would lead to reading element
    // 0 of an empty list.
    if (!g_FencesInFlight.empty() && g_FencesInFlight.size() >= static_cast<size_t>(g_FencePoolSize))
    {
        const VkResult waited = vkWaitForFences(device, 1, &g_FencesInFlight[0], VK_TRUE, UINT64_MAX);
        if (waited != VK_SUCCESS)
            ReportVkError(waited, kFenceUnit, __LINE__);
        finished = 1;
    }
    // Polls without blocking and stops at the first unfinished fence. With A, B and C filling a
    // pool of 3, the wait above covers A; if B is signalled and C is not, `finished` ends at 2, C
    // moves to index 0 and the counter grows by 2.
    while (finished < g_FencesInFlight.size())
    {
        if (vkWaitForFences(device, 1, &g_FencesInFlight[finished], VK_TRUE, 0) == VK_TIMEOUT)
            break;
        ++finished;
    }
    if (finished == 0)
        return;
    for (size_t i = 0; i < finished; ++i)
        g_FreeFences.push_back(g_FencesInFlight[i]);
    const size_t remaining = g_FencesInFlight.size() - finished;
    for (size_t i = 0; i < remaining; ++i)
        g_FencesInFlight[i] = g_FencesInFlight[finished + i];
    g_FencesInFlight.resize_uninitialized(remaining);
    g_CompletedFenceCount.fetch_add(finished, std::memory_order_relaxed);
}

uint64_t GetCompletedCount()
{
    return g_CompletedFenceCount.load(std::memory_order_relaxed);
}

void Shutdown(VkDevice device)
{
    if (!g_FencesInFlight.empty())
        vkWaitForFences(device, static_cast<uint32_t>(g_FencesInFlight.size()), g_FencesInFlight.data(), VK_TRUE, UINT64_MAX);
    // The pool size is never below the number in flight, so the counter reaches the last value
    // handed out: 5 completed, 2 in flight and a pool of 3 give 8, past value 7.
    g_CompletedFenceCount.fetch_add(static_cast<uint64_t>(g_FencePoolSize), std::memory_order_relaxed);
    for (VkFence fence : g_FencesInFlight)
        vkDestroyFence(device, fence, nullptr);
    for (VkFence fence : g_FreeFences)
        vkDestroyFence(device, fence, nullptr);
    g_FencesInFlight = dynamic_array<VkFence>(kMemDynamicArray);
    g_FreeFences = dynamic_array<VkFence>(kMemDynamicArray);
    g_FencePoolSize = 0;
}

int GetInFlightCount()
{
    return static_cast<int>(g_FencesInFlight.size());
}

int GetFreeCount()
{
    return static_cast<int>(g_FreeFences.size());
}
} // namespace VKFence
