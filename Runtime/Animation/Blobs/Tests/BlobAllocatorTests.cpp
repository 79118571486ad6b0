/*
 * Checks how the linear and the chained blob allocator carve memory: alignment, padding, exact
 * fits, refusals and block growth. The linear cases run from a table over a stack block, each with
 * a fresh allocator, and follow the cursor through GetUsedBytes. The chained tests share a fixture
 * that compares the live bytes of kMemAnimation before and after, so a block left behind fails the
 * test that made it.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/LinearBlobAllocator.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// One allocator's run: `granted` is parallel to `requests` and needs one entry for each of them,
// since the loop indexes both with the same counter.
struct LinearCase
{
    const char* name;
    size_t blockSize;
    // Requests in order: size, alignment, whether it gets memory.
    std::vector<std::pair<size_t, size_t>> requests;
    std::vector<bool> granted;
    size_t usedAfter;
};
} // namespace

TEST(LinearBlobAllocator, CarvesInOrderAndRefusesWhatDoesNotFit)
{
    // Padding case traced: the 1-byte request ends at 1, so 60 bytes aligned to 8 would run from 8
    // to 68, past 64, and are refused. 56 bytes from 8 end at exactly 64 and fit.
    const LinearCase cases[] = {
        {"a request ending exactly at the end fits, one more byte does not", 64, {{64, 8}, {1, 1}}, {true, false}, 64},
        {"padding counts against the block", 64, {{1, 1}, {60, 8}, {56, 8}}, {true, false, true}, 64},
        {"a refused request leaves the cursor for a smaller one", 32, {{8, 4}, {32, 4}, {24, 4}}, {true, false, true}, 32},
        {"an empty block refuses everything but size 0", 0, {{1, 1}, {0, 4}}, {false, true}, 0},
        {"a size near the address space's end is refused, not wrapped", 16, {{SIZE_MAX, 1}, {SIZE_MAX - 4, 8}, {16, 16}},
            {false, false, true}, 16},
        {"an alignment that is no power of two is refused", 64, {{4, 3}, {4, 4}}, {false, true}, 4},
    };
    for (const LinearCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Aligned to 16, above the largest alignment a case is granted, so the padding depends on
        // the offset alone and the expected totals hold wherever the stack puts the block.
        alignas(16) unsigned char block[128];
        LinearBlobAllocator allocator(block, c.blockSize);
        for (size_t i = 0; i < c.requests.size(); ++i)
        {
            const size_t usedBefore = allocator.GetUsedBytes();
            void* p = allocator.Allocate(c.requests[i].first, c.requests[i].second);
            EXPECT_EQ(p != nullptr, c.granted[i]) << "request " << i;
            // A granted request of size 0 also gets a non-null pointer, even from a block of 0
            // bytes.
            if (p != nullptr)
            {
                EXPECT_EQ(Address(p) % c.requests[i].second, 0u);
                EXPECT_GE(Address(p), Address(block) + usedBefore);
                EXPECT_LE(Address(p) + c.requests[i].first, Address(block) + c.blockSize);
            }
            else
            {
                // A refusal must cost nothing, neither the bytes asked for nor the padding before
                // them.
                EXPECT_EQ(allocator.GetUsedBytes(), usedBefore) << "a refusal moved the cursor";
            }
        }
        EXPECT_EQ(allocator.GetUsedBytes(), c.usedAfter);
    }
}

// The starting figure is taken when the fixture is constructed, before the test body. TearDown
// runs after the body's locals are destroyed, so the allocators have already given their blocks
// back when the two figures are compared.
class ChainedBlobAllocatorTest : public testing::Test
{
protected:
    void TearDown() override { EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_LiveBefore); }

    const int64_t m_LiveBefore = GetMemoryLabelLiveBytes(kMemAnimation);
};

TEST_F(ChainedBlobAllocatorTest, LargeRequestGetsItsOwnBlockThenTheMinimumApplies)
{
    ChainedBlobAllocator allocator(kMemAnimation);
    void* big = allocator.Allocate(10000, 8);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // 10000 is above the 4096 minimum, so the block is made to the request's size and is full at
    // once. The next 8 bytes therefore need a second block, this time of the minimum size.
    EXPECT_EQ(allocator.GetBlockCapacity(0), 10000u);
    void* small = allocator.Allocate(8, 8);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(allocator.GetBlockCapacity(1), 4096u);
    // The blocks are the allocator's label's.
    EXPECT_GE(GetMemoryLabelLiveBytes(kMemAnimation) - m_LiveBefore, 14096);
}

TEST_F(ChainedBlobAllocatorTest, SmallRequestsShareABlockAtTheirAlignment)
{
    ChainedBlobAllocator allocator(kMemAnimation);
    std::vector<uintptr_t> seen;
    // Three bytes at a time leave the cursor off most of the alignments that follow, so padding is
    // needed again and again. The smaller alignments at the end come after the large ones.
    const size_t alignments[] = {1, 4, 8, 16, 32, 64, 4, 2};
    for (size_t alignment : alignments)
    {
        void* p = allocator.Allocate(3, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Address(p) % alignment, 0u) << alignment;
        for (uintptr_t other : seen)
        {
            // Half-open ranges of 3 bytes: the new one must start at or after the other's end, or
            // end at or before its start.
            EXPECT_TRUE(Address(p) >= other + 3 || Address(p) + 3 <= other) << "two allocations overlap";
        }
        seen.push_back(Address(p));
    }
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(allocator.GetBlockCapacity(0), ChainedBlobAllocator::kDefaultMinimumBlockSize);
    // A first block aligned for a large alignment still holds its full capacity.
    ChainedBlobAllocator aligned(kMemAnimation, 64);
    // The request equals the whole capacity, so padding up to 256 may not be taken out of the 64
    // bytes. Writing the first and last byte touches both ends of what was granted.
    unsigned char* p = static_cast<unsigned char*>(aligned.Allocate(64, 256));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Address(p) % 256, 0u);
    p[0] = 1;
    p[63] = 1;
    EXPECT_EQ(aligned.GetBlockCount(), 1u);
}

TEST_F(ChainedBlobAllocatorTest, ReserveStartsABlockOfExactlyThatSize)
{
    ChainedBlobAllocator allocator(kMemAnimation);
    allocator.Reserve(0);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    ASSERT_NE(allocator.Allocate(16, 4), nullptr);
    // The first block has plenty of room left, yet Reserve starts a new one, and its 100 bytes are
    // not raised to the minimum block size.
    allocator.Reserve(100);
    ASSERT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(allocator.GetBlockCapacity(1), 100u);
    // What was reserved is handed out from the reserved block, 16-aligned at its start; the first
    // request beyond it starts a further block.
    void* first = allocator.Allocate(60, 4);
    // 60 is a multiple of 4, so no padding comes between the two, and 60 + 40 uses up the 100
    // bytes exactly. Even one more byte needs a third block.
    void* second = allocator.Allocate(40, 4);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Address(first) % 16, 0u);
    EXPECT_EQ(Address(second), Address(first) + 60);
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    ASSERT_NE(allocator.Allocate(1, 1), nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 3u);
    // Reserving into an empty chain makes the first block.
    ChainedBlobAllocator empty(kMemAnimation);
    empty.Reserve(32);
    EXPECT_EQ(empty.GetBlockCount(), 1u);
    EXPECT_EQ(empty.GetBlockCapacity(0), 32u);
}

TEST_F(ChainedBlobAllocatorTest, ImpossibleRequestsFailAndLeaveTheChainAsItWas)
{
    ChainedBlobAllocator allocator(kMemAnimation);
    void* first = allocator.Allocate(8, 8);
    ASSERT_NE(first, nullptr);
    // The first size leaves no room in size_t for padding or bookkeeping on top of it. The second
    // does not wrap, but is far more than can be allocated, so the failure has to come from the
    // allocation itself.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX - 8, 8), nullptr);
    EXPECT_EQ(allocator.Allocate(size_t(1) << 52, 8), nullptr);
    allocator.Reserve(SIZE_MAX);
    allocator.Reserve(size_t(1) << 52);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // The cursor did not move: the next request lands right behind the first.
    void* next = allocator.Allocate(8, 8);
    EXPECT_EQ(Address(next), Address(first) + 8);
}

TEST_F(ChainedBlobAllocatorTest, ReleaseFreesEveryBlockAndStartsAfresh)
{
    ChainedBlobAllocator allocator(kMemAnimation);
    for (int i = 0; i < 5; ++i)
    {
        // Two requests of 3000 do not fit in one block of 4096, so each of the five starts its
        // own.
        ASSERT_NE(allocator.Allocate(3000, 16), nullptr);
    }
    EXPECT_EQ(allocator.GetBlockCount(), 5u);
    allocator.Release();
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    // The memory is back as soon as Release returns, not only when the allocator is destroyed, and
    // the allocator can be used again.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_LiveBefore);
    ASSERT_NE(allocator.Allocate(8, 8), nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
}
