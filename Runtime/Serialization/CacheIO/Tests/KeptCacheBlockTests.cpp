// A block kept pinned from one object's read to the next: every object reads its own bytes wherever
// it lies (inside the kept block, across a block border, in another block), every pin is released
// exactly once, and a block the file source loaded something else over is pinned again, not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/FileCacheReader.h"
#include "Runtime/Serialization/CacheIO/KeptCacheBlock.h"
#include "Runtime/Serialization/CacheIO/ReadFromCacheBlocks.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"

namespace
{
// Block borders fall at 256, 512 and 768, which is what the positions in the tests below are
// chosen around.
constexpr uint64_t kKeptTestBlockSize = 256;

/// A source over bytes in memory that counts the pins of every block; an unpin of a block that is
/// not pinned fails the test.
class PinCountingBlockSource final : public CacheReaderBase
{
public:
    // The source owns its copy and never resizes it, so pointers handed out by LockCacheBlock stay
    // valid as long as the source lives.
    explicit PinCountingBlockSource(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

    // Touches no pin count, so bytes fetched this way do not show in GetPinCalls. The range must
    // lie inside the bytes.
    void Read(void* destination, uint64_t position, uint64_t size) override
    {
        std::memcpy(destination, m_Bytes.data() + position, size);
    }
    void LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end) override
    {
        ++m_Pins[blockIndex];
        // Counts calls and never goes down, unlike m_Pins. A block released and pinned again shows
        // here even though its pin count looks the same.
        ++m_PinCalls;
        const uint64_t first = static_cast<uint64_t>(blockIndex) * kKeptTestBlockSize;
        *begin = m_Bytes.data() + first;
        *end = *begin + std::min<uint64_t>(kKeptTestBlockSize, m_Bytes.size() - first);
    }
    void UnlockCacheBlock(int32_t blockIndex) override
    {
        // Looking up a block that was never pinned creates an entry of 0, so that case fails here
        // too.
        EXPECT_GT(m_Pins[blockIndex], 0) << "block " << blockIndex << " unpinned more often than pinned";
        --m_Pins[blockIndex];
    }
    // True while the block is pinned and begin is still its address. The bytes here never move, so
    // the pin count decides for a pointer this source handed out.
    bool HoldsBlock(int32_t blockIndex, const uint8_t* begin) const
    {
        const auto found = m_Pins.find(blockIndex);
        return found != m_Pins.end() && found->second > 0 &&
               begin == m_Bytes.data() + static_cast<uint64_t>(blockIndex) * kKeptTestBlockSize;
    }
    uint64_t GetCacheSize() const override { return kKeptTestBlockSize; }
    core::string GetPathName() const override { return core::string("pin counting"); }
    uint64_t GetFileLength() const override { return m_Bytes.size(); }

    /// Pins not yet released, over all blocks.
    int32_t PinsHeld() const
    {
        // Blocks stay in the map with a count of 0 after their last unpin, so the counts are added
        // up rather than the entries counted.
        int32_t held = 0;
        for (const auto& [block, pins] : m_Pins)
            held += pins;
        return held;
    }
    int32_t PinsOf(int32_t blockIndex) const
    {
        const auto found = m_Pins.find(blockIndex);
        return found != m_Pins.end() ? found->second : 0;
    }
    int32_t GetPinCalls() const { return m_PinCalls; }

private:
    std::vector<uint8_t> m_Bytes;
    std::map<int32_t, int32_t> m_Pins;
    int32_t m_PinCalls = 0;
};

class KeptCacheBlockTest : public ScratchFileTest
{
protected:
    // Reads [start, start + size) of the source as one object, keeping its block in `kept`, and
    // checks the bytes and the end position.
    template<class Source>
    static void ReadObject(Source& source, KeptCacheBlock& kept, const std::vector<uint8_t>& pattern, uint64_t start,
        uint64_t size)
    {
        BlockCacheReader reader;
        // Init takes over the pin held in kept, if there is one, and End hands the pin of the last
        // block back. Source is a template parameter so that both the counting source and the file
        // source are passed with their own type.
        reader.Init(source, start, size, kept);
        EXPECT_EQ(kept.GetSource(), nullptr) << "the reader holds the only pin while it reads";
        std::vector<uint8_t> bytes(size);
        reader.ReadBytes(bytes.data(), size);
        EXPECT_FALSE(reader.IsOutOfRange());
        // The returned end is a position in the source, hence start + size.
        EXPECT_EQ(reader.End(kept), start + size);
        EXPECT_EQ(std::memcmp(bytes.data(), pattern.data() + start, size), 0);
    }
};

TEST_F(KeptCacheBlockTest, ObjectsReadOneAfterAnotherKeepTheBlockTheyEndInAndPinEachBlockOnce)
{
    const std::vector<uint8_t> pattern = Pattern(kKeptTestBlockSize * 4);
    PinCountingBlockSource source(pattern);
    struct Row
    {
        const char* what;
        uint64_t start;
        uint64_t size;
        int32_t keptBlock;
        int32_t pinCalls;  // in total, after the read
    };
    // The object at 340 ends at 512, the first byte of block 2, yet block 2 is not pinned. The one
    // at 500 takes 12 bytes from block 1, all of block 2 directly and 32 bytes from block 3, which
    // costs one new pin. Block 0 was given up long before the last row, so it is pinned a second
    // time.
    const Row rows[] = {
        {"first object", 0, 40, 0, 1},
        {"same block", 40, 60, 0, 1},
        {"across the border into block 1", 200, 100, 1, 2},
        {"in the kept block 1", 300, 40, 1, 2},
        {"ending exactly at block 1's end, which stays the block", 340, 172, 1, 2},
        {"on to block 3, block 2 read straight from the source", 500, 300, 3, 3},
        {"back to block 0", 100, 40, 0, 4},
    };
    KeptCacheBlock kept;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ReadObject(source, kept, pattern, row.start, row.size);
        EXPECT_EQ(kept.GetSource(), &source);
        EXPECT_EQ(kept.GetBlockIndex(), row.keptBlock);
        EXPECT_EQ(source.GetPinCalls(), row.pinCalls);
        // Only the kept block stays pinned between objects.
        EXPECT_EQ(source.PinsHeld(), 1);
        EXPECT_EQ(source.PinsOf(row.keptBlock), 1);
    }
    kept.Release();
    EXPECT_EQ(kept.GetSource(), nullptr);
    EXPECT_EQ(source.PinsHeld(), 0);
    // A second release must do nothing. Another unpin would fail the check in UnlockCacheBlock.
    kept.Release();
    EXPECT_EQ(source.PinsHeld(), 0);
}

TEST_F(KeptCacheBlockTest, AKeptBlockIsReleasedByItsDestructorOrWhenAnotherSourceIsRead)
{
    const std::vector<uint8_t> pattern = Pattern(kKeptTestBlockSize * 2);
    PinCountingBlockSource first(pattern);
    PinCountingBlockSource second(pattern);
    {
        // Declared after both sources and in a scope of its own, so its destructor runs while they
        // still exist and the result can be checked.
        KeptCacheBlock kept;
        ReadObject(first, kept, pattern, 8, 16);
        EXPECT_EQ(first.PinsHeld(), 1);
        // Same range and same block index as before, only the source differs. Matching the kept
        // block by index alone would leave the pin on the first source.
        ReadObject(second, kept, pattern, 8, 16);
        EXPECT_EQ(first.PinsHeld(), 0);
        EXPECT_EQ(second.PinsHeld(), 1);
        EXPECT_EQ(kept.GetSource(), &second);
    }
    EXPECT_EQ(second.PinsHeld(), 0);
}

TEST_F(KeptCacheBlockTest, AnObjectOutsideTheSourceIsReportedAndItsBlockStillReleasedOnce)
{
    const std::vector<uint8_t> pattern = Pattern(kKeptTestBlockSize * 2);
    PinCountingBlockSource source(pattern);
    KeptCacheBlock kept;
    LogCapture capture;
    {
        BlockCacheReader reader;
        // The object claims 500 to 539 but the source ends at 512, so only 12 of its 40 bytes
        // exist. ReadObject is not used because it expects the read to stay in range.
        reader.Init(source, 500, 40, kept);
        uint8_t bytes[40] = {};
        reader.ReadBytes(bytes, sizeof(bytes));
        EXPECT_TRUE(reader.IsOutOfRange());
        reader.End(kept);
    }
    EXPECT_TRUE(capture.Contains("[Position out of bounds!]"));
    EXPECT_EQ(source.PinsHeld(), 1);
    // An ordinary read after the failed one shows that the kept block is still usable and that no
    // second pin was left behind.
    ReadObject(source, kept, pattern, 4, 8);
    EXPECT_EQ(source.PinsHeld(), 1);
    kept.Release();
    EXPECT_EQ(source.PinsHeld(), 0);
}

TEST_F(KeptCacheBlockTest, ABlockTheFileSourceLoadedSomethingElseOverIsPinnedAgainNotRead)
{
    const std::vector<uint8_t> pattern = Pattern(kKeptTestBlockSize * 4);
    const std::string path = WriteScratchFile("kept", pattern);
    FileCacheReader source(kMemSerialization, core::string(path.c_str()), kKeptTestBlockSize, false);
    KeptCacheBlock kept;

    ReadObject(source, kept, pattern, 0, 40);
    EXPECT_EQ(kept.GetBlockIndex(), 0);
    EXPECT_EQ(source.GetSlotBlock(1), 0);
    // This is the pin that kept holds between objects.
    EXPECT_EQ(source.GetSlotLockCount(1), 1);

    // Another client of the source loads block 2 into the slot that held block 0.
    uint8_t other[8];
    // Without read-ahead new blocks go to slot 1, even while kept has it pinned. A pin on this
    // source therefore does not protect the slot's contents.
    ReadFromCacheBlocks(source, other, 2 * kKeptTestBlockSize, sizeof(other));
    EXPECT_EQ(std::memcmp(other, pattern.data() + 2 * kKeptTestBlockSize, sizeof(other)), 0);
    EXPECT_EQ(source.GetSlotBlock(1), 2);

    // Kept still remembers block 0, but its memory now holds block 2. Reading on without a check
    // would give the bytes from 552 instead of those from 40.
    ReadObject(source, kept, pattern, 40, 40);
    EXPECT_EQ(source.GetSlotBlock(1), 0);
    // Crosses into block 1: 16 bytes up to 256, then 24 more.
    ReadObject(source, kept, pattern, 240, 40);
    EXPECT_EQ(kept.GetBlockIndex(), 1);
    kept.Release();
    // The pin taken before the slot was loaded over must have been released as well, or the count
    // would stay above zero.
    EXPECT_EQ(source.GetSlotLockCount(1), 0);
}
} // namespace
