// The block cache reader and writer over the memory sources: block crossings, long reads that
// bypass the cache, the range check and its sticky flag, alignment, and the writer's growth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"
#include "Runtime/Serialization/CacheIO/BlockListCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/CacheIO/ReadFromCacheBlocks.h"
#include "Runtime/Serialization/CacheIO/Tests/OutOfBoundsMessage.h"

namespace
{

// Byte i is i * 7 + 3 cut to 8 bits: 3, 10, 17 and so on. The 256 offsets within a block all get
// different values, but the pattern starts again at 256, so equal offsets in two blocks hold equal
// bytes.
dynamic_array<uint8_t> MakePattern(size_t size)
{
    dynamic_array<uint8_t> bytes;
    bytes.resize_uninitialized(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// A memory source that records the reads that bypass the block cache.
class ReadRecordingSource final : public CacheReaderBase
{
public:
    explicit ReadRecordingSource(dynamic_array<uint8_t>& bytes) : m_Memory(bytes) {}

    void Read(void* destination, uint64_t position, uint64_t size) override
    {
        // Noted before forwarding, so a test can check how many direct reads were made and which
        // range each one covered.
        m_Reads.push_back({position, size});
        m_Memory.Read(destination, position, size);
    }
    // Pins are forwarded, so their count is kept by m_Memory, and the tests ask that member
    // whether all pins were released.
    void LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end) override { m_Memory.LockCacheBlock(block, begin, end); }
    void UnlockCacheBlock(int32_t block) override { m_Memory.UnlockCacheBlock(block); }
    uint64_t GetCacheSize() const override { return m_Memory.GetCacheSize(); }
    core::string GetPathName() const override { return m_Memory.GetPathName(); }
    uint64_t GetFileLength() const override { return m_Memory.GetFileLength(); }

    struct DirectRead
    {
        uint64_t position;
        uint64_t size;
    };
    std::vector<DirectRead> m_Reads;
    MemoryCacheReader m_Memory;
};

// The starts split an 8-byte value differently: 254 puts 2 bytes in block 0 and 6 in block 1, 250
// puts 6 and 2, and 0 does not cross. From 510 the value crosses into block 2, and the 2-byte
// value after it ends exactly at the source's 520 bytes.
TEST(BlockCacheReader, AValueAcrossABlockBoundaryIsReadWholeAndAdvancesItsSize)
{
    // The memory source's bytes lie in one run, which crossing reads copy from; the recording
    // source pins the two blocks in turn. Both must read the same bytes and end at the same place.
    const uint64_t starts[] = {254, 250, 510, 0};
    for (const bool oneRun : {true, false})
    {
        for (const uint64_t start : starts)
        {
            SCOPED_TRACE(testing::Message() << (oneRun ? "one run" : "pinned blocks") << ", value at " << start);
            dynamic_array<uint8_t> bytes = MakePattern(520);
            ReadRecordingSource recording(bytes);
            MemoryCacheReader& memory = recording.m_Memory;
            BlockCacheReader reader;
            // Both branches read the same array and differ only in the source type given to Init,
            // so the expected values and the final lock count are the same for both.
            if (oneRun)
                reader.Init(memory, 0, bytes.size());
            else
                reader.Init(recording, 0, bytes.size());
            reader.SetPosition(start);
            uint64_t value = 0;
            reader.Read(value);
            uint64_t expected;
            std::memcpy(&expected, bytes.data() + start, 8);
            EXPECT_EQ(value, expected);
            EXPECT_EQ(reader.GetPosition(), start + 8);
            // The next value continues right after it, in whichever block holds it.
            uint16_t next = 0;
            reader.Read(next);
            uint16_t expectedNext;
            std::memcpy(&expectedNext, bytes.data() + start + 8, 2);
            EXPECT_EQ(next, expectedNext);
            EXPECT_EQ(reader.End(), start + 10);
            EXPECT_FALSE(reader.IsOutOfRange());
            EXPECT_EQ(memory.GetLockCount(), 0);
        }
    }
}

TEST(BlockCacheReader, ALongReadFromMidBlockReadsWholeBlocksStraightFromTheSource)
{
    dynamic_array<uint8_t> bytes = MakePattern(2048);
    ReadRecordingSource source(bytes);
    BlockCacheReader reader;
    reader.Init(source, 0, bytes.size());
    reader.SetPosition(100);
    // 778 bytes from position 100 end at 878: 156 finish block 0, 512 fill blocks 1 and 2, and 110
    // come from block 3.
    std::vector<uint8_t> read(3 * 256 + 10);
    reader.ReadBytes(read.data(), read.size());
    EXPECT_EQ(std::memcmp(read.data(), bytes.data() + 100, read.size()), 0);
    // The tail of block 0 in place, blocks 1 and 2 from the source, the last 110 bytes cached.
    ASSERT_EQ(source.m_Reads.size(), 1u);
    // The two whole blocks are fetched in one read of 256 to 767, not in one read per block.
    EXPECT_EQ(source.m_Reads[0].position, 256u);
    EXPECT_EQ(source.m_Reads[0].size, 512u);
    EXPECT_EQ(reader.End(), 100u + read.size());
    EXPECT_EQ(source.m_Memory.GetLockCount(), 0);
}

TEST(BlockCacheReader, AReadPastTheRangeEndIsReportedOnceAndYieldsZeros)
{
    dynamic_array<uint8_t> bytes = MakePattern(1024);
    MemoryCacheReader source(bytes);
    LogCapture capture;
    BlockCacheReader reader;
    reader.Init(source, 100, 100);
    // The range is 100 to 200, so this moves to 196. An 8-byte read would end at 204, past the
    // range although the source itself has 1024 bytes.
    reader.Skip(96);
    // A nonzero start value shows that the failed read writes zeros instead of leaving the
    // variable alone. The four bytes that still lay inside the range are not delivered either.
    uint64_t value = 0x1111111111111111ull;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reader.IsOutOfRange());
    // Every further slow read yields zeros, without a second report, End included.
    uint8_t more[300];
    std::memset(more, 0xFF, sizeof(more));
    reader.ReadBytes(more, sizeof(more));
    EXPECT_EQ(more[0], 0);
    EXPECT_EQ(more[299], 0);
    reader.End();
    EXPECT_EQ(capture.CountContaining(kCorruptedMessage), 1u);
    // Together with the count above, this shows that the one report is the only log entry,
    // whatever its text.
    EXPECT_EQ(capture.Entries().size(), 1u);
}

TEST(BlockCacheReader, PositionsBeforeTheRangeOrPastTheSourceAreCorrupt)
{
    struct Row
    {
        const char* name;
        uint64_t start;
        uint64_t size;
        uint64_t position;  // set after Init; ~0 for none
    };
    // With 512 bytes in the source, the first range begins in block 2, which has no bytes. The
    // second allows position 600 by its own end, but the source stops at 512. The last two miss
    // the range 100 to 200 by one byte on either side.
    const Row rows[] = {
        {"a range that starts past the source (its block is null)", 600, 10, ~0ull},
        {"a range that runs past the source", 500, 100, 600},
        {"a position before the range start", 100, 100, 99},
        {"a position past the range end", 100, 100, 201},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<uint8_t> bytes = MakePattern(512);
        MemoryCacheReader source(bytes);
        LogCapture capture;
        BlockCacheReader reader;
        reader.Init(source, row.start, row.size);
        // The first row sets no position, so Init alone must already have marked it out of range.
        if (row.position != ~0ull)
            reader.SetPosition(row.position);
        EXPECT_TRUE(reader.IsOutOfRange());
        reader.End();
        EXPECT_EQ(capture.CountContaining(kCorruptedMessage), 1u);
        // MemoryCacheReader counts a pin even when it hands out a null block, so that block has to
        // be released like any other.
        EXPECT_EQ(source.GetLockCount(), 0);
    }
}

// Traced by case: the first reads one word, the second two, at 250 and 254, the latter across the
// block boundary. The third reads 290 and 294 and stops before 300. The fourth reads 67 words,
// from 250 up to 518 of 520.
TEST(BlockCacheReader, TheFastPathNeverReadsPastTheRangeEndOrTheSourceEnd)
{
    // The memory source's inline window reaches past its pinned block: it must still stop at the
    // range end, and at the source's end when the range claims more than the source holds.
    const struct
    {
        size_t sourceSize;
        uint64_t start;
        uint64_t size;
    } cases[] = {
        {256, 0, 6},      // inside one block
        {1024, 250, 10},  // the range crosses into the next block
        {300, 290, 100},  // the range runs past the source, in the source's last block
        {520, 250, 400},  // the range runs past the source, two blocks on
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.size << " of " << c.sourceSize);
        dynamic_array<uint8_t> bytes = MakePattern(c.sourceSize);
        MemoryCacheReader source(bytes);
        LogCapture capture;
        BlockCacheReader reader;
        reader.Init(source, c.start, c.size);
        // The readable end is the nearer of the range end and the source end: 290 + 100 gives 390,
        // but a source of 300 bytes limits it to 300.
        const uint64_t end = std::min<uint64_t>(c.start + c.size, c.sourceSize);
        // Whole words up to the last one that fits, then one that does not.
        uint32_t word = 0;
        uint64_t position = c.start;
        for (; position + 4 <= end; position += 4)
        {
            reader.Read(word);
            uint32_t expected;
            std::memcpy(&expected, bytes.data() + position, 4);
            ASSERT_EQ(word, expected) << position;
        }
        // A range that claims more than the source holds is no error by itself; the flag is raised
        // only once a read needs the missing bytes.
        EXPECT_FALSE(reader.IsOutOfRange());
        // Each case leaves exactly two bytes before the end, so a 4-byte read cannot fit and must
        // yield zero, not a partly filled word.
        uint32_t past = 0xFFFFFFFFu;
        reader.Read(past);
        EXPECT_EQ(past, 0u);
        EXPECT_TRUE(reader.IsOutOfRange());
        EXPECT_EQ(capture.CountContaining(kCorruptedMessage), 1u);
        reader.End();
        EXPECT_EQ(source.GetLockCount(), 0);
    }
}

// Alignment decides the outcome: 110 goes to 112, which is the range end and still sound, while
// 109 goes to 112 past an end of 110. From 255 it goes to 256 in the next block, past an end of
// 255. In the 10-byte source 9 goes to 12, inside the claimed range but past the source.
TEST(BlockCacheReader, TheEndReportsAPositionOutsideTheRangeOrTheSourceOnly)
{
    // The end's position: inside the range (at its end too) it is sound; an alignment that took
    // it past the range end, or past the source's end, is reported once.
    const struct
    {
        const char* name;
        size_t sourceSize;
        uint64_t start;
        uint64_t size;
        uint64_t read;  // bytes read before the alignment
        bool corrupt;
    } cases[] = {
        {"exactly to the range end", 512, 100, 12, 12, false},
        {"aligned up to the range end", 512, 100, 12, 10, false},
        {"at the range end across a block boundary", 512, 250, 10, 10, false},
        {"aligned past the range end", 512, 100, 10, 9, true},
        {"aligned past the range end in the next block", 512, 250, 5, 5, true},
        {"aligned past the source end", 10, 0, 100, 9, true},
        {"an empty range at the source end", 512, 512, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> bytes = MakePattern(c.sourceSize);
        MemoryCacheReader source(bytes);
        LogCapture capture;
        BlockCacheReader reader;
        reader.Init(source, c.start, c.size);
        // One spare byte keeps the vector from being empty in the row that reads nothing.
        std::vector<uint8_t> read(c.read + 1);
        reader.ReadBytes(read.data(), c.read);
        reader.Align4();
        const uint64_t position = reader.End();
        // The position is the start plus the bytes read, rounded up to a multiple of 4. It is
        // returned unclamped even where it is reported as corrupt: 100 + 9 gives 112.
        EXPECT_EQ(position, (c.start + c.read + 3) / 4 * 4);
        EXPECT_EQ(capture.CountContaining(kCorruptedMessage), c.corrupt ? 1u : 0u);
        EXPECT_EQ(source.GetLockCount(), 0);
    }
}

TEST(BlockCacheReader, SkipAndAlignMoveThePositionWithoutReading)
{
    dynamic_array<uint8_t> bytes = MakePattern(1024);
    MemoryCacheReader source(bytes);
    BlockCacheReader reader;
    reader.Init(source, 0, bytes.size());
    reader.Align4();
    EXPECT_EQ(reader.GetPosition(), 0u);
    // Position 5 rounds up to 8, while the alignment above left 0 where it was because it is
    // already a multiple of 4.
    reader.Skip(5);
    reader.Align4();
    EXPECT_EQ(reader.GetPosition(), 8u);
    // The move from 8 to 608 passes over block 1 entirely, so the next read has to come from block
    // 2, at offset 96.
    reader.Skip(600);
    EXPECT_EQ(reader.GetPosition(), 608u);
    uint8_t value = 0;
    reader.Read(value);
    EXPECT_EQ(value, bytes[608]);
    reader.End();
}

TEST(BlockCacheReader, AnAlignmentThatLeavesTheBlockContinuesInTheNextOne)
{
    dynamic_array<uint8_t> bytes = MakePattern(512);
    MemoryCacheReader source(bytes);
    BlockCacheReader reader;
    reader.Init(source, 0, bytes.size());
    // Aligning 253 gives 256, which is one past block 0 and also the first byte of block 1. The
    // read that follows must take its bytes from block 1 without raising the out-of-range flag.
    reader.SetPosition(253);
    reader.Align4();
    EXPECT_EQ(reader.GetPosition(), 256u);
    uint16_t value = 0;
    reader.Read(value);
    uint16_t expected;
    std::memcpy(&expected, bytes.data() + 256, 2);
    EXPECT_EQ(value, expected);
    EXPECT_FALSE(reader.IsOutOfRange());
    reader.End();
}

TEST(BlockCacheReader, RelockingPinsTheCurrentBlockAgainAtTheSamePosition)
{
    dynamic_array<uint8_t> bytes = MakePattern(512);
    MemoryCacheReader source(bytes);
    BlockCacheReader reader;
    reader.Init(source, 0, 300);
    // Position 290 lies in block 1, so that is the block whose pin is dropped and taken again
    // below.
    reader.SetPosition(290);
    // The owner released the pin behind the reader's back (as a file source does when it refills).
    source.UnlockCacheBlock(1);
    EXPECT_EQ(source.GetLockCount(), 0);
    reader.RelockCurrentBlock();
    EXPECT_EQ(source.GetLockCount(), 1);
    EXPECT_EQ(reader.GetPosition(), 290u);
    uint64_t value = 0;
    // This read ends at 298, leaving two bytes before the range end at 300. The source goes on to
    // 512, so the later 4-byte read can fail only if the new pin was narrowed to the range again.
    reader.Read(value);
    uint64_t expected;
    std::memcpy(&expected, bytes.data() + 290, 8);
    EXPECT_EQ(value, expected);
    // The range end still bounds the block: the next read crosses it.
    uint32_t past = 1;
    LogCapture capture;
    reader.Read(past);
    EXPECT_EQ(past, 0u);
    EXPECT_TRUE(reader.IsOutOfRange());
    reader.End();
}

TEST(MemoryCacheReader, BlocksAtOrPastTheEndHaveANullBegin)
{
    dynamic_array<uint8_t> bytes = MakePattern(300);
    MemoryCacheReader source(bytes);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // Block 1 covers 256 to 299 of the 300 bytes, hence 44 valid bytes. Block 2 would start at
    // 512, beyond the array, and gets null bounds.
    source.LockCacheBlock(1, &begin, &end);
    EXPECT_EQ(begin, bytes.data() + 256);
    EXPECT_EQ(end - begin, 44);
    source.UnlockCacheBlock(1);
    source.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(begin, nullptr);
    // The null pin was counted too, so it needs its own unlock to keep the count balanced.
    source.UnlockCacheBlock(2);
    EXPECT_EQ(source.GetAddressOfMemory(), bytes.data());
    EXPECT_EQ(source.GetPathName(), "MemoryStream");
}

TEST(BlockListCacheReader, ReadsItsBlocksAsOneStream)
{
    dynamic_array<uint8_t> first = MakePattern(256);
    dynamic_array<uint8_t> second = MakePattern(256);
    // Both blocks are filled with the same pattern and would begin with 3. The changed byte tells
    // a read of the second block from one that wrapped back into the first.
    second[0] = 0xEE;
    uint8_t* table[] = {first.data(), second.data()};
    // The length stops short of the table's 512 bytes, so only the first 44 bytes of the second
    // block are valid.
    BlockListCacheReader source(table, 300, 256);
    EXPECT_EQ(source.GetPathName(), "none");
    EXPECT_EQ(source.GetFileLength(), 300u);
    uint8_t read[8];
    // Bytes 252 to 259 are joined from two blocks: four from the end of the first go to
    // read[0..3], and four from the start of the second go to read[4..7], with the changed byte at
    // read[4].
    source.Read(read, 252, sizeof(read));
    EXPECT_EQ(std::memcmp(read, first.data() + 252, 4), 0);
    EXPECT_EQ(read[4], 0xEE);
    EXPECT_EQ(std::memcmp(read + 5, second.data() + 1, 3), 0);

    BlockCacheReader reader;
    reader.Init(source, 250, 50);
    uint64_t value = 0;
    reader.Read(value);
    uint8_t expected[8];
    // The same eight bytes, six from the first block and two from the second, are fetched by the
    // block-wise copy to serve as the expected value for the reader.
    ReadFromCacheBlocks(source, expected, 250, 8);
    EXPECT_EQ(std::memcmp(&value, expected, 8), 0);
    EXPECT_EQ(reader.End(), 258u);
}

TEST(CacheSourceBases, GetAddressOfMemoryIsReportedWhereUnsupported)
{
    // Implements just the pure virtual methods, so the call to GetAddressOfMemory reaches the base
    // class version; the writer class below does the same.
    class NoMemorySource final : public CacheReaderBase
    {
    public:
        void Read(void*, uint64_t, uint64_t) override {}
        void LockCacheBlock(int32_t, uint8_t** begin, uint8_t** end) override { *begin = *end = nullptr; }
        void UnlockCacheBlock(int32_t) override {}
        uint64_t GetCacheSize() const override { return 256; }
        core::string GetPathName() const override { return core::string("none"); }
        uint64_t GetFileLength() const override { return 0; }
    };
    class NoMemoryTarget final : public CacheWriterBase
    {
    public:
        bool CompleteWriting(uint64_t) override { return true; }
        void LockCacheBlock(int32_t, uint8_t** begin, uint8_t** end) override { *begin = *end = nullptr; }
        void UnlockCacheBlock(int32_t) override {}
        uint64_t GetCacheSize() const override { return 256; }
        core::string GetPathName() const override { return core::string("none"); }
    };
    LogCapture capture;
    NoMemorySource source;
    NoMemoryTarget target;
    EXPECT_EQ(source.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(target.GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(capture.Contains("GetAddressOfMemory called on CacheReaderBase which does not support it"));
    EXPECT_TRUE(capture.Contains("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}

TEST(BlockCacheWriter, WritingUpToABlockEndMovesToTheNextBlockUntilFinishTrims)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter target(bytes);
    BlockCacheWriter writer;
    writer.Init(target);
    const dynamic_array<uint8_t> pattern = MakePattern(256);
    writer.WriteBytes(pattern.data(), pattern.size());
    EXPECT_EQ(writer.GetPosition(), 256u);
    // Filling block 0 to its last byte already pins block 1, which grows the array to two blocks
    // although nothing is written there yet.
    EXPECT_EQ(bytes.size(), 512u);
    EXPECT_EQ(target.GetLockCount(), 1);
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(target.GetLockCount(), 0);
    ASSERT_EQ(bytes.size(), 256u);
    // The capacity is checked as well as the size: CompleteWriting gives the unused second block
    // back because the array owns its storage.
    EXPECT_EQ(bytes.capacity(), 256u);
    EXPECT_EQ(std::memcmp(bytes.data(), pattern.data(), 256), 0);
}

TEST(BlockCacheWriter, ValuesAcrossBlocksAlignmentAndRepositioningLandWhereTheyBelong)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter target(bytes);
    BlockCacheWriter writer;
    writer.Init(target);
    writer.Align4();
    EXPECT_EQ(writer.GetPosition(), 0u);
    const dynamic_array<uint8_t> pattern = MakePattern(700);
    writer.WriteBytes(pattern.data(), 253);
    writer.Align4();
    EXPECT_EQ(writer.GetPosition(), 256u);
    // Going back from 256 to 254 makes the 4-byte value cover 254 to 257, two bytes on each side
    // of the block boundary.
    writer.SetPosition(254);
    const uint32_t straddling = 0xA1B2C3D4u;
    writer.Write(straddling);
    // 258 + 442 is 700, so this write runs through the rest of block 1 and ends inside block 2.
    // The array is then cut from whole blocks to 700 bytes.
    writer.WriteBytes(pattern.data() + 258, 442);
    EXPECT_EQ(writer.GetPosition(), 700u);
    writer.Finish();
    ASSERT_EQ(bytes.size(), 700u);
    EXPECT_EQ(std::memcmp(bytes.data(), pattern.data(), 253), 0);
    // Only the alignment passed over byte 253: the first write stopped before it and the
    // repositioned value starts after it, so it has to read as zero.
    EXPECT_EQ(bytes[253], 0);
    uint32_t stored;
    std::memcpy(&stored, bytes.data() + 254, 4);
    EXPECT_EQ(stored, straddling);
    EXPECT_EQ(std::memcmp(bytes.data() + 258, pattern.data() + 258, 442), 0);
}

TEST(MemoryCacheWriter, AppendsToBorrowedStorageByCopyingItIntoItsOwn)
{
    uint8_t outside[4] = {9, 9, 9, 9};
    dynamic_array<uint8_t> bytes;
    bytes.assign_external(outside, 4);
    MemoryCacheWriter target(bytes);
    BlockCacheWriter writer;
    writer.Init(target);
    // Ownership has changed before anything is written: the first block needs 256 bytes, more than
    // the four borrowed ones, so pinning it moves the array to storage of its own.
    EXPECT_TRUE(bytes.owns_data());
    const uint16_t value = 0x0102;
    writer.Write(value);
    writer.Finish();
    // Writing starts at position 0, so the four borrowed bytes do not add to the size; only the
    // 2-byte value counts.
    ASSERT_EQ(bytes.size(), 2u);
    // The value was written into the array's own copy, so the outside buffer keeps its 9.
    EXPECT_EQ(outside[0], 9);
    uint16_t stored;
    std::memcpy(&stored, bytes.data(), 2);
    EXPECT_EQ(stored, value);
}
}
