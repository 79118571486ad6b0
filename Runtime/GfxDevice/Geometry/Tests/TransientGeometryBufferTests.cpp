/*
 * Tests the numbering, memory reservation, quad conversion and draw ranges that the transient
 * geometry base class provides, using an implementation that merely records what it is asked.
 * GetChunk stamps a handle with frame and id and asks for memory, ReleaseChunk settles the counts
 * and turns quads into triangles where needed, and DrawChunk builds device ranges from the chunk's
 * record. A chunk is usable only in the frame of its stamp. Main-thread and render-thread buffers
 * count frames separately, so cases advance the main frame first and pass it to AdvanceFrame to
 * end a buffer's frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"

namespace
{
// An implementation over plain vectors that records what the base asks of it and can refuse
// memory, so the base's numbering, quad conversion and draw ranges can be watched.
class RecordingTransientBuffer : public TransientGeometryBuffer
{
public:
    // By default the device is taken to lack quads, so quad chunks go through the conversion.
    explicit RecordingTransientBuffer(bool drawsQuads = false) : TransientGeometryBuffer(drawsQuads) {}

    // Records are keyed by stamp and id and are not removed, so an ended frame's record can still
    // be found here. Turning away a stale chunk is therefore up to the base's own frame check. Map
    // nodes do not move, so a returned pointer survives later insertions.
    TransientGeometryChunkRecord* GetChunkRecord(const TransientGeometryChunk& chunk, bool create) override
    {
        const auto key = std::make_pair(chunk.m_Stamp, chunk.m_Id);
        auto found = records.find(key);
        if (found == records.end())
        {
            if (!create)
                return nullptr;
            found = records.emplace(key, TransientGeometryChunkRecord()).first;
        }
        return &found->second;
    }

    struct Draw
    {
        std::vector<DrawBuffersRange> ranges;
        int32_t stride = 0;
        uint32_t wanted = 0;
    };

    std::map<std::pair<uint32_t, int32_t>, TransientGeometryChunkRecord> records;
    // Holds every block until the buffer is destroyed. Growing the outer vector moves the inner
    // ones without moving their bytes, so pointers handed to chunks stay valid.
    std::vector<std::vector<uint8_t>> blocks;
    // Byte counts are noted before a refusal is decided, so a refused request appears here too.
    std::vector<size_t> vertexRequests;
    std::vector<size_t> indexRequests;
    // The counts as the base passes them on, after limiting them and converting quads.
    std::vector<std::pair<uint32_t, uint32_t>> releases;
    std::vector<Draw> draws;
    bool refuseVertices = false;
    bool refuseIndices = false;

protected:
    void* AllocateVertexMemory(size_t bytes, const TransientGeometryChunk&) override
    {
        vertexRequests.push_back(bytes);
        return refuseVertices ? nullptr : Block(bytes);
    }
    void* AllocateIndexMemory(size_t bytes, const TransientGeometryChunk&) override
    {
        indexRequests.push_back(bytes);
        return refuseIndices ? nullptr : Block(bytes);
    }
    void DrawChunkImpl(const TransientGeometryChunk&, uint32_t wanted, uint32_t, VertexDeclaration*,
        const DrawBuffersRange* ranges, int32_t count, int32_t stride) override
    {
        draws.push_back({std::vector<DrawBuffersRange>(ranges, ranges + count), stride, wanted});
    }
    void ReleaseChunkImpl(const TransientGeometryChunk&, uint32_t vertexCount, uint32_t indexCount) override
    {
        releases.emplace_back(vertexCount, indexCount);
    }

private:
    void* Block(size_t bytes)
    {
        blocks.emplace_back(bytes);
        return blocks.back().data();
    }
};

// Each case starts a main-thread frame of its own, so chunk numbers restart at 0.
class TransientGeometryBufferTest : public testing::Test
{
protected:
    void SetUp() override { AdvanceMainThreadFrame(); }
};

TEST_F(TransientGeometryBufferTest, AHandleKeepsItsIdWithinAFrameAndGetsANewOneInTheNext)
{
    RecordingTransientBuffer buffer;
    TransientGeometryChunk first;
    TransientGeometryChunk second;
    ASSERT_TRUE(buffer.GetChunk(12, 4, 6, 0, first));
    ASSERT_TRUE(buffer.GetChunk(16, 3, 0, 0, second));
    EXPECT_EQ(first.m_Id, 0);
    EXPECT_EQ(second.m_Id, 1);
    EXPECT_EQ(first.m_Stamp & kTransientChunkRenderThreadBit, 0u);
    EXPECT_TRUE(IsChunkValid(buffer, first));

    // Asked again in the same frame: the same id and record, the record overwritten.
    ASSERT_TRUE(buffer.GetChunk(20, 2, 0, 3, first));
    // Asking again with a handle of this frame does not use up a new number: the id stays 0
    // instead of becoming 2.
    EXPECT_EQ(first.m_Id, 0);
    const TransientGeometryChunkRecord* record = buffer.GetChunkRecord(first, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Stride, 20);
    EXPECT_EQ(record->m_VertexCount, 2);
    // The first request had 6 indices and this one none; the flag must not linger from the old
    // record.
    EXPECT_FALSE(record->m_Indexed);
    EXPECT_EQ(record->m_Topology, 3);
    EXPECT_EQ(buffer.records.size(), 2u);

    // Saved because the next GetChunk restamps the handle.
    const uint32_t oldStamp = first.m_Stamp;
    buffer.AdvanceFrame(AdvanceMainThreadFrame());
    EXPECT_FALSE(IsChunkValid(buffer, first));
    ASSERT_TRUE(buffer.GetChunk(12, 1, 0, 0, first));
    EXPECT_EQ(first.m_Id, 0);
    // A main-thread stamp is the frame number cut to the mask, so it goes up by one per frame and
    // wraps to 0 after the mask's largest value.
    EXPECT_EQ(first.m_Stamp, (oldStamp + 1) & kTransientChunkFrameMask);
    EXPECT_TRUE(IsChunkValid(buffer, first));
}

TEST_F(TransientGeometryBufferTest, ReservingMemorySucceedsOrLeavesBothPointersNull)
{
    struct ReserveCase
    {
        const char* name;
        uint32_t stride, vertices, indices;
        bool refuseVertices, refuseIndices;
        bool result;
        // Expected request sizes: 10 vertices of 12 bytes are 120, and 6 indices of 2 bytes are
        // 12.
        size_t vertexBytes, indexBytes; // 0: not asked
        bool releasedEmpty;
    };
    // Vertices are asked for first, so refusing them means indices are never requested. When
    // indices are refused the vertices are already reserved, yet the caller must still end up with
    // neither pointer. Both failures send one release to the implementation.
    const ReserveCase cases[] = {
        {"vertices and indices", 12, 10, 6, false, false, true, 120, 12, false},
        {"nothing at all", 12, 0, 0, false, false, true, 0, 0, false},
        {"indices alone", 16, 0, 3, false, false, true, 0, 6, false},
        {"vertices refused", 12, 10, 6, true, false, false, 120, 0, true},
        {"indices refused", 12, 10, 6, false, true, false, 120, 12, true},
    };
    for (const ReserveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingTransientBuffer buffer;
        buffer.refuseVertices = c.refuseVertices;
        buffer.refuseIndices = c.refuseIndices;
        TransientGeometryChunk chunk;
        EXPECT_EQ(buffer.GetChunk(c.stride, c.vertices, c.indices, 0, chunk), c.result);
        // An expected size of 0 stands for an empty list: no request may be made, not even one for
        // 0 bytes.
        EXPECT_EQ(buffer.vertexRequests, c.vertexBytes != 0 ? std::vector<size_t>{c.vertexBytes} : std::vector<size_t>{});
        EXPECT_EQ(buffer.indexRequests, c.indexBytes != 0 ? std::vector<size_t>{c.indexBytes} : std::vector<size_t>{});
        // Success does not promise a pointer: reserving 0 vertices returns true and leaves the
        // vertex pointer null.
        EXPECT_EQ(chunk.m_Vertices != nullptr, c.result && c.vertices != 0);
        EXPECT_EQ(chunk.m_Indices != nullptr, c.result && c.indices != 0);
        EXPECT_EQ(buffer.releases.size(), c.releasedEmpty ? 1u : 0u);
    }
}

TEST_F(TransientGeometryBufferTest, QuadsBecomeTrianglesOnADeviceWithoutQuads)
{
    {
        SCOPED_TRACE("indexed quads: a trailing partial quad is dropped");
        RecordingTransientBuffer buffer;
        TransientGeometryChunk chunk;
        ASSERT_TRUE(buffer.GetChunk(12, 8, 10, kTransientTopologyQuads, chunk));
        EXPECT_TRUE(buffer.indexRequests.empty()); // the quads wait in the scratch array
        const uint16_t quads[10] = {4, 5, 6, 7, 0, 1, 2, 3, 8, 9};
        std::copy(quads, quads + 10, chunk.m_Indices);
        buffer.ReleaseChunk(chunk, 8, 10);
        // Ten indices hold two whole quads. Each becomes 6 indices, so 12 indices of 2 bytes make
        // 24; the leftover 8 and 9 are not converted.
        ASSERT_EQ(buffer.indexRequests, std::vector<size_t>{24});
        // Index memory is not allocated until the release, so the newest block holds the
        // triangles.
        const uint16_t* triangles = reinterpret_cast<const uint16_t*>(buffer.blocks.back().data());
        // A quad a, b, c, d is split along a-c into a, b, c and a, c, d: 4, 5, 6, 7 gives 4, 5, 6
        // and 4, 6, 7.
        EXPECT_EQ(std::vector<uint16_t>(triangles, triangles + 12),
            (std::vector<uint16_t>{4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3}));
        const TransientGeometryChunkRecord* record = buffer.GetChunkRecord(chunk, false);
        EXPECT_TRUE(record->m_Indexed);
        EXPECT_EQ(record->m_Topology, kTransientTopologyTriangles);
        EXPECT_EQ(record->m_IndexCount, 12);
        // The implementation hears of the 12 indices made, not the 10 the caller wrote.
        EXPECT_EQ(buffer.releases.back(), std::make_pair(8u, 12u));
    }
    {
        SCOPED_TRACE("quads without indices get indices of their own");
        RecordingTransientBuffer buffer;
        TransientGeometryChunk chunk;
        ASSERT_TRUE(buffer.GetChunk(12, 8, 0, kTransientTopologyQuads, chunk));
        // The caller asked for no indices and gets no pointer, although the release will generate
        // some: 8 vertices in order form two quads, hence 12 indices.
        EXPECT_EQ(chunk.m_Indices, nullptr);
        buffer.ReleaseChunk(chunk, 8, 0);
        const uint16_t* triangles = reinterpret_cast<const uint16_t*>(buffer.blocks.back().data());
        EXPECT_EQ(std::vector<uint16_t>(triangles, triangles + 12),
            (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
        // The release rewrote the record as indexed triangles, so the draw follows the record and
        // not the topology the caller asked for.
        buffer.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
        ASSERT_EQ(buffer.draws.size(), 1u);
        EXPECT_EQ(buffer.draws[0].ranges[0].m_Topology, kTransientTopologyTriangles);
        EXPECT_EQ(buffer.draws[0].ranges[0].m_IndexCount, 12);
    }
    {
        SCOPED_TRACE("a device that draws quads keeps them");
        RecordingTransientBuffer buffer(true);
        TransientGeometryChunk chunk;
        ASSERT_TRUE(buffer.GetChunk(12, 4, 4, kTransientTopologyQuads, chunk));
        // Nothing needs converting, so the caller writes straight into index memory: 4 indices of
        // 2 bytes, requested at once and not again on release.
        EXPECT_EQ(buffer.indexRequests, std::vector<size_t>{8});
        buffer.ReleaseChunk(chunk, 4, 4);
        EXPECT_EQ(buffer.GetChunkRecord(chunk, false)->m_Topology, kTransientTopologyQuads);
        EXPECT_EQ(buffer.indexRequests.size(), 1u);
    }
}

TEST_F(TransientGeometryBufferTest, ReleasedCountsNeverExceedWhatWasReserved)
{
    RecordingTransientBuffer buffer;
    TransientGeometryChunk chunk;
    ASSERT_TRUE(buffer.GetChunk(12, 4, 6, 0, chunk));
    {
        // Lives in a block of its own so that its messages are counted apart from those of the
        // second release.
        LogCapture log;
        buffer.ReleaseChunk(chunk, 400, 600);
        EXPECT_EQ(log.CountContaining("released with more vertices or indices than it reserved"), 1u);
    }
    // Counts of 400 and 600 are cut to the 4 and 6 reserved, which keeps later draws inside the
    // chunk's memory.
    EXPECT_EQ(buffer.releases.back(), std::make_pair(4u, 6u));
    LogCapture quiet;
    // Counts below the reservation are normal, as callers may reserve for the worst case; they
    // pass unchanged and without a message.
    buffer.ReleaseChunk(chunk, 3, 0);
    EXPECT_EQ(buffer.releases.back(), std::make_pair(3u, 0u));
    EXPECT_EQ(quiet.CountContaining("released with more"), 0u);
}

TEST_F(TransientGeometryBufferTest, QuadChunksOpenAtTheSameTimeKeepTheirOwnIndices)
{
    RecordingTransientBuffer buffer;
    TransientGeometryChunk first, second;
    ASSERT_TRUE(buffer.GetChunk(12, 4, 4, kTransientTopologyQuads, first));
    ASSERT_TRUE(buffer.GetChunk(12, 8, 4, kTransientTopologyQuads, second));
    // Both chunks are open and waiting for conversion, so sharing one scratch area would let the
    // second overwrite the first.
    ASSERT_NE(first.m_Indices, second.m_Indices);
    const uint16_t firstQuad[4] = {0, 1, 2, 3};
    const uint16_t secondQuad[4] = {7, 6, 5, 4};
    std::copy(firstQuad, firstQuad + 4, first.m_Indices);
    std::copy(secondQuad, secondQuad + 4, second.m_Indices);
    // Closed in the opposite order to opening: converting the second chunk must leave the indices
    // of the still open first one alone.
    buffer.ReleaseChunk(second, 8, 4);
    const uint16_t* triangles = reinterpret_cast<const uint16_t*>(buffer.blocks.back().data());
    // The corner order is kept: 7, 6, 5, 4 becomes 7, 6, 5 and 7, 5, 4.
    EXPECT_EQ(std::vector<uint16_t>(triangles, triangles + 6), (std::vector<uint16_t>{7, 6, 5, 7, 5, 4}));
    buffer.ReleaseChunk(first, 4, 4);
    triangles = reinterpret_cast<const uint16_t*>(buffer.blocks.back().data());
    EXPECT_EQ(std::vector<uint16_t>(triangles, triangles + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // An open chunk of an ended frame leaves its scratch to the next frame's chunks.
    TransientGeometryChunk abandoned, later;
    // Deliberately never released, so its scratch is still in use when the frame ends.
    ASSERT_TRUE(buffer.GetChunk(12, 4, 4, kTransientTopologyQuads, abandoned));
    buffer.AdvanceFrame(AdvanceMainThreadFrame());
    ASSERT_TRUE(buffer.GetChunk(12, 4, 4, kTransientTopologyQuads, later));
    std::copy(firstQuad, firstQuad + 4, later.m_Indices);
    buffer.ReleaseChunk(later, 4, 4);
    // One quad of 4 indices becomes 6.
    EXPECT_EQ(buffer.GetChunkRecord(later, false)->m_IndexCount, 6);
}

TEST_F(TransientGeometryBufferTest, DrawsBuildOneDeviceRangePerChunkRange)
{
    RecordingTransientBuffer buffer;
    TransientGeometryChunk indexed;
    ASSERT_TRUE(buffer.GetChunk(12, 10, 30, 0, indexed));
    // Fewer than the 10 and 30 reserved: a draw of the whole chunk must use these released counts.
    buffer.ReleaseChunk(indexed, 9, 24);
    TransientGeometryChunk plain;
    ASSERT_TRUE(buffer.GetChunk(16, 6, 0, 4, plain));
    buffer.ReleaseChunk(plain, 6, 0);

    buffer.DrawChunk(indexed, 0x9, 0x1, nullptr, nullptr, 0);
    // The second part begins 36 bytes, or three 12-byte vertices, into the vertices and 12 bytes,
    // or six indices, into the indices.
    const TransientGeometryDrawRange parts[2] = {{12, 0, 3, 0, 6}, {12, 36, 6, 12, 18}};
    buffer.DrawChunk(indexed, 0x9, 0x1, nullptr, parts, 2);
    const TransientGeometryDrawRange strip = {16, 32, 4, 0, 0};
    buffer.DrawChunk(plain, 0x1, 0x1, nullptr, &strip, 1);
    ASSERT_EQ(buffer.draws.size(), 3u);

    const DrawBuffersRange& whole = buffer.draws[0].ranges.at(0);
    EXPECT_EQ(buffer.draws[0].stride, 12);
    EXPECT_EQ(buffer.draws[0].wanted, 0x9u);
    EXPECT_EQ(whole.m_VertexCount, 9);
    EXPECT_EQ(whole.m_IndexCount, 24);
    EXPECT_EQ(whole.m_FirstIndexByte, 0);

    ASSERT_EQ(buffer.draws[1].ranges.size(), 2u);
    const DrawBuffersRange& second = buffer.draws[1].ranges[1];
    EXPECT_EQ(second.m_FirstIndexByte, 12);
    EXPECT_EQ(second.m_IndexCount, 18);
    EXPECT_EQ(second.m_BaseVertex, 36); // a byte offset: the implementation divides by the stride
    // An indexed range carries its offset in the base vertex alone; setting the first vertex as
    // well would apply it twice.
    EXPECT_EQ(second.m_FirstVertex, 0);
    EXPECT_EQ(second.m_VertexCount, 6);

    const DrawBuffersRange& stripRange = buffer.draws[2].ranges.at(0);
    EXPECT_EQ(stripRange.m_Topology, 4);
    // Without indices the byte offset goes in the first vertex instead. It is still undivided
    // here: 32 bytes are two 16-byte vertices.
    EXPECT_EQ(stripRange.m_FirstVertex, 32);
    EXPECT_EQ(stripRange.m_BaseVertex, 0);
    EXPECT_EQ(stripRange.m_IndexCount, 0);
    EXPECT_EQ(buffer.draws[2].stride, 16);

    // More ranges than fit on the stack arrive complete and in order.
    std::vector<TransientGeometryDrawRange> many(100);
    // Every entry gets offsets of its own, so a lost or swapped range shows. Entry 99 starts at
    // index byte 99 * 2 = 198 and vertex byte 99 * 12 = 1188.
    for (int32_t i = 0; i < 100; ++i)
        many[i] = {12, i * 12, 1, i * 2, 1};
    buffer.DrawChunk(indexed, 1, 1, nullptr, many.data(), 100);
    ASSERT_EQ(buffer.draws.back().ranges.size(), 100u);
    EXPECT_EQ(buffer.draws.back().ranges[99].m_FirstIndexByte, 198);
    EXPECT_EQ(buffer.draws.back().ranges[99].m_BaseVertex, 1188);
}

TEST_F(TransientGeometryBufferTest, ChunksWithNothingToDrawOrFromAnotherFrameDrawNothing)
{
    RecordingTransientBuffer buffer;
    TransientGeometryChunk noIndices;
    ASSERT_TRUE(buffer.GetChunk(12, 4, 6, 0, noIndices));
    buffer.ReleaseChunk(noIndices, 4, 0); // indices asked for, none written
    TransientGeometryChunk noVertices;
    ASSERT_TRUE(buffer.GetChunk(12, 4, 0, 0, noVertices));
    buffer.ReleaseChunk(noVertices, 0, 0);
    // This handle has not been through GetChunk, so nothing was ever reserved for it.
    TransientGeometryChunk neverUsed;
    TransientGeometryChunk stale;
    // This chunk is reserved and released with 4 vertices, so its ended frame is what rules it
    // out. Its record can still be looked up under the old stamp.
    ASSERT_TRUE(buffer.GetChunk(12, 4, 0, 0, stale));
    buffer.ReleaseChunk(stale, 4, 0);
    buffer.AdvanceFrame(AdvanceMainThreadFrame());

    for (const TransientGeometryChunk* chunk : {&noIndices, &noVertices, &neverUsed, &stale})
        buffer.DrawChunk(*chunk, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(buffer.draws.empty());
}

// Starts a thread: runs on the ThreadSanitizer build (suites named *Concurrency).
class TransientGeometryBufferConcurrency : public TransientGeometryBufferTest
{
};

TEST_F(TransientGeometryBufferConcurrency, ABufferMadeOffTheMainThreadNumbersWithTheRenderThreadCounters)
{
    std::unique_ptr<RecordingTransientBuffer> buffer;
    // The constructing thread decides which counters a buffer uses, so it is built on another
    // thread. The join finishes that before the main thread touches the buffer, so the calls below
    // do not race.
    std::thread([&] { buffer = std::make_unique<RecordingTransientBuffer>(); }).join();
    ASSERT_TRUE(buffer->IsRenderThreadBuffer());
    const uint32_t mainFrame = GetTransientGeometryFrame(false);
    buffer->AdvanceFrame(mainFrame);
    // Ending a frame on a render-thread buffer sets that thread's counter to one past the frame
    // passed in.
    EXPECT_EQ(GetTransientGeometryFrame(true), mainFrame + 1);

    TransientGeometryChunk chunk;
    ASSERT_TRUE(buffer->GetChunk(12, 1, 0, 0, chunk));
    EXPECT_EQ(chunk.m_Id, 0);
    // The extra bit keeps a render-thread stamp different from a main-thread stamp of the same
    // frame number.
    EXPECT_EQ(chunk.m_Stamp, ((mainFrame + 1) & kTransientChunkFrameMask) | kTransientChunkRenderThreadBit);
    EXPECT_TRUE(IsChunkValid(*buffer, chunk));

    // The main thread's frame advancing does not end the render thread's frame.
    AdvanceMainThreadFrame();
    EXPECT_TRUE(IsChunkValid(*buffer, chunk));
    // This does end it: the render-thread frame moves on to mainFrame + 2.
    buffer->AdvanceFrame(mainFrame + 1);
    EXPECT_FALSE(IsChunkValid(*buffer, chunk));

    // StampChunk numbers without reserving.
    TransientGeometryChunk stamped;
    StampChunk(stamped, *buffer);
    EXPECT_EQ(stamped.m_Id, 0);
    EXPECT_TRUE(IsChunkValid(*buffer, stamped));
    // The single request is from the earlier GetChunk; stamping added none.
    EXPECT_EQ(buffer->vertexRequests.size(), 1u);
}
} // namespace
