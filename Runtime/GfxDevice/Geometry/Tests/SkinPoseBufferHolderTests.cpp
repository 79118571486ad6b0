/*
 * Runs the holder against a device that logs its calls, and checks from that log and the holder's
 * fields when a buffer is created, kept, replaced or deleted. Update does most of the work: it
 * fits the buffer to the bone count, then hands the job over with the buffer's compute id. The
 * holder finds its device through the thread's current-device setting, so each case sets that up
 * before the first Update.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Geometry/SkinPoseBufferHolder.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

namespace
{
constexpr int32_t kCreateBufferSlot = 67;
constexpr int32_t kDeleteBufferSlot = 71;
constexpr int32_t kUpdateSkinPoseComputeBufferSlot = 92;
constexpr int32_t kCreateComputeBufferIdSlot = 202;

// The holder talks to the calling thread's device: a tracing device is made current for each case.
class SkinPoseBufferHolderTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override
    {
        // Release comes before the device is cleared, because the holder deletes its buffer
        // through the current device.
        m_Holder.Release();
        SetGfxDevice(nullptr);
    }

    // Makes distinct non-null addresses with no job behind them, such as 0x10 for n = 1, so a job
    // can be passed on here but not read.
    SkinPoseJobData* Job(uintptr_t n) { return reinterpret_cast<SkinPoseJobData*>(n * 16); }
    GfxCallTrace& Trace() { return m_Device.GetTrace(); }

    TracingGfxDevice m_Device;
    SkinPoseBufferHolder m_Holder;
};

TEST_F(SkinPoseBufferHolderTest, TheBufferIsMadeOnceForABoneCountAndRemadeWhenItChanges)
{
    m_Holder.Update(Job(1), 30);
    ASSERT_NE(m_Holder.m_Buffer, nullptr);
    // Refers into the first buffer, so it is read only before the Update with 31 bones replaces
    // that buffer.
    const GfxBufferDesc& desc = m_Holder.m_Buffer->m_Desc;
    // One 64-byte element per bone: 30 bones take 1920 bytes.
    EXPECT_EQ(desc.m_Size, 30u * 64u);
    EXPECT_EQ(desc.m_Target, 4u);
    EXPECT_EQ(desc.m_Stride, 64u);
    EXPECT_NE(m_Holder.m_ComputeBufferId, 0u);
    EXPECT_EQ(desc.m_Flags, m_Holder.m_ComputeBufferId);
    const ComputeBufferID firstId = m_Holder.m_ComputeBufferId;
    GfxBuffer* firstBuffer = m_Holder.m_Buffer;

    m_Holder.Update(Job(2), 30);
    EXPECT_EQ(Trace().CountCalls(kCreateBufferSlot), 1) << Trace().Format();
    EXPECT_EQ(Trace().CountCalls(kCreateComputeBufferIdSlot), 1);
    EXPECT_EQ(m_Holder.m_Buffer, firstBuffer);
    // An unchanged count saves the creation, not the hand-over: both updates reached the device.
    ASSERT_EQ(Trace().CountCalls(kUpdateSkinPoseComputeBufferSlot), 2);
    EXPECT_EQ(Trace().FindLastCall(kUpdateSkinPoseComputeBufferSlot)->arguments, std::to_string(firstId) + ", set");

    m_Holder.Update(Job(3), 31);
    EXPECT_EQ(Trace().CountCalls(kDeleteBufferSlot), 1);
    EXPECT_EQ(Trace().CountCalls(kCreateBufferSlot), 2);
    EXPECT_EQ(m_Holder.m_BoneCount, 31);
    EXPECT_EQ(m_Holder.m_Buffer->m_Desc.m_Size, 31u * 64u);
    EXPECT_NE(m_Holder.m_ComputeBufferId, firstId);
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 1);
}

TEST_F(SkinPoseBufferHolderTest, ReleaseDeletesTheBufferOnce)
{
    m_Holder.Update(Job(1), 4);
    m_Holder.Release();
    EXPECT_EQ(m_Holder.m_Buffer, nullptr);
    EXPECT_EQ(m_Holder.m_ComputeBufferId, 0u);
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 0);
    m_Holder.Release();
    EXPECT_EQ(Trace().CountCalls(kDeleteBufferSlot), 1);

    // Updated again after a release, the holder makes a new buffer even for the same count.
    m_Holder.Update(Job(2), 4);
    EXPECT_NE(m_Holder.m_Buffer, nullptr);
    EXPECT_EQ(Trace().CountCalls(kCreateBufferSlot), 2);
}

TEST_F(SkinPoseBufferHolderTest, BoneCountsNoBufferCanHoldStillHandTheJobOver)
{
    for (int32_t boneCount : {0, -3, int32_t(0x7FFFFFFF)})
    {
        SCOPED_TRACE(boneCount);
        // Each pass first builds an 8-bone buffer, so the bad count has something to delete.
        // Clearing the trace leaves just the second Update's calls to count.
        m_Holder.Update(Job(1), 8);
        Trace().Clear();
        m_Holder.Update(Job(5), boneCount);
        EXPECT_EQ(m_Holder.m_Buffer, nullptr);
        EXPECT_FALSE(Trace().WasCalled(kCreateBufferSlot));
        EXPECT_EQ(Trace().CountCalls(kDeleteBufferSlot), 1);
        ASSERT_TRUE(Trace().WasCalled(kUpdateSkinPoseComputeBufferSlot));
        // With no buffer left, the job goes out under id 0.
        EXPECT_EQ(Trace().FindLastCall(kUpdateSkinPoseComputeBufferSlot)->arguments, "0, set");
    }
}

TEST(SkinPoseBufferHolderWithoutDeviceTest, UpdateWithoutADeviceDoesNothing)
{
    SetGfxDevice(nullptr);
    SkinPoseBufferHolder holder;
    holder.Update(reinterpret_cast<SkinPoseJobData*>(16), 12);
    EXPECT_EQ(holder.m_Buffer, nullptr);
    holder.Release();
}
} // namespace
