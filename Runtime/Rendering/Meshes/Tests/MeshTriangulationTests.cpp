/*
 * Checks how quads and strips are turned into triangle lists for drawing, and which index range a
 * sub-mesh then draws. Small helpers put 16-bit indices and sub-mesh records into a mesh;
 * BuildTriangleListCopies then fills an upload array with the mesh's indices followed by the
 * triangle copies, and GetSubMeshDrawRange reports byte offsets into that array.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/Rendering/Meshes/MeshTriangulation.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"

namespace
{
// Takes indices as numbers and stores them as raw bytes, two per index, so firstByte values in the
// records must be twice the index position.
void SetIndices(Mesh& mesh, const std::vector<uint16_t>& values, const std::vector<SubMesh>& subMeshes)
{
    dynamic_array<uint8_t> bytes(kMemVertexData);
    bytes.resize_uninitialized(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    dynamic_array<SubMesh> records;
    for (const SubMesh& subMesh : subMeshes)
        records.push_back(subMesh);
    mesh.SetIndexData(bytes, records);
}

std::vector<uint16_t> IndexValues(const Mesh& mesh)
{
    const dynamic_array<uint8_t>& bytes = mesh.GetGeometry().m_IndexBuffer;
    std::vector<uint16_t> values(bytes.size() / 2);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

SubMesh MakeSubMesh(uint32_t firstByte, uint32_t indexCount, int32_t topology)
{
    SubMesh subMesh;
    subMesh.firstByte = firstByte;
    subMesh.indexCount = indexCount;
    subMesh.topology = topology;
    // Covers vertices 0 to 4, enough for the highest index used in these tests.
    subMesh.vertexCount = 5;
    return subMesh;
}
}

using MeshTriangulation = MeshTestBase;

TEST_F(MeshTriangulation, QuadsAndStripsGetTriangleCopiesAfterTheirRanges)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        int32_t topology;
        std::vector<uint16_t> uploaded;
        int32_t drawnFrom;
        int32_t drawnCount;
    };
    const Case cases[] = {
        {"quads", {0, 1, 2, 3}, kPrimitiveQuads, {0, 1, 2, 3, 0, 1, 2, 0, 2, 3}, 8, 6},
        // Positions 2 and 3 repeat an index and are skipped; odd positions swap their first two.
        {"strip", {0, 1, 2, 3, 3, 4}, kPrimitiveTriangleStrip, {0, 1, 2, 3, 3, 4, 0, 1, 2, 2, 1, 3}, 0, 6},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        Mesh* mesh = MakeMesh();
        SetIndices(*mesh, row.indices, {MakeSubMesh(0, uint32_t(row.indices.size()), row.topology)});
        dynamic_array<uint16_t> uploaded(kMemTempAlloc);
        EXPECT_TRUE(BuildTriangleListCopies(*mesh, uploaded));
        EXPECT_EQ(std::vector<uint16_t>(uploaded.begin(), uploaded.end()), row.uploaded);
        // The copies go to the upload array alone; the mesh keeps its own indices.
        EXPECT_EQ(IndexValues(*mesh), row.indices);
        DrawBuffersRange range;
        ASSERT_TRUE(GetSubMeshDrawRange(*mesh, 0, false, range));
        EXPECT_EQ(range.m_FirstIndexByte, row.drawnFrom);
        EXPECT_EQ(range.m_IndexCount, row.topology == kPrimitiveQuads ? row.drawnCount : int32_t(row.indices.size()));
        EXPECT_EQ(range.m_Topology, row.topology == kPrimitiveQuads ? kPrimitiveTriangles : row.topology);
        // Tessellation draws quads as quads and strips from their copy.
        ASSERT_TRUE(GetSubMeshDrawRange(*mesh, 0, true, range));
        if (row.topology == kPrimitiveQuads)
            EXPECT_EQ(range.m_Topology, kPrimitiveQuads);
        else
        {
            // The copy follows the strip's six indices, which take 12 bytes.
            EXPECT_EQ(range.m_FirstIndexByte, 12);
            EXPECT_EQ(range.m_IndexCount, 6);
        }
    }
}

TEST_F(MeshTriangulation, ASubMeshIndexPastTheLastDrawsTheLastAndTrianglesNeedNoCopy)
{
    Mesh* mesh = MakeMesh();
    SetIndices(*mesh, {0, 1, 2, 2, 1, 3}, {MakeSubMesh(0, 3, kPrimitiveTriangles), MakeSubMesh(6, 3, kPrimitiveTriangles)});
    dynamic_array<uint16_t> uploaded(kMemTempAlloc);
    // Plain triangles need no conversion, so the call returns false and leaves the array empty.
    EXPECT_FALSE(BuildTriangleListCopies(*mesh, uploaded));
    EXPECT_TRUE(uploaded.empty());
    DrawBuffersRange range;
    // Index 7 with two sub-meshes falls back to the second, hence first byte 6.
    ASSERT_TRUE(GetSubMeshDrawRange(*mesh, 7, false, range));
    EXPECT_EQ(range.m_FirstIndexByte, 6);
    EXPECT_EQ(range.m_IndexCount, 3);
    EXPECT_EQ(range.m_VertexCount, 5);
}
