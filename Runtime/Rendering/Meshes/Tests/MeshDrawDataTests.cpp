// A mesh's sub-mesh draws through its draw data: the streams and ranges reaching the device, the
// default streams for missing channels, the references the draw data holds and the services the
// device layer reads nodes through.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
// Records draws and the declaration requests; a hull or domain program can be made active.
class DrawRecordingDevice : public NullGfxDevice
{
public:
    struct Draw
    {
        // Opaque handles kept only for comparison with what the mesh reports. The stream array is
        // copied, because the caller's MeshDrawBuffers is a loop local that is gone or overwritten
        // by the time another draw is made.
        GfxBuffer* indexBuffer;
        std::vector<VertexStreamSource> streams;
        DrawBuffersRange range;
        VertexDeclaration* declaration;
    };

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t) override
    {
        // Only ranges[0] is recorded, so a call with more ranges would lose the rest unnoticed. A
        // fatal assertion is allowed here because the function returns void.
        ASSERT_EQ(rangeCount, 1);
        draws.push_back({indexBuffer, std::vector<VertexStreamSource>(vertexStreams, vertexStreams + streamCount),
            ranges[0], declaration});
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        // The layout is stored before the size is taken, so the handle is the request's ordinal: 1
        // for the first, 2 for the second. It is never null, which the tests rely on when they
        // compare a declaration with nullptr, and it must not be dereferenced.
        declared.push_back(layout);
        return reinterpret_cast<VertexDeclaration*>(declared.size());
    }
    // Stages 4 and 5 are reported together from one flag. The sub-mesh fill asks this to choose
    // between a sub-mesh's own indices and a converted copy, so flipping the flag between draws
    // changes the range without rebuilding the draw data.
    bool IsShaderActive(int32_t stage) override { return tessellating && (stage == 4 || stage == 5); }
    /// Answers declarations from `cache` as the GL and Vulkan devices do from theirs; null: none.
    void UseCache(VertexDeclarationCache* cache) { m_VertexDeclarationCache = cache; }

    bool tessellating = false;
    std::vector<Draw> draws;
    std::vector<VertexChannelLayout> declared;
};

// A device's own declaration cache, counting the lookups that reach it.
class CountingDeclarationCache final : public VertexDeclarationCache
{
public:
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        // Counts every request, hit or miss, and leaves the answer to the base class, which calls
        // CreateVertexDeclaration on a miss. Comparing lookups with made therefore tells a
        // repeated lookup from a new declaration.
        ++lookups;
        return VertexDeclarationCache::GetVertexDeclaration(layout);
    }
    int32_t lookups = 0;
    int32_t made = 0;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout&) override
    {
        // Handles are 16, 32, 48 and so on: the n-th declaration made is n * 16, which lets a test
        // name the declaration it expects by its number. Incrementing first keeps null out of the
        // sequence.
        return reinterpret_cast<VertexDeclaration*>(uintptr_t(++made) * 16);
    }
    // The handles are plain numbers with no storage behind them, so emptying the cache has nothing
    // to free.
    void DestroyVertexDeclaration(VertexDeclaration*) override {}
};

// Installs the recording device as the global one for the length of a test and owns the draw data
// built through Build. Tests may change the default stream channels freely, since the value found
// at SetUp is put back afterwards.
class MeshDrawDataTest : public MeshTestBase
{
protected:
    void SetUp() override
    {
        MeshTestBase::SetUp();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedDefaults = GetGpuCapabilities().defaultStreamChannels;
        ResolveStaticVertexLayouts();  // what graphics initialisation does
    }
    void TearDown() override
    {
        // Draw data goes first, while the device and the meshes it refers to still exist. Some
        // tests have already released an entry themselves; releasing clears its pointers, so the
        // second call here finds nothing left to drop.
        for (MeshDrawData& data : m_Data)
            ReleaseMeshDrawData(data);
        // Every object in the fixture's list is cast to Mesh without a check, so tests of this
        // class must register nothing else there. The buffers go back to m_Device before the
        // previous device is restored.
        for (Object* object : m_Objects)
            static_cast<Mesh*>(object)->ReleaseDeviceBuffers(m_Device);
        GetGpuCapabilities().defaultStreamChannels = m_SavedDefaults;
        SetGfxDevice(m_PreviousDevice);
        MeshTestBase::TearDown();
    }

    MeshDrawData& Build(Mesh& mesh)
    {
        // The draw data takes the mesh's buffers as they are, so pending edits must be uploaded
        // first. An unchanged mesh skips the upload and keeps its current buffers record.
        if (mesh.GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged))
            mesh.UpdateDeviceBuffers(m_Device);
        m_Data.emplace_back();
        // The 7 is the renderer instance ID. The last two arguments are the skinned and
        // previous-frame vertex buffers; null means the mesh's own stream is drawn.
        BuildMeshDrawData(m_Data.back(), mesh, nullptr, 7, nullptr, nullptr);
        return m_Data.back();
    }

    // Quads [0 1 2 3] (sub-mesh 0) and the strip [0 1 2 3 3 4] (sub-mesh 1) over six positions.
    Mesh* MakeQuadAndStripMesh()
    {
        Mesh* mesh = MakeMesh();
        mesh->ResizeVertices(6, 0x01);
        dynamic_array<uint8_t> bytes(kMemVertexData);
        for (uint16_t index : {0, 1, 2, 3, 0, 1, 2, 3, 3, 4})
        {
            // Indices are 16 bits wide with the low byte first. All values are below 256, so the
            // high byte is zero. Ten indices give 20 bytes.
            bytes.push_back(uint8_t(index));
            bytes.push_back(0);
        }
        dynamic_array<SubMesh> subMeshes;
        SubMesh quads;
        quads.indexCount = 4;
        quads.topology = kPrimitiveQuads;
        quads.vertexCount = 4;
        subMeshes.push_back(quads);
        SubMesh strip;
        // The strip starts after the four quad indices: 4 * 2 = 8 bytes.
        strip.firstByte = 8;
        strip.indexCount = 6;
        strip.topology = kPrimitiveTriangleStrip;
        strip.firstVertex = 0;
        // The highest index used is 4, so the strip spans five vertices; the sixth vertex of the
        // mesh is not referenced.
        strip.vertexCount = 5;
        subMeshes.push_back(strip);
        mesh->SetIndexData(bytes, subMeshes);
        return mesh;
    }

    DrawRecordingDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    uint32_t m_SavedDefaults = 0;
    // Build returns references into this container and tests hold several at once. A deque keeps
    // them valid when another element is appended; a vector could move its elements and leave them
    // dangling.
    std::deque<MeshDrawData> m_Data;
};
} // namespace

TEST_F(MeshDrawDataTest, ASubMeshDrawsTheRangeOfItsTopology)
{
    Mesh* mesh = MakeQuadAndStripMesh();
    const MeshDrawData& data = Build(*mesh);
    struct Case
    {
        // Out-of-range values are clamped, not refused: 7 draws the last sub-mesh and -1 the
        // first, as the last two cases show.
        int32_t subMesh;
        bool tessellating;
        // Without tessellation the quads are drawn as two triangles from the copy, six indices,
        // while the strip is drawn as it is. With tessellation it is reversed: quads go out
        // unchanged, and the strip needs a triangle list. Its six indices make four triangles, (0
        // 1 2), (1 2 3), (2 3 3) and (3 3 4); the last two repeat a vertex and are dropped,
        // leaving 2 * 3 = 6 indices.
        int32_t topology;
        int32_t firstByte;
        int32_t indexCount;
        int32_t vertexCount;
    };
    // The index buffer holds the ten own indices, then the quads' copy (byte 20) and the strip's (byte 32).
    const Case cases[] = {
        {0, false, kPrimitiveTriangles, 20, 6, 4},
        {0, true, kPrimitiveQuads, 0, 4, 4},
        {1, false, kPrimitiveTriangleStrip, 8, 6, 5},
        {1, true, kPrimitiveTriangles, 32, 6, 5},
        {7, false, kPrimitiveTriangleStrip, 8, 6, 5},
        {-1, false, kPrimitiveTriangles, 20, 6, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "sub-mesh " << c.subMesh << " tessellating " << c.tessellating);
        m_Device.tessellating = c.tessellating;
        MeshDrawBuffers buffers;
        // A range left over from another draw: every field is the sub-mesh's afterwards.
        DrawBuffersRange range {kPrimitivePoints, 99, 99, 7, 99, 99, 3, 5};
        ASSERT_TRUE(FillDrawBuffersForSubMesh(m_Device, data, 0x01, c.subMesh, buffers, range, false));
        m_Device.DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1,
            buffers.m_Declaration, 0x01);
        const DrawRecordingDevice::Draw& draw = m_Device.draws.back();
        EXPECT_EQ(draw.indexBuffer, mesh->GetMeshBuffers().m_IndexBuffer);
        ASSERT_EQ(draw.streams.size(), 1u);
        EXPECT_EQ(draw.streams[0].m_Buffer, mesh->GetMeshBuffers().m_Streams[0].buffer);
        EXPECT_EQ(draw.streams[0].m_Stride, 12u);
        EXPECT_EQ(draw.range.m_Topology, c.topology);
        EXPECT_EQ(draw.range.m_FirstIndexByte, c.firstByte);
        EXPECT_EQ(draw.range.m_IndexCount, c.indexCount);
        EXPECT_EQ(draw.range.m_FirstVertex, 0);
        EXPECT_EQ(draw.range.m_VertexCount, c.vertexCount);
        EXPECT_EQ(draw.range.m_BaseVertex, 0);
        EXPECT_EQ(draw.range.m_InstanceCount, 0);
        EXPECT_EQ(draw.range.m_FirstInstance, 0);
        EXPECT_NE(draw.declaration, nullptr);
    }
}

TEST_F(MeshDrawDataTest, MissingChannelsReadFromTheDeviceDefaultStreams)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    // Called after MakeCube so that the 24 vertices stay but every channel except bit 0 goes.
    // Whatever else a case requests is then missing from the mesh.
    mesh->ResizeVertices(24, 0x01);  // positions only
    const MeshDrawData& data = Build(*mesh);
    struct Case
    {
        // A channel gets a default stream only if it is requested, absent from the mesh and set in
        // this mask. 0x86 has bits 1, 2 and 7, so requesting 0x08 adds nothing until the mask
        // becomes 0x8E. Each kind is bound once however many channels read it: the first case
        // lacks three channels but appends two streams.
        uint32_t defaults;
        uint32_t requested;
        std::vector<int32_t> kinds;  // default kinds appended after the mesh's stream
    };
    const Case cases[] = {
        {0x86, 0x01 | 0x02 | 0x04 | 0x80, {1, 0}},
        {0x86, 0x01 | 0x04, {0}},
        {0x86, 0x01 | 0x08, {}},
        {0x8E, 0x01 | 0x08 | 0x02, {1, 0}},
        {0x00, 0x01 | 0x02 | 0x04, {}},
        {0x86, 0x01, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "defaults " << c.defaults << " requested " << c.requested);
        // The mask is read when the buffers are filled, not when the draw data is built, so one
        // draw data serves all the cases.
        GetGpuCapabilities().defaultStreamChannels = c.defaults;
        MeshDrawBuffers buffers;
        ASSERT_TRUE(FillDrawBuffers(m_Device, data, c.requested, buffers, false, false));
        ASSERT_EQ(buffers.m_StreamCount, int32_t(1 + c.kinds.size()));
        EXPECT_EQ(buffers.m_Streams[0].m_Buffer, mesh->GetMeshBuffers().m_Streams[0].buffer);
        for (size_t i = 0; i < c.kinds.size(); ++i)
        {
            uint32_t stride = 0;
            // This call also writes stride, which the next check needs, so the two must stay in
            // this order. Asking again with the same kind and vertex count has to return the same
            // buffer for the comparison to hold.
            EXPECT_EQ(buffers.m_Streams[1 + i].m_Buffer, m_Device.GetDefaultVertexBuffer(c.kinds[i], 24, stride));
            EXPECT_EQ(buffers.m_Streams[1 + i].m_Stride, stride);
        }
        EXPECT_NE(buffers.m_Declaration, nullptr);
    }
    // The declaration binds the normal to the first default stream and the colour to the second.
    // (Declarations are cached per layout for the process, so the elements are built again here.)
    GetGpuCapabilities().defaultStreamChannels = 0x86;
    const VertexChannelLayout elements =
        mesh->GetMeshBuffers().m_VertexLayout->BuildDeclarationElements(0x86, 0x01 | 0x02 | 0x04 | 0x40, nullptr, false);
    EXPECT_EQ(elements.channels[kVertexChannelNormal].stream, 1);
    EXPECT_EQ(elements.channels[kVertexChannelColor].stream, 2);
}

// The layout keeps the declaration under the cache's generation: later draws of the same mesh
// and channels do not reach the device, a cache emptied since (new generation) is asked again,
// and other channels are a declaration of their own.
TEST_F(MeshDrawDataTest, ALayoutDrawnAgainAnswersFromTheDeclarationItKeptForTheDevicesCache)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    const MeshDrawData& data = Build(*mesh);
    CountingDeclarationCache cache;
    m_Device.UseCache(&cache);
    GetGpuCapabilities().defaultStreamChannels = 0x86;
    struct Step
    {
        uint32_t requested;
        bool emptyCacheFirst;
        int32_t lookups;  // reaching the cache so far
        int32_t made;
        int32_t answer;  // the declaration made n-th
    };
    // The fourth step requests another channel and costs a lookup; the fifth returns to 0x01 and
    // still gets declaration 1 without one, so keeping the second did not displace the first.
    // After the cache is emptied the kept answer is stale: one lookup makes declaration 3, which
    // is then kept in turn.
    const Step steps[] = {
        {0x01, false, 1, 1, 1},
        {0x01, false, 1, 1, 1},
        {0x01, false, 1, 1, 1},
        {0x03, false, 2, 2, 2},
        {0x01, false, 2, 2, 1},
        {0x01, true, 3, 3, 3},
        {0x01, false, 3, 3, 3},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "step " << (&step - steps));
        if (step.emptyCacheFirst)
            cache.DestroyAll();
        MeshDrawBuffers buffers;
        ASSERT_TRUE(FillDrawBuffers(m_Device, data, step.requested, buffers, false, false));
        EXPECT_EQ(cache.lookups, step.lookups);
        EXPECT_EQ(cache.made, step.made);
        EXPECT_EQ(buffers.m_Declaration, reinterpret_cast<VertexDeclaration*>(uintptr_t(step.answer) * 16));
    }
    // While the device has a cache, the fill goes to that cache directly and bypasses the device's
    // own GetVertexDeclaration. The cache is a local, so it must be detached before it goes out of
    // scope; m_Device outlives it.
    EXPECT_TRUE(m_Device.declared.empty());
    m_Device.UseCache(nullptr);
    // Without a cache of its own the device is asked at each draw.
    MeshDrawBuffers buffers;
    ASSERT_TRUE(FillDrawBuffers(m_Device, data, 0x01, buffers, false, false));
    ASSERT_TRUE(FillDrawBuffers(m_Device, data, 0x01, buffers, false, false));
    EXPECT_EQ(m_Device.declared.size(), 2u);
}

TEST_F(MeshDrawDataTest, AMeshWithoutVerticesOrLayoutFillsNothing)
{
    Mesh* empty = MakeMesh();
    MeshDrawData& data = Build(*empty);
    MeshDrawBuffers buffers;
    // Stale values from an imagined earlier draw. A failed fill must clear them, or a caller that
    // reuses the struct could draw with another mesh's buffers.
    buffers.m_StreamCount = 3;
    buffers.m_IndexBuffer = reinterpret_cast<GfxBuffer*>(1);
    DrawBuffersRange range;
    EXPECT_FALSE(FillDrawBuffersForSubMesh(m_Device, data, 0x01, 0, buffers, range, false));
    EXPECT_EQ(buffers.m_StreamCount, 0);
    EXPECT_EQ(buffers.m_IndexBuffer, nullptr);
    EXPECT_EQ(buffers.m_Declaration, nullptr);

    Mesh* notUploaded = MakeMesh();
    MakeCube(*notUploaded);
    MeshDrawData unuploaded;
    // Built directly, because Build would upload the pending edits first. This mesh has vertices
    // in memory but nothing on the device. The draw data is not in m_Data, so the test releases it
    // itself.
    BuildMeshDrawData(unuploaded, *notUploaded, nullptr, 0, nullptr, nullptr);
    EXPECT_FALSE(FillDrawBuffers(m_Device, unuploaded, 0x01, buffers, false, false));
    ReleaseMeshDrawData(unuploaded);
}

TEST_F(MeshDrawDataTest, SkinnedBuffersReplaceStreamZeroAndAddThePreviousFrame)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    mesh->UpdateDeviceBuffers(m_Device);
    GfxBufferDesc desc;
    // Room for the cube's 24 vertices at its stride of 32 bytes, 768 in all, since the skinned
    // buffer is read with the layout of the stream it replaces.
    desc.m_Size = 24 * 32;
    desc.m_Target = 1;
    SharedVertexBuffer* skinned = SharedVertexBuffer::Create(kMemGeometry, m_Device.CreateBuffer(desc, nullptr, 0));
    SharedVertexBuffer* previous = SharedVertexBuffer::Create(kMemGeometry, m_Device.CreateBuffer(desc, nullptr, 0));
    m_Data.emplace_back();
    MeshDrawData& data = m_Data.back();
    BuildMeshDrawData(data, *mesh, nullptr, 3, skinned, previous);
    // One reference from Create and one taken by the draw data. Once the test drops its own, the
    // draw data alone keeps both buffers alive, and the pointers are still used below on that
    // basis.
    EXPECT_EQ(skinned->m_RefCount.load(), 2);
    skinned->Release();
    previous->Release();
    EXPECT_EQ(data.m_RendererInstanceID, 3);

    // With no default channels the stream counts below come from the mesh and skinning alone.
    GetGpuCapabilities().defaultStreamChannels = 0;
    MeshDrawBuffers buffers;
    ASSERT_TRUE(FillDrawBuffers(m_Device, data, 0x01 | 0x08, buffers, false, false));
    VertexDeclaration* current = buffers.m_Declaration;
    ASSERT_EQ(buffers.m_StreamCount, 1);
    EXPECT_EQ(buffers.m_Streams[0].m_Buffer, skinned->m_Buffer);
    EXPECT_EQ(buffers.m_Streams[0].m_Stride, 32u);

    // The last argument asks for the previous frame's positions, which adds the second stream; the
    // call above passed false and left that buffer unbound.
    ASSERT_TRUE(FillDrawBuffers(m_Device, data, 0x01 | 0x08, buffers, false, true));
    ASSERT_EQ(buffers.m_StreamCount, 2);
    EXPECT_EQ(buffers.m_Streams[1].m_Buffer, previous->m_Buffer);
    EXPECT_EQ(buffers.m_Streams[1].m_Stride, 32u);
    // The previous positions are read as a normal from the stream after the mesh's own.
    EXPECT_NE(buffers.m_Declaration, current);
    ASSERT_NE(g_MeshNormalStreamLayout.layout, nullptr);
    const VertexChannelLayout elements = mesh->GetMeshBuffers().m_VertexLayout->BuildDeclarationElements(0,
        0x01 | 0x02 | 0x08, g_MeshNormalStreamLayout.layout, false);
    EXPECT_EQ(elements.channels[kVertexChannelNormal].stream, 1);
}

TEST_F(MeshDrawDataTest, DrawDataKeepsItsGeometryAcrossEditsAndReleasesIt)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    MeshDrawData& first = Build(*mesh);
    SharedMeshGeometry* firstGeometry = first.m_SharedMeshData->m_Geometry;
    // The mesh holds one reference and the draw data the other. The same goes for the buffers
    // record.
    EXPECT_EQ(firstGeometry->GetRefCount(), 2);
    EXPECT_EQ(first.m_Buffers->GetRefCount(), 2);

    // An edit copies the shared geometry; the draw data still reads the cube it was built from.
    mesh->ResizeVertices(10, 0x01);
    const MeshDrawServices& services = GetMeshesDrawServices();
    EXPECT_EQ(services.m_GetVertexData(*first.m_SharedMeshData)->m_VertexCount, 24u);
    uint32_t count = 0;
    ASSERT_NE(services.m_GetSubMeshes(*first.m_SharedMeshData, count), nullptr);
    EXPECT_EQ(count, 2u);
    MeshDrawData& second = Build(*mesh);
    EXPECT_NE(second.m_SharedMeshData->m_Geometry, firstGeometry);
    EXPECT_EQ(services.m_GetVertexData(*second.m_SharedMeshData)->m_VertexCount, 10u);

    // An edit of an unshared geometry is seen by the next draw data.
    ReleaseMeshDrawData(second);
    mesh->ResizeVertices(12, 0x01);
    MeshDrawData& third = Build(*mesh);
    EXPECT_EQ(services.m_GetVertexData(*third.m_SharedMeshData)->m_VertexCount, 12u);

    EXPECT_EQ(firstGeometry->GetRefCount(), 1) << "the mesh dropped its reference at the edit";
    EXPECT_EQ(first.m_Buffers->GetRefCount(), 1) << "the next upload copied the shared buffers record";
    // The draw data holds the last references: releasing it frees both records.
    ReleaseMeshDrawData(first);
    EXPECT_EQ(first.m_SharedMeshData, nullptr);
    EXPECT_EQ(first.m_Buffers, nullptr);
}

TEST_F(MeshDrawDataTest, TheDeviceLayerReadsNodesThroughTheInstalledServices)
{
    ASSERT_EQ(GetMeshDrawServices(), &GetMeshesDrawServices());
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    const MeshDrawData& data = Build(*mesh);
    const MeshDrawServices& services = *GetMeshDrawServices();

    RenderNode node;
    // The shared mesh data alone is not enough to fill buffers: the service refuses the node until
    // m_DrawData is set as well.
    node.m_Mesh.m_SharedMeshData = data.m_SharedMeshData;
    MeshDrawBuffers buffers;
    EXPECT_FALSE(services.m_GetBuffers(node, 0x01, buffers)) << "a node without draw data";
    node.m_Mesh.m_DrawData = &data;
    ASSERT_TRUE(services.m_GetBuffers(node, 0x01 | 0x02, buffers));
    EXPECT_EQ(buffers.m_IndexBuffer, mesh->GetMeshBuffers().m_IndexBuffer);
    // The cube's channel mask 0x0B has bits 0, 1 and 3, so the requested 0x03 comes entirely from
    // its single stream and no default stream is added.
    EXPECT_EQ(buffers.m_StreamCount, 1);

    uint32_t count = 0;
    const MeshSubMeshInfo* subMeshes = services.m_GetSubMeshes(*data.m_SharedMeshData, count);
    ASSERT_EQ(count, 2u);
    // The cube's 36 indices are split evenly, so the second sub-mesh starts at 18 * 2 = 36 bytes.
    // All 36 take 72 bytes, the size checked further down.
    EXPECT_EQ(subMeshes[1].m_FirstIndexByte, 36u);
    EXPECT_EQ(subMeshes[1].m_IndexCount, 18u);
    EXPECT_EQ(subMeshes[1].m_FirstVertex, 12u);
    const MeshVertexDataInfo& vertices = *services.m_GetVertexData(*data.m_SharedMeshData);
    EXPECT_EQ(vertices.m_VertexCount, 24u);
    EXPECT_EQ(vertices.m_StreamStrides[0], 32u);
    EXPECT_EQ(vertices.m_ChannelMask, 0x0Bu);
    // The view points at the geometry's own vertex memory and is no copy, so it is valid only
    // while a reference to that geometry is held.
    EXPECT_EQ(vertices.m_Data, mesh->GetGeometry().m_VertexData.GetDataPtr());
    size_t indexBytes = 0;
    EXPECT_NE(services.m_GetIndexData(*data.m_SharedMeshData, indexBytes), nullptr);
    EXPECT_EQ(indexBytes, 72u);

    SharedMeshGeometry& geometry = *data.m_SharedMeshData->m_Geometry;
    // Retaining through the services counts on the geometry itself, so each m_Retain must be
    // matched by one m_Release or the geometry is never freed.
    const int32_t held = geometry.GetRefCount();
    services.m_Retain(*data.m_SharedMeshData);
    EXPECT_EQ(geometry.GetRefCount(), held + 1);
    services.m_Release(*data.m_SharedMeshData);
    EXPECT_EQ(geometry.GetRefCount(), held);
}

namespace
{
// Keeps the geometry references an upload hands over, as a threaded device does until its worker
// has run the commands that read them.
class DeferredReleaseDevice : public NullGfxDevice
{
public:
    // Leaves out the base class call, so the reference is not dropped until the test does it.
    void ReleaseSharedMeshData(SharedMeshData* data) override { held.push_back(data); }
    std::vector<SharedMeshData*> held;
};
} // namespace

TEST_F(MeshDrawDataTest, AnUploadHandsItsGeometryReferenceToTheDevice)
{
    DeferredReleaseDevice device;
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    mesh->UpdateDeviceBuffers(device);
    ASSERT_EQ(device.held.size(), 1u);
    EXPECT_EQ(device.held[0], &mesh->GetGeometry().m_DeviceView);
    EXPECT_EQ(mesh->GetGeometry().GetRefCount(), 2) << "the device still holds the geometry it read";
    // The qualified name skips the override, which would only queue the data again, and runs the
    // base release that drops the reference.
    device.GfxDevice::ReleaseSharedMeshData(device.held[0]);
    EXPECT_EQ(mesh->GetGeometry().GetRefCount(), 1);
    // The buffers were created by this local device, so they are returned to it before it is
    // destroyed, not left for TearDown, which passes m_Device.
    mesh->ReleaseDeviceBuffers(device);
}
