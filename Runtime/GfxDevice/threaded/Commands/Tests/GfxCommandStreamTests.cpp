/*
 * Checks how commands and their data travel through the command stream over a blocking ring, a
 * growing buffer, a chain of chunks and a fixed block of bytes. The usual path is to write items,
 * call Publish, then read them back on the same thread. The reader has to ask for the same items
 * in the same order, because an item's place follows from the sizes and alignments requested
 * before it. Several tests therefore compare addresses as well as values, so a disagreement about
 * padding, wrapping or streaming shows up even when the bytes look right. The last tests cover the
 * pool that supplies chunks to job queues.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/ChainedRingBuffer.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/Commands/JobStreamChunkPool.h"

namespace
{
// Half of this is 4194304, the largest block the first test expects to be copied in one piece.
constexpr uint32_t kMainQueueSize = 8388608;

// Neighbouring bytes differ by 7 modulo 256 (1, 8, 15, ... 253, 4), so a copy shifted by a few
// bytes fails the comparison. The pattern repeats after 256 bytes, so a shift by a multiple of 256
// would show only at the ends.
std::vector<uint8_t> MakePattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t index = 0; index < size; ++index)
        bytes[index] = uint8_t(index * 7 + 1);
    return bytes;
}

// One thread writes and then reads: each test keeps what it writes within what the ring holds.
struct MainQueue
{
    // The ring is declared first because members are built in this order and destroyed in reverse:
    // the writer and the reader both refer to the ring, so it has to exist before them and outlive
    // them.
    BlockingRingBuffer ring{BlockingRingBuffer::kModeBlockingRing, kMainQueueSize, kMemGfxThread};
    GfxCommandWriter writer{ring};
    GfxCommandReader reader{ring};
};

// Stands in for the receiver of a streamed block: the reader asks it for memory and puts the
// pieces there. For a copied or referenced block the pointer returned by the reader lies elsewhere
// and m_Bytes plays no part in the result.
class CapturingSink final : public GfxStreamedSink
{
public:
    void* GetStreamedDestination(GfxCommandReader&, uint32_t, uint64_t size) override
    {
        // One contiguous buffer for the whole block, so the test can compare it with a single
        // memcmp. A second request may reallocate it and would invalidate the pointer returned
        // earlier, which is why each test reads one block per sink.
        m_Bytes.assign(size_t(size), 0);
        return m_Bytes.data();
    }
    std::vector<uint8_t> m_Bytes;
};
} // namespace

TEST(GfxCommandStream, ABlockOfHalfTheMainQueueIsCopiedInOnePieceAndOneByteMoreIsStreamed)
{
    struct Row
    {
        uint32_t size;
        bool streamed;
    };
    // The limit is inclusive: exactly half the ring is still copied. Even the streamed row needs
    // only a little over half the ring for its ids, count and bytes, so the writer finds room for
    // everything before any reading starts.
    const Row rows[] = {{4194304, false}, {4194305, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.size);
        // A new queue for each row puts the first id at offset 0, which the address checks below
        // count from.
        MainQueue queue;
        EXPECT_EQ(row.streamed, IsGfxDataBlockStreamed(queue.ring, row.size));
        const std::vector<uint8_t> bytes = MakePattern(row.size);
        queue.writer.WriteCommandId(kGfxCommandUploadTextureSubData2D);
        queue.writer.WriteDataBlock(bytes.data(), row.size, false);
        queue.writer.WriteCommandId(kGfxCommandInvalidateState);
        queue.writer.Publish();

        ASSERT_EQ(kGfxCommandUploadTextureSubData2D, queue.reader.ReadCommandId());
        CapturingSink sink;
        // GetReadBuffer gives the start of the ring's storage, not the current read position. The
        // id has already been read here, yet the copied block is expected at start + 4.
        const uint8_t* start = queue.ring.GetReadBuffer();
        const uint8_t* block = static_cast<const uint8_t*>(queue.reader.ReadDataBlock(row.size, false, sink, 0));
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0, memcmp(bytes.data(), block, row.size));
        if (row.streamed)
            EXPECT_EQ(sink.m_Bytes.data(), block) << "streamed bytes land in the sink";
        else
            EXPECT_EQ(start + 4, block) << "a copied block follows the id in place";
        // Read as raw bytes instead of with ReadCommandId, because the address matters as much as
        // the value: it shows how many bytes the block took in the stream, including its rounding.
        const uint8_t* next = static_cast<const uint8_t*>(queue.reader.Read(4, 4));
        // Streamed: a 4-byte count before the pieces.
        EXPECT_EQ(start + 4 + (row.streamed ? 4 : 0) + AlignGfxStreamSize(row.size), next);
        EXPECT_EQ(kGfxCommandInvalidateState, *reinterpret_cast<const int32_t*>(next));
    }
}

TEST(GfxCommandStream, APayloadThatWouldPassTheRingEndStartsAtOffsetZeroOnBothSides)
{
    MainQueue queue;
    // Fill the ring up to 12 bytes before its end, and hand the bytes back.
    const uint32_t filler = kMainQueueSize - 12;
    // The contents are never set, as only the position matters. The filler ends at 8388596, the id
    // then takes the bytes up to 8388600, and 8 are left.
    queue.writer.Reserve(filler, 4);
    queue.writer.Publish();
    queue.reader.Read(filler, 4);
    // The rectangle will need the front of the ring. Until the filler is released that space still
    // counts as occupied, and no other thread exists that could free it.
    queue.reader.Release();

    // The id fits (8 bytes left); the 16-byte rectangle would not, so it starts the next lap.
    const uint8_t* buffer = queue.ring.GetReadBuffer();
    queue.writer.WriteCommandId(kGfxCommandSetViewport);
    const RectInt rect{1, 2, 3, 4};
    void* written = queue.writer.Reserve(16, 4);
    memcpy(written, &rect, 16);
    queue.writer.WriteCommandId(kGfxCommandDisableScissor);
    queue.writer.Publish();
    EXPECT_EQ(buffer, written);

    EXPECT_EQ(kGfxCommandSetViewport, queue.reader.ReadCommandId());
    // The reader receives no marker for the 8 skipped bytes. It has to reach the same decision as
    // the writer from the item's size and the space left, otherwise it would read the rectangle
    // from the tail.
    const RectInt* read = queue.reader.Read<RectInt>();
    EXPECT_EQ(static_cast<const void*>(buffer), static_cast<const void*>(read));
    EXPECT_EQ(rect, *read);
    // This id lies at offset 16, straight after the rectangle, so both sides also agree on the
    // position after the wrap.
    EXPECT_EQ(kGfxCommandDisableScissor, queue.reader.ReadCommandId());
    EXPECT_FALSE(queue.reader.HasFailed());
}

TEST(GfxCommandStream, AnEightByteItemAfterAnIdAtAnOddWordGetsFourPaddingBytes)
{
    MainQueue queue;
    queue.writer.WriteCommandId(kGfxCommandGenerateMips);
    // Any address would do: it is compared and never dereferenced.
    const void* record = &queue;
    queue.writer.WriteRef(record);
    queue.writer.WriteCommandId(kGfxCommandSetForceCullMode);
    queue.writer.WriteU32(2);
    queue.writer.Publish();

    const uint8_t* buffer = queue.ring.GetReadBuffer();
    EXPECT_EQ(kGfxCommandGenerateMips, queue.reader.ReadCommandId());
    void* address = nullptr;
    ASSERT_TRUE(queue.reader.ReadRef(address));
    EXPECT_EQ(record, address);
    uint32_t mode = 0;
    const void* id = queue.reader.Read(4, 4);
    // The address fills bytes 8 to 15, so the next id is at 16. Without padding on both sides it
    // would be at 12.
    EXPECT_EQ(buffer + 16, id) << "id at 0, 4 padding bytes, the address at 8";
    ASSERT_TRUE(queue.reader.ReadU32(mode));
    EXPECT_EQ(2u, mode);
}

TEST(GfxCommandStream, AZeroLengthCopiedBlockReservesNoBytes)
{
    MainQueue queue;
    queue.writer.WriteCommandId(kGfxCommandUploadTextureSubData2D);
    // A null source is acceptable here because there are no bytes to copy.
    queue.writer.WriteDataBlock(nullptr, 0, false);
    queue.writer.WriteCommandId(kGfxCommandInvalidateState);
    queue.writer.Publish();
    EXPECT_EQ(kGfxCommandUploadTextureSubData2D, queue.reader.ReadCommandId());
    CapturingSink sink;
    // Null is how the reader reports failure, so an empty block still has to yield a non-null
    // pointer.
    EXPECT_NE(nullptr, queue.reader.ReadDataBlock(0, false, sink, 0));
    EXPECT_EQ(queue.ring.GetReadBuffer() + 4, queue.reader.Read(4, 4));
}

TEST(GfxCommandStream, ADataBlockByReferenceCarriesOnlyItsAddress)
{
    MainQueue queue;
    const std::vector<uint8_t> bytes = MakePattern(64);
    queue.writer.WriteCommandId(kGfxCommandUploadTexture2D);
    queue.writer.WriteDataBlock(bytes.data(), 64, true);
    queue.writer.Publish();
    EXPECT_EQ(kGfxCommandUploadTexture2D, queue.reader.ReadCommandId());
    CapturingSink sink;
    // The very pointer that was written comes back, so the source bytes must stay alive until the
    // reader has finished with them. The sink is not used.
    EXPECT_EQ(bytes.data(), queue.reader.ReadDataBlock(64, true, sink, 0));
    EXPECT_FALSE(queue.ring.HasData());
}

TEST(GfxCommandStream, AFixedBlockReaderFailsOnItemsPastItsEndInsteadOfWaiting)
{
    // Twelve bytes: an id, then 1000, which the streamed read meets as its piece count, then one
    // more word. After the id only 8 bytes remain.
    const uint32_t words[3] = {uint32_t(kGfxCommandUploadTextureSubData2D), 1000, 0};
    struct Row
    {
        const char* what;
        bool (*read)(GfxCommandReader&);
    };
    // The reads start at position 4. Adding 0xFFFFFFFC gives 2^32, which is 0 in 32 bits, and
    // adding UINT64_MAX - 3 gives 0 in 64 bits. A check on the plain sum would accept both.
    const Row rows[] = {
        {"an item past the end", [](GfxCommandReader& r) { return r.Read(16, 4) != nullptr; }},
        // Sizes whose sum with the read position wraps to something inside the block.
        {"an item whose size wraps 32 bits", [](GfxCommandReader& r) { return r.Read(0xFFFFFFFCu, 4) != nullptr; }},
        {"an item whose size wraps 64 bits", [](GfxCommandReader& r) { return r.Read(UINT64_MAX - 3, 4) != nullptr; }},
        {"a block past the end", [](GfxCommandReader& r) { return r.ReadBytes(1000) != nullptr; }},
        {"a streamed block past the end", [](GfxCommandReader& r) { return r.ReadStreamed(nullptr, 1000); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Failure is sticky, so each row needs its own view and reader.
        BlockingRingBuffer view(words, sizeof(words));
        GfxCommandReader reader(view);
        EXPECT_EQ(kGfxCommandUploadTextureSubData2D, reader.ReadCommandId());
        EXPECT_FALSE(row.read(reader));
        EXPECT_TRUE(reader.HasFailed());
        EXPECT_EQ(0, reader.ReadCommandId()) << "a failed reader reads nothing more";
    }
}

namespace
{
// The queue's allocation callbacks are plain functions without a context argument, so they find
// the pool through this pointer. It must be set before the queue takes its first chunk and stay
// set until the queue has been destroyed.
JobStreamChunkPool* g_TestPool = nullptr;
void* AllocateTestChunk(uint32_t size) { return g_TestPool->Allocate(size); }
void FreeTestChunk(void* block, uint32_t size) { g_TestPool->Free(block, size); }
} // namespace

// The reader keeps its own copy of the queue's position: the queue must see it whenever another
// reader takes over, and a recording that moves its buffer while being read must be read where
// the bytes now are.
TEST(GfxCommandStream, AReaderHandsItsPositionToTheQueueAndFollowsARecordingThatMoves)
{
    MainQueue queue;
    for (uint32_t value = 1; value <= 4; ++value)
        queue.writer.WriteU32(value);
    queue.writer.Publish();
    uint32_t read = 0;
    {
        // The inner scope ends this reader before the next one is made, and its position of 8
        // bytes has to be in the queue by then.
        GfxCommandReader first(queue.ring);
        ASSERT_TRUE(first.ReadU32(read));
        EXPECT_EQ(1u, read);
        ASSERT_TRUE(first.ReadU32(read));
        EXPECT_EQ(2u, read);
    }
    GfxCommandReader second(queue.ring);
    ASSERT_TRUE(second.ReadU32(read));
    EXPECT_EQ(3u, read) << "the next reader starts after what the last one read";
    EXPECT_TRUE(second.HasData());
    ASSERT_TRUE(second.ReadU32(read));
    EXPECT_FALSE(second.HasData());

    BlockingRingBuffer recording(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread);
    GfxCommandWriter writer(recording);
    // Created before anything is written, so it has to cope with storage that appears and later
    // moves.
    GfxCommandReader reader(recording);
    writer.WriteU32(11);
    writer.WriteU32(12);
    writer.Publish();
    ASSERT_TRUE(reader.ReadU32(read));
    EXPECT_EQ(11u, read);
    // Far more than the first buffer held: the writer reallocates it under the reader, whose
    // next item was already published in the old one.
    const std::vector<uint8_t> bytes = MakePattern(1 << 20);
    writer.WriteBytes(bytes.data(), bytes.size());
    writer.Publish();
    ASSERT_TRUE(reader.ReadU32(read));
    EXPECT_EQ(12u, read);
    const void* moved = reader.ReadBytes(bytes.size());
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(0, memcmp(bytes.data(), moved, bytes.size()));
}

TEST(GfxCommandStream, AJobStreamReservationOverAChunkGetsAChunkOfExactlyItsSizeThatIsNotPooled)
{
    JobStreamChunkPool pool;
    g_TestPool = &pool;
    {
        // Scoped so that the queue is destroyed, and its chunks are freed through g_TestPool,
        // before the pool's counts are checked again.
        ChainedRingBuffer queue;
        queue.Init(pool.GetChunkSize(), &AllocateTestChunk, &FreeTestChunk);
        GfxCommandWriter writer(queue);
        // The first write takes a pooled chunk; a larger reservation takes one of its own size.
        writer.WriteCommandId(kGfxCommandInvalidateState);
        EXPECT_EQ(1, pool.GetOwnedChunkCount());
        const uint32_t large = 200 * 1024;
        ASSERT_NE(nullptr, writer.Reserve(large, 4));
        EXPECT_EQ(2u, queue.GetBlockCount());
        EXPECT_EQ(1, pool.GetOwnedChunkCount()) << "the large block comes from the general allocator";
        // Further small writes past the large block take another pooled chunk.
        writer.Reserve(pool.GetChunkSize() - 8, 4);
        // The first chunk holds little more than an id, yet the queue goes on to a third block
        // instead of returning to it. Blocks are read in chain order, so filling an earlier one
        // would put this item ahead of the large one.
        EXPECT_EQ(3u, queue.GetBlockCount());
        EXPECT_EQ(2, pool.GetOwnedChunkCount());
        writer.Publish();

        GfxCommandReader reader(queue);
        EXPECT_EQ(kGfxCommandInvalidateState, reader.ReadCommandId());
        EXPECT_NE(nullptr, reader.Read(large, 4));
        EXPECT_NE(nullptr, reader.Read(pool.GetChunkSize() - 8, 4));
    }
    // The chunks came back to the pool; a new one reuses them.
    EXPECT_EQ(2, pool.GetOwnedChunkCount());
    void* reused = pool.Allocate(pool.GetChunkSize());
    EXPECT_EQ(2, pool.GetOwnedChunkCount());
    // The chunk has to be back before Drain for the owned count to reach 0.
    pool.Free(reused, pool.GetChunkSize());
    pool.Drain();
    EXPECT_EQ(0, pool.GetOwnedChunkCount());
    g_TestPool = nullptr;
}

TEST(GfxCommandStream, AJobStreamChunkPoolFillsBlocksWhenAskedAndKeepsItsMinimumChunkSize)
{
    // A request for 1024 bytes is raised to the minimum instead of being refused.
    JobStreamChunkPool small(1024);
    EXPECT_EQ(JobStreamChunkPool::kMinimumChunkSize, small.GetChunkSize());
    JobStreamChunkPool pool;
    pool.SetDebugFill(true, true);
    uint8_t* chunk = static_cast<uint8_t*>(pool.Allocate(pool.GetChunkSize()));
    ASSERT_NE(nullptr, chunk);
    EXPECT_EQ(0xA9, chunk[0]);
    // The last byte is checked too, so the fill has to cover the whole chunk.
    EXPECT_EQ(0xA9, chunk[pool.GetChunkSize() - 1]);
    pool.Free(chunk, pool.GetChunkSize());
    // The freed chunk stays in the pool, filled with 0xDE, and is handed out again.
    EXPECT_EQ(chunk, pool.Allocate(pool.GetChunkSize()));
    pool.Free(chunk, pool.GetChunkSize());
}

TEST(GfxCommandStream, TheProcessPoolConfiguresJobQueuesWithItsChunkSize)
{
    ASSERT_NE(nullptr, GetJobStreamChunkPool()) << "made at runtime initialisation";
    ChainedRingBuffer queue;
    ConfigureJobStreamQueue(queue);
    EXPECT_EQ(JobStreamChunkPool::kDefaultChunkSize, queue.GetMinimumBlockSize());
    // For a job queue the inclusive limit is 65536 bytes, unlike the main queue, where it is half
    // the ring.
    EXPECT_FALSE(IsGfxDataBlockStreamed(queue, 65536));
    EXPECT_TRUE(IsGfxDataBlockStreamed(queue, 65537));
}
