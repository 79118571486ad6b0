// The collision data of meshes made by the test: the refusals and their messages (with the mesh's
// description), strips turned into lists, sub-meshes in order, and the weld.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Physics/Cooking/CollisionMeshData.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
// One sub-mesh to build. The topology is a plain integer so that a case can give 9, which the
// extraction must call "Unknown type".
struct SubMeshLayout
{
    int32_t topology;
    std::vector<uint16_t> indices;
};

// Owns the meshes a test makes and the three output arrays. The arrays carry over from case to
// case, so their contents mean something only after an extraction that returned true.
class CollisionMeshDataTest : public testing::Test
{
protected:
    void SetUp() override { EnsureAllClassesRegistered(); }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroyObjectInstance(mesh);
    }
    // Writes the index bytes and sub-mesh records itself, so that a case can give a bad topology
    // or index. Empty positions leave the mesh without vertices. The reference stays good until
    // TearDown destroys the mesh.
    Mesh& MakeMesh(const std::vector<Vector3f>& positions, const std::vector<SubMeshLayout>& subMeshes)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Meshes.push_back(mesh);
        mesh->SetName("Crate");
        if (!positions.empty())
            mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        dynamic_array<uint8_t> buffer(kMemVertexData);
        dynamic_array<SubMesh> records(kMemVertexData);
        for (const SubMeshLayout& layout : subMeshes)
        {
            SubMesh record;
            // Read before the indices are appended, so it is this sub-mesh's offset, in bytes and
            // not in indices: after lists of 3 and 5 indices the third starts at 16.
            record.firstByte = uint32_t(buffer.size());
            record.indexCount = uint32_t(layout.indices.size());
            record.topology = layout.topology;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(layout.indices.data());
            for (size_t b = 0; b < layout.indices.size() * 2; ++b)
                buffer.push_back(bytes[b]);
            records.push_back(record);
        }
        mesh->SetIndexData(buffer, records);
        return *mesh;
    }
    // Distinct positions in rows of 256 along x: vertex 257 is (1, 1, 0). As no two coincide, the
    // weld has nothing to join and the indices the tests expect stay as written.
    static std::vector<Vector3f> Grid(uint32_t count)
    {
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < count; ++i)
            positions.push_back(Vector3f(float(i % 256), float(i / 256), 0.0f));
        return positions;
    }

    dynamic_array<Vector3f> m_Vertices{kMemTempAlloc};
    dynamic_array<uint16_t> m_Indices{kMemTempAlloc};
    dynamic_array<uint16_t> m_Remap{kMemTempAlloc};
    std::vector<Mesh*> m_Meshes;
};

constexpr const char* kCrateDescription = " Mesh asset path \"\" Mesh name \"Crate\"";

TEST_F(CollisionMeshDataTest, RefusalsReportTheirReasonWithTheMeshDescription)
{
    // Two bad vertices, set out of order: the report must name 3, the lower index, and not 7.
    std::vector<Vector3f> nonFinite = Grid(10);
    nonFinite[7].y = NAN;
    nonFinite[3].z = INFINITY;
    const SubMeshLayout triangles{kPrimitiveTriangles, {0, 1, 2}};
    struct Case
    {
        const char* name;
        std::vector<Vector3f> positions;
        std::vector<SubMeshLayout> subMeshes;
        bool readable;
        const char* message;
    };
    // The quads come after a good sub-mesh, so that the reported number 1 is seen to be the
    // sub-mesh's own place.
    const Case cases[] = {
        {"no vertices", {}, {triangles}, true, nullptr},
        {"non-finite", nonFinite, {triangles}, true,
            "Failed extracting collision mesh because vertex at index 3 contains a non-finite value (3.000000, 0.000000, inf)."},
        {"non-readable", Grid(3), {triangles}, false,
            "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible."},
        {"quads after triangles", Grid(8), {triangles, {kPrimitiveQuads, {0, 1, 2, 3}}}, true,
            "Failed to extract collision data: Submesh 1 uses unsupported primitive type \"Quads\". Please use either "
            "\"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings."},
        {"lines", Grid(4), {{kPrimitiveLines, {0, 1}}}, true,
            "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either "
            "\"TriangleStrip\" or \"Triangles\"."},
        {"unknown topology", Grid(4), {{9, {0, 1, 2}}}, true,
            "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Unknown type\"."},
        {"empty index buffer", Grid(4), {{kPrimitiveTriangles, {}}}, true, "Failed getting triangles. Submesh 0 has no indices."},
        {"index past the vertices", Grid(4), {{kPrimitiveTriangles, {0, 1, 9}}}, true,
            "Failed getting triangles. Index 2 of the triangle list names vertex 9 of 4."},
        // Loaded data may hold more vertices than the scripts' setter takes.
        {"too many vertices", {}, {triangles}, true,
            "Failed extracting collision mesh because the mesh has 65536 vertices: collision meshes take at most 65535."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh& mesh = MakeMesh(c.positions, c.subMeshes);
        // One vertex over the limit of 65535. The case with a null message also has no positions
        // but must keep its mesh empty, hence the first condition.
        if (c.message != nullptr && c.positions.empty())
            mesh.ResizeVertices(65536, 1u << kVertexChannelVertex);
        mesh.SetIsReadable(c.readable);
        // Opened after the mesh is built, so that the counts below cover the extraction alone.
        LogCapture capture;
        EXPECT_FALSE(ExtractCollisionMeshData(mesh, m_Vertices, m_Indices, m_Remap));
        if (c.message == nullptr)
        {
            EXPECT_TRUE(capture.Empty());
            continue;
        }
        // One message in total, and one holding each text, means the reason and the description
        // stand in the same message.
        EXPECT_EQ(capture.Messages().size(), 1u);
        EXPECT_EQ(capture.CountContaining(c.message), 1u);
        EXPECT_EQ(capture.CountContaining(kCrateDescription), 1u);
    }
}

TEST_F(CollisionMeshDataTest, AStripBecomesAListWithEveryOtherTriangleTurnedAndSubMeshesFollowInOrder)
{
    // In the first strip 1, 2, 3 is the second triangle and becomes 2, 1, 3, which keeps its
    // winding in line with its neighbours. In the second strip 0, 0, 1 is dropped but still counts
    // as a place, so 0, 1, 2 is turned into 1, 0, 2.
    Mesh& mesh = MakeMesh(Grid(8), {{kPrimitiveTriangles, {5, 6, 7}}, {kPrimitiveTriangleStrip, {0, 1, 2, 3, 4}},
                                      {kPrimitiveTriangleStrip, {0, 0, 1, 2}}});
    ASSERT_TRUE(ExtractCollisionMeshData(mesh, m_Vertices, m_Indices, m_Remap));
    // The second strip's first two triangles repeat a vertex and go.
    const std::vector<uint16_t> expected = {5, 6, 7, 0, 1, 2, 2, 1, 3, 2, 3, 4, 1, 0, 2};
    ASSERT_EQ(m_Indices.size(), expected.size());
    for (size_t i = 0; i < m_Indices.size(); ++i)
        EXPECT_EQ(m_Indices[i], expected[i]) << i;
    EXPECT_EQ(m_Vertices.size(), 8u);
    EXPECT_EQ(m_Remap.size(), 8u);
}

TEST_F(CollisionMeshDataTest, VerticesAtOnePositionWeldIntoOneWhateverElseTheyCarry)
{
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    Mesh& mesh = MakeMesh(positions, {{kPrimitiveTriangles, {0, 1, 2, 2, 3, 0}}});
    // Vertex 3 lies where vertex 1 does but has another normal, so a weld that compared normals
    // would keep four vertices.
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 1, 0)};
    mesh.SetNormals(normals, 4);
    ASSERT_TRUE(ExtractCollisionMeshData(mesh, m_Vertices, m_Indices, m_Remap));
    EXPECT_EQ(m_Vertices.size(), 3u);
    ASSERT_EQ(m_Remap.size(), 4u);
    EXPECT_EQ(m_Remap[3], m_Remap[1]);
    // Input index 4 named vertex 3 and must now name the vertex that 1 was welded into; its x of 1
    // shows that the position came along.
    EXPECT_EQ(m_Indices[4], m_Remap[1]);
    EXPECT_EQ(m_Vertices[m_Indices[4]].x, 1.0f);
}

TEST_F(CollisionMeshDataTest, ASubMeshNamingIndicesPastTheBufferIsRefused)
{
    // The index data is replaced below, because MakeMesh takes each count from the indices it
    // stores and cannot claim too many.
    Mesh& mesh = MakeMesh(Grid(4), {{kPrimitiveTriangles, {0, 1, 2}}});
    dynamic_array<uint8_t> buffer(kMemVertexData);
    for (const uint8_t byte : {0, 0, 1, 0, 2, 0})
        buffer.push_back(byte);
    dynamic_array<SubMesh> records(kMemVertexData);
    SubMesh record;
    // 3000 indices would need 6000 bytes, where the buffer has 6.
    record.indexCount = 3000;
    records.push_back(record);
    mesh.SetIndexData(buffer, records);
    LogCapture capture;
    EXPECT_FALSE(ExtractCollisionMeshData(mesh, m_Vertices, m_Indices, m_Remap));
    EXPECT_EQ(capture.CountContaining("Submesh 0 names 3000 indices past the end of the index buffer."), 1u);
}
} // namespace
