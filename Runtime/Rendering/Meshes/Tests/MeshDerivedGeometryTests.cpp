/*
 * Checks the bounds, normals and tangents that a mesh recomputes from its positions, uvs and
 * indices. The early tests use a few triangles whose results can be worked out by hand, along with
 * meshes that are empty, lack uvs, use other channel formats or have given up their vertex data
 * after upload. The last three build larger inputs from fixed formulas or seeds and compare a hash
 * of the result, so a single changed bit fails them. Tangents depend on normals, so the tests
 * recompute normals before tangents, and change flags are cleared just before the call whose flags
 * are checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Rendering/Meshes/MeshScriptCalls.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"

namespace
{
// Builds small indexed meshes and reads single vertices back by copying bytes at the channel's
// stride, so the tests do not depend on how channels are interleaved.
class MeshDerivedGeometryTest : public MeshTestBase
{
protected:
    /// A mesh with the given positions (and uv0 when given) and one triangle-list sub-mesh.
    Mesh* MakeTriangles(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& triangles,
        const std::vector<Vector2f>& uvs = {})
    {
        Mesh* mesh = MakeMesh();
        uint32_t channels = VertexChannelBit(kVertexChannelVertex);
        if (!uvs.empty())
            channels |= VertexChannelBit(kVertexChannelTexCoord0);
        // Sizing the vertices creates the channels written below, and it must also come before the
        // indices, which are checked against the vertex count.
        mesh->ResizeVertices(uint32_t(positions.size()), channels);
        VertexData& data = mesh->GetGeometry().m_VertexData;
        for (size_t v = 0; v < positions.size(); ++v)
        {
            std::memcpy(data.GetChannelDataPtr(kVertexChannelVertex) + v * data.GetChannelStride(kVertexChannelVertex),
                &positions[v], sizeof(Vector3f));
            if (!uvs.empty())
                std::memcpy(data.GetChannelDataPtr(kVertexChannelTexCoord0) +
                        v * data.GetChannelStride(kVertexChannelTexCoord0),
                    &uvs[v], sizeof(Vector2f));
        }
        // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which a function
        // returning a pointer does not allow.
        EXPECT_TRUE(mesh->SetIndices32(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, false));
        return mesh;
    }

    // The channel must hold at least three 32-bit floats, because the bytes are copied without
    // conversion.
    static Vector3f Read3(Mesh& mesh, int channel, uint32_t vertex)
    {
        VertexData& data = mesh.GetGeometry().m_VertexData;
        Vector3f value;
        std::memcpy(&value, data.GetChannelDataPtr(channel) + size_t(vertex) * data.GetChannelStride(channel), sizeof(value));
        return value;
    }

    static Vector4f ReadTangent(Mesh& mesh, uint32_t vertex)
    {
        VertexData& data = mesh.GetGeometry().m_VertexData;
        Vector4f value;
        std::memcpy(&value,
            data.GetChannelDataPtr(kVertexChannelTangent) + size_t(vertex) * data.GetChannelStride(kVertexChannelTangent),
            sizeof(value));
        return value;
    }
};

// Counts bounds notifications, so a test can tell one report per recalculation from one per
// sub-mesh.
class MeshDerivedBoundsCounter : public MeshListener
{
public:
    void OnMeshReleased(Mesh&) override {}
    void OnMeshBoundsChanged(Mesh&) override { ++m_Count; }
    int m_Count = 0;
};
}

TEST_F(MeshDerivedGeometryTest, EmptyMeshHasZeroBoundsEverywhere)
{
    Mesh* mesh = MakeMesh();
    // Non-zero bounds to begin with, so that the zeros checked later must come from the
    // recalculation. This runs before the listener is added and is not counted.
    mesh->SetBounds(AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    mesh->SetSubMeshCount(2, false);
    MeshDerivedBoundsCounter counter;
    MeshListenerNode node;
    node.m_Target = &counter;
    mesh->AddListener(node);
    mesh->ClearChangeBits();
    Mesh_RecalculateBoundsImpl(*mesh);
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(0, 0, 0));
    for (size_t s = 0; s < mesh->GetSubMeshCount(); ++s)
        EXPECT_EQ(mesh->GetSubMesh(s).localAABB.m_Extent, Vector3f(0, 0, 0));
    // One notice for the whole mesh, although two sub-meshes were updated too.
    EXPECT_EQ(counter.m_Count, 1);
    EXPECT_EQ(mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged), 0) << "bounds record no change";
    // The node and the counter are locals, so the node leaves the mesh's list before they go out
    // of scope.
    node.Unlink();
}

TEST_F(MeshDerivedGeometryTest, BoundsHoldPositionsSubMeshesAndUnweightedBlendShapes)
{
    // Vertex 3 is in no triangle: it widens the bounds of the mesh to 5 but not those of the
    // sub-mesh.
    Mesh* mesh = MakeTriangles({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {5, 5, 5}}, {0, 1, 2});
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().GetMin(), Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(5, 5, 5));
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.GetMax(), Vector3f(1, 2, 0)) << "only the indexed vertices";

    // Only vertex 2 moves, from (0, 2, 0) to (0, 2, -10) at full weight. The bounds must take in
    // both places, so the minimum z drops to -10 while the maximum stays.
    const Vector3f deltas[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, -10}, {0, 0, 0}};
    ASSERT_TRUE(mesh->AddBlendShapeFrame("Pull", 100.0f, deltas, {}, {}));
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().GetMin(), Vector3f(0, 0, -10)) << "a frame counts at full weight without being applied";
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(5, 5, 5));
}

TEST_F(MeshDerivedGeometryTest, LargerTrianglePullsASharedNormal)
{
    // Vertex 0 is shared by a small triangle facing +z and one twice its area facing +x.
    Mesh* mesh = MakeTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -2}, {0, 1, 0}}, {0, 1, 2, 0, 3, 4});
    mesh->ClearChangeBits();
    mesh->RecalculateNormals();
    ASSERT_TRUE(mesh->GetVertexData().HasChannel(kVertexChannelNormal));
    EXPECT_NE(mesh->GetFlags() & kMeshVertexDataChanged, 0);
    const Vector3f shared = Read3(*mesh, kVertexChannelNormal, 0);
    EXPECT_NEAR(shared.x, 2.0f / std::sqrt(5.0f), 1e-6f);
    EXPECT_NEAR(shared.z, 1.0f / std::sqrt(5.0f), 1e-6f);
    EXPECT_GT(shared.x, shared.z);
    // Vertices 1 and 3 each belong to a single triangle and keep its plain face normal.
    EXPECT_NEAR(Read3(*mesh, kVertexChannelNormal, 1).z, 1.0f, 1e-6f);
    EXPECT_NEAR(Read3(*mesh, kVertexChannelNormal, 3).x, 1.0f, 1e-6f);
}

TEST_F(MeshDerivedGeometryTest, NormalsOfUnusedVerticesAndLineSubMeshes)
{
    Mesh* mesh = MakeTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 3, 3}}, {0, 1, 2});
    mesh->SetSubMeshCount(2, false);
    // Vertex 3 is used by this line alone, so no triangle adds to its normal. A zero sum has to
    // stay zero, as dividing by its length would give NaN.
    const uint32_t line[] = {2, 3};
    ASSERT_TRUE(mesh->SetIndices32(line, 2, 1, kPrimitiveLines, false));
    LogCapture capture;
    mesh->RecalculateNormals();
    EXPECT_EQ(capture.CountContaining("Failed getting triangles. Submesh topology is lines or points."), 1u);
    EXPECT_EQ(Read3(*mesh, kVertexChannelNormal, 3), Vector3f(0, 0, 0)) << "no triangle, zero normal";
}

TEST_F(MeshDerivedGeometryTest, TangentsWithoutUVsAreTheDefault)
{
    Mesh* mesh = MakeTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    mesh->RecalculateNormals();
    // Clears the flag raised by the normals, so the check below sees the tangent step alone.
    mesh->ClearChangeBits();
    Mesh_RecalculateTangentsImpl(*mesh);
    ASSERT_TRUE(mesh->GetVertexData().HasChannel(kVertexChannelTangent));
    EXPECT_NE(mesh->GetFlags() & kMeshVertexDataChanged, 0);
    for (uint32_t v = 0; v < 3; ++v)
    {
        // The fallback is compared exactly, as it is a constant and not a computed direction.
        const Vector4f t = ReadTangent(*mesh, v);
        EXPECT_EQ((std::vector<float>{t.x, t.y, t.z, t.w}), (std::vector<float>{1, 0, 0, 1})) << v;
    }
}

TEST_F(MeshDerivedGeometryTest, MirroredUVsGiveNegativeHandedness)
{
    // Two separate quads' worth of triangles in the z = 0 plane: the second has its u mirrored.
    const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}};
    // In the second triangle u falls from 1 to 0 as x goes from 2 to 3, so its tangent is -x while
    // v still rises along +y. With normal +z, cross(normal, tangent) is -y, opposite to the
    // direction of v, which makes w -1. In the first triangle the same product is +y and w is 1.
    const std::vector<Vector2f> uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 0}, {1, 1}};
    // The triangles share no vertices, so the two handednesses are never summed together.
    Mesh* mesh = MakeTriangles(positions, {0, 1, 2, 3, 4, 5}, uvs);
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    for (uint32_t v = 0; v < 3; ++v)
    {
        const Vector4f t = ReadTangent(*mesh, v);
        EXPECT_NEAR(t.x, 1.0f, 1e-5f) << v;
        EXPECT_EQ(t.w, 1.0f) << v;
    }
    for (uint32_t v = 3; v < 6; ++v)
    {
        const Vector4f t = ReadTangent(*mesh, v);
        EXPECT_NEAR(t.x, -1.0f, 1e-5f) << v;
        EXPECT_EQ(t.w, -1.0f) << v;
    }
}

TEST_F(MeshDerivedGeometryTest, FixtureCubeNormalsAndTangents)
{
    // The fixture's z faces (vertices 16-23) are squares; its x and y faces lie on a line, which
    // must give zero normals rather than NaNs.
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    // The fixture's normals are copied out first because the recalculation overwrites them.
    std::vector<Vector3f> stored(24);
    for (uint32_t v = 0; v < 24; ++v)
        stored[v] = Read3(*mesh, kVertexChannelNormal, v);
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    for (uint32_t v = 0; v < 24; ++v)
    {
        const Vector3f n = Read3(*mesh, kVertexChannelNormal, v);
        const Vector4f t = ReadTangent(*mesh, v);
        EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) << v;
        EXPECT_EQ(std::fabs(t.w), 1.0f) << v;
        // A zero normal gives no plane for the tangent, so on these faces only finite values and a
        // w of plus or minus one are required.
        if (v < 16)
        {
            EXPECT_EQ(n, Vector3f(0, 0, 0)) << v;
            continue;
        }
        // The absolute value accepts either winding: the recalculated normal may point along the
        // stored axis or against it.
        EXPECT_NEAR(std::fabs(Dot(n, stored[v])), 1.0f, 1e-5f) << "normal along the face axis at " << v;
        EXPECT_NEAR(Dot(Vector3f(t.x, t.y, t.z), n), 0.0f, 1e-5f) << v;
        EXPECT_NEAR(t.x, 1.0f, 1e-5f) << "u runs along x on the z faces at " << v;
    }
}

TEST_F(MeshDerivedGeometryTest, NonFloatChannelsAreConvertedBeforeRecalculating)
{
    Mesh* mesh = MakeTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexChannelVertex] = {kVertexFormatFloat16, 4};
    formats.channels[kVertexChannelNormal] = {kVertexFormatSNorm8, 4};
    uint32_t streams[kMaxVertexStreams];
    // Takes the mesh's present stream layout, so that the resize alters channels and formats but
    // not the placement in streams.
    mesh->GetStreamsLayout(streams);
    mesh->ResizeVertices(3, VertexChannelBit(kVertexChannelVertex) | VertexChannelBit(kVertexChannelNormal),
        VertexChannelBit(kVertexChannelVertex) | VertexChannelBit(kVertexChannelNormal), formats, streams);
    mesh->RecalculateBounds();
    // 0 and 1 are exact in half precision, so the bounds can be compared exactly although the
    // positions are no longer 32-bit floats.
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(1, 1, 0));
    mesh->RecalculateNormals();
    // The 8-bit channel has become a float channel. Read3 below relies on that, since it copies
    // raw floats.
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kVertexChannelNormal).format, kVertexFormatFloat);
    EXPECT_NEAR(Read3(*mesh, kVertexChannelNormal, 0).z, 1.0f, 1e-6f);
}

TEST_F(MeshDerivedGeometryTest, AMeshWhoseVerticesWentAfterUploadKeepsItsBoundsAndChannels)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    NullGfxDevice device;
    // The true argument gives up the CPU copy of the vertices. The vertex count and channel mask
    // remain, so code that looks only at those would go on to use a null data pointer.
    mesh->UploadMeshData(device, true);
    ASSERT_EQ(mesh->GetVertexData().GetDataPtr(), nullptr);
    const uint32_t channels = mesh->GetVertexData().GetChannelMask();
    // From here the three recalculations must do nothing: no zeroed bounds, no added channel and
    // no change flags.
    mesh->ClearChangeBits();
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(0.5f, 0.5f, 0.5f)) << "no positions to take zero bounds from";
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), channels) << "no tangent channel without a vertex block";
    EXPECT_EQ(mesh->GetVertexData().GetDataPtr(), nullptr);
    EXPECT_EQ(mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged), 0);
    // New indices still fit the vertex count; their sub-mesh has no positions to be bounded by.
    const uint32_t triangle[] = {0, 1, 2};
    EXPECT_TRUE(mesh->SetIndices32(triangle, 3, 0, kPrimitiveTriangles, true));
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Extent, Vector3f(0, 0, 0));
    // The device is a local, so the mesh gives up its buffers while the device still exists.
    mesh->ReleaseDeviceBuffers(device);
}

// A gently curved 33 x 17 grid's recalculated normals and tangents, byte for byte: the
// fingerprints were taken when the channels were read a whole vector at a time.
TEST_F(MeshDerivedGeometryTest, CurvedGridNormalsAndTangentsKeepTheirBytes)
{
    constexpr uint32_t kColumns = 33, kRows = 17;
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    std::vector<uint32_t> triangles;
    for (uint32_t y = 0; y < kRows; ++y)
        for (uint32_t x = 0; x < kColumns; ++x)
        {
            // The divisors are 32 and 16, powers of two, so u and v are exact and add no rounding
            // of their own to the fingerprints.
            const float u = float(x) / float(kColumns - 1), v = float(y) / float(kRows - 1);
            positions.emplace_back(float(x), float(y), 3.0f * std::sin(u * 5.0f) * std::cos(v * 3.0f));
            // Odd rows run through u at half rate, which skews the texture mapping between rows,
            // so the tangents do not simply follow the x axis.
            uvs.emplace_back(u * (y % 2 == 0 ? 1.0f : 0.5f), v);
        }
    for (uint32_t y = 0; y + 1 < kRows; ++y)
        for (uint32_t x = 0; x + 1 < kColumns; ++x)
        {
            // Corners of one cell, a and b on this row with c and d on the next. The first cell
            // has 0, 1, 33 and 34 and gives triangles (0, 1, 33) and (33, 1, 34), both wound the
            // same way.
            const uint32_t a = y * kColumns + x, b = a + 1, c = a + kColumns, d = c + 1;
            for (uint32_t index : {a, b, c, c, b, d})
                triangles.push_back(index);
        }
    Mesh* mesh = MakeTriangles(positions, triangles, uvs);
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    std::vector<Vector3f> normals;
    std::vector<Vector4f> tangents;
    // Copies the values into tight arrays, so the hash covers just normals or tangents and no
    // neighbouring channel bytes.
    for (uint32_t v = 0; v < positions.size(); ++v)
    {
        normals.push_back(Read3(*mesh, kVertexChannelNormal, v));
        tangents.push_back(ReadTangent(*mesh, v));
    }
    const uint64_t normalHash = CityHash64(normals.data(), normals.size() * sizeof(Vector3f));
    const uint64_t tangentHash = CityHash64(tangents.data(), tangents.size() * sizeof(Vector4f));
    // The hash depends on each input bit and on vertex order, so any change to the grid formulas
    // or sizes also needs new fingerprints.
    EXPECT_EQ(normalHash, 0xf563dad163b21566ull);
    EXPECT_EQ(tangentHash, 0x55c3e6a29dad0608ull);
}

// Seeded triangle soups whose triangles share vertices in every order, byte for byte: slivers,
// mirrored and collinear texture triangles, coincident corners and a vertex named twice by one
// triangle all reach the accumulators. The fingerprints were taken from one triangle at a time.
TEST_F(MeshDerivedGeometryTest, SeededTriangleSoupTangentsKeepTheirBytes)
{
    struct SoupCase
    {
        const char* name;
        int degenerateEvery;  // every n-th triangle repeats a corner or collapses its uvs; 0 for none
        uint64_t fingerprint;
    };
    const SoupCase cases[] = {
        {"random soup", 0, 0xec403035ab9f559full},
        {"with degenerate triangles", 3, 0xbebfbbc889718e8eull},
    };
    for (const SoupCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Reseeded for each row, so both cases draw the same positions, uvs and corners and differ
        // only by the degenerate edits.
        uint32_t state = 91;
        const auto next = [&state] {
            // A linear congruential step that relies on unsigned wraparound. The low bits of such
            // a generator repeat quickly, so the shift drops eight of them; the remaining 24 bits
            // are never negative as int32_t, and the result runs from -10 to 9.999.
            state = state * 1664525u + 1013904223u;
            return float(int32_t(state >> 8) % 20000 - 10000) * 0.001f;
        };
        std::vector<Vector3f> positions;
        std::vector<Vector2f> uvs;
        for (int v = 0; v < 200; ++v)
        {
            // Drawn into named locals because the evaluation order of function arguments is
            // unspecified, and another order would give other positions.
            const float x = next(), y = next(), z = next();
            positions.emplace_back(x, y, z);
            const float u = next(), w = next();
            uvs.emplace_back(u, w);
        }
        std::vector<uint32_t> triangles;
        for (int t = 0; t < 600; ++t)
        {
            uint32_t corner[3];
            for (uint32_t& c : corner)
            {
                state = state * 1664525u + 1013904223u;
                // Corners are drawn independently, so a triangle may name a vertex twice even in
                // the plain case.
                c = (state >> 8) % 200;
            }
            // The zero test comes first and keeps the modulo from dividing by zero. With 3,
            // triangles 0, 3 and 6 take the three kinds of damage in turn, and triangle 9 starts
            // over.
            if (row.degenerateEvery != 0 && t % row.degenerateEvery == 0)
            {
                switch ((t / row.degenerateEvery) % 3)
                {
                case 0: corner[2] = corner[0]; break;
                // This and the next case edit the shared vertex arrays, not just this triangle.
                // Other triangles using the vertex change as well, earlier ones included, because
                // the mesh is built after the loop.
                case 1: uvs[corner[1]] = uvs[corner[0]]; break;
                default: positions[corner[2]] = positions[corner[1]]; break;
                }
            }
            triangles.insert(triangles.end(), corner, corner + 3);
        }
        Mesh* mesh = MakeTriangles(positions, triangles, uvs);
        mesh->RecalculateNormals();
        mesh->RecalculateTangents();
        std::vector<Vector4f> tangents;
        for (uint32_t v = 0; v < positions.size(); ++v)
            tangents.push_back(ReadTangent(*mesh, v));
        EXPECT_EQ(CityHash64(tangents.data(), tangents.size() * sizeof(Vector4f)), row.fingerprint);
    }
}

// Sub-mesh bounds over seeded positions with both zeros on every axis, and with an infinite and
// a NaN coordinate (the library rules), byte for byte: the fingerprints were taken when the
// bounds were gathered one coordinate at a time.
TEST_F(MeshDerivedGeometryTest, SubMeshBoundsKeepTheirBytes)
{
    struct BoundsCase
    {
        const char* name;
        // Written into one coordinate when it is not zero; 0.0f leaves the positions as drawn.
        float special;
        uint64_t fingerprint;
    };
    // The NaN row expects the same fingerprint as the finite row: the NaN must leave no trace in
    // the bounds.
    const BoundsCase cases[] = {
        {"finite, signed zeros", 0.0f, 0x2dde066bcaf8c8f4ull},
        {"an infinite coordinate", std::numeric_limits<float>::infinity(), 0xf9448e5552cbea06ull},
        {"a NaN coordinate", std::numeric_limits<float>::quiet_NaN(), 0x2dde066bcaf8c8f4ull},
    };
    for (const BoundsCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        uint32_t state = 17;
        std::vector<Vector3f> positions;
        for (int v = 0; v < 300; ++v)
        {
            float p[3];
            for (float& c : p)
            {
                state = state * 1664525u + 1013904223u;
                // The top four bits choose the kind of value: 0 gives -0.0, 1 and 2 give +0.0, and
                // 3 to 15 give a multiple of 0.01 from -10 to 9.99.
                const uint32_t pick = state >> 28;
                c = pick < 3 ? (pick == 0 ? -0.0f : 0.0f) : float(int32_t(state >> 8) % 2000 - 1000) * 0.01f;
            }
            positions.emplace_back(p[0], p[1], p[2]);
        }
        // NaN compares unequal to zero, so it passes this test and is written like the infinity.
        if (row.special != 0.0f)
            positions[123].y = row.special;
        std::vector<uint32_t> triangles;
        // The last i is 294, so indices stop at 296 and vertices 297 to 299 stay outside the
        // sub-mesh. Vertex 123, which takes the special value, is used by the triangle at i = 122.
        for (uint32_t i = 0; i + 2 < 297; i += 2)
            for (uint32_t k = 0; k < 3; ++k)
                triangles.push_back(i + k);
        Mesh* mesh = MakeTriangles(positions, triangles);
        mesh->RecalculateBounds();
        const AABB bounds = mesh->GetSubMesh(0).localAABB;
        // Hashing the bytes tells -0.0 from +0.0, which a comparison with == would treat as equal.
        const uint64_t fingerprint = CityHash64(&bounds, sizeof(bounds));
        EXPECT_EQ(fingerprint, row.fingerprint);
    }
}
