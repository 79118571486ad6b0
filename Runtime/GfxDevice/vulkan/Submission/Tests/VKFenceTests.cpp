#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKFence.h"

namespace
{
class VKFenceTest : public VulkanValidationTest
{
protected:
    // An empty submission signals the fence once everything before it is done.
    void Submit(VkFence fence) { ASSERT_EQ(vkQueueSubmit(Context().graphicsQueue, 0, nullptr, fence), VK_SUCCESS); }
};
using VKFenceConcurrencyTest = VKFenceTest;

// The timeout of every vkWaitForFences call an observed scope sees.
std::vector<uint64_t> g_FenceTestWaitTimeouts;
VKAPI_ATTR VkResult VKAPI_CALL RecordFenceTestWaitTimeout(VkDevice, uint32_t, const VkFence*, VkBool32, uint64_t timeout)
{
    g_FenceTestWaitTimeouts.push_back(timeout);
    return VK_SUCCESS;
}
} // namespace

TEST_F(VKFenceConcurrencyTest, JobThreadsReadTheCompletedCountWhileTheDeviceThreadRetiresFrames)
{
    constexpr uint64_t kFrames = 200;
    uint64_t next = VKFence::Initialize(Device(), 3);
    std::atomic<bool> done{false};
    std::atomic<bool> wentBack{false};
    std::thread reader([&] {
        uint64_t last = 0;
        while (!done.load(std::memory_order_acquire))
        {
            const uint64_t now = VKFence::GetCompletedCount();
            if (now < last)
                wentBack.store(true);
            last = now;
        }
    });
    for (uint64_t frame = 0; frame < kFrames; ++frame)
    {
        Submit(VKFence::Acquire(Device(), &next));
        VKFence::Update(Device(), next);
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_FALSE(wentBack.load()) << "the count only grows";
    EXPECT_GE(VKFence::GetCompletedCount(), kFrames - 3);
    VKFence::Shutdown(Device());
}

TEST_F(VKFenceTest, ThreeFramesInFlightThenUpdateRetiresThemAndCountsThem)
{
    uint64_t next = VKFence::Initialize(Device(), 3);
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(VKFence::GetFreeCount(), 3);
    EXPECT_EQ(VKFence::GetCompletedCount(), 0u);

    VKFence::Update(Device(), next);
    EXPECT_EQ(VKFence::GetCompletedCount(), 0u) << "nothing in flight changes nothing";
    EXPECT_EQ(VKFence::GetFreeCount(), 3);

    for (int frame = 0; frame < 3; ++frame)
        Submit(VKFence::Acquire(Device(), &next));
    EXPECT_EQ(next, 4u);
    EXPECT_EQ(VKFence::GetFreeCount(), 0);
    EXPECT_EQ(VKFence::GetInFlightCount(), 3);
    // The oldest fence signalled says nothing of the later ones: the driver's queue thread may
    // signal them a moment after the blocking wait returns, when the polls have already looked.
    // All three are done first, so that every poll finds its fence signalled.
    ASSERT_EQ(vkQueueWaitIdle(Context().graphicsQueue), VK_SUCCESS);
    g_FenceTestWaitTimeouts.clear();
    ScopedVulkanEntry<vkWaitForFences> waits;
    waits.Observe(&RecordFenceTestWaitTimeout);
    VKFence::Update(Device(), next);
    EXPECT_EQ(VKFence::GetCompletedCount(), 3u);
    EXPECT_EQ(VKFence::GetFreeCount(), 3);
    EXPECT_EQ(VKFence::GetInFlightCount(), 0);
    EXPECT_EQ(g_FenceTestWaitTimeouts, (std::vector<uint64_t> {UINT64_MAX, 0, 0}))
        << "one blocking wait on the oldest, then one poll each";
    VKFence::Shutdown(Device());
    EXPECT_EQ(VKFence::GetCompletedCount(), 6u);
}

// The oldest of a full pool finished and the next not yet (a poll that times out): only the
// oldest is retired and counted, the others stay in flight, and a later Update retires them once
// they are done.
TEST_F(VKFenceTest, AFullPoolWhoseLaterFencesAreNotYetSignalledRetiresOnlyTheOldest)
{
    uint64_t next = VKFence::Initialize(Device(), 3);
    for (int frame = 0; frame < 3; ++frame)
        Submit(VKFence::Acquire(Device(), &next));
    ASSERT_EQ(vkQueueWaitIdle(Context().graphicsQueue), VK_SUCCESS);
    {
        ScopedVulkanEntry<vkWaitForFences> waits;
        // The blocking wait goes through; the first poll answers as a fence still pending does.
        waits.Inject(VK_TIMEOUT, 1, 1);
        VKFence::Update(Device(), next);
        EXPECT_EQ(waits.Calls(), 2) << "the polls stop at the first pending fence";
    }
    EXPECT_EQ(VKFence::GetCompletedCount(), 1u);
    EXPECT_EQ(VKFence::GetFreeCount(), 1);
    EXPECT_EQ(VKFence::GetInFlightCount(), 2);
    VKFence::Update(Device(), next);
    EXPECT_EQ(VKFence::GetCompletedCount(), 3u);
    EXPECT_EQ(VKFence::GetFreeCount(), 3);
    EXPECT_EQ(VKFence::GetInFlightCount(), 0);
    VKFence::Shutdown(Device());
}

TEST_F(VKFenceTest, AFenceNotYetSignalledStaysInFlightAndShutdownWaitsForAll)
{
    uint64_t next = VKFence::Initialize(Device(), 3);
    const VkFence unsubmitted = VKFence::Acquire(Device(), &next);
    VKFence::Update(Device(), next);
    EXPECT_EQ(VKFence::GetCompletedCount(), 0u);
    EXPECT_EQ(VKFence::GetInFlightCount(), 1);
    Submit(unsubmitted);
    Submit(VKFence::Acquire(Device(), &next));
    EXPECT_EQ(VKFence::GetInFlightCount(), 2);
    VKFence::Shutdown(Device());
    EXPECT_EQ(VKFence::GetCompletedCount(), 3u) << "the pool size, whatever was in flight";
    EXPECT_EQ(VKFence::GetInFlightCount(), 0);
    EXPECT_EQ(VKFence::GetFreeCount(), 0);
    // The validation layer's leak check at the device's destruction shows no fence is left.
}

TEST_F(VKFenceTest, AFailedBlockingWaitIsReportedAndTheFenceCountsAsFinished)
{
    uint64_t next = VKFence::Initialize(Device(), 3);
    for (int frame = 0; frame < 3; ++frame)
        Submit(VKFence::Acquire(Device(), &next));
    ASSERT_EQ(vkQueueWaitIdle(Context().graphicsQueue), VK_SUCCESS);
    ConsoleCapture console;
    {
        ScopedVulkanEntry<vkWaitForFences> waits;
        waits.Inject(VK_ERROR_DEVICE_LOST);
        VKFence::Update(Device(), next);
    }
    EXPECT_EQ(console.Text().rfind("Vulkan error VK_ERROR_DEVICE_LOST (-4) file: Runtime/GfxDevice/vulkan/Submission/VKFence, line: ", 0),
        0u)
        << console.Text();
    EXPECT_EQ(VKFence::GetCompletedCount(), 3u) << "other results than a time-out count as finished too";
    VKFence::Shutdown(Device());
}

TEST_F(VKFenceTest, AnAcquireWithEveryFenceBusyWaitsForTheOldestInsteadOfReadingPastTheList)
{
    uint64_t next = 0;
    EXPECT_EQ(VKFence::Acquire(Device(), &next), VK_NULL_HANDLE) << "no pool yet";
    EXPECT_EQ(next, 0u);
    next = VKFence::Initialize(Device(), 3);
    for (int frame = 0; frame < 3; ++frame)
        Submit(VKFence::Acquire(Device(), &next));
    const VkFence fourth = VKFence::Acquire(Device(), &next);
    EXPECT_NE(fourth, VK_NULL_HANDLE);
    EXPECT_GE(VKFence::GetCompletedCount(), 1u);
    Submit(fourth);
    VKFence::Shutdown(Device());
}
