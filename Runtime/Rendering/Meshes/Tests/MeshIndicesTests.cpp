/*
 * Checks how a mesh stores, replaces, reads back and refuses indices, both through its own methods
 * and through the script calls on top of them. The fixture installs a script service table whose
 * exception hook only records text, so a refused script call still returns and its result can be
 * tested. Most tests give vertex i the position (i, 2i, -i), which lets ranges and boxes be worked
 * out by hand, then compare the 16-bit buffer, the sub-mesh records and the logged messages. The
 * later tests run the bounds code and the index range check over awkward floats and over lists of
 * many lengths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Meshes/MeshScriptCalls.h"
#include "Runtime/Rendering/Meshes/MeshTriangleAdapters.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"

namespace
{
// Holds the texts handed to the exception hook. It is at namespace scope because the hook is a
// lambda without captures and cannot reach the fixture; SetUp empties it so that no test sees
// another one's messages.
std::vector<std::string> g_MeshIndexRaised;

class MeshIndicesTest : public MeshTestBase
{
protected:
    void SetUp() override
    {
        MeshTestBase::SetUp();
        g_MeshIndexRaised.clear();
        // The hook records and returns instead of throwing, so the script function runs on to its
        // own failure result, such as false or 0.
        m_Scripts.raiseArgumentException = [](const char* message) { g_MeshIndexRaised.push_back(message); };
        SetScriptComponentServices(&m_Scripts);
    }
    void TearDown() override
    {
        // The services hold a pointer into this fixture, so it is withdrawn before the fixture
        // object goes away.
        SetScriptComponentServices(nullptr);
        MeshTestBase::TearDown();
    }

    /// A mesh of `count` positions (i, 2i, -i).
    Mesh* MakeIndexedMesh(uint32_t count)
    {
        Mesh* mesh = MakeMesh();
        // Only the position channel is asked for, which makes it channel 0 of the data written
        // below. With a count of 0 the channel exists but the loop writes nothing.
        mesh->ResizeVertices(count, VertexChannelBit(kVertexChannelVertex));
        VertexData& data = mesh->GetGeometry().m_VertexData;
        for (uint32_t v = 0; v < count; ++v)
        {
            const float position[3] = {float(v), float(2 * v), -float(v)};
            // Positions are placed by the channel's stride, not by sizeof(position), so the helper
            // does not depend on how the vertices are packed.
            std::memcpy(data.GetChannelDataPtr(0) + size_t(v) * data.GetChannelStride(0), position, sizeof(position));
        }
        return mesh;
    }

    // Decodes the index buffer two bytes at a time, low byte first: the bytes 02 01 become 0x0102.
    // Testing i + 1 against the size keeps an empty buffer from being read.
    static std::vector<uint32_t> Stored(const Mesh& mesh)
    {
        const dynamic_array<uint8_t>& buffer = mesh.GetGeometry().m_IndexBuffer;
        std::vector<uint32_t> out;
        for (size_t i = 0; i + 1 < buffer.size(); i += 2)
            out.push_back(uint32_t(buffer[i]) | uint32_t(buffer[i + 1]) << 8);
        return out;
    }

    // Copies the list into a standard vector, so it can be compared with a braced list and printed
    // by gtest when it differs.
    static std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& list)
    {
        return std::vector<uint32_t>(list.begin(), list.end());
    }

    // Checks that the sub-meshes lie back to back in order and that the last one ends where the
    // buffer ends. Counts of 3, 6 and 3 must give starts at bytes 0, 6 and 18 and a buffer of 24
    // bytes.
    static void ExpectConsecutive(const Mesh& mesh)
    {
        uint32_t expected = 0;
        for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s)
        {
            EXPECT_EQ(mesh.GetSubMesh(s).firstByte, expected) << "sub-mesh " << s;
            expected += mesh.GetSubMesh(s).indexCount * 2;
        }
        EXPECT_EQ(mesh.GetGeometry().m_IndexBuffer.size(), expected);
    }

    // Installed by address in SetUp, so it has to live as long as the test body does.
    ScriptComponentServices m_Scripts;
};

// Counts bounds notifications, which tells a call that notified once from one that notified twice
// or not at all.
class MeshBoundsCounter : public MeshListener
{
public:
    void OnMeshReleased(Mesh&) override {}
    void OnMeshBoundsChanged(Mesh&) override { ++m_Count; }
    int m_Count = 0;
};
}

// The cube starts with two sub-meshes of 18 indices. The refused count must leave both in place,
// so the second one is read as well as the count.
TEST_F(MeshIndicesTest, NegativeScriptSubMeshCountLogsAndKeepsSubMeshes)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    LogCapture capture;
    Mesh_set_subMeshCount(*mesh, -1);
    EXPECT_EQ(capture.CountContaining("subMeshCount can't be set to negative value"), 1u);
    EXPECT_EQ(Mesh_get_subMeshCount(*mesh), 2);
    EXPECT_EQ(mesh->GetSubMesh(1).indexCount, 18u);
}

TEST_F(MeshIndicesTest, ShrinkCutsAtFirstDroppedSubMeshAndGrowAddsEmptyOnes)
{
    Mesh* mesh = MakeIndexedMesh(12);
    mesh->SetSubMeshCount(3, false);
    const uint32_t first[] = {0, 1, 2}, second[] = {3, 4, 5, 6, 7, 8}, third[] = {9, 10, 11};
    ASSERT_TRUE(mesh->SetIndices32(first, 3, 0, kPrimitiveTriangles, true));
    ASSERT_TRUE(mesh->SetIndices32(second, 6, 1, kPrimitiveTriangles, true));
    ASSERT_TRUE(mesh->SetIndices32(third, 3, 2, kPrimitiveTriangles, true));
    // The three lists were set one after another, so this confirms the starting layout before the
    // shrink is judged.
    ExpectConsecutive(*mesh);
    const uint8_t flagsBefore = mesh->GetFlags();
    // Clears the bits left by the three index writes; a bit seen after the shrink could then come
    // only from the shrink.
    mesh->ClearChangeBits();

    mesh->SetSubMeshCount(1, true);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(Stored(*mesh), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh->GetFlags() & (kMeshIndicesChanged | kMeshVertexDataChanged), 0) << "no change is recorded";
    (void)flagsBefore;

    // The new sub-meshes start at the end of what is left, three indices of two bytes, hence byte
    // 6 for both, since an empty one takes no room.
    mesh->SetSubMeshCount(3, true);
    ASSERT_EQ(mesh->GetSubMeshCount(), 3u);
    for (size_t s = 1; s < 3; ++s)
    {
        const SubMesh& added = mesh->GetSubMesh(s);
        EXPECT_EQ(added.firstByte, 6u);
        EXPECT_EQ(added.indexCount, 0u);
        EXPECT_EQ(added.topology, kPrimitiveTriangles);
        EXPECT_EQ(added.vertexCount, 0u);
        EXPECT_EQ(added.localAABB.m_Center, Vector3f(0, 0, 0));
        EXPECT_EQ(added.localAABB.m_Extent, Vector3f(0, 0, 0));
    }
    // With no sub-mesh left the buffer must be empty too, not just unreferenced.
    mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(mesh->GetSubMeshCount(), 0u);
    EXPECT_TRUE(mesh->GetGeometry().m_IndexBuffer.empty());
}

// Each row breaks one rule and satisfies the others, so the logged message identifies the check
// that refused it. A valid list is set first to show that a refusal does not disturb it.
TEST_F(MeshIndicesTest, SetIndicesChecksInOrderAndLeavesIndicesOnRefusal)
{
    Mesh* mesh = MakeIndexedMesh(8);
    const uint32_t kept[] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices32(kept, 3, 0, kPrimitiveTriangles, true));
    const uint32_t seven[] = {0, 1, 2, 3, 4, 5, 6};
    // The mesh has vertices 0 to 7, so 8 is the smallest index that is out of range.
    const uint32_t reaching[] = {0, 1, 8};
    struct Case
    {
        const char* name;
        const uint32_t* indices;
        uint32_t count;
        uint32_t subMesh;
        int32_t topology;
        const char* message;
    };
    const Case cases[] = {
        {"null", nullptr, 3, 0, kPrimitiveTriangles, "failed setting triangles. triangles is NULL"},
        {"sub-mesh", kept, 3, 1, kPrimitiveTriangles, "Failed setting triangles. Submesh index is out of bounds."},
        {"multiple of 3", seven, 7, 0, kPrimitiveTriangles,
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"vertex count", reaching, 3, 0, kPrimitiveTriangles,
            "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 8"},
        {"topology", kept, 3, 0, 6, "Failed setting triangles. The topology is not one of"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row keeps the count of one entry from including messages of
        // earlier rows.
        LogCapture capture;
        EXPECT_FALSE(mesh->SetIndices32(c.indices, c.count, c.subMesh, c.topology, true)) << c.name;
        ASSERT_EQ(capture.Entries().size(), 1u) << c.name;
        // rfind with position 0 is a prefix test, which lets a message carry more text after the
        // part given in the row.
        EXPECT_EQ(capture.Entries()[0].message.rfind(c.message, 0), 0u) << c.name << ": " << capture.Entries()[0].message;
        EXPECT_EQ(capture.Entries()[0].instanceID, mesh->GetInstanceID()) << c.name;
        EXPECT_EQ(Stored(*mesh), (std::vector<uint32_t>{0, 1, 2})) << c.name;
    }
    // The same seven indices that were refused as triangles pass as lines, so the multiple-of-3
    // rule depends on the topology.
    EXPECT_TRUE(mesh->SetIndices32(seven, 7, 0, kPrimitiveLines, true)) << "lines accept any count";
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 7u);
    EXPECT_EQ(mesh->GetSubMesh(0).topology, kPrimitiveLines);
}

// Rewrites the first of two sub-meshes with a longer and then a shorter list. The second one's
// start and bytes must move, while its index values stay 7, 8, 9.
TEST_F(MeshIndicesTest, GrowingASubMeshMovesTheFollowingOnesUp)
{
    Mesh* mesh = MakeIndexedMesh(10);
    mesh->SetSubMeshCount(2, false);
    const uint32_t a[] = {0, 1, 2}, b[] = {7, 8, 9};
    ASSERT_TRUE(mesh->SetIndices32(a, 3, 0, kPrimitiveTriangles, true));
    ASSERT_TRUE(mesh->SetIndices32(b, 3, 1, kPrimitiveTriangles, true));
    const uint32_t grown[] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(mesh->SetIndices32(grown, 6, 0, kPrimitiveTriangles, true));
    // Six indices of two bytes now precede the second sub-mesh, so its start goes from byte 6 to
    // byte 12.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(Stored(*mesh), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 7, 8, 9}));
    // The 16-bit entry point is used for the way back, and the list runs downwards so that the
    // range has to come from the minimum and maximum, not from the first and last index.
    const uint16_t shrunk[] = {6, 5, 4};
    ASSERT_TRUE(mesh->SetIndices16(shrunk, 3, 0, kPrimitiveTriangles, true));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(Stored(*mesh), (std::vector<uint32_t>{6, 5, 4, 7, 8, 9}));
    ExpectConsecutive(*mesh);
    // Vertex range and bounds of the written sub-mesh.
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 4u);
    // The lowest index is 4 and the highest 6, giving 6 - 4 + 1 = 3 vertices.
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 3u);
    // Vertices 4 and 6 lie at (4, 8, -4) and (6, 12, -6). Because z falls as the index rises, the
    // minimum z comes from vertex 6.
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.GetMin(), Vector3f(4, 8, -6));
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.GetMax(), Vector3f(6, 12, -4));
}

TEST_F(MeshIndicesTest, SetIndicesFlagsAndNotifications)
{
    Mesh* mesh = MakeIndexedMesh(6);
    // Set before the listener is added, so this change is not counted. The centre is unlike
    // anything the positions would give, which makes it recognisable further down.
    mesh->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    MeshBoundsCounter counter;
    MeshListenerNode node;
    node.m_Target = &counter;
    mesh->AddListener(node);
    mesh->ClearChangeBits();

    const uint32_t tri[] = {3, 4, 5};
    // With the last argument false the sub-mesh box is not worked out from vertices 3 to 5; its
    // extent stays zero.
    ASSERT_TRUE(mesh->SetIndices32(tri, 3, 0, kPrimitiveTriangles, false));
    EXPECT_EQ(counter.m_Count, 0) << "kept bounds tell nobody";
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Extent, Vector3f(0, 0, 0));
    EXPECT_NE(mesh->GetFlags() & kMeshIndicesChanged, 0);
    ASSERT_TRUE(mesh->SetIndices32(tri, 3, 0, kPrimitiveTriangles, true));
    EXPECT_EQ(counter.m_Count, 1);

    const uint16_t small[] = {0, 1, 2};
    // The whole-mesh flag replaces the range of the used vertices, 0 to 2, by all six. The
    // sub-mesh box takes the centre given to SetBounds; the six positions themselves would have
    // given (2.5, 5, -2.5).
    ASSERT_TRUE(mesh->SetIndices(small, 3, 0, kPrimitiveTriangles, kMeshIndices16Bit | kMeshIndicesWholeMeshRange));
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 0u);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 6u);
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Center, Vector3f(1, 2, 3));

    // Reserve only: room for the indices, zeroed, no null or range check.
    ASSERT_TRUE(mesh->SetIndices(nullptr, 6, 0, kPrimitiveTriangles, kMeshIndicesReserveOnly | kMeshIndicesKeepBounds));
    // The sub-mesh grows from three to six indices: the old three stay and only the added room is
    // zero.
    EXPECT_EQ(Stored(*mesh), (std::vector<uint32_t>{0, 1, 2, 0, 0, 0}));
    // The node and its listener are locals, while the mesh lives until TearDown, so the node must
    // leave the mesh's list here.
    node.Unlink();
}

// Four sub-meshes, one for each topology, are read back as plain triangle lists, singly, together
// and by triangle number.
TEST_F(MeshIndicesTest, TrianglesOfEachTopology)
{
    Mesh* mesh = MakeIndexedMesh(8);
    mesh->SetSubMeshCount(4, false);
    const uint32_t strip[] = {0, 1, 2, 2, 3, 4};
    const uint32_t quads[] = {0, 1, 2, 3, 4, 5};  // one quad and an ignored remainder
    const uint32_t lines[] = {5, 6, 6, 7};
    const uint32_t list[] = {7, 6, 5};
    ASSERT_TRUE(mesh->SetIndices32(strip, 6, 0, kPrimitiveTriangleStrip, true));
    ASSERT_TRUE(mesh->SetIndices32(quads, 6, 1, kPrimitiveQuads, true));
    ASSERT_TRUE(mesh->SetIndices32(lines, 4, 2, kPrimitiveLines, true));
    ASSERT_TRUE(mesh->SetIndices32(list, 3, 3, kPrimitiveTriangles, true));

    dynamic_array<uint32_t> out(kMemTempAlloc);
    // The strip has four windows: (0,1,2), (1,2,2), (2,2,3) and (2,3,4). The middle two repeat an
    // index and are dropped. The last starts at an odd place, so its first two indices are swapped
    // to keep the winding, giving (3,2,4).
    mesh->GetTriangles(0, out);
    EXPECT_EQ(ToVector(out), (std::vector<uint32_t>{0, 1, 2, 3, 2, 4}));
    // The quad 0, 1, 2, 3 splits along its 0-2 diagonal into (0,1,2) and (0,2,3).
    mesh->GetTriangles(1, out);
    EXPECT_EQ(ToVector(out), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    {
        LogCapture capture;
        mesh->GetTriangles(2, out);
        // The list still held the quad's triangles, so an empty result shows that a refused read
        // clears it.
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(capture.CountContaining("Failed getting triangles. Submesh topology is lines or points."), 1u);
        mesh->GetTriangles(9, out);
        EXPECT_EQ(capture.CountContaining("Failed getting triangles. Submesh index is out of bounds."), 1u);
        // Raw indices are returned for lines as well; only the triangle reads depend on the
        // topology.
        mesh->GetIndices(2, out);
        EXPECT_EQ(ToVector(out), (std::vector<uint32_t>{5, 6, 6, 7}));
        mesh->GetIndices(4, out);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(capture.CountContaining("Failed getting indices. Submesh index is out of bounds."), 1u);
    }
    {
        LogCapture capture;
        // The results are joined in sub-mesh order. The lines sub-mesh adds nothing and logs once,
        // but does not stop the ones after it.
        mesh->GetAllTriangles(out);
        EXPECT_EQ(ToVector(out), (std::vector<uint32_t>{0, 1, 2, 3, 2, 4, 0, 1, 2, 0, 2, 3, 7, 6, 5}));
        EXPECT_EQ(capture.CountContaining("Submesh topology is lines or points."), 1u);
    }
    uint32_t a = 0, b = 0, c = 0;
    // Triangles are numbered across the sub-meshes: the strip yields 0 and 1, the quad 2 and 3,
    // the lines none, so the list's only triangle is number 4.
    EXPECT_TRUE(mesh->GetTriangle(4, a, b, c));
    EXPECT_EQ((std::vector<uint32_t>{a, b, c}), (std::vector<uint32_t>{7, 6, 5}));
    EXPECT_FALSE(mesh->GetTriangle(5, a, b, c)) << "the triangle count itself is past the end";
}

TEST_F(MeshIndicesTest, TriangleAdaptersReplaceTheListWithOneOrEverySubMesh)
{
    Mesh* mesh = MakeIndexedMesh(8);
    mesh->SetSubMeshCount(2, false);
    const uint32_t strip[] = {0, 1, 2, 2, 3, 4};
    const uint32_t list[] = {7, 6, 5};
    ASSERT_TRUE(mesh->SetIndices32(strip, 6, 0, kPrimitiveTriangleStrip, true));
    ASSERT_TRUE(mesh->SetIndices32(list, 3, 1, kPrimitiveTriangles, true));

    struct Case
    {
        // The adapters share one signature, so the table can hold them as values and call them
        // alike.
        MeshTrianglesAdapter read;
        uint32_t subMesh;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {GetSubMeshTrianglesAdapter, 0, {0, 1, 2, 3, 2, 4}},
        {GetSubMeshTrianglesAdapter, 1, {7, 6, 5}},
        {GetAllTrianglesAdapter, 1, {0, 1, 2, 3, 2, 4, 7, 6, 5}},
        {GetAllTrianglesAdapter, 0xFFFFFFFFu, {0, 1, 2, 3, 2, 4, 7, 6, 5}},  // the index is not read
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint32_t> out(kMemTempAlloc);
        out.push_back(99);  // what the list held before goes
        c.read(*mesh, c.subMesh, out);
        EXPECT_EQ(ToVector(out), c.expected) << c.subMesh;
    }

    // The script read takes the all-sub-meshes adapter for -1 and the single one otherwise.
    dynamic_array<int32_t> script(kMemTempAlloc);
    Mesh_GetTrianglesImpl(*mesh, -1, script);
    // Two triangles from the strip and one from the list make nine indices.
    EXPECT_EQ(script.size(), 9u);
    Mesh_GetTrianglesImpl(*mesh, 1, script);
    EXPECT_EQ(std::vector<int32_t>(script.begin(), script.end()), (std::vector<int32_t>{7, 6, 5}));
    LogCapture capture;
    dynamic_array<uint32_t> out(kMemTempAlloc);
    // With two sub-meshes, 2 is the first index out of range; the adapter passes on the mesh's own
    // message and leaves the list empty.
    GetSubMeshTrianglesAdapter(*mesh, 2, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(capture.CountContaining("Failed getting triangles. Submesh index is out of bounds."), 1u);
}

TEST_F(MeshIndicesTest, SwapIndexBytesReversesEachIndex)
{
    // 0x0300 vertices are enough for 0x0201 to pass the range check when the list is set.
    Mesh* mesh = MakeIndexedMesh(0x0300);
    const uint32_t tri[] = {0x0102, 0x0201, 0x0003};
    ASSERT_TRUE(mesh->SetIndices32(tri, 3, 0, kPrimitiveTriangles, false));
    mesh->SwapIndexBytes();
    // 0x0102 is stored as the bytes 02 01; after the swap they are 01 02 and read as 0x0201. The
    // last index becomes 0x0300, equal to the vertex count, so the swap does not check ranges.
    EXPECT_EQ(Stored(*mesh), (std::vector<uint32_t>{0x0201, 0x0102, 0x0300}));
}

// Loaded data may let two sub-meshes draw the same bytes. Writing to one in place would change the
// other, so the edit must first give each its own stretch.
TEST_F(MeshIndicesTest, OverlappingLoadedRangesAreLaidOutBeforeAnEdit)
{
    Mesh* mesh = MakeIndexedMesh(6);
    dynamic_array<uint8_t> buffer(kMemVertexData);
    for (uint8_t index : {0, 1, 2, 3, 4, 5})
    {
        // The buffer is built as raw bytes: the index in the low byte, then a zero high byte.
        buffer.push_back(index);
        buffer.push_back(0);
    }
    dynamic_array<SubMesh> subMeshes;
    SubMesh shared;
    shared.indexCount = 6;
    subMeshes.push_back(shared);
    subMeshes.push_back(shared);  // both draw the same six indices
    mesh->SetIndexData(buffer, subMeshes);
    const uint32_t tri[] = {5, 4, 3};
    ASSERT_TRUE(mesh->SetIndices32(tri, 3, 0, kPrimitiveTriangles, true));
    ExpectConsecutive(*mesh);
    // The edited sub-mesh has its three new indices and the other keeps a full copy of the six it
    // drew before, starting at byte 6.
    EXPECT_EQ(Stored(*mesh), (std::vector<uint32_t>{5, 4, 3, 0, 1, 2, 3, 4, 5}));
}

TEST_F(MeshIndicesTest, GetSubMeshIndexPointerRefusesAnIndexPastTheCount)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    EXPECT_NE(mesh->GetSubMeshIndexPointer(1), nullptr);
    // The cube has sub-meshes 0 and 1, so 2 is the first index refused, and the answer is null.
    EXPECT_EQ(mesh->GetSubMeshIndexPointer(2), nullptr);
}

using MeshIndexScriptCallsTest = MeshIndicesTest;

// The cube begins with two sub-meshes. Writing with -1 puts the whole list into one, and reading
// with -1 or with 0 then gives the same six indices.
TEST_F(MeshIndexScriptCallsTest, SetTrianglesWithMinusOneLeavesOneSubMesh)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    const int32_t triangles[] = {0, 1, 2, 2, 1, 3};
    // The two sixes are the array's length and the number of indices to use, in that order.
    EXPECT_TRUE(Mesh_SetTrianglesImpl(*mesh, -1, kPrimitiveTriangles, triangles, 6, 6, true));
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    dynamic_array<int32_t> out(kMemTempAlloc);
    Mesh_GetTrianglesImpl(*mesh, -1, out);
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));
    Mesh_GetIndicesImpl(*mesh, 0, out);
    EXPECT_EQ(out.size(), 6u);
    EXPECT_TRUE(g_MeshIndexRaised.empty());
}

TEST_F(MeshIndexScriptCallsTest, CountsAndSubMeshIndicesAreCheckedBeforeAnyChange)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    const int32_t triangles[] = {0, 1, 2};
    // Six indices are asked of an array of three, so the call must stop before it reads past the
    // end.
    EXPECT_FALSE(Mesh_SetTrianglesImpl(*mesh, -1, kPrimitiveTriangles, triangles, 3, 6, true));
    // A negative count raises as well, which accounts for the second recorded message.
    EXPECT_FALSE(Mesh_SetIndicesImpl(*mesh, 0, kPrimitiveTriangles, triangles, 3, -3, true));
    ASSERT_EQ(g_MeshIndexRaised.size(), 2u);
    EXPECT_EQ(g_MeshIndexRaised[0], "Mesh.SetTriangles: index count 6 does not fit the array of length 3");
    EXPECT_EQ(mesh->GetSubMeshCount(), 2u) << "the -1 sub-mesh count change comes after the check";

    struct Case
    {
        int32_t subMesh;
        bool valid;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{-1, false}, Case{-7, false}})
    {
        g_MeshIndexRaised.clear();
        const int32_t start = Mesh_GetIndexStartImpl(*mesh, c.subMesh);
        const int32_t count = Mesh_GetIndexCountImpl(*mesh, c.subMesh);
        // Both getters raise on their own, so an invalid sub-mesh leaves two messages and a valid
        // one none.
        EXPECT_EQ(g_MeshIndexRaised.size(), c.valid ? 0u : 2u) << c.subMesh;
        // The start is counted in indices, not bytes: the cube's second sub-mesh gives 18, though
        // it begins at byte 36.
        EXPECT_EQ(start, c.valid ? c.subMesh * 18 : 0) << c.subMesh;
        EXPECT_EQ(count, c.valid ? 18 : 0) << c.subMesh;
    }
    LogCapture capture;
    // Only -1 means the whole mesh here. -2 is treated as a sub-mesh index out of bounds, and is
    // reported through the log instead of the exception hook.
    EXPECT_FALSE(Mesh_SetTrianglesImpl(*mesh, -2, kPrimitiveTriangles, triangles, 3, 3, true));
    EXPECT_TRUE(capture.Contains("Failed setting triangles. Submesh index is out of bounds."));
    // -1 names no vertex, and the ordinary range check refuses it just like an index that is too
    // high.
    const int32_t negative[] = {0, -1, 2};
    EXPECT_FALSE(Mesh_SetTrianglesImpl(*mesh, 0, kPrimitiveTriangles, negative, 3, 3, true));
    EXPECT_TRUE(capture.Contains("Some indices are referencing out of bounds vertices"));
}

TEST_F(MeshIndicesTest, ReservedRoomOfAMeshWithoutVerticesReadsNoPosition)
{
    // The zeroed room names vertex 0, which a mesh with an empty position channel does not have.
    Mesh* mesh = MakeIndexedMesh(0);
    ASSERT_TRUE(mesh->GetVertexData().HasChannel(kVertexChannelVertex));
    ASSERT_TRUE(mesh->SetIndices(nullptr, 3, 0, kPrimitiveTriangles, kMeshIndicesReserveOnly));
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Extent, Vector3f(0, 0, 0));
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Extent, Vector3f(0, 0, 0));

    // With positions, only the indices that name one of them count.
    Mesh* grown = MakeIndexedMesh(3);
    // Three vertices and three reserved indices, so the six bytes copied in below exactly fill the
    // buffer.
    ASSERT_TRUE(grown->SetIndices(nullptr, 3, 0, kPrimitiveLines, kMeshIndicesReserveOnly));
    dynamic_array<uint8_t>& buffer = grown->GetGeometry().m_IndexBuffer;
    const uint16_t written[] = {2, 7, 1};
    // Writing straight into the buffer goes around the range check of SetIndices, which is how
    // index 7 gets in.
    std::memcpy(buffer.data(), written, sizeof(written));
    grown->RecalculateSubMeshBounds(0);
    // Index 7 is passed over, leaving (2, 4, -2) and (1, 2, -1): their centre is (1.5, 3, -1.5)
    // and the half size (0.5, 1, 0.5).
    EXPECT_EQ(grown->GetSubMesh(0).localAABB.m_Center, Vector3f(1.5f, 3, -1.5f));
    EXPECT_EQ(grown->GetSubMesh(0).localAABB.m_Extent, Vector3f(0.5f, 1, 0.5f));
}

TEST_F(MeshIndicesTest, SubMeshBoundsFollowTheLibraryMinimumAndMaximumOverEveryKindOfPosition)
{
    // Positions named in index order: signed zeros (the first of two equal values stays), a quiet
    // NaN (passed over), a signalling NaN (which makes its axis NaN), infinities.
    const float quiet = std::numeric_limits<float>::quiet_NaN();
    const float signalling = std::numeric_limits<float>::signaling_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* what;
        std::vector<Vector3f> positions;
    };
    const Row rows[] = {
        {"zeros", {{-0.0f, 0.0f, 1.0f}, {0.0f, -0.0f, 2.0f}, {0.0f, 0.0f, -0.0f}}},
        {"quiet NaN", {{1.0f, quiet, 2.0f}, {quiet, 3.0f, -1.0f}, {-2.0f, 4.0f, quiet}}},
        {"signalling NaN", {{1.0f, 2.0f, 3.0f}, {signalling, 0.5f, 1.0f}, {-1.0f, 2.5f, 7.0f}}},
        {"NaN first", {{quiet, quiet, quiet}, {-0.0f, 1.0f, 2.0f}, {0.0f, -1.0f, 2.0f}}},
        {"infinities", {{-inf, 1.0f, inf}, {2.0f, inf, -inf}, {3.0f, -2.0f, 0.0f}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Mesh* mesh = MakeIndexedMesh(3);
        VertexData& data = mesh->GetGeometry().m_VertexData;
        for (uint32_t v = 0; v < 3; ++v)
            std::memcpy(data.GetChannelDataPtr(0) + size_t(v) * data.GetChannelStride(0), &row.positions[v], sizeof(Vector3f));
        // Each position is visited twice, the second time in reverse. The order matters for the
        // zeros, where which of two equal values came first decides the sign.
        const uint32_t indices[] = {0, 1, 2, 2, 1, 0};
        ASSERT_TRUE(mesh->SetIndices32(indices, 6, 0, kPrimitiveTriangles, true));
        mesh->RecalculateSubMeshBounds(0);
        // The reference box is built one index at a time with the library functions, in the same
        // order as the index list.
        MinMaxAABB expected;
        for (const uint32_t index : indices)
        {
            const Vector3f& p = row.positions[index];
            // fmin and fmax return the other operand when one is a quiet NaN. In the quiet NaN row
            // x runs 1, NaN, -2, so that axis spans -2 to 1.
            expected.m_Min = Vector3f(std::fmin(expected.m_Min.x, p.x), std::fmin(expected.m_Min.y, p.y), std::fmin(expected.m_Min.z, p.z));
            expected.m_Max = Vector3f(std::fmax(expected.m_Max.x, p.x), std::fmax(expected.m_Max.y, p.y), std::fmax(expected.m_Max.z, p.z));
        }
        const AABB box((expected.m_Min + expected.m_Max) * 0.5f, (expected.m_Max - expected.m_Min) * 0.5f);
        const AABB& got = mesh->GetSubMesh(0).localAABB;
        // The bytes are compared because == would treat -0 and 0 as equal and a NaN as unlike
        // itself. NaN does occur: in the infinities row z spans -inf to inf, and the sum of the
        // two is NaN.
        EXPECT_EQ(0, std::memcmp(&got.m_Center, &box.m_Center, sizeof(Vector3f)));
        EXPECT_EQ(0, std::memcmp(&got.m_Extent, &box.m_Extent, sizeof(Vector3f)));
    }
}

// 16-bit lists of every length up to 27 (the eight-wide range and its tail), with the lowest and
// highest index at every place: the written sub-mesh's vertex range, and one index past the
// vertices, wherever it sits, refuses the whole list.
TEST_F(MeshIndicesTest, SixteenBitIndexRangesAndOutOfRangeIndicesAtEveryPlace)
{
    // The last valid index is 59999, and 60000 still fits in 16 bits, so a value just out of range
    // can be written.
    Mesh* mesh = MakeIndexedMesh(60000);
    for (uint32_t count = 3; count <= 27; count += 3)
    {
        for (uint32_t place = 0; place < count; ++place)
        {
            SCOPED_TRACE(testing::Message() << count << " indices, extremes at " << place);
            std::vector<uint16_t> indices(count);
            // The filler stays within 30000 to 30999, well between the two extremes, and jumps
            // about: 30000, 30919, 30838.
            for (uint32_t i = 0; i < count; ++i)
                indices[i] = uint16_t(30000 + (i * 7919) % 1000);
            indices[place] = 59999;
            // The lowest index sits next to the highest and wraps round, so with the highest in
            // the last place the lowest is in the first.
            indices[(place + 1) % count] = 1;
            ASSERT_TRUE(mesh->SetIndices16(indices.data(), count, 0, kPrimitiveTriangles, true));
            EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, count > 1 ? 1u : 59999u);
            // From 1 to 59999 inclusive is 59999 vertices.
            EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, count > 1 ? 59999u : 1u);

            // Only this one index changes and the rest of the list stays valid, so the refusal
            // shows that the check reached this place.
            indices[place] = 60000;
            LogCapture capture;
            EXPECT_FALSE(mesh->SetIndices16(indices.data(), count, 0, kPrimitiveTriangles, true));
            EXPECT_TRUE(capture.Contains("Some indices are referencing out of bounds vertices"));
        }
    }
}
