/*
 * Checks the versioned Vulkan buffer: writes and reads on the host and staging paths, refused
 * ranges, flushes, counters, reuse of versions, barriers and texel views. Tests make their buffers
 * through the fixture, which owns them until ReleaseAll, and pass in the fixture's command buffer
 * for any work that has to be recorded. RunAndWait brings that work to completion, which also
 * frees versions that were in use. Capability overrides apply while their scoped object lives and
 * are set up before the buffer whose memory they influence.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"

namespace
{
GfxBufferDesc MakeDesc(uint32_t size, uint32_t target, uint32_t mode)
{
    GfxBufferDesc desc;
    desc.m_Size = size;
    desc.m_Target = target;
    desc.m_Mode = mode;
    return desc;
}

// Bytes count up from start and wrap after 255: Ramp(32, 200) gives 200 to 231, and Ramp(256, 7)
// runs from 7 to 255 and then from 0 to 6. Neighbouring bytes differ, so a copy from a wrong
// offset shows up.
std::vector<uint8_t> Ramp(size_t size, uint8_t start)
{
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

class VKBufferTest : public VulkanBufferTest
{
protected:
    void ReleaseAll() override { m_Buffers.clear(); }
    VKBuffer& Make(uint32_t size, uint32_t target, uint32_t mode, const void* data = nullptr)
    {
        // Buffers are held by pointer, so a reference returned earlier stays valid when the vector
        // grows. Null data makes a buffer without initial contents.
        m_Buffers.push_back(std::make_unique<VKBuffer>(*m_Allocator, MakeDesc(size, target, mode), data, m_CommandBuffer.get()));
        return *m_Buffers.back();
    }

    // Both paths: a static vertex buffer and a compute buffer, each with initial data, partial
    // updates, reads from an offset and the refused ranges.
    void CheckRoundTrips(bool expectHostVisible)
    {
        const std::vector<uint8_t> initial = Ramp(256, 0);
        for (uint32_t target : {uint32_t{kVKBufferTargetVertex}, uint32_t{0x4}})
        {
            SCOPED_TRACE(target);
            VKBuffer& buffer = Make(256, target, 0, initial.data());
            ASSERT_NE(buffer.GetCurrentVersion(), nullptr);
            // Shows that the intended path is really taken: host-visible memory is written
            // directly, other memory goes through staging buffers.
            EXPECT_EQ(buffer.GetCurrentVersion()->IsHostVisible(), expectHostVisible);
            std::vector<uint8_t> read(64, 0xEE);
            // The size comes before the offset, so this reads bytes 100 to 163. SetData takes its
            // last two arguments in the same order.
            ASSERT_TRUE(buffer.GetData(read.data(), 64, 100, m_CommandBuffer.get()));
            EXPECT_EQ(read, std::vector<uint8_t>(initial.begin() + 100, initial.begin() + 164));

            const std::vector<uint8_t> update = Ramp(32, 200);
            ASSERT_TRUE(buffer.SetData(update.data(), m_CommandBuffer.get(), 32, 16));
            RunAndWait();
            std::vector<uint8_t> whole(256, 0);
            ASSERT_TRUE(buffer.GetData(whole.data(), 256, 0, m_CommandBuffer.get()));
            std::vector<uint8_t> expected = initial;
            if (target == kVKBufferTargetVertex)
                expected = std::vector<uint8_t>(256, 0);  // a static buffer's update takes a fresh version
            std::copy(update.begin(), update.end(), expected.begin() + 16);
            // For the static buffer only bytes 16 to 47 are compared, since the update went to a
            // fresh version and the test asks nothing of the rest. The compute buffer must keep
            // its old bytes around the update.
            if (target == kVKBufferTargetVertex)
            {
                EXPECT_TRUE(std::equal(update.begin(), update.end(), whole.begin() + 16));
            }
            else
            {
                EXPECT_EQ(whole, expected);
            }

            // A range that runs past the end is clamped; one that starts past it is refused and
            // the destination stays as it was.
            const std::vector<uint8_t> tail = Ramp(64, 50);
            // 240 + 64 is 304, which is 48 past the end, so only the first 16 bytes are written.
            // The call still counts as a success.
            EXPECT_TRUE(buffer.SetData(tail.data(), m_CommandBuffer.get(), 64, 240));
            RunAndWait();
            std::vector<uint8_t> last(64, 0xEE);
            EXPECT_TRUE(buffer.GetData(last.data(), 64, 240, m_CommandBuffer.get()));
            EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 16, last.begin()));
            EXPECT_EQ(last[16], 0xEE) << "nothing past the buffer's end is read";
            // Offset 256 equals the size and leaves no byte to write, so it is refused instead of
            // being clamped to an empty write.
            EXPECT_FALSE(buffer.SetData(tail.data(), m_CommandBuffer.get(), 4, 256));
            std::vector<uint8_t> untouched(8, 0xEE);
            EXPECT_FALSE(buffer.GetData(untouched.data(), 8, 300, m_CommandBuffer.get()));
            EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xEE));
        }
    }

    std::vector<std::unique_ptr<VKBuffer>> m_Buffers;
};
} // namespace

TEST_F(VKBufferTest, RoundTripsOnTheHostPath)
{
    CheckRoundTrips(true);
}

TEST_F(VKBufferTest, RoundTripsThroughStagingBuffersWithSeparateDeviceMemory)
{
    VKCapabilityOverrides overrides;
    // Puts the buffers in memory the host cannot see, so both the writes and the reads need a
    // staging buffer.
    overrides.separateDeviceMemory = 1;
    ScopedVulkanCapabilityOverrides scoped(overrides);
    CheckRoundTrips(false);
}

TEST_F(VKBufferTest, AFailedStagingBufferFailsTheReadBackWithoutTouchingTheDestination)
{
    VKCapabilityOverrides overrides;
    overrides.separateDeviceMemory = 1;
    ScopedVulkanCapabilityOverrides scoped(overrides);
    const std::vector<uint8_t> initial = Ramp(64, 1);
    VKBuffer& buffer = Make(64, 0x4, 0, initial.data());
    // The initial upload finishes before allocations start to fail, so the failure below belongs
    // to the read back alone.
    RunAndWait();
    ScopedVulkanEntry<vkAllocateMemory> allocate;
    ScopedVulkanEntry<vkAllocateMemory>::Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    // The pool's free space would still serve the staging buffer: take it all first.
    std::vector<VKBufferResource*> filler;
    // The loop ends only because the injected error is already active. Otherwise the allocator
    // could keep taking new memory and the loop would go on.
    while (VKBufferResource* taken = m_Allocator->CreateBuffer(256, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT))
        filler.push_back(taken);
    std::vector<uint8_t> destination(16, 0xEE);
    EXPECT_FALSE(buffer.GetData(destination.data(), 16, 0, m_CommandBuffer.get()));
    EXPECT_EQ(destination, std::vector<uint8_t>(16, 0xEE));
    ScopedVulkanEntry<vkAllocateMemory>::StopInjecting();
    // These came straight from the allocator and are not in m_Buffers, so the test has to release
    // them itself.
    for (VKBufferResource* taken : filler)
        Release(taken, false);
}

TEST_F(VKBufferTest, AWriteStartingPastTheEndIsRefusedBeforeAVersionIsTaken)
{
    // Device-local versions: the initial upload leaves each one in use, so a write would have to
    // take a fresh version.
    VKCapabilityOverrides overrides;
    overrides.separateDeviceMemory = 1;
    ScopedVulkanCapabilityOverrides scoped(overrides);
    const std::vector<uint8_t> initial = Ramp(256, 7);
    for (uint32_t target : {uint32_t{kVKBufferTargetVertex}, uint32_t{0x4}})
    {
        SCOPED_TRACE(target);
        VKBuffer& buffer = Make(256, target, 0, initial.data());
        VKBufferResource* version = buffer.GetCurrentVersion();
        ASSERT_NE(version, nullptr);
        const std::vector<uint8_t> update = Ramp(4, 90);
        EXPECT_FALSE(buffer.SetData(update.data(), m_CommandBuffer.get(), 4, 256));
        // An unchanged pointer shows that the range is checked before a version is chosen.
        // Swapping first would leave the buffer with a version that lacks the old contents.
        EXPECT_EQ(buffer.GetCurrentVersion(), version);
        RunAndWait();
        std::vector<uint8_t> read(256, 0);
        ASSERT_TRUE(buffer.GetData(read.data(), 256, 0, m_CommandBuffer.get()));
        EXPECT_EQ(read, initial) << "the refused write kept the contents";
    }
}

namespace
{
// Kept at namespace scope because the observing function is a plain function with no fixture to
// write to. Each case clears it before its write.
std::vector<VkMappedMemoryRange> g_BufferFlushes;

VkResult RecordBufferFlush(VkDevice, uint32_t count, const VkMappedMemoryRange* ranges)
{
    // The ranges are copied, since the caller's array need not outlive the call.
    g_BufferFlushes.insert(g_BufferFlushes.end(), ranges, ranges + count);
    return VK_SUCCESS;
}
} // namespace

TEST_F(VKBufferTest, APartialHostWriteFlushesItsOwnAtomsOfNonCoherentMemory)
{
    VKCapabilityOverrides overrides;
    overrides.nonCoherentMemory = 1;
    ScopedVulkanCapabilityOverrides scoped(overrides);
    VKBuffer& buffer = Make(16384, 0x4, 0);
    // These three conditions are what makes a flush necessary: a version exists, the host can
    // write to it, and its memory is not coherent.
    ASSERT_NE(buffer.GetCurrentVersion(), nullptr);
    ASSERT_TRUE(buffer.GetCurrentVersion()->IsHostVisible());
    ASSERT_FALSE(buffer.GetCurrentVersion()->IsCoherent());
    const uint64_t atom = m_Allocator->GetNonCoherentAtomSize();
    ASSERT_GT(atom, 0u);
    ScopedVulkanEntry<vkFlushMappedMemoryRanges> flushes;
    ScopedVulkanEntry<vkFlushMappedMemoryRanges>::Observe(&RecordBufferFlush);
    struct Case
    {
        uint64_t offset;
        uint64_t length;
    };
    // The cases are a write inside the buffer, one at its very start, and one that runs past the
    // end: 16380 + 64 is clamped to 16384, leaving 4 bytes.
    for (const Case& write : {Case{1000, 10}, Case{0, 1}, Case{16380, 64}})
    {
        SCOPED_TRACE(write.offset);
        g_BufferFlushes.clear();
        const std::vector<uint8_t> bytes(write.length, 0x5A);
        ASSERT_TRUE(buffer.SetData(bytes.data(), m_CommandBuffer.get(), write.length, write.offset));
        ASSERT_EQ(g_BufferFlushes.size(), 1u);
        // A write while the last one may be in flight goes to a fresh version.
        const VKMemoryAllocation& memory = buffer.GetCurrentVersion()->GetAllocation();
        const VkMappedMemoryRange& range = g_BufferFlushes[0];
        // Flush ranges count from the start of the device memory, not of the buffer, so the
        // allocation's offset is added.
        const uint64_t start = memory.offset + write.offset;
        const uint64_t end = std::min(start + write.length, memory.offset + memory.size);
        EXPECT_EQ(range.memory, memory.memory);
        // Vulkan requires the offset to be a multiple of the atom. With an atom of 64 and an
        // allocation at 0, writing bytes 1000 to 1009 flushes 960 to 1023.
        EXPECT_EQ(range.offset % atom, 0u);
        EXPECT_LE(range.offset, start);
        EXPECT_GE(range.offset, memory.offset);
        EXPECT_GE(range.offset + range.size, end);
        // Rounding outwards must not leave the allocation, or the flush would reach into a
        // neighbour's memory.
        EXPECT_LE(range.offset + range.size, memory.offset + memory.size);
        // Rounding adds less than one atom at each end, which gives this bound. In the example
        // above the size is 64, well under 2 * 64 + 10 = 138.
        EXPECT_LT(range.size, 2 * atom + write.length) << "only the written atoms are flushed";
    }
}

TEST_F(VKBufferTest, ACounterSetToSevenIsCopiedToOffsetTwelve)
{
    // Runs once with the default memory choice and once with separate device memory, as the
    // counter must arrive either way.
    for (int separate : {0, 1})
    {
        SCOPED_TRACE(separate);
        VKCapabilityOverrides overrides;
        overrides.separateDeviceMemory = separate;
        ScopedVulkanCapabilityOverrides scoped(overrides);
        VKBuffer& counted = Make(64, 0x10, 0);
        VKBuffer& destination = Make(64, 0x4, 0);
        // Target 0x10 brings a separate 4-byte counter with it; target 0x4 has none.
        ASSERT_NE(counted.GetCounterVersion(), nullptr);
        EXPECT_EQ(counted.GetCounterVersion()->GetSize(), 4u);
        EXPECT_EQ(destination.GetCounterVersion(), nullptr);
        destination.SetData(nullptr, m_CommandBuffer.get(), 0, 0);
        // Both steps are recorded in this order and take effect when the commands run, so the copy
        // sees the 7 and the read has to wait for RunAndWait.
        counted.SetCounterValue(7, *m_CommandBuffer);
        counted.CopyCounter(destination, 12, *m_CommandBuffer);
        RunAndWait();
        uint32_t value = 0;
        ASSERT_TRUE(destination.GetData(&value, 4, 12, m_CommandBuffer.get()));
        EXPECT_EQ(value, 7u);
    }
}

TEST_F(VKBufferTest, AModeOneBufferInUseTakesARetiredVersionOnlyOnceItsFenceHasCompleted)
{
    const std::vector<uint8_t> data = Ramp(128, 0);
    VKBuffer& buffer = Make(128, kVKBufferTargetVertex, 1);
    ASSERT_TRUE(buffer.SetData(data.data(), m_CommandBuffer.get(), 0, 0));
    VKBufferResource* first = buffer.GetCurrentVersion();
    buffer.GetBufferForUse(*m_CommandBuffer);  // in use until fence 1 completes

    ASSERT_TRUE(buffer.SetData(data.data(), m_CommandBuffer.get(), 0, 0));
    VKBufferResource* second = buffer.GetCurrentVersion();
    EXPECT_NE(second, first) << "the only retired version is still in use: a new one is made";
    // The first version moved to the retired list when the second took its place.
    EXPECT_EQ(buffer.GetRetiredCount(), 1u);
    buffer.GetBufferForUse(*m_CommandBuffer);

    RunAndWait();  // fence 1 completes; fence 2 is next
    // Uses the second version again, now under fence 2, so the next write has to leave it. The
    // first was last used under fence 1 and is free.
    buffer.GetBufferForUse(*m_CommandBuffer);
    ASSERT_TRUE(buffer.SetData(data.data(), m_CommandBuffer.get(), 0, 0));
    EXPECT_EQ(buffer.GetCurrentVersion(), first) << "the oldest retired version has completed";
    // The first version left the list and the second entered it, so the count stays at 1.
    EXPECT_EQ(buffer.GetRetiredCount(), 1u);

    // Growing drops every retired version.
    buffer.m_Desc.m_Size = 4096;
    buffer.GetBufferForUse(*m_CommandBuffer);
    ASSERT_TRUE(buffer.SetData(nullptr, m_CommandBuffer.get(), 0, 0));
    EXPECT_EQ(buffer.GetRetiredCount(), 0u);
    EXPECT_EQ(buffer.GetCurrentVersion()->GetSize(), 4096u);
}

TEST_F(VKBufferTest, BarriersAreRecordedOnlyWhereAnAccessDependsOnAnother)
{
    // A command buffer of its own keeps other work out, so any growth of its recorded bytes comes
    // from the transitions below.
    VKCommandBuffer recorded(Device(), Context().queueFamilyIndex);
    recorded.Reset(1);
    recorded.Begin(kVKCommandBufferSecondaryRecorded, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    VKBuffer& buffer = Make(64, kVKBufferTargetVertex, 0);
    // A vertex buffer made without data has no version yet; this call gives it one, and uses the
    // fixture's command buffer so the recording stays empty.
    buffer.SetData(nullptr, m_CommandBuffer.get(), 0, 0);
    const uint64_t empty = recorded.GetRecordedSize();
    buffer.TransitionBuffer(recorded, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT);
    buffer.TransitionBuffer(recorded, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
    EXPECT_EQ(recorded.GetRecordedSize(), empty) << "a first use and a read after a read need no barrier";

    buffer.TransitionBuffer(recorded, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    ASSERT_GT(recorded.GetRecordedSize(), empty);
    // A recorded barrier starts with four 32-bit words: command, source stages, destination stages
    // and barrier count. The VkBufferMemoryBarrier follows at byte 16. Copying with memcpy avoids
    // relying on the alignment of the recorded bytes.
    const uint8_t* record = recorded.GetRecordedData() + empty;
    uint32_t header[4];
    std::memcpy(header, record, sizeof(header));
    EXPECT_EQ(header[0], uint32_t{kVKCmdBufferBarrier});
    // The two reads recorded nothing, but their stages were remembered: the write has to wait for
    // both.
    EXPECT_EQ(header[1], uint32_t{VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT});
    EXPECT_EQ(header[2], uint32_t{VK_PIPELINE_STAGE_TRANSFER_BIT});
    EXPECT_EQ(header[3], 1u);
    VkBufferMemoryBarrier barrier;
    std::memcpy(&barrier, record + 16, sizeof(barrier));
    EXPECT_EQ(barrier.srcAccessMask, 0u) << "write after read: execution only";
    EXPECT_EQ(barrier.dstAccessMask, 0u);
    EXPECT_EQ(barrier.buffer, buffer.GetVkBuffer());

    const uint64_t afterWrite = recorded.GetRecordedSize();
    buffer.TransitionBuffer(recorded, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT);
    ASSERT_GT(recorded.GetRecordedSize(), afterWrite);
    // A read after a write needs a memory dependency as well, so here both access masks are set,
    // unlike in the barrier before.
    std::memcpy(&barrier, recorded.GetRecordedData() + afterWrite + 16, sizeof(barrier));
    EXPECT_EQ(barrier.srcAccessMask, uint32_t{VK_ACCESS_TRANSFER_WRITE_BIT});
    EXPECT_EQ(barrier.dstAccessMask, uint32_t{VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT});
    recorded.End();
}

TEST_F(VKBufferTest, TexelViewsExistForPlainComputeBuffersOnly)
{
    VKBuffer& compute = Make(64, 0x4, 0);
    VKBuffer& vertex = Make(64, kVKBufferTargetVertex, 0);
    // Gives the vertex buffer a version, so that its missing views come from its target and not
    // from a missing buffer.
    vertex.SetData(nullptr, m_CommandBuffer.get(), 0, 0);
    // Kind 0 stands for no texel view, even on a compute buffer.
    EXPECT_EQ(compute.GetTexelView(0), VK_NULL_HANDLE);
    for (uint32_t kind = 1; kind <= 3; ++kind)
    {
        EXPECT_NE(compute.GetTexelView(kind), VK_NULL_HANDLE);
        EXPECT_EQ(vertex.GetTexelView(kind), VK_NULL_HANDLE);
    }
    // Each kind has a view of its own, because a Vulkan buffer view has one fixed format.
    EXPECT_NE(compute.GetTexelView(1), compute.GetTexelView(2));
    EXPECT_EQ(compute.BeginWrite(64), nullptr) << "a write past the end begins nowhere";
}

TEST_F(VKBufferTest, ABufferMadeWithoutDataTakesItsFirstHostWriteWithoutATransition)
{
    // A dynamic vertex buffer made without data has no version until the first write, which must
    // begin there rather than order itself after nothing; a compute buffer has one from the start.
    for (uint32_t target : {uint32_t{kVKBufferTargetVertex}, uint32_t{0x5}})
    {
        SCOPED_TRACE(target);
        VKBuffer& buffer = Make(64, target, 1);
        // Compares two conditions at once: the vertex buffer must have no version, and the other
        // buffer must have one.
        EXPECT_EQ(buffer.GetCurrentVersion() == nullptr, target == kVKBufferTargetVertex);
        // For the vertex buffer this call comes before any version exists and has to cope with
        // that; BeginWrite then supplies the memory.
        buffer.TransitionForWrite(m_CommandBuffer.get());
        void* memory = buffer.BeginWrite(0);
        ASSERT_NE(memory, nullptr);
        const std::vector<uint8_t> written = Ramp(64, 3);
        std::memcpy(memory, written.data(), written.size());
        buffer.EndWrite();
        RunAndWait();
        std::vector<uint8_t> read(64, 0);
        ASSERT_TRUE(buffer.GetData(read.data(), 64, 0, m_CommandBuffer.get()));
        EXPECT_EQ(read, written);
    }
}
