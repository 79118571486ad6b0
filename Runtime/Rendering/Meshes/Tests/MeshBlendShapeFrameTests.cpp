/*
 * Exercises blend shape frames on a three-vertex mesh: adding them, reading them back, refusing
 * bad input, and the free functions that take raw pointers with lengths. Frames are added as dense
 * delta arrays, stored as sparse per-vertex records in arrays shared by all channels, and expanded
 * to dense arrays again on reading. The fixture routes argument errors into a file-level list,
 * which tests drain to compare the exact messages. Errors accumulate until drained, so each drain
 * covers everything raised since the previous one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Meshes/MeshScriptCalls.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"

namespace
{
// Lives at namespace scope because the handler lambda captures nothing. It outlives each fixture,
// so SetUp has to empty it or messages would leak into the next test.
std::vector<std::string> g_BlendShapeFrameRaised;

class MeshBlendShapeFramesTest : public MeshTestBase
{
protected:
    void SetUp() override
    {
        MeshTestBase::SetUp();
        g_BlendShapeFrameRaised.clear();
        m_Scripts.raiseArgumentException = [](const char* message) { g_BlendShapeFrameRaised.push_back(message); };
        // The registered pointer refers to a fixture member, so TearDown must reset it before the
        // fixture is destroyed; otherwise it would dangle.
        SetScriptComponentServices(&m_Scripts);
        m_Mesh = MakeMesh();
        // Three vertices fix the required length of every delta and output array in these tests.
        m_Mesh->ResizeVertices(3, VertexChannelBit(kVertexChannelVertex));
    }
    void TearDown() override
    {
        SetScriptComponentServices(nullptr);
        MeshTestBase::TearDown();
    }

    // Null normals become an empty span, which counts as not supplied. A non-null vector keeps its
    // real length, so a wrong size reaches the mesh's own check. Tangents are never supplied here.
    bool Add(const char* name, float weight, const std::vector<Vector3f>& vertices, const std::vector<Vector3f>* normals = nullptr)
    {
        return m_Mesh->AddBlendShapeFrame(name, weight, vertices,
            normals != nullptr ? std::span<const Vector3f>(*normals) : std::span<const Vector3f>(), {});
    }

    // Joins messages in the order raised and empties the list. An empty result means nothing was
    // raised since the last call.
    std::string TakeRaised()
    {
        std::string joined;
        for (const std::string& message : g_BlendShapeFrameRaised)
            joined += (joined.empty() ? "" : " | ") + message;
        g_BlendShapeFrameRaised.clear();
        return joined;
    }

    ScriptComponentServices m_Scripts;
    Mesh* m_Mesh = nullptr;
    // Only vertex 1 moves, so a frame built from this alone stores a single record.
    const std::vector<Vector3f> m_Moves = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
};
}

TEST_F(MeshBlendShapeFramesTest, FramesGrowTheLastChannelWithIncreasingWeights)
{
    // Drops change bits left from setup, so the flag check at the end sees only what adding frames
    // did.
    m_Mesh->ClearChangeBits();
    ASSERT_TRUE(Add("A", 100.0f, m_Moves));
    const BlendShapeData& shapes = m_Mesh->GetBlendShapeData();
    ASSERT_EQ(shapes.channels.size(), 1u);
    EXPECT_EQ(shapes.channels[0].frameIndex, 0);
    EXPECT_EQ(shapes.channels[0].frameCount, 1);
    EXPECT_EQ(shapes.channels[0].nameHash, Crc32OfText("A"));

    // Weights must strictly increase within a channel: after 100, both 50 and an equal 100 are
    // refused, while 120 is accepted below.
    EXPECT_FALSE(Add("A", 50.0f, m_Moves));
    EXPECT_FALSE(Add("A", 100.0f, m_Moves));
    EXPECT_EQ(TakeRaised(), "Blend shape frame weight must be greather than previous frame weight | "
                            "Blend shape frame weight must be greather than previous frame weight");
    EXPECT_EQ(shapes.shapes.size(), 1u) << "a refused frame changes nothing";
    ASSERT_TRUE(Add("A", 120.0f, m_Moves));
    EXPECT_EQ(m_Mesh->GetBlendShapeFrameCount(0), 2);
    EXPECT_EQ(m_Mesh->GetBlendShapeFrameWeight(0, 1), 120.0f);

    ASSERT_TRUE(Add("B", 10.0f, m_Moves)) << "a new channel's first frame has no weight condition";
    // frameIndex is the position of the channel's first frame in the shared frame array. A
    // occupies 0 and 1, so B starts at 2.
    EXPECT_EQ(shapes.channels[1].frameIndex, 2);
    // 500 exceeds A's last weight of 120, but A is no longer the last channel. Only the last one
    // can grow, which keeps each channel's frames contiguous.
    EXPECT_FALSE(Add("A", 500.0f, m_Moves));
    EXPECT_EQ(TakeRaised(), "Blend shape name already exists");
    EXPECT_EQ(m_Mesh->GetBlendShapeCount(), 2);
    EXPECT_EQ(m_Mesh->GetBlendShapeIndex("B"), 1);
    EXPECT_EQ(m_Mesh->GetBlendShapeIndex("C"), -1);
    EXPECT_EQ(shapes.FindChannelByHash(Crc32OfText("B")), 1);
    EXPECT_EQ(shapes.FindChannelByHash(Crc32OfText("C")), -1);
    EXPECT_EQ(m_Mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged), 0) << "frames record no change";
}

TEST_F(MeshBlendShapeFramesTest, OnlyMeaningfulDeltasAreStored)
{
    ASSERT_TRUE(Add("Zero", 1.0f, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    const BlendShapeData& shapes = m_Mesh->GetBlendShapeData();
    EXPECT_EQ(shapes.shapes[0].vertexCount, 0u) << "still a frame, with no records";
    EXPECT_EQ(m_Mesh->GetBlendShapeFrameCount(0), 1);

    // Vertex 0 sits exactly on the threshold and is dropped, vertex 1 is zero, and vertex 2 at
    // 2e-5 is kept, leaving one record.
    const std::vector<Vector3f> normals = {{1e-5f, 0, 0}, {0, 0, 0}, {0, 2e-5f, 0}};
    ASSERT_TRUE(Add("Normals", 1.0f, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, &normals));
    const MeshBlendShape& frame = shapes.shapes[1];
    ASSERT_EQ(frame.vertexCount, 1u) << "a normal delta of exactly 1e-5 does not count";
    // firstVertex is an offset into the shared record array, while the record's index names the
    // mesh vertex it applies to.
    EXPECT_EQ(shapes.vertices[frame.firstVertex].index, 2u);
    EXPECT_TRUE(frame.hasNormals);
    EXPECT_FALSE(frame.hasTangents);

    // Both flags start out wrong on a copy, so UpdateFlags has to set one and clear the other from
    // the records alone.
    MeshBlendShape recomputed = frame;
    recomputed.hasNormals = false;
    recomputed.hasTangents = true;
    recomputed.UpdateFlags(shapes.vertices);
    EXPECT_TRUE(recomputed.hasNormals);
    EXPECT_FALSE(recomputed.hasTangents);
}

TEST_F(MeshBlendShapeFramesTest, FrameVerticesReadBackDense)
{
    const std::vector<Vector3f> normals = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    ASSERT_TRUE(Add("A", 1.0f, m_Moves, &normals));
    ASSERT_TRUE(Add("B", 1.0f, m_Moves));
    // Filling with 9s proves that reading overwrites every element, including vertices that have
    // no stored record.
    std::vector<Vector3f> vertices(3, Vector3f(9, 9, 9)), readNormals(3, Vector3f(9, 9, 9)), tangents(3, Vector3f(9, 9, 9));
    EXPECT_TRUE(m_Mesh->GetBlendShapeFrameVertices(0, 0, vertices, readNormals, tangents));
    EXPECT_EQ(vertices, m_Moves);
    EXPECT_EQ(readNormals, normals);
    EXPECT_EQ(tangents, std::vector<Vector3f>(3, Vector3f(0, 0, 0)));

    std::vector<Vector3f> untouched(3, Vector3f(9, 9, 9));
    // An empty tangent span skips that output and is not treated as a size mismatch.
    EXPECT_TRUE(m_Mesh->GetBlendShapeFrameVertices(1, 0, vertices, untouched, {}));
    EXPECT_EQ(untouched, std::vector<Vector3f>(3, Vector3f(0, 0, 0))) << "a frame without normal deltas reads zeros";
    EXPECT_TRUE(g_BlendShapeFrameRaised.empty());
}

TEST_F(MeshBlendShapeFramesTest, ChecksRaiseBeforeAnythingChanges)
{
    ASSERT_TRUE(Add("A", 1.0f, m_Moves));
    std::vector<Vector3f> three(3), two(2);
    // The mesh has one channel with one frame, so 0/0 is the only valid pair; each row breaks one
    // condition.
    struct Case
    {
        const char* name;
        int32_t channel;
        int32_t frame;
        bool shortArray;
        const char* raised;
    };
    const Case cases[] = {
        {"negative channel", -1, 0, false, "Blend shape index out of range."},
        {"channel at count", 1, 0, false, "Blend shape index out of range."},
        {"frame at count", 0, 1, false, "Blend shape frame index out of range."},
        {"negative frame", 0, -1, false, "Blend shape frame index out of range."},
        {"short array", 0, 0, true, "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(m_Mesh->GetBlendShapeFrameVertices(c.channel, c.frame, c.shortArray ? std::span<Vector3f>(two) : three, {}, {}))
            << c.name;
        EXPECT_EQ(TakeRaised(), c.raised) << c.name;
    }
    // Out-of-range getters raise and also return a neutral value: null, 0 or 0.0f. The last call
    // has a valid channel, so it reports the frame index instead.
    EXPECT_EQ(m_Mesh->GetBlendShapeName(3), nullptr);
    EXPECT_EQ(m_Mesh->GetBlendShapeFrameCount(-1), 0);
    EXPECT_EQ(m_Mesh->GetBlendShapeFrameWeight(0, 4), 0.0f);
    EXPECT_EQ(TakeRaised(), "Blend shape index out of range. | Blend shape index out of range. | "
                            "Blend shape frame index out of range.");

    const std::vector<Vector3f> shortNormals(2);
    // First the vertex array is short, then only the normals; both give the same message.
    EXPECT_FALSE(Add("B", 1.0f, {{0, 0, 0}, {0, 0, 0}}));
    EXPECT_FALSE(Add("B", 1.0f, m_Moves, &shortNormals));
    EXPECT_EQ(TakeRaised(), "AddBlendShape() input arrays size must match mesh vertex count | "
                            "AddBlendShape() input arrays size must match mesh vertex count");
    // Channel B was not created by the refused calls, and the one record left is A's move of
    // vertex 1.
    EXPECT_EQ(m_Mesh->GetBlendShapeCount(), 1);
    EXPECT_EQ(m_Mesh->GetBlendShapeData().vertices.size(), 1u);
}

TEST_F(MeshBlendShapeFramesTest, ScriptCallsPassArraysWithTheirLengths)
{
    // A null pointer with length 0 stands for an omitted array.
    Mesh_AddBlendShapeFrame(*m_Mesh, "Smile", 50.0f, m_Moves.data(), 3, nullptr, 0, nullptr, 0);
    EXPECT_EQ(Mesh_get_blendShapeCount(*m_Mesh), 1);
    core::string name(kMemString);
    EXPECT_TRUE(Mesh_GetBlendShapeName(*m_Mesh, 0, name));
    EXPECT_STREQ(name.c_str(), "Smile");
    // Index 1 equals the count, so this raises the message drained further down; the valid calls
    // in between add none.
    EXPECT_FALSE(Mesh_GetBlendShapeName(*m_Mesh, 1, name));
    EXPECT_EQ(Mesh_GetBlendShapeIndex(*m_Mesh, "Smile"), 0);
    EXPECT_EQ(Mesh_GetBlendShapeFrameCount(*m_Mesh, 0), 1);
    EXPECT_EQ(Mesh_GetBlendShapeFrameWeight(*m_Mesh, 0, 0), 50.0f);
    Vector3f out[3];
    Mesh_GetBlendShapeFrameVertices(*m_Mesh, 0, 0, out, 3, nullptr, 0, nullptr, 0);
    EXPECT_EQ(out[1], Vector3f(1, 0, 0));
    EXPECT_EQ(TakeRaised(), "Blend shape index out of range.");
    // A negative length is refused with its own message, distinct from the size mismatch one, even
    // though the pointer is valid.
    Mesh_AddBlendShapeFrame(*m_Mesh, "Frown", 1.0f, m_Moves.data(), -3, nullptr, 0, nullptr, 0);
    EXPECT_EQ(TakeRaised(), "Mesh.AddBlendShapeFrame: invalid array length -3");
    Mesh_ClearBlendShapes(*m_Mesh);
    const BlendShapeData& shapes = m_Mesh->GetBlendShapeData();
    EXPECT_TRUE(shapes.channels.empty() && shapes.shapes.empty() && shapes.vertices.empty() && shapes.fullWeights.empty());
}
