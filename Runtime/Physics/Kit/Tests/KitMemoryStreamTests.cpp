/*
 * Checks the two forms of KitMemoryStream: constructed on null it owns a buffer that grows as it
 * is written, and constructed on a block it reads that block and takes no writes. Writing and
 * reading keep separate positions, so what was just written reads back from the front.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitMemoryStream.h"

namespace
{
TEST(KitMemoryStream, GrowsBy4096ForSmallWritesAndByTwiceALargeWrite)
{
    struct Case
    {
        uint32_t initialCapacity;
        uint32_t write;
        uint32_t expectedCapacity;
    };
    const Case cases[] = {
        {0, 1, 4096},       // an empty stream grows at the first write
        {0, 5000, 10000},   // a write above 4096 grows by twice itself
        {100, 100, 4196},   // a write that fills the buffer exactly still grows it
        {100, 99, 100},     // one that leaves room does not
    };
    // Taken before the first stream exists and compared after the last is gone, so a buffer that a
    // stream fails to give back shows up.
    const int64_t before = GetMemoryLabelLiveBytes(kMemPhysics);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.write);
        KitMemoryStream stream(nullptr, c.initialCapacity, kMemPhysics);
        std::vector<uint8_t> bytes(c.write, 0x5A);
        EXPECT_EQ(stream.Write(bytes.data(), c.write), c.write);
        EXPECT_EQ(stream.GetCapacity(), c.expectedCapacity);
        EXPECT_EQ(stream.GetLength(), c.write);
        // Ten bytes more than were written, so that Read has to stop at the length and not at the
        // capacity.
        std::vector<uint8_t> back(c.write + 10, 0);
        EXPECT_EQ(stream.Read(back.data(), static_cast<uint32_t>(back.size())), c.write);
        EXPECT_EQ(std::memcmp(back.data(), bytes.data(), c.write), 0);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics), before);
}

TEST(KitMemoryStream, AWrappedBlockReadsItsBytesThenNothingAndRefusesToGrow)
{
    uint8_t block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    KitMemoryStream stream(block, sizeof(block), kMemPhysics);
    uint8_t out[8] = {};
    EXPECT_EQ(stream.Read(out, 8), 8u);
    EXPECT_EQ(stream.Read(out, 8), 2u);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(stream.Read(out, 8), 0u);
    LogCapture capture;
    EXPECT_EQ(stream.Write(out, 1), 0u);
    EXPECT_EQ(capture.Entries().size(), 1u);
    // out[0] has been 8 since the second read, so a write landing at the front would have changed
    // this 0.
    EXPECT_EQ(block[0], 0);
}
} // namespace
