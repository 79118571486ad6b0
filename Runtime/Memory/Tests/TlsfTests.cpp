/*
 * Runs the tlsf allocator on small private pools and checks alignment, block sizes, merging,
 * resizing and the detection of damage. Each test builds the control structure inside memory owned
 * by a TlsfPoolMemory, so that object must outlive every pointer taken from the pool. A CheckHeap
 * result of 0 stands for a consistent heap, while TlsfTestWalk lists the blocks so that neighbours
 * can be compared by index. Byte patterns written into blocks show whether a move or work on
 * another block changed their contents. Tests that name exact neighbours rely on a fresh pool
 * handing out consecutive blocks from its start.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Memory/Tlsf.h"

namespace
{
// Pool memory from the C library, 16-aligned like the heap's pools.
class TlsfPoolMemory
{
public:
    // A size of 0 still allocates 16 bytes, so Get returns a real address while Bytes reports 0.
    // If the allocation fails the pointer is null, which free accepts in the destructor.
    explicit TlsfPoolMemory(size_t bytes) : m_Bytes(bytes)
    {
        if (posix_memalign(&m_Memory, 16, bytes != 0 ? bytes : 16) != 0)
            m_Memory = nullptr;
    }
    ~TlsfPoolMemory() { free(m_Memory); }
    // A copy would free the same memory a second time.
    TlsfPoolMemory(const TlsfPoolMemory&) = delete;
    TlsfPoolMemory& operator=(const TlsfPoolMemory&) = delete;

    void* Get() const { return m_Memory; }
    size_t Bytes() const { return m_Bytes; }

private:
    void* m_Memory = nullptr;
    size_t m_Bytes;
};

struct TlsfWalkedBlock
{
    char* pointer;
    size_t size;
    bool used;
};

// WalkPool passes userData through untouched, so it must be the vector that TlsfTestWalk supplied.
void TlsfTestCollectBlock(void* pointer, size_t size, bool used, void* userData)
{
    static_cast<std::vector<TlsfWalkedBlock>*>(userData)->push_back({static_cast<char*>(pointer), size, used});
}

// Snapshots the pool as it is now; later allocations or frees do not update the result. Callers
// read it in address order, so walked[1] is the block directly behind walked[0].
std::vector<TlsfWalkedBlock> TlsfTestWalk(const tlsf::Control* control)
{
    std::vector<TlsfWalkedBlock> blocks;
    tlsf::WalkPool(control, TlsfTestCollectBlock, &blocks);
    return blocks;
}

// Neighbouring bytes differ by 31 modulo 256, so data shifted by a few bytes no longer matches:
// seed 7 gives 7, 38, 69. Only the low eight bits of the seed count, which makes seeds 5 and 261
// equal.
void TlsfTestFillPattern(void* pointer, size_t size, unsigned seed)
{
    unsigned char* bytes = static_cast<unsigned char*>(pointer);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 31);
}

// The size may be smaller than the one filled, because byte i depends only on the seed and i. That
// is how a shrunken block is checked. A size of 0 matches.
bool TlsfTestHasPattern(const void* pointer, size_t size, unsigned seed)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(pointer);
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != static_cast<unsigned char>(seed + i * 31))
            return false;
    }
    return true;
}

bool TlsfTestIsAlignedTo(const void* pointer, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(pointer) % alignment == 0;
}

TEST(Tlsf, PoolsTooSmallForTheControlStructureAndOneBlockAreRefused)
{
    struct Row
    {
        size_t bytes;
        bool accepted;
    };
    const Row rows[] = {
        {0, false},
        {6575, false}, // one byte short of control + minimum block
        {6576, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bytes);
        TlsfPoolMemory memory(row.bytes);
        // The heap sits below the console printer and writes this line to standard output itself.
        testing::internal::CaptureStdout();
        tlsf::Control* control = tlsf::CreateWithPool(memory.Get(), row.bytes);
        // The capture has to end before the checks, since a failed ASSERT leaves the test and only
        // one stdout capture may be open at a time.
        const std::string output = testing::internal::GetCapturedStdout();
        if (!row.accepted)
        {
            EXPECT_EQ(control, nullptr);
            EXPECT_EQ(output, "tlsf_create: Pool size must be at least 6576 bytes.\n");
            continue;
        }
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(output, "");
        // The 1-byte request is raised to the minimum block size and takes the whole remaining
        // pool. The block must therefore end at the pool's last byte, and the next request must
        // fail.
        void* only = tlsf::AllocateAligned(control, 8, 1);
        ASSERT_NE(only, nullptr);
        EXPECT_EQ(tlsf::GetBlockSize(only), tlsf::kMinimumBlockSize);
        EXPECT_EQ(static_cast<char*>(only) + tlsf::kMinimumBlockSize, static_cast<char*>(memory.Get()) + row.bytes);
        EXPECT_EQ(tlsf::AllocateAligned(control, 8, 1), nullptr);
        EXPECT_EQ(tlsf::CheckHeap(control), 0);
    }
}

TEST(Tlsf, AllocationsHonourAlignmentAndSize)
{
    TlsfPoolMemory memory(1024 * 1024);
    tlsf::Control* control = tlsf::CreateWithPool(memory.Get(), memory.Bytes());
    ASSERT_NE(control, nullptr);

    const size_t alignments[] = {8, 16, 32, 64, 256, 4096};
    const size_t sizes[] = {0, 1, 24, 100, 1000, 20000};
    std::vector<void*> blocks;
    for (size_t alignment : alignments)
    {
        for (size_t size : sizes)
        {
            SCOPED_TRACE(testing::Message() << "alignment " << alignment << " size " << size);
            void* block = tlsf::AllocateAligned(control, alignment, size);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(TlsfTestIsAlignedTo(block, alignment));
            // A size of 0 also yields a real block of at least the minimum size, unlike
            // ReallocateAligned, where 0 frees.
            EXPECT_GE(tlsf::GetBlockSize(block), size < tlsf::kMinimumBlockSize ? tlsf::kMinimumBlockSize : size);
            // Writing every requested byte lets the CheckHeap below notice a block that overlaps
            // the heap's own bookkeeping.
            TlsfTestFillPattern(block, size, static_cast<unsigned>(blocks.size()));
            blocks.push_back(block);
            ASSERT_EQ(tlsf::CheckHeap(control), 0);
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        tlsf::Free(control, blocks[i]);
    EXPECT_EQ(tlsf::CheckHeap(control), 0);
    // Large alignments leave gaps in front of the payloads. A single remaining block shows that
    // those gaps were merged back as well.
    const std::vector<TlsfWalkedBlock> walked = TlsfTestWalk(control);
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_FALSE(walked[0].used);
}

TEST(Tlsf, RequestsOfFourGigabytesOrMoreAreRefused)
{
    TlsfPoolMemory memory(64 * 1024);
    tlsf::Control* control = tlsf::CreateWithPool(memory.Get(), memory.Bytes());
    ASSERT_NE(control, nullptr);
    // Rounding must not wrap: SIZE_MAX + 7 overflows to 6, which rounds down to 0 and would look
    // like a tiny request. Alignment 64 repeats the check where extra room for aligning enters the
    // sum.
    const size_t sizes[] = {tlsf::kMaximumBlockSize, tlsf::kMaximumBlockSize - 1, SIZE_MAX};
    for (size_t size : sizes)
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(tlsf::AllocateAligned(control, 8, size), nullptr);
        EXPECT_EQ(tlsf::AllocateAligned(control, 64, size), nullptr);
    }
    EXPECT_EQ(tlsf::CheckHeap(control), 0);
}

TEST(Tlsf, FreeingEveryBlockInAnyOrderMergesThePoolIntoOneFreeBlock)
{
    TlsfPoolMemory memory(64 * 1024);
    tlsf::Control* control = tlsf::CreateWithPool(memory.Get(), memory.Bytes());
    ASSERT_NE(control, nullptr);
    const size_t initialSize = TlsfTestWalk(control)[0].size;
    EXPECT_EQ(initialSize, 64 * 1024 - tlsf::kControlSize);

    void* blocks[6];
    for (int i = 0; i < 6; ++i)
    {
        // The sizes are 100, 400, 700, 1000, 1300 and 1600, laid out one after another with the
        // rest of the pool free behind block 5.
        blocks[i] = tlsf::AllocateAligned(control, 8, 100 + i * 300);
        ASSERT_NE(blocks[i], nullptr);
    }
    // Middle first (no neighbour free), then blocks that merge forwards, backwards and both ways.
    const int order[] = {2, 4, 3, 0, 5, 1};
    // Blocks 2, 4 and 0 become free with no free neighbour. Block 3 then joins 2 and 4, block 5
    // joins that run to the free tail, and block 1 closes the last gap.
    for (int index : order)
    {
        tlsf::Free(control, blocks[index]);
        ASSERT_EQ(tlsf::CheckHeap(control), 0) << "after freeing block " << index;
    }
    const std::vector<TlsfWalkedBlock> walked = TlsfTestWalk(control);
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_FALSE(walked[0].used);
    EXPECT_EQ(walked[0].size, initialSize);
}

// Gives each test a fresh 64 KB heap. Tests that loop over rows call SetUp again, which builds a
// new heap over the same memory and invalidates every pointer from the previous row.
class TlsfReallocation : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Control = tlsf::CreateWithPool(m_Memory.Get(), m_Memory.Bytes());
        // In a direct call from a test body, a failed ASSERT leaves only SetUp, not the calling
        // test.
        ASSERT_NE(m_Control, nullptr);
    }

    TlsfPoolMemory m_Memory{64 * 1024};
    tlsf::Control* m_Control = nullptr;
};

// The limit is 256 + 512 + 8 = 776 bytes, because merging also gains the successor's size word. At
// 784 the block has to move, and its first 256 bytes must move with it.
TEST_F(TlsfReallocation, GrowsInPlaceIntoAFreeSuccessorWhenItFits)
{
    struct Row
    {
        size_t newSize;
        bool inPlace;
    };
    const Row rows[] = {
        {600, true},
        {256 + 512 + 8, true},  // exactly the block, the free successor and its size word
        {256 + 512 + 16, false}, // one granule more
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.newSize);
        SetUp();
        void* block = tlsf::AllocateAligned(m_Control, 8, 256);
        void* successor = tlsf::AllocateAligned(m_Control, 8, 512);
        // Stays allocated so that the freed successor cannot merge with the pool's tail, which
        // would let every row grow in place.
        void* guard = tlsf::AllocateAligned(m_Control, 8, 64);
        ASSERT_TRUE(block && successor && guard);
        tlsf::Free(m_Control, successor);
        TlsfTestFillPattern(block, 256, 7);

        void* resized = tlsf::ReallocateAligned(m_Control, block, 8, row.newSize);
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(resized == block, row.inPlace);
        EXPECT_GE(tlsf::GetBlockSize(resized), row.newSize);
        EXPECT_TRUE(TlsfTestHasPattern(resized, 256, 7));
        EXPECT_EQ(tlsf::CheckHeap(m_Control), 0);
    }
}

// A split costs 8 bytes for the new size word. Shrinking to 232 would leave 24 - 8 = 16 bytes, so
// the block stays at 256; shrinking to 224 leaves 24, which becomes a free block.
TEST_F(TlsfReallocation, ShrinkingSplitsOffASurplusOfThirtyTwoBytesOrMore)
{
    struct Row
    {
        size_t newSize;
        size_t blockSize;
    };
    const Row rows[] = {
        {232, 256}, // surplus 24: kept
        {224, 224}, // surplus 32: a 24-byte free block behind it
        {100, 104},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.newSize);
        SetUp();
        void* block = tlsf::AllocateAligned(m_Control, 8, 256);
        void* guard = tlsf::AllocateAligned(m_Control, 8, 64);
        ASSERT_TRUE(block && guard);
        TlsfTestFillPattern(block, 256, 3);

        EXPECT_EQ(tlsf::ReallocateAligned(m_Control, block, 8, row.newSize), block);
        EXPECT_EQ(tlsf::GetBlockSize(block), row.blockSize);
        EXPECT_TRUE(TlsfTestHasPattern(block, row.newSize, 3));
        const std::vector<TlsfWalkedBlock> walked = TlsfTestWalk(m_Control);
        // A kept surplus gives block, guard and tail; a split adds one free block between block
        // and guard.
        ASSERT_GE(walked.size(), 3u);
        if (row.blockSize != 256)
        {
            EXPECT_FALSE(walked[1].used);
            // For a request of 100, rounded up to 104, this is 256 - 104 - 8 = 144.
            EXPECT_EQ(walked[1].size, 256 - row.blockSize - 8);
        }
        else
        {
            EXPECT_EQ(walked[1].pointer, guard);
        }
        EXPECT_EQ(tlsf::CheckHeap(m_Control), 0);
    }
}

TEST_F(TlsfReallocation, ShrinkingMergesTheSurplusWithAFreeSuccessor)
{
    void* block = tlsf::AllocateAligned(m_Control, 8, 512);
    void* successor = tlsf::AllocateAligned(m_Control, 8, 200);
    void* guard = tlsf::AllocateAligned(m_Control, 8, 64);
    ASSERT_TRUE(block && successor && guard);
    tlsf::Free(m_Control, successor);

    EXPECT_EQ(tlsf::ReallocateAligned(m_Control, block, 8, 128), block);
    const std::vector<TlsfWalkedBlock> walked = TlsfTestWalk(m_Control);
    ASSERT_GE(walked.size(), 3u);
    EXPECT_FALSE(walked[1].used);
    // The surplus of 376 bytes absorbs the successor's 8-byte size word and its 200 bytes, giving
    // one free block of 584.
    EXPECT_EQ(walked[1].size, (512 - 128 - 8) + 8 + 200);
    EXPECT_EQ(walked[2].pointer, guard);
    EXPECT_EQ(tlsf::CheckHeap(m_Control), 0);
}

TEST_F(TlsfReallocation, MovesWhenTheSuccessorIsUsedOrTheBlockIsMisalignedAndKeepsTheContents)
{
    void* block = tlsf::AllocateAligned(m_Control, 8, 256);
    void* guard = tlsf::AllocateAligned(m_Control, 8, 64);
    ASSERT_TRUE(block && guard);
    TlsfTestFillPattern(block, 256, 11);

    void* grown = tlsf::ReallocateAligned(m_Control, block, 8, 1000);
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, block);
    EXPECT_TRUE(TlsfTestHasPattern(grown, 256, 11));

    // The pool's first payload sits 8 bytes past a 16-byte boundary, so it is free again and
    // misaligned for 64: even a smaller size must move.
    ASSERT_FALSE(TlsfTestIsAlignedTo(block, 64));
    // The grown block was cut directly behind the guard, (256 + 8) + (64 + 8) = 336 bytes past the
    // first payload. That is a multiple of 16, so it has the same 8-byte remainder and is
    // misaligned too.
    void* aligned = tlsf::ReallocateAligned(m_Control, grown, 64, 100);
    ASSERT_NE(aligned, nullptr);
    EXPECT_TRUE(TlsfTestIsAlignedTo(aligned, 64));
    EXPECT_TRUE(TlsfTestHasPattern(aligned, 100, 11));
    EXPECT_EQ(tlsf::CheckHeap(m_Control), 0);
}

// A null result for a non-zero size leaves the caller owning the old block, with size and contents
// unchanged. The first size exceeds the 64 KB pool, the second reaches the allocator's own limit.
// The 300 bytes occupy 304 after rounding to 8.
TEST_F(TlsfReallocation, AFailedMoveKeepsTheOldBlock)
{
    void* block = tlsf::AllocateAligned(m_Control, 8, 300);
    ASSERT_NE(block, nullptr);
    TlsfTestFillPattern(block, 300, 5);
    const size_t sizes[] = {128 * 1024, tlsf::kMaximumBlockSize};
    for (size_t size : sizes)
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(tlsf::ReallocateAligned(m_Control, block, 8, size), nullptr);
        EXPECT_TRUE(TlsfTestHasPattern(block, 300, 5));
        EXPECT_EQ(tlsf::GetBlockSize(block), 304u);
        EXPECT_EQ(tlsf::CheckHeap(m_Control), 0);
    }
}

TEST_F(TlsfReallocation, ANullPointerAllocatesAndSizeZeroFrees)
{
    void* block = tlsf::ReallocateAligned(m_Control, nullptr, 32, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(TlsfTestIsAlignedTo(block, 32));
    // Null is the normal result here, so callers must not treat it as a failed move when the size
    // is 0.
    EXPECT_EQ(tlsf::ReallocateAligned(m_Control, block, 32, 0), nullptr);
    const std::vector<TlsfWalkedBlock> walked = TlsfTestWalk(m_Control);
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_FALSE(walked[0].used);
}

TEST(Tlsf, CheckHeapReportsACorruptSizeWord)
{
    TlsfPoolMemory memory(64 * 1024);
    tlsf::Control* control = tlsf::CreateWithPool(memory.Get(), memory.Bytes());
    void* first = tlsf::AllocateAligned(control, 8, 100);
    void* second = tlsf::AllocateAligned(control, 8, 100);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(tlsf::CheckHeap(control), 0);

    // The size word lies directly in front of the payload. Adding 64 keeps its low flag bits but
    // makes the block appear to end in the wrong place.
    size_t* sizeWord = static_cast<size_t*>(second) - 1;
    const size_t saved = *sizeWord;
    *sizeWord = saved + 64;
    EXPECT_GT(tlsf::CheckHeap(control), 0);
    *sizeWord = saved | 1; // marked free but on no list
    EXPECT_GT(tlsf::CheckHeap(control), 0);
    *sizeWord = saved;
    // Restoring the word brings the result back to 0, so the earlier checks left the heap
    // unchanged.
    EXPECT_EQ(tlsf::CheckHeap(control), 0);
}

TEST(Tlsf, RandomOperationsKeepTheHeapConsistentAndTheContentsIntact)
{
    TlsfPoolMemory memory(512 * 1024);
    tlsf::Control* control = tlsf::CreateWithPool(memory.Get(), memory.Bytes());
    ASSERT_NE(control, nullptr);

    struct Live
    {
        void* pointer;
        size_t size;
        unsigned seed;
    };
    std::vector<Live> live;
    // The fixed seed and plain modulo make every run repeat the same sequence; the standard fixes
    // the output of mt19937 but not that of its distributions.
    std::mt19937 random(20240611);
    const size_t alignments[] = {8, 16, 32, 64, 128};
    for (unsigned step = 0; step < 20000; ++step)
    {
        const unsigned operation = random() % 10;
        const size_t alignment = alignments[random() % 5];
        // About a quarter of the sizes range up to 20000, the others up to 400. The size is never
        // 0, because a reallocation to 0 would free the block and the null branch below would then
        // read freed memory.
        const size_t size = random() % 4 == 0 ? 1 + random() % 20000 : 1 + random() % 400;
        // Half of the steps allocate, three in ten free and two in ten reallocate. An empty list
        // forces an allocation, which also keeps the modulo by live.size() below from dividing by
        // zero.
        if (operation < 5 || live.empty())
        {
            void* block = tlsf::AllocateAligned(control, alignment, size);
            if (block == nullptr)
                continue; // the pool is full for now
            ASSERT_TRUE(TlsfTestIsAlignedTo(block, alignment));
            ASSERT_GE(tlsf::GetBlockSize(block), size);
            TlsfTestFillPattern(block, size, step);
            live.push_back({block, size, step});
        }
        else if (operation < 8)
        {
            const size_t index = random() % live.size();
            ASSERT_TRUE(TlsfTestHasPattern(live[index].pointer, live[index].size, live[index].seed));
            tlsf::Free(control, live[index].pointer);
            // Overwriting with the last entry avoids shifting the list; its order carries no
            // meaning.
            live[index] = live.back();
            live.pop_back();
        }
        else
        {
            Live& entry = live[random() % live.size()];
            void* resized = tlsf::ReallocateAligned(control, entry.pointer, alignment, size);
            if (resized == nullptr)
            {
                ASSERT_TRUE(TlsfTestHasPattern(entry.pointer, entry.size, entry.seed));
                continue;
            }
            ASSERT_TRUE(TlsfTestIsAlignedTo(resized, alignment));
            // Only the shorter of the old and new lengths survives a resize. This must be checked
            // before the refill with the new seed.
            ASSERT_TRUE(TlsfTestHasPattern(resized, entry.size < size ? entry.size : size, entry.seed));
            TlsfTestFillPattern(resized, size, step);
            entry = {resized, size, step};
        }
        // A step that left through continue skips this check.
        if (step % 500 == 0)
        {
            ASSERT_EQ(tlsf::CheckHeap(control), 0) << "at step " << step;
        }
    }
    for (const Live& entry : live)
    {
        ASSERT_TRUE(TlsfTestHasPattern(entry.pointer, entry.size, entry.seed));
        tlsf::Free(control, entry.pointer);
    }
    EXPECT_EQ(tlsf::CheckHeap(control), 0);
    EXPECT_EQ(TlsfTestWalk(control).size(), 1u);
}
} // namespace
