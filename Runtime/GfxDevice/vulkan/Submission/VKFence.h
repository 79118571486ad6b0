#pragma once
// The fence pool that paces the CPU against the GPU: each frame's submission takes one fence, a
// later Update retires the fences whose work has finished, and the completed counter tells how
// many submissions are known to be done. One process-wide pool, used by the thread that drives
// the core device; GetCompletedCount may be read from any thread (it only grows).
//
//     uint64_t next = VKFence::Initialize(device, 3);
//     VkFence fence = VKFence::Acquire(device, &next);  // the submission made with it completes
//     vkQueueSubmit(queue, 1, &submit, fence);          // with the value `next` had before
//     VKFence::Update(device, next);
//     if (VKFence::GetCompletedCount() >= stamped) ...  // the resource is free again
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

namespace VKFence
{
/// Creates `count` unsignalled fences, zeroes the counter and returns the first fence value (1).
uint64_t Initialize(VkDevice device, int count);
/// Takes a free fence, resets it, puts it in flight and increments *nextFenceValue.
VkFence Acquire(VkDevice device, uint64_t* nextFenceValue);
/// Retires the finished fences at the front of the flight list; waits for the oldest when all
/// are in flight.
void Update(VkDevice device, uint64_t nextFenceValue);
uint64_t GetCompletedCount();
/// Waits for every fence in flight, counts the whole pool as completed and destroys the fences.
void Shutdown(VkDevice device);

/// For tests: the number of fences in flight and free.
int GetInFlightCount();
int GetFreeCount();
} // namespace VKFence
