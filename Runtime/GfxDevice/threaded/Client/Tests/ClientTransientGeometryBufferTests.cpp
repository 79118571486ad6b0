// The client's transient geometry buffer: a chunk is written into the client's own memory,
// released into one fill command that streams the bytes written and drawn by one draw command.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Services/GfxDevicePlayerServices.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"
#include "Runtime/GfxDevice/threaded/Client/ClientTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientTestDevices.h"

namespace
{
// Collects the streamed parts of one fill command: block 0 receives the vertex bytes and block 1
// the index bytes, so elementIndex must be 0 or 1. A part that is never streamed leaves its block
// empty.
class TransientChunkSink final : public GfxStreamedSink
{
public:
    void* GetStreamedDestination(GfxCommandReader&, uint32_t elementIndex, uint64_t size) override
    {
        // assign sizes the block to exactly the streamed byte count and zeroes it, so the tests
        // can compare size() with the bytes they expect. The returned pointer holds until the same
        // block is assigned again.
        m_Blocks[elementIndex].assign(size_t(size), 0);
        return m_Blocks[elementIndex].data();
    }
    std::vector<uint8_t> m_Blocks[2];
};

// The commands the client published, fill and draw payloads read in full.
struct PublishedTransientCommands
{
    // Ids in queue order. An id is added before its payload is read, so after a failed read this
    // list is one longer than the payload lists together.
    std::vector<int32_t> ids;
    std::vector<GfxFillTransientChunkPayload> fills;
    // Entry n of fillVertices and of fillIndices belongs to fills[n]; the three grow together.
    std::vector<std::vector<uint8_t>> fillVertices;
    std::vector<std::vector<uint8_t>> fillIndices;
    std::vector<std::vector<TransientGeometryDrawRange>> drawRanges;
};

// Drains the client's main queue on the calling thread and sorts what it finds into ids, fills and
// draws. It sees published commands, so a test that expects an empty queue calls PublishQueue
// first; otherwise a command still held back could go unnoticed.
PublishedTransientCommands ReadTransientCommands(RecordingGfxDevice& client)
{
    PublishedTransientCommands out;
    BlockingRingBuffer& queue = *client.GetMainQueue();
    GfxCommandReader reader(queue);
    while (reader.HasData())
    {
        const int32_t id = reader.ReadCommandId();
        out.ids.push_back(id);
        if (id == kGfxCommandFillTransientChunk)
        {
            GfxFillTransientChunkPayload fill;
            // A new sink for each fill keeps the blocks of an earlier chunk out of this one.
            TransientChunkSink sink;
            if (!ReadGfxPayload(reader, fill, sink))
                break;
            out.fills.push_back(fill);
            out.fillVertices.push_back(sink.m_Blocks[0]);
            out.fillIndices.push_back(sink.m_Blocks[1]);
        }
        else if (id == kGfxCommandDrawTransientChunk)
        {
            GfxDrawTransientChunkPayload draw;
            if (!ReadGfxPayload(reader, draw, GetGfxDroppingSink()))
                break;
            const auto* items = static_cast<const TransientGeometryDrawRange*>(draw.items);
            // The range count is the 64-bit value at byte 40 of the draw record, where DrawChunk
            // puts it. The ranges are copied out, so the result does not depend on memory owned by
            // the reader.
            out.drawRanges.emplace_back(items, items + draw.draw.U64(40));
        }
        else
        {
            // The length of any other command's payload is not known here, so reading on would
            // take payload bytes for ids. The unexpected id is already in the list and makes a
            // comparison of ids fail.
            break;
        }
    }
    reader.Release();
    return out;
}

// Gives each test a recording client and its transient buffer, starting from an empty list of
// commands. The test itself plays the reader's part through ReadTransientCommands.
struct ClientTransientGeometryBufferTest : ::testing::Test
{
    QueueOnlyClient client;
    ClientTransientGeometryBuffer* buffer = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(client->IsSerializing()) << "a threaded client not owned by this thread records";
        // The cast yields null if the device hands out some other kind of buffer, which the
        // assertion below turns into a failed setup.
        buffer = dynamic_cast<ClientTransientGeometryBuffer*>(GetDeviceTransientGeometryBuffer(client.Get()));
        ASSERT_NE(buffer, nullptr);
        // The result is dropped on purpose: taking the ids here keeps commands recorded during
        // setup out of what the test reads.
        client.TakeCommandIds();
    }
};

// Zero vertices and zero indices count as success, so a true result from GetChunk does not promise
// non-null pointers. The later release has nothing to stream and must leave the queue empty.
TEST_F(ClientTransientGeometryBufferTest, AChunkOfNothingIsGrantedWithoutMemory)
{
    TransientGeometryChunk chunk;
    EXPECT_TRUE(buffer->GetChunk(16, 0, 0, kTransientTopologyTriangles, chunk));
    EXPECT_EQ(chunk.m_Vertices, nullptr);
    EXPECT_EQ(chunk.m_Indices, nullptr);
    EXPECT_EQ(buffer->GetStagingCapacity(), 0u);
    buffer->ReleaseChunk(chunk, 0, 0);
    client->PublishQueue();
    EXPECT_TRUE(ReadTransientCommands(client.Get()).ids.empty());
}

TEST_F(ClientTransientGeometryBufferTest, ReleasingWithoutVerticesRecordsNothingAndFreesTheStaging)
{
    TransientGeometryChunk chunk;
    ASSERT_TRUE(buffer->GetChunk(16, 6, 0, kTransientTopologyTriangles, chunk));
    ASSERT_NE(chunk.m_Vertices, nullptr);
    // 6 vertices of 16 bytes need 96 bytes. The check is "at least", since an allocation may be
    // rounded up.
    EXPECT_GE(buffer->GetStagingCapacity(), 96u);
    buffer->ReleaseChunk(chunk, 0, 0);
    EXPECT_EQ(buffer->GetStagingCapacity(), 0u);
    // Publishing first makes sure that the empty list means nothing was recorded, not that
    // something is still waiting.
    client->PublishQueue();
    EXPECT_TRUE(ReadTransientCommands(client.Get()).ids.empty());
}

// The vertex count of 4 is valid on its own, so the missing indices are the one reason for
// dropping the fill: a chunk that asked for indices is not streamed without them.
TEST_F(ClientTransientGeometryBufferTest, AnIndexedChunkReleasedWithoutIndicesRecordsNothing)
{
    TransientGeometryChunk chunk;
    ASSERT_TRUE(buffer->GetChunk(16, 4, 6, kTransientTopologyTriangles, chunk));
    ASSERT_NE(chunk.m_Indices, nullptr);
    memset(chunk.m_Vertices, 1, 64);
    buffer->ReleaseChunk(chunk, 4, 0);
    EXPECT_EQ(buffer->GetStagingCapacity(), 0u);
    client->PublishQueue();
    EXPECT_TRUE(ReadTransientCommands(client.Get()).ids.empty());
}

// Reserves 8 vertices but releases 6, so 6 * 12 = 72 of the 96 reserved bytes must arrive. The
// expected size therefore tells the released count from the reserved one.
TEST_F(ClientTransientGeometryBufferTest, AReleasedChunkStreamsWhatWasWrittenAndDrawsItWholeWithoutRanges)
{
    TransientGeometryChunk chunk;
    ASSERT_TRUE(buffer->GetChunk(12, 8, 0, kTransientTopologyTriangles, chunk));
    auto* vertices = static_cast<uint8_t*>(chunk.m_Vertices);
    // The values run from 1 to 72 and never hit 0, the value the sink fills its blocks with, so a
    // byte that was not streamed cannot pass for a written one.
    for (int i = 0; i < 72; ++i)
        vertices[i] = uint8_t(i + 1);
    buffer->ReleaseChunk(chunk, 6, 0);
    buffer->DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);

    // No PublishQueue is needed here, as releasing and drawing a chunk each publish the command
    // they write.
    const PublishedTransientCommands commands = ReadTransientCommands(client.Get());
    ASSERT_EQ(commands.ids, (std::vector<int32_t>{kGfxCommandFillTransientChunk, kGfxCommandDrawTransientChunk}));
    EXPECT_EQ(commands.fills[0].fill.U32(0), 12u) << "stride";
    EXPECT_EQ(commands.fills[0].fill.U32(4), 6u) << "vertices written, not asked for";
    EXPECT_EQ(commands.fills[0].fill.U32(8), 0u);
    ASSERT_EQ(commands.fillVertices[0].size(), 72u);
    for (int i = 0; i < 72; ++i)
        EXPECT_EQ(commands.fillVertices[0][i], uint8_t(i + 1));
    EXPECT_TRUE(commands.drawRanges[0].empty()) << "a whole draw leaves the counts to the worker's chunk";
}

// Releases 400 vertices and 600 indices against a reservation of 4 and 6. The counts must come
// down to the reservation, giving 4 * 12 = 48 vertex bytes and 6 * 2 = 12 index bytes, so that
// nothing past the staging memory is read.
TEST_F(ClientTransientGeometryBufferTest, CountsPastTheReservationAreClampedWithAnErrorAndStreamOnlyTheReservedBytes)
{
    TransientGeometryChunk chunk;
    ASSERT_TRUE(buffer->GetChunk(12, 4, 6, kTransientTopologyTriangles, chunk));
    memset(chunk.m_Vertices, 3, 48);
    memset(chunk.m_Indices, 0, 12);
    // The capture starts after GetChunk, so the single expected message can come only from the
    // release.
    LogCapture log;
    buffer->ReleaseChunk(chunk, 400, 600);
    EXPECT_EQ(log.CountContaining("released with more vertices or indices than it reserved"), 1u);
    const PublishedTransientCommands commands = ReadTransientCommands(client.Get());
    ASSERT_EQ(commands.fills.size(), 1u);
    EXPECT_EQ(commands.fills[0].fill.U32(4), 4u);
    EXPECT_EQ(commands.fills[0].fill.U32(8), 6u);
    EXPECT_EQ(commands.fillVertices[0].size(), 48u);
    EXPECT_EQ(commands.fillIndices[0].size(), 12u);
}

// Both streams are larger than 4096 bytes, so a transfer that stops after one page or loses its
// place at a boundary shows up as a wrong size or wrong content.
TEST_F(ClientTransientGeometryBufferTest, MoreThanAPageOfVerticesAndIndicesStreamsWhole)
{
    TransientGeometryChunk chunk;
    const uint32_t vertexCount = 300; // 9600 bytes of vertices
    const uint32_t indexCount = 3000; // 6000 bytes of indices
    ASSERT_TRUE(buffer->GetChunk(32, vertexCount, indexCount, kTransientTopologyTriangles, chunk));
    auto* vertices = static_cast<uint8_t*>(chunk.m_Vertices);
    // Neighbouring bytes differ by 7 modulo 256, for example 252 at i = 36 and 3 at i = 37, so a
    // dropped or doubled byte shifts the pattern and is noticed.
    for (uint32_t i = 0; i < vertexCount * 32; ++i)
        vertices[i] = uint8_t(i * 7);
    for (uint32_t i = 0; i < indexCount; ++i)
        chunk.m_Indices[i] = uint16_t(i % vertexCount);
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    // The two ranges split the chunk without a gap. The second starts at vertex byte 100 * 32 =
    // 3200 and index byte 300 * 2 = 600, and the counts add up to 100 + 200 = 300 vertices and 300
    // + 2700 = 3000 indices.
    const TransientGeometryDrawRange ranges[2] = {{32, 0, 100, 0, 300}, {32, 3200, 200, 600, 2700}};
    buffer->DrawChunk(chunk, 3, 3, nullptr, ranges, 2);

    const PublishedTransientCommands commands = ReadTransientCommands(client.Get());
    ASSERT_EQ(commands.ids, (std::vector<int32_t>{kGfxCommandFillTransientChunk, kGfxCommandDrawTransientChunk}));
    ASSERT_EQ(commands.fillVertices[0].size(), size_t(vertexCount) * 32);
    // The comparison is gathered into one flag so that a broken stream reports one failure instead
    // of thousands.
    bool verticesSame = true;
    for (uint32_t i = 0; i < vertexCount * 32; ++i)
        verticesSame = verticesSame && commands.fillVertices[0][i] == uint8_t(i * 7);
    EXPECT_TRUE(verticesSame);
    ASSERT_EQ(commands.fillIndices[0].size(), size_t(indexCount) * 2);
    bool indicesSame = true;
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        // The indices arrive as plain bytes, so each one is copied into a uint16_t rather than
        // read through a cast pointer.
        uint16_t index = 0;
        memcpy(&index, commands.fillIndices[0].data() + i * 2, 2);
        indicesSame = indicesSame && index == uint16_t(i % vertexCount);
    }
    EXPECT_TRUE(indicesSame);
    ASSERT_EQ(commands.drawRanges[0].size(), 2u);
    // The second range is checked because its offset and count are non-zero and differ from the
    // first one's, so a repeated or misplaced record would not match.
    EXPECT_EQ(commands.drawRanges[0][1].m_VertexByteOffset, 3200);
    EXPECT_EQ(commands.drawRanges[0][1].m_IndexCount, 2700);
}

// A renderer may open a second chunk before it releases the first: each keeps its own memory,
// stride and counts, so neither's bytes nor draw lands in the other's.
TEST_F(ClientTransientGeometryBufferTest, TwoOpenChunksKeepTheirOwnMemoryStrideAndCounts)
{
    TransientGeometryChunk first;
    TransientGeometryChunk second;
    ASSERT_TRUE(buffer->GetChunk(12, 2, 0, kTransientTopologyTriangles, first));
    // The second chunk differs from the first in stride, vertex count and use of indices, so a
    // value taken from the wrong chunk changes a checked number.
    ASSERT_TRUE(buffer->GetChunk(20, 64, 6, kTransientTopologyTriangles, second));
    ASSERT_NE(first.m_Id, second.m_Id);
    auto* firstBytes = static_cast<uint8_t*>(first.m_Vertices);
    for (int i = 0; i < 24; ++i)
        firstBytes[i] = uint8_t(i + 1);
    // Written after the first chunk's bytes: if the two shared memory, 0xEE would replace the
    // values 1 to 24 there.
    memset(second.m_Vertices, 0xEE, 64 * 20);
    for (int i = 0; i < 6; ++i)
        second.m_Indices[i] = uint16_t(i);
    // Released in the opposite order to opening, so fills[0] is expected to be the second chunk
    // and fills[1] the first. The draws below go the other way round, which keeps fill order and
    // draw order apart.
    buffer->ReleaseChunk(second, 64, 6);
    buffer->ReleaseChunk(first, 2, 0);
    EXPECT_EQ(buffer->GetStagingCapacity(), 0u) << "released chunks hold no staging";
    buffer->DrawChunk(first, 1, 1, nullptr, nullptr, 0);
    buffer->DrawChunk(second, 1, 1, nullptr, nullptr, 0);

    const PublishedTransientCommands commands = ReadTransientCommands(client.Get());
    ASSERT_EQ(commands.ids, (std::vector<int32_t>{kGfxCommandFillTransientChunk, kGfxCommandFillTransientChunk,
                                kGfxCommandDrawTransientChunk, kGfxCommandDrawTransientChunk}));
    EXPECT_EQ(commands.fills[0].fill.U32(0), 20u);
    EXPECT_EQ(commands.fills[0].fill.U32(4), 64u);
    EXPECT_EQ(commands.fills[0].fill.U32(8), 6u);
    // 64 vertices of 20 bytes, 1280 bytes in all, each still 0xEE.
    EXPECT_EQ(commands.fillVertices[0], std::vector<uint8_t>(64 * 20, 0xEE));
    EXPECT_EQ(commands.fills[1].fill.U32(0), 12u);
    EXPECT_EQ(commands.fills[1].fill.U32(4), 2u);
    std::vector<uint8_t> expectedFirst(24);
    for (int i = 0; i < 24; ++i)
        expectedFirst[i] = uint8_t(i + 1);
    EXPECT_EQ(commands.fillVertices[1], expectedFirst);
    ASSERT_EQ(commands.drawRanges.size(), 2u);
    EXPECT_TRUE(commands.drawRanges[0].empty());
    EXPECT_TRUE(commands.drawRanges[1].empty());
}

// Four vertices were reserved but none released, so the fill is dropped. The draw has to be
// dropped as well, since no filled chunk exists for it to name.
TEST_F(ClientTransientGeometryBufferTest, ADrawOfAChunkWithoutVerticesRecordsNothing)
{
    TransientGeometryChunk chunk;
    ASSERT_TRUE(buffer->GetChunk(16, 4, 0, kTransientTopologyTriangles, chunk));
    buffer->ReleaseChunk(chunk, 0, 0);
    buffer->DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    client->PublishQueue();
    EXPECT_TRUE(ReadTransientCommands(client.Get()).ids.empty());
}

// The client's chunks are numbered by the main thread's counters: the end of a rendered frame
// must restart them, or ids grow past what the executing buffer can hold and a handle of an
// ended frame stays valid.
TEST_F(ClientTransientGeometryBufferTest, ChunkIdsRestartAtTheEndOfEachFrame)
{
    // Registers the client as the current device, so that the frame services below act on it. It
    // is unregistered after the loop because the fixture destroys the client when the test ends.
    SetGfxDevice(&client.Get());
    GfxDeviceFrameServices frame;
    int32_t firstIds[3] = {};
    uint32_t stamps[3] = {};
    for (int frameIndex = 0; frameIndex < 3; ++frameIndex)
    {
        SCOPED_TRACE(frameIndex);
        TransientGeometryChunk first;
        TransientGeometryChunk second;
        ASSERT_TRUE(buffer->GetChunk(12, 2, 0, kTransientTopologyTriangles, first));
        ASSERT_TRUE(buffer->GetChunk(12, 2, 0, kTransientTopologyTriangles, second));
        // Within a frame the ids are consecutive, which shows that the counter moves at all before
        // the test asks whether it restarts.
        EXPECT_EQ(second.m_Id, first.m_Id + 1);
        firstIds[frameIndex] = first.m_Id;
        stamps[frameIndex] = first.m_Stamp;
        // Only the second chunk is released here. The first stays open across the frame boundary,
        // so the same handle can be checked on both sides of it.
        buffer->ReleaseChunk(second, 0, 0);
        // Checked before the boundary too; otherwise a handle that had never been valid would
        // satisfy the check that follows.
        EXPECT_TRUE(IsChunkValid(*buffer, first));
        // The frame boundary the player loop takes for a device that advances its own frames.
        frame.SetFrameNumber(uint64_t(frameIndex) + 1);
        EXPECT_FALSE(IsChunkValid(*buffer, first)) << "a handle of an ended frame";
        // Releasing a handle from an ended frame with zero counts must be harmless: there is
        // nothing to stream, and the next pass can open new chunks.
        buffer->ReleaseChunk(first, 0, 0);
    }
    SetGfxDevice(nullptr);
    // The first pass is left out because its id depends on how far the counters had moved before
    // this test; the later passes begin right after a boundary and must start at 0.
    EXPECT_EQ(firstIds[1], 0);
    EXPECT_EQ(firstIds[2], 0);
    // Ids repeat from frame to frame, so the stamp is what tells a handle with id 0 from the one
    // with id 0 a frame earlier.
    EXPECT_NE(stamps[0], stamps[1]);
    EXPECT_NE(stamps[1], stamps[2]);
}

// The worker's real device with a transient buffer of its own that draws through DrawBuffers.
class TransientDrawingRealDevice final : public TracingGfxDevice
{
public:
    TransientGeometryBuffer* CreateDynamicVBO() override { return new SystemMemoryTransientGeometryBuffer(*this); }
    // Passes the call on to the tracing base first, then notes the vertex and index count of each
    // range. A call with two ranges thus adds two entries to each list.
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
        int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        TracingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask);
        for (int32_t i = 0; i < rangeCount; ++i)
        {
            drawnVertexCounts.push_back(ranges[i].m_VertexCount);
            drawnIndexCounts.push_back(ranges[i].m_IndexCount);
        }
    }
    std::vector<int32_t> drawnVertexCounts;
    std::vector<int32_t> drawnIndexCounts;
};

// A plain function, because the test client takes its device factory as a function pointer.
TracingGfxDevice* MakeTransientDrawingRealDevice()
{
    return new TransientDrawingRealDevice();
}

// End to end through the worker: the chunk the worker fills from the streamed bytes is the one the
// recorded draw names, so the real device draws what the client wrote, frame after frame, whether
// the frame numbers handed to the client are the main thread's ended frames or the player loop's
// own count (which the main thread's chunk stamps never see). A quad chunk is turned into indexed
// triangles by the worker's buffer, so a whole draw must take the worker's counts, not the client's.
TEST(ClientTransientGeometryBufferConcurrency, AChunkWrittenOnTheClientIsDrawnByTheWorkersDevice)
{
    // One way of producing the frame numbers handed to BeginTransientGeometryFrame. The
    // main-thread variant ignores the counter, while the other one uses nothing else.
    struct Numbering
    {
        const char* name;
        uint32_t (*next)(uint32_t& counter);
    };
    const Numbering numberings[] = {
        {"ended main-thread frames", [](uint32_t&) { return AdvanceMainThreadFrame(); }},
        {"the player loop's frame count", [](uint32_t& counter) { return ++counter; }},
    };
    struct TopologyCase
    {
        const char* name;
        int32_t topology;
        // Per frame f the client writes baseVertices + 4 f vertices.
        uint32_t baseVertices;
        // The index count the real device should be asked to draw for a given vertex count: 0 for
        // triangles released without indices, and 6 per group of four for quads, so 8 vertices
        // give 8 / 4 * 6 = 12.
        int32_t (*indicesDrawn)(int32_t vertices);
    };
    const TopologyCase cases[] = {
        {"triangles", kTransientTopologyTriangles, 3, [](int32_t) { return 0; }},
        {"quads", kTransientTopologyQuads, 4, [](int32_t vertices) { return vertices / 4 * 6; }},
    };
    for (const Numbering& numbering : numberings)
    {
        SCOPED_TRACE(numbering.name);
        for (const TopologyCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Each combination gets its own client and real device, so counts and chunk ids from
            // one case cannot reach the next.
            ScopedTestClient client(kGfxCreationThreaded, &MakeTransientDrawingRealDevice);
            ASSERT_NE(client.Get(), nullptr);
            client->SetAsThreadDevice();
            client->FinishRendering();
            TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*client.Get());
            ASSERT_NE(buffer, nullptr);
            // next increments before returning, so the player-loop variant hands over 41 before
            // the loop and then 42, 43 and 44.
            uint32_t counter = 40;
            client->BeginTransientGeometryFrame(numbering.next(counter));
            for (int frame = 0; frame < 3; ++frame)
            {
                SCOPED_TRACE(frame);
                // The size changes every frame, 3, 7, 11 for triangles and 4, 8, 12 for quads, so
                // a draw that used the chunk of an earlier frame would report the wrong count.
                const uint32_t written = c.baseVertices + uint32_t(frame * 4);
                TransientGeometryChunk chunk;
                ASSERT_TRUE(buffer->GetChunk(12, written, 0, c.topology, chunk));
                // Staging memory comes uninitialised, so the chunk is filled before it is
                // streamed. The value itself is not compared; the test looks at counts.
                memset(chunk.m_Vertices, 0x40, size_t(written) * 12);
                buffer->ReleaseChunk(chunk, written, 0);
                buffer->DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
                // The lists below are filled by the worker's device, so they are read and cleared
                // only after rendering has finished.
                client->FinishRendering();
                auto& real = static_cast<TransientDrawingRealDevice&>(client.GetReal());
                // Comparing with a one-element list also proves that there was exactly one draw
                // with one range.
                EXPECT_EQ(real.drawnVertexCounts, std::vector<int32_t>{int32_t(written)});
                EXPECT_EQ(real.drawnIndexCounts, std::vector<int32_t>{c.indicesDrawn(int32_t(written))});
                real.drawnVertexCounts.clear();
                real.drawnIndexCounts.clear();
                // Starts the next frame before the loop opens its next chunk, so that chunk is
                // numbered and stamped in the new frame.
                client->BeginTransientGeometryFrame(numbering.next(counter));
                client->FinishRendering();
            }
            // Takes the client off this thread before the scoped client is destroyed at the end of
            // the pass, so the thread does not keep a pointer to a dead device.
            SetThreadGfxDevice(nullptr);
        }
    }
}
} // namespace
