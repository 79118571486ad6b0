// Editing a mesh's vertex channels: the setters and their limits, bone weights, raw stream
// access, the transformed copy, and the script calls' argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshScriptCalls.h"
#include "Runtime/Rendering/Meshes/MeshStreamAccess.h"
#include "Runtime/Rendering/Meshes/VertexDataConversion.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"

namespace
{
// The exception hook installed in SetUp captures nothing, so the messages land in this
// namespace-level list. It outlives a single test, so SetUp empties it, and tests that raise in a
// loop empty it again before each case to keep their count of one exact.
std::vector<std::string> g_ChannelEditRaised;

// GetVertices writes one Vector3f per vertex through a bare pointer, so the vector has to be sized
// from the mesh's own vertex count before the call.
std::vector<Vector3f> ChannelEditPositions(const Mesh& mesh)
{
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    mesh.GetVertices(positions.data());
    return positions;
}

// Builds positions that differ from vertex to vertex, because x grows by scale at every step. With
// a scale of 1, vertex 8 is (8, 1, -2): 8 % 7 gives 1 and 8 % 3 gives 2. A scale of 0 would make
// vertices repeat.
std::vector<Vector3f> ChannelEditLine(uint32_t count, float scale = 1.0f)
{
    std::vector<Vector3f> positions;
    for (uint32_t v = 0; v < count; ++v)
        positions.push_back(Vector3f(float(v) * scale, float(v % 7), -float(v % 3)));
    return positions;
}

// Restores the capabilities and the thread's device a test changes, records raised exceptions.
class MeshChannelEditing : public MeshTestBase
{
protected:
    // Saves the colour-order capability before a test can change it, since the capabilities are
    // shared by the whole process. The script services and the thread's device are registered by
    // address, so both objects are fixture members and stay alive until TearDown unregisters them.
    void SetUp() override
    {
        MeshTestBase::SetUp();
        m_SavedSwap = GetGpuCapabilities().swapRedBlueInColors;
        m_Scripts.raiseArgumentException = [](const char* message) { g_ChannelEditRaised.push_back(message); };
        SetScriptComponentServices(&m_Scripts);
        g_ChannelEditRaised.clear();
        SetThreadGfxDevice(&m_Device);
    }
    // The meshes give their buffers back to m_Device first, while it is still the thread's device,
    // and the base class tears down last. The cast treats every entry of m_Objects as a Mesh, so a
    // test on this fixture must not register another kind of object there.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            static_cast<Mesh*>(object)->ReleaseDeviceBuffers(m_Device);
        SetThreadGfxDevice(nullptr);
        SetScriptComponentServices(nullptr);
        GetGpuCapabilities().swapRedBlueInColors = m_SavedSwap;
        MeshTestBase::TearDown();
    }

    Mesh* MakeCubeMesh()
    {
        Mesh* mesh = MakeMesh();
        MakeCube(*mesh);
        return mesh;
    }

    // The buffers made during a test belong to this device, and the thread's device pointer refers
    // to it as well. It therefore has to be a member rather than a local of SetUp.
    NullGfxDevice m_Device;
    ScriptComponentServices m_Scripts;
    bool m_SavedSwap = false;
};

// Adds nothing to the fixture. It gives the script-call tests a suite name of their own while they
// share the exception recording and the restore steps.
class MeshChannelScriptCalls : public MeshChannelEditing
{
};
} // namespace

// The limit is tested on both sides: 65535 positions are stored, and 65536 leave the earlier 65535
// in place. A refusal is therefore a complete no-op on the mesh, not a truncation to the limit.
TEST_F(MeshChannelEditing, SetVerticesTakesUpTo65535PositionsAndRefusesMoreWithTheMeshAsContext)
{
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> positions = ChannelEditLine(65536, 0.001f);
    mesh->SetVertices(positions.data(), 65535);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);

    // The capture starts after the accepted call, so the single entry expected below can only come
    // from the refused one.
    LogCapture capture;
    mesh->SetVertices(positions.data(), 65536);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
    EXPECT_EQ(entries[0].instanceID, mesh->GetInstanceID());
}

// The third point lies inside the box of the first two in both arrays, so leaving it out cannot
// change the box. That way the last step shows the effect of the count alone.
TEST_F(MeshChannelEditing, SetVerticesRecomputesTheBoundsOnlyWhenTheCountChanges)
{
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> small = {Vector3f(0, 0, 0), Vector3f(2, 2, 2), Vector3f(1, 0, 0)};
    mesh->SetVertices(small.data(), 3);
    // The points span 0 to 2 on each axis, so the centre is 1 and the extent, which is half the
    // size, is also 1.
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(1, 1, 1));
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(1, 1, 1));

    const std::vector<Vector3f> moved = {Vector3f(0, 0, 0), Vector3f(4, 4, 4), Vector3f(1, 0, 0)};
    // These points span 0 to 4, which would give an extent of 2, yet the old extent of 1 stays
    // because the count is still 3. Code that moves vertices without changing their number has to
    // refresh the bounds itself.
    mesh->SetVertices(moved.data(), 3);
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(1, 1, 1)) << "same count: bounds kept";
    EXPECT_EQ(ChannelEditPositions(*mesh), moved);

    mesh->SetVertices(moved.data(), 2);
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(2, 2, 2)) << "new count: recomputed";
}

// The guard depends on the indices in use, not on shrinking as such. The cube's triangles reach
// its last vertex, so 23 positions are already one too few and the call changes nothing.
TEST_F(MeshChannelEditing, ShrinkingBelowAnUsedIndexIsRefusedUnlessThereAreNoIndices)
{
    Mesh* cube = MakeCubeMesh();
    const std::vector<Vector3f> positions = ChannelEditLine(24);
    LogCapture capture;
    cube->SetVertices(positions.data(), 23);
    EXPECT_EQ(cube->GetVertexCount(), 24u);
    EXPECT_EQ(capture.CountContaining("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                                      "referenced by the triangles array."),
        1u);

    // With no indices nothing can point past the new end, so the same positions may be cut from 24
    // to 5.
    Mesh* loose = MakeMesh();
    loose->SetVertices(positions.data(), 24);
    loose->SetVertices(positions.data(), 5);
    EXPECT_EQ(loose->GetVertexCount(), 5u);
}

// Unlike indices, blend-shape deltas do not block a shrink. The records naming removed vertices
// are discarded with a warning, while channels, frames and weights survive, so blend-shape
// numbering held elsewhere stays valid.
TEST_F(MeshChannelEditing, ShrinkingDropsTheBlendShapeDeltasOfRemovedVerticesAndKeepsTheFrames)
{
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> positions = ChannelEditLine(6);
    mesh->SetVertices(positions.data(), 6);
    // Frame 0 moves vertices 1 and 4; frame 1 moves only 5 and bends only 5's normal; "Far" only 4.
    std::vector<Vector3f> moves(6, Vector3f(0, 0, 0)), bends(6, Vector3f(0, 0, 0));
    moves[1] = Vector3f(0, 1, 0);
    moves[4] = Vector3f(0, 0, 3);
    // The normals passed here are still all zero, so the first frame has no bent normal. Vertex 5
    // is bent only afterwards, for the second frame.
    ASSERT_TRUE(mesh->AddBlendShapeFrame("Near", 50.0f, moves, bends, {}));
    std::vector<Vector3f> farMoves(6, Vector3f(0, 0, 0));
    farMoves[5] = Vector3f(9, 0, 0);
    bends[5] = Vector3f(0, 1, 0);
    ASSERT_TRUE(mesh->AddBlendShapeFrame("Near", 100.0f, farMoves, bends, {}));
    std::vector<Vector3f> onlyFour(6, Vector3f(0, 0, 0));
    onlyFour[4] = Vector3f(1, 1, 1);
    ASSERT_TRUE(mesh->AddBlendShapeFrame("Far", 10.0f, onlyFour, {}, {}));

    LogCapture capture;
    // Going from 6 to 5 removes vertex 5 alone. That takes away everything the second frame of
    // "Near" had, while vertex 4, used by the first frame and by "Far", is kept.
    mesh->SetVertices(positions.data(), 5);
    ASSERT_EQ(mesh->GetVertexCount(), 5u);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Mesh.vertices is smaller than the blend shapes need. The blend-shape deltas of the "
                                  "removed vertices were dropped.");
    EXPECT_EQ(entries[0].mode & kLogModeWarning, uint32_t(kLogModeWarning));
    EXPECT_EQ(entries[0].instanceID, mesh->GetInstanceID());

    // Taken by reference, so the later checks see the mesh's current records after each further
    // SetVertices and not a snapshot from this point.
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    for (const BlendShapeVertex& record : shapes.vertices)
        EXPECT_LT(record.index, 5u);
    EXPECT_EQ(shapes.Validate(5), 0u) << "every channel still deforms the mesh it belongs to";
    ASSERT_EQ(mesh->GetBlendShapeCount(), 2);
    EXPECT_EQ(mesh->GetBlendShapeFrameCount(0), 2);
    EXPECT_EQ(mesh->GetBlendShapeFrameWeight(0, 1), 100.0f);
    EXPECT_EQ(mesh->GetBlendShapeIndex("Far"), 1);
    EXPECT_FALSE(shapes.shapes[1].hasNormals) << "the one bent normal belonged to a removed vertex";

    std::vector<Vector3f> read(5), readNormals(5);
    // The first frame must come back complete: vertex 1 keeps its y move of 1 and vertex 4 its z
    // move of 3. This shows that the surviving records still belong to their own frame after
    // others were taken out.
    ASSERT_TRUE(mesh->GetBlendShapeFrameVertices(0, 0, read, readNormals, {}));
    EXPECT_EQ(read, (std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0),
                        Vector3f(0, 0, 3)}));
    // The second frame has lost all its records but can still be read, and an empty frame reads as
    // zero for every vertex. The read also has to overwrite the first frame's values left in the
    // buffer.
    ASSERT_TRUE(mesh->GetBlendShapeFrameVertices(0, 1, read, readNormals, {}));
    EXPECT_EQ(read, std::vector<Vector3f>(5, Vector3f(0, 0, 0)));
    EXPECT_EQ(readNormals, std::vector<Vector3f>(5, Vector3f(0, 0, 0)));

    // A shrink that removes no vertex a delta names keeps the deltas and says nothing.
    const size_t records = shapes.vertices.size();
    // A second capture, begun after the expected warning, so that the warning is not counted
    // against the quiet calls.
    LogCapture quiet;
    mesh->SetVertices(positions.data(), 5);
    // Growing to 6 and shrinking back removes vertex 5 again, but no record names it any more. So
    // the record count holds and no warning appears.
    mesh->SetVertices(positions.data(), 6);
    mesh->SetVertices(positions.data(), 5);
    EXPECT_EQ(shapes.vertices.size(), records);
    EXPECT_TRUE(quiet.Entries().empty());

    // Down to no vertices: every delta goes, the channels and their frames stay.
    mesh->SetVertices(positions.data(), 0);
    EXPECT_TRUE(shapes.vertices.empty());
    EXPECT_EQ(mesh->GetBlendShapeCount(), 2);
    EXPECT_EQ(shapes.Validate(0), 0u);
}

// A submesh made with the whole-mesh flag covers every vertex, so its range has to be clipped when
// vertices go. A range computed from the indices already ends inside the mesh and is left alone.
TEST_F(MeshChannelEditing, ShrinkingCutsAWholeMeshSubMeshRangeToTheRemainingVertices)
{
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> positions = ChannelEditLine(10);
    mesh->SetVertices(positions.data(), 10);
    mesh->SetSubMeshCount(2, false);
    const uint32_t low[] = {0, 1, 2};
    // Index 4 is the highest in use, so 5 is the smallest vertex count the mesh accepts. The steps
    // below go down to exactly that.
    const uint32_t middle[] = {2, 3, 4};
    ASSERT_TRUE(mesh->SetIndices(low, 3, 0, kPrimitiveTriangles, kMeshIndicesWholeMeshRange));
    // The second submesh gets its range from its indices: 2, 3 and 4 give a first vertex of 2 and
    // a count of 3.
    ASSERT_TRUE(mesh->SetIndices32(middle, 3, 1, kPrimitiveTriangles, true));
    const SubMesh& whole = mesh->GetGeometry().m_SubMeshes[0];
    ASSERT_EQ(whole.vertexCount, 10u);

    struct
    {
        uint32_t count;
        uint32_t wholeVertexCount;
    } const steps[] = {{7, 7}, {5, 5}, {8, 5}};  // growing leaves the range where the shrink put it
    for (const auto& step : steps)
    {
        mesh->SetVertices(positions.data(), step.count);
        ASSERT_EQ(mesh->GetVertexCount(), step.count);
        // The submeshes are fetched again after each SetVertices instead of reusing the earlier
        // reference, since an edit may replace the geometry storage.
        const SubMesh& first = mesh->GetGeometry().m_SubMeshes[0];
        const SubMesh& second = mesh->GetGeometry().m_SubMeshes[1];
        EXPECT_EQ(first.firstVertex, 0u) << step.count;
        EXPECT_EQ(first.vertexCount, step.wholeVertexCount) << step.count;
        EXPECT_EQ(second.firstVertex, 2u) << "a computed range is kept, " << step.count;
        EXPECT_EQ(second.vertexCount, 3u) << step.count;
    }
}

// New vertices take white with full alpha in a colour channel, while the normals are filled with
// zero. A zeroed colour would have made the added vertices black and fully transparent.
TEST_F(MeshChannelEditing, GrowingAColouredMeshGivesOpaqueWhiteAndZeroedOtherChannels)
{
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> positions = ChannelEditLine(4);
    mesh->SetVertices(positions.data(), 2);
    const ColorRGBA32 colours[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const Vector3f normals[2] = {Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    mesh->SetColors32(colours, 2);
    mesh->SetNormals(normals, 2);
    mesh->SetVertices(positions.data(), 4);
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    std::vector<ColorRGBA32> read(4);
    mesh->GetColors32(read.data());
    // Vertex 1 existed before the growth, so its green of 6 shows that old colours move along when
    // the vertex data is laid out again for 4 vertices.
    EXPECT_EQ(read[1].g, 6);
    for (int v : {2, 3})
    {
        EXPECT_EQ(read[v].r, 255);
        EXPECT_EQ(read[v].a, 255);
    }
    const VertexData& data = mesh->GetVertexData();
    Vector3f grown;
    // Reads the normal of vertex 3, one of the two added, straight from the stream: stream start,
    // plus three strides, plus the channel's offset within a vertex. Copying the bytes avoids any
    // assumption about alignment inside the interleaved vertex.
    std::memcpy(&grown, data.GetDataPtr() + data.GetStream(0).offset + 3 * data.GetChannelStride(1) + data.GetChannel(1).offset,
        sizeof(grown));
    EXPECT_EQ(grown, Vector3f(0, 0, 0));
    EXPECT_EQ(ChannelEditPositions(*mesh), positions);
}

// Each table row runs the same three steps through a small adapter: a matching count stores the
// data in the row's format and dimension, a wrong count changes nothing, and a null pointer
// removes the channel.
TEST_F(MeshChannelEditing, ChannelSettersAddInTheirFormatRemoveOnNullAndRefuseAWrongCount)
{
    struct Case
    {
        const char* name;
        int channel;
        uint8_t format;
        uint8_t dimension;
        void (*set)(Mesh&, const void*, uint32_t);
        // The name the error message uses, which can differ from the row's own name: float and
        // byte colours both report as "colors", and UV set 1 reports as "uv2" because the script
        // names count from one.
        const char* scriptName;
    };
    const Case cases[] = {
        {"normals", 1, kVertexFormatFloat, 3,
            [](Mesh& m, const void* v, uint32_t n) { m.SetNormals(static_cast<const Vector3f*>(v), n); }, "normals"},
        {"tangents", 7, kVertexFormatFloat, 4,
            [](Mesh& m, const void* v, uint32_t n) { m.SetTangents(static_cast<const Vector4f*>(v), n); }, "tangents"},
        {"float colours", 2, kVertexFormatFloat, 4,
            [](Mesh& m, const void* v, uint32_t n) { m.SetColors(static_cast<const ColorRGBAf*>(v), n); }, "colors"},
        {"byte colours", 2, kVertexFormatColor, 4,
            [](Mesh& m, const void* v, uint32_t n) { m.SetColors32(static_cast<const ColorRGBA32*>(v), n); }, "colors"},
        {"uv2 as three floats", 4, kVertexFormatFloat, 3,
            [](Mesh& m, const void* v, uint32_t n) { m.SetUVs(1, static_cast<const float*>(v), 3, n); }, "uv2"},
        {"uv4 as Vector2", 6, kVertexFormatFloat, 2,
            [](Mesh& m, const void* v, uint32_t n) { m.SetUVs(3, static_cast<const Vector2f*>(v), n); }, "uv4"},
    };
    // Four floats per vertex cover the widest row, so every setter can read 24 elements from this
    // one buffer. Narrower formats take its leading bytes as they are.
    std::vector<float> values(24 * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) * 0.25f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = MakeCubeMesh();
        c.set(*mesh, values.data(), 24);
        const ChannelInfo& info = mesh->GetVertexData().GetChannel(c.channel);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.dimension, c.dimension);
        const uint32_t bytes = GetVertexFormatSize(c.format) * c.dimension;
        // Vertex 5 is compared instead of vertex 0 because it also proves the stride. With four
        // floats per vertex, its source bytes start at 5 * 16 = 80.
        const uint8_t* stored = mesh->GetVertexData().GetDataPtr() + mesh->GetVertexData().GetStream(info.stream).offset +
            5 * mesh->GetVertexData().GetChannelStride(c.channel) + info.offset;
        EXPECT_EQ(std::memcmp(stored, reinterpret_cast<const uint8_t*>(values.data()) + 5 * bytes, bytes), 0);

        // The first set has already marked the vertex data as changed. Without clearing the bits,
        // the check after the refusal would see that older mark.
        mesh->ClearChangeBits();
        LogCapture capture;
        c.set(*mesh, values.data(), 23);
        EXPECT_EQ(capture.CountContaining(std::string("Mesh.") + c.scriptName +
                      " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."),
            1u);
        EXPECT_EQ(mesh->GetFlags() & kMeshVertexDataChanged, 0) << "a refusal records no change";
        EXPECT_EQ(mesh->GetVertexData().GetChannel(c.channel).dimension, c.dimension);

        // The null pointer alone means removal, even though the count still matches the mesh. The
        // last check of the loop makes sure that the positions stay when another channel goes.
        c.set(*mesh, nullptr, 24);
        EXPECT_FALSE(mesh->GetVertexData().HasChannel(c.channel));
        EXPECT_EQ(mesh->GetVertexData().GetChannel(c.channel).dimension, 0);
        EXPECT_NE(mesh->GetFlags() & kMeshVertexDataChanged, 0);
        EXPECT_TRUE(mesh->GetVertexData().HasChannel(kVertexChannelVertex));
    }
}

// Each pair breaks one limit: a dimension above 4, a UV index above 3, a negative index and a
// dimension of 0. Unlike a wrong count these produce no log entry, so a caller learns nothing from
// the call itself.
TEST_F(MeshChannelEditing, SetUVsOutsideItsIndexAndDimensionDoesNothingSilently)
{
    Mesh* mesh = MakeCubeMesh();
    // Five floats per vertex, so that even the refused dimension of 5 stays inside the array.
    const std::vector<float> values(24 * 5, 1.0f);
    const uint32_t mask = mesh->GetVertexData().GetChannelMask();
    mesh->ClearChangeBits();
    LogCapture capture;
    for (const auto& [index, dimension] : {std::pair{0, 5}, {4, 2}, {-1, 2}, {0, 0}})
        mesh->SetUVs(index, values.data(), dimension, 24);
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), mask);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kVertexChannelTexCoord0).dimension, 2);
    EXPECT_EQ(mesh->GetFlags() & kMeshVertexDataChanged, 0);
}

// Byte colours are stored in the order the device wants at the time of the call, and a mesh flag
// records whether red and blue are exchanged. Readers rely on that flag to return r, g, b, a, so
// flag and bytes have to change together.
TEST_F(MeshChannelEditing, ByteColoursFollowTheDeviceOrderAndReadBackInRgbaOrder)
{
    GetGpuCapabilities().swapRedBlueInColors = true;
    Mesh* mesh = MakeCubeMesh();
    std::vector<ColorRGBA32> colours(24);
    for (uint32_t v = 0; v < 24; ++v)
        colours[v] = {uint8_t(v), uint8_t(100 + v), uint8_t(200 + v), 255};
    mesh->SetColors32(colours.data(), 24);
    EXPECT_NE(mesh->GetFlags() & kMeshColorsSwizzled, 0);
    const MeshChannelIterator stored = mesh->GetColor32Iterator();
    ASSERT_NE(stored.data, nullptr);
    // Vertex 3 was given (3, 103, 203, 255), so with red and blue exchanged its stored bytes are
    // 203, 103, 3, 255.
    const uint8_t* third = stored.data + 3 * stored.stride;
    EXPECT_EQ(std::vector<uint8_t>(third, third + 4), (std::vector<uint8_t>{203, 103, 3, 255})) << "b, g, r, a";
    std::vector<ColorRGBA32> read(24);
    mesh->GetColors32(read.data());
    EXPECT_EQ(read[3].r, 3);
    EXPECT_EQ(read[3].b, 203);

    std::vector<ColorRGBAf> floats(24, ColorRGBAf{0.25f, 0.5f, 0.75f, 1.0f});
    // Float colours are not reordered even though the capability is still on. Replacing the byte
    // colours must therefore clear the flag, or the reader would exchange red and blue in plain
    // data.
    mesh->SetColors(floats.data(), 24);
    EXPECT_EQ(mesh->GetFlags() & kMeshColorsSwizzled, 0);
    std::vector<float> readFloats(24 * 4);
    mesh->GetColors(readFloats.data());
    EXPECT_EQ(readFloats[0], 0.25f);
    EXPECT_EQ(readFloats[2], 0.75f);

    // With the capability off, the same byte colours go in unchanged, and the first stored byte of
    // vertex 3 is its red value, 3.
    GetGpuCapabilities().swapRedBlueInColors = false;
    mesh->SetColors32(colours.data(), 24);
    EXPECT_EQ(mesh->GetFlags() & kMeshColorsSwizzled, 0);
    EXPECT_EQ(mesh->GetColor32Iterator().data[3 * mesh->GetColor32Iterator().stride], 3);
}

// Weights are held one per vertex, so any count but the vertex count is refused and the skin stays
// as it was. A null array with a count of 0 is the exception: it removes the skin from a mesh that
// still has 24 vertices.
TEST_F(MeshChannelEditing, BoneWeightsMustMatchTheVertexCount)
{
    Mesh* mesh = MakeCubeMesh();
    std::vector<BoneWeights4> weights(24);
    weights[4].weight[0] = 1.0f;
    weights[4].boneIndex[0] = 2;
    LogCapture capture;
    EXPECT_FALSE(mesh->SetBoneWeights(weights.data(), 23));
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as "
                                  "the Mesh.vertices array.");
    EXPECT_EQ(entries[0].instanceID, mesh->GetInstanceID());
    EXPECT_TRUE(mesh->GetGeometry().m_Skin.empty());

    EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), 24));
    ASSERT_EQ(mesh->GetGeometry().m_Skin.size(), 24u);
    EXPECT_EQ(mesh->GetGeometry().m_Skin[4].boneIndex[0], 2);
    EXPECT_TRUE(mesh->SetBoneWeights(nullptr, 0));
    EXPECT_TRUE(mesh->GetGeometry().m_Skin.empty());

    Matrix4x4f poses[2];
    poses[0].SetIdentity();
    poses[1].SetTranslate(Vector3f(1, 2, 3));
    // Bind poses belong to bones, not vertices, so two of them are accepted on a mesh of 24
    // vertices. Row 1, column 3 holds the y translation, here 2.
    mesh->SetBindposes(poses, 2);
    ASSERT_EQ(mesh->GetGeometry().m_BindPoses.size(), 2u);
    EXPECT_EQ(mesh->GetGeometry().m_BindPoses[1].Get(1, 3), 2.0f);
}

// Offsets and counts are in whole vertices, not bytes. An offset may equal the vertex count as
// long as nothing is copied, and offset plus count must not go past 24: 23 + 1 fits, 23 + 2 does
// not.
TEST_F(MeshChannelEditing, StreamAccessChecksStreamElementSizeAndRange)
{
    Mesh* mesh = MakeCubeMesh();
    const uint32_t stride = mesh->GetVertexData().GetStream(0).stride;
    // Holds one vertex more than the mesh, so the source is large enough in every row and a
    // refusal can only be due to the arguments.
    std::vector<uint8_t> bytes(size_t(stride) * 25, 0xAB);
    struct Case
    {
        const char* name;
        size_t elementSize;
        size_t count;
        size_t offset;
        uint32_t stream;
        const char* message; // null: accepted
        bool context;
    };
    const Case cases[] = {
        {"stream 4", stride, 1, 0, 4, "Invalid stream index in SetVertexData", true},
        {"wrong element size", stride - 4, 1, 0, 0, nullptr, false},
        {"offset past the vertices", stride, 0, 25, 0, "Invalid destOffset in SetVertexDataRange()", true},
        {"offset at the end, nothing copied", stride, 0, 24, 0, nullptr, false},
        {"one past the end", stride, 2, 23, 0, "Invalid count in SetVertexDataRange()", true},
        {"the last vertex", stride, 1, 23, 0, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        const bool accepted = SetVertexData(*mesh, bytes.data(), c.elementSize, c.count, c.offset, c.stream);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // Has to come before the general check, which takes a missing message to mean that the
        // call succeeds, whereas this row must fail.
        if (c.elementSize != stride)
        {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].message, "Array in SetVertexData() has wrong element size. Got " +
                    std::to_string(stride - 4) + " but expected " + std::to_string(stride) + ".");
            EXPECT_FALSE(accepted);
            continue;
        }
        EXPECT_EQ(accepted, c.message == nullptr);
        if (c.message != nullptr)
        {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].message, c.message);
            EXPECT_EQ(entries[0].instanceID, c.context ? mesh->GetInstanceID() : 0);
        }
        else
            EXPECT_TRUE(entries.empty());
    }
    // Of the accepted rows only the last one copies anything, one vertex at offset 23. So the fill
    // byte must show at vertex 23 and not at its neighbour.
    const uint8_t* data = mesh->GetVertexData().GetDataPtr() + mesh->GetVertexData().GetStream(0).offset;
    EXPECT_EQ(data[size_t(23) * stride], 0xAB) << "the last vertex was written";
    EXPECT_NE(data[size_t(22) * stride], 0xAB) << "the vertex before it was not";

    std::vector<uint8_t> out(size_t(stride) * 24);
    LogCapture capture;
    // Reading is stricter than writing: the array must hold exactly the mesh's 24 vertices, with
    // no partial range. Each of the three refused calls has a single wrong argument, so each
    // message can be tied to its cause.
    EXPECT_FALSE(GetVertexData(*mesh, out.data(), stride, 23, 0));
    EXPECT_EQ(capture.CountContaining("Array in GetVertexData() has wrong size. Got 23 but expected 24."), 1u);
    EXPECT_FALSE(GetVertexData(*mesh, out.data(), stride, 24, 5));
    EXPECT_EQ(capture.CountContaining("Invalid stream index in GetVertexData"), 1u);
    EXPECT_FALSE(GetVertexData(*mesh, out.data(), 4, 24, 0));
    EXPECT_EQ(capture.CountContaining("Array in GetVertexData() has wrong element size. Got 4 but expected"), 1u);
    // Cleared first, so that the changed bit checked at the end must come from the read itself.
    // Reading a stream marks the vertex data as changed although the bytes stay equal.
    mesh->ClearChangeBits();
    EXPECT_TRUE(GetVertexData(*mesh, out.data(), stride, 24, 0));
    EXPECT_EQ(std::memcmp(out.data(), data, out.size()), 0);
    EXPECT_NE(mesh->GetFlags() & kMeshVertexDataChanged, 0) << "the stream counts as changed";
}

// Draw data shares the mesh's geometry instead of copying it. An edit during that time has to give
// the mesh new storage, so that whoever draws from the held record keeps seeing the vertices it
// was built from.
TEST_F(MeshChannelEditing, AnEditWhileDrawDataHoldsTheGeometryLeavesTheHeldRecordUnchanged)
{
    Mesh* mesh = MakeCubeMesh();
    MeshDrawData data;
    BuildMeshDrawData(data, *mesh, nullptr, 0, nullptr, nullptr);
    const MeshVertexDataInfo& held = *GetMeshesDrawServices().m_GetVertexData(*data.m_SharedMeshData);
    const std::vector<Vector3f> before = ChannelEditPositions(*mesh);
    const std::vector<Vector3f> moved = ChannelEditLine(24, 3.0f);
    mesh->SetVertices(moved.data(), 24);
    const std::vector<Vector3f> normals(24, Vector3f(0, 0, 5));
    mesh->SetNormals(normals.data(), 24);
    EXPECT_EQ(ChannelEditPositions(*mesh), moved);
    // If the two pointers were equal, the edits would have gone into the shared storage, and the
    // loop below would have no separate old copy to look at.
    ASSERT_NE(held.m_Data, mesh->GetVertexData().GetDataPtr());
    for (uint32_t v = 0; v < 24; ++v)
    {
        Vector3f p;
        Vector3f n;
        const uint8_t* vertex = held.m_Data + size_t(v) * held.m_StreamStrides[0];
        std::memcpy(&p, vertex + held.m_Channels.channels[0].offset, 12);
        std::memcpy(&n, vertex + held.m_Channels.channels[1].offset, 12);
        EXPECT_EQ(p, before[v]);
        // No unit normal has a length of 5, so this value can only come from the edit and cannot
        // match one of the cube's own normals.
        EXPECT_NE(n, Vector3f(0, 0, 5)) << v;
    }
    // The held record is read through a pointer into the shared geometry, so the draw data may be
    // released only after the last of those reads.
    ReleaseMeshDrawData(data);
}

// Positions take the full matrix, while normals and tangents take its directional part and are
// brought back to unit length. UVs, indices, submeshes and bounds are carried over as they are.
TEST_F(MeshChannelEditing, CopyTransformedMovesPositionsNormalsAndTangentsAndCopiesTheRest)
{
    Mesh* source = MakeCubeMesh();
    std::vector<Vector4f> tangents(24, Vector4f(0, 0, 1, -1));
    // This direction is far too short to normalise sensibly, so the copy must store a zero vector
    // for it while still keeping w at 1.
    tangents[1] = Vector4f(0, 1e-7f, 0, 1);
    source->SetTangents(tangents.data(), 24);
    const AABB bounds = source->GetBounds();
    Mesh* copy = MakeMesh();
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2, 1, 1));
    // Together with the scale, this sends x to 2x + 10 and leaves y and z alone.
    matrix.Set(0, 3, 10.0f);
    copy->CopyTransformed(*source, matrix);

    ASSERT_EQ(copy->GetVertexCount(), 24u);
    EXPECT_EQ(copy->GetVertexData().GetChannelMask(), source->GetVertexData().GetChannelMask());
    const std::vector<Vector3f> sourcePositions = ChannelEditPositions(*source);
    const std::vector<Vector3f> positions = ChannelEditPositions(*copy);
    EXPECT_EQ(positions[0], Vector3f(sourcePositions[0].x * 2 + 10, sourcePositions[0].y, sourcePositions[0].z));
    std::vector<Vector4f> readTangents(24);
    VertexData view;
    // The view describes the local array as a single tangent channel, so CopyVertexChannels writes
    // its result straight into readTangents. The array must outlive the view. The normals below
    // are read the same way.
    view.AttachExternalChannel(readTangents.data(), 24, kVertexChannelTangent, kVertexFormatFloat, 4);
    CopyVertexChannels(24, VertexChannelBit(kVertexChannelTangent), copy->GetVertexData(), view);
    EXPECT_EQ(readTangents[0], Vector4f(0, 0, 1, -1)) << "normalised, w kept";
    EXPECT_EQ(readTangents[1], Vector4f(0, 0, 0, 1)) << "too short: zero";
    std::vector<Vector3f> readNormals(24);
    VertexData normalView;
    normalView.AttachExternalChannel(readNormals.data(), 24, kVertexChannelNormal, kVertexFormatFloat, 3);
    CopyVertexChannels(24, VertexChannelBit(kVertexChannelNormal), copy->GetVertexData(), normalView);
    EXPECT_EQ(readNormals[0], Vector3f(1, 0, 0)) << "the x face's normal stays a unit x";
    std::vector<float> uvs(48);
    std::vector<float> sourceUVs(48);
    copy->GetUVs(0, uvs.data(), 2);
    source->GetUVs(0, sourceUVs.data(), 2);
    EXPECT_EQ(uvs, sourceUVs);
    EXPECT_EQ(copy->GetSubMeshCount(), 2u);
    EXPECT_EQ(copy->GetGeometry().m_IndexBuffer.size(), source->GetGeometry().m_IndexBuffer.size());
    // A transformed box would have moved by 10 along x and doubled its x extent. Callers that need
    // bounds fitting the new positions have to compute them after the copy.
    EXPECT_EQ(copy->GetBounds().m_Center, bounds.m_Center) << "bounds copied, not transformed";
    EXPECT_EQ(copy->GetBounds().m_Extent, bounds.m_Extent);
    EXPECT_NE(copy->GetFlags() & kMeshIndicesChanged, 0);

    // Into itself: the geometry is transformed in place and the indices stay.
    source->CopyTransformed(*source, matrix);
    EXPECT_EQ(ChannelEditPositions(*source), positions);
    EXPECT_EQ(source->GetSubMeshCount(), 2u);
}

// The script call receives both the length of the array and the number of elements to use. A count
// beyond the length, or below zero, raises an exception naming the function and both numbers,
// before any data is read.
TEST_F(MeshChannelScriptCalls, SetArrayForChannelChecksTheCountAgainstTheArrayBeforeAnyChange)
{
    Mesh* mesh = MakeCubeMesh();
    const std::vector<Vector3f> normals(24, Vector3f(0, 0, 1));
    const uint32_t mask = mesh->GetVertexData().GetChannelMask();
    for (int32_t count : {25, -1})
    {
        SCOPED_TRACE(count);
        g_ChannelEditRaised.clear();
        Mesh_SetArrayForChannelImpl(*mesh, kVertexChannelNormal, false, 3, normals.data(), 24, count);
        ASSERT_EQ(g_ChannelEditRaised.size(), 1u);
        EXPECT_NE(g_ChannelEditRaised[0].find("SetArrayForChannelImpl"), std::string::npos);
        EXPECT_NE(g_ChannelEditRaised[0].find(std::to_string(count)), std::string::npos);
        EXPECT_NE(g_ChannelEditRaised[0].find("24"), std::string::npos);
    }
    // The exceptions of the loop are cleared, because the next two calls must raise none. A UV
    // dimension of 1 and a channel number past the last one, 7, are ignored silently, unlike a bad
    // count.
    g_ChannelEditRaised.clear();
    Mesh_SetArrayForChannelImpl(*mesh, kVertexChannelTexCoord1, false, 1, normals.data(), 24, 24);
    Mesh_SetArrayForChannelImpl(*mesh, 8, false, 3, normals.data(), 24, 24);
    EXPECT_TRUE(g_ChannelEditRaised.empty());
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), mask) << "uv dimension 1 and channel 8 do nothing";

    Mesh_SetArrayForChannelImpl(*mesh, kVertexChannelTexCoord1, false, 3, normals.data(), 24, 24);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kVertexChannelTexCoord1).dimension, 3);
    // A null array with length and count 0 passes the count check and then removes the channel, as
    // the native setters do for null.
    Mesh_SetArrayForChannelImpl(*mesh, kVertexChannelNormal, false, 3, nullptr, 0, 0);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kVertexChannelNormal));
}

// The allocating reader sizes its result itself, while the other one fills an array the caller
// owns. That array may be longer than the vertex count but not shorter.
TEST_F(MeshChannelScriptCalls, ChannelReadersFillVertexCountElementsAndRefuseAShortArray)
{
    Mesh* mesh = MakeCubeMesh();
    std::vector<ColorRGBA32> colours(24);
    for (uint32_t v = 0; v < 24; ++v)
        colours[v] = {uint8_t(v), 2, 3, 4};
    mesh->SetColors32(colours.data(), 24);

    dynamic_array<uint8_t> alloc;
    EXPECT_FALSE(Mesh_GetAllocArrayFromChannelImpl(*mesh, kVertexChannelNormal, false, 5, alloc));
    // Stored normals have three components, and asking for four widens each to 16 bytes. A
    // dimension of 5, refused just before, only returns false.
    ASSERT_TRUE(Mesh_GetAllocArrayFromChannelImpl(*mesh, kVertexChannelNormal, false, 4, alloc));
    ASSERT_EQ(alloc.size(), 24u * 16);
    float normal[4];
    std::memcpy(normal, alloc.data(), sizeof(normal));
    EXPECT_EQ(normal[0], 1.0f) << "the first face's normal, widened";
    // For byte colours the dimension of 0 plays no part: each element is 4 bytes. The array is
    // reused, so it must shrink from 384 to 96 bytes. Byte 28 is then the red of vertex 7.
    ASSERT_TRUE(Mesh_GetAllocArrayFromChannelImpl(*mesh, kVertexChannelColor, true, 0, alloc));
    ASSERT_EQ(alloc.size(), 24u * 4);
    EXPECT_EQ(alloc[4 * 7], 7);

    std::vector<ColorRGBA32> out(30, ColorRGBA32{9, 9, 9, 9});
    Mesh_GetArrayFromChannelImpl(*mesh, kVertexChannelColor, true, 0, out.data(), 23);
    // Exactly one message also shows that the refused dimension of 5 above raised no exception.
    ASSERT_EQ(g_ChannelEditRaised.size(), 1u);
    EXPECT_NE(g_ChannelEditRaised[0].find("GetArrayFromChannelImpl"), std::string::npos);
    EXPECT_NE(g_ChannelEditRaised[0].find("23"), std::string::npos);
    EXPECT_EQ(out[0].r, 9) << "nothing written into a short array";

    // Only the first 24 of the 30 elements are written. Element 24 keeps its filler of 9, so a
    // caller reusing a longer array finds old values past the vertex count.
    Mesh_GetArrayFromChannelImpl(*mesh, kVertexChannelColor, true, 0, out.data(), 30);
    EXPECT_EQ(out[5].r, 5);
    EXPECT_EQ(out[24].r, 9) << "elements past the vertex count stay";

    std::vector<Vector2f> uv(24);
    Mesh_GetArrayFromChannelImpl(*mesh, kVertexChannelTexCoord0, false, 2, uv.data(), 24);
    EXPECT_EQ(uv[3], Vector2f(1, 1));
}

// The valid range follows the streams the mesh really uses, not the maximum of four, so index 2 is
// already out of range here.
TEST_F(MeshChannelScriptCalls, NativeVertexBuffersAreCheckedAgainstTheStreamCount)
{
    Mesh* mesh = MakeCubeMesh();
    // Each value is a mask of channels: 0x83 puts channels 0, 1 and 7 into stream 0, and 0x7C puts
    // 2 to 6 into stream 1. The mesh has channels 0, 1 and 3 (0x0B), so both streams hold data.
    const uint32_t streams[kMaxVertexStreams] = {0x83, 0x7C, 0, 0};
    mesh->ResizeVertices(24, 0x0B, 0x0B, kDefaultChannelFormats, streams);
    EXPECT_EQ(Mesh_get_vertexBufferCount(*mesh), 2);
    EXPECT_TRUE(g_ChannelEditRaised.empty());
    for (int32_t index : {-1, 2})
    {
        SCOPED_TRACE(index);
        g_ChannelEditRaised.clear();
        EXPECT_EQ(Mesh_GetNativeVertexBufferPtr(*mesh, index), nullptr);
        ASSERT_EQ(g_ChannelEditRaised.size(), 1u);
        EXPECT_EQ(g_ChannelEditRaised[0], "Invalid buffer index - got " + std::to_string(index) + ", should be [0,2)");
    }
    g_ChannelEditRaised.clear();
    // Only the absence of an exception is checked for valid requests. The pointers themselves are
    // up to the device and are not compared.
    Mesh_GetNativeVertexBufferPtr(*mesh, 1);
    Mesh_GetNativeIndexBufferPtr(*mesh);
    EXPECT_TRUE(g_ChannelEditRaised.empty());
}

// Losing readability blocks access to the channel data but not to the vertex count, which still
// answers 24. The message gives the mesh's name in its text and carries no object as context,
// hence the instance ID of 0.
TEST_F(MeshChannelScriptCalls, ReadabilityAndTheAccessMessage)
{
    Mesh* mesh = MakeCubeMesh();
    mesh->SetName("Rock");
    EXPECT_TRUE(Mesh_get_isReadable(*mesh));
    mesh->SetIsReadable(false);
    EXPECT_FALSE(Mesh_get_canAccess(*mesh));
    EXPECT_EQ(Mesh_get_vertexCount(*mesh), 24);
    LogCapture capture;
    Mesh_PrintErrorCantAccessChannel(*mesh, kVertexChannelTexCoord1);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Not allowed to access uv2 on mesh 'Rock' (isReadable is false; Read/Write must be "
                                  "enabled in import settings)");
    EXPECT_EQ(entries[0].instanceID, 0);
}

// The script setters pass the length of the managed array on as the count, and a null array of
// length 0 clears the weights. Bind poses accept any length here, since they are not tied to the
// vertex count.
TEST_F(MeshChannelScriptCalls, BoneWeightsAndBindPosesTakeTheManagedLengths)
{
    Mesh* mesh = MakeCubeMesh();
    std::vector<BoneWeights4> weights(24);
    Mesh_set_boneWeights(*mesh, weights.data(), 24);
    EXPECT_EQ(mesh->GetGeometry().m_Skin.size(), 24u);
    Mesh_set_boneWeights(*mesh, nullptr, 0);
    EXPECT_TRUE(mesh->GetGeometry().m_Skin.empty());
    Matrix4x4f poses[3];
    for (Matrix4x4f& pose : poses)
        pose.SetIdentity();
    Mesh_set_bindposes(*mesh, poses, 3);
    EXPECT_EQ(mesh->GetGeometry().m_BindPoses.size(), 3u);
}
