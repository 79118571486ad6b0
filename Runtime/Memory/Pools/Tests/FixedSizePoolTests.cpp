/*
 * Exercises a pool that cuts large chunks into equal blocks and keeps returned blocks for reuse.
 * Allocate serves a returned block first, then the next block of a chunk, and takes a new chunk
 * when none is left and growth is allowed; Release gives the chunks back. The tests watch this
 * through returned addresses, the chunk count and the log, and the last one uses a recording label
 * to count the memory itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"

TEST(FixedSizePool, SizesAreRaisedAndRounded)
{
    // Requested sizes followed by the sizes the pool must report, with the number of blocks that
    // fit in one chunk.
    struct Row
    {
        uint32_t blockSize;
        uint32_t chunkSize;
        uint32_t expectedBlock;
        uint32_t expectedChunk;
        uint32_t expectedPerChunk;
    };
    // A block of 5 bytes is raised to 8, and chunks of 5000 and 1 bytes become 8192 and 4096. The
    // number of blocks is the whole quotient, with the rest of the chunk unused: 32768 / 40 gives
    // 819.
    const Row rows[] = {
        {5, 5000, 8, 8192, 1024},
        {40, 32768, 40, 32768, 819},
        {72, 32768, 72, 32768, 455},
        {8, 4096, 8, 4096, 512},
        {16, 1, 16, 4096, 256},
        {8192, 4096, 8192, 4096, 0},  // a block that never fits
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "block " << row.blockSize << " chunk " << row.chunkSize);
        FixedSizePool pool(kMemPoolAlloc, row.blockSize, row.chunkSize, 16);
        EXPECT_EQ(pool.GetBlockSize(), row.expectedBlock);
        EXPECT_EQ(pool.GetChunkSize(), row.expectedChunk);
        EXPECT_EQ(pool.GetBlocksPerChunk(), row.expectedPerChunk);
        EXPECT_TRUE(pool.GetMayGrow());
        // Construction takes no chunk; the first one comes with the first Allocate.
        EXPECT_EQ(pool.GetChunkCount(), 0u);
    }
}

TEST(FixedSizePool, BlocksComeInAddressOrderFromOneChunk)
{
    FixedSizePool pool(kMemPoolAlloc, 40, 32768, 16);
    uint8_t* first = static_cast<uint8_t*>(pool.Allocate());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(pool.Allocate(40), first + 40);
    // A request smaller than the block size still uses up a whole block, so this one lies 2 * 40
    // bytes after the first.
    EXPECT_EQ(pool.Allocate(1), first + 80);
}

TEST(FixedSizePool, AFullChunkIsFollowedByANewOne)
{
    // 4096 / 1024 gives four blocks in a chunk, so the fifth request needs a second chunk. The set
    // would hold fewer than five entries if a block were handed out twice.
    FixedSizePool pool(kMemPoolAlloc, 1024, 4096, 16);
    std::set<void*> blocks;
    for (int i = 0; i < 5; ++i)
    {
        void* block = pool.Allocate();
        ASSERT_NE(block, nullptr);
        blocks.insert(block);
    }
    EXPECT_EQ(blocks.size(), 5u);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
}

TEST(FixedSizePool, ADeallocatedBlockIsHandedOutNext)
{
    FixedSizePool pool(kMemPoolAlloc, 72, 32768, 16);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    pool.Deallocate(b);
    EXPECT_EQ(pool.Allocate(), b);
    pool.Deallocate(nullptr);  // ignored
    pool.Deallocate(a);
    EXPECT_EQ(pool.Allocate(), a);
}

// The size is checked before the pool grows, so a refused request leaves the chunk count at 0.
TEST(FixedSizePool, OversizedRequestIsReportedAndRefused)
{
    FixedSizePool pool(kMemPoolAlloc, 72, 32768, 16);
    LogCapture capture;
    EXPECT_EQ(pool.Allocate(100), nullptr);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "requested larger amount than block size! requested: 100, blocksize: 72");
    EXPECT_EQ(capture.Entries()[0].mode, kLogModeError);
    EXPECT_EQ(pool.GetChunkCount(), 0u);
}

// Two ways of never having a block: growth is switched off before the first chunk exists, or the
// block is larger than a chunk. In the second case no chunk may be taken, since it would hold 0
// blocks.
TEST(FixedSizePool, APoolThatMayNotGrowRunsDry)
{
    FixedSizePool pool(kMemPoolAlloc, 8, 4096, 16);
    pool.SetMayGrow(false);
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 0u);

    FixedSizePool tooSmall(kMemPoolAlloc, 8192, 4096, 16);
    EXPECT_EQ(tooSmall.Allocate(), nullptr);
    EXPECT_EQ(tooSmall.GetChunkCount(), 0u);
}

TEST(FixedSizePool, ReleaseEmptiesThePoolAndItCanStartAgain)
{
    FixedSizePool pool(kMemPoolAlloc, 64, 4096, 16);
    // With 64 blocks of 64 bytes in a chunk, 100 requests fill one chunk and part of a second.
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    pool.Release();
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
}

TEST(FixedSizePool, RegisteredPoolsJoinTheGlobalList)
{
    // The list is global and may already hold pools, so the test compares against the count it
    // finds.
    const size_t before = GetRegisteredFixedSizePoolCount();
    void* memory = AllocateMemory(sizeof(FixedSizePool), 16, kMemPoolAlloc);
    ASSERT_NE(memory, nullptr);
    // The pool is built in memory from AllocateMemory rather than on the stack, because the list
    // keeps it beyond the end of this test.
    FixedSizePool* pool = new (memory) FixedSizePool(kMemPoolAlloc, 40, 32768, 16);
    ASSERT_NE(pool->Allocate(), nullptr);
    RegisterFixedSizePool(pool);
    RegisterFixedSizePool(nullptr);  // ignored
    // The list owns the pool from now on; the clean-up at shut-down frees it.
    EXPECT_EQ(GetRegisteredFixedSizePoolCount(), before + 1);
}

TEST(FixedSizePool, BlockSizesOffThePointerSizeLinkEveryBlock)
{
    // 12-byte blocks put every other link at an address that is not 8-byte aligned.
    FixedSizePool pool(kMemPoolAlloc, 12, 4096, 16);
    // 341 * 12 = 4092, so the last 4 bytes of the chunk stay unused. The size 12 is kept rather
    // than rounded up to 16.
    ASSERT_EQ(pool.GetBlocksPerChunk(), 341u);
    uint8_t* first = static_cast<uint8_t*>(pool.Allocate());
    ASSERT_NE(first, nullptr);
    for (uint32_t i = 1; i < 341; ++i)
        ASSERT_EQ(pool.Allocate(), first + i * 12) << "block " << i;
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    // Blocks 1 and 3 go back and must return in reverse order. The request after them finds all
    // 341 blocks in use and opens the second chunk, which shows that the links through the
    // unaligned blocks neither lost nor repeated one.
    pool.Deallocate(first + 12);
    pool.Deallocate(first + 36);
    EXPECT_EQ(pool.Allocate(), first + 36);
    EXPECT_EQ(pool.Allocate(), first + 12);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
}

using FixedSizePoolMemory = RecordingLabelTest;

TEST_F(FixedSizePoolMemory, ARefusedChunkIsReportedAndTheRequestFails)
{
    FixedSizePool pool(m_Label, 40, 32768, 16);
    m_Allocator.m_FailRequests = true;
    {
        LogCapture capture;
        EXPECT_EQ(pool.Allocate(), nullptr);
        // The manager adds its own report of the refusal, which also ends in "out of memory!".
        const std::vector<std::string> messages = capture.Messages();
        // Counts messages equal to the pool's own text, so the manager's longer report does not
        // match.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "out of memory!"), 1);
    }
    EXPECT_EQ(pool.GetChunkCount(), 0u);

    // Once memory is there again the pool grows normally; its chunk and list use its label.
    m_Allocator.m_FailRequests = false;
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    // The two live blocks are the chunk and the list of chunks, which holds a single pointer;
    // Release must free both.
    EXPECT_EQ(m_Allocator.LiveBlocks(), 2);
    EXPECT_EQ(m_Allocator.LiveBytes(), 32768u + sizeof(void*));
    pool.Release();
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
}
