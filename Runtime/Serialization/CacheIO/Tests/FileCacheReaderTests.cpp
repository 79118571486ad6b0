// The file-backed cache source: block lengths at the file's end, the choice of slot with and
// without read-ahead, direct reads past the end, and the block reader reading a file through it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/FileCacheReader.h"
#include "Runtime/Serialization/CacheIO/ReadFromCacheBlocks.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"

namespace
{
// Small enough that files of a few hundred bytes span several blocks: 300 bytes make one full
// block and a second one of 44 bytes.
constexpr uint64_t kFileCacheSmallBlock = 256;

class FileCacheReaderTest : public ScratchFileTest
{
protected:
    // The bytes of [begin, end) equal those of the pattern from `position`.
    static void ExpectBlockBytes(const uint8_t* begin, const uint8_t* end, const std::vector<uint8_t>& pattern,
        uint64_t position, uint64_t length)
    {
        // A fatal check here leaves only this helper, not the test that called it, so the caller
        // still goes on to its unlock and clean-up steps. The pointer and the length are checked
        // first because memcmp would otherwise read through a null pointer or past the block.
        ASSERT_NE(begin, nullptr);
        ASSERT_EQ(static_cast<uint64_t>(end - begin), length);
        EXPECT_EQ(std::memcmp(begin, pattern.data() + position, length), 0);
    }
};

TEST_F(FileCacheReaderTest, TheLastBlockOfAFileEndsWithTheFile)
{
    // With blocks of 7168 bytes, 10000 bytes give one full block and a last one of 10000 - 7168 =
    // 2832 bytes.
    const std::vector<uint8_t> bytes = Pattern(10000);
    const std::string path = WriteScratchFile("blocks", bytes);
    FileCacheReader reader(kMemSerialization, core::string(path.c_str()), FileCacheReader::kSerializedFileBlockSize, false);
    EXPECT_EQ(reader.GetFileLength(), 10000u);
    EXPECT_EQ(reader.GetCacheSize(), 7168u);
    EXPECT_STREQ(reader.GetPathName().c_str(), path.c_str());

    struct Row
    {
        int32_t block;
        uint64_t position;
        uint64_t length;
    };
    // The return to block 0 comes after block 1, so a length left over from the short block would
    // show up as 2832 instead of 7168.
    const Row rows[] = {{0, 0, 7168}, {1, 7168, 2832}, {0, 0, 7168}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.block);
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        reader.LockCacheBlock(row.block, &begin, &end);
        ExpectBlockBytes(begin, end, bytes, row.position, row.length);
        // Slot 1 is the one to look at because the reader was made without read-ahead. The count
        // has to follow the lock and unlock of this one block, 0 to 1 and back to 0.
        EXPECT_EQ(reader.GetSlotLockCount(1), 1);
        reader.UnlockCacheBlock(row.block);
        EXPECT_EQ(reader.GetSlotLockCount(1), 0);
    }
}

TEST_F(FileCacheReaderTest, ARelativePathIsMadeAbsoluteThroughTheFileSystem)
{
    const std::vector<uint8_t> bytes = Pattern(300);
    const std::string path = WriteScratchFile("relative", bytes);
    FileSystem& fileSystem = *GetFileSystem();
    const core::string previous = fileSystem.GetCurrentDirectory();
    // The current directory belongs to the whole process, so it has to be put back below or later
    // tests would resolve relative paths against the scratch folder.
    fileSystem.SetCurrentDirectory(core::string(m_Root.c_str()));
    {
        // The name has no folder part, so the absolute path expected next can only come from the
        // current directory set above.
        FileCacheReader reader(kMemSerialization, core::string("relative"), kFileCacheSmallBlock, false);
        EXPECT_STREQ(reader.GetPathName().c_str(), path.c_str());
        EXPECT_EQ(reader.GetFileLength(), 300u);
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        reader.LockCacheBlock(1, &begin, &end);
        ExpectBlockBytes(begin, end, bytes, kFileCacheSmallBlock, 300 - kFileCacheSmallBlock);
        reader.UnlockCacheBlock(1);
    }
    fileSystem.SetCurrentDirectory(previous);
}

TEST_F(FileCacheReaderTest, WithoutReadAheadEveryNewBlockIsLoadedIntoSlotOne)
{
    const std::vector<uint8_t> bytes = Pattern(kFileCacheSmallBlock * 6);
    const std::string path = WriteScratchFile("slots", bytes);
    FileCacheReader reader(kMemSerialization, core::string(path.c_str()), kFileCacheSmallBlock, false);
    // Block 3 is asked for again after block 4 has taken its place, so the third pass has to load
    // it anew into the same slot.
    for (int32_t block : {3, 4, 3})
    {
        SCOPED_TRACE(block);
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        reader.LockCacheBlock(block, &begin, &end);
        ExpectBlockBytes(begin, end, bytes, block * kFileCacheSmallBlock, kFileCacheSmallBlock);
        EXPECT_EQ(reader.GetSlotBlock(1), block);
        // -1 marks a slot that has had no block loaded. Together with the idle status it shows
        // that nothing was requested ahead into slot 0.
        EXPECT_EQ(reader.GetSlotBlock(0), -1);
        EXPECT_EQ(reader.GetSlotStatus(0), FileCacheReader::kCommandIdle);
        reader.UnlockCacheBlock(block);
    }
}

// The two slots take turns: blocks 0 and 2 end up in slot 1, blocks 1 and 3 in slot 0. Each block
// is unlocked before the next is locked, which leaves its slot free for the following read-ahead.
TEST_F(FileCacheReaderTest, WithReadAheadTheNextBlockIsRequestedIntoTheOtherSlot)
{
    const std::vector<uint8_t> bytes = Pattern(kFileCacheSmallBlock * 4);
    const std::string path = WriteScratchFile("ahead", bytes);
    FileCacheReader reader(kMemSerialization, core::string(path.c_str()), kFileCacheSmallBlock, true);

    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    reader.LockCacheBlock(0, &begin, &end);
    ExpectBlockBytes(begin, end, bytes, 0, kFileCacheSmallBlock);
    EXPECT_EQ(reader.GetSlotBlock(1), 0);
    EXPECT_EQ(reader.GetSlotBlock(0), 1);
    // Only the idle state is ruled out, so the check does not depend on which other state the
    // request for block 1 has reached.
    EXPECT_NE(reader.GetSlotStatus(0), FileCacheReader::kCommandIdle);
    reader.UnlockCacheBlock(0);

    // Block 1 is found where it was read ahead, and block 2 goes to the slot block 0 left.
    reader.LockCacheBlock(1, &begin, &end);
    ExpectBlockBytes(begin, end, bytes, kFileCacheSmallBlock, kFileCacheSmallBlock);
    EXPECT_EQ(reader.GetSlotBlock(0), 1);
    EXPECT_EQ(reader.GetSlotLockCount(0), 1);
    EXPECT_EQ(reader.GetSlotBlock(1), 2);
    reader.UnlockCacheBlock(1);

    reader.LockCacheBlock(2, &begin, &end);
    ExpectBlockBytes(begin, end, bytes, 2 * kFileCacheSmallBlock, kFileCacheSmallBlock);
    EXPECT_EQ(reader.GetSlotBlock(0), 3);
    reader.UnlockCacheBlock(2);

    // The last block reads nothing ahead: there is no block after it.
    reader.LockCacheBlock(3, &begin, &end);
    ExpectBlockBytes(begin, end, bytes, 3 * kFileCacheSmallBlock, kFileCacheSmallBlock);
    // Slot 1 still names block 2, which shows that locking block 3 put no request for a block 4
    // into it.
    EXPECT_EQ(reader.GetSlotBlock(1), 2);
    reader.UnlockCacheBlock(3);
}

TEST_F(FileCacheReaderTest, ABlockOutsideTheFileIsNotLoadedAndHandsOutTheSlotsOldContents)
{
    const std::vector<uint8_t> bytes = Pattern(300);
    const std::string path = WriteScratchFile("outside", bytes);
    FileCacheReader reader(kMemSerialization, core::string(path.c_str()), kFileCacheSmallBlock, false);
    // 300 bytes hold blocks 0 and 1 only, as block 2 would start at 512. The refused loads come
    // before any good one, so the slot must still read -1 afterwards.
    EXPECT_FALSE(reader.LoadBlock(2, 1, true));
    EXPECT_FALSE(reader.LoadBlock(-1, 1, true));
    EXPECT_EQ(reader.GetSlotBlock(1), -1);

    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // Fills slot 1 with the 44 bytes of block 1, giving the loop below known old contents to
    // compare with.
    reader.LockCacheBlock(1, &begin, &end);
    ExpectBlockBytes(begin, end, bytes, kFileCacheSmallBlock, 300 - kFileCacheSmallBlock);
    reader.UnlockCacheBlock(1);
    for (int32_t block : {2, 1000, -5})
    {
        SCOPED_TRACE(block);
        uint8_t* outsideBegin = nullptr;
        uint8_t* outsideEnd = nullptr;
        reader.LockCacheBlock(block, &outsideBegin, &outsideEnd);
        // The pointers are compared, not the bytes: a lock outside the file hands out the very
        // range of block 1, including its short end. Callers therefore cannot tell from the
        // pointers that the block was not loaded.
        EXPECT_EQ(outsideBegin, begin);
        EXPECT_EQ(outsideEnd, end);
        reader.UnlockCacheBlock(block);
    }
}

TEST_F(FileCacheReaderTest, AMissingFileHasNoLengthAndEmptyBlocks)
{
    FileCacheReader reader(kMemSerialization, core::string(ScratchPath("absent").c_str()), kFileCacheSmallBlock, false);
    EXPECT_EQ(reader.GetFileLength(), 0u);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    reader.LockCacheBlock(0, &begin, &end);
    // Equal pointers are the whole promise for an empty block. ExpectBlockBytes is not used
    // because it also demands a begin that is not null.
    EXPECT_EQ(begin, end);
    reader.UnlockCacheBlock(0);

    LogCapture capture;
    BlockCacheReader blockReader;
    blockReader.Init(reader, 0, 4);
    // Starts at a value other than zero, so the zero expected below proves that the failed read
    // wrote to it.
    uint32_t value = 7;
    blockReader.Read(value);
    EXPECT_EQ(value, 0u);
    blockReader.End();
    // The text is matched from the closing quote onwards, which keeps the scratch path out of the
    // comparison.
    EXPECT_TRUE(capture.Contains("' is corrupted! Remove it and launch quelt again!\n[Position out of bounds!]"));
}

TEST_F(FileCacheReaderTest, ADirectReadPastTheEndIsReportedAndReadsWhatExists)
{
    const std::vector<uint8_t> bytes = Pattern(1000);
    const std::string path = WriteScratchFile("direct", bytes);
    FileCacheReader reader(kMemSerialization, core::string(path.c_str()), kFileCacheSmallBlock, false);

    struct Row
    {
        const char* name;
        uint64_t position;
        uint64_t size;
        uint64_t existing;
        bool reported;
    };
    // The file has 1000 bytes. A read of 100 at 950 finds 1000 - 950 = 50 bytes and is reported,
    // while 100 at 900 fits exactly and stays silent.
    const Row rows[] = {
        {"inside", 100, 600, 600, false},
        {"up to the end", 900, 100, 100, false},
        {"half past the end", 950, 100, 50, true},
        {"at the end", 1000, 10, 0, true},
        {"far past the end", 5000, 10, 0, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh capture for each row, so a report from one row is not counted in the next.
        LogCapture capture;
        // The fill differs from zero, so the zeros checked after the existing bytes must have been
        // written by the read.
        std::vector<uint8_t> destination(row.size, 0xEE);
        reader.Read(destination.data(), row.position, row.size);
        // The position is capped at the pattern's size because forming a pointer 5000 bytes into
        // 1000 would be undefined even with nothing to compare.
        EXPECT_EQ(std::memcmp(destination.data(), bytes.data() + std::min<uint64_t>(row.position, 1000), row.existing), 0);
        for (uint64_t i = row.existing; i < row.size; ++i)
            ASSERT_EQ(destination[i], 0) << i;
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // This must be a fatal check, since entries[0] is used below and would not exist if the
        // expected report were absent.
        ASSERT_EQ(entries.size(), row.reported ? 1u : 0u);
        if (row.reported)
        {
            EXPECT_EQ(entries[0].message, "m_FileSize - position < size");
            EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeFatalError));
        }
    }
}

TEST_F(FileCacheReaderTest, TheBlockReaderReadsAFileAsItsBytes)
{
    // Four full blocks and a tail: 4 * 7168 + 123 = 28795 bytes, so the run also has to end inside
    // a short last block.
    const std::vector<uint8_t> bytes = Pattern(FileCacheReader::kSerializedFileBlockSize * 4 + 123);
    const std::string path = WriteScratchFile("whole", bytes);
    FileCacheReader reader(kMemSerialization, core::string(path.c_str()), FileCacheReader::kSerializedFileBlockSize, false);

    // A value across the first block boundary, then a long run across several blocks.
    BlockCacheReader blockReader;
    // The value covers 7166 to 7169, two bytes from block 0 and two from block 1.
    blockReader.Init(reader, 7166, bytes.size() - 7166);
    uint32_t value = 0;
    blockReader.Read(value);
    uint32_t expected;
    // Copied rather than read through a cast pointer, as the position need not be aligned for a
    // uint32_t.
    std::memcpy(&expected, bytes.data() + 7166, 4);
    EXPECT_EQ(value, expected);
    std::vector<uint8_t> run(bytes.size() - 7170);
    blockReader.ReadBytes(run.data(), run.size());
    EXPECT_EQ(std::memcmp(run.data(), bytes.data() + 7170, run.size()), 0);
    // End gives the absolute position in the file, not the number of bytes read since 7166.
    EXPECT_EQ(blockReader.End(), bytes.size());
    EXPECT_FALSE(blockReader.IsOutOfRange());

    std::vector<uint8_t> header(20);
    // The same border without a BlockCacheReader: 7160 to 7179 takes 8 bytes from block 0 and 12
    // from block 1.
    ReadFromCacheBlocks(reader, header.data(), 7160, header.size());
    EXPECT_EQ(std::memcmp(header.data(), bytes.data() + 7160, header.size()), 0);
}
} // namespace

namespace
{
TEST_F(FileCacheReaderTest, ANewReaderSeesTheFileAsItIsNowWhileAnOlderReaderOfThePathIsOpen)
{
    // The read service keeps one handle per path for every reader of it; a reader made after the
    // file was written anew must not be served the bytes that handle saw before.
    struct Row
    {
        const char* name;
        bool removedFirst;  // replaced by a new file rather than rewritten in place
    };
    // The names double as file names, so the second row works on a path of its own and starts
    // without a handle from the first.
    const Row rows[] = {{"rewritten", false}, {"replaced", true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> before(300, 0x11);
        const std::string path = WriteScratchFile(row.name, before);
        // Has to outlive the making of the newer reader. If it were closed earlier, the case of
        // two readers on one path would not be tested.
        FileCacheReader older(kMemSerialization, core::string(path.c_str()), kFileCacheSmallBlock, false);
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        // Makes the older reader really fetch the old bytes before the file changes.
        older.LockCacheBlock(0, &begin, &end);
        ExpectBlockBytes(begin, end, before, 0, kFileCacheSmallBlock);
        older.UnlockCacheBlock(0);

        if (row.removedFirst)
            std::remove(path.c_str());
        // Both the length and the contents differ from before. A stale length would give 300, and
        // would end block 1 after 44 bytes instead of 400 - 256 = 144.
        const std::vector<uint8_t> after = Pattern(400);
        WriteScratchFile(row.name, after);
        FileCacheReader newer(kMemSerialization, core::string(path.c_str()), kFileCacheSmallBlock, false);
        EXPECT_EQ(newer.GetFileLength(), 400u);
        newer.LockCacheBlock(0, &begin, &end);
        ExpectBlockBytes(begin, end, after, 0, kFileCacheSmallBlock);
        newer.UnlockCacheBlock(0);
        newer.LockCacheBlock(1, &begin, &end);
        ExpectBlockBytes(begin, end, after, kFileCacheSmallBlock, 400 - kFileCacheSmallBlock);
        newer.UnlockCacheBlock(1);
        std::vector<uint8_t> direct(400);
        // Direct reads are checked as well as locked blocks, so both ways to the bytes must show
        // the new file.
        newer.Read(direct.data(), 0, direct.size());
        EXPECT_EQ(direct, after);
    }
}
} // namespace
