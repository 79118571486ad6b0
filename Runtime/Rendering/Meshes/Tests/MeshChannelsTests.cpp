// The mesh's channel readers, its colours in the device's order, the formats the device cannot read
// re-laid before an upload, the per-bone bounds and the skin and stream buffers skinning reads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Red and blue differ in every row, so exchanging them always changes the bytes and a missed or
// doubled exchange cannot go unnoticed.
const uint8_t kColours[3][4] = {{10, 20, 30, 40}, {200, 100, 50, 255}, {0, 255, 128, 1}};

// The device keeps its buffers in a ring whose head is not a buffer itself. The walk starts after
// the head and stops on returning to it, so a list without buffers counts as 0.
int LiveBuffers(const GfxDevice& device)
{
    int count = 0;
    const GfxBufferListNode& list = device.GetBufferList();
    for (const GfxBufferListNode* node = list.m_Next; node != nullptr && node != &list; node = node->m_Next)
        ++count;
    return count;
}

// Restores the capabilities a test changes.
class MeshChannels : public MeshTestBase
{
protected:
    void SetUp() override
    {
        MeshTestBase::SetUp();
        m_Saved = GetGpuCapabilities();
    }
    // Only the listed capabilities are restored, although the whole structure was saved. A test
    // that changes another field has to add it here, or the change leaks into the tests that
    // follow.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            static_cast<Mesh*>(object)->ReleaseDeviceBuffers(m_Device);
        GpuCapabilities& caps = GetGpuCapabilities();
        caps.swapRedBlueInColors = m_Saved.swapRedBlueInColors;
        caps.shaderCaps = m_Saved.shaderCaps;
        caps.hasComputeSkinning = m_Saved.hasComputeSkinning;
        std::memcpy(caps.vertexFormatDimensionMasks, m_Saved.vertexFormatDimensionMasks, sizeof(caps.vertexFormatDimensionMasks));
        MeshTestBase::TearDown();
    }

    // Three vertices: positions (v, 2v, 3v), byte colours kColours, uv0 (v, -v).
    Mesh* MakeColouredMesh()
    {
        Mesh* mesh = MakeMesh();
        // The mask selects channels 0, 2 and 3: positions, colours and the first UV set. Each
        // value is then written at its channel's own stride, since channels may share a stream.
        mesh->ResizeVertices(3, 0x01 | 0x04 | 0x08);
        VertexData& data = mesh->GetGeometry().m_VertexData;
        for (uint32_t v = 0; v < 3; ++v)
        {
            const float position[3] = {float(v), float(2 * v), float(3 * v)};
            const float uv[2] = {float(v), -float(v)};
            std::memcpy(data.GetChannelDataPtr(0) + v * data.GetChannelStride(0), position, 12);
            std::memcpy(data.GetChannelDataPtr(2) + v * data.GetChannelStride(2), kColours[v], 4);
            std::memcpy(data.GetChannelDataPtr(3) + v * data.GetChannelStride(3), uv, 8);
        }
        return mesh;
    }

    // Returns the bytes as they lie in memory, in whatever order the device asked for. The
    // iterator has no data for float colours, so this may be called only while the mesh holds byte
    // colours.
    static std::vector<uint8_t> StoredColourBytes(Mesh& mesh)
    {
        std::vector<uint8_t> bytes;
        const MeshChannelIterator colours = mesh.GetColor32Iterator();
        for (uint32_t v = 0; v < mesh.GetVertexCount(); ++v)
            bytes.insert(bytes.end(), colours.data + v * colours.stride, colours.data + v * colours.stride + 4);
        return bytes;
    }
    // Goes through the mesh's reader, which undoes any device order, so its result should equal
    // Expected(false) whatever StoredColourBytes shows.
    static std::vector<uint8_t> Colours32(const Mesh& mesh)
    {
        std::vector<ColorRGBA32> colours(mesh.GetVertexCount());
        mesh.GetColors32(colours.data());
        std::vector<uint8_t> bytes;
        for (const ColorRGBA32& c : colours)
            bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
        return bytes;
    }
    // The first colour gives 10, 20, 30, 40 in plain order and 30, 20, 10, 40 when swapped. Green
    // and alpha keep their places.
    static std::vector<uint8_t> Expected(bool swapped)
    {
        std::vector<uint8_t> bytes;
        for (const auto& c : kColours)
            bytes.insert(bytes.end(), {swapped ? c[2] : c[0], c[1], swapped ? c[0] : c[2], c[3]});
        return bytes;
    }

    NullGfxDevice m_Device;
    GpuCapabilities m_Saved;
};
}

// The stored bytes follow the device while both colour readers keep returning r, g, b, a. The
// order is applied by state, not by toggling, so repeating the request must not swap the bytes
// back.
TEST_F(MeshChannels, ReadersConvertAndUndoTheDeviceColourOrder)
{
    Mesh* mesh = MakeColouredMesh();
    GetGpuCapabilities().swapRedBlueInColors = true;
    mesh->SetColorOrderForDevice(true);
    EXPECT_NE(mesh->GetFlags() & kMeshColorsSwizzled, 0);
    EXPECT_EQ(StoredColourBytes(*mesh), Expected(true));
    EXPECT_EQ(Colours32(*mesh), Expected(false));
    std::vector<float> floats(12);
    mesh->GetColors(floats.data());
    EXPECT_FLOAT_EQ(floats[0], 10.0f / 255.0f);
    // Element 6 is the blue of vertex 1 (4 + 2), which is 50. Had the reader ignored the swap, the
    // red value of 200 would appear here.
    EXPECT_FLOAT_EQ(floats[6], 50.0f / 255.0f);
    // Asking again changes nothing; a device of the plain order gets the bytes back.
    mesh->SetColorOrderForDevice(true);
    EXPECT_EQ(StoredColourBytes(*mesh), Expected(true));
    GetGpuCapabilities().swapRedBlueInColors = false;
    mesh->SetColorOrderForDevice(true);
    EXPECT_EQ(StoredColourBytes(*mesh), Expected(false));
    EXPECT_EQ(mesh->GetFlags() & kMeshColorsSwizzled, 0);

    std::vector<Vector3f> positions(3);
    mesh->GetVertices(positions.data());
    EXPECT_EQ(positions[2], Vector3f(2, 4, 6));
    // The filler of -9 shows that the reader writes the third component too: the stored UVs have
    // two, and the missing one becomes 0 instead of keeping the old value.
    std::vector<float> uvs(9, -9.0f);
    mesh->GetUVs(0, uvs.data(), 3);
    EXPECT_EQ(uvs, (std::vector<float>{0, -0.0f, 0, 1, -1, 0, 2, -2, 0}));

    Mesh* empty = MakeMesh();
    // The iterator tells two cases apart by stride: 1 for a mesh without colours, and 0 with no
    // data for colours that are not stored as bytes.
    EXPECT_EQ(empty->GetColor32Iterator().stride, 1u);
    // Colours turn into four floats during this resize and keep their values, so a red of 200
    // becomes 200/255 and still reads back as 200.
    mesh->ResizeVertices(3, 0x05, 0x04, {{{0, 3}, {}, {kVertexFormatFloat, 4}}}, (const uint32_t[4]) {0xFF, 0, 0, 0});
    const MeshChannelIterator floatColours = mesh->GetColor32Iterator();
    EXPECT_EQ(floatColours.data, nullptr);
    EXPECT_EQ(floatColours.stride, 0u);
    // Float colours convert into bytes when read as 32-bit colours.
    EXPECT_EQ(Colours32(*mesh), Expected(false));
}

// An upload checks each channel's format against the device's table and converts what the device
// cannot read into floats inside the mesh itself. The CPU copy therefore changes its layout too,
// and offsets taken earlier are no longer valid.
TEST_F(MeshChannels, UploadRelaysFormatsTheDeviceCannotReadAsFloats)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    // A mask has one bit per dimension, so 15 accepts one to four components and 0 accepts none.
    // Every format starts as readable, and then the two under test are switched off.
    for (uint32_t& mask : caps.vertexFormatDimensionMasks)
        mask = 15;
    caps.vertexFormatDimensionMasks[kVertexFormatFloat16] = 0;
    caps.vertexFormatDimensionMasks[kVertexFormatSNorm8] = 0;
    caps.swapRedBlueInColors = true;

    Mesh* mesh = MakeMesh();
    const VertexChannelFormats formats = {{{kVertexFormatFloat, 3}, {kVertexFormatSNorm8, 4}, {kVertexFormatColor, 4},
        {kVertexFormatFloat16, 2}}};
    const uint32_t streams[4] = {0xFF, 0, 0, 0};
    mesh->ResizeVertices(2, 0x0F, 0x0F, formats, streams);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    const int8_t normal[4] = {0, 127, -127, 5};
    const uint16_t uv[2] = {0x3C00, 0xC000};  // 1, -2
    std::memcpy(data.GetChannelDataPtr(1), normal, 4);
    std::memcpy(data.GetChannelDataPtr(2), kColours[1], 4);
    std::memcpy(data.GetChannelDataPtr(3), uv, 4);

    mesh->UploadMeshData(m_Device, false);
    // Refers to the mesh's live vertex data, so the same name also shows the layout after the
    // second upload below.
    const VertexData& after = mesh->GetVertexData();
    EXPECT_EQ(after.GetChannel(1).format, kVertexFormatFloat);
    // The normal was stored with four components only as padding for the byte format, so the float
    // version keeps three and the 5 is dropped. 127 and -127 become 1 and -1.
    EXPECT_EQ(after.GetChannel(1).dimension, 3);
    EXPECT_EQ(after.GetChannel(2).format, kVertexFormatColor);
    EXPECT_EQ(after.GetChannel(3).format, kVertexFormatFloat);
    EXPECT_EQ(after.GetChannel(3).dimension, 2);
    float values[3];
    std::memcpy(values, const_cast<VertexData&>(after).GetChannelDataPtr(1), 12);
    EXPECT_FLOAT_EQ(values[1], 1.0f);
    EXPECT_FLOAT_EQ(values[2], -1.0f);
    std::memcpy(values, const_cast<VertexData&>(after).GetChannelDataPtr(3), 8);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], -2.0f);
    // Byte colours the device reads take its order; the upload saw the converted layout.
    EXPECT_NE(mesh->GetFlags() & kMeshColorsSwizzled, 0);
    const uint8_t* stored = const_cast<VertexData&>(after).GetChannelDataPtr(2);
    // The first stored byte is the blue value, 50, because the colour channel kept its byte format
    // and took the swapped order.
    EXPECT_EQ(stored[0], kColours[1][2]);
    EXPECT_EQ(mesh->GetMeshBuffers().m_Streams[0].stride, after.GetStream(0).stride);

    // Byte colours the device cannot read become floats in r, g, b, a order.
    caps.vertexFormatDimensionMasks[kVertexFormatColor] = 0;
    // Marks the colour channel as changed so that the next upload processes it again under the new
    // capability. The bytes are stored swapped at this point, so the conversion has to undo that:
    // the first float must be 200/255, not 50/255.
    mesh->MarkDataChanged(0x04, false);
    mesh->UploadMeshData(m_Device, false);
    EXPECT_EQ(after.GetChannel(2).format, kVertexFormatFloat);
    EXPECT_EQ(mesh->GetFlags() & kMeshColorsSwizzled, 0);
    float colour[4];
    std::memcpy(colour, const_cast<VertexData&>(after).GetChannelDataPtr(2), 16);
    EXPECT_FLOAT_EQ(colour[0], 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour[2], 50.0f / 255.0f);
}

// Both meshes are already in the swapped order before the transfer. The reader must not trust its
// own earlier flag for the incoming bytes, or the colours would end up swapped twice or not at
// all. The loop covers the transfer with and without mesh compression.
TEST_F(MeshChannels, StoredColoursComeBackInTheDeviceOrderOnce)
{
    GetGpuCapabilities().swapRedBlueInColors = true;
    for (uint8_t compression : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(int(compression));
        Mesh* source = MakeColouredMesh();
        source->SetMeshCompression(compression);
        source->SetColorOrderForDevice(true);
        const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
        // The transfer leaves the writer as it was.
        EXPECT_EQ(StoredColourBytes(*source), Expected(true));
        Mesh* read = MakeColouredMesh();
        read->SetColorOrderForDevice(true);
        ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
        EXPECT_NE(read->GetFlags() & kMeshColorsSwizzled, 0);
        EXPECT_EQ(StoredColourBytes(*read), Expected(true));
        EXPECT_EQ(Colours32(*read), Expected(false));
    }
}

// Each bone gets a box around the vertices it influences, expressed through its bind pose. The
// result is cached until the positions change or the derived skin data is released.
TEST_F(MeshChannels, BoneBoundsHoldEachBonesVerticesInItsBindPose)
{
    Mesh* mesh = MakeMesh();
    mesh->ResizeVertices(3, 0x01);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    const float positions[3][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    for (uint32_t v = 0; v < 3; ++v)
        std::memcpy(data.GetChannelDataPtr(0) + v * data.GetChannelStride(0), positions[v], 12);
    SharedMeshGeometry& geometry = mesh->GetGeometry();
    geometry.m_BindPoses.resize_uninitialized(2);
    geometry.m_BindPoses[0].SetIdentity();
    geometry.m_BindPoses[1].SetIdentity();
    geometry.m_BindPoses[1].SetPosition(Vector3f(10, 0, 0));
    geometry.m_Skin.resize_initialized(3);
    // Vertex 0 bone 0 alone; vertex 1 both bones; vertex 2 bone 1 with a zero weight on bone 0.
    geometry.m_Skin[0] = {{1, 0, 0, 0}, {0, 0, 0, 0}};
    geometry.m_Skin[1] = {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};
    geometry.m_Skin[2] = {{0, 1, 0, 0}, {0, 1, 0, 0}};

    const dynamic_array<MinMaxAABB>& bounds = mesh->GetBoneBounds();
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_EQ(bounds[0].m_Min, Vector3f(0, 0, 0));
    // Bone 0 covers (1, 0, 0) and (0, 2, 0). Vertex 2 names bone 0 with weight 0 and is ignored,
    // or the maximum z would be 3.
    EXPECT_EQ(bounds[0].m_Max, Vector3f(1, 2, 0));
    // The second bind pose adds 10 to x, so vertices 1 and 2 become (10, 2, 0) and (10, 0, 3),
    // which span exactly this box.
    EXPECT_EQ(bounds[1].m_Min, Vector3f(10, 0, 0));
    EXPECT_EQ(bounds[1].m_Max, Vector3f(10, 2, 3));

    // A blend-shape delta widens its vertex's corners; positions changing drop the cache.
    BlendShapeVertex delta;
    delta.vertex = Vector3f(-4, 0, 0);
    delta.index = 0;
    mesh->GetBlendShapeData().vertices.push_back(delta);
    // Adding a delta directly to the blend-shape data does not reach the cache, so the positions
    // are marked as changed. Vertex 0 can then lie at 1 or at 1 - 4 = -3, which becomes the new
    // minimum x.
    mesh->MarkDataChanged(0x01, false);
    EXPECT_TRUE(mesh->GetCachedBoneBounds().empty());
    EXPECT_EQ(mesh->GetBoneBounds()[0].m_Min, Vector3f(-3, 0, 0));

    geometry.m_Skin[2].boneIndex[1] = 2;
    // Writing to the skin directly leaves the cached boxes in place. They must be released, or the
    // next call would return them and never notice index 2 among two bones. A bad index then gives
    // no boxes at all and one log entry.
    mesh->ReleaseDerivedSkinData();
    LogCapture capture;
    EXPECT_TRUE(mesh->GetBoneBounds().empty());
    EXPECT_EQ(capture.CountContaining("Bone index is not within the number of bones."), 1u);
}

// Runs the same mesh with and without compute skinning. Only the buffers that skinning touches may
// differ: the stream with positions and normals, and the skin buffers. The UV stream stays an
// ordinary vertex buffer both times.
TEST_F(MeshChannels, SkinBuffersAndSkinnedStreamsTakeComputeAccessOnlyWhenTheDeviceSkinsWithIt)
{
    for (bool compute : {false, true})
    {
        SCOPED_TRACE(compute);
        GpuCapabilities& caps = GetGpuCapabilities();
        caps.shaderCaps = compute ? 0x4000u : 0u;
        caps.hasComputeSkinning = compute;
        Mesh* mesh = MakeMesh();
        MakeCube(*mesh);
        // Stream 0 takes channels 0, 1 and 7, stream 1 takes 2 to 6. With channels 0, 1 and 3
        // present, the data that skinning moves is kept apart from the UVs.
        uint32_t streams[4] = {0x83, 0x7C, 0, 0};
        mesh->ResizeVertices(24, 0x0B, 0x0B, kDefaultChannelFormats, streams);
        EXPECT_EQ(mesh->GetSkinBuffer(m_Device, 4), nullptr) << "no skin";
        mesh->GetGeometry().m_Skin.resize_initialized(24);
        // The skin was added directly to the geometry, so the channels are marked as changed to
        // make the next update build the streams with the skin in mind.
        mesh->MarkDataChanged(0x0B, false);
        mesh->UpdateDeviceBuffers(m_Device);
        const MeshBuffers& buffers = mesh->GetMeshBuffers();
        ASSERT_NE(buffers.m_Streams[1].buffer, nullptr);
        const GfxBufferDesc& skinned = buffers.m_Streams[0].buffer->m_Desc;
        const GfxBufferDesc& plain = buffers.m_Streams[1].buffer->m_Desc;
        EXPECT_EQ(skinned.m_Target, compute ? 5u : 1u);
        EXPECT_EQ(skinned.m_Flags != 0, compute) << "the compute buffer ID";
        EXPECT_EQ(plain.m_Target, 1u);
        // The second usage word rides in the usage field; the flags word is the compute ID.
        EXPECT_EQ(plain.m_Usage, 0u);
        EXPECT_EQ(plain.m_Flags, 0u);
        EXPECT_EQ(buffers.m_IndexBuffer->m_Desc.m_Usage, 0u);

        EXPECT_EQ(mesh->GetSkinBuffer(m_Device, 3), nullptr);
        // Only 1, 2 and 4 bones per vertex have a buffer layout, and asking for 3 returns null.
        // For 24 vertices the sizes are 96, 384 and 768 bytes. Each layout is built once, and a
        // repeated request returns the same buffer.
        for (int bones : {1, 2, 4})
        {
            GfxBuffer* buffer = mesh->GetSkinBuffer(m_Device, bones);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->m_Desc.m_Stride, bones == 1 ? 4u : bones == 2 ? 16u : 32u);
            EXPECT_EQ(buffer->m_Desc.m_Size, buffer->m_Desc.m_Stride * 24);
            EXPECT_EQ(buffer->m_Desc.m_Target, compute ? 4u : 1u);
            EXPECT_EQ(mesh->GetSkinBuffer(m_Device, bones), buffer);
        }
        // A vertex upload drops them; they are made again on request.
        const int live = LiveBuffers(m_Device);
        mesh->MarkDataChanged(0x01, false);
        mesh->UpdateDeviceBuffers(m_Device);
        EXPECT_EQ(LiveBuffers(m_Device), live - 3);
        EXPECT_NE(mesh->GetSkinBuffer(m_Device, 4), nullptr);
    }
}

// Only the format table is taken from the null device's capabilities. As it accepts the byte
// colour format, the upload neither converts the colours nor changes their bytes.
TEST_F(MeshChannels, TheNullDeviceTakesEveryFormatAsItIs)
{
    GpuCapabilities nullCaps;
    FillNullGpuCapabilities(nullCaps);
    std::memcpy(GetGpuCapabilities().vertexFormatDimensionMasks, nullCaps.vertexFormatDimensionMasks,
        sizeof(nullCaps.vertexFormatDimensionMasks));
    Mesh* mesh = MakeColouredMesh();
    mesh->UploadMeshData(m_Device, false);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kVertexChannelColor).format, kVertexFormatColor);
    EXPECT_EQ(StoredColourBytes(*mesh), Expected(false));
}
