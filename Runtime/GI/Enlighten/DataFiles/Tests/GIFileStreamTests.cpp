/*
 * Runs GIFileStream over a source that records each read and write it receives, so the tests check
 * what the stream asked of the file as well as the bytes it delivered. CountedStream joins source,
 * accessor and stream for the read tests, with CountingBytes supplying the contents; the write
 * test builds the same chain by hand over an empty source. The cases go from small transfers
 * served by the page, through direct transfers that bypass it, to the end of the file, a failed
 * read and the order in which collected writes reach the file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "Runtime/GI/Enlighten/DataFiles/GIFileStream.h"
#include "Runtime/GI/Enlighten/DataFiles/Tests/CountingStreamSource.h"

namespace
{
// Since 31 is odd, 256 consecutive positions get 256 different values, and adding i >> 8 shifts
// each further block by one. Byte 4096 is therefore 16 while byte 0 is 0, so data taken from the
// wrong page does not compare equal.
std::vector<uint8_t> CountingBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 31 + (i >> 8));
    return bytes;
}

// A stream over a counting accessor of `size` patterned bytes.
struct CountedStream
{
    explicit CountedStream(size_t size) : source(CountingBytes(size))
    {
        EXPECT_TRUE(OpenCountingAccessor(accessor, source));
    }

    // Declaration order matters: the stream refers to the accessor, and members are destroyed in
    // reverse, so the stream goes first and the source last. The stream is also constructed before
    // the constructor body opens the accessor.
    CountingStreamSource source;
    FileAccessor accessor;
    GIFileStream stream{accessor};
};
} // namespace

TEST(GIFileStream, ReadsInsideOnePageCostOneFileRead)
{
    CountedStream file(10000);
    uint32_t values[4] = {};
    for (uint32_t& value : values)
        EXPECT_EQ(file.stream.Read(&value, 4, 1), 1u);
    ASSERT_EQ(file.source.m_Reads.size(), 1u);
    EXPECT_EQ(file.source.m_Reads[0].offset, 0u);
    EXPECT_EQ(file.source.m_Reads[0].size, kGIFileStreamPageSize);
    EXPECT_EQ(std::memcmp(values, file.source.m_Bytes.data(), 16), 0);
    EXPECT_EQ(file.stream.GetPosition(), 16u);

    // Back into the page: served from memory.
    EXPECT_TRUE(file.stream.SetPosition(8));
    uint32_t again = 0;
    EXPECT_EQ(file.stream.Read(&again, 4, 1), 1u);
    EXPECT_EQ(again, values[2]);
    EXPECT_EQ(file.source.m_Reads.size(), 1u);

    // A read in the next page loads that page once.
    EXPECT_TRUE(file.stream.SetPosition(5000));
    EXPECT_EQ(file.stream.Read(&again, 4, 1), 1u);
    ASSERT_EQ(file.source.m_Reads.size(), 2u);
    // The load starts at the page boundary below position 5000, not at 5000 itself.
    EXPECT_EQ(file.source.m_Reads[1].offset, 4096u);
    EXPECT_TRUE(file.stream.IsOk());
    EXPECT_FALSE(file.stream.IsEnd());
}

TEST(GIFileStream, AReadAcrossAPageBoundaryGoesStraightToTheFile)
{
    CountedStream file(10000);
    ASSERT_TRUE(file.stream.SetPosition(4090));
    uint8_t bytes[12] = {};
    // Twelve bytes from 4090 end at 4102, past the boundary at 4096, so the recorded read has the
    // caller's own offset and size instead of a page's.
    EXPECT_EQ(file.stream.Read(bytes, 1, 12), 12u);
    ASSERT_EQ(file.source.m_Reads.size(), 1u);
    EXPECT_EQ(file.source.m_Reads[0].offset, 4090u);
    EXPECT_EQ(file.source.m_Reads[0].size, 12u);
    EXPECT_EQ(std::memcmp(bytes, file.source.m_Bytes.data() + 4090, 12), 0);
}

TEST(GIFileStream, NothingAskedTouchesNothing)
{
    CountedStream file(100);
    uint8_t byte = 0;
    // A zero count and a zero element size both make an empty request, so the one-byte destination
    // is never written.
    EXPECT_EQ(file.stream.Read(&byte, 4, 0), 0u);
    EXPECT_EQ(file.stream.Read(&byte, 0, 4), 0u);
    EXPECT_TRUE(file.source.m_Reads.empty());
    EXPECT_EQ(file.stream.GetPosition(), 0u);
    EXPECT_TRUE(file.stream.IsOk());
}

TEST(GIFileStream, TheLastPageOfAFileIsShortAndStillRead)
{
    // The accessor answers success with the short count at the end of the file.
    CountedStream file(4100);
    // Bytes 4096 to 4099 are all that is left here, exactly the one element asked for.
    ASSERT_TRUE(file.stream.SetPosition(4096));
    uint32_t last = 0;
    EXPECT_EQ(file.stream.Read(&last, 4, 1), 1u);
    EXPECT_TRUE(file.stream.IsOk());
    EXPECT_EQ(std::memcmp(&last, file.source.m_Bytes.data() + 4096, 4), 0);
}

TEST(GIFileStream, AReadPastTheEndStopsWithTheWholeElementsItGot)
{
    struct Row
    {
        const char* name;
        uint64_t position;
        size_t elementSize;
        size_t count;
        size_t expected;
    };
    const Row rows[] = {
        {"inside the last page", 90, 4, 4, 2},        // 10 bytes left: two whole elements
        {"across pages", 4090, 4, 4000, 1477},        // direct: the 5910 bytes from 4090 hold 1477
        {"at the end", 10000, 4, 1, 0},
        {"far past the end", 1 << 20, 1, 16, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Only the first row uses the 100-byte file, where position 90 leaves 10 bytes; the other
        // rows are worked out for 10000 bytes.
        CountedStream file(row.position < 100 ? 100 : 10000);
        // Seeking past the end succeeds, even to 1048576; it is the read that reports the end.
        ASSERT_TRUE(file.stream.SetPosition(row.position));
        std::vector<uint8_t> destination(row.elementSize * row.count);
        EXPECT_EQ(file.stream.Read(destination.data(), row.elementSize, row.count), row.expected);
        EXPECT_TRUE(file.stream.IsEnd());
        EXPECT_FALSE(file.stream.IsOk());
        // The read ended: a chunk that delivered nothing was asked at most once.
        EXPECT_LE(file.source.m_Reads.size(), 3u);
    }
}

TEST(GIFileStream, AFailedFileReadClearsOk)
{
    CountedStream file(100);
    // Set before the first read, so no page is in memory and the read has to reach the source.
    file.source.m_FailReads = true;
    uint32_t value = 0;
    EXPECT_EQ(file.stream.Read(&value, 4, 1), 0u);
    EXPECT_FALSE(file.stream.IsOk());
}

TEST(GIFileStream, WritesCollectInThePageAndLargeOnesGoDirectly)
{
    CountingStreamSource source({});
    FileAccessor accessor;
    ASSERT_TRUE(OpenCountingAccessor(accessor, source));
    const std::vector<uint8_t> large = CountingBytes(10000);
    {
        GIFileStream stream(accessor);
        const uint32_t small[2] = {7, 9};
        EXPECT_EQ(stream.Write(small, 4, 2), 2u);
        EXPECT_TRUE(source.m_Writes.empty());
        // Eight collected bytes are pending here. They must be written before the block, or it
        // would not land at offset 8.
        EXPECT_EQ(stream.Write(large.data(), 1, large.size()), large.size());
        // The collected bytes went first, then the large block straight from the source.
        ASSERT_EQ(source.m_Writes.size(), 2u);
        EXPECT_EQ(source.m_Writes[0].offset, 0u);
        EXPECT_EQ(source.m_Writes[0].size, 8u);
        EXPECT_EQ(source.m_Writes[1].offset, 8u);
        EXPECT_EQ(stream.Write(small, 4, 1), 1u);
        EXPECT_TRUE(stream.Flush());
        EXPECT_EQ(source.m_Writes.size(), 3u);
        EXPECT_TRUE(stream.Flush());  // nothing left: no write
        EXPECT_EQ(source.m_Writes.size(), 3u);
    }
    ASSERT_EQ(source.m_Bytes.size(), 8u + large.size() + 4u);
    EXPECT_EQ(std::memcmp(source.m_Bytes.data() + 8, large.data(), large.size()), 0);
}

TEST(GIFileStream, AReadAcrossAPageSeesTheBytesWrittenBeforeIt)
{
    CountedStream file(10000);
    // Copied before the write, because the collected bytes later replace the start of the source's
    // own buffer.
    const std::vector<uint8_t> original = file.source.m_Bytes;
    const uint32_t written[2] = {0xDEADBEEFu, 0x01234567u};
    EXPECT_EQ(file.stream.Write(written, 4, 2), 2u);
    EXPECT_TRUE(file.stream.SetPosition(0));
    // Larger than a page, so the read goes straight to the file: the collected bytes must be there.
    std::vector<uint8_t> read(6000);
    EXPECT_EQ(file.stream.Read(read.data(), 1, read.size()), read.size());
    EXPECT_EQ(std::memcmp(read.data(), written, 8), 0);
    EXPECT_EQ(std::memcmp(read.data() + 8, original.data() + 8, read.size() - 8), 0);
    EXPECT_TRUE(file.stream.IsOk());
}
