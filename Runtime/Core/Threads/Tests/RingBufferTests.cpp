/*
 * Exercises a single-producer, single-consumer byte stream in four shapes: a ring that blocks when
 * full or empty, a chain of allocated blocks, a buffer that grows while recording, and a read-only
 * view of existing memory. Most tests follow one cycle: request space, fill it, submit, read at
 * the same size and alignment, release. The single-threaded tests check exact offsets and sizes,
 * and write before they read, because a read without data would wait. The concurrency tests put
 * one side on a second thread and join it before comparing results. File-level globals carry what
 * the plain function callbacks observe, so the tests that use them reset them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/Core/Threads/ChainedRingBuffer.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
#if defined(QUELT_TSAN)
constexpr uint32_t kRingStreamScale = 1;
#else
// Multiplies the ring size, and with it the streamed total of ten rings: 4096 * 4 = 16384 bytes of
// ring carry 163840 bytes, against 40960 at scale 1.
constexpr uint32_t kRingStreamScale = 4;
#endif

// Exposes the mode-0 ring's own buffer so offsets can be compared on both sides.
class TestRing : public BlockingRingBuffer
{
public:
    TestRing(Mode mode, uint32_t size) : BlockingRingBuffer(mode, size, kMemDefault) {}
    const uint8_t* WriterBuffer() const { return m_Writer.buffer; }
    uint32_t WriterBase() const { return m_Writer.base; }
    uint32_t ReaderBase() const { return m_Reader.base; }

    // The 64-byte line that holds each field, named by group.
    struct FieldLines
    {
        uintptr_t semaphores, released, written, readerFirst, readerLast, writerFirst, writerLast, hooks;
    };
    FieldLines Lines() const
    {
        // Integer division gives two addresses the same number exactly when they share a 64-byte
        // line. Only the first byte of each field is looked at.
        auto line = [](const void* field) { return reinterpret_cast<uintptr_t>(field) / 64; };
        return {line(&m_ReaderSemaphore), line(&m_ReleasedCount), line(&m_WrittenCount), line(&m_Reader.buffer),
            line(&m_Reader.otherSleeping), line(&m_Writer.buffer), line(&m_Writer.otherSleeping),
            line(&m_ReaderBlockingHook)};
    }
};

// The bytes depend on size and seed alone, so a failing comparison can be repeated. The unsigned
// arithmetic wraps by definition, and each byte is taken from the top of the state because the low
// bits of such a generator repeat after short periods.
std::vector<uint8_t> RingPattern(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

// Each byte is mixed in before the multiplication, so the result depends on the order of the bytes
// as well as their values. An empty range returns the starting value.
uint64_t RingChecksum(const uint8_t* bytes, size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The chained ring's block callbacks record what they were asked for.
struct ChainedBlockLog
{
    std::vector<uint32_t> allocated;
    std::vector<uint32_t> freed;
};
// The block callbacks are plain functions without a context argument, so they find their log here.
// Null means that nothing is recorded. A test points it at a local log and sets it back to null
// before that log goes out of scope.
ChainedBlockLog* g_ChainedBlockLog = nullptr;

void* AllocateChainedTestBlock(uint32_t size)
{
    if (g_ChainedBlockLog != nullptr)
        g_ChainedBlockLog->allocated.push_back(size);
    return AllocateMemory(size, 64, kMemDefault);
}

// The size serves only the log; the memory itself is returned by pointer and label, which has to
// be the label used when allocating.
void FreeChainedTestBlock(void* block, uint32_t size)
{
    if (g_ChainedBlockLog != nullptr)
        g_ChainedBlockLog->freed.push_back(size);
    FreeMemory(block, kMemDefault);
}

// Atomic because the hook runs on the thread that goes to sleep while the test thread polls the
// count. Both counters outlive a test, so each test that reads them starts by setting them to 0.
std::atomic<int> g_RingHookBlocked{0};
std::atomic<int> g_RingHookWoken{0};

// Called with true before the sleep and with false after it, so once a waiting thread has
// finished, the two counters are expected to be equal.
void RecordRingBlocking(bool blocking)
{
    (blocking ? g_RingHookBlocked : g_RingHookWoken).fetch_add(1);
}

std::atomic<int> g_RingIdleCalls{0};

bool CountRingIdle()
{
    g_RingIdleCalls.fetch_add(1);
    return false;
}
} // namespace

TEST(BlockingRingBuffer, ARequestEndingAtTheBufferSizeStaysAndOneByteMoreWrapsOnBothSides)
{
    TestRing ring(BlockingRingBuffer::kModeBlockingRing, 256);
    const uint8_t* buffer = ring.WriterBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(ring.GetReadBuffer(), buffer);

    // The first request of a fresh ring starts at offset 0 and leaves the position at 200 for both
    // sides once it is submitted, read and released.
    EXPECT_EQ(ring.GetWriteDataPointer(200, 4), buffer);
    ring.SubmitData();
    EXPECT_EQ(ring.GetReadDataPointer(200, 4), buffer);
    ring.ReleaseReadData();

    // [200, 256) ends exactly at the size: no wrap.
    EXPECT_EQ(ring.GetWriteDataPointer(56, 4), buffer + 200);
    ring.SubmitData();
    EXPECT_EQ(ring.GetReadDataPointer(56, 4), buffer + 200);
    ring.ReleaseReadData();
    // Filling the lap to its last byte does not start the next one. The base moves only when a
    // later request no longer fits.
    EXPECT_EQ(ring.WriterBase(), 0u);
    EXPECT_EQ(ring.ReaderBase(), 0u);

    // One byte more than fits restarts at 0 on the next lap.
    uint8_t* wrapped = static_cast<uint8_t*>(ring.GetWriteDataPointer(1, 1));
    EXPECT_EQ(wrapped, buffer);
    *wrapped = 0x5a;
    ring.SubmitData();
    const uint8_t* read = static_cast<const uint8_t*>(ring.GetReadDataPointer(1, 1));
    EXPECT_EQ(read, buffer);
    EXPECT_EQ(*read, 0x5a);
    ring.ReleaseReadData();
    // The base counts bytes since the start, not an offset: the second lap begins at 256, and both
    // sides reach it independently by applying the same wrap rule.
    EXPECT_EQ(ring.WriterBase(), 256u);
    EXPECT_EQ(ring.ReaderBase(), 256u);
}

TEST(BlockingRingBuffer, AnItemNoReleaseCouldMakeRoomForIsRefusedAtOnce)
{
    // Each of these would wait for ever: the reader has read and released everything written.
    TestRing ring(BlockingRingBuffer::kModeBlockingRing, 256);
    EXPECT_EQ(ring.GetWriteDataPointer(257, 4), nullptr) << "larger than the ring";
    ASSERT_NE(ring.GetWriteDataPointer(100, 4), nullptr);
    ring.SubmitData();
    ring.GetReadDataPointer(100, 4);
    ring.ReleaseReadData();
    // From position 100 the item would end at 260, beyond 256, so it has to go to the next lap and
    // end at 256 + 160 = 416. That overwrites the first 160 bytes of this lap, of which only 100
    // were ever written and released.
    EXPECT_EQ(ring.GetWriteDataPointer(160, 4), nullptr) << "on the next lap it needs 160 released bytes of this one's 100";
    EXPECT_EQ(ring.WriterBase(), 0u) << "a refused item leaves the lap";
    // 100 + 156 = 256 ends exactly at the size, which works only because the refusal before it
    // left the position at 100.
    EXPECT_EQ(ring.GetWriteDataPointer(156, 4), ring.WriterBuffer() + 100) << "the rest of the lap still serves";
    ring.SubmitData();
    ring.GetReadDataPointer(156, 4);
    ring.ReleaseReadData();
    // This item moves to the next lap too, but now all 256 bytes are released and it needs only
    // 200 of them.
    EXPECT_EQ(ring.GetWriteDataPointer(200, 4), ring.WriterBuffer()) << "a lap of 256 written and released";
}

TEST(BlockingRingBuffer, AnItemThatStraddlesTheEndMovesWholeToTheNextLap)
{
    TestRing ring(BlockingRingBuffer::kModeBlockingRing, 256);
    const uint8_t* buffer = ring.WriterBuffer();
    ring.GetWriteDataPointer(200, 4);
    ring.SubmitData();
    ring.GetReadDataPointer(200, 4);
    ring.ReleaseReadData();

    // 200 + 57 = 257, one byte too many. The item is not split: the 56 bytes left at the end are
    // skipped and it starts at offset 0, so the caller can treat it as one contiguous object.
    uint32_t* item = static_cast<uint32_t*>(ring.GetWriteDataPointer(57, 4));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(item), buffer);
    *item = 0xfeedf00d;
    ring.SubmitData();
    // The reader has to ask for the same size as the writer. A request of 56 bytes here would
    // still fit behind offset 200 and return the skipped tail.
    const uint32_t* readItem = static_cast<const uint32_t*>(ring.GetReadDataPointer(57, 4));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(readItem), buffer);
    EXPECT_EQ(*readItem, 0xfeedf00du);
}

TEST(BlockingRingBuffer, TheBufferAndEachGroupOfSharedFieldsSitInTheirOwnCacheLines)
{
    TestRing ring(BlockingRingBuffer::kModeBlockingRing, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ring.WriterBuffer()) % 64, 0u);
    const TestRing::FieldLines lines = ring.Lines();
    // Each side's state is one line, holding the other side's sleeping counter with it.
    EXPECT_EQ(lines.readerFirst, lines.readerLast);
    EXPECT_EQ(lines.writerFirst, lines.writerLast);
    // The last field of each side is left out, since it was just compared equal to the first one
    // and would add nothing.
    const uintptr_t all[] = {lines.semaphores, lines.released, lines.written, lines.readerFirst, lines.writerFirst,
        lines.hooks};
    // Starting j at i + 1 visits each unordered pair once and never compares a group with itself:
    // six groups give 15 pairs. A shared line would make one thread's writes slow the other
    // thread's reads.
    for (size_t i = 0; i < std::size(all); ++i)
        for (size_t j = i + 1; j < std::size(all); ++j)
        {
            SCOPED_TRACE(testing::Message() << "groups " << i << " and " << j);
            EXPECT_NE(all[i], all[j]);
        }
}

// A one-byte item comes first so that the double cannot simply follow it: with an alignment of 8
// it moves from offset 1 to offset 8. The reader asks for the same types in the same order and so
// skips the same padding.
TEST(BlockingRingBuffer, ItemsComeBackInOrderAtTheirAlignment)
{
    BlockingRingBuffer ring(BlockingRingBuffer::kModeBlockingRing, 1024, kMemDefault);
    *ring.WriteValueType<uint8_t>() = 7;
    *ring.WriteValueType<double>() = 2.5;
    *ring.WriteValueType<uint16_t>() = 513;
    // One submit publishes all three items together; HasData then stays true until the last of
    // them has been read.
    ring.SubmitData();
    EXPECT_TRUE(ring.HasData());

    EXPECT_EQ(*ring.ReadValueType<uint8_t>(), 7);
    const double* value = ring.ReadValueType<double>();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(value) % alignof(double), 0u);
    EXPECT_EQ(*value, 2.5);
    EXPECT_EQ(*ring.ReadValueType<uint16_t>(), 513);
    ring.ReleaseReadData();
    EXPECT_FALSE(ring.HasData());
}

TEST(BlockingRingBuffer, AStreamedBlockOfZeroBytesWritesOnlyItsSizeSlot)
{
    BlockingRingBuffer recording(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemDefault);
    // A null source is acceptable because no byte is copied. The four bytes counted next are the
    // slot that holds the block's size, which is written even for an empty block.
    recording.WriteStreamingData(nullptr, 0, 16, 64);
    EXPECT_EQ(recording.GetCurrentSize(), 4u);
    // Submitted: the reader sees the slot, skips it and is then at the end.
    EXPECT_TRUE(recording.HasData());
    // The size, alignment and chunk arguments repeat those of the write, since the reader uses
    // them to walk the same layout.
    recording.ReadStreamingData(nullptr, 0, 16, 64);
    EXPECT_FALSE(recording.HasData());
}

TEST(BlockingRingBuffer, AGrowingBufferTakesTheFirstOverflowsSizeThenDoubles)
{
    struct Row
    {
        uint32_t firstWrite;
        uint32_t expectedFirstSize;
        uint32_t secondWrite;
        uint32_t expectedSecondSize;
    };
    // Traced: 5000 + 1 = 5001 overflows 5000 and doubles to 10000; 10 + 4087 = 4097 passes 4096 by
    // one byte and doubles to 8192; 5000 + 20000 = 25000 is more than the doubled 10000, so the
    // end itself becomes the size.
    const Row rows[] = {
        {5000, 5000, 1, 10000},      // larger than the 4096 minimum: exactly the request
        {10, 4096, 4087, 8192},      // small: the minimum, then double
        {5000, 5000, 20000, 25000},  // an overflow larger than double takes its end
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "first " << row.firstWrite << ", second " << row.secondWrite);
        BlockingRingBuffer recording(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemDefault);
        // Starting with size 0 means no capacity until the first write request.
        EXPECT_EQ(recording.GetHalfCapacity(), 0u);

        const std::vector<uint8_t> first = RingPattern(row.firstWrite, 1);
        memcpy(recording.GetWriteDataPointer(row.firstWrite, 1), first.data(), first.size());
        // Capacity is visible only as its half, so the expected sizes are halved as well.
        EXPECT_EQ(recording.GetHalfCapacity(), row.expectedFirstSize / 2);
        EXPECT_EQ(recording.GetCurrentSize(), row.firstWrite);

        // Nothing is stored through this pointer; the request alone forces the growth. The first
        // block is then compared through a newly fetched buffer pointer, not through the one
        // returned earlier.
        recording.GetWriteDataPointer(row.secondWrite, 1);
        EXPECT_EQ(recording.GetHalfCapacity(), row.expectedSecondSize / 2);
        EXPECT_EQ(recording.GetCurrentSize(), row.firstWrite + row.secondWrite);
        // Growth keeps what was recorded.
        EXPECT_EQ(memcmp(recording.GetReadBuffer(), first.data(), first.size()), 0);
    }
}

TEST(BlockingRingBuffer, ResetGrowingStartsANewRecordingInTheSameMemory)
{
    BlockingRingBuffer recording(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemDefault);
    recording.GetWriteDataPointer(6000, 4);
    recording.SubmitData();
    recording.ResetGrowing();
    EXPECT_EQ(recording.GetCurrentSize(), 0u);
    EXPECT_FALSE(recording.HasData());
    EXPECT_EQ(recording.GetWriteDataPointer(100, 4), recording.GetReadBuffer());
    // Half of the 6000 bytes taken by the first recording. A fresh allocation for 100 bytes would
    // have been the 4096 minimum and shown 2048 here.
    EXPECT_EQ(recording.GetHalfCapacity(), 3000u);
}

TEST(BlockingRingBuffer, AFixedBlockReadsExistingDataWithoutWaiting)
{
    const uint32_t values[] = {11, 22, 33};
    // The block reads the array in place and makes no copy, as the pointer comparison below shows,
    // so the array has to outlive it. Its 12 bytes count as written from the start, and no submit
    // is needed.
    BlockingRingBuffer block(values, sizeof(values));
    EXPECT_EQ(block.GetMode(), BlockingRingBuffer::kModeFixedBlock);
    EXPECT_EQ(block.GetReadBuffer(), reinterpret_cast<const uint8_t*>(values));
    for (uint32_t expected : values)
    {
        ASSERT_TRUE(block.HasData());
        EXPECT_EQ(*block.ReadValueType<uint32_t>(), expected);
    }
    EXPECT_FALSE(block.HasData());
}

TEST(BlockingRingBuffer, ClearStateForgetsTheBufferWithoutFreeingIt)
{
    BlockingRingBuffer recording(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemDefault);
    recording.SetReaderIdleCallback(&CountRingIdle);
    memset(recording.GetWriteDataPointer(64, 4), 0xab, 64);
    // Fetched before the clear, because afterwards the ring returns null and this pointer is the
    // only way left to reach the memory.
    uint8_t* buffer = const_cast<uint8_t*>(recording.GetReadBuffer());
    recording.ClearState();
    // A cleared ring is an empty fixed block, whatever its mode was before.
    EXPECT_EQ(recording.GetMode(), BlockingRingBuffer::kModeFixedBlock);
    EXPECT_EQ(recording.GetReadBuffer(), nullptr);
    EXPECT_EQ(recording.GetHalfCapacity(), 0u);
    // Still ours to use and to free; a ClearState that freed it would fail here.
    EXPECT_EQ(buffer[63], 0xab);
    // After ClearState the memory belongs to the caller, who frees it with the label the ring was
    // constructed with.
    FreeMemory(buffer, kMemDefault);
}

TEST(ChainedRingBuffer, AnItemLargerThanTheMinimumGetsABlockOfExactlyItsSize)
{
    ChainedBlockLog log;
    g_ChainedBlockLog = &log;
    {
        // The inner scope ends the ring's life before the freed sizes are compared, while the log
        // it reports to still exists.
        ChainedRingBuffer ring;
        ring.Init(256, &AllocateChainedTestBlock, &FreeChainedTestBlock);
        const std::vector<uint8_t> large = RingPattern(1000, 2);
        memcpy(ring.GetWriteDataPointer(1000, 4), large.data(), large.size());
        *ring.WriteValueType<uint32_t>() = 77; // does not fit after it: a minimum-size block
        *ring.WriteValueType<uint32_t>() = 78; // fits behind the previous one
        ring.SubmitData();
        // 1000 is above the minimum of 256, so that block is exactly as large as its item and has
        // no room for the first 4-byte value. The second value goes to offset 4 of the 256-byte
        // block, so there is no third allocation.
        EXPECT_EQ(log.allocated, (std::vector<uint32_t>{1000, 256}));
        EXPECT_EQ(ring.GetBlockCount(), 2u);

        EXPECT_EQ(memcmp(ring.GetReadDataPointer(1000, 4), large.data(), large.size()), 0);
        EXPECT_EQ(*ring.ReadValueType<uint32_t>(), 77u);
        EXPECT_EQ(*ring.ReadValueType<uint32_t>(), 78u);
        ring.ReleaseReadData();
        EXPECT_FALSE(ring.HasData());
    }
    // Destruction hands every block back through the callback.
    EXPECT_EQ(log.freed, (std::vector<uint32_t>{1000, 256}));
    g_ChainedBlockLog = nullptr;
}

// Each 128-byte item fills a minimum-size block completely, so three writes make three blocks.
TEST(ChainedRingBuffer, ResetFreesTheChainAndStartsOver)
{
    ChainedBlockLog log;
    g_ChainedBlockLog = &log;
    {
        ChainedRingBuffer ring;
        ring.Init(128, &AllocateChainedTestBlock, &FreeChainedTestBlock);
        // Three blocks written, only the first read: the rest leaves unconsumed block signals.
        for (uint32_t i = 0; i < 3; ++i)
            *static_cast<uint32_t*>(ring.GetWriteDataPointer(128, 4)) = i;
        ring.SubmitData();
        EXPECT_EQ(*ring.ReadValueType<uint32_t>(), 0u);
        // Drops the two unread blocks as well as the read one. The write and read that follow show
        // that the old signals do not disturb the new chain, and that the callbacks given to Init
        // stay in force.
        ring.Reset();
        EXPECT_EQ(log.freed.size(), 3u);
        EXPECT_EQ(ring.GetBlockCount(), 0u);
        EXPECT_FALSE(ring.HasData());

        *static_cast<uint32_t*>(ring.GetWriteDataPointer(8, 4)) = 99;
        ring.SubmitData();
        EXPECT_EQ(*static_cast<const uint32_t*>(ring.GetReadDataPointer(8, 4)), 99u);
        ring.ReleaseReadData();
    }
    // Three blocks from the reset and one from the destructor, for the block allocated after it.
    EXPECT_EQ(log.freed.size(), 4u);
    g_ChainedBlockLog = nullptr;
}

namespace
{
// Refuses blocks while set, as an allocator out of memory would.
bool g_RefuseChainedBlocks = false;

// A refusal returns before the logging allocator is reached, so refused requests leave no trace in
// the log.
void* AllocateOrRefuseChainedTestBlock(uint32_t size)
{
    return g_RefuseChainedBlocks ? nullptr : AllocateChainedTestBlock(size);
}
} // namespace

TEST(ChainedRingBuffer, ARefusedBlockRefusesTheItemAndTheNextWriteAsksAgain)
{
    ChainedBlockLog log;
    g_ChainedBlockLog = &log;
    {
        ChainedRingBuffer ring;
        ring.Init(64, &AllocateOrRefuseChainedTestBlock, &FreeChainedTestBlock);
        g_RefuseChainedBlocks = true;
        EXPECT_EQ(ring.GetWriteDataPointer(16, 4), nullptr);
        // A streamed block stops at the refused slot instead of copying through null.
        const std::vector<uint8_t> bytes = RingPattern(200, 4);
        // The flag is still set, so this call gets no block even for its first slot. It has to
        // return without touching memory and without leaving anything for the submit to publish.
        ring.WriteStreamingData(bytes.data(), uint32_t(bytes.size()), 4, 50);
        ring.SubmitData();
        EXPECT_EQ(ring.GetBlockCount(), 0u);
        EXPECT_FALSE(ring.HasData());

        g_RefuseChainedBlocks = false;
        uint32_t* item = static_cast<uint32_t*>(ring.GetWriteDataPointer(16, 4));
        ASSERT_NE(item, nullptr);
        *item = 31;
        ring.SubmitData();
        EXPECT_EQ(ring.GetBlockCount(), 1u);
        // The reader finds only the block that exists, and the item in it.
        EXPECT_EQ(*static_cast<const uint32_t*>(ring.GetReadDataPointer(16, 4)), 31u);
        ring.ReleaseReadData();
        EXPECT_FALSE(ring.HasData());
    }
    // Only the one granted block comes back. It has the minimum size of 64 because the item needs
    // just 16.
    EXPECT_EQ(log.freed, (std::vector<uint32_t>{64}));
    g_ChainedBlockLog = nullptr;
}

namespace
{
struct RingStreamRow
{
    const char* name;
    BlockingRingBuffer::Mode mode;
    // For the chained mode this is the minimum block size handed to Init, not a limit on what can
    // be in flight.
    uint32_t ringSize;
    // Writer and reader both receive this chunk size and the alignment, because a streamed block
    // can only be read back in the pieces in which it was written.
    uint32_t chunkSize;
    uint32_t alignment;
};

// Streams `ringSize * 10` bytes (in a few blocks) from a writer thread to a reader thread and
// compares what arrived.
void StreamTenRingsBetweenThreads(BlockingRingBuffer& ring, const RingStreamRow& row)
{
    const uint32_t total = row.ringSize * 10;
    // The three sizes add up to the total: for 40960 they are 20480, 1 and 20479. The single byte
    // in the middle makes the last block start behind an odd length.
    const uint32_t blockSizes[] = {total / 2, 1, total / 2 - 1};
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t i = 0; i < 3; ++i)
        sent.push_back(RingPattern(blockSizes[i], i + 10));
    // All three entries exist before the thread starts, so the outer vector is never resized while
    // both threads run. The reader alone touches the inner ones until it is joined.
    std::vector<std::vector<uint8_t>> received(3);

    std::thread reader([&] {
        for (uint32_t i = 0; i < 3; ++i)
        {
            received[i].resize(blockSizes[i]);
            ring.ReadStreamingData(received[i].data(), blockSizes[i], row.alignment, row.chunkSize);
        }
    });
    // Writing happens on the calling thread at the same time as the reading. In ring mode the data
    // is ten times what fits, so the writer depends on the reader's releases to finish.
    for (uint32_t i = 0; i < 3; ++i)
        ring.WriteStreamingData(sent[i].data(), blockSizes[i], row.alignment, row.chunkSize);
    // The join orders the reader's writes before the comparison, so the received vectors need no
    // lock.
    reader.join();

    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(testing::Message() << "block " << i);
        EXPECT_EQ(RingChecksum(received[i].data(), received[i].size()), RingChecksum(sent[i].data(), sent[i].size()));
    }
}
} // namespace

TEST(BlockingRingBufferConcurrency, AStreamTenTimesTheRingArrivesIntactInEachMode)
{
    // 508 is 4 bytes below half of 1024. An item of at most half the ring fits behind any position
    // up to the middle, and beyond the middle enough of the lap lies behind it to serve the next
    // one. A larger item could be refused at some positions, as with 160 bytes in a ring of 256.
    // The odd chunk of 333 ends off the 16-byte grid, so the next aligned piece needs padding.
    const RingStreamRow rows[] = {
        {"ring, chunk a quarter of the ring", BlockingRingBuffer::kModeBlockingRing, 4096 * kRingStreamScale, 1024, 4},
        {"ring, odd chunk, 16-byte alignment", BlockingRingBuffer::kModeBlockingRing, 4096 * kRingStreamScale, 333, 16},
        {"ring, chunk the largest that always fits", BlockingRingBuffer::kModeBlockingRing, 1024, 508, 4},
        {"chained blocks", BlockingRingBuffer::kModeChainedBlocks, 4096 * kRingStreamScale, 1000, 8},
    };
    for (const RingStreamRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        if (row.mode == BlockingRingBuffer::kModeChainedBlocks)
        {
            ChainedRingBuffer ring;
            // No log is installed during this test, so the callbacks do not touch a shared vector
            // while two threads are running.
            ring.Init(row.ringSize, &AllocateChainedTestBlock, &FreeChainedTestBlock);
            StreamTenRingsBetweenThreads(ring, row);
        }
        else
        {
            BlockingRingBuffer ring(row.mode, row.ringSize, kMemDefault);
            StreamTenRingsBetweenThreads(ring, row);
        }
    }
}

TEST(BlockingRingBufferConcurrency, ARecordingHandedToAnotherThreadReadsBackAsAFixedBlock)
{
    const uint32_t size = 4096 * 10;
    const std::vector<uint8_t> sent = RingPattern(size, 3);
    BlockingRingBuffer recording(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemDefault);
    // A streamed write submits by itself, and the whole recording is finished before the reader
    // thread is created, so both threads never use the recording's state at once.
    recording.WriteStreamingData(sent.data(), size, 4, 1000);

    std::vector<uint8_t> received(size);
    std::thread reader([&] {
        // The current size includes the size slot and any padding, so it is larger than the
        // payload; passing the payload size would cut off the end of the stream.
        BlockingRingBuffer block(recording.GetReadBuffer(), recording.GetCurrentSize());
        block.ReadStreamingData(received.data(), size, 4, 1000);
    });
    reader.join();
    EXPECT_EQ(RingChecksum(received.data(), size), RingChecksum(sent.data(), size));
}

TEST(BlockingRingBufferConcurrency, AReaderWithoutDataSleepsThroughItsHookAndWakesOnSubmit)
{
    g_RingHookBlocked = 0;
    g_RingHookWoken = 0;
    BlockingRingBuffer ring(BlockingRingBuffer::kModeBlockingRing, 256, kMemDefault);
    ring.SetReaderBlockingHook(&RecordRingBlocking);
    uint32_t value = 0;
    std::thread reader([&] {
        value = *ring.ReadValueType<uint32_t>();
        ring.ReleaseReadData();
    });
    // Without this wait the value could be submitted before the reader goes to sleep, and the hook
    // would never be called.
    ASSERT_TRUE(PollUntil([] { return g_RingHookBlocked.load() >= 1; }));
    *ring.WriteValueType<uint32_t>() = 1234;
    ring.SubmitData();
    reader.join();
    EXPECT_EQ(value, 1234u);
    // Compared with each other and not with 1, so a reader that sleeps more than once still passes
    // as long as each sleep was followed by a wake report.
    EXPECT_EQ(g_RingHookWoken.load(), g_RingHookBlocked.load());
}

TEST(BlockingRingBufferConcurrency, AWriterWithoutSpaceSleepsThroughItsHookAndWakesOnRelease)
{
    g_RingHookBlocked = 0;
    g_RingHookWoken = 0;
    BlockingRingBuffer ring(BlockingRingBuffer::kModeBlockingRing, 256, kMemDefault);
    ring.SetWriterBlockingHook(&RecordRingBlocking);
    // One item takes all 256 bytes, so even the four-byte value that follows has to wait for the
    // next lap.
    memset(ring.GetWriteDataPointer(256, 4), 1, 256);
    ring.SubmitData();
    std::thread writer([&] {
        // The ring is full until the reader releases.
        *ring.WriteValueType<uint32_t>() = 42;
        ring.SubmitData();
    });
    ASSERT_TRUE(PollUntil([] { return g_RingHookBlocked.load() >= 1; }));
    // The test thread acts as the reader here. Releasing these 256 bytes is what lets the sleeping
    // writer continue.
    ring.GetReadDataPointer(256, 4);
    ring.ReleaseReadData();
    // This read may arrive before the writer has submitted, in which case it waits for the value.
    EXPECT_EQ(*ring.ReadValueType<uint32_t>(), 42u);
    ring.ReleaseReadData();
    writer.join();
    // Read only after the join, when the writer has made its last hook call.
    EXPECT_EQ(g_RingHookWoken.load(), g_RingHookBlocked.load());
}

TEST(BlockingRingBufferConcurrency, TheReaderCallsItsIdleCallbackWhileItSpins)
{
    g_RingIdleCalls = 0;
    BlockingRingBuffer ring(BlockingRingBuffer::kModeBlockingRing, 256, kMemDefault);
    ring.SetReaderIdleCallback(&CountRingIdle);
    uint32_t value = 0;
    std::thread reader([&] {
        value = *ring.ReadValueType<uint32_t>();
        ring.ReleaseReadData();
    });
    // The ring is still empty, so a counted call proves that the reader is waiting and calling
    // back. The value is written only afterwards.
    ASSERT_TRUE(PollUntil([] { return g_RingIdleCalls.load() >= 1; }));
    *ring.WriteValueType<uint32_t>() = 5;
    ring.SubmitData();
    reader.join();
    EXPECT_EQ(value, 5u);
}

TEST(BlockingRingBufferConcurrency, AWriterThatNeverSubmitsStillGetsSpaceBecauseWaitingPublishesFirst)
{
    // Without the publish before the wait, the reader would wait for bytes the writer keeps
    // unpublished while the writer waits for the space only those bytes' reading frees.
    BlockingRingBuffer ring(BlockingRingBuffer::kModeBlockingRing, 256, kMemDefault);
    constexpr uint32_t kValues = 1000;
    uint64_t sum = 0;
    std::thread reader([&] {
        for (uint32_t index = 0; index < kValues; ++index)
        {
            sum += *ring.ReadValueType<uint32_t>();
            ring.ReleaseReadData();
        }
    });
    // 1000 values take 4000 bytes while the ring holds 64 values at a time, so the loop passes
    // through many laps before its only explicit submit.
    for (uint32_t index = 0; index < kValues; ++index)
        *ring.WriteValueType<uint32_t>() = index;
    // Publishes the values written since the last wait. Without it the reader could wait for the
    // tail and the join would not return.
    ring.SubmitData();
    reader.join();
    // 1000 * 999 / 2 = 499500; a lost or repeated value other than 0 changes the sum.
    EXPECT_EQ(sum, uint64_t(kValues) * (kValues - 1) / 2);
}

TEST(BlockingRingBuffer, CanReadItemRefusesWhatNoWriterCouldHavePutThere)
{
    BlockingRingBuffer ring(BlockingRingBuffer::kModeBlockingRing, 256, kMemDefault);
    // The ring is empty here, so a true result says that such an item could exist, not that it can
    // be read now.
    EXPECT_TRUE(ring.CanReadItem(256, 4));
    EXPECT_FALSE(ring.CanReadItem(257, 4)) << "larger than the ring";
    const uint32_t words[3] = {1, 2, 3};
    BlockingRingBuffer block(words, sizeof(words));
    EXPECT_TRUE(block.CanReadItem(12, 4));
    EXPECT_FALSE(block.CanReadItem(13, 4));
    // Moves the position to 4. Aligned to 8, the next item starts at 8 and ends at 12, the block's
    // end, whereas 9 bytes from position 4 would end at 13.
    block.GetReadDataPointer(4, 4);
    EXPECT_TRUE(block.CanReadItem(4, 8)) << "the item at 8 ends at the block's end";
    EXPECT_FALSE(block.CanReadItem(9, 4));
    // In 64 bits, position 4 plus this size wraps round to 1, which would pass a plain comparison
    // of the sum with 12.
    EXPECT_FALSE(block.CanReadItem(UINT64_MAX - 2, 4)) << "no wrap-around of the sum";
}
