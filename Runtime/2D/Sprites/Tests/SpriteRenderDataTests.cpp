// A sprite's render data: the quad, vertices and indices it writes, copy on write across copies,
// the dirty flags that drive its preparation, texture coordinates from its texture, and device
// buffers that are made afresh on every upload and freed only by their last holder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/Tests/SpriteTestFixture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
// The device's trace is asked for calls by these numbers, so each one has to equal the slot under
// which the test device records that call.
constexpr int32_t kSlotCreateBuffer = 67;
constexpr int32_t kSlotUpdateBuffer = 68;
constexpr int32_t kSlotDeleteBuffer = 71;
constexpr int32_t kSlotSetBufferName = 184;

// One vertex's value of a channel, read through the channel's stride.
template<class T>
T ChannelValue(const SpriteRenderData& data, int channel, int vertex)
{
    // GetGeometry hands out the shared record itself, even from a const object, so the helpers
    // read exactly what every other holder of that geometry sees.
    VertexData& vertices = data.GetGeometry().m_VertexData;
    T value;
    // The channel pointer addresses vertex 0's value and the stride steps over the other
    // interleaved channels: with 20-byte vertices, vertex 3 lies 60 bytes further on. Copying
    // bytes avoids any alignment demand on the raw vertex data.
    std::memcpy(&value, vertices.GetChannelDataPtr(channel) + size_t(vertex) * vertices.GetChannelStride(channel), sizeof(T));
    return value;
}

Vector3f Position(const SpriteRenderData& data, int vertex) { return ChannelValue<Vector3f>(data, kVertexChannelVertex, vertex); }
Vector2f UV(const SpriteRenderData& data, int vertex) { return ChannelValue<Vector2f>(data, kVertexChannelTexCoord0, vertex); }

uint16_t Index(const SpriteRenderData& data, int i)
{
    uint16_t value;
    // The index buffer is an array of bytes holding 16-bit indices, so index i starts at byte 2 *
    // i.
    std::memcpy(&value, data.GetGeometry().m_IndexBuffer.data() + size_t(i) * 2, 2);
    return value;
}

class SpriteRenderDataTest : public SpriteTest
{
};
} // namespace

// Both flags start set because a new record has neither texture coordinates nor device buffers.
// The buffer set exists from the start, empty and with the record as its single holder.
TEST_F(SpriteRenderDataTest, AFreshRecordHasEmptyGeometryAndBothFlagsSet)
{
    SpriteRenderData data;
    EXPECT_TRUE(data.m_UVDirty);
    EXPECT_TRUE(data.m_BuffersDirty);
    EXPECT_EQ(data.m_AtlasRectOffset.x, -1.0f);
    EXPECT_EQ(data.m_UVTransform.x, 1.0f);
    EXPECT_EQ(data.m_DownscaleMultiplier, 1.0f);
    EXPECT_TRUE(data.GetGeometry().m_SubMeshes.empty());
    EXPECT_EQ(data.GetGeometry().m_VertexData.GetVertexCount(), 0u);
    EXPECT_EQ(data.GetBuffers().GetRefCount(), 1);
}

TEST_F(SpriteRenderDataTest, TheQuadIsPlacedAroundThePivotWithOneSubMesh)
{
    SpriteRenderData data;
    // Cleared by hand, since a fresh record already has both set and the last two expectations
    // would otherwise prove nothing about GenerateQuad.
    data.m_UVDirty = data.m_BuffersDirty = false;
    data.GenerateQuad(Rectf(3.0f, 7.0f, 100.0f, 50.0f), Vector2f(10.0f, 0.0f), 100.0f);
    // The transform maps a position back to texture pixels as scale and offset per axis. The
    // offset is half the size plus the pivot offset plus the rectangle's origin: 50 + 10 + 3 = 63
    // in x, 25 + 0 + 7 = 32 in y.
    EXPECT_EQ(data.m_UVTransform.x, 100.0f);
    EXPECT_EQ(data.m_UVTransform.y, 63.0f);
    EXPECT_EQ(data.m_UVTransform.z, 100.0f);
    EXPECT_EQ(data.m_UVTransform.w, 32.0f);
    const Vector3f v0 = Position(data, 0);
    const Vector3f v3 = Position(data, 3);
    // Vertex 0 is the top left corner and vertex 3 the bottom right. In pixels from the pivot, x
    // runs from -50 - 10 = -60 to 50 - 10 = 40, and at 100 pixels per unit that gives -0.6 and
    // 0.4. The rectangle's origin (3, 7) does not move the vertices; it enters the transform only.
    EXPECT_FLOAT_EQ(v0.x, -0.6f);
    EXPECT_FLOAT_EQ(v0.y, 0.25f);
    EXPECT_FLOAT_EQ(v3.x, 0.4f);
    EXPECT_FLOAT_EQ(v3.y, -0.25f);
    // Two triangles that share the diagonal between vertices 1 and 2.
    const uint16_t expected[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Index(data, i), expected[i]);
    ASSERT_EQ(data.GetGeometry().m_SubMeshes.size(), 1u);
    const SubMesh& quad = data.GetGeometry().m_SubMeshes[0];
    EXPECT_EQ(quad.indexCount, 6u);
    EXPECT_EQ(quad.vertexCount, 4u);
    EXPECT_EQ(quad.topology, kPrimitiveTriangles);
    // Bits 0 and 3: position and texture coordinate 0 are the only channels the quad stores.
    EXPECT_EQ(data.GetGeometry().m_VertexData.GetChannelMask(), 0x09u);
    EXPECT_TRUE(data.m_UVDirty);
    EXPECT_TRUE(data.m_BuffersDirty);
}

TEST_F(SpriteRenderDataTest, EveryOperationSetsTheFlagsOfTheTable)
{
    // UpdateUVs clears its flag only when the texture resolves, so that row needs a real texture
    // behind the ID.
    Texture2D* texture = MakeTexture(64, 32);
    SpriteRenderData source;
    // GenerateQuad leaves the source's UV flag set, yet the CopyGeometryFrom row expects it clear
    // afterwards: that operation sets the flags itself and does not take them from the source,
    // unlike the copy constructor checked at the end.
    source.GenerateQuad(Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(), 100.0f);
    struct Row
    {
        const char* operation;
        // A plain function pointer, so only lambdas without captures convert to it; the record and
        // the copy source therefore come in as arguments.
        void (*run)(SpriteRenderData& data, const SpriteRenderData& source);
        // -1 unchanged, else the value afterwards.
        int uvDirty;
        int buffersDirty;
    };
    const Vector2f points[3] = {{0, 0}, {64, 0}, {0, 32}};
    static const Vector2f* s_Points = points;
    // SetIndices and UpdateGPUBuffers leave texture coordinates alone, hence -1 for the UV flag.
    // UpdateUVs changes vertex data, so it clears one flag and raises the other. The
    // UpdateGPUBuffers row raises the buffer flag first, so both passes see it go from set to
    // clear.
    const Row rows[] = {
        {"SetVertices", [](SpriteRenderData& d, const SpriteRenderData&) { d.SetVertices(s_Points, 3, 100.0f, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f)); }, 1, 1},
        {"SetIndices", [](SpriteRenderData& d, const SpriteRenderData&) { const uint16_t i[3] = {0, 1, 2}; d.SetIndices(i, 3); }, -1, 1},
        {"GenerateQuad", [](SpriteRenderData& d, const SpriteRenderData&) { d.GenerateQuad(Rectf(0, 0, 8, 8), Vector2f(), 100.0f); }, 1, 1},
        {"CopyGeometryFrom", [](SpriteRenderData& d, const SpriteRenderData& s) { d.CopyGeometryFrom(s); }, 0, 1},
        {"UpdateUVs", [](SpriteRenderData& d, const SpriteRenderData&) { d.UpdateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0, 0, 64, 32)); }, 0, 1},
        {"UpdateGPUBuffers", [](SpriteRenderData& d, const SpriteRenderData&) { d.m_BuffersDirty = true; d.UpdateGPUBuffers(); }, -1, 0},
        {"ReleaseGPUBuffers", [](SpriteRenderData& d, const SpriteRenderData&) { d.ReleaseGPUBuffers(); }, 1, 1},
    };
    // Each operation runs from both starting values, because one pass alone could not tell a flag
    // that is left unchanged from one that is set to that same value.
    for (const Row& row : rows)
        for (bool before : {false, true})
        {
            SCOPED_TRACE(testing::Message() << row.operation << " with the flags " << before << " before");
            SpriteRenderData data;
            data.m_Texture = texture->GetInstanceID();
            data.GenerateQuad(Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(), 100.0f);
            // This has to follow GenerateQuad, which raises both flags and would spoil the pass
            // that starts from false.
            data.m_UVDirty = data.m_BuffersDirty = before;
            row.run(data, source);
            EXPECT_EQ(data.m_UVDirty, row.uvDirty < 0 ? before : row.uvDirty == 1);
            EXPECT_EQ(data.m_BuffersDirty, row.buffersDirty < 0 ? before : row.buffersDirty == 1);
        }
    // The two flags differ on purpose: a copy that fell back to the fresh state, with both set,
    // would fail on the UV flag.
    SpriteRenderData flagged;
    flagged.m_UVDirty = false;
    flagged.m_BuffersDirty = true;
    const SpriteRenderData copy(flagged);
    EXPECT_FALSE(copy.m_UVDirty) << "a copy takes the source's flags";
    EXPECT_TRUE(copy.m_BuffersDirty);
}

TEST_F(SpriteRenderDataTest, WritingACopyLeavesTheSourceGeometryAlone)
{
    SpriteRenderData original;
    original.GenerateQuad(Rectf(0.0f, 0.0f, 100.0f, 50.0f), Vector2f(), 100.0f);
    // Copying shares the geometry and only adds a reference; the vertices are duplicated or
    // replaced when one side writes.
    SpriteRenderData copy(original);
    EXPECT_EQ(&copy.GetGeometry(), &original.GetGeometry());
    EXPECT_EQ(original.GetGeometry().GetRefCount(), 2);

    const Vector2f points[3] = {{0, 0}, {100, 0}, {0, 50}};
    // The write finds a second holder, so the copy moves to a geometry of its own before changing
    // anything. With the pivot at the lower left corner, point (100, 0) lands at x = 100 / 100 =
    // 1.
    copy.SetVertices(points, 3, 100.0f, Rectf(0, 0, 100, 50), Vector2f(0.0f, 0.0f));
    EXPECT_NE(&copy.GetGeometry(), &original.GetGeometry());
    EXPECT_EQ(original.GetGeometry().m_VertexData.GetVertexCount(), 4u);
    EXPECT_FLOAT_EQ(Position(original, 0).x, -0.5f);
    EXPECT_EQ(copy.GetGeometry().m_VertexData.GetVertexCount(), 3u);
    EXPECT_FLOAT_EQ(Position(copy, 1).x, 1.0f);
    EXPECT_EQ(copy.GetGeometry().m_SubMeshes[0].vertexCount, 3u);

    SpriteRenderData assigned;
    assigned = original;
    const SpriteRenderData& self = assigned;
    assigned = self;  // nothing changes
    EXPECT_EQ(&assigned.GetGeometry(), &original.GetGeometry());
    // The two holders are original and assigned. The count shows that copy gave up its reference
    // when it detached, and that the self-assignment neither added nor dropped one.
    EXPECT_EQ(original.GetGeometry().GetRefCount(), 2);
}

TEST_F(SpriteRenderDataTest, IndicesWithoutASubMeshChangeNoSubMesh)
{
    SpriteRenderData data;
    const uint16_t indices[3] = {2, 1, 0};
    // A fresh record has no sub-mesh whose index count could follow. The indices are still stored,
    // three of them in 6 bytes, and no sub-mesh is created for them.
    data.SetIndices(indices, 3);
    EXPECT_TRUE(data.GetGeometry().m_SubMeshes.empty());
    EXPECT_EQ(data.GetGeometry().m_IndexBuffer.size(), 6u);
    EXPECT_EQ(Index(data, 0), 2);
}

TEST_F(SpriteRenderDataTest, TextureCoordinatesNeedATextureThatResolves)
{
    SpriteRenderData data;
    data.GenerateQuad(Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(), 100.0f);
    // No texture at all, and an ID that belongs to no object. Both must leave the UV flag set, so
    // the coordinates are still due once a texture resolves, and must leave the coordinates at the
    // zeros the quad was made with.
    for (int32_t textureID : {0, 987654})
    {
        SCOPED_TRACE(textureID);
        data.m_Texture = textureID;
        data.UpdateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0.0f, 0.0f, 64.0f, 32.0f));
        EXPECT_TRUE(data.m_UVDirty);
        EXPECT_EQ(UV(data, 3).x, 0.0f);
    }
    data.m_Texture = MakeTexture(64, 32)->GetInstanceID();
    data.m_TextureRect = Rectf(0.0f, 0.0f, 64.0f, 32.0f);
    data.UpdateUVs(false, Vector2f(0.5f, 0.5f), Rectf(0.0f, 0.0f, 64.0f, 32.0f));
    EXPECT_FALSE(data.m_UVDirty);
    // Vertex 0 sits at (-0.32, 0.16), which is pixel (0, 32) of the 64 x 32 texture and so
    // coordinate (0, 1). Vertex 3 is pixel (64, 0), coordinate (1, 0).
    EXPECT_FLOAT_EQ(UV(data, 0).x, 0.0f);
    EXPECT_FLOAT_EQ(UV(data, 0).y, 1.0f);
    EXPECT_FLOAT_EQ(UV(data, 3).x, 1.0f);
    EXPECT_FLOAT_EQ(UV(data, 3).y, 0.0f);
}

TEST_F(SpriteRenderDataTest, AnUploadMakesFreshNamedBuffersSizedFromTheGeometry)
{
    struct Row
    {
        size_t indexBytes;
        // 0 for no index buffer.
        uint32_t uploadedIndexBytes;
    };
    // An odd byte count is rounded down to whole 16-bit indices: 13 bytes upload 12, and a single
    // byte uploads nothing, so no index buffer is made.
    const Row rows[] = {{12, 12}, {13, 12}, {1, 0}, {0, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.indexBytes);
        // The previous row's record was destroyed at the end of its iteration, so its deletions
        // are already in the trace and are wiped here. Every count below belongs to this row
        // alone.
        m_Device.GetTrace().Clear();
        SpriteRenderData data;
        data.GenerateQuad(Rectf(0.0f, 0.0f, 10.0f, 10.0f), Vector2f(), 100.0f);
        // Resizes the bytes behind the record's back. The upload still runs because GenerateQuad
        // left the buffer flag set.
        data.GetGeometry().m_IndexBuffer.resize_initialized(row.indexBytes);
        data.UpdateGPUBuffers();
        const MeshBuffers& buffers = data.GetBuffers();
        ASSERT_NE(buffers.m_Streams[0].buffer, nullptr);
        // Three floats of position and two of texture coordinate make 20 bytes, and four vertices
        // make 80.
        EXPECT_EQ(buffers.m_Streams[0].stride, 20u);
        EXPECT_EQ(buffers.m_Streams[0].buffer->m_Desc.m_Size, 80u);
        EXPECT_EQ(buffers.m_Streams[0].buffer->m_Desc.m_Target, 1u);
        EXPECT_EQ(buffers.m_Streams[1].buffer, nullptr);
        EXPECT_NE(buffers.m_VertexLayout, nullptr);
        if (row.uploadedIndexBytes == 0)
        {
            EXPECT_EQ(buffers.m_IndexBuffer, nullptr);
        }
        else
        {
            ASSERT_NE(buffers.m_IndexBuffer, nullptr);
            EXPECT_EQ(buffers.m_IndexBuffer->m_Desc.m_Size, row.uploadedIndexBytes);
            EXPECT_EQ(buffers.m_IndexBuffer->m_Desc.m_Target, 2u);
        }
        // Names arrive in upload order, the vertex buffer's first, which is what lets the checks
        // below index them.
        std::vector<std::string> names = m_Device.GetTrace().ArgumentsOf(kSlotSetBufferName);
        ASSERT_EQ(names.size(), row.uploadedIndexBytes == 0 ? 1u : 2u);
        EXPECT_NE(names[0].find("\"Sprite-Mesh-VB\""), std::string::npos) << names[0];
        if (names.size() == 2)
        {
            EXPECT_NE(names[1].find("\"Sprite-Mesh-IB\""), std::string::npos) << names[1];
        }

        // A second upload replaces every buffer: the first ones are deleted, none refilled.
        data.m_BuffersDirty = true;
        data.UpdateGPUBuffers();
        // The trace covers both uploads. With an index buffer that is two creations per upload, 4
        // in all, and 2 deletions; without one it is 2 and 1.
        EXPECT_EQ(m_Device.GetTrace().CountCalls(kSlotDeleteBuffer), row.uploadedIndexBytes == 0 ? 1 : 2);
        EXPECT_EQ(m_Device.GetTrace().CountCalls(kSlotCreateBuffer), row.uploadedIndexBytes == 0 ? 2 : 4);
    }
}

TEST_F(SpriteRenderDataTest, AnUploadOfASharedSetLeavesTheOtherHoldersBuffersAlone)
{
    SpriteRenderData original;
    original.GenerateQuad(Rectf(0.0f, 0.0f, 10.0f, 10.0f), Vector2f(), 100.0f);
    original.UpdateGPUBuffers();
    SpriteRenderData copy(original);
    MeshBuffers* shared = &original.GetBuffers();
    GfxBuffer* sharedVertices = shared->m_Streams[0].buffer;
    copy.m_BuffersDirty = true;
    // The set is shared with original, so the upload goes into a new set and the copy drops its
    // reference to the old one. Had it replaced buffers in place, original would be left drawing
    // the copy's data.
    copy.UpdateGPUBuffers();
    EXPECT_NE(&copy.GetBuffers(), shared);
    EXPECT_EQ(&original.GetBuffers(), shared);
    EXPECT_EQ(shared->m_Streams[0].buffer, sharedVertices);
    EXPECT_EQ(shared->GetRefCount(), 1);
    // Two sets, each with one vertex and one index buffer.
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 4);
}

TEST_F(SpriteRenderDataTest, DestroyingTheOwnerOfAHeldSetLeavesItsBuffersToTheLastHolder)
{
    MeshBuffers* held = nullptr;
    {
        SpriteRenderData data;
        data.GenerateQuad(Rectf(0.0f, 0.0f, 10.0f, 10.0f), Vector2f(), 100.0f);
        data.UpdateGPUBuffers();
        // GetBuffers returns a reference without counting a holder, so the AddRef has to come
        // before the block ends; otherwise the set would go away with the record.
        held = &data.GetBuffers();
        held->AddRef();  // a pending render node
    }
    EXPECT_NE(held->m_Streams[0].buffer, nullptr) << "the node still draws from its buffers";
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 2);
    held->Release();
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 0) << "the last holder frees the detached set's buffers";
}

TEST_F(SpriteRenderDataTest, ReleasingBuffersOfASharedSetDetachesIt)
{
    SpriteRenderData data;
    data.GenerateQuad(Rectf(0.0f, 0.0f, 10.0f, 10.0f), Vector2f(), 100.0f);
    data.UpdateGPUBuffers();
    MeshBuffers* held = &data.GetBuffers();
    held->AddRef();
    // Another holder still draws from this set, so the record switches to a fresh, empty one and
    // leaves the old buffers in place.
    data.ReleaseGPUBuffers();
    EXPECT_NE(&data.GetBuffers(), held);
    EXPECT_EQ(data.GetBuffers().m_IndexBuffer, nullptr);
    EXPECT_NE(held->m_IndexBuffer, nullptr);
    held->Release();
    // The record's set is empty by now, and releasing it again must be harmless. The count of zero
    // also shows that the holder's Release above freed the detached buffers.
    data.ReleaseGPUBuffers();
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 0);
}

TEST_F(SpriteRenderDataTest, MeshBufferSetsKeepAnUpdatableIndexBufferOfTheSameDescription)
{
    MeshBuffers* buffers = MeshBuffers::Create(kMemVertexData);
    const uint16_t indices[4] = {0, 1, 2, 3};
    GfxBufferDesc desc;
    desc.m_Size = 8;
    desc.m_Target = 2;
    struct Row
    {
        uint32_t mode;
        uint32_t size;
        bool kept;
    };
    // The buffer is refilled in place only when its mode is 1 or 2 and its description matches.
    // Mode 0 replaces it even at the same size, and a change from 8 to 6 bytes replaces it in a
    // mode that could be updated.
    const Row rows[] = {{1, 8, true}, {2, 8, true}, {0, 8, false}, {1, 6, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << ", size " << row.size);
        desc.m_Mode = row.mode;
        desc.m_Size = 8;
        // Brings the set to this row's mode at 8 bytes, whatever the row before left. The trace is
        // cleared afterwards, so only the second call is judged.
        buffers->UpdateIndexBuffer(m_Device, desc, indices, 0);
        m_Device.GetTrace().Clear();
        desc.m_Size = row.size;
        buffers->UpdateIndexBuffer(m_Device, desc, indices, 0);
        EXPECT_EQ(m_Device.GetTrace().CountCalls(kSlotUpdateBuffer), row.kept ? 1 : 0);
        EXPECT_EQ(m_Device.GetTrace().CountCalls(kSlotDeleteBuffer), row.kept ? 0 : 1);
        EXPECT_EQ(buffers->m_IndexBuffer->m_Desc.m_Size, row.size);
    }
    buffers->ReleaseBuffers(m_Device);
    buffers->ReleaseBuffers(m_Device);  // nothing left: a no-op
    EXPECT_EQ(buffers->m_IndexBuffer, nullptr);
    buffers->Release();
}

TEST_F(SpriteRenderDataTest, TheDrawDescriptionAddsOneDefaultBufferPerMissingKind)
{
    SpriteRenderData data;
    data.GenerateQuad(Rectf(0.0f, 0.0f, 10.0f, 10.0f), Vector2f(), 100.0f);
    MeshDrawBuffers out;
    DrawBuffersRange range;
    EXPECT_FALSE(GetSpriteDrawBuffers(m_Device, data.GetGeometry(), data.GetBuffers(), 0x09, false, out, range))
        << "nothing uploaded yet: no declaration";
    data.UpdateGPUBuffers();
    // The OpenGL device's defaults: colour, normal and tangent.
    GetGpuCapabilities().defaultStreamChannels = 134;
    struct Row
    {
        uint32_t needed;
        bool floatNormals;
        // The default streams' strides after the sprite's own stream, in the declaration's order.
        std::vector<uint32_t> defaultStrides;
    };
    // A default stream is added only for a needed channel that the sprite lacks and that the mask
    // 134 (bits 1, 2 and 7) lists. 0x83 needs bits 1 and 7, which share one stream; 0x49 needs bit
    // 6, which is not in the mask. The 28 bytes are three floats of normal and four of tangent.
    const Row rows[] = {
        {0x09, false, {}},          // position and texture coordinate 0: the sprite's own stream
        {0x83, false, {8}},         // normals and tangents: one packed buffer
        {0x83, true, {28}},         // ... or one buffer of float normals and tangents
        {0x1D, false, {8}},         // colour (texture coordinate 1 repeats the last one present)
        {0x49, false, {}},          // texture coordinate 3 alone: no default
        {0x8F, true, {28, 8}},      // both kinds, the normal's first as the declaration numbers them
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.needed << (row.floatNormals ? " float normals" : ""));
        ASSERT_TRUE(
            GetSpriteDrawBuffers(m_Device, data.GetGeometry(), data.GetBuffers(), row.needed, row.floatNormals, out, range));
        EXPECT_EQ(out.m_IndexBuffer, data.GetBuffers().m_IndexBuffer);
        ASSERT_EQ(out.m_StreamCount, int(1 + row.defaultStrides.size()));
        EXPECT_EQ(out.m_Streams[0].m_Buffer, data.GetBuffers().m_Streams[0].buffer);
        for (size_t i = 0; i < row.defaultStrides.size(); ++i)
            EXPECT_EQ(out.m_Streams[1 + i].m_Stride, row.defaultStrides[i]);
    }
    // The range still holds the last row's result. It comes from the sub-mesh, which no row
    // changes.
    EXPECT_EQ(range.m_Topology, kPrimitiveTriangles);
    EXPECT_EQ(range.m_IndexCount, 6);
    EXPECT_EQ(range.m_VertexCount, 4);
    EXPECT_EQ(range.m_BaseVertex, 0);

    // Quads draw from their triangle copy.
    SubMesh& subMesh = data.GetGeometry().m_SubMeshes[0];
    // The sub-mesh keeps its own index count of 6, so a range of 3 indices from byte 2 can only
    // come from the triangle fields. The range is read from the geometry at the call, so no new
    // upload is needed.
    subMesh.topology = kPrimitiveQuads;
    subMesh.trianglesFirstByte = 2;
    subMesh.trianglesIndexCount = 3;
    ASSERT_TRUE(GetSpriteDrawBuffers(m_Device, data.GetGeometry(), data.GetBuffers(), 0x09, false, out, range));
    EXPECT_EQ(range.m_Topology, kPrimitiveTriangles);
    EXPECT_EQ(range.m_FirstIndexByte, 2);
    EXPECT_EQ(range.m_IndexCount, 3);

    // Vertices without an index buffer draw nothing.
    data.GetGeometry().m_IndexBuffer.resize_initialized(1);
    // Raised by hand because writing to the index array directly sets no flag. One byte holds no
    // whole index, so this upload leaves the set without an index buffer.
    data.m_BuffersDirty = true;
    data.UpdateGPUBuffers();
    EXPECT_FALSE(GetSpriteDrawBuffers(m_Device, data.GetGeometry(), data.GetBuffers(), 0x09, false, out, range));
    // The rows called for three different default buffers: packed normals and tangents, float
    // normals and tangents, and colour. They belong to the device and not to the sprite, so they
    // stay alive after the record is gone.
    m_DeviceOwnedBuffers = 3;
}
