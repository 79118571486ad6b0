/*
 * Checks the transient geometry buffer that keeps its chunks in system memory, and how a device
 * creates, shares and destroys such a buffer. A chunk is reserved with GetChunk, written through
 * its pointers, closed with ReleaseChunk and then drawn, which ends in the device's DrawBuffers,
 * where the test device copies the ranges. Chunk ids and memory reuse depend on a frame number
 * kept outside the buffer, so the cases advance that number and pass it on to the buffer or
 * device. The last case races several threads for one device's buffer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

namespace
{
// A tracing device that keeps the ranges of every draw and makes the system-memory buffer as its
// dynamic buffer, as a device without GPU memory does.
class DrawCapturingDevice : public TracingGfxDevice
{
public:
    struct Draw
    {
        GfxBuffer* indexBuffer;
        int32_t streamCount;
        std::vector<DrawBuffersRange> ranges;
        VertexDeclaration* declaration;
        uint32_t channels;
    };

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource*, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        // The ranges are copied because the caller's array is only borrowed for the call, while
        // the checks read them later.
        draws.push_back({indexBuffer, streamCount, std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), declaration,
            channelMask});
    }

    TransientGeometryBuffer* CreateDynamicVBO() override { return new SystemMemoryTransientGeometryBuffer(*this); }

    std::vector<Draw> draws;
};

class SystemMemoryTransientGeometryBufferTest : public testing::Test
{
protected:
    // The frame number outlives a fixture, so each case steps it to get a frame whose chunk ids
    // count from 0.
    void SetUp() override { AdvanceMainThreadFrame(); }

    // The buffer is constructed from the device, so the device is declared first and destroyed
    // last. This buffer is made directly, not through CreateDynamicVBO.
    DrawCapturingDevice m_Device;
    SystemMemoryTransientGeometryBuffer m_Buffer{m_Device};
};

TEST_F(SystemMemoryTransientGeometryBufferTest, ChunksGetMemoryOfTheirOwnThatKeepsWhatWasWritten)
{
    TransientGeometryChunk a;
    TransientGeometryChunk b;
    ASSERT_TRUE(m_Buffer.GetChunk(12, 4, 6, 0, a));
    ASSERT_TRUE(m_Buffer.GetChunk(16, 3, 3, 0, b));
    ASSERT_NE(a.m_Vertices, nullptr);
    ASSERT_NE(a.m_Indices, nullptr);
    // Both chunks hold 48 bytes (4 * 12 and 3 * 16); different fill values make any overlap show.
    std::memset(a.m_Vertices, 0xAA, 48);
    std::memset(b.m_Vertices, 0xBB, 48);
    for (int i = 0; i < 6; ++i)
        a.m_Indices[i] = uint16_t(i);
    m_Buffer.ReleaseChunk(a, 4, 6);
    m_Buffer.ReleaseChunk(b, 3, 3);
    // Read after both releases: closing a chunk must leave its bytes in place, since a draw comes
    // later. The last byte of one chunk and the first of the other are where neighbouring memory
    // would collide.
    EXPECT_EQ(static_cast<const uint8_t*>(a.m_Vertices)[47], 0xAA);
    EXPECT_EQ(static_cast<const uint8_t*>(b.m_Vertices)[0], 0xBB);
    EXPECT_EQ(a.m_Indices[5], 5);
}

TEST_F(SystemMemoryTransientGeometryBufferTest, DrawsReachTheDeviceWithRangesCountedInVertices)
{
    TransientGeometryChunk indexed;
    ASSERT_TRUE(m_Buffer.GetChunk(12, 10, 12, 0, indexed));
    m_Buffer.ReleaseChunk(indexed, 10, 12);
    TransientGeometryChunk strip;
    ASSERT_TRUE(m_Buffer.GetChunk(16, 8, 0, 1, strip));
    m_Buffer.ReleaseChunk(strip, 8, 0);

    VertexDeclaration* declaration = reinterpret_cast<VertexDeclaration*>(0x40);
    // Each range gives the stride, the vertex byte offset and count, then the index byte offset
    // and count. The second part starts 48 bytes into the vertices and 12 bytes, or six 16-bit
    // indices, into the indices.
    const TransientGeometryDrawRange parts[2] = {{12, 0, 4, 0, 6}, {12, 48, 6, 12, 6}};
    m_Buffer.DrawChunk(indexed, 0x5, 0x1, declaration, parts, 2);
    const TransientGeometryDrawRange tail = {16, 32, 6, 0, 0};
    m_Buffer.DrawChunk(strip, 0x1, 0x1, declaration, &tail, 1);
    // No ranges means the whole chunk, so this draw covers the 8 released vertices from vertex 0.
    m_Buffer.DrawChunk(strip, 0x1, 0x1, declaration, nullptr, 0);

    ASSERT_EQ(m_Device.draws.size(), 3u);
    const DrawCapturingDevice::Draw& first = m_Device.draws[0];
    // The geometry is in system memory, so the draw names no index buffer and no vertex streams.
    EXPECT_EQ(first.indexBuffer, nullptr);
    EXPECT_EQ(first.streamCount, 0);
    EXPECT_EQ(first.declaration, declaration);
    EXPECT_EQ(first.channels, 0x5u);
    ASSERT_EQ(first.ranges.size(), 2u);
    // An indexed range puts its vertex offset in the base vertex; a range without indices, as in
    // the strip below, puts it in the first vertex.
    EXPECT_EQ(first.ranges[1].m_BaseVertex, 4); // 48 bytes of 12-byte vertices
    EXPECT_EQ(first.ranges[1].m_FirstIndexByte, 12);
    EXPECT_EQ(first.ranges[1].m_IndexCount, 6);
    EXPECT_EQ(first.ranges[1].m_VertexCount, 6);
    EXPECT_EQ(m_Device.draws[1].ranges[0].m_FirstVertex, 2); // 32 bytes of 16-byte vertices
    EXPECT_EQ(m_Device.draws[1].ranges[0].m_Topology, 1);
    EXPECT_EQ(m_Device.draws[2].ranges[0].m_VertexCount, 8);
    EXPECT_EQ(m_Device.draws[2].ranges[0].m_FirstVertex, 0);
}

TEST_F(SystemMemoryTransientGeometryBufferTest, AChunkIdReusesItsMemoryInLaterFramesAndGrowsWhenAskedForMore)
{
    TransientGeometryChunk chunk;
    ASSERT_TRUE(m_Buffer.GetChunk(12, 10, 0, 0, chunk));
    m_Buffer.ReleaseChunk(chunk, 10, 0);
    void* firstMemory = chunk.m_Vertices;

    // Two frames later the same id lands in the same parity's list again.
    for (int frame = 0; frame < 2; ++frame)
        m_Buffer.AdvanceFrame(AdvanceMainThreadFrame());
    ASSERT_TRUE(m_Buffer.GetChunk(12, 5, 0, 0, chunk));
    EXPECT_EQ(chunk.m_Id, 0);
    // Five vertices need 60 bytes and the id already owns room for ten, so the address must not
    // change.
    EXPECT_EQ(chunk.m_Vertices, firstMemory);
    m_Buffer.ReleaseChunk(chunk, 5, 0);

    for (int frame = 0; frame < 2; ++frame)
        m_Buffer.AdvanceFrame(AdvanceMainThreadFrame());
    // 12000 bytes outgrow the 120 reserved at first. The address is not compared, as growing may
    // move the memory; writing the full size checks that it is really there.
    ASSERT_TRUE(m_Buffer.GetChunk(12, 1000, 0, 0, chunk));
    std::memset(chunk.m_Vertices, 0, 12000);
    m_Buffer.ReleaseChunk(chunk, 1000, 0);
}

TEST_F(SystemMemoryTransientGeometryBufferTest, AChunkTooLargeForMemoryIsRefused)
{
    TransientGeometryChunk chunk;
    // The vertices alone would take 2^60 bytes in 64-bit arithmetic. The refusal must come back as
    // false with both pointers null.
    EXPECT_FALSE(m_Buffer.GetChunk(1u << 30, 1u << 30, 0, 0, chunk));
    EXPECT_EQ(chunk.m_Vertices, nullptr);
    EXPECT_EQ(chunk.m_Indices, nullptr);
    m_Buffer.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST(SystemMemoryTransientGeometryDeviceTest, TheDeviceMakesAdvancesAndDestroysItsBufferThroughTheBase)
{
    DrawCapturingDevice device;
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(device);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(GetDeviceTransientGeometryBuffer(device), buffer);

    TransientGeometryChunk chunk;
    AdvanceMainThreadFrame();
    ASSERT_TRUE(buffer->GetChunk(12, 3, 0, 0, chunk));
    buffer->ReleaseChunk(chunk, 3, 0);
    const uint32_t frame = AdvanceMainThreadFrame();
    // The device passes the new frame on to its buffer, which ends the life of the chunk reserved
    // a frame earlier.
    device.BeginTransientGeometryFrame(frame);
    EXPECT_FALSE(IsChunkValid(*buffer, chunk));

    device.DestroyDynamicVBO();
    EXPECT_EQ(device.GetTransientGeometryBufferIfCreated(), nullptr);
}

// A device that counts how often its buffer is made.
class CountingBufferDevice : public TracingGfxDevice
{
public:
    TransientGeometryBuffer* CreateDynamicVBO() override
    {
        creations.fetch_add(1);
        return new SystemMemoryTransientGeometryBuffer(*this);
    }
    // Atomic because the buffer may be made on whichever thread asks first.
    std::atomic<int> creations{0};
};

// Runs on the ThreadSanitizer build (suites named *Concurrency): the buffer is read without the
// lock while another thread may be making it.
TEST(TransientGeometryDeviceConcurrency, ThreadsAskingAtOnceShareOneFullyMadeBuffer)
{
    CountingBufferDevice device;
    constexpr int kThreads = 6;
    // Holds the threads back until all have been started, so that their requests overlap.
    std::atomic<bool> go{false};
    TransientGeometryBuffer* seen[kThreads] = {};
    // Each thread writes just its own element and the main thread reads after the joins, so plain
    // arrays need no lock. Packed bits, as in std::vector<bool>, would share bytes between
    // threads.
    bool renderThreadBuffer[kThreads] = {};
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index)
        threads.emplace_back([&, index] {
            while (!go.load())
                std::this_thread::yield();
            // Even threads ask for the buffer; odd ones only wait to see it made by another.
            TransientGeometryBuffer* buffer = nullptr;
            if (index % 2 == 0)
                buffer = GetDeviceTransientGeometryBuffer(device);
            else
                while ((buffer = device.GetTransientGeometryBufferIfCreated()) == nullptr)
                    std::this_thread::yield();
            seen[index] = buffer;
            // Reads what the constructor wrote: only sound when the pointer was published after it.
            renderThreadBuffer[index] = buffer != nullptr && buffer->IsRenderThreadBuffer();
        });
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(device.creations.load(), 1);
    ASSERT_NE(seen[0], nullptr);
    for (int index = 0; index < kThreads; ++index)
    {
        EXPECT_EQ(seen[index], seen[0]);
        // The main thread does not ask for the buffer here, so whichever thread made it was a
        // worker.
        EXPECT_TRUE(renderThreadBuffer[index]) << "made off the main thread";
    }
}
} // namespace
