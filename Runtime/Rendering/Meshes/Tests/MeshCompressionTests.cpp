/*
 * Checks that mesh data survives packing, first for the bit-packed float, integer and quaternion
 * vectors alone, then for meshes sent through CompressMesh and DecompressMesh or through a stored
 * byte stream. The vector tests pin stored sizes and bits as well as decoded values, so a change
 * of rounding shows even where the round trip still looks close. The mesh tests compare decoded
 * channels and index bytes with the source, and take their position and uv error bounds from the
 * bit counts of the level under test. Zero-bit vectors must be accepted when they are consistent,
 * while a record with one broken relation must be refused and leave the target mesh as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"
#include "Runtime/Rendering/Meshes/PackedBitVector.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// The vector's own item count sizes the output, since zero-bit data has no bytes from which a
// count could be worked out.
std::vector<uint32_t> UnpackedInts(const PackedIntVector& vector)
{
    std::vector<uint32_t> values(vector.m_NumItems);
    UnpackInts32(vector, values.data());
    return values;
}

// Flattens a channel in vertex order, so component c of vertex v lands at v * dimension + c
// whatever the stride. It reads four bytes per component, so the channel must hold 32-bit floats.
std::vector<float> ChannelFloats(const Mesh& mesh, int channel)
{
    const VertexData& data = mesh.GetVertexData();
    std::vector<float> values;
    const uint32_t dimension = data.GetChannel(channel).dimension;
    // The cast only gets at the pointer; nothing is written through it.
    const uint8_t* base = const_cast<VertexData&>(data).GetChannelDataPtr(channel);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        for (uint32_t c = 0; c < dimension; ++c)
        {
            float value;
            std::memcpy(&value, base + size_t(v) * data.GetChannelStride(channel) + c * 4, 4);
            values.push_back(value);
        }
    return values;
}
}

TEST(PackedBitVectors, FloatsQuantiseToTheNearestStepOfTheirRange)
{
    const float values[] = {0.0f, 0.5f, 1.0f};
    PackedFloatVector packed;
    // Three chunks of one float, four bytes apart, at 8 bits. The middle value scales to 0.5 * 255
    // = 127.5 and is stored as 128, which decodes to 128 / 255 = 0.50196; the two ends of the
    // range come back exactly.
    PackFloats(packed, values, 1, 4, 3, 8, false);
    EXPECT_EQ(packed.m_BitSize, 8);
    EXPECT_EQ(packed.m_Data.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(packed.m_Data.begin(), packed.m_Data.end()), (std::vector<uint8_t>{0, 128, 255}));
    float back[3];
    UnpackFloats(packed, back, 1, 4, 0, -1);
    EXPECT_EQ(back[0], 0.0f);
    EXPECT_NEAR(back[1], 0.50196f, 1e-5f);
    EXPECT_EQ(back[2], 1.0f);

    const float constant[] = {2.5f, 2.5f};
    // The same vector is packed again, so the earlier 8-bit state must be replaced completely.
    // Equal values have a range of zero: no bits are stored and each item decodes to the start
    // value alone.
    PackFloats(packed, constant, 2, 8, 1, 16, false);
    EXPECT_EQ(packed.m_BitSize, 0);
    EXPECT_TRUE(packed.m_Data.empty());
    UnpackFloats(packed, back, 2, 8, 0, -1);
    EXPECT_EQ(back[0], 2.5f);
    EXPECT_EQ(back[1], 2.5f);

    // With no items the minimum and maximum keep their opening values of plus and minus infinity,
    // so the start is +inf and the range is -inf - inf = -inf.
    PackFloats(packed, nullptr, 1, 4, 0, 8, false);
    EXPECT_EQ(packed.m_NumItems, 0u);
    EXPECT_EQ(packed.m_Range, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(packed.m_Start, std::numeric_limits<float>::infinity());
}

TEST(PackedBitVectors, IntegersTakeTheBitsOfTheirLargestValue)
{
    PackedIntVector packed;
    const uint16_t values[] = {0, 5, 3};
    PackInts16(packed, values, 3);
    // The largest value, 5, needs three bits, so three items take 9 bits, rounded up to 2 bytes.
    EXPECT_EQ(packed.m_BitSize, 3);
    EXPECT_EQ(packed.m_Data.size(), 2u);
    EXPECT_EQ(UnpackedInts(packed), (std::vector<uint32_t>{0, 5, 3}));
    const uint16_t zeros[] = {0, 0};
    PackInts16(packed, zeros, 2);
    EXPECT_EQ(packed.m_BitSize, 0);
    EXPECT_TRUE(packed.m_Data.empty());
    // A full 32-bit item is the edge for mask building, because shifting a 32-bit value by 32 is
    // undefined in C++.
    const uint32_t wide[] = {0xFFFFFFFFu, 1};
    PackInts32(packed, wide, 2);
    EXPECT_EQ(packed.m_BitSize, 32);
    EXPECT_EQ(UnpackedInts(packed), (std::vector<uint32_t>{0xFFFFFFFFu, 1}));
}

TEST(PackedBitVectors, QuaternionsDropTheirLargestComponent)
{
    const float quaternion[4] = {0, 0, 0, -1};
    PackedQuatVector packed;
    PackQuats(packed, quaternion, 1);
    // One quaternion fills 32 bits: 3 for the dropped component, then 9, 10 and 10 for the other
    // three.
    ASSERT_EQ(packed.m_Data.size(), 4u);
    uint32_t bits;
    std::memcpy(&bits, packed.m_Data.data(), 4);
    // The low bits name the dropped component and its sign: 7 is index 3 (w) plus 4 for negative.
    EXPECT_EQ(bits & 7, 7u);
    // Zero lies in the middle of -1..1, at 0.5 * 511 = 255.5, and is stored as 255; the 10-bit
    // fields likewise hold 511 for 511.5.
    EXPECT_EQ((bits >> 3) & 511, 255u);
    EXPECT_EQ((bits >> 12) & 1023, 511u);
    EXPECT_EQ((bits >> 22) & 1023, 511u);
    float back[4];
    UnpackQuats(packed, back);
    // Zero therefore does not come back as zero: 255 / 511 * 2 - 1 = -0.001957, and 511 / 1023 * 2
    // - 1 = -0.000978. The dropped w is rebuilt from unit length, which puts it just short of -1.
    EXPECT_NEAR(back[0], -0.001957f, 1e-6f);
    EXPECT_NEAR(back[1], -0.000978f, 1e-6f);
    EXPECT_NEAR(back[2], -0.000978f, 1e-6f);
    EXPECT_NEAR(back[3], -0.999997f, 1e-6f);
}

using MeshCompression = MeshTestBase;

TEST_F(MeshCompression, WeightsAreStoredInThirtyFirstsAndTheLastIsImplied)
{
    Mesh* mesh = MakeMesh();
    mesh->ResizeVertices(2, 0x01);
    float* positions = reinterpret_cast<float*>(mesh->GetGeometry().m_VertexData.GetDataPtr());
    // Positions are the sole channel here, three tightly packed floats per vertex, so index 3 is
    // the x of vertex 1.
    positions[3] = 1.0f;
    mesh->GetGeometry().m_Skin.resize_initialized(2);
    mesh->GetGeometry().m_Skin[0] = {{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}};
    mesh->GetGeometry().m_Skin[1] = {{0.25f, 0.25f, 0.25f, 0.25f}, {3, 4, 5, 6}};
    CompressedMesh compressed;
    CompressMesh(compressed, *mesh, GetMeshCompressionSettings(1));
    // The weights of a vertex add up to 31. Vertex 0 stores 15 and 16 and is complete, so its zero
    // weights take no items. Vertex 1 stores 7 three times, and the fourth weight is what remains:
    // 31 - 21 = 10.
    EXPECT_EQ(UnpackedInts(compressed.m_Weights), (std::vector<uint32_t>{15, 16, 7, 7, 7}));
    // The implied fourth weight still needs its bone stored, so there are six bone indices for
    // five weights.
    EXPECT_EQ(UnpackedInts(compressed.m_BoneIndices), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));

    Mesh* decoded = MakeMesh();
    ASSERT_TRUE(DecompressMesh(compressed, *decoded));
    const dynamic_array<BoneWeights4>& skin = decoded->GetGeometry().m_Skin;
    ASSERT_EQ(skin.size(), 2u);
    // The halves come back as 15 / 31 and 16 / 31: uneven, but still adding up to one.
    EXPECT_NEAR(skin[0].weight[0], 0.48387f, 1e-5f);
    EXPECT_NEAR(skin[0].weight[1], 0.51613f, 1e-5f);
    EXPECT_EQ(skin[0].weight[2], 0.0f);
    EXPECT_FLOAT_EQ(skin[1].weight[3], 10.0f / 31.0f);
    EXPECT_EQ(skin[1].boneIndex[3], 6);
}

TEST_F(MeshCompression, CubeRoundTripsAtEveryLevelWithinHalfAStep)
{
    for (uint8_t level = 1; level <= 3; ++level)
    {
        SCOPED_TRACE(int(level));
        Mesh* source = MakeMesh();
        MakeCube(*source);
        // The level has to be set before writing, because the stream writer takes it from the
        // mesh.
        source->SetMeshCompression(level);
        const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
        Mesh* read = MakeMesh();
        LogCapture capture;
        ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
        EXPECT_TRUE(capture.Empty());
        ASSERT_EQ(read->GetVertexCount(), 24u);
        // Indices are lossless at every level, so the 36 16-bit indices (72 bytes) must match
        // exactly.
        EXPECT_EQ(std::memcmp(read->GetGeometry().m_IndexBuffer.data(), source->GetGeometry().m_IndexBuffer.data(), 72), 0);
        EXPECT_EQ(read->GetSubMeshCount(), 2u);
        const MeshCompressionSettings settings = GetMeshCompressionSettings(level);
        struct Channel
        {
            int channel;
            int bits;
            float range;
        };
        // Normals pack x and y; z comes back from them, so it is compared with a looser bound.
        for (const Channel& row : {Channel{kVertexChannelVertex, settings.vertexBits, 1.0f},
                 Channel{kVertexChannelTexCoord0, settings.uvBits, 1.0f}})
        {
            const std::vector<float> before = ChannelFloats(*source, row.channel);
            const std::vector<float> after = ChannelFloats(*read, row.channel);
            ASSERT_EQ(before.size(), after.size());
            // Half a quantisation step, plus a little for float rounding. With 8 bits over a range
            // of 1 it would be 1 / 510, about 0.00196.
            const float bound = row.range / (2.0f * float((1u << row.bits) - 1)) + 1e-6f;
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_NEAR(after[i], before[i], bound) << i;
        }
        // Rebuilding z magnifies small errors when x or y is near one: an x of 0.99 in place of 1
        // gives z = sqrt(1 - 0.9801) = 0.14 where 0 was stored.
        const std::vector<float> normalsBefore = ChannelFloats(*source, kVertexChannelNormal);
        const std::vector<float> normalsAfter = ChannelFloats(*read, kVertexChannelNormal);
        for (size_t i = 0; i < normalsBefore.size(); ++i)
            EXPECT_NEAR(normalsAfter[i], normalsBefore[i], 0.2f) << i;
    }
}

// Positions that are all one value pack to zero bits, as do indices that are all 0; the writer stores
// them so, and the reader must take them back, not refuse them as corrupt and clear the mesh.
TEST_F(MeshCompression, MeshesInOnePointRoundTripWithZeroBitPositionsAndIndices)
{
    struct Case
    {
        const char* name;
        uint32_t vertices;
        float position[3];
        std::vector<uint16_t> indices;
        // Bits expected per index: a largest index of 3 needs two, and a largest index of 0 needs
        // none.
        uint8_t indexBits;
    };
    const Case cases[] = {
        {"a quad at the origin", 4, {0, 0, 0}, {0, 1, 2, 0, 2, 3}, 2},
        {"one vertex under two degenerate triangles", 1, {2, 2, 2}, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        Mesh* source = MakeMesh();
        source->ResizeVertices(row.vertices, 0x01);
        float* positions = reinterpret_cast<float*>(source->GetGeometry().m_VertexData.GetDataPtr());
        for (uint32_t v = 0; v < row.vertices; ++v)
            std::memcpy(positions + 3 * v, row.position, 12);
        source->SetSubMeshCount(1, false);
        ASSERT_TRUE(source->SetIndices16(row.indices.data(), uint32_t(row.indices.size()), 0, 0, true));
        source->SetMeshCompression(2);
        CompressedMesh compressed;
        CompressMesh(compressed, *source, GetMeshCompressionSettings(2));
        EXPECT_EQ(compressed.m_Vertices.m_BitSize, 0);
        EXPECT_EQ(compressed.m_Triangles.m_BitSize, row.indexBits);

        const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
        Mesh* read = MakeMesh();
        LogCapture capture;
        ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
        EXPECT_TRUE(capture.Empty());
        // Stops this row before the loops below index past the decoded data. An ASSERT would leave
        // the whole test and skip the remaining rows.
        if (read->GetVertexCount() != row.vertices)
        {
            ADD_FAILURE() << "read back " << read->GetVertexCount() << " vertices";
            continue;
        }
        // Exact comparison holds here because a zero range decodes to the stored start with no
        // quantisation.
        const std::vector<float> after = ChannelFloats(*read, kVertexChannelVertex);
        for (uint32_t v = 0; v < row.vertices; ++v)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(after[3 * v + c], row.position[c]) << v;
        const dynamic_array<uint8_t>& indices = read->GetGeometry().m_IndexBuffer;
        ASSERT_EQ(indices.size(), 2 * row.indices.size());
        EXPECT_EQ(std::memcmp(indices.data(), row.indices.data(), indices.size()), 0);
    }
}

TEST_F(MeshCompression, InMemoryCopiesStayExactAndUncompressed)
{
    Mesh* source = MakeMesh();
    MakeCube(*source);
    source->SetMeshCompression(3);
    // Writer and reader must be given the same object-copy flag. Under it the vertex block travels
    // uncompressed even at level 3, so the bytes can be compared directly, while the level setting
    // itself is still carried over.
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source, kTransferObjectCopy);
    Mesh* copy = MakeMesh();
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, *copy, kTransferObjectCopy);
    const VertexData& a = source->GetVertexData();
    const VertexData& b = copy->GetVertexData();
    ASSERT_EQ(a.GetDataSize(), b.GetDataSize());
    EXPECT_EQ(std::memcmp(a.GetDataPtr(), b.GetDataPtr(), a.GetDataSize()), 0);
    EXPECT_EQ(copy->GetMeshCompression(), 3);
}

TEST_F(MeshCompression, CorruptRecordsAreRefusedAndLeaveTheMesh)
{
    struct Case
    {
        const char* name;
        // Damages one relation in an otherwise valid record and keeps the others consistent, so
        // that the refusal can be tied to the check the row names.
        std::function<void(CompressedMesh&)> spoil;
    };
    const Case cases[] = {
        {"vertex data shorter than its items", [](CompressedMesh& c) { c.m_Vertices.m_Data.pop_back(); }},
        {"a bit size above 32", [](CompressedMesh& c) {
             c.m_Triangles.m_BitSize = 33;
             // Grows the data to what 33-bit items need, (36 * 33 + 7) / 8 = 149 bytes, so that
             // the length agrees and the bit size alone is wrong.
             c.m_Triangles.m_Data.resize_initialized((uint64_t(c.m_Triangles.m_NumItems) * 33 + 7) / 8, 0);
         }},
        {"vertex items not a multiple of 3", [](CompressedMesh& c) {
             c.m_Vertices.m_NumItems -= 1;
             // Trims the data to fit 71 items, leaving the broken x, y, z grouping as the fault.
             c.m_Vertices.m_Data.resize_initialized((uint64_t(c.m_Vertices.m_NumItems) * c.m_Vertices.m_BitSize + 7) / 8, 0);
         }},
        {"uv items that disagree with the uv info", [](CompressedMesh& c) { c.m_UVInfo |= 4u << 4; }},
        {"a triangle at the vertex count", [](CompressedMesh& c) {
             dynamic_array<uint16_t> indices;
             indices.push_back(0);
             indices.push_back(1);
             // The cube has 24 vertices, so 23 is the last valid index. Repacking keeps the vector
             // itself well formed.
             indices.push_back(24);
             PackInts16(c.m_Triangles, indices.data(), 3);
         }},
        {"weights without bone indices", [](CompressedMesh& c) {
             dynamic_array<uint32_t> weights;
             // A weight of 31 completes a vertex by itself, so 24 of them cover the cube and only
             // the bone indices are lacking.
             weights.resize_initialized(24, 31);
             PackInts32(c.m_Weights, weights.data(), 24);
         }},
        {"weights for fewer vertices than stored", [](CompressedMesh& c) {
             dynamic_array<uint32_t> values;
             // Weights and bones agree with each other at 23 items; they fall one short of the
             // vertex count.
             values.resize_initialized(23, 31);
             PackInts32(c.m_Weights, values.data(), 23);
             PackInts32(c.m_BoneIndices, values.data(), 23);
         }},
        {"normal signs short of the vertices", [](CompressedMesh& c) {
             dynamic_array<uint32_t> signs;
             signs.resize_initialized(23, 1);
             PackInts32(c.m_NormalSigns, signs.data(), 23);
         }},
        {"zero-bit weights for more than three per vertex", [](CompressedMesh& c) {
             // Zero-bit items need no bytes, so a length check passes for any count. The count
             // itself has to be limited before memory is sized from it.
             c.m_Weights.m_NumItems = 0xFFFFFFF0u;
             c.m_Weights.m_BitSize = 0;
             c.m_Weights.m_Data.clear();
         }},
        {"zero-bit triangles past the cap", [](CompressedMesh& c) {
             // This count is a multiple of 3, so it is refused for its size and not for a partial
             // triangle.
             c.m_Triangles.m_NumItems = 0xFFFFFFF0u;
             c.m_Triangles.m_BitSize = 0;
             c.m_Triangles.m_Data.clear();
         }},
        {"more vertices in one stored point than a mesh may have", [](CompressedMesh& c) {
             // Starts from an empty record, so no leftover cube data can cause the refusal. The
             // 196608 items stand for 65536 vertices.
             c = CompressedMesh();
             c.m_Vertices.m_NumItems = 3u * 65536u;
         }},
    };
    Mesh* cube = MakeMesh();
    MakeCube(*cube);
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        CompressedMesh compressed;
        CompressMesh(compressed, *cube, GetMeshCompressionSettings(2));
        // Shows that the record was sound before the damage, so the refusal below comes from the
        // damage.
        ASSERT_TRUE(compressed.IsValid());
        row.spoil(compressed);
        Mesh* target = MakeMesh();
        // Three vertices and no indices differ from the cube's 24 and 36, so a partly applied
        // decode would be noticed.
        target->ResizeVertices(3, 0x01);
        LogCapture capture;
        EXPECT_FALSE(DecompressMesh(compressed, *target));
        EXPECT_EQ(capture.CountContaining("Corrupt compressed mesh"), 1u);
        EXPECT_EQ(target->GetVertexCount(), 3u);
        EXPECT_TRUE(target->GetGeometry().m_IndexBuffer.empty());
    }
}
