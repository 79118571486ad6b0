/*
 * Runs the deferred destruction queue without a GPU. A global stands in for the completed fence
 * count, tracked objects log their id when they are destroyed, and a replacement for
 * vkDeviceWaitIdle counts its calls. The tests release objects with chosen fence values, move the
 * count or flush, and compare the log with the expected order. The globals outlive a single test,
 * so SetUp resets them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"

namespace
{
uint64_t g_CompletedFences = 0;
std::vector<int> g_Destroyed;
int g_DeviceWaits = 0;

uint64_t TestCompletedCount()
{
    return g_CompletedFences;
}

VKAPI_ATTR VkResult VKAPI_CALL CountingDeviceWaitIdle(VkDevice)
{
    ++g_DeviceWaits;
    return VK_SUCCESS;
}

class Tracked final : public VKReleasable
{
public:
    // The test picks the fence value itself, and with it the completed count at which the object
    // may go.
    Tracked(VKReleaseQueue* queue, int id, uint64_t fence) : VKReleasable(queue), m_Id(id) { GetFenceValue() = fence; }
    ~Tracked() override { g_Destroyed.push_back(m_Id); }
private:
    int m_Id;
};

class VKReleaseQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_CompletedFences = 0;
        g_Destroyed.clear();
        g_DeviceWaits = 0;
        m_RealWait = vkDeviceWaitIdle;
        vkDeviceWaitIdle = &CountingDeviceWaitIdle;
        // A device handle that only the counting wait ever sees.
        m_Owner = std::make_unique<VKReleaseQueue>(reinterpret_cast<VkDevice>(uintptr_t{0x10}), &TestCompletedCount);
    }
    void TearDown() override
    {
        // The queue goes while the counting wait is still installed, because its made-up device
        // handle must not reach the real entry point.
        m_Owner.reset();
        vkDeviceWaitIdle = m_RealWait;
    }

    Tracked* Make(int id, uint64_t fence) { return NewReleasable<Tracked>(m_Owner.get(), id, fence); }

    PFN_vkDeviceWaitIdle m_RealWait = nullptr;
    std::unique_ptr<VKReleaseQueue> m_Owner;
};
} // namespace

TEST_F(VKReleaseQueueTest, ACompletedObjectGoesAtOnceAndOthersWaitInReleaseOrder)
{
    // A fence equal to the completed count is finished: 2 against 2 destroys the object inside
    // Release.
    g_CompletedFences = 2;
    Release(Make(1, 2), false);
    EXPECT_EQ(g_Destroyed, std::vector<int>{1});
    EXPECT_EQ(m_Owner->GetQueuedCount(), 0u);

    Release(Make(2, 4), false);
    Release(Make(3, 3), false);
    // A retired table: fence 0, but forced through the queue.
    Release(Make(4, 0), true);
    m_Owner->Collect();
    EXPECT_EQ(g_Destroyed, std::vector<int>{1}) << "the front is still in use, so nothing behind it goes";
    g_CompletedFences = 3;
    m_Owner->Collect();
    EXPECT_EQ(g_Destroyed, std::vector<int>{1}) << "3 has completed but waits behind 2";
    g_CompletedFences = 4;
    m_Owner->Collect();
    EXPECT_EQ(g_Destroyed, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(m_Owner->GetQueuedCount(), 0u);
    EXPECT_FALSE(m_Owner->IsInUse(4));
    EXPECT_TRUE(m_Owner->IsInUse(5));
}

TEST_F(VKReleaseQueueTest, FlushAllWaitsForTheDeviceThenDestroysEverything)
{
    Release(Make(1, 10), false);
    Release(Make(2, 11), false);
    m_Owner->FlushAll();
    EXPECT_EQ(g_DeviceWaits, 1);
    EXPECT_EQ(g_Destroyed, (std::vector<int>{1, 2}));
    EXPECT_EQ(m_Owner->GetQueuedCount(), 0u);
}

TEST_F(VKReleaseQueueTest, ThousandsOfObjectsAreCollectedInPushOrder)
{
    std::vector<int> expected;
    for (int i = 0; i < 5000; ++i)
    {
        // 1 + i / 1000 gives ids 0 to 999 fence 1 and ids 4000 to 4999 fence 5, so a count of 5
        // finishes them all.
        Release(Make(i, 1 + i / 1000), false);
        expected.push_back(i);
    }
    g_CompletedFences = 5;
    m_Owner->Collect();
    EXPECT_EQ(g_Destroyed, expected);
}
