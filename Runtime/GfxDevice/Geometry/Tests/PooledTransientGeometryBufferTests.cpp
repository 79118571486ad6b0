/*
 * Exercises a pooled transient geometry buffer against a device that keeps each buffer's bytes in
 * ordinary memory and logs writes, draws and buffer creations. A chunk is requested, which maps a
 * range, and then released with the counts really written; only after that can another chunk be
 * packed behind it or a draw refer to it. The tests read placement from the chunk records and
 * check packing, growth to larger buffers, reuse across frames, chunks open together and releases
 * that are too large.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Geometry/PooledTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

namespace
{
// A tracing device whose buffer writes land in memory of its own, so a pooled buffer's packing,
// buffer list and draws can be watched without a GPU.
class PooledWriteDevice : public TracingGfxDevice
{
public:
    // Copies the ranges, because the array passed to a draw need not outlive the call.
    struct Draw
    {
        GfxBuffer* indexBuffer;
        GfxBuffer* vertexBuffer;
        uint32_t stride;
        std::vector<DrawBuffersRange> ranges;
    };

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override
    {
        GfxBuffer* buffer = TracingGfxDevice::CreateBuffer(desc, data, flags);
        // Gives each buffer zeroed memory of exactly its declared size, against which later writes
        // are checked.
        memory[buffer].assign(desc.m_Size, 0);
        ++creations;
        return buffer;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        memory.erase(buffer);
        TracingGfxDevice::DeleteBuffer(buffer);
    }
    // The returned pointer stays valid until the buffer is deleted, since its block is never
    // resized after creation. A buffer that was not created here gets an empty block, so any write
    // of nonzero size to it fails the check.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        std::vector<uint8_t>& block = memory[buffer];
        EXPECT_LE(offset + size, block.size()) << "a write past the buffer";
        writes.push_back({offset, size});
        return block.data() + offset;
    }
    void EndBufferWrite(GfxBuffer*, size_t written) override { ends.push_back(written); }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration*, uint32_t) override
    {
        draws.push_back({indexBuffer, streamCount > 0 ? streams[0].m_Buffer : nullptr, streamCount > 0 ? streams[0].m_Stride : 0,
            std::vector<DrawBuffersRange>(ranges, ranges + rangeCount)});
    }

    std::map<GfxBuffer*, std::vector<uint8_t>> memory;
    std::vector<std::pair<size_t, size_t>> writes;
    std::vector<size_t> ends;
    std::vector<Draw> draws;
    int creations = 0;
};

class PooledTransientGeometryBufferTest : public testing::Test
{
protected:
    // Moves to a new frame, so that chunks of one test cannot pass for chunks of the next.
    void SetUp() override { AdvanceMainThreadFrame(); }

    // A member of the fixture, so it outlives the pooled buffers that the test bodies create with
    // a reference to it.
    PooledWriteDevice m_Device;
};

TEST_F(PooledTransientGeometryBufferTest, PackedChunksFollowEachOtherOnTheirStrideAndDrawInVertices)
{
    PooledTransientGeometryBuffer buffer(m_Device, PooledTransientGeometryBuffer::kModePacked, 1024, 256);
    TransientGeometryChunk first, second;
    // 100 bytes written of stride 10: the next chunk, of stride 12, starts at the next multiple of 12.
    ASSERT_TRUE(buffer.GetChunk(10, 20, 0, kTransientTopologyTriangles, first));
    // Releasing 10 of the 20 reserved vertices gives the rest back: packing continues from byte
    // 100, not from 200.
    buffer.ReleaseChunk(first, 10, 0);
    ASSERT_TRUE(buffer.GetChunk(12, 3, 3, kTransientTopologyTriangles, second));
    buffer.ReleaseChunk(second, 3, 3);
    const TransientGeometryChunkRecord* record = buffer.GetChunkRecord(second, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_VertexByteOffset, 108);
    EXPECT_EQ(buffer.GetVertexBufferCount(), 1u);
    EXPECT_EQ(buffer.GetVertexBuffer(0)->m_Desc.m_Size, 1024u);
    EXPECT_EQ(buffer.GetIndexBuffer(0)->m_Desc.m_Size, 256u);

    buffer.DrawChunk(second, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].vertexBuffer, buffer.GetVertexBuffer(0));
    EXPECT_EQ(m_Device.draws[0].indexBuffer, buffer.GetIndexBuffer(0));
    EXPECT_EQ(m_Device.draws[0].stride, 12u);
    // The draw binds the buffer from its start and reaches the chunk through the base vertex: 108
    // / 12 = 9. This works only because chunks start on multiples of their stride.
    EXPECT_EQ(m_Device.draws[0].ranges[0].m_BaseVertex, 9);
    EXPECT_EQ(m_Device.draws[0].ranges[0].m_IndexCount, 3);
}

TEST_F(PooledTransientGeometryBufferTest, APackedRequestPastTheBufferMovesToANewPowerOfTwoBuffer)
{
    PooledTransientGeometryBuffer buffer(m_Device, PooledTransientGeometryBuffer::kModePacked, 1024, 0);
    TransientGeometryChunk small, large, next;
    ASSERT_TRUE(buffer.GetChunk(4, 200, 0, kTransientTopologyTriangles, small));
    buffer.ReleaseChunk(small, 200, 0);
    // The first chunk took 800 of 1024 bytes, and this one needs 4 × 700 = 2800, more than even an
    // empty buffer of the default size could hold.
    ASSERT_TRUE(buffer.GetChunk(4, 700, 0, kTransientTopologyTriangles, large));
    buffer.ReleaseChunk(large, 700, 0);
    ASSERT_EQ(buffer.GetVertexBufferCount(), 2u);
    EXPECT_EQ(buffer.GetVertexBuffer(1)->m_Desc.m_Size, 4096u) << "2800 bytes rounded up to a power of two";
    EXPECT_EQ(buffer.GetChunkRecord(large, false)->m_VertexBuffer, buffer.GetVertexBuffer(1));
    EXPECT_EQ(buffer.GetChunkRecord(large, false)->m_VertexByteOffset, 0);

    // Later frames reuse the buffers: no creation at steady state.
    for (int frame = 0; frame < 3; ++frame)
    {
        buffer.AdvanceFrame(AdvanceMainThreadFrame());
        // Taken after the frame advance, so any buffer made by the two requests below would show
        // as a difference.
        const int before = m_Device.creations;
        ASSERT_TRUE(buffer.GetChunk(4, 200, 0, kTransientTopologyTriangles, small));
        buffer.ReleaseChunk(small, 200, 0);
        ASSERT_TRUE(buffer.GetChunk(4, 700, 0, kTransientTopologyTriangles, next));
        buffer.ReleaseChunk(next, 700, 0);
        EXPECT_EQ(m_Device.creations, before);
    }
}

// Here the pool does not pack. Sizes are stride times count, 12 × 10 = 120 and 12 × 5 = 60, and
// each chunk starts at offset 0.
TEST_F(PooledTransientGeometryBufferTest, PerAllocationModeGivesEveryAllocationABufferOfItsExactSize)
{
    PooledTransientGeometryBuffer buffer(m_Device, PooledTransientGeometryBuffer::kModePerAllocation, 0, 0);
    TransientGeometryChunk chunks[2];
    ASSERT_TRUE(buffer.GetChunk(12, 10, 0, kTransientTopologyTriangles, chunks[0]));
    ASSERT_TRUE(buffer.GetChunk(12, 5, 0, kTransientTopologyTriangles, chunks[1]));
    buffer.ReleaseChunk(chunks[0], 10, 0);
    buffer.ReleaseChunk(chunks[1], 5, 0);
    ASSERT_EQ(buffer.GetVertexBufferCount(), 2u);
    EXPECT_EQ(buffer.GetVertexBuffer(0)->m_Desc.m_Size, 120u);
    EXPECT_EQ(buffer.GetVertexBuffer(1)->m_Desc.m_Size, 60u);
    EXPECT_EQ(buffer.GetChunkRecord(chunks[1], false)->m_VertexByteOffset, 0);
    // The next frame moves on before every allocation; a buffer of another size is remade.
    buffer.AdvanceFrame(AdvanceMainThreadFrame());
    ASSERT_TRUE(buffer.GetChunk(12, 7, 0, kTransientTopologyTriangles, chunks[0]));
    buffer.ReleaseChunk(chunks[0], 7, 0);
    // The step to the next buffer reaches buffer 1, which held 60 bytes. The request needs 12 × 7
    // = 84, so it is remade at that size.
    EXPECT_EQ(buffer.GetVertexBuffer(1)->m_Desc.m_Size, 84u);
    EXPECT_EQ(buffer.GetChunkRecord(chunks[0], false)->m_VertexBuffer, buffer.GetVertexBuffer(1));
}

TEST_F(PooledTransientGeometryBufferTest, ChunksOpenAtTheSameTimeNeverShareBytes)
{
    PooledTransientGeometryBuffer buffer(m_Device, PooledTransientGeometryBuffer::kModePacked, 1024, 256);
    TransientGeometryChunk a, b, c;
    ASSERT_TRUE(buffer.GetChunk(4, 10, 0, kTransientTopologyTriangles, a));
    ASSERT_TRUE(buffer.GetChunk(4, 10, 0, kTransientTopologyTriangles, b));
    // A device maps a buffer once at a time: b, opened while a is open, takes the next buffer.
    ASSERT_EQ(buffer.GetVertexBufferCount(), 2u);
    EXPECT_EQ(buffer.GetChunkRecord(a, false)->m_VertexBuffer, buffer.GetVertexBuffer(0));
    EXPECT_EQ(buffer.GetChunkRecord(b, false)->m_VertexBuffer, buffer.GetVertexBuffer(1));
    EXPECT_EQ(buffer.GetChunkRecord(b, false)->m_VertexByteOffset, 0);
    // a is released with less than it reserved while b is open: b's bytes stay b's.
    buffer.ReleaseChunk(a, 2, 0);
    buffer.ReleaseChunk(b, 10, 0);
    // Packing goes on in the buffer used last, behind the 4 × 10 = 40 bytes of b, and does not
    // return to the space left behind a.
    ASSERT_TRUE(buffer.GetChunk(4, 1, 0, kTransientTopologyTriangles, c));
    buffer.ReleaseChunk(c, 1, 0);
    EXPECT_EQ(buffer.GetChunkRecord(c, false)->m_VertexBuffer, buffer.GetVertexBuffer(1));
    EXPECT_EQ(buffer.GetChunkRecord(c, false)->m_VertexByteOffset, 40) << "packed behind b once both are closed";
}

// A caller that reports too much must not move the pool past the range it mapped. The counts are
// cut to the reservation and an error is logged.
TEST_F(PooledTransientGeometryBufferTest, ReleasingMoreThanReservedIsClampedWithAnError)
{
    PooledTransientGeometryBuffer buffer(m_Device, PooledTransientGeometryBuffer::kModePacked, 1024, 256);
    TransientGeometryChunk chunk;
    ASSERT_TRUE(buffer.GetChunk(12, 4, 6, kTransientTopologyTriangles, chunk));
    LogCapture log;
    buffer.ReleaseChunk(chunk, 40, 60);
    EXPECT_EQ(log.CountContaining("released with more vertices or indices than it reserved"), 1u);
    // The vertex write ends first with 4 × 12 = 48 bytes, then the index write with 6 × 2 = 12.
    // Both are the reserved sizes, not the 40 and 60 elements claimed.
    EXPECT_EQ(m_Device.ends, (std::vector<size_t>{48, 12}));
    const TransientGeometryChunkRecord* record = buffer.GetChunkRecord(chunk, false);
    EXPECT_EQ(record->m_VertexCount, 4);
    EXPECT_EQ(record->m_IndexCount, 6);
}
} // namespace
