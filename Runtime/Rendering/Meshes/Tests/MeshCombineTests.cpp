// Combining placed meshes into one, through the scripts' combine call and static batching's two steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshCombine.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"

namespace
{
/// What a combine test mesh holds per vertex; absent channels are left out of the mesh.
struct CombineTestVertex
{
    Vector3f position;
    Vector3f normal;
    Vector2f uv0;
    // x, y and z give the direction and w the handedness, so the four floats are copied into the
    // tangent channel as one 16-byte block.
    float tangent[4];
    ColorRGBA32 color;
};

// These bits form the mask that ResizeVertices takes and GetChannelMask returns, so they can be
// joined with | and compared directly. Their values have to agree with the mask layout of
// VertexData; they are not numbered in sequence, as the tangent's 0x80 after 0x08 shows.
constexpr uint32_t kCombineTestPosition = 0x01;
constexpr uint32_t kCombineTestNormal = 0x02;
constexpr uint32_t kCombineTestColor = 0x04;
constexpr uint32_t kCombineTestUV0 = 0x08;
constexpr uint32_t kCombineTestTangent = 0x80;

// Both suite names below are aliases of this one fixture, so the combine tests and the static
// batching tests share its mesh builders and readers. The builders write raw channel and index
// bytes and the readers take raw bytes back, which lets a test check exactly what a combine
// stored.
class MeshCombineTest : public MeshTestBase
{
protected:
    /// A mesh of `vertices` with the channels of `channels` and one sub-mesh of `indices`.
    Mesh* MakeCombineMesh(const char* name, const std::vector<CombineTestVertex>& vertices, uint32_t channels,
        const std::vector<uint16_t>& indices, int32_t topology = kPrimitiveTriangles)
    {
        Mesh* mesh = MakeMesh();
        mesh->SetName(name);
        // The channels must exist before anything is written: the resize lays out the vertex data
        // for this count and mask, and the pointers and strides used in the loop come from that
        // layout.
        mesh->ResizeVertices(uint32_t(vertices.size()), channels);
        VertexData& data = mesh->GetGeometry().m_VertexData;
        for (size_t v = 0; v < vertices.size(); ++v)
        {
            const CombineTestVertex& vertex = vertices[v];
            // A channel left out of the mask is skipped, so every caller can pass full vertices
            // and choose the channels by mask alone. Stepping by the channel's stride keeps the
            // write right when several channels are interleaved in one stream.
            const auto put = [&](int channel, const void* value, size_t size) {
                if (data.HasChannel(channel))
                    std::memcpy(data.GetChannelDataPtr(channel) + v * data.GetChannelStride(channel), value, size);
            };
            put(kVertexChannelVertex, &vertex.position, 12);
            put(kVertexChannelNormal, &vertex.normal, 12);
            put(kVertexChannelTexCoord0, &vertex.uv0, 8);
            put(kVertexChannelTangent, vertex.tangent, 16);
            put(kVertexChannelColor, &vertex.color, 4);
        }
        dynamic_array<uint8_t> bytes(kMemVertexData);
        // Indices are stored as raw bytes, two for each 16-bit index, so {0, 1, 2} takes 6 bytes.
        bytes.resize_initialized(indices.size() * 2);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes. Meshes with vertices but no indices are built through here too.
        if (!indices.empty())
            std::memcpy(bytes.data(), indices.data(), bytes.size());
        dynamic_array<SubMesh> subMeshes(kMemDefault);
        // One sub-mesh covers the whole index array and all the vertices. The topology only labels
        // the indices; nothing here checks that their count suits it.
        SubMesh subMesh;
        subMesh.indexCount = uint32_t(indices.size());
        subMesh.topology = topology;
        subMesh.vertexCount = uint32_t(vertices.size());
        subMeshes.push_back(subMesh);
        mesh->SetIndexData(bytes, subMeshes);
        return mesh;
    }

    // A right triangle with its corner at (x, 0, 0) and legs of length 1. The values are picked to
    // be told apart: uv0 runs (0, 0), (1, 0.5), (2, 1), the tangent's w is -1 rather than 1, and
    // the four colour bytes all differ, so a swap or a default shows up.
    static std::vector<CombineTestVertex> Triangle(float x = 0.0f)
    {
        std::vector<CombineTestVertex> vertices(3);
        const Vector3f corners[3] = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
        for (int i = 0; i < 3; ++i)
        {
            vertices[i].position = corners[i];
            vertices[i].normal = Vector3f(0, 0, 1);
            vertices[i].uv0 = Vector2f(float(i), float(i) * 0.5f);
            const float tangent[4] = {1, 0, 0, -1};
            std::memcpy(vertices[i].tangent, tangent, sizeof(tangent));
            vertices[i].color = ColorRGBA32{10, 20, 30, 40};
        }
        return vertices;
    }

    // The geometry is always the triangle at x = 0 with indices 0, 1, 2; only the name and the
    // channels vary. Log messages quote the name, so tests that compare messages depend on it.
    Mesh* MakeCombineTriangle(const char* name, uint32_t channels = kCombineTestPosition | kCombineTestNormal)
    {
        return MakeCombineMesh(name, Triangle(), channels, {0, 1, 2});
    }

    // Starts at the sub-mesh's own first byte and widens each 16-bit index to 32 bits. The values
    // are returned as stored, so for a combined mesh they already include the offset of the
    // instance's first vertex. The copy through memcpy avoids any need for the bytes to be
    // aligned.
    static std::vector<uint32_t> SubMeshIndices(const Mesh& mesh, size_t subMesh)
    {
        const SubMesh& range = mesh.GetSubMesh(subMesh);
        std::vector<uint32_t> out;
        const uint8_t* bytes = mesh.GetGeometry().m_IndexBuffer.data();
        for (uint32_t i = 0; i < range.indexCount; ++i)
        {
            uint16_t index;
            std::memcpy(&index, bytes + range.firstByte + 2 * i, 2);
            out.push_back(index);
        }
        return out;
    }

    // The address is the start of the data, plus the channel's offset, plus its stream's offset,
    // plus the vertex number times the stride. The bytes are copied without conversion, so T must
    // match the format the channel is stored in, and the mesh must still hold its vertex data in
    // memory.
    template<class T>
    static T ReadCombined(const Mesh& mesh, int channel, uint32_t vertex)
    {
        const VertexData& data = mesh.GetVertexData();
        T value;
        std::memcpy(&value, data.GetDataPtr() + data.GetChannel(channel).offset +
                                data.GetStream(data.GetChannel(channel).stream).offset +
                                size_t(vertex) * data.GetChannelStride(channel),
            sizeof(T));
        return value;
    }

    // Sets just the mesh and the transform; tests that need a sub-mesh index, extra streams or a
    // lightmap scale-offset change the returned instance. A null mesh is accepted, so that a
    // combine can be given one.
    static CombineInstance Place(Mesh* mesh, const Matrix4x4f& transform = Matrix4x4f::identity)
    {
        CombineInstance instance;
        instance.mesh = mesh;
        instance.transform = transform;
        return instance;
    }

    // Get takes the row, then the column, so this fills the diagonal. The determinant is x * y *
    // z: one negative factor makes a mirroring transform and a zero factor a flattening one, such
    // as Scaled(0, 1, 1).
    static Matrix4x4f Scaled(float x, float y, float z)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 0) = x;
        m.Get(1, 1) = y;
        m.Get(2, 2) = z;
        return m;
    }
};

using MeshCombine = MeshCombineTest;
using StaticBatchCombine = MeshCombineTest;

// The tolerance is absolute and applies to each component. It suits values near 1 that went
// through a matrix or a normalisation; a NaN in either vector fails the check. Where the stored
// bits matter, tests compare bytes instead.
void ExpectNear3(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}
} // namespace

TEST_F(MeshCombine, TwoTrianglesMergeIntoOneSubMeshOrStayApart)
{
    Mesh* triangle = MakeCombineTriangle("Tri");
    // The same mesh appears twice, with the second transform equal to the identity. The six
    // vertices are therefore two equal copies, and only the indices, moved on by 3 for the second
    // copy, tell the instances apart.
    const CombineInstance instances[2] = {Place(triangle), Place(triangle, Scaled(1, 1, 1))};
    for (const bool merge : {true, false})
    {
        SCOPED_TRACE(merge ? "merged" : "one sub-mesh each");
        // Each mode gets a fresh destination, so the second pass cannot succeed on what the first
        // one left behind.
        Mesh* destination = MakeMesh();
        destination->SetName("Combined");
        LogCapture capture;
        CombineMeshes(instances, *destination, merge, true);
        EXPECT_TRUE(capture.Empty());
        EXPECT_EQ(destination->GetVertexCount(), 6u);
        EXPECT_STREQ(destination->GetName(), "Combined");
        if (merge)
        {
            ASSERT_EQ(destination->GetSubMeshCount(), 1u);
            EXPECT_EQ(SubMeshIndices(*destination, 0), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
        }
        else
        {
            ASSERT_EQ(destination->GetSubMeshCount(), 2u);
            EXPECT_EQ(SubMeshIndices(*destination, 0), (std::vector<uint32_t>{0, 1, 2}));
            EXPECT_EQ(SubMeshIndices(*destination, 1), (std::vector<uint32_t>{3, 4, 5}));
        }
        // Bounds follow the combined positions, the sub-meshes' too.
        ExpectNear3(destination->GetBounds().m_Center, Vector3f(0.5f, 0.5f, 0.0f));
        // The triangles span 0 to 1 in x and y and are flat in z, which gives the centre (0.5,
        // 0.5, 0). The extent is half the size of the box, hence the same numbers.
        ExpectNear3(destination->GetSubMesh(0).localAABB.m_Center, Vector3f(0.5f, 0.5f, 0.0f));
        ExpectNear3(destination->GetSubMesh(0).localAABB.m_Extent, Vector3f(0.5f, 0.5f, 0.0f));
    }
}

TEST_F(MeshCombine, CombiningIntoOneOfTheInputsStopsBeforeAnyChange)
{
    Mesh* first = MakeCombineTriangle("First");
    // The target differs from the other input in position, channels and index order, so a partial
    // combine would leave a trace: more vertices, a normal channel or indices in another order.
    Mesh* destination = MakeCombineMesh("Target", Triangle(5.0f), kCombineTestPosition, {2, 1, 0});
    // The destination stands between two valid instances. The expected outcome shows that the
    // whole list is checked before the first instance is written.
    const CombineInstance instances[3] = {Place(first), Place(destination), Place(first)};
    LogCapture capture;
    CombineMeshes(instances, *destination, true, true);
    EXPECT_EQ(capture.Messages(),
        std::vector<std::string>{"Cannot combine into a mesh that is also in the CombineInstances input: Target"});
    EXPECT_EQ(destination->GetVertexCount(), 3u);
    EXPECT_EQ(destination->GetVertexData().GetChannelMask(), kCombineTestPosition);
    EXPECT_EQ(SubMeshIndices(*destination, 0), (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(ReadCombined<Vector3f>(*destination, kVertexChannelVertex, 0), Vector3f(5, 0, 0));
}

TEST_F(MeshCombine, InstancesItCannotCombineAreReportedAndLeftOut)
{
    Mesh* good = MakeCombineTriangle("Good");
    Mesh* locked = MakeCombineTriangle("Locked");
    locked->SetIsReadable(false);
    Mesh* empty = MakeMesh();
    empty->SetName("Empty");
    // One vertex against the three of Good: additional streams whose vertex count differs from the
    // mesh's make the instance unusable. The message names the instance's mesh, not the streams
    // mesh.
    Mesh* streams = MakeCombineMesh("Streams", {CombineTestVertex{}}, kCombineTestPosition, {});
    CombineInstance mismatched = Place(good);
    mismatched.additionalStreams = streams;
    CombineInstance badSubMesh = Place(good);
    badSubMesh.subMeshIndex = 1;
    CombineInstance negativeSubMesh = Place(good);
    negativeSubMesh.subMeshIndex = -1;
    const CombineInstance instances[] = {Place(nullptr), badSubMesh, negativeSubMesh, Place(locked), Place(empty),
        mismatched, Place(good)};
    Mesh* destination = MakeMesh();
    destination->SetName("Combined");
    LogCapture capture;
    CombineMeshes(instances, *destination, false, false);
    // Messages come in the order of the instances. Six of the seven are left out but only five are
    // reported: the mesh without vertices, instance 4, is dropped in silence.
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"Combine mesh instance 0 is null.",
                                      "Submesh index 1 is invalid for mesh Good.", "Submesh index -1 is invalid for mesh Good.",
                                      "Cannot combine mesh that does not allow access: Locked", "Cannot combine mesh: Good"}));
    // Only the last instance is kept: one sub-mesh for it.
    EXPECT_EQ(destination->GetVertexCount(), 3u);
    // Merging is off here, and the dropped instances leave no empty sub-meshes behind. A caller
    // cannot take a sub-mesh number for an instance number once something has been left out.
    ASSERT_EQ(destination->GetSubMeshCount(), 1u);
    EXPECT_EQ(SubMeshIndices(*destination, 0), (std::vector<uint32_t>{0, 1, 2}));

    Mesh* closed = MakeCombineTriangle("Closed");
    closed->SetIsReadable(false);
    capture.Clear();
    // Element 6 is the valid instance, so the destination's own lack of access is the only reason
    // left to refuse. The log is cleared first to keep the earlier five messages out of the
    // comparison.
    CombineMeshes(std::span<const CombineInstance>(instances + 6, 1), *closed, true, true);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Cannot combine into mesh that does not allow access: Closed"});
    EXPECT_EQ(SubMeshIndices(*closed, 0), (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(MeshCombine, NothingKeptLeavesNoVerticesAndOneOrNoSubMesh)
{
    Mesh* empty = MakeMesh();
    const CombineInstance instances[1] = {Place(empty)};
    for (const bool merge : {true, false})
    {
        // The destination starts with a triangle in it. Finding 0 vertices afterwards shows that
        // an input with nothing to keep still replaces the old contents, unlike the refused
        // combines, which leave the destination as it was.
        Mesh* destination = MakeCombineTriangle("Target");
        CombineMeshes(instances, *destination, merge, true);
        EXPECT_EQ(destination->GetVertexCount(), 0u);
        // Merging makes its single sub-mesh even when it holds no indices. Without merging there
        // is one sub-mesh for each kept instance, and here none is kept.
        EXPECT_EQ(destination->GetSubMeshCount(), merge ? 1u : 0u);
        if (merge)
        {
            EXPECT_EQ(destination->GetSubMesh(0).indexCount, 0u);
        }
    }
}

TEST_F(MeshCombine, AMirroringTransformReversesTheWindingButKeepsTheTangentHandedness)
{
    Mesh* triangle = MakeCombineTriangle("Tri", kCombineTestPosition | kCombineTestNormal | kCombineTestTangent);
    for (const bool useMatrices : {true, false})
    {
        SCOPED_TRACE(useMatrices ? "with matrices" : "without matrices");
        // The determinant is -1. Mirrored positions alone would turn the triangle to face the
        // other way, so its indices 0, 1, 2 are stored as 2, 1, 0.
        const CombineInstance instances[1] = {Place(triangle, Scaled(-1, 1, 1))};
        Mesh* destination = MakeMesh();
        CombineMeshes(instances, *destination, true, useMatrices);
        // The winding follows the determinant alone, whether or not the positions are transformed.
        EXPECT_EQ(SubMeshIndices(*destination, 0), (std::vector<uint32_t>{2, 1, 0}));
        // Vertex 1 stands at x = 1, so it lands at -1 when the matrix is applied and stays at 1
        // when it is not. Vertex 0 lies at the origin and could not show the difference.
        ExpectNear3(ReadCombined<Vector3f>(*destination, kVertexChannelVertex, 1), Vector3f(useMatrices ? -1.0f : 1.0f, 0, 0));
        const Vector4f tangent = ReadCombined<Vector4f>(*destination, kVertexChannelTangent, 0);
        // The tangent's direction goes through the matrix only when matrices are in use. Its w
        // stays at the source's -1 in both modes, although the transform mirrors.
        EXPECT_EQ(tangent.x, useMatrices ? -1.0f : 1.0f);
        EXPECT_EQ(tangent.w, -1.0f);
    }
}

TEST_F(MeshCombine, NormalsFollowTheScaleKindOfTheTransform)
{
    std::vector<CombineTestVertex> vertices = Triangle();
    // sqrt(0.5) in x and y makes a unit normal halfway between the two axes, so a scale on x alone
    // has to tilt it. A normal along one axis would hide that.
    const float half = std::sqrt(0.5f);
    for (CombineTestVertex& vertex : vertices)
        vertex.normal = Vector3f(half, half, 0);
    Mesh* triangle = MakeCombineMesh("Tri", vertices, kCombineTestPosition | kCombineTestNormal, {0, 1, 2});
    struct Row
    {
        const char* name;
        Matrix4x4f transform;
        Vector3f normal;
    };
    // Non-uniform (2, 1, 1): the inverse transpose gives (0.5, 1, 0) before normalising.
    const float length = std::sqrt(0.25f + 1.0f);
    // For the non-uniform row the length is sqrt(1.25), about 1.118, giving about (0.447, 0.894,
    // 0). Uniform scaling must come back to unit length instead of doubling. The flattening matrix
    // has determinant 0 and so no inverse; the expected result is a zero normal, not a NaN.
    const Row rows[] = {
        {"unit", Matrix4x4f::identity, Vector3f(half, half, 0)},
        {"uniform 2", Scaled(2, 2, 2), Vector3f(half, half, 0)},
        {"non-uniform", Scaled(2, 1, 1), Vector3f(0.5f / length, 1.0f / length, 0)},
        {"flattened", Scaled(0, 1, 1), Vector3f(0, 0, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CombineInstance instances[1] = {Place(triangle, row.transform)};
        Mesh* destination = MakeMesh();
        CombineMeshes(instances, *destination, true, true);
        ExpectNear3(ReadCombined<Vector3f>(*destination, kVertexChannelNormal, 0), row.normal);
    }
}

TEST_F(MeshCombine, MissingChannelsTakeTheirDefaultsBesideAMeshThatHasThem)
{
    Mesh* bare = MakeCombineTriangle("Bare", kCombineTestPosition);
    Mesh* full = MakeCombineTriangle("Full", kCombineTestPosition | kCombineTestNormal | kCombineTestTangent |
                                                 kCombineTestColor | kCombineTestUV0);
    // The bare mesh comes first, so vertices 0 to 2 carry defaults and 3 to 5 carry values from
    // the full mesh. The vertex numbers in the checks below follow from this order.
    const CombineInstance instances[2] = {Place(bare), Place(full)};
    Mesh* destination = MakeMesh();
    CombineMeshes(instances, *destination, true, true);
    // The destination takes the union of the inputs' channels: one mesh having a channel is enough
    // for all six vertices to get it.
    EXPECT_EQ(destination->GetVertexData().GetChannelMask(),
        kCombineTestPosition | kCombineTestNormal | kCombineTestTangent | kCombineTestColor | kCombineTestUV0);
    // The default normal (0, 1, 0) differs from the triangle's own (0, 0, 1), so the two checks
    // tell a filled-in normal from a copied one. The tangent's w does the same, with a default of
    // 1 against the source's -1.
    EXPECT_EQ(ReadCombined<Vector3f>(*destination, kVertexChannelNormal, 0), Vector3f(0, 1, 0));
    EXPECT_EQ(ReadCombined<Vector3f>(*destination, kVertexChannelNormal, 3), Vector3f(0, 0, 1));
    const Vector4f tangent = ReadCombined<Vector4f>(*destination, kVertexChannelTangent, 1);
    EXPECT_EQ(tangent.x, 1.0f);
    EXPECT_EQ(tangent.w, 1.0f);
    // Read back whatever format the device asked the colours to take.
    ColorRGBA32 colors[6];
    // The array must have room for every vertex of the mesh, six here, since the call fills it
    // from the first vertex on.
    destination->GetColors32(colors);
    const ColorRGBA32 white = colors[2];
    const ColorRGBA32 kept = colors[4];
    EXPECT_EQ((std::vector<int>{white.r, white.g, white.b, white.a}), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ((std::vector<int>{kept.r, kept.g, kept.b, kept.a}), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(ReadCombined<Vector2f>(*destination, kVertexChannelTexCoord0, 1), Vector2f(0, 0));
    EXPECT_EQ(ReadCombined<Vector2f>(*destination, kVertexChannelTexCoord0, 5), Vector2f(2, 1));
}

TEST_F(MeshCombine, ColoursTakeTheDevicesOrderAfterCombining)
{
    Mesh* coloured = MakeCombineTriangle("Coloured", kCombineTestPosition | kCombineTestColor);
    // A device that reads byte colours, in swapped order.
    GpuCapabilities& caps = GetGpuCapabilities();
    // The capabilities are shared by reference, so a full copy is kept and put back right after
    // the combine, before any check. Changed values left in place would reach whatever else reads
    // them.
    const GpuCapabilities saved = caps;
    caps.swapRedBlueInColors = true;
    caps.vertexFormatDimensionMasks[kVertexFormatColor] |= 1u << 3;
    const CombineInstance instances[1] = {Place(coloured)};
    Mesh* destination = MakeMesh();
    CombineMeshes(instances, *destination, true, false);
    caps = saved;
    const ColorRGBA32 stored = ReadCombined<ColorRGBA32>(*destination, kVertexChannelColor, 0);
    // The source colour 10, 20, 30, 40 is stored as 30, 20, 10, 40: red and blue change places
    // while green and alpha stay.
    EXPECT_EQ((std::vector<int>{stored.r, stored.g, stored.b, stored.a}), (std::vector<int>{30, 20, 10, 40}));
    EXPECT_NE(destination->GetFlags() & kMeshColorsSwizzled, 0);
    ColorRGBA32 read[3];
    // The capabilities are already restored at this point, yet the colours come back in their
    // original order. The swapped state is recorded on the mesh itself through
    // kMeshColorsSwizzled.
    destination->GetColors32(read);
    EXPECT_EQ((std::vector<int>{read[0].r, read[0].g, read[0].b}), (std::vector<int>{10, 20, 30}));
}

TEST_F(MeshCombine, ALightmapScaleOffsetWritesUVSetOneFromSetZero)
{
    Mesh* triangle = MakeCombineTriangle("Tri", kCombineTestPosition | kCombineTestUV0);
    CombineInstance placed = Place(triangle);
    // x and y are the scale, z and w the offset. The triangle's third vertex with uv (2, 1)
    // becomes (2 * 0.5 + 0.25, 1 * 0.5) = (1.25, 0.5).
    placed.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    // One instance with a scale-offset is enough to give the whole combined mesh uv set 1. The
    // second instance must therefore fill it as well.
    const CombineInstance instances[2] = {placed, Place(triangle)};
    Mesh* destination = MakeMesh();
    CombineMeshes(instances, *destination, true, true);
    ASSERT_TRUE(destination->GetVertexData().HasChannel(kVertexChannelTexCoord1));
    EXPECT_FALSE(destination->GetVertexData().HasChannel(kVertexChannelTexCoord2));
    for (uint32_t v = 0; v < 3; ++v)
    {
        const Vector2f uv0 = ReadCombined<Vector2f>(*destination, kVertexChannelTexCoord0, v);
        EXPECT_EQ(ReadCombined<Vector2f>(*destination, kVertexChannelTexCoord1, v),
            Vector2f(uv0.x * 0.5f + 0.25f, uv0.y * 0.5f));
    }
    // The instance without a scale-offset copies its uv set 0 into set 1 unchanged.
    EXPECT_EQ(ReadCombined<Vector2f>(*destination, kVertexChannelTexCoord1, 5), Vector2f(2, 1));

    // The script call passes the scale-offsets only when told it has lightmap data.
    for (const bool hasLightmapData : {false, true})
    {
        // Scripts name the mesh by its instance ID and pass the transform and scale-offsets as
        // plain float arrays. The braces zero the element, so each array is filled in: a scale of
        // zero would send every coordinate to one point, while (1, 1, 0, 0) leaves them unchanged.
        ScriptCombineInstance element{};
        element.meshInstanceID = triangle->GetInstanceID();
        std::memcpy(element.transform, Matrix4x4f::identity.m_Data, sizeof(element.transform));
        const float scaleOffset[4] = {0.5f, 0.5f, 0.25f, 0.0f};
        std::memcpy(element.lightmapScaleOffset, scaleOffset, sizeof(scaleOffset));
        const float identity[4] = {1, 1, 0, 0};
        std::memcpy(element.realtimeLightmapScaleOffset, identity, sizeof(identity));
        Mesh* scripted = MakeMesh();
        Mesh_CombineMeshes(*scripted, std::span<const ScriptCombineInstance>(&element, 1), true, true, hasLightmapData);
        EXPECT_EQ(scripted->GetVertexData().HasChannel(kVertexChannelTexCoord1), hasLightmapData);
    }
}

TEST_F(MeshCombine, LineSubMeshesAddVerticesButNoIndicesAndQuadsAddTheirTriangles)
{
    std::vector<CombineTestVertex> square(4);
    const Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        square[i].position = corners[i];
    Mesh* lines = MakeCombineMesh("Lines", square, kCombineTestPosition, {0, 1, 2, 3}, kPrimitiveLines);
    Mesh* quads = MakeCombineMesh("Quads", square, kCombineTestPosition, {0, 1, 2, 3}, kPrimitiveQuads);
    const CombineInstance instances[2] = {Place(lines), Place(quads)};
    Mesh* destination = MakeMesh();
    // The lines take vertices 0 to 3 and the quad 4 to 7. The quad's corners 0, 1, 2, 3 split into
    // triangles 0, 1, 2 and 0, 2, 3, and adding 4 gives the indices checked below.
    CombineMeshes(instances, *destination, true, true);
    EXPECT_EQ(destination->GetVertexCount(), 8u);
    // A quad stores 4 indices and gives 6: the gathered array holds all of them.
    EXPECT_EQ(SubMeshIndices(*destination, 0), (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));
}

TEST_F(MeshCombine, ATotalPastSixteenBitIndicesIsRefusedNamingIt)
{
    std::vector<CombineTestVertex> many(35000);
    Mesh* big = MakeCombineMesh("Big", many, kCombineTestPosition, {0, 1, 2});
    // Each copy fits on its own, but 2 * 35000 = 70000 does not. The limit counts all the
    // vertices, not just the three that the indices name.
    const CombineInstance instances[2] = {Place(big), Place(big)};
    Mesh* destination = MakeCombineTriangle("Target");
    LogCapture capture;
    CombineMeshes(instances, *destination, true, true);
    ASSERT_EQ(capture.Messages().size(), 1u);
    // Looking for the number alone ties the check to the total being reported, not to the wording
    // around it.
    EXPECT_NE(capture.Messages()[0].find("70000"), std::string::npos) << capture.Messages()[0];
    EXPECT_EQ(destination->GetVertexCount(), 3u);
    EXPECT_EQ(SubMeshIndices(*destination, 0), (std::vector<uint32_t>{0, 1, 2}));

    // 65535 is the most that fits.
    std::vector<CombineTestVertex> rest(65535 - 35000);
    // 65535 - 35000 = 30535 vertices fill the mesh exactly to the limit, so the highest vertex
    // index is 65534. The second sub-mesh starts at 35000, which also shows that large indices are
    // not cut short.
    Mesh* fill = MakeCombineMesh("Fill", rest, kCombineTestPosition, {0, 1, 2});
    const CombineInstance fitting[2] = {Place(big), Place(fill)};
    capture.Clear();
    CombineMeshes(fitting, *destination, false, true);
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(destination->GetVertexCount(), 65535u);
    EXPECT_EQ(SubMeshIndices(*destination, 1), (std::vector<uint32_t>{35000, 35001, 35002}));
}

TEST_F(MeshCombine, SkinsAreConcatenatedWithTheirBoneIndicesMovedPastEarlierBindPoses)
{
    Mesh* skinned = MakeCombineTriangle("Skinned", kCombineTestPosition);
    SharedMeshGeometry& geometry = skinned->GetGeometry();
    geometry.m_BindPoses.resize_initialized(2, Matrix4x4f::identity);
    geometry.m_Skin.resize_initialized(3);
    for (BoneWeights4& weights : geometry.m_Skin)
    {
        weights.weight[0] = 1.0f;
        // With two bind poses, index 1 names the last one. A wrong offset would then either repeat
        // an earlier value or point past the combined poses.
        weights.boneIndex[0] = 1;
    }
    skinned->GetBoneNameHashes().push_back(11u);
    skinned->GetBoneNameHashes().push_back(22u);
    skinned->SetRootBoneNameHash(99u);
    Mesh* plain = MakeCombineTriangle("Plain", kCombineTestPosition);
    // Vertices 0 to 2 come from the plain mesh and 3 to 8 from the two skinned copies. Having the
    // unskinned mesh first shows that it adds vertices to the skin but no bind poses to the bone
    // offset.
    const CombineInstance instances[3] = {Place(plain), Place(skinned), Place(skinned)};
    Mesh* destination = MakeMesh();
    CombineMeshes(instances, *destination, true, true);
    const SharedMeshGeometry& combined = destination->GetGeometry();
    // Once one input has a skin, every vertex needs an entry: 3 * 3 = 9. Those of the plain mesh
    // have zero weight.
    ASSERT_EQ(combined.m_Skin.size(), 9u);
    EXPECT_EQ(combined.m_Skin[0].weight[0], 0.0f);
    // No bind poses precede the first skinned copy, so its index stays 1. Two precede the second,
    // so 1 becomes 3. Poses and name hashes are appended without merging duplicates, which keeps
    // this simple shift valid.
    EXPECT_EQ(combined.m_Skin[3].boneIndex[0], 1);
    EXPECT_EQ(combined.m_Skin[6].boneIndex[0], 3);
    EXPECT_EQ(combined.m_BindPoses.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(destination->GetBoneNameHashes().begin(), destination->GetBoneNameHashes().end()),
        (std::vector<uint32_t>{11, 22, 11, 22}));
    // The root bone is the first instance's, which has none.
    EXPECT_EQ(destination->GetRootBoneNameHash(), 0u);
}

TEST_F(StaticBatchCombine, EachElementGetsItsOwnSubMeshAndTheMeshKeepsOnlyItsIndices)
{
    Mesh* triangle = MakeCombineTriangle("Tri");
    Mesh* other = MakeCombineMesh("Other", Triangle(3.0f), kCombineTestPosition | kCombineTestNormal, {0, 2, 1});
    StaticBatchMeshInstance vertexElements[3] = {};
    // ID 0 names no mesh. The vertex step adds nothing for it, but the index step still gives it
    // an empty sub-mesh, so that sub-mesh numbers keep matching element numbers.
    const int32_t ids[3] = {triangle->GetInstanceID(), 0, other->GetInstanceID()};
    for (int i = 0; i < 3; ++i)
    {
        vertexElements[i].meshInstanceID = ids[i];
        Matrix4x4f placement = Matrix4x4f::identity;
        placement.Get(1, 3) = float(i);
        std::memcpy(vertexElements[i].transform, placement.m_Data, sizeof(placement.m_Data));
        const float identity[4] = {1, 1, 0, 0};
        std::memcpy(vertexElements[i].lightmapScaleOffset, identity, sizeof(identity));
        std::memcpy(vertexElements[i].realtimeLightmapScaleOffset, identity, sizeof(identity));
    }
    Mesh* combined = StaticBatchingHelper_InternalCombineVertices(vertexElements, "Combined Mesh (root: scene)");
    ASSERT_NE(combined, nullptr);
    Adopt(combined);
    EXPECT_STREQ(combined->GetName(), "Combined Mesh (root: scene)");
    EXPECT_EQ(combined->GetVertexCount(), 6u);
    EXPECT_EQ(combined->GetSubMeshCount(), 1u);
    // The vertex step leaves a single sub-mesh without indices; the index step replaces it with
    // one for each element.
    EXPECT_EQ(combined->GetSubMesh(0).indexCount, 0u);
    // Placed by the matrices passed: the third element's vertices moved up by 2.
    ExpectNear3(ReadCombined<Vector3f>(*combined, kVertexChannelVertex, 3), Vector3f(3, 2, 0));

    StaticBatchSubMeshInstance indexElements[3] = {};
    // Each offset is the number of vertices placed by the elements before: 0, then 3, and again 3
    // because the missing mesh added none.
    const int32_t offsets[3] = {0, 3, 3};
    for (int i = 0; i < 3; ++i)
    {
        indexElements[i].meshInstanceID = ids[i];
        indexElements[i].vertexOffset = offsets[i];
        std::memcpy(indexElements[i].transform, Matrix4x4f::identity.m_Data, sizeof(indexElements[i].transform));
    }
    NullGfxDevice device;
    // The device is a local, so the thread's pointer to it is cleared right after use, and the
    // combined mesh gives up its device buffers at the end while the device still exists.
    SetThreadGfxDevice(&device);
    StaticBatchingHelper_InternalCombineIndices(indexElements, *combined);
    SetThreadGfxDevice(nullptr);
    ASSERT_EQ(combined->GetSubMeshCount(), 3u);
    EXPECT_EQ(SubMeshIndices(*combined, 0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(combined->GetSubMesh(1).indexCount, 0u);
    // The second mesh's indices 0, 2, 1 each move on by 3 and keep their order.
    EXPECT_EQ(SubMeshIndices(*combined, 2), (std::vector<uint32_t>{3, 5, 4}));
    EXPECT_FALSE(combined->IsReadable());
    // The index step drops the vertex bytes from memory and ends read access, but keeps the index
    // bytes, which is why SubMeshIndices still works here. Vertex values have to be read before
    // this step.
    EXPECT_EQ(combined->GetVertexData().GetDataPtr(), nullptr);
    EXPECT_FALSE(combined->GetGeometry().m_IndexBuffer.empty());
    combined->ReleaseDeviceBuffers(device);
}

TEST_F(StaticBatchCombine, AGivenOffsetReachingPastTheVerticesLeavesThatSubMeshEmpty)
{
    Mesh* triangle = MakeCombineTriangle("Tri");
    StaticBatchMeshInstance vertexElement{};
    vertexElement.meshInstanceID = triangle->GetInstanceID();
    std::memcpy(vertexElement.transform, Matrix4x4f::identity.m_Data, sizeof(vertexElement.transform));
    const StaticBatchMeshInstance vertexElements[2] = {vertexElement, vertexElement};
    Mesh* combined = StaticBatchingHelper_InternalCombineVertices(vertexElements, "Batch");
    ASSERT_NE(combined, nullptr);
    Adopt(combined);
    ASSERT_EQ(combined->GetVertexCount(), 6u);

    // The batch has 6 vertices and the triangle's largest index is 2. Offset 3 reaches 3 + 2 = 5,
    // the last vertex; offset 4 would reach 6, one too far; -1 starts before the first. Offset 0
    // comes last to show that a rejected element does not stop the later ones.
    const int32_t offsets[4] = {3, 4, -1, 0};
    StaticBatchSubMeshInstance indexElements[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        indexElements[i].meshInstanceID = triangle->GetInstanceID();
        indexElements[i].vertexOffset = offsets[i];
        std::memcpy(indexElements[i].transform, Matrix4x4f::identity.m_Data, sizeof(indexElements[i].transform));
    }
    LogCapture capture;
    StaticBatchingHelper_InternalCombineIndices(indexElements, *combined);
    EXPECT_EQ(capture.CountContaining("its triangles are left out"), 2u);
    EXPECT_TRUE(capture.Contains("Combine mesh instance 1: vertex offset 4 with largest index 2"));
    EXPECT_TRUE(capture.Contains("Combine mesh instance 2: vertex offset -1"));
    ASSERT_EQ(combined->GetSubMeshCount(), 4u);
    EXPECT_EQ(SubMeshIndices(*combined, 0), (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(combined->GetSubMesh(1).indexCount, 0u);
    // A rejected element keeps its place as an empty sub-mesh, so the element after it still finds
    // its triangles in sub-mesh 3.
    EXPECT_EQ(combined->GetSubMesh(2).indexCount, 0u);
    EXPECT_EQ(SubMeshIndices(*combined, 3), (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(StaticBatchCombine, ABatchPastSixteenBitIndicesMakesNoMesh)
{
    std::vector<CombineTestVertex> many(40000);
    Mesh* big = MakeCombineMesh("Big", many, kCombineTestPosition, {0, 1, 2});
    StaticBatchMeshInstance element{};
    element.meshInstanceID = big->GetInstanceID();
    std::memcpy(element.transform, Matrix4x4f::identity.m_Data, sizeof(element.transform));
    const StaticBatchMeshInstance elements[2] = {element, element};
    LogCapture capture;
    // 2 * 40000 = 80000 vertices are too many for 16-bit indices. The result is null, not a
    // partial mesh, so callers must check it before going on to the index step.
    EXPECT_EQ(StaticBatchingHelper_InternalCombineVertices(elements, "Batch"), nullptr);
    EXPECT_TRUE(capture.Contains("80000"));
}

TEST_F(MeshCombine, OneSubMeshPerInstanceKeepsTheIndexBufferNearItsSize)
{
    // Each sub-mesh is written on its own; the index buffer must grow with what it holds, not
    // double on every write.
    Mesh* triangle = MakeCombineTriangle("Tri");
    std::vector<CombineInstance> instances(100, Place(triangle));
    Mesh* destination = MakeMesh();
    CombineMeshes(instances, *destination, false, true);
    ASSERT_EQ(destination->GetSubMeshCount(), 100u);
    const dynamic_array<uint8_t>& buffer = destination->GetGeometry().m_IndexBuffer;
    // 100 instances of 3 indices at 2 bytes each make 600 bytes. The capacity may be up to four
    // times that, which leaves room for ordinary growth but not for doubling on each of a hundred
    // writes.
    EXPECT_EQ(buffer.size(), 600u);
    EXPECT_LE(buffer.capacity(), 4 * buffer.size());
    EXPECT_EQ(SubMeshIndices(*destination, 99), (std::vector<uint32_t>{297, 298, 299}));
}

// Seeded normals and tangents (a zero normal, a tiny one and a NaN among them) combined under unit,
// uniform, non-uniform, mirroring and flattening transforms, byte for byte: the fingerprint was
// taken when each direction went through the matrix product and the normalisation one float at
// a time.
TEST_F(MeshCombine, CombinedDirectionsKeepTheirBytes)
{
    std::vector<CombineTestVertex> vertices(40);
    uint32_t state = 5;
    const auto next = [&] {
        // Unsigned arithmetic wraps, so the sequence is the same on every platform. After the
        // shift the value is never negative as a signed number, and the remainder gives steps of
        // 0.001 from -1 to 0.999.
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state >> 8) % 2000 - 1000) * 0.001f;
    };
    for (CombineTestVertex& vertex : vertices)
    {
        // One value a statement: the order of a call's arguments is the compiler's.
        float values[12];
        for (float& value : values)
            value = next();
        // Every vertex uses exactly twelve draws, the last only for the sign of the tangent's w.
        // Changing their number or order changes all later values and with them the fingerprint.
        vertex.position = Vector3f(values[0], values[1], values[2]);
        vertex.normal = Vector3f(values[3], values[4], values[5]);
        vertex.uv0 = Vector2f(values[6], values[7]);
        const float tangent[4] = {values[8], values[9], values[10], values[11] < 0 ? -1.0f : 1.0f};
        std::memcpy(vertex.tangent, tangent, sizeof(tangent));
    }
    // The special normals replace drawn ones after the loop, so the sequence behind all the other
    // vertices is not disturbed.
    vertices[3].normal = Vector3f(0, 0, 0);
    vertices[4].normal = Vector3f(1e-7f, 0, 0);
    vertices[5].normal = Vector3f(std::nanf(""), 0, 1);
    std::vector<uint16_t> indices;
    for (uint16_t i = 0; i + 2 < 40; ++i)
        indices.insert(indices.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    Mesh* mesh = MakeCombineMesh("Directions", vertices,
        kCombineTestPosition | kCombineTestNormal | kCombineTestUV0 | kCombineTestTangent, indices);
    Matrix4x4f turned = Scaled(1.5f, 0.5f, 2.0f);
    // The two entries off the diagonal make the matrix more than a scale along the axes, so its
    // inverse transpose mixes the components of a normal.
    turned.Get(0, 1) = 0.3f;
    turned.Get(2, 0) = -0.7f;
    const CombineInstance instances[] = {Place(mesh), Place(mesh, Scaled(3, 3, 3)), Place(mesh, turned),
        Place(mesh, Scaled(-1, 2, 1)), Place(mesh, Scaled(0, 1, 1))};
    Mesh* destination = MakeMesh();
    CombineMeshes(instances, *destination, true, true);
    std::vector<uint8_t> directions;
    for (uint32_t v = 0; v < destination->GetVertexCount(); ++v)
    {
        const Vector3f normal = ReadCombined<Vector3f>(*destination, kVertexChannelNormal, v);
        const Vector4f tangent = ReadCombined<Vector4f>(*destination, kVertexChannelTangent, v);
        // Bytes are gathered because comparing floats would hide differences: a NaN never equals
        // itself, and zeros of both signs compare equal. Each vertex adds 12 bytes for the normal
        // and 16 for the tangent, 5600 for the 5 * 40 vertices.
        const auto* n = reinterpret_cast<const uint8_t*>(&normal);
        const auto* t = reinterpret_cast<const uint8_t*>(&tangent);
        directions.insert(directions.end(), n, n + sizeof(normal));
        directions.insert(directions.end(), t, t + sizeof(tangent));
    }
    ASSERT_EQ(destination->GetVertexCount(), 200u);
    const uint64_t fingerprint = CityHash64(directions.data(), directions.size());
    EXPECT_EQ(fingerprint, 0xf2efd0d844fc6074ull);
}

// Normals are normalised four at a time with the rest one by one: a normal's bytes must not
// depend on where in the mesh it sits. Eleven vertices, turned by each position in turn, send
// every normal (zero, tiny, NaN, infinite and huge among them) through every lane and the rest.
TEST_F(MeshCombine, ANormalsBytesDoNotDependOnItsPlace)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The squares of 1e30 and 2e30 are beyond the range of a float, so that normal overflows in
    // its squared length although its components are finite. With eleven entries, two groups of
    // four leave a rest of three.
    const Vector3f normals[] = {{0.3f, -0.8f, 0.5f}, {0, 0, 0}, {1e-7f, 0, 0}, {std::nanf(""), 0, 1}, {inf, 0, 0},
        {1e30f, 2e30f, 0}, {-0.0f, 0.0f, -1.0f}, {2e-6f, 1e-5f, 0}, {0.1f, 0.2f, 0.3f}, {-5, 4, 3}, {0, -inf, inf}};
    constexpr uint32_t kCount = std::size(normals);
    Matrix4x4f turned = Scaled(1.5f, 0.5f, 2.0f);
    turned.Get(0, 1) = 0.3f;
    std::vector<std::vector<uint8_t>> first(kCount);
    for (uint32_t shift = 0; shift < kCount; ++shift)
    {
        SCOPED_TRACE(shift);
        std::vector<CombineTestVertex> vertices(kCount);
        for (uint32_t k = 0; k < kCount; ++k)
        {
            // Normal k moves one place on with each shift and wraps at the end: normal 9 sits at
            // place 9 for shift 0 and at place 0 for shift 2. Over the eleven shifts it visits
            // every place once.
            vertices[(k + shift) % kCount].position = Vector3f(float(k), 0, 0);
            vertices[(k + shift) % kCount].normal = normals[k];
        }
        Mesh* mesh = MakeCombineMesh("Placed", vertices, kCombineTestPosition | kCombineTestNormal, {0, 1, 2});
        Mesh* destination = MakeMesh();
        const CombineInstance instances[] = {Place(mesh, turned)};
        CombineMeshes(instances, *destination, true, true);
        ASSERT_EQ(destination->GetVertexCount(), kCount);
        for (uint32_t k = 0; k < kCount; ++k)
        {
            const Vector3f normal = ReadCombined<Vector3f>(*destination, kVertexChannelNormal, (k + shift) % kCount);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&normal);
            const std::vector<uint8_t> got(bytes, bytes + sizeof(normal));
            // Shift 0 supplies the reference bytes for the later shifts. The check is that the
            // results agree with one another; whether they are the right normals is left to the
            // other tests.
            if (shift == 0)
                first[k] = got;
            else
                EXPECT_EQ(got, first[k]) << "normal " << k;
        }
    }
}

// A combined sub-mesh's box is taken from the vertices its instances name where that gives the
// box of its indices: the two must agree byte for byte, also with zeros of both signs, an
// infinity or a NaN among the positions, with a vertex no triangle names, under a mirroring
// transform, merged or not. The indices go out offset, eight at a time and one by one.
TEST_F(MeshCombine, SubMeshBoxesAndIndicesEqualThoseOfTheIndicesOneByOne)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<Vector3f> changed;  // the first positions, in place of the ramp
        bool hole;                      // no triangle names a vertex in the middle
        float mirror;
        bool flat = false;              // every x a zero, the first one negative
    };
    const Case cases[] = {
        {"finite", {}, false, 1.0f},
        {"a vertex no triangle names, far out", {}, true, 1.0f},
        {"zeros of both signs at the bottom", {{-0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f}}, false, 1.0f},
        {"zeros of one sign", {{0.0f, 1.0f, 1.0f}}, false, 1.0f},
        {"an infinity", {{-inf, 1.0f, 2.0f}}, false, 1.0f},
        {"a NaN", {{1.0f, std::nanf(""), 2.0f}}, false, 1.0f},
        {"mirrored", {{-0.0f, 0.0f, 0.0f}}, false, -1.0f},
        // A box's centre and extent keep the sign of a zero only where the box is flat.
        {"flat at zeros of both signs", {}, false, 1.0f, true},
    };
    // 13 vertices give 11 overlapping triangles and so 33 indices for an instance: four groups of
    // eight and one left over. This sends indices through both ways of writing them.
    constexpr uint32_t kVertices = 13;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<CombineTestVertex> vertices(kVertices);
        for (uint32_t v = 0; v < kVertices; ++v)
            vertices[v].position = v < c.changed.size() ? c.changed[v] : Vector3f(float(v), float(v % 3), -float(v % 5));
        for (uint32_t v = 0; c.flat && v < kVertices; ++v)
            vertices[v].position = Vector3f(v == 0 ? -0.0f : 0.0f, float(v), float(v % 3));
        constexpr uint16_t kHole = 6;
        // The far-out vertex is still copied into the combined mesh, but a box that took it in
        // would be hundreds of units too large.
        if (c.hole)
            vertices[kHole].position = Vector3f(1000, -1000, 1000);
        // Each triangle names its last vertex first, so the indices meet the vertices in another
        // order than the vertices stand.
        std::vector<uint16_t> indices;
        // With the hole, i runs over 0 to 3 and 7 to 10, so the triangles name vertices 0 to 5 and
        // 7 to 12 and pass over 6.
        for (uint16_t i = 0; uint32_t(i) + 2 < kVertices; ++i)
            if (!c.hole || i + 2 < kHole || i > kHole)
                indices.insert(indices.end(), {uint16_t(i + 2), uint16_t(i + 1), i});
        Mesh* mesh = MakeCombineMesh("Boxed", vertices, kCombineTestPosition, indices);
        // The move by 5 along x separates the middle instance from its neighbours, so the merged
        // box has to join different ranges. In the mirrored case this is the only instance with a
        // negative determinant.
        Matrix4x4f moved = Scaled(c.mirror, 1, 1);
        moved.Get(0, 3) = 5;
        // Unit, with negative zeros where it has zeros: a negative zero coordinate stays one.
        Matrix4x4f signedZeros = Matrix4x4f::identity;
        // Adding a positive zero to a negative one gives a positive zero, so a plain identity
        // would lose the sign. For the position (-0, 1, 1) each term of the new x is a negative
        // zero here, and so is their sum.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                if (row != column)
                    signedZeros.Get(row, column) = -0.0f;
        const CombineInstance instances[] = {Place(mesh, signedZeros), Place(mesh, moved), Place(mesh, signedZeros)};
        for (const bool merge : {true, false})
        {
            SCOPED_TRACE(merge ? "merged" : "one sub-mesh each");
            Mesh* destination = MakeMesh();
            CombineMeshes(instances, *destination, merge, true);
            ASSERT_EQ(destination->GetSubMeshCount(), merge ? 1u : 3u);
            std::vector<uint32_t> expected;
            for (uint32_t i = 0; i < 3; ++i)
            {
                std::vector<uint32_t> own;
                for (uint16_t index : indices)
                    own.push_back(index + i * kVertices);
                // A mirrored instance has its whole index list reversed, not each triangle in
                // place. The list starts 2, 1, 0 and ends 12, 11, 10; moved on by 13 and reversed,
                // it starts 23, 24, 25 and ends 13, 14, 15.
                if (c.mirror < 0 && i == 1)
                    std::reverse(own.begin(), own.end());
                if (!merge)
                {
                    EXPECT_EQ(SubMeshIndices(*destination, i), own) << "sub-mesh " << i;
                }
                expected.insert(expected.end(), own.begin(), own.end());
            }
            if (merge)
            {
                EXPECT_EQ(SubMeshIndices(*destination, 0), expected);
            }
            for (uint32_t s = 0; s < destination->GetSubMeshCount(); ++s)
            {
                // The box is copied before the recalculation, which overwrites it with the one
                // found through the indices. Comparing the two as bytes lets equal NaNs match and
                // catches a zero whose sign changed.
                const AABB combined = destination->GetSubMesh(s).localAABB;
                destination->RecalculateSubMeshBounds(s);
                const AABB indexed = destination->GetSubMesh(s).localAABB;
                EXPECT_EQ(std::memcmp(&combined, &indexed, sizeof(AABB)), 0) << "sub-mesh " << s;
            }
        }
    }
}
