/*
 * Drives the Vulkan transient geometry buffer through getting, releasing and drawing chunks, and
 * checks the pools of chunk records behind it. The fixture gives the buffer a small upload ring
 * and a lookup function that leads to a capturing recorder, so a draw arrives as plain data the
 * tests can compare. A handle carries an id and a stamp: the id picks the record and the stamp's
 * lowest bit picks one of two pools. Pool sizes and writer sections are read through static
 * functions, so several tests take a value first and compare with it afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/Memory/Tests/TransientGeometryTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"

namespace
{
class TransientGeometryBufferVKTest : public VulkanBufferTest
{
protected:
    void SetUp() override
    {
        VulkanBufferTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the lines below would go on with a device or allocator that may not exist.
        if (HasFatalFailure())
            return;
        // The ring's first chunk is 4 MiB (4194304 bytes). The full-ring test depends on this size
        // to use the chunk up with a single request.
        m_Geometry = std::make_unique<TransientGeometryTestRing>(Device(), *m_Allocator, 4 * 1024 * 1024);
        AdvanceMainThreadFrame();
        m_Buffer = std::make_unique<TransientGeometryBufferVK>(m_Geometry->Ring(), 1, &FindTestRecorder);
        s_Recorder = &m_Recorder;
    }
    void ReleaseAll() override
    {
        // Taken down in reverse order of use: the recorder can no longer be found, then the buffer
        // goes, and the ring it was built on goes last.
        s_Recorder = nullptr;
        m_Buffer.reset();
        m_Geometry.reset();
    }

    // A static function has no fixture object to read from, so the recorder is reached through
    // s_Recorder. The result is null before SetUp has finished and after ReleaseAll.
    static VKTransientGeometryRecorder* FindTestRecorder() { return s_Recorder; }

    /// A handle of the buffer's current frame with the given id.
    TransientGeometryChunk ChunkWithId(int32_t id)
    {
        TransientGeometryChunk chunk;
        StampChunk(chunk, *m_Buffer);
        // The stamp comes from the buffer but the id is set by hand, so a test can name a record
        // that GetChunk never handed out.
        chunk.m_Id = id;
        return chunk;
    }

    static inline CapturingTransientRecorder* s_Recorder = nullptr;
    CapturingTransientRecorder m_Recorder;
    std::unique_ptr<TransientGeometryTestRing> m_Geometry;
    std::unique_ptr<TransientGeometryBufferVK> m_Buffer;
};
} // namespace

TEST_F(TransientGeometryBufferVKTest, AWrittenChunkDrawsFromItsPiecesOfTheRingWithVerticesCountedInVertices)
{
    m_Recorder.stats.BeginFrameStats();
    TransientGeometryChunk chunk;
    // The arguments are stride, vertex count and index count: 8 vertices of 12 bytes need 96
    // bytes, and 6 indices of 2 bytes need 12.
    ASSERT_TRUE(m_Buffer->GetChunk(12, 8, 6, kTransientTopologyTriangles, chunk));
    ASSERT_NE(chunk.m_Vertices, nullptr);
    ASSERT_NE(chunk.m_Indices, nullptr);
    std::memset(chunk.m_Vertices, 0x5A, 12 * 8);
    for (uint16_t i = 0; i < 6; ++i)
        chunk.m_Indices[i] = i;
    m_Buffer->ReleaseChunk(chunk, 8, 6);

    const TransientChunkVK* record = m_Buffer->GetChunkVK(chunk, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Vertices.data, chunk.m_Vertices);
    EXPECT_NE(record->m_Vertices.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(record->m_Vertices.size, 96u);
    EXPECT_EQ(record->m_Indices.size, 12u);
    // Releasing the chunk counts one upload per stream, with the same 96 and 12 bytes as the
    // pieces.
    const GfxDeviceStatCounters& counters = m_Recorder.stats.GetCounters();
    EXPECT_EQ(counters.m_VertexBufferUploads, 1);
    EXPECT_EQ(counters.m_VertexBufferUploadBytes, 96);
    EXPECT_EQ(counters.m_IndexBufferUploads, 1);
    EXPECT_EQ(counters.m_IndexBufferUploadBytes, 12);

    // Two ranges: the second starts 4 vertices (48 bytes) and 3 indices (6 bytes) into the chunk.
    const TransientGeometryDrawRange ranges[2] = {{12, 0, 4, 0, 3}, {12, 48, 4, 6, 3}};
    m_Buffer->DrawChunk(chunk, 0x1, 0x1, nullptr, ranges, 2);
    ASSERT_EQ(m_Recorder.draws.size(), 1u);
    const CapturingTransientRecorder::Draw& draw = m_Recorder.draws[0];
    EXPECT_EQ(draw.indexBuffer, record->m_Indices.buffer);
    EXPECT_EQ(draw.indexOffset, record->m_Indices.offset);
    ASSERT_EQ(draw.buffers.size(), 1u);
    EXPECT_EQ(draw.buffers[0], record->m_Vertices.buffer);
    EXPECT_EQ(draw.offsets[0], record->m_Vertices.offset);
    EXPECT_EQ(draw.strides[0], 12u);
    ASSERT_EQ(draw.ranges.size(), 2u);
    // 48 bytes divided by the stride of 12 is vertex 4, while the index position stays in bytes.
    // The bound vertex offset is that of the chunk itself, so the base vertex counts from the
    // chunk's start.
    EXPECT_EQ(draw.ranges[1].m_BaseVertex, 4);
    EXPECT_EQ(draw.ranges[1].m_FirstIndexByte, 6);
    EXPECT_EQ(draw.ranges[1].m_IndexCount, 3);
    EXPECT_EQ(draw.channelMask, 0x1u);
}

TEST_F(TransientGeometryBufferVKTest, AHandleFarPastThePoolGrowsItBlockByBlockInOneWriterSection)
{
    const TransientGeometryChunk chunk = ChunkWithId(200);
    // The counter is static and may already have grown, so the test measures the increase from
    // here.
    const uint64_t sectionsBefore = TransientGeometryBufferVK::GetPoolWriterSections();
    ASSERT_NE(m_Buffer->GetChunkRecord(chunk, true), nullptr);
    EXPECT_EQ(TransientGeometryBufferVK::GetPoolWriterSections(), sectionsBefore + 1);
    const int32_t pool = int32_t(chunk.m_Stamp & 1);
    // Ids count from 0, so reaching id 200 takes 201 records, and all four blocks are added under
    // the one writer section.
    EXPECT_EQ(TransientGeometryBufferVK::GetPoolRecordCount(pool), 201u);
    EXPECT_EQ(TransientGeometryBufferVK::GetPoolBlockCount(pool), 4u);

    // Every record taken into use on the way is a fresh one, and a second lookup takes no writer.
    const TransientGeometryChunkRecord* between = m_Buffer->GetChunkRecord(ChunkWithId(130), true);
    // Id 130 lies below the 201 records in use, so even a creating lookup finds it there. Topology
    // -1 and zero vertices mark a record that no GetChunk has filled.
    ASSERT_NE(between, nullptr);
    EXPECT_EQ(between->m_Topology, -1);
    EXPECT_EQ(between->m_VertexCount, 0);
    EXPECT_EQ(TransientGeometryBufferVK::GetPoolWriterSections(), sectionsBefore + 1);
}

TEST_F(TransientGeometryBufferVKTest, AnIdPastTheSixteenBitSlotsIsRefusedWithoutGrowingThePool)
{
    // 0x10000 is the first id that does not fit in 16 bits. 0x7FFFFFFF is the largest int32_t,
    // where computing id + 1 as a signed value would overflow.
    const int32_t ids[] = {0x10000, 0x7FFFFFFF};
    for (int32_t id : ids)
    {
        SCOPED_TRACE(id);
        const TransientGeometryChunk chunk = ChunkWithId(id);
        const int32_t pool = int32_t(chunk.m_Stamp & 1);
        const uint32_t blocks = TransientGeometryBufferVK::GetPoolBlockCount(pool);
        const uint64_t sections = TransientGeometryBufferVK::GetPoolWriterSections();
        EXPECT_EQ(m_Buffer->GetChunkRecord(chunk, true), nullptr);
        EXPECT_EQ(m_Buffer->GetChunkRecord(chunk, false), nullptr);
        EXPECT_EQ(TransientGeometryBufferVK::GetPoolBlockCount(pool), blocks);
        EXPECT_EQ(TransientGeometryBufferVK::GetPoolWriterSections(), sections);
        // Drawing with a refused handle must end quietly, since there is no record to draw from.
        m_Buffer->DrawChunk(chunk, 0x1, 0x1, nullptr, nullptr, 0);
        EXPECT_TRUE(m_Recorder.draws.empty());
    }
    // The last slot is still a chunk.
    EXPECT_NE(m_Buffer->GetChunkRecord(ChunkWithId(0xFFFF), true), nullptr);
}

TEST_F(TransientGeometryBufferVKTest, ALookupWithoutCreateNeverGrowsAPoolAlsoAfterTheFrameStartEmptiedIt)
{
    const TransientGeometryChunk made = ChunkWithId(70);
    const int32_t pool = int32_t(made.m_Stamp & 1);
    ASSERT_NE(m_Buffer->GetChunkRecord(made, true), nullptr);
    // Exactly two blocks are expected, so the pool must not hold more than that when the test
    // begins, although its state is static.
    ASSERT_EQ(TransientGeometryBufferVK::GetPoolBlockCount(pool), 2u);

    // The pool of that parity comes round: its count goes back to 0, its blocks stay.
    m_Buffer->AdvanceFrame(made.m_Stamp & kTransientChunkFrameMask);
    EXPECT_EQ(TransientGeometryBufferVK::GetPoolRecordCount(pool), 0u);
    const uint64_t sections = TransientGeometryBufferVK::GetPoolWriterSections();
    EXPECT_NE(m_Buffer->GetChunkRecord(made, false), nullptr) << "the record of a block made earlier is still found";
    EXPECT_EQ(m_Buffer->GetChunkRecord(ChunkWithId(5000), false), nullptr);
    // Copying the earlier handle keeps its stamp, so this lookup surely goes to the pool that was
    // just emptied, whatever frame ChunkWithId stamps now.
    TransientGeometryChunk farOnOldPool = made;
    farOnOldPool.m_Id = 5000;
    EXPECT_EQ(m_Buffer->GetChunkRecord(farOnOldPool, false), nullptr);
    EXPECT_EQ(TransientGeometryBufferVK::GetPoolRecordCount(pool), 0u);
    EXPECT_EQ(TransientGeometryBufferVK::GetPoolBlockCount(pool), 2u);
    EXPECT_EQ(TransientGeometryBufferVK::GetPoolWriterSections(), sections);
}

TEST_F(TransientGeometryBufferVKTest, AFullRingGivesNoMemoryAnEmptyAllocationAndTheDrawIsSkipped)
{
    // Fill the ring's chunk, then let no new chunk be made.
    TransientGeometryChunk filler;
    // 256 * 1024 vertices of 16 bytes are exactly 4 MiB, the whole first chunk of the fixture's
    // ring.
    ASSERT_TRUE(m_Buffer->GetChunk(16, 256 * 1024, 0, kTransientTopologyTriangles, filler));
    m_Buffer->ReleaseChunk(filler, 256 * 1024, 0);
    ScopedVulkanEntry<vkAllocateMemory> allocate;
    ScopedVulkanEntry<vkAllocateMemory>::Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);

    TransientGeometryChunk chunk;
    // The vertices alone need 3 MiB, which the filled chunk cannot give, and the injected error
    // stops the ring from getting another.
    EXPECT_FALSE(m_Buffer->GetChunk(16, 192 * 1024, 300, kTransientTopologyTriangles, chunk));
    EXPECT_EQ(chunk.m_Vertices, nullptr);
    EXPECT_EQ(chunk.m_Indices, nullptr);
    // The handle still names a record after the failure. Its empty allocation is what tells the
    // draw that there is nothing to bind.
    const TransientChunkVK* record = m_Buffer->GetChunkVK(chunk, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Vertices.data, nullptr);
    EXPECT_EQ(record->m_Vertices.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(record->m_Vertices.size, 0u);
    // Releasing with the full counts, as a caller that ignored the failure would, must not write
    // or draw anything.
    m_Buffer->ReleaseChunk(chunk, 192 * 1024, 300);
    m_Buffer->DrawChunk(chunk, 0x1, 0x1, nullptr, nullptr, 0);
    EXPECT_TRUE(m_Recorder.draws.empty());
    ScopedVulkanEntry<vkAllocateMemory>::StopInjecting();
}

TEST_F(TransientGeometryBufferVKTest, ChannelsTheShaderReadsAndTheChunkLacksGetDefaultAttributeBuffersOfTheirKind)
{
    struct Case
    {
        const char* name;
        uint32_t wanted;
        uint32_t available;
        uint32_t deviceChannels;
        std::vector<int32_t> kinds;
    };
    // The channels that get a default are wanted & ~available & deviceChannels. For 0x85, 0x1 and
    // 0xFF that is 0x84, two channels and so two kinds; a device mask of 0x0 leaves none.
    const Case cases[] = {
        {"normal missing", 0x3, 0x1, 0xFF, {kDefaultVertexBufferColorOrder}},
        {"tangent and colour missing", 0x85, 0x1, 0xFF, {kDefaultVertexBufferWhiteColor, kDefaultVertexBufferColorOrder}},
        {"texture coordinate missing", 0x9, 0x1, 0xFF, {kDefaultVertexBufferWhiteColor}},
        {"nothing missing", 0x3, 0x3, 0xFF, {}},
        {"the device gives no default for the channel", 0x3, 0x1, 0x0, {}},
    };
    // The capabilities are shared beyond this test, so the mask is kept here and put back after
    // the last case.
    const uint32_t savedChannels = GetGpuCapabilities().defaultStreamChannels;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGpuCapabilities().defaultStreamChannels = c.deviceChannels;
        // One recorder serves all cases, so earlier draws and requests would spoil the counts
        // below.
        m_Recorder.draws.clear();
        m_Recorder.defaultRequests.clear();
        TransientGeometryChunk chunk;
        ASSERT_TRUE(m_Buffer->GetChunk(12, 6, 0, kTransientTopologyTriangles, chunk));
        m_Buffer->ReleaseChunk(chunk, 6, 0);
        // Non-indexed: the second range's first vertex, 36 bytes in, is vertex 3; the range needs 6.
        const TransientGeometryDrawRange ranges[2] = {{12, 0, 3, 0, 0}, {12, 36, 3, 0, 0}};
        m_Buffer->DrawChunk(chunk, c.wanted, c.available, nullptr, ranges, 2);
        ASSERT_EQ(m_Recorder.draws.size(), 1u);
        const CapturingTransientRecorder::Draw& draw = m_Recorder.draws[0];
        EXPECT_EQ(draw.ranges[1].m_FirstVertex, 3);
        ASSERT_EQ(m_Recorder.defaultRequests.size(), c.kinds.size());
        // Stream 0 is the chunk's own vertex buffer and the defaults follow it, hence the + 1 here
        // and in the indices below.
        ASSERT_EQ(draw.buffers.size(), c.kinds.size() + 1);
        for (size_t i = 0; i < c.kinds.size(); ++i)
        {
            EXPECT_EQ(m_Recorder.defaultRequests[i].kind, c.kinds[i]);
            EXPECT_EQ(m_Recorder.defaultRequests[i].vertexCount, 6u);
            EXPECT_EQ(draw.buffers[i + 1], CapturingTransientRecorder::DefaultBufferOfKind(c.kinds[i]));
            EXPECT_EQ(draw.offsets[i + 1], 0u);
            // The recorder reports 8 bytes for kinds other than 2, and the draw has to pass that
            // stride on.
            EXPECT_EQ(draw.strides[i + 1], 8u);
        }
        // The chunk was requested with no indices, so the draw carries no index buffer.
        EXPECT_EQ(draw.indexBuffer, VK_NULL_HANDLE);
    }
    GetGpuCapabilities().defaultStreamChannels = savedChannels;
}
