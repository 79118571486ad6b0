/*
 * Checks VKScratchBufferAllocator, which hands out pieces of a mapped chunk by advancing its end,
 * retires a full chunk with a fence value and reuses it once that fence has completed. Most tests
 * build the allocator and its flusher through MakeGeometry, then read the current chunk, the
 * retired count and the release queue; RunAndWait completes the fences in between. With
 * non-coherent memory forced, recorded vkFlushMappedMemoryRanges calls show which bytes were
 * flushed. Further tests put VKConstantBufferSet on top of the scratch memory, allocate from
 * several threads and copy a chunk into a device-local mirror.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKResourceEvents.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"

namespace
{
constexpr uint32_t kMiB = 1024 * 1024;

class VKScratchBufferAllocatorTest : public VulkanBufferTest
{
protected:
    // The scratch allocator was given a reference to the flusher, so it is destroyed first.
    void ReleaseAll() override
    {
        m_Scratch.reset();
        m_Flusher.reset();
    }
    // Builds a flusher and a scratch allocator with a first chunk of 4 MiB and no device-local
    // mirror. Mode and alignment are left to the test: those that force non-coherent memory pass
    // mode 1.
    VKScratchBufferAllocator& MakeGeometry(int32_t flusherMode = 0, uint32_t alignment = 16)
    {
        m_Flusher = std::make_unique<VKMappedRangeFlusher>(flusherMode, Device());
        m_Scratch = std::make_unique<VKScratchBufferAllocator>(*m_Allocator, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
            4 * kMiB, false, alignment, 0, *m_Flusher);
        return *m_Scratch;
    }
    std::unique_ptr<VKMappedRangeFlusher> m_Flusher;
    std::unique_ptr<VKScratchBufferAllocator> m_Scratch;
};
} // namespace

TEST_F(VKScratchBufferAllocatorTest, RequestsBumpTheChunkByAlignedSizesUntilItIsExactlyFull)
{
    VKScratchBufferAllocator& scratch = MakeGeometry();
    const VKScratchChunk* first = scratch.GetCurrentChunk();
    ASSERT_NE(first, nullptr);
    // The record reports the 1 byte asked for, while the chunk's end moves by the full alignment
    // of 16.
    const VKScratchAllocation one = scratch.Allocate(1, 1);
    ASSERT_NE(one.data, nullptr);
    EXPECT_EQ(one.offset, 0);
    EXPECT_EQ(one.size, 1u);
    const VKScratchAllocation none = scratch.Allocate(0, 1);
    EXPECT_EQ(none.offset, 16) << "a 1-byte request took one alignment";
    const VKScratchAllocation next = scratch.Allocate(0, 1);
    EXPECT_EQ(next.offset, 16) << "a 0-byte request does not advance";
    // 16 + (4 MiB - 16) is exactly the capacity. A request that ends on the last byte must still
    // fit, so the chunk stays the same.
    const VKScratchAllocation rest = scratch.Allocate(4 * kMiB - 16, 1);
    ASSERT_NE(rest.data, nullptr);
    EXPECT_EQ(scratch.GetCurrentChunk(), first);
    EXPECT_EQ(static_cast<uint8_t*>(rest.data) - static_cast<uint8_t*>(one.data), 16);
    // The chunk has no byte left, so this request retires it and starts a new one at offset 0.
    const VKScratchAllocation changed = scratch.Allocate(1, 1);
    ASSERT_NE(changed.data, nullptr);
    EXPECT_NE(scratch.GetCurrentChunk(), first);
    EXPECT_EQ(changed.offset, 0);
    EXPECT_EQ(scratch.GetRetiredChunkCount(), 1u);
    EXPECT_FALSE(scratch.NeedsFlush()) << "coherent memory never reaches the flusher";
    EXPECT_FALSE(m_Flusher->HasAllocators());
    // The limit is exclusive: a request of exactly kMaxRequest is already refused.
    EXPECT_EQ(scratch.Allocate(VKScratchBufferAllocator::kMaxRequest, 1).data, nullptr);
}

TEST_F(VKScratchBufferAllocatorTest, ALargeRequestGrowsTheChunkAndDropsSmallerRetiredOnes)
{
    VKScratchBufferAllocator& scratch = MakeGeometry();
    ASSERT_NE(scratch.Allocate(2 * kMiB, 1).data, nullptr);
    // 2 MiB are taken and 3 more do not fit in 4. The new chunk gets four times the request, 12
    // MiB.
    const VKScratchAllocation big = scratch.Allocate(3 * kMiB, 1);
    ASSERT_NE(big.data, nullptr);
    EXPECT_EQ(scratch.GetCurrentChunk()->capacity, 12 * kMiB);
    EXPECT_EQ(big.offset, 0);
    EXPECT_EQ(scratch.GetRetiredChunkCount(), 0u) << "the 4 MiB chunk is too small to serve again";
    EXPECT_EQ(m_Queue->GetQueuedCount(), 1u) << "its buffer waits for its fence in the release queue";
    // The release queue holds the old buffer until the command buffer's fence has completed, which
    // this call brings about.
    RunAndWait();
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
}

TEST_F(VKScratchBufferAllocatorTest, ARetiredChunkIsReusedOnlyAfterItsFenceHasCompleted)
{
    VKScratchBufferAllocator& scratch = MakeGeometry();
    // This is the fence of the command buffer still being recorded, so it cannot complete before
    // RunAndWait.
    const uint64_t fence = m_CommandBuffer->GetFenceValue();
    // Two pieces of 2 MiB fill a 4 MiB chunk to the last byte, so each further call of the lambda
    // has to begin with a chunk change.
    auto fillChunk = [&](uint64_t fenceValue) {
        ASSERT_NE(scratch.Allocate(2 * kMiB, fenceValue).data, nullptr);
        ASSERT_NE(scratch.Allocate(2 * kMiB, fenceValue).data, nullptr);
    };
    const VKScratchChunk* first = scratch.GetCurrentChunk();
    fillChunk(fence);
    fillChunk(fence);
    const VKScratchChunk* second = scratch.GetCurrentChunk();
    EXPECT_NE(second, first) << "the only queued chunk is still in use";
    // Neither of the two earlier chunks has a completed fence, so a third one is made and both
    // stay retired.
    fillChunk(fence);
    EXPECT_NE(scratch.GetCurrentChunk(), first);
    EXPECT_NE(scratch.GetCurrentChunk(), second);
    EXPECT_EQ(scratch.GetRetiredChunkCount(), 2u);
    RunAndWait();
    fillChunk(fence + 1);
    EXPECT_EQ(scratch.GetCurrentChunk(), first) << "its fence has completed: the oldest comes back";
    // The two new pieces alone make up these 4 MiB. Without a reset, the end left by the first
    // fill would have been counted too.
    EXPECT_EQ(scratch.GetCurrentChunk()->allocatedEnd.load(), int64_t{4 * kMiB}) << "its ends were reset";
}

TEST_F(VKScratchBufferAllocatorTest, AChunkWhoseBufferCannotBeMadeGivesAnEmptyAllocation)
{
    // The first chunk is made before the failure is injected, so a request that fits in it needs
    // no new memory and still succeeds.
    VKScratchBufferAllocator& scratch = MakeGeometry();
    ScopedVulkanEntry<vkAllocateMemory> allocate;
    ScopedVulkanEntry<vkAllocateMemory>::Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    ASSERT_NE(scratch.Allocate(1 * kMiB, 1).data, nullptr) << "the current chunk still serves";
    // With 1 MiB taken, 4 MiB do not fit, so a new chunk is needed and its memory is refused.
    const VKScratchAllocation failed = scratch.Allocate(4 * kMiB, 1);
    EXPECT_EQ(failed.data, nullptr);
    EXPECT_EQ(failed.size, 0u);
    EXPECT_EQ(scratch.Allocate(16, 1).data, nullptr) << "without a chunk every request fails";
    ScopedVulkanEntry<vkAllocateMemory>::StopInjecting();
    RunAndWait();
    // The failure is not permanent: once memory can be had, the next request makes a chunk and
    // starts at its beginning.
    const VKScratchAllocation again = scratch.Allocate(16, 2);
    ASSERT_NE(again.data, nullptr);
    EXPECT_EQ(again.offset, 0);
}

namespace
{
// The ranges of every vkFlushMappedMemoryRanges call, one list per call.
std::vector<std::vector<VkMappedMemoryRange>> g_FlushedRanges;

VkResult RecordFlush(VkDevice, uint32_t count, const VkMappedMemoryRange* ranges)
{
    // The ranges are copied, since the array belongs to the caller and is only good during the
    // call.
    g_FlushedRanges.emplace_back(ranges, ranges + count);
    return VK_SUCCESS;
}

// Ranges are given within the memory object but a piece's offset within its buffer, so the
// buffer's own memory offset is added first. With memory offset 4096, piece offset 16 and size
// 100, one single range must span 4112 to 4212; two ranges that only cover it together do not
// count.
bool Covers(const std::vector<VkMappedMemoryRange>& ranges, const VKScratchAllocation& piece)
{
    const VKMemoryAllocation& memory = piece.upload->GetAllocation();
    const uint64_t start = memory.offset + static_cast<uint64_t>(piece.offset);
    return std::any_of(ranges.begin(), ranges.end(), [&](const VkMappedMemoryRange& range) {
        return range.memory == memory.memory && range.offset <= start && range.offset + range.size >= start + piece.size;
    });
}
} // namespace

TEST_F(VKScratchBufferAllocatorTest, NonCoherentMemoryFlushesEachWrittenPieceAndTheWrittenEnd)
{
    // The override has to be in force before MakeGeometry, because the first chunk and its memory
    // are made there.
    VKCapabilityOverrides overrides;
    overrides.nonCoherentMemory = 1;
    ScopedVulkanCapabilityOverrides scoped(overrides);
    VKScratchBufferAllocator& scratch = MakeGeometry(1);
    ASSERT_TRUE(scratch.NeedsFlush());
    ASSERT_TRUE(m_Flusher->HasAllocators());
    ScopedVulkanEntry<vkFlushMappedMemoryRanges> flushes;
    ScopedVulkanEntry<vkFlushMappedMemoryRanges>::Observe(&RecordFlush);
    g_FlushedRanges.clear();
    const VKScratchAllocation late = scratch.Allocate(100, 1);
    ASSERT_NE(late.data, nullptr);
    // A bulk flush runs while the piece is still being written, then the frame drops its list.
    m_Flusher->Flush();
    // The flush goes by what has been handed out, not by what has been written: the piece is
    // covered although its bytes are not there yet.
    ASSERT_EQ(g_FlushedRanges.size(), 1u);
    EXPECT_TRUE(Covers(g_FlushedRanges[0], late)) << "the written end is flushed";
    m_Flusher->Reset();
    // One piece finished after that flush and reported by its writer, one handed out since and
    // found by the next bulk flush.
    std::fill_n(static_cast<uint8_t*>(late.data), 100, uint8_t{0x42});
    // The earlier bulk flush already passed this piece, so its late bytes would stay unflushed
    // unless the writer reports them.
    scratch.FlushAllocation(late);
    const VKScratchAllocation fresh = scratch.Allocate(40, 1);
    ASSERT_NE(fresh.data, nullptr);
    m_Flusher->Flush();
    // The reported piece and the one handed out since go out together, in one further call.
    ASSERT_EQ(g_FlushedRanges.size(), 2u);
    EXPECT_TRUE(Covers(g_FlushedRanges[1], late)) << "the late writes reach the device";
    EXPECT_TRUE(Covers(g_FlushedRanges[1], fresh));
    m_Flusher->Reset();
    // With no new piece and no report, the flusher must not call Vulkan at all, so the count stays
    // at two.
    m_Flusher->Flush();
    EXPECT_EQ(g_FlushedRanges.size(), 2u) << "nothing new was written";
}

TEST_F(VKScratchBufferAllocatorTest, ConstantBufferWritesAfterABulkFlushAreFlushedWhereTheyAreWritten)
{
    VKCapabilityOverrides overrides;
    overrides.nonCoherentMemory = 1;
    ScopedVulkanCapabilityOverrides scoped(overrides);
    VKScratchBufferAllocator& scratch = MakeGeometry(1, 256);
    ASSERT_TRUE(scratch.NeedsFlush());
    VKConstantBufferSet buffers(scratch, 256);
    const VKConstantBufferDesc descs[2] = {{1, 64}, {2, 32}};
    ScopedVulkanEntry<vkFlushMappedMemoryRanges> flushes;
    ScopedVulkanEntry<vkFlushMappedMemoryRanges>::Observe(&RecordFlush);
    g_FlushedRanges.clear();
    const float value[4] = {1, 2, 3, 4};
    VKDescriptorState state(VK_PIPELINE_BIND_POINT_GRAPHICS);

    // Setup's piece is flushed as allocated before anything is written into it, and once
    // committed a write moves the entry to a piece allocated after the last flush.
    ASSERT_TRUE(buffers.Setup(1, descs, 2, 0));
    m_Flusher->Flush();
    m_Flusher->Reset();
    // The first pass writes into the piece that Setup allocated and the flush above already
    // covered. The second lets a commit and a write move the entry first, then flushes that new
    // piece as well.
    for (bool committed : {false, true})
    {
        SCOPED_TRACE(committed ? "after a commit" : "right after Setup");
        if (committed)
        {
            buffers.Commit(state);
            ASSERT_TRUE(buffers.SetData(1, 1, value, sizeof(value), 0, false));
            m_Flusher->Flush();
            m_Flusher->Reset();
        }
        // Earlier calls are dropped here, so the single call expected below can only come from the
        // write that follows.
        g_FlushedRanges.clear();
        // No commit lies between this write and the previous one, so the entry stays in its
        // already flushed piece, and the write itself must report its bytes.
        ASSERT_TRUE(buffers.SetData(1, 1, value, sizeof(value), 16, true));
        m_Flusher->Flush();
        m_Flusher->Reset();
        const VKConstantBufferEntry& entry = buffers.GetEntry(1);
        // Describes just the 16 bytes written at byte 16 of the entry, in the form that Covers
        // takes.
        VKScratchAllocation written;
        written.data = entry.data + 16;
        written.offset = int64_t(entry.offset) + 16;
        written.size = sizeof(value);
        written.upload = entry.upload;
        ASSERT_NE(entry.upload, nullptr);
        ASSERT_EQ(g_FlushedRanges.size(), 1u) << "the write after the flush is flushed";
        EXPECT_TRUE(Covers(g_FlushedRanges[0], written));
    }

    // A committed entry that a small write moves is flushed whole: the old bytes copied past the
    // write are new to its piece too. The entry is larger than any atom the flush rounds to.
    VKConstantBufferSet large(scratch, 256);
    const VKConstantBufferDesc largeDesc = {3, 2048};
    ASSERT_TRUE(large.Setup(1, &largeDesc, 1, 0));
    m_Flusher->Flush();
    m_Flusher->Reset();
    large.Commit(state);
    g_FlushedRanges.clear();
    // Only 16 of the 2048 bytes are new data. The commit forces a move, so the other 2032 are
    // copied from the old piece and need flushing as much as the write.
    ASSERT_TRUE(large.SetData(1, 0, value, sizeof(value), 0, false));
    m_Flusher->Flush();
    m_Flusher->Reset();
    const VKConstantBufferEntry& moved = large.GetEntry(0);
    VKScratchAllocation whole;
    whole.data = moved.data;
    whole.offset = int64_t(moved.offset);
    whole.size = moved.size;
    whole.upload = moved.upload;
    ASSERT_EQ(g_FlushedRanges.size(), 1u);
    EXPECT_TRUE(Covers(g_FlushedRanges[0], whole)) << "the moved entry is flushed whole";
}

TEST_F(VKScratchBufferAllocatorTest, ConstantBufferPiecesShareASliceOnlyWithinOneFenceAndOneChunk)
{
    // The scratch memory aligns to 16, the constants to 256: every piece must still start at 256.
    VKScratchBufferAllocator& scratch = MakeGeometry(0, 16);
    VKConstantBufferSet buffers(scratch, 256);
    VKDescriptorState state(VK_PIPELINE_BIND_POINT_GRAPHICS);
    const VKConstantBufferDesc descs[2] = {{1, 64}, {2, 32}};
    const int64_t slice = VKConstantBufferSet::kSliceSize;
    // Reads the chunk that is current at the time of each call, so it follows chunk changes.
    auto end = [&] { return scratch.GetCurrentChunk()->allocatedEnd.load(); };
    ASSERT_TRUE(buffers.Setup(1, descs, 2, 0));
    EXPECT_EQ(end(), slice) << "the first piece took one slice";

    // Rewrites within one fence: aligned pieces that never overlap a piece handed out before,
    // all cut from slices (the chunk grows by whole slices).
    struct Range
    {
        uint64_t start, end;
    };
    std::vector<Range> handedOut = {{buffers.GetEntry(0).offset, buffers.GetEntry(0).offset + 64},
        {buffers.GetEntry(1).offset, buffers.GetEntry(1).offset + 32}};
    for (int i = 0; i < 150; ++i)
    {
        SCOPED_TRACE(i);
        // The commit hands the current piece to the descriptor state, so the next write must move
        // the entry rather than change bytes that are still to be read.
        buffers.Commit(state);
        const float value[4] = {float(i), 1, 2, 3};
        ASSERT_TRUE(buffers.SetData(1, 0, value, sizeof(value), 0, false));
        const VKConstantBufferEntry& entry = buffers.GetEntry(0);
        EXPECT_EQ(entry.offset % 256, 0u);
        EXPECT_EQ(entry.data, scratch.GetCurrentChunk()->mapped + entry.offset);
        // Compared with every piece so far and not just the previous one, so a slice that wrapped
        // around to its start would be noticed.
        for (const Range& earlier : handedOut)
            ASSERT_TRUE(entry.offset + 64 <= earlier.start || entry.offset >= earlier.end) << "overlaps a piece still read";
        handedOut.push_back({entry.offset, entry.offset + 64});
        EXPECT_EQ(end() % slice, 0) << "a piece taken from the chunk itself";
        EXPECT_LE(int64_t(entry.offset) + 64, end());
    }
    // Makes sure the loop crossed a slice boundary; otherwise the checks inside it would have seen
    // one slice only.
    EXPECT_GT(end(), slice) << "the rewrites ran past the first slice";

    // A new fence never reuses the last fence's slice.
    const int64_t beforeFence = end();
    buffers.Commit(state);
    const float next[4] = {9, 9, 9, 9};
    // The write carries fence 2 where the earlier ones had 1, so it opens a new slice exactly at
    // the old end, even if the last slice had room left.
    ASSERT_TRUE(buffers.SetData(2, 0, next, sizeof(next), 0, false));
    EXPECT_EQ(end(), beforeFence + slice);
    EXPECT_EQ(int64_t(buffers.GetEntry(0).offset), beforeFence);

    // Another writer changes the chunk: the slice in the retired chunk is not written again.
    // (The record is reused for the new chunk: its buffer tells them apart.)
    const VKBufferResource* old = scratch.GetCurrentChunk()->upload;
    // The chunk already holds several slices, so 4 MiB more cannot fit and the current chunk has
    // to change.
    ASSERT_NE(scratch.Allocate(4 * kMiB, 2).data, nullptr);
    ASSERT_NE(scratch.GetCurrentChunk()->upload, old);
    buffers.Commit(state);
    const float moved[4] = {5, 5, 5, 5};
    ASSERT_TRUE(buffers.SetData(2, 0, moved, sizeof(moved), 0, false));
    EXPECT_EQ(buffers.GetEntry(0).upload, scratch.GetCurrentChunk()->upload) << "written into the retired chunk";
    // The other writer took the first 4 MiB of the new chunk, so the set's next slice begins right
    // behind them.
    EXPECT_EQ(int64_t(buffers.GetEntry(0).offset), 4 * int64_t(kMiB));

    // A piece over a quarter of a slice comes from the chunk directly.
    const int64_t beforeLarge = end();
    // Exceeds the quarter-slice limit by one 16-byte step of the scratch alignment. The end then
    // moves by exactly this size instead of a whole slice.
    const VKConstantBufferDesc large = {3, uint32_t(slice / 4 + 16)};
    ASSERT_TRUE(buffers.Setup(2, &large, 1, 0));
    EXPECT_EQ(end(), beforeLarge + slice / 4 + 16);
    EXPECT_EQ(int64_t(buffers.GetEntry(0).offset), beforeLarge);
}

// Every alignment a constant-buffer set is made with places each entry and each rewrite at a
// multiple of it, packed and never over a piece handed out before: powers of two, none, and one
// that is no power of two.
TEST_F(VKScratchBufferAllocatorTest, ConstantBufferPiecesStartAtMultiplesOfAnyAlignment)
{
    for (uint32_t alignment : {0u, 1u, 48u, 64u, 256u})
    {
        SCOPED_TRACE(alignment);
        VKScratchBufferAllocator& scratch = MakeGeometry(0, 16);
        VKConstantBufferSet buffers(scratch, alignment);
        // Alignments 0 and 1 both mean that pieces may start at any byte, so the expected step is
        // 1.
        const uint64_t step = alignment > 1 ? alignment : 1;
        VKDescriptorState state(VK_PIPELINE_BIND_POINT_GRAPHICS);
        const VKConstantBufferDesc descs[2] = {{1, 20}, {2, 36}};
        ASSERT_TRUE(buffers.Setup(1, descs, 2, 0));
        const uint64_t first = buffers.GetEntry(0).offset;
        EXPECT_EQ(first % step, 0u);
        // Integer division rounds up for any step, where a bit mask would only work for powers of
        // two: 20 bytes become 48 at step 48, and stay 20 at step 1.
        EXPECT_EQ(buffers.GetEntry(1).offset, first + (20 + step - 1) / step * step) << "the second entry right after the first";
        uint64_t last = buffers.GetEntry(1).offset + 36;
        for (int i = 0; i < 20; ++i)
        {
            SCOPED_TRACE(i);
            buffers.Commit(state);
            const float value = float(i + 1);
            ASSERT_TRUE(buffers.SetData(1, 1, &value, sizeof(value), 0, false));
            const uint64_t offset = buffers.GetEntry(1).offset;
            EXPECT_EQ(offset % step, 0u);
            // At step 48 with the first entry at 0, the second covers 48 to 84, and its first
            // rewrite belongs at (84 + 47) / 48 * 48 = 96.
            EXPECT_EQ(offset, (last + step - 1) / step * step) << "the next aligned place of the slice";
            last = offset + 36;
        }
    }
}

TEST_F(VKScratchBufferAllocatorTest, AFailedFirstChunkStillLetsLaterNonCoherentChunksBeFlushed)
{
    VKCapabilityOverrides overrides;
    overrides.nonCoherentMemory = 1;
    ScopedVulkanCapabilityOverrides scoped(overrides);
    {
        // The scope limits the injected failure to the constructor's first chunk, so the request
        // after it can get memory.
        ScopedVulkanEntry<vkAllocateMemory> allocate;
        ScopedVulkanEntry<vkAllocateMemory>::Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
        MakeGeometry(1);
    }
    VKScratchBufferAllocator& scratch = *m_Scratch;
    // The constructor survives the failure and leaves the allocator without a chunk.
    ASSERT_EQ(scratch.GetCurrentChunk(), nullptr);
    // The first chunk is made only here, so the need to flush and the entry with the flusher must
    // be settled now and not just in the constructor.
    const VKScratchAllocation piece = scratch.Allocate(64, 1);
    ASSERT_NE(piece.data, nullptr);
    EXPECT_TRUE(scratch.NeedsFlush());
    EXPECT_TRUE(m_Flusher->HasAllocators());
    ScopedVulkanEntry<vkFlushMappedMemoryRanges> flushes;
    ScopedVulkanEntry<vkFlushMappedMemoryRanges>::Observe(&RecordFlush);
    g_FlushedRanges.clear();
    m_Flusher->Flush();
    ASSERT_EQ(g_FlushedRanges.size(), 1u);
    EXPECT_TRUE(Covers(g_FlushedRanges[0], piece));
}

TEST_F(VKScratchBufferAllocatorTest, RequestsWhoseGrowthWouldOverflowAreRefusedWithoutTouchingTheChunk)
{
    VKScratchBufferAllocator& scratch = MakeGeometry(0, 256);
    const VKScratchChunk* first = scratch.GetCurrentChunk();
    ASSERT_NE(first, nullptr);
    // At alignment 256, 2^30 - 16 rounds up to 2^30, and a chunk of four times that would be 2^32
    // bytes, one more than 32 bits can hold. The last size is itself beyond 32 bits.
    for (uint64_t size : {VKScratchBufferAllocator::kMaxRequest - 1, (uint64_t{1} << 30) - 16, uint64_t{1} << 32})
    {
        SCOPED_TRACE(size);
        const VKScratchAllocation refused = scratch.Allocate(size, 1);
        EXPECT_EQ(refused.data, nullptr);
        EXPECT_EQ(refused.size, 0u);
        // The refusal comes before any chunk change: the current chunk is not retired for a
        // request that cannot be met.
        EXPECT_EQ(scratch.GetCurrentChunk(), first);
        EXPECT_EQ(scratch.GetRetiredChunkCount(), 0u);
    }
    // Offset 0 proves that none of the refused requests moved the chunk's end.
    EXPECT_EQ(scratch.Allocate(16, 1).offset, 0) << "the chunk still serves from its start";
}

TEST_F(VKScratchBufferAllocatorTest, ARecordWhoseBuffersWentBackStaysClosedAndIsReused)
{
    VKScratchBufferAllocator& scratch = MakeGeometry();
    // This pointer is read until the end of the test, so the record itself must live on after its
    // buffers have been given back.
    const VKScratchChunk* first = scratch.GetCurrentChunk();
    ASSERT_NE(first, nullptr);
    // Leaves 3 MiB free, too little for the 3.5 MiB (7 * kMiB / 2) requested next.
    ASSERT_NE(scratch.Allocate(1 * kMiB, 1).data, nullptr);
    {
        // Too big for the rest and for a chunk of the same size: the retired chunk's buffers go
        // back, and the bigger chunk cannot be made.
        ScopedVulkanEntry<vkAllocateMemory> allocate;
        ScopedVulkanEntry<vkAllocateMemory>::Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
        EXPECT_EQ(scratch.Allocate(7 * kMiB / 2, 1).data, nullptr);
    }
    EXPECT_EQ(scratch.GetCurrentChunk(), nullptr);
    // The old chunk is not kept as retired, yet its end is left at 2^40 or more, far past any
    // capacity, so an allocation that still adds to it finds no room.
    EXPECT_EQ(scratch.GetRetiredChunkCount(), 0u);
    // An allocation that read the old chunk just before the change may still add to its record.
    EXPECT_GE(static_cast<uint64_t>(first->allocatedEnd.load()), uint64_t{1} << 40) << "no piece of it can be taken";
    RunAndWait();
    const VKScratchAllocation piece = scratch.Allocate(7 * kMiB / 2, 2);
    ASSERT_NE(piece.data, nullptr);
    EXPECT_EQ(piece.offset, 0);
    EXPECT_EQ(scratch.GetCurrentChunk(), first) << "the given-back record serves the next chunk";
    // Four times the 3.5 MiB request gives 14 MiB, so the reused record has taken on the new
    // chunk's capacity.
    EXPECT_EQ(first->capacity, 14 * kMiB);
}

namespace
{
// Notes the thread of every buffer-destroyed event it hears.
class ThreadNotingListener : public VKResourceListener
{
public:
    // The mask has the bit of this one event, the only one the class overrides.
    ThreadNotingListener() : VKResourceListener(1u << kVKEventAnyBufferDestroyed) {}
    void OnAnyBufferDestroyed(VkBuffer) override
    {
        // The event arrives on whichever thread destroys the buffer, while the test may read the
        // list from another.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Returns a copy made under the lock, so the caller can walk it without holding the mutex.
        return m_Threads;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::thread::id> m_Threads;
};
} // namespace

TEST_F(VKScratchBufferAllocatorTest, ConcurrencyChunksReleasedOnJobThreadsAreDestroyedOnTheDeviceThread)
{
    VKScratchBufferAllocator& scratch = MakeGeometry();
    VKResourceEventRegistry& registry = GetResourceEventRegistry();
    ThreadNotingListener listener;
    registry.Register(&listener, listener.GetEventMask());
    std::atomic<bool> done{false};
    // A job thread outgrows chunks whose fences have completed: each change releases the
    // retired, smaller chunk. Meanwhile the device thread's programs come and go as listeners.
    std::thread job([&] {
        // 4 MiB chunk: the second 3 MiB moves to a 12 MiB chunk, the second 7 MiB to a 28 MiB one.
        for (uint64_t size : {3 * kMiB, 3 * kMiB, 7 * kMiB, 7 * kMiB})
            EXPECT_NE(scratch.Allocate(size, 0).data, nullptr);
        // The release store pairs with the acquire load in the loop below, which keeps the
        // registry busy until the job has finished.
        done.store(true, std::memory_order_release);
    });
    std::vector<std::unique_ptr<ThreadNotingListener>> programs;
    // At least eight turns run even if the job ends first. Listeners are dropped from the fifth
    // on, so both registering and unregistering happen.
    for (int turn = 0; !done.load(std::memory_order_acquire) || turn < 8; ++turn)
    {
        programs.push_back(std::make_unique<ThreadNotingListener>());
        registry.Register(programs.back().get(), programs.back()->GetEventMask());
        if (programs.size() > 4)
        {
            // The registry was given a raw pointer, so a listener is unregistered before it is
            // destroyed.
            registry.Unregister(programs.front().get());
            programs.erase(programs.begin());
        }
    }
    job.join();
    // Checked after the join and before RunAndWait: the job has outgrown its chunks by now, but
    // their buffers are only queued for release.
    EXPECT_TRUE(listener.Threads().empty()) << "no buffer was destroyed on the job thread";
    RunAndWait();
    const std::vector<std::thread::id> threads = listener.Threads();
    EXPECT_FALSE(threads.empty()) << "the released chunks were destroyed once the device collected them";
    for (const std::thread::id& thread : threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
    for (const std::unique_ptr<ThreadNotingListener>& program : programs)
        registry.Unregister(program.get());
    // The listener lives on this stack frame and must leave the registry before the function
    // returns.
    registry.Unregister(&listener);
}

TEST_F(VKScratchBufferAllocatorTest, ConcurrencyNeverHandsOutOverlappingPieces)
{
    VKScratchBufferAllocator& scratch = MakeGeometry(0, 64);
    struct Piece
    {
        VkBuffer buffer;
        int64_t offset;
    };
    // Each thread appends to a list of its own, and the outer vector has its full size before the
    // threads start, so no lock is needed.
    std::vector<std::vector<Piece>> pieces(8);
    std::vector<std::thread> threads;
    // Each 200-byte request takes 256 bytes, so a 4 MiB chunk serves 16384 of them. The 32000
    // requests in total force at least one chunk change while the threads are running.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4000; ++i)
            {
                const VKScratchAllocation piece = scratch.Allocate(200, 1);
                if (piece.data != nullptr)
                {
                    *static_cast<uint32_t*>(piece.data) = static_cast<uint32_t>(t);
                    pieces[t].push_back({piece.buffer, piece.offset});
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Offsets start again at 0 in another chunk, so a piece is identified by its buffer and offset
    // together.
    std::vector<std::pair<VkBuffer, int64_t>> all;
    for (const std::vector<Piece>& list : pieces)
    {
        EXPECT_EQ(list.size(), 4000u);
        for (const Piece& piece : list)
            all.emplace_back(piece.buffer, piece.offset);
    }
    // Once sorted, pieces of one buffer are in offset order, so comparing neighbours is enough to
    // find any overlap.
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i)
    {
        if (all[i].first == all[i - 1].first)
        {
            // 200 bytes rounded up to the alignment of 64 make 256, the smallest distance two
            // pieces may have.
            ASSERT_GE(all[i].second - all[i - 1].second, 256);
        }
    }
}

TEST_F(VKScratchBufferAllocatorTest, AMirroredChunkCopiesWhatWasWrittenIntoItsDeviceLocalBuffer)
{
    // Built without MakeGeometry, because this test needs the device-local mirror, which that
    // helper leaves off, and a chunk of only 4096 bytes that is quickly filled.
    m_Flusher = std::make_unique<VKMappedRangeFlusher>(0, Device());
    m_Scratch = std::make_unique<VKScratchBufferAllocator>(*m_Allocator, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 4096, true, 256, 1, *m_Flusher);
    const VKScratchChunk* chunk = m_Scratch->GetCurrentChunk();
    ASSERT_NE(chunk, nullptr);
    ASSERT_NE(chunk->deviceLocal, nullptr);
    const VKScratchAllocation piece = m_Scratch->AllocateWithCommandBuffer(1000, m_CommandBuffer.get(), 1);
    ASSERT_NE(piece.data, nullptr);
    EXPECT_EQ(piece.buffer, chunk->deviceLocal->GetBuffer()) << "the GPU reads the mirror";
    std::fill_n(static_cast<uint8_t*>(piece.data), 1000, uint8_t{0x6B});
    // Records a copy of the part handed out so far. The copied end stands at 1024, since the
    // 1000-byte piece took four alignments of 256.
    m_Scratch->CopyToDeviceLocalLocked(m_CommandBuffer.get());
    EXPECT_EQ(chunk->copiedEnd, 1024u);
    // The mirror takes the fence of the command buffer that writes it, which tells when the copy
    // is done.
    EXPECT_EQ(chunk->deviceLocal->GetFenceValue(), m_CommandBuffer->GetFenceValue());
    // The copy is only recorded until now, so the mirror's bytes can be checked only after the
    // device has run it.
    RunAndWait();
    const uint8_t* mirror = static_cast<const uint8_t*>(chunk->deviceLocal->GetMapped());
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(std::count(mirror, mirror + 1000, uint8_t{0x6B}), 1000);
    // A chunk change copies the rest of the retired chunk through the caller's command buffer.
    const VKScratchAllocation rest = m_Scratch->AllocateWithCommandBuffer(3072, m_CommandBuffer.get(), 2);
    // 1024 + 3072 is exactly 4096, so this piece still fits and fills the chunk.
    ASSERT_NE(rest.data, nullptr);
    std::fill_n(static_cast<uint8_t*>(rest.data), 3072, uint8_t{0x11});
    // These 16 bytes no longer fit and force the chunk change. The bytes from 1024 to 4096 have
    // not been copied yet, and the change must record that copy before the chunk is retired.
    ASSERT_NE(m_Scratch->AllocateWithCommandBuffer(16, m_CommandBuffer.get(), 2).data, nullptr);
    EXPECT_EQ(chunk->copiedEnd, 4096u);
    RunAndWait();
    // Counting starts at 1024, because the first copy already covered the bytes before it.
    EXPECT_EQ(std::count(mirror + 1024, mirror + 4096, uint8_t{0x11}), 3072);
}
