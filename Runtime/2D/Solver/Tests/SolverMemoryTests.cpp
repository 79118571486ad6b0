/*
 * Exercises the two allocators behind the solver: the pool, which cuts chunks into blocks of fixed
 * size classes, and the scratch stack, which spills to the heap when it can't hold a request. The
 * tests watch them through chunk counts, block addresses and the live bytes of the Physics2D
 * label. Several leave pool blocks unfreed; the pool is a local, so its destructor must return the
 * chunks before the fixture's TearDown expects zero live bytes.
 */
#include <memory>
#include <vector>

#include "Runtime/2D/Solver/Common/ScratchStack.h"
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Common/SolverAlloc.h"
#include "Runtime/2D/Solver/Tests/SolverTestFixture.h"
#include "Runtime/Core/Logging/Assert.h"

namespace solver2d
{
namespace
{

using SmallBlockPoolTests = SolverTest;
using ScratchStackTests = SolverTest;

TEST_F(SmallBlockPoolTests, ZeroSizeGivesNullAndFreeingNullDoesNothing)
{
    SmallBlockPool pool;
    EXPECT_EQ(pool.Allocate(0), nullptr);
    pool.Free(nullptr, 0);
    EXPECT_EQ(pool.GetChunkCount(), 0);
}

TEST_F(SmallBlockPoolTests, RequestsAreServedByTheSmallestClassThatHoldsThem)
{
    // The sizes sit on and just past class limits: 16 still fits the 16-byte class, while 17 moves
    // up to 32.
    struct Row
    {
        int32_t size;
        int32_t classSize;
    };
    const Row rows[] = {
        {1, 16}, {16, 16}, {17, 32}, {33, 64}, {65, 96}, {256, 256}, {257, 320}, {639, 640}, {640, 640},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.size);
        EXPECT_EQ(SmallBlockPool::kBlockSizes[SmallBlockPool::ClassOf(row.size)], row.classSize);
    }
}

TEST_F(SmallBlockPoolTests, BlocksOfOneClassComeFromOneChunkAndAreReused)
{
    SmallBlockPool pool;
    char* first = static_cast<char*>(pool.Allocate(640));
    // 600 rounds up to the 640-byte class, so this block lies directly behind the first.
    char* second = static_cast<char*>(pool.Allocate(600));
    EXPECT_EQ(pool.GetChunkCount(), 1);
    EXPECT_EQ(second - first, 640);
    // 25 blocks of 640 bytes fit a chunk: the 26th takes a new one.
    std::vector<void*> blocks;
    // With the two blocks above, these 23 make 25, which fills the chunk (16384 / 640 = 25.6,
    // rounded down).
    for (int32_t i = 0; i < 23; ++i)
        blocks.push_back(pool.Allocate(640));
    EXPECT_EQ(pool.GetChunkCount(), 1);
    blocks.push_back(pool.Allocate(640));
    EXPECT_EQ(pool.GetChunkCount(), 2);
    // Free is told the size again and must arrive at the same class: 600 and the 620 asked for
    // next both mean 640, so the freed block is handed out before unused ones.
    pool.Free(second, 600);
    EXPECT_EQ(pool.Allocate(620), second);
}

TEST_F(SmallBlockPoolTests, LargeRequestsBypassThePool)
{
    SmallBlockPool pool;
    int64_t before = GetMemoryLabelLiveBytes(kMemPhysics2D);
    void* block = pool.Allocate(641);
    EXPECT_EQ(pool.GetChunkCount(), 0);
    // At least 641, since the allocation may cost more than the bytes asked for.
    EXPECT_GE(GetMemoryLabelLiveBytes(kMemPhysics2D) - before, 641);
    pool.Free(block, 641);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics2D), before);
}

TEST_F(SmallBlockPoolTests, TheChunkTableGrowsAndKeepsTheEarlierChunks)
{
    SmallBlockPool pool;
    // One block of 16384 / 16 = 1024 per chunk: take 128 chunks' worth plus one.
    std::vector<const void*> chunks;
    for (int32_t chunk = 0; chunk < 128; ++chunk)
    {
        // 1024 blocks use up a chunk exactly, so the next round starts a new one and the table is
        // just full after 128 rounds.
        for (int32_t i = 0; i < 1024; ++i)
            (void)pool.Allocate(16);
        chunks.push_back(pool.GetChunkMemory(chunk));
    }
    EXPECT_EQ(pool.GetChunkCapacity(), 128);
    (void)pool.Allocate(16);
    EXPECT_EQ(pool.GetChunkCount(), 129);
    EXPECT_EQ(pool.GetChunkCapacity(), 256);
    // Blocks already handed out point into these chunks, so growing the table may move its entries
    // but not the memory they refer to.
    for (int32_t chunk = 0; chunk < 128; ++chunk)
        EXPECT_EQ(pool.GetChunkMemory(chunk), chunks[static_cast<size_t>(chunk)]);
}

TEST_F(ScratchStackTests, AnOversizedRequestSpillsWhileLaterSmallOnesStillFit)
{
    auto stack = std::make_unique<b2ScratchStack>();
    char* a = static_cast<char*>(stack->Allocate(100000));
    EXPECT_EQ(stack->GetUsed(), 100000);
    // 3000 more bytes don't fit behind the first 100000, so this goes to the heap and the used
    // count stays put.
    void* big = stack->Allocate(3000);
    EXPECT_EQ(stack->GetUsed(), 100000);
    EXPECT_EQ(stack->GetSpilledBytes(), 3000);
    char* small = static_cast<char*>(stack->Allocate(400));
    EXPECT_EQ(small, a + 100000);
    EXPECT_EQ(stack->GetUsed(), 100400);
    // Blocks go back in the reverse order of allocation, the spilled one included, as it holds an
    // entry too.
    stack->Free(small);
    stack->Free(big);
    stack->Free(a);
    EXPECT_EQ(stack->GetUsed(), 0);
    EXPECT_EQ(stack->GetEntryCount(), 0);
}

// Global because the hook is a lambda that captures nothing.
int32_t gScratchAssertFailures = 0;

TEST_F(ScratchStackTests, The33rdLiveEntryAssertsAndSpillsWithoutCorruptingTheOthers)
{
    auto stack = std::make_unique<b2ScratchStack>();
    std::vector<void*> blocks;
    // Only 256 bytes in total, so it is the number of entries that runs out, not the space.
    for (int32_t i = 0; i < 32; ++i)
        blocks.push_back(stack->Allocate(8));
    gScratchAssertFailures = 0;
    SetAssertFailureHook([](const char*, const char*, const char*, int32_t) { ++gScratchAssertFailures; });
    int64_t before = GetMemoryLabelLiveBytes(kMemPhysics2D);
    void* extra = stack->Allocate(8);
    // Removed straight after the call under test, so that later asserts are not counted.
    SetAssertFailureHook(nullptr);
#if QUELT_ENABLE_ASSERTS
    EXPECT_EQ(gScratchAssertFailures, 1);
#endif
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemPhysics2D), before);
    EXPECT_EQ(stack->GetUsed(), 32 * 8);
    stack->Free(extra);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics2D), before);
    // The test reads i before lowering it, so the body sees 31 down to 0 and the unsigned index
    // never wraps inside it.
    for (size_t i = blocks.size(); i-- > 0;)
        stack->Free(blocks[i]);
    EXPECT_EQ(stack->GetUsed(), 0);
}
} // namespace
} // namespace solver2d
