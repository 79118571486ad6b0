// Immediate-mode geometry on the tracing device: chunking into 768-vertex chunks, the strip's
// carried vertices, primitive counts, the missing-shader error and the edge cases of begin, end
// and the vertex attributes.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

namespace
{
// Hands the device the vertex memory of the chunk it is about to draw, which the system-memory
// buffer does not pass to DrawBuffers itself.
class VertexRevealingBuffer : public SystemMemoryTransientGeometryBuffer
{
public:
    // Keeps a reference to the device's own pointer, so what is written here is visible to the
    // device at once. The device's member must outlive this buffer.
    VertexRevealingBuffer(GfxDevice& device, const uint8_t*& drawnVertices)
        : SystemMemoryTransientGeometryBuffer(device), m_DrawnVertices(drawnVertices)
    {
    }

protected:
    void DrawChunkImpl(const TransientGeometryChunk& chunk, uint32_t wantedChannels, uint32_t availableChannels,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t stride) override
    {
        // Set before the base call, because the base draws by calling the device's DrawBuffers,
        // and that is where the pointer is read.
        m_DrawnVertices = static_cast<const uint8_t*>(chunk.m_Vertices);
        SystemMemoryTransientGeometryBuffer::DrawChunkImpl(chunk, wantedChannels, availableChannels, declaration, ranges,
            rangeCount, stride);
        // The memory is of use during the draw alone. Back at null, the pointer makes a draw from
        // elsewhere record no positions instead of reading an old chunk.
        m_DrawnVertices = nullptr;
    }

private:
    const uint8_t*& m_DrawnVertices;
};

// Records what immediate mode asks the device to draw, and lets a test switch off the shader or
// the vertex buffer. The overrides call the tracing base first, so the calls still show in the
// trace.
class ImmediateDevice : public TracingGfxDevice
{
public:
    TransientGeometryBuffer* CreateDynamicVBO() override
    {
        TracingGfxDevice::CreateDynamicVBO();
        // A null result plays a device that has no buffer for transient geometry. Otherwise the
        // new buffer gets a reference to m_DrawnVertices, which links its draws to DrawBuffers
        // below.
        return m_NoBuffer ? nullptr : new VertexRevealingBuffer(*this, m_DrawnVertices);
    }
    bool IsShaderActive(int32_t stage) override
    {
        TracingGfxDevice::IsShaderActive(stage);
        return m_ShaderActive;
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
        int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        TracingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask);
        for (int32_t i = 0; i < rangeCount; ++i)
        {
            m_Draws.push_back(ranges[i]);
            // The x of each vertex drawn, read from the chunk's memory at draw time.
            std::vector<float> xs;
            // Without vertex memory the list stays empty but is still stored, so that
            // m_DrawnPositionsX and m_Draws keep the same indices.
            for (int32_t v = 0; m_DrawnVertices != nullptr && v < ranges[i].m_VertexCount; ++v)
            {
                ImmediateVertexData vertex;
                // Positions are counted from the range's first vertex in steps of the vertex
                // stride. Copying the bytes out makes no demand on the alignment of the chunk's
                // memory.
                std::memcpy(&vertex, m_DrawnVertices + size_t(ranges[i].m_FirstVertex + v) * kImmediateVertexStride, sizeof(vertex));
                xs.push_back(vertex.position[0]);
            }
            m_DrawnPositionsX.push_back(xs);
        }
        // There is one mask per call but one entry in m_Draws per range, so the two lists match in
        // length only while calls carry a single range.
        m_DrawMasks.push_back(channelMask);
    }

    /// The names of the calls that make up drawing, in order.
    std::vector<std::string> DrawingCalls()
    {
        std::vector<std::string> names;
        // Other device calls are left out, so the order of the drawing steps can be compared
        // without depending on the rest of the trace.
        for (const TracedGfxCall& call : GetTrace().GetCalls())
            if (call.slot == 63 || call.slot == 72 || call.slot == 73)
                names.push_back(call.name);
        return names;
    }

    bool m_ShaderActive = true;
    bool m_NoBuffer = false;
    std::vector<DrawBuffersRange> m_Draws;
    std::vector<uint32_t> m_DrawMasks;
    std::vector<std::vector<float>> m_DrawnPositionsX;
    const uint8_t* m_DrawnVertices = nullptr;
};

// Vertex i gets x = i, so a drawn position tells which emitted vertex it was. The -1 asks for all
// channels.
void EmitVertices(GfxDevice& device, int32_t mode, int count)
{
    device.ImmediateBegin(mode, -1);
    for (int i = 0; i < count; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();
}

// The sequence for two chunks: the shader check and the declaration lookup are repeated for each
// chunk, not done once per batch.
const std::vector<std::string> kTwoDraws = {"IsShaderActive", "GetVertexDeclaration", "DrawBuffers", "IsShaderActive",
    "GetVertexDeclaration", "DrawBuffers"};
} // namespace

TEST(ImmediateModeTest, LongBatchesAreDrawnPerChunkWithTheirPrimitiveCounts)
{
    struct Row
    {
        int32_t mode;
        int vertices;
        std::vector<int32_t> chunkVertices;
        std::vector<uint32_t> primitives;
        /// What the device is asked to draw: quads reach it as indexed triangles.
        int32_t drawnTopology;
    };
    // The strip of 1000 fills 768, then draws 2 carried vertices and the remaining 232, which
    // makes 234. Its 766 and 232 triangles add up to 998, as for an undivided strip. The 1000
    // separate vertices leave 232 for the second chunk: 77 triangles and one vertex over. The 800
    // quad vertices give 192 and 8 quads.
    const Row rows[] = {
        {kImmediateTriangleStrip, 1000, {768, 234}, {766, 232}, kImmediateTriangleStrip},
        {kImmediateTriangles, 1000, {768, 232}, {256, 77}, kImmediateTriangles},
        {kImmediateQuads, 800, {768, 32}, {192, 8}, kImmediateTriangles},
        {kImmediateLineStrip, 770, {768, 2}, {767, 1}, kImmediateLineStrip},
        {kImmediatePoints, 5, {5}, {5}, kImmediatePoints},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        ImmediateDevice device;
        EmitVertices(device, row.mode, row.vertices);
        // A different number of draws stops the test here, since the loop below indexes the
        // expected values by draw.
        ASSERT_EQ(device.m_Draws.size(), row.chunkVertices.size());
        for (size_t i = 0; i < device.m_Draws.size(); ++i)
        {
            EXPECT_EQ(device.m_Draws[i].m_Topology, row.drawnTopology);
            EXPECT_EQ(device.m_Draws[i].m_VertexCount, row.chunkVertices[i]);
            if (row.mode == kImmediateQuads)
            {
                // A quad is drawn as two triangles of three indices, so the first chunk's 192
                // quads need 1152 indices.
                EXPECT_EQ(device.m_Draws[i].m_IndexCount, int32_t(row.primitives[i] * 6));
            }
            EXPECT_EQ(GetImmediatePrimitiveCount(row.mode, uint32_t(row.chunkVertices[i])), row.primitives[i]);
        }
        if (row.chunkVertices.size() == 2)
        {
            EXPECT_EQ(device.DrawingCalls(), kTwoDraws);
        }
        // The request for all channels, -1, reaches the draw as the seven channels that an
        // immediate vertex has.
        EXPECT_EQ(device.m_DrawMasks.front(), 0x7Fu);
        EXPECT_FALSE(device.GetImmediateModeState()->IsOpen());
    }
}

TEST(ImmediateModeTest, AStripContinuesWithItsLastTwoVertices)
{
    ImmediateDevice device;
    device.ImmediateBegin(kImmediateTriangleStrip, -1);
    // One vertex more than a chunk holds, so the first chunk has been drawn by the end of the loop
    // while the batch is still open.
    for (int i = 0; i < 769; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    ImmediateModeState& state = *device.GetImmediateModeState();
    EXPECT_EQ(state.GetVertexCount(), 3u) << "two carried vertices and the new one";
    TransientGeometryBuffer* buffer = device.GetTransientGeometryBufferIfCreated();
    ASSERT_NE(buffer, nullptr);
    // Draws the three vertices that are left. Until then the device has recorded a single draw.
    device.ImmediateEnd();
    // The second chunk's vertices: 766, 767 (carried) and 768.
    ASSERT_EQ(device.m_Draws.size(), 2u);
    EXPECT_EQ(device.m_Draws[1].m_VertexCount, 3);
    ASSERT_EQ(device.m_DrawnPositionsX.size(), 2u);
    ASSERT_EQ(device.m_DrawnPositionsX[0].size(), 768u);
    EXPECT_EQ(device.m_DrawnPositionsX[0].front(), 0.0f);
    EXPECT_EQ(device.m_DrawnPositionsX[0].back(), 767.0f);
    // The first two values repeat the end of the first chunk. Without them the triangles that span
    // the chunk border would be missing.
    EXPECT_EQ(device.m_DrawnPositionsX[1], (std::vector<float> {766.0f, 767.0f, 768.0f}));
}

TEST(ImmediateModeTest, PrimitiveCountsPerMode)
{
    struct Row
    {
        int32_t mode;
        uint32_t vertices;
        uint32_t primitives;
    };
    // Incomplete primitives are dropped: 8 vertices give 2 triangles, 11 give 2 quads and 5 give 2
    // lines. Strips with fewer vertices than one primitive needs must give 0, since an unsigned 1
    // - 2 would wrap to a huge count. The modes -1 and 6 lie just outside the known ones and give
    // 0 as well.
    const Row rows[] = {
        {kImmediateTriangles, 0, 0}, {kImmediateTriangles, 2, 0}, {kImmediateTriangles, 3, 1}, {kImmediateTriangles, 8, 2},
        {kImmediateTriangleStrip, 0, 0}, {kImmediateTriangleStrip, 1, 0}, {kImmediateTriangleStrip, 2, 0},
        {kImmediateTriangleStrip, 3, 1}, {kImmediateTriangleStrip, 768, 766},
        {kImmediateQuads, 3, 0}, {kImmediateQuads, 4, 1}, {kImmediateQuads, 11, 2},
        {kImmediateLines, 1, 0}, {kImmediateLines, 5, 2},
        {kImmediateLineStrip, 0, 0}, {kImmediateLineStrip, 1, 0}, {kImmediateLineStrip, 2, 1}, {kImmediateLineStrip, 768, 767},
        {kImmediatePoints, 0, 0}, {kImmediatePoints, 7, 7},
        {-1, 9, 0}, {6, 9, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.mode) + " with " + std::to_string(row.vertices));
        EXPECT_EQ(GetImmediatePrimitiveCount(row.mode, row.vertices), row.primitives);
    }
}

TEST(ImmediateModeTest, WithoutAVertexProgramTheErrorIsReportedAndNothingDrawn)
{
    ImmediateDevice device;
    device.m_ShaderActive = false;
    LogCapture log;
    // Of the 800 vertices, 768 are flushed as a full chunk and 32 are left for the end. The shader
    // is checked at both points, which gives two errors.
    EmitVertices(device, kImmediateTriangles, 800);
    EXPECT_TRUE(device.m_Draws.empty());
    int errors = 0;
    // The comparison adds 1 for a match and 0 otherwise, so unrelated messages do not count.
    for (const std::string& message : log.Messages())
        errors += message == "GL.End requires material.SetPass before!";
    EXPECT_EQ(errors, 2) << "checked again at the 768-vertex flush";
    // The batch must close even though it failed, or the next begin would be ignored as nested.
    EXPECT_FALSE(device.GetImmediateModeState()->IsOpen());
}

TEST(ImmediateModeTest, BeginEndAndAttributeEdgeCases)
{
    ImmediateDevice device;
    ImmediateModeState& state = *device.GetImmediateModeState();
    device.ImmediateEnd(); // no batch: nothing
    EXPECT_FALSE(device.GetTrace().WasCalled(63));

    device.ImmediateColor(0.5f, 0.5f, 0.5f, 0.5f); // before begin: no effect on the batch
    device.ImmediateBegin(kImmediateLines, 0x05);
    // The batch starts from white, not from the 0.5 set before it.
    EXPECT_EQ(state.GetCurrentVertex().color[0], 1.0f);
    device.ImmediateBegin(kImmediatePoints, -1); // nested: ignored
    EXPECT_EQ(state.GetMode(), kImmediateLines);
    EXPECT_EQ(state.GetChannelMask(), 0x05u);
    device.ImmediateColor(0.25f, 0, 0, 1);
    // The units are 0 to 3, so 4 is the first that must be ignored and not written past the array.
    device.ImmediateTexCoord(4, 9, 9, 9); // no such unit
    device.ImmediateTexCoord(2, 1, 2, 3);
    // Sets all four units and so overwrites the value just given to unit 2. The call after it
    // changes unit 1 alone, which is why units 0 and 3 read 7 below and unit 1 reads 6.
    device.ImmediateTexCoordAll(7, 7, 7);
    device.ImmediateTexCoord(1, 4, 5, 6);
    device.ImmediateNormal(0, 1, 0);
    device.ImmediateVertex(1, 2, 3);
    const ImmediateVertexData& vertex = state.GetCurrentVertex();
    EXPECT_EQ(vertex.color[0], 0.25f);
    EXPECT_EQ(vertex.texCoords[0][0], 7.0f);
    EXPECT_EQ(vertex.texCoords[1][2], 6.0f);
    EXPECT_EQ(vertex.texCoords[3][1], 7.0f);
    EXPECT_EQ(vertex.normal[1], 1.0f);
    EXPECT_EQ(vertex.position[2], 3.0f);
    // The second vertex completes one line; with a single vertex there would be no primitive and
    // no draw.
    device.ImmediateVertex(4, 5, 6);
    device.ImmediateEnd();
    ASSERT_EQ(device.m_Draws.size(), 1u);
    // The mask given to the first begin reaches the draw unchanged, so the ignored nested begin
    // with -1 has not widened it.
    EXPECT_EQ(device.m_DrawMasks[0], 0x05u);

    // Two triangle vertices make no primitive: released, not drawn.
    device.m_Draws.clear();
    EmitVertices(device, kImmediateTriangles, 2);
    EXPECT_TRUE(device.m_Draws.empty());
}

TEST(ImmediateModeTest, WithoutATransientBufferVerticesAndEndDoNothing)
{
    ImmediateDevice device;
    // Set before any vertex is emitted, so that the first request for the buffer already gets
    // null.
    device.m_NoBuffer = true;
    LogCapture log;
    EmitVertices(device, kImmediateTriangles, 30);
    EXPECT_FALSE(device.GetImmediateModeState()->IsOpen());
    EXPECT_FALSE(device.GetTrace().WasCalled(63));
    // A missing buffer is not reported, and the shader check with its error is not reached either.
    EXPECT_TRUE(log.Messages().empty());
}

TEST(ImmediateModeTest, InvalidatingTheStateResetsTheCurrentVertex)
{
    ImmediateDevice device;
    // The batch stays open on purpose, so the reset is seen on the current vertex while attributes
    // are still being collected.
    device.ImmediateBegin(kImmediateTriangles, -1);
    device.ImmediateColor(0, 0, 0, 0);
    device.ImmediateNormal(1, 1, 1);
    device.InvalidateState();
    const ImmediateVertexData& vertex = device.GetImmediateModeState()->GetCurrentVertex();
    // Alpha had been set to 0 and the normal to 1, so these values can come only from the reset.
    EXPECT_EQ(vertex.color[3], 1.0f);
    EXPECT_EQ(vertex.normal[0], 0.0f);
    // No vertex was emitted, so this closes the batch without anything to draw.
    device.ImmediateEnd();
}
