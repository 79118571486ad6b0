/*
 * Runs the core draw helpers against a null device that records the draws, clears and procedural
 * draws reaching it, then compares the records with hand-worked values. The fixture installs that
 * device, resolves the static vertex layouts and puts the former device and shader capabilities
 * back afterwards. Each test prepares its input, calls a helper and reads the device's lists,
 * clearing them between steps so that sizes count one step only. The choice between a device clear
 * and a quad is also tested alone, as a plain function without a device.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Color.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Core/MeshNodeDraws.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Core/UnitQuad.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
// A null device that keeps its draws, clears and procedural draws, and the world matrix each draw
// saw.
class CoreDrawRecordingDevice : public NullGfxDevice
{
public:
    // One recorded range, with the world matrix that was current when the draw arrived.
    struct Draw
    {
        DrawBuffersRange range;
        Matrix4x4f world;
    };

    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBuffersRange* ranges, int32_t rangeCount,
        VertexDeclaration*, uint32_t) override
    {
        // One entry is kept per range and not per call, so draws.size() counts ranges: a single
        // DrawBuffers call with two ranges leaves two entries, both with the same world matrix.
        for (int32_t i = 0; i < rangeCount; ++i)
            draws.push_back({ranges[i], GetWorldMatrix()});
    }
    void Clear(uint32_t flags, const ColorRGBAf&, float, uint32_t) override { clears.push_back(flags); }
    void DrawNullGeometry(int32_t, int32_t vertexCount, int32_t instanceCount) override
    {
        // Keeps the product, so 3 vertices in 3 instances are recorded as 9; an indirect draw,
        // whose counts lie in a buffer, is recorded as -1.
        procedural.push_back(vertexCount * instanceCount);
    }
    void DrawNullGeometryIndirect(int32_t, ComputeBufferID, uint32_t) override { procedural.push_back(-1); }
    void ApplySharedPropertiesToCurrentProgram(const ShaderParameterSheet&) override { ++sheetsApplied; }
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    RectInt GetViewport() override { return viewport; }
    // The 256 x 256 target is what the GraphicsClear test's viewports are measured against: 256 x
    // 256 covers it and 64 x 64 does not.
    int32_t GetCurrentTargetWidth() override { return 256; }
    int32_t GetCurrentTargetHeight() override { return 256; }

    RectInt viewport;

    std::vector<Draw> draws;
    std::vector<uint32_t> clears;
    std::vector<int32_t> procedural;
    int sheetsApplied = 0;
};

class CoreDrawsTest : public MeshTestBase
{
protected:
    void SetUp() override
    {
        MeshTestBase::SetUp();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedCaps = GetGpuCapabilities().shaderCaps;
        ResolveStaticVertexLayouts();
    }
    void TearDown() override
    {
        // The meshes uploaded their buffers to m_Device, so they give them back while it is still
        // installed and before the base fixture tears down. The cast relies on m_Objects holding
        // nothing but meshes in these tests.
        for (Object* object : m_Objects)
            static_cast<Mesh*>(object)->ReleaseDeviceBuffers(m_Device);
        GetGpuCapabilities().shaderCaps = m_SavedCaps;
        SetGfxDevice(m_PreviousDevice);
        MeshTestBase::TearDown();
    }

    Mesh& MakeUploadedCube()
    {
        Mesh& mesh = *MakeMesh();
        MakeCube(mesh);
        // Without the upload the cube would have only its CPU-side data, and the draw helpers need
        // device buffers.
        mesh.UpdateDeviceBuffers(m_Device);
        return mesh;
    }

    CoreDrawRecordingDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    uint32_t m_SavedCaps = 0;
};

TEST_F(CoreDrawsTest, MeshNodesDrawTheirSubMeshClampedIntoRangeAndReleaseTheirData)
{
    Mesh& cube = MakeUploadedCube();
    RenderNodeQueue queue;
    ASSERT_EQ(queue.AddNode(), 0);
    MeshDrawData data;
    BuildMeshDrawData(data, cube, nullptr, 0, nullptr, nullptr);
    queue.GetNode(0).m_CustomData = &data;
    struct SubMeshCase
    {
        int32_t asked;
        // Byte offset into the index buffer: 18 indices of 2 bytes each put sub-mesh 1 at byte 36.
        int32_t firstIndexByte;
    };
    // The cube's sub-mesh 1 starts after sub-mesh 0's 18 indices.
    for (const SubMeshCase& c : {SubMeshCase{0, 0}, SubMeshCase{1, 36}, SubMeshCase{5, 36}, SubMeshCase{-3, 0}})
    {
        m_Device.draws.clear();
        // The index is clamped to the cube's sub-meshes 0 and 1: 5 becomes 1 and starts at byte
        // 36, while -3 becomes 0 and starts at byte 0.
        DrawMeshRenderNode(queue.GetNodes(), 0, 0x01, c.asked);
        ASSERT_EQ(m_Device.draws.size(), 1u) << "sub-mesh " << c.asked;
        EXPECT_EQ(m_Device.draws[0].range.m_FirstIndexByte, c.firstIndexByte) << "sub-mesh " << c.asked;
        EXPECT_EQ(m_Device.draws[0].range.m_IndexCount, 18);
    }
    EXPECT_EQ(m_Device.sheetsApplied, 0) << "a node without custom properties applies none";

    // The release drops the shared mesh data but leaves the node pointing at the local record, so
    // the next draw meets a record with null data. The draw after that covers the other empty
    // case, a node with no record.
    ReleaseMeshRenderNode(queue, 0);
    EXPECT_EQ(data.m_SharedMeshData, nullptr);
    m_Device.draws.clear();
    DrawMeshRenderNode(queue.GetNodes(), 0, 0x01, 0);
    EXPECT_TRUE(m_Device.draws.empty()) << "released data draws nothing";
    // This also leaves the queue with no pointer to the local record, which is destroyed before
    // the queue.
    queue.GetNode(0).m_CustomData = nullptr;
    DrawMeshRenderNode(queue.GetNodes(), 0, 0x01, 0);
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(CoreDrawsTest, DrawMeshNowDrawsEverySubMeshWithItsMatrixAndPutsTheWorldMatrixBack)
{
    Mesh& cube = MakeUploadedCube();
    Matrix4x4f before = Matrix4x4f::identity;
    // Element 12 is the x translation and element 13 the y translation, so the two matrices can't
    // be mistaken for each other when the draw's matrix and the restored one are compared.
    before.m_Data[12] = 3;
    m_Device.SetWorldMatrix(before);
    Matrix4x4f moved = Matrix4x4f::identity;
    moved.m_Data[13] = 5;
    // Sub-mesh -1 asks for all of them, hence two draws for the cube; in DrawMeshRenderNode above
    // a negative index is clamped to the first instead.
    DrawMeshNow(0x01, cube, -1, moved);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_EQ(m_Device.draws[0].range.m_FirstIndexByte, 0);
    EXPECT_EQ(m_Device.draws[1].range.m_FirstIndexByte, 36);
    EXPECT_TRUE(CompareApproximately(m_Device.draws[1].world, moved, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetWorldMatrix(), before, 0.0f));

    m_Device.draws.clear();
    DrawMeshSubMesh(0x01, cube, 9);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].range.m_FirstIndexByte, 36) << "past the last sub-mesh draws the last";

    // A mesh with no geometry has no sub-mesh to clamp to, so the draw has to stop before it
    // reaches the device.
    Mesh& empty = *MakeMesh();
    m_Device.draws.clear();
    DrawMeshFirstSubMesh(0x01, empty);
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(CoreDrawsTest, ProceduralDrawsNeedTheirCapabilitiesAndReportWhenMissing)
{
    struct ProceduralCase
    {
        const char* name;
        uint32_t shaderCaps;
        bool indirect;
        int32_t instances;
        ComputeBufferID buffer;
        const char* message; // null: drawn
    };
    // The capability bits build up: 0 allows one instance only, 0x800 allows several, and 0x4800
    // adds the bit that indirect draws need. The buffer is zero in one row with full capabilities,
    // so that row can fail only on the buffer check.
    const ProceduralCase cases[] = {
        {"one instance needs no instancing", 0, false, 1, 0, nullptr},
        {"instances without instancing", 0, false, 2, 0, "Can't do instanced Graphics.DrawProcedural"},
        {"instances with instancing", 0x800, false, 3, 0, nullptr},
        {"indirect without compute", 0x800, true, 0, 5, "Can't do indirect Graphics.DrawProcedural"},
        {"indirect without a buffer", 0x4800, true, 0, 0, "Graphics.DrawProceduralIndirect with invalid buffer"},
        {"indirect", 0x4800, true, 0, 5, nullptr},
    };
    for (const ProceduralCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGpuCapabilities().shaderCaps = c.shaderCaps;
        m_Device.procedural.clear();
        LogCapture log;
        // The indirect branch doesn't read c.instances, which is why those rows leave it at 0.
        if (c.indirect)
            DrawProceduralIndirect(0, c.buffer, 16);
        else
            DrawProcedural(0, 3, c.instances);
        // A refused draw must do both things: leave the device untouched and log its message
        // exactly once.
        EXPECT_EQ(m_Device.procedural.size(), c.message == nullptr ? 1u : 0u);
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.CountContaining(c.message), 1u);
        }
    }
}

TEST_F(CoreDrawsTest, TheUnitQuadCarriesItsTextureRectangleAndDrawsAsTwoTriangles)
{
    AdvanceMainThreadFrame();
    struct QuadCase
    {
        bool flip;
        float bottom, top;
    };
    // The source rectangle starts at (0.25, 0.5) and is 0.5 x 0.25, so u runs from 0.25 to 0.75
    // and v from 0.5 to 0.75. Flipping swaps only the two v values; positions and u stay the same.
    for (const QuadCase& c : {QuadCase{false, 0.5f, 0.75f}, QuadCase{true, 0.75f, 0.5f}})
    {
        TransientGeometryChunk chunk;
        ASSERT_TRUE(FillUnitQuadChunk(c.flip, Rectf(0.25f, 0.5f, 0.5f, 0.25f), chunk));
        const float* v = static_cast<const float*>(chunk.m_Vertices);
        // Four vertices of five floats (x, y, z, u, v) make 20. The corners run bottom left, top
        // left, top right, bottom right, at a constant z of 0.1.
        const std::vector<float> written(v, v + 20);
        EXPECT_EQ(written, (std::vector<float>{0, 0, 0.1f, 0.25f, c.bottom, 0, 1, 0.1f, 0.25f, c.top, 1, 1, 0.1f, 0.75f, c.top,
                               1, 0, 0.1f, 0.75f, c.bottom}))
            << "flip " << c.flip;
        m_Device.draws.clear();
        DrawUnitQuadChunk(0x09, chunk);
        ASSERT_EQ(m_Device.draws.size(), 1u);
        EXPECT_EQ(m_Device.draws[0].range.m_IndexCount, 6) << "the quad is drawn as two triangles";
    }
}

TEST_F(CoreDrawsTest, LineNodesDrawTheirOwnRangesOfASharedChunk)
{
    AdvanceMainThreadFrame();
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(m_Device);
    ASSERT_NE(buffer, nullptr);
    LineGeometryRecord records[2];
    // Nine vertices of 24 bytes and no indices, in one chunk. It is released with all nine used
    // before the record is copied, so both records describe the same finished chunk.
    ASSERT_TRUE(buffer->GetChunk(24, 9, 0, kTransientTopologyTriangles, records[0].m_Chunk));
    buffer->ReleaseChunk(records[0].m_Chunk, 9, 0);
    records[1].m_Chunk = records[0].m_Chunk;
    records[0].m_VertexCount = 3;
    // The second record starts 3 * 24 = 72 bytes in, which the draw turns back into first vertex
    // 3; its 6 vertices use up the rest of the 9.
    records[1].m_VertexByteOffset = 3 * 24;
    records[1].m_VertexCount = 6;
    RenderNodeQueue queue;
    // The third node never gets a record, for the empty case at the end of the test.
    ASSERT_EQ(queue.AddNodes(3), 0);
    queue.GetNode(0).m_CustomData = &records[0];
    queue.GetNode(1).m_CustomData = &records[1];
    const RenderNodeQueueEntry entries[2] = {{0, 0}, {1, 0}};
    RenderNodeList list;
    list.m_Entries = entries;
    list.m_Count = 2;
    DrawLineGeometryRenderNodes(queue.GetNodes(), list, 0x0D);
    ASSERT_EQ(m_Device.draws.size(), 2u) << "one chunk draw of two ranges";
    EXPECT_EQ(m_Device.draws[0].range.m_FirstVertex, 0);
    EXPECT_EQ(m_Device.draws[0].range.m_VertexCount, 3);
    EXPECT_EQ(m_Device.draws[1].range.m_FirstVertex, 3);
    EXPECT_EQ(m_Device.draws[1].range.m_VertexCount, 6);
    EXPECT_TRUE(CompareApproximately(m_Device.draws[1].world, Matrix4x4f::identity, 0.0f));

    m_Device.draws.clear();
    DrawLineGeometryRenderNode(queue.GetNodes(), 1, 0x0D, 0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].range.m_FirstVertex, 3);
    DrawLineGeometryRenderNode(queue.GetNodes(), 2, 0x0D, 0);
    EXPECT_EQ(m_Device.draws.size(), 1u) << "a node without a record draws nothing";
    // The records are locals of this test, so the nodes let go of them before they are destroyed.
    for (uint32_t i = 0; i < 3; ++i)
        queue.GetNode(i).m_CustomData = nullptr;
}

TEST(GraphicsClearChoice, AViewportSmallerThanTheTargetIsClearedByQuadOnlyWhereTheDeviceClearCannot)
{
    struct ClearCase
    {
        const char* name;
        RectInt viewport;
        int32_t mip;
        // When both flags are set, `always` wins over `honours`, as the last row shows.
        bool honours, always;
        bool quad;
    };
    // The viewport is compared with the size of the mip and not of the texture: 256 >> 2 is 64, so
    // 64 x 64 covers mip 2. 256 >> 9 would be 0, so the size is held at one pixel. An offset
    // counts as not covering even when the width and height match.
    const ClearCase cases[] = {
        {"whole target", {0, 0, 256, 256}, 0, false, false, false},
        {"64 x 64 of 256 x 256", {0, 0, 64, 64}, 0, false, false, true},
        {"64 x 64 of 256 x 256 on a device whose clear honours the viewport", {0, 0, 64, 64}, 0, true, false, false},
        {"mip 2 of a 256 target is 64 wide", {0, 0, 64, 64}, 2, false, false, false},
        {"offset viewport of the whole size", {1, 0, 256, 256}, 0, false, false, true},
        {"mip 9 of 256 is one pixel", {0, 0, 1, 1}, 9, false, false, false},
        {"always by quad", {0, 0, 256, 256}, 0, true, true, true},
    };
    for (const ClearCase& c : cases)
        EXPECT_EQ(ClearNeedsQuad(c.viewport, c.mip, 256, 256, c.honours, c.always), c.quad) << c.name;
}

TEST_F(CoreDrawsTest, GraphicsClearUsesTheDeviceClearUnlessAQuadIsNeeded)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    // The fixture saves only shaderCaps, so this test has to keep and restore this capability
    // itself.
    const bool savedHonours = caps.clearsHonourViewport;
    caps.clearsHonourViewport = false;
    GlobalShaderState state;
    m_Device.SetViewport(RectInt{0, 0, 256, 256});
    GraphicsClear(kGraphicsClearColor | kGraphicsClearDepth, ColorRGBAf(0, 0, 0, 1), 0, state, 1.0f);
    // Colour and depth reach the device together as the single flag value 3, in one clear.
    EXPECT_EQ(m_Device.clears, std::vector<uint32_t>{3});
    // A smaller viewport goes by quad, which without the clear shader draws nothing.
    m_Device.SetViewport(RectInt{0, 0, 64, 64});
    GraphicsClear(kGraphicsClearColor, ColorRGBAf(0, 0, 0, 1), 0, state, 1.0f);
    EXPECT_EQ(m_Device.clears.size(), 1u);
    caps.clearsHonourViewport = true;
    // The viewport is still 64 x 64; only the capability changed, and that alone moves the clear
    // from the quad back to the device.
    GraphicsClear(kGraphicsClearColor, ColorRGBAf(0, 0, 0, 1), 0, state, 1.0f);
    EXPECT_EQ(m_Device.clears.size(), 2u);
    caps.clearsHonourViewport = savedHonours;
}
} // namespace
