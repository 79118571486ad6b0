/*
 * Exercises a growable byte buffer through its capacity, its used count and its data pointer,
 * checked after construction, growth, copying and freeing. Growth raises the capacity and may move
 * the data but leaves the used count alone, so the tests read the pointer again after growing. The
 * first tests run on kMemDefault; the last one takes its label from the RecordingLabelTest
 * fixture, whose allocator counts requests and can refuse them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/GrowableBlock.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"

TEST(GrowableBlock, StartsAlignedWithTheInitialCapacityAndNothingUsed)
{
    GrowableBlock block(kMemDefault, 256, 8192);
    ASSERT_NE(block.GetData(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.GetData()) % 64, 0u);
    EXPECT_EQ(block.GetCapacity(), 256u);
    EXPECT_EQ(block.GetUsed(), 0u);
    EXPECT_EQ(block.GetMinimumGrowth(), 8192u);
    EXPECT_EQ(block.GetMemoryLabel(), kMemDefault);
}

TEST(GrowableBlock, GrowsByTheLargerOfTheStepAndTheShortfall)
{
    struct Row
    {
        uint64_t initial;
        uint64_t from;
        uint64_t to;
        uint64_t expectedCapacity;
    };
    // A need below the step, such as 248 to 272, gives 256 + 8192 = 8448, while 20000 bytes from
    // an empty block exceed the step and give exactly 20000.
    const Row rows[] = {
        {256, 248, 272, 8448},   // a small shortfall takes the whole step
        {0, 0, 20000, 20000},    // a large one takes exactly what is missing
        {256, 256, 8448, 8448},  // equal to the step
        {256, 300, 200, 8448},   // a backwards range still grows by the step
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to << " from " << row.initial);
        GrowableBlock block(kMemDefault, row.initial, 8192);
        ASSERT_TRUE(block.Grow(row.from, row.to));
        EXPECT_EQ(block.GetCapacity(), row.expectedCapacity);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.GetData()) % 64, 0u);
    }
}

TEST(GrowableBlock, GrowingKeepsTheWrittenBytes)
{
    GrowableBlock block(kMemDefault, 256, 8192);
    for (int i = 0; i < 256; ++i)
        block.GetData()[i] = static_cast<uint8_t>(i);
    block.SetUsed(256);
    // The range ends past the capacity of 256, so the bytes have to survive a reallocation. The
    // used count stays 256 because Grow makes room without claiming it.
    ASSERT_TRUE(block.Grow(256, 300));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(block.GetData()[i], static_cast<uint8_t>(i)) << "byte " << i;
    EXPECT_EQ(block.GetUsed(), 256u);
}

TEST(GrowableBlock, ACopyHasItsOwnBufferWithTheUsedBytes)
{
    GrowableBlock block(kMemDefault, 512, 1024);
    std::memset(block.GetData(), 0x5A, 512);
    block.SetUsed(100);
    GrowableBlock copy(block);
    ASSERT_NE(copy.GetData(), nullptr);
    EXPECT_NE(copy.GetData(), block.GetData());
    // The copy takes over the whole capacity of 512, although just 100 bytes are in use. Bytes
    // past the used count are not compared.
    EXPECT_EQ(copy.GetCapacity(), 512u);
    EXPECT_EQ(copy.GetUsed(), 100u);
    EXPECT_EQ(copy.GetMinimumGrowth(), 1024u);
    EXPECT_EQ(copy.GetMemoryLabel(), kMemDefault);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(copy.GetData()[i], 0x5A) << "byte " << i;
    copy.GetData()[0] = 1;
    EXPECT_EQ(block.GetData()[0], 0x5A);
}

TEST(GrowableBlock, AnImpossibleGrowthKeepsTheOldBuffer)
{
    GrowableBlock block(kMemDefault, 256, 8192);
    uint8_t* before = block.GetData();
    before[0] = 7;
    // Adding a range this long to the capacity wraps in 64 bits: 256 + UINT64_MAX is 255. The
    // growth has to be refused rather than end in a smaller buffer.
    EXPECT_FALSE(block.Grow(0, UINT64_MAX));
    EXPECT_EQ(block.GetData(), before);
    EXPECT_EQ(block.GetCapacity(), 256u);
    EXPECT_EQ(block.GetData()[0], 7);
}

TEST(GrowableBlock, FreeEmptiesTheBlockAndGrowStartsAgain)
{
    GrowableBlock block(kMemDefault, 256, 8192);
    block.Free();
    EXPECT_EQ(block.GetData(), nullptr);
    EXPECT_EQ(block.GetCapacity(), 0u);
    block.Free();  // a second free is harmless
    // The step survives Free, so growing from nothing gives 0 + 8192 bytes even though ten were
    // asked for.
    ASSERT_TRUE(block.Grow(0, 10));
    EXPECT_NE(block.GetData(), nullptr);
    EXPECT_EQ(block.GetCapacity(), 8192u);
}

using GrowableBlockMemory = RecordingLabelTest;

TEST_F(GrowableBlockMemory, ARefusedReallocationKeepsTheBufferAndItsBytes)
{
    GrowableBlock block(m_Label, 256, 8192);
    uint8_t* before = block.GetData();
    ASSERT_NE(before, nullptr);
    for (int i = 0; i < 256; ++i)
        before[i] = static_cast<uint8_t>(i);
    // Set after construction, so that the first block is granted and the growth alone is refused.
    m_Allocator.m_FailRequests = true;
    BeginConsoleCapture();
    EXPECT_FALSE(block.Grow(248, 272));
    EndConsoleCapture();
    m_Allocator.m_FailRequests = false;
    EXPECT_EQ(block.GetData(), before);
    EXPECT_EQ(block.GetCapacity(), 256u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(block.GetData()[i], static_cast<uint8_t>(i)) << "byte " << i;

    ASSERT_TRUE(block.Grow(248, 272));
    EXPECT_EQ(block.GetCapacity(), 8448u);
    // The request equals the new capacity, 256 + 8192, so the block adds no bytes of its own to
    // what it asks for.
    EXPECT_EQ(m_Allocator.m_LastSize, 8448u);
    EXPECT_EQ(m_Allocator.m_LastAlignment, 64u);
}
