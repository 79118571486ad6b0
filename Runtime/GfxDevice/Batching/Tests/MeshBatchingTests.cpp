/*
 * Checks how small meshes are merged into shared vertex and index chunks, at three levels. The
 * first tests call the index, mask and layout helpers directly and compare their output with lists
 * worked out by hand. The next group puts render nodes and queue entries in a fixture, draws them
 * through a recording device, and then reads the released chunks, the recorded draws and the nodes
 * that fell back to their own draw callback. The last group drives the device's own Begin, add
 * mesh, End sequence, where a mesh added outside a Begin/End pair has no effect. GPU capabilities,
 * the mesh services table and the job queue are process-wide, so tests that change them put them
 * back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/TestSupport/Tests/BatchingTestDevice.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TestSharedMeshData.h"

namespace
{
// Turns an index list into one space-separated text, so a failed comparison shows both whole
// sequences instead of one differing element. A count of 0 gives an empty text.
std::string JoinIndices(const uint16_t* indices, uint32_t count)
{
    std::string text;
    for (uint32_t i = 0; i < count; ++i)
        text += (i != 0 ? " " : "") + std::to_string(indices[i]);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Index and layout helpers

TEST(BatchIndicesTest, StripsAreJoinedWithDegenerateIndicesAndPaddedToAnEvenCount)
{
    const uint16_t first[] = {0, 1, 2, 3};
    const uint16_t second[] = {0, 1, 2};
    uint16_t out[16] = {};
    // Arguments after the source are byte offset, index count, first vertex, base vertex, whether
    // it is a strip, and whether it is the first in the batch. Four indices are already even, so
    // this call adds nothing and returns 4.
    uint32_t count = CopyIndicesWithBaseVertex(out, first, 0, 4, 0, 0, true, true);
    // The second strip is written straight after the first because joining reads the index just
    // before the destination, here 3. It writes 3 and 4 as the join, then 4 5 6, then 6 again as
    // padding: 6 indices, 10 in total.
    count += CopyIndicesWithBaseVertex(out + count, second, 0, 3, 0, 4, true, false);
    EXPECT_EQ(JoinIndices(out, count), "0 1 2 3 3 4 4 5 6 6");

    uint16_t appended[16] = {};
    // Unlike the copy above, this helper takes the array's start plus the running count and
    // returns the new running count. It does not rebase, so the second strip is handed over as 4 5
    // 6 already, and both routes must end in the same ten indices.
    uint32_t running = AppendStripIndices(appended, 0, first, 4, true);
    const uint16_t rebased[] = {4, 5, 6};
    running = AppendStripIndices(appended, running, rebased, 3, true);
    EXPECT_EQ(JoinIndices(appended, running), "0 1 2 3 3 4 4 5 6 6");
}

TEST(BatchIndicesTest, CopiedIndicesAreRebasedFromTheirFirstVertex)
{
    // One call of the copy per row. The source index, minus firstVertex, plus baseVertex, is what
    // should land in the output: 10 with first 10 and base 5 becomes 5.
    struct Case
    {
        const char* name;
        std::vector<uint16_t> source;
        size_t byteOffset;
        uint32_t count;
        uint32_t firstVertex;
        uint32_t baseVertex;
        bool strips;
        bool firstInBatch;
        const char* expected;
    };
    // Offsets are in bytes and indices take two, so offset 4 skips the two 9s. Joining depends on
    // firstInBatch and not on the base: base 4 with firstInBatch set gives 4 5 6 6, while a later
    // strip gets the two extra join indices in front.
    const Case cases[] = {
        {"triangles move by base minus first", {10, 11, 12}, 0, 3, 10, 5, false, false, "5 6 7"},
        {"the byte offset skips source indices", {9, 9, 3, 4, 5}, 4, 3, 3, 0, false, true, "0 1 2"},
        {"a count of 0 writes nothing", {1, 2, 3}, 0, 0, 0, 7, true, false, ""},
        {"a strip at base 0 is not joined, only padded", {0, 1, 2}, 0, 3, 0, 0, true, true, "0 1 2 2"},
        {"a first strip after vertices without indices is not joined", {0, 1, 2}, 0, 3, 0, 4, true, true, "4 5 6 6"},
        {"a later strip is joined onto the index before it", {0, 1}, 0, 2, 0, 4, true, false, "99 4 4 5"},
        {"without strips nothing is added", {0, 1, 2}, 0, 3, 0, 4, false, false, "4 5 6"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The filler value 99 is used by none of the sources, so it marks slots that were not
        // written. It is also the index a later strip finds in front of it, which is why one
        // expected text starts with 99.
        uint16_t out[16] = {99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
        // Starting one slot in leaves an element before the destination. The joined strip case
        // reads it; with the destination at the array's start that read would fall outside the
        // array.
        uint16_t* destination = out + 1;
        const uint32_t written =
            CopyIndicesWithBaseVertex(destination, c.source.data(), c.byteOffset, c.count, c.firstVertex, c.baseVertex,
                c.strips, c.firstInBatch);
        EXPECT_EQ(JoinIndices(destination, written), c.expected);
        EXPECT_EQ(out[1 + written], 99) << "nothing past the returned count";
        // The size a batch reserves for the mesh is what is written.
        EXPECT_EQ(written, GetBatchedIndexCount(c.strips ? kMeshTopologyTriangleStrip : kMeshTopologyTriangles, c.count,
            c.firstInBatch));
    }
}

TEST(BatchIndicesTest, BatchedIndexCountsConvertQuadsAndJoinStrips)
{
    // Input and expected size for one mesh. A batch reserves room by this count before it copies,
    // so the count and the copy have to agree on conversion, joining and padding.
    struct Case
    {
        int32_t topology;
        uint32_t indexCount;
        bool first;
        uint32_t expected;
    };
    // Quads divide by four first: 10 / 4 is 2 whole quads, times 6 is 12. A later strip of 3 takes
    // 3 + 2 for the join = 5, padded to 6; the same strip as first in the batch skips the join and
    // ends at 4.
    const Case cases[] = {
        {kMeshTopologyTriangles, 36, false, 36},
        {kMeshTopologyQuads, 8, true, 12},   // two quads, six indices each
        {kMeshTopologyQuads, 10, true, 12},  // a partial quad is dropped
        {kMeshTopologyTriangleStrip, 4, true, 4},
        {kMeshTopologyTriangleStrip, 3, true, 4},   // padded to even
        {kMeshTopologyTriangleStrip, 3, false, 6},  // and joined
        {kMeshTopologyTriangleStrip, 0, false, 0},  // nothing to join
        {kMeshTopologyLines, 6, false, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "topology " << c.topology << ", " << c.indexCount << " indices");
        EXPECT_EQ(GetBatchedIndexCount(c.topology, c.indexCount, c.first), c.expected);
    }
}

TEST(BatchIndicesTest, ChannelMaskGapsAreFilledBetweenColorAndTextureCoordinates)
{
    struct Case
    {
        uint32_t mask;
        uint32_t expected;
    };
    // Within bits 2 to 6, the bits between the lowest and the highest one set get filled; bits
    // outside that span are left alone. 0x48 has bits 3 and 6, so 4 and 5 are added and it becomes
    // 0x78. A single bit such as 0x04 has no gap.
    const Case cases[] = {
        {0x15, 0x1D},  // position, colour, uv1 -> colour, uv0, uv1
        {0x83, 0x83},  // no bits 2-6: unchanged
        {0x48, 0x78},  // uv0 and uv3
        {0x04, 0x04},
        {0x00, 0x00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask);
        EXPECT_EQ(FillChannelMaskGaps(c.mask), c.expected);
    }
}

TEST(BatchIndicesTest, DynamicBatchingLayoutWantsFloatGeometryAndWordAlignedTextureCoordinates)
{
    SharedMeshData mesh;
    // Positions and normals take 12 bytes each and the texture coordinate 8, so the next free
    // offset after position and normal is 24. The variants below each start from a copy of this
    // accepted layout and change one thing, so a refusal can be pinned to that change.
    SetTestMeshLayout(mesh, kTestMeshPosition | kTestMeshNormal | kTestMeshTexCoord0, 4);
    EXPECT_TRUE(IsDynamicBatchingLayout(mesh.m_VertexData));

    MeshVertexDataInfo halfPosition = mesh.m_VertexData;
    halfPosition.m_Channels.channels[0].format = 1;
    EXPECT_FALSE(IsDynamicBatchingLayout(halfPosition));

    // The braces are stream, offset, format and dimension. Channel 7 is the tangent; four halves
    // add up to a whole number of words, yet the layout is refused because the tangent, like the
    // position, has to be full floats.
    MeshVertexDataInfo halfTangent = mesh.m_VertexData;
    halfTangent.m_Channels.channels[7] = {0, 32, 1, 4};
    EXPECT_FALSE(IsDynamicBatchingLayout(halfTangent));

    // The texture coordinate size is judged as a sum over the channels, not one by one. With only
    // channel 3 the total is 2 bytes and is refused; channel 4 adds another 2, and the total of 4
    // is accepted although each channel alone is not a word.
    MeshVertexDataInfo oddTexCoords = mesh.m_VertexData;
    oddTexCoords.m_Channels.channels[3] = {0, 24, 1, 1};  // one half: 2 bytes
    EXPECT_FALSE(IsDynamicBatchingLayout(oddTexCoords));
    oddTexCoords.m_Channels.channels[4] = {0, 26, 1, 1};  // two halves: 4 bytes
    EXPECT_TRUE(IsDynamicBatchingLayout(oddTexCoords));

    // Colour is outside the float requirement: four single bytes are accepted where the position
    // and tangent in a smaller format were not.
    MeshVertexDataInfo byteColor = mesh.m_VertexData;
    byteColor.m_Channels.channels[2] = {0, 24, 2, 4};
    EXPECT_TRUE(IsDynamicBatchingLayout(byteColor));
}

TEST(BatchIndicesTest, ChannelFormatsAreComparedOnlyForRequestedChannels)
{
    SharedMeshData a;
    SharedMeshData b;
    SetTestMeshLayout(a, kTestMeshPosition | kTestMeshColor | kTestMeshTexCoord0, 4);
    SetTestMeshLayout(b, kTestMeshPosition | kTestMeshColor | kTestMeshTexCoord0, 4);
    // The two layouts start out equal, so this third component on the first texture coordinate is
    // the sole difference. The comparison must miss it when the mask asks for position and colour,
    // and report it once the mask includes that channel.
    b.m_VertexData.m_Channels.channels[3].dimension = 3;
    BatchChannelFormats formats;
    GetChannelFormats(a.m_VertexData, formats);
    EXPECT_TRUE(AreChannelFormatsCompatible(kTestMeshPosition | kTestMeshColor, b.m_VertexData, formats));
    EXPECT_FALSE(AreChannelFormatsCompatible(kTestMeshPosition | kTestMeshTexCoord0, b.m_VertexData, formats));
}

TEST(BatchIndicesTest, JobsCloseAtAShareOfTheBatchButNoFewerThan4000Indices)
{
    // The 32000 index limit is divided by the argument, and 0 gives the same as 1 instead of
    // dividing by zero. 32000 / 8 is exactly the floor of 4000; 32000 / 16 would be 2000 and is
    // raised to 4000.
    EXPECT_EQ(GetDynamicBatchIndicesPerJob(0), 32000u);
    EXPECT_EQ(GetDynamicBatchIndicesPerJob(1), 32000u);
    EXPECT_EQ(GetDynamicBatchIndicesPerJob(4), 8000u);
    EXPECT_EQ(GetDynamicBatchIndicesPerJob(8), 4000u);
    EXPECT_EQ(GetDynamicBatchIndicesPerJob(16), 4000u);
}

// ---------------------------------------------------------------------------------------------
// Batched node drawing

// A device, the test mesh services, a job queue and a frame's nodes.
class MeshBatchingTest : public testing::Test
{
protected:
    // Creates the queue just when none exists and remembers having done so. Another suite in the
    // same process may already have made one, and the teardown must leave that one running.
    static void SetUpTestSuite()
    {
        if (!IsJobQueueCreated())
        {
            CreateJobQueue("Batching Test Jobs", "Batching Worker", 3);
            s_OwnsJobQueue = true;
        }
    }
    static void TearDownTestSuite()
    {
        if (s_OwnsJobQueue)
            DestroyJobQueue();
        // Static state outlives the suite. Clearing the flag keeps a repeated run in the same
        // process from destroying a queue it did not create that time.
        s_OwnsJobQueue = false;
    }

    // Stands in for a node's own draw and notes which node and sub-mesh arrived. Being static it
    // has no fixture to write to, hence the static list. The sub-mesh comes in signed and is
    // stored unsigned, so -1 would show up as 4294967295.
    static void CountDrawOne(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t subMesh)
    {
        s_DrawnAlone.push_back({nodeIndex, static_cast<uint32_t>(subMesh)});
    }

    void SetUp() override
    {
        // The list is shared by all tests of the fixture, so entries of the previous test would
        // otherwise be counted in this one.
        s_DrawnAlone.clear();
        // A device that gives a default for every channel a batch may make up.
        m_SavedCaps = GetGpuCapabilities();
        // The capabilities are global and reached by reference, so the copy has to be taken before
        // this write. One test narrows the set further, and the same copy undoes that too.
        GetGpuCapabilities().defaultStreamChannels = kTestMeshNormal | kTestMeshColor | kTestMeshTexCoord0 | kTestMeshTangent;
    }
    void TearDown() override { GetGpuCapabilities() = m_SavedCaps; }

    // Adds a mesh node and a queue entry pointing at it with sub-mesh 0; tests that want another
    // sub-mesh edit m_Entries.back() afterwards. Growth of m_Nodes would invalidate the returned
    // reference, so tests reserve room first. The node's mesh pointer is not a counted reference:
    // tests expect a count of 1 while nodes still point at the mesh.
    RenderNode& AddNode(SharedMeshData* mesh, const Vector3f& translation = Vector3f())
    {
        RenderNode& node = m_Nodes.emplace_back();
        node.m_RendererData.m_WorldMatrix.SetTranslate(translation);
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        node.m_Mesh.m_SharedMeshData = mesh;
        node.m_DrawCallback = CountDrawOne;
        m_Entries.push_back({static_cast<uint32_t>(m_Nodes.size() - 1), 0});
        return node;
    }

    // Runs one frame's list and then waits for the geometry jobs, so a test can read chunk
    // contents as soon as this returns, unless batches are deferred. An empty m_Entries is a valid
    // input and gives a list with count 0.
    void Draw(uint32_t channelMask, bool allowDynamic = true)
    {
        RenderNodeList list;
        // The list borrows the vector's storage, so m_Entries must not change between here and the
        // end of the batched draw.
        list.m_Entries = m_Entries.data();
        list.m_Count = static_cast<uint32_t>(m_Entries.size());
        list.m_AllowDynamicBatching = allowDynamic;
        RenderMeshNodesBatched(m_Nodes.data(), list, channelMask);
        // The batch's chunk is released once its jobs are done.
        m_Device.SyncAllGeometryJobs();
    }

    static inline bool s_OwnsJobQueue = false;
    // In the order the callbacks ran, which lets tests compare against an exact sequence of node
    // indices.
    static inline std::vector<RenderNodeQueueEntry> s_DrawnAlone;

    BatchingTestDevice m_Device;
    GpuCapabilities m_SavedCaps;
    TestMeshDrawServices m_Services;
    std::vector<RenderNode> m_Nodes;
    // Refers to m_Nodes by position. Tests with several cases clear both vectors together;
    // clearing one alone would leave entries that point at the wrong node or none.
    std::vector<RenderNodeQueueEntry> m_Entries;
};

// Position, normal and first texture coordinate make a vertex of 12 + 12 + 8 = 32 bytes, the
// stride passed when reading back cube vertices below.
constexpr uint32_t kPositionNormalUV = kTestMeshPosition | kTestMeshNormal | kTestMeshTexCoord0;

// The basic path: two nodes with the same mesh and different translations. A cube has 24 vertices
// and 36 indices, so one chunk must hold twice that, drawn by a single call with a single range.
TEST_F(MeshBatchingTest, TwoCubesAreDrawnFromOneChunkOf48VerticesAnd72Indices)
{
    m_Nodes.reserve(2);
    SharedMeshData cube;
    MakeTestCube(cube);
    AddNode(&cube, Vector3f(0.0f, 0.0f, 0.0f));
    AddNode(&cube, Vector3f(10.0f, 0.0f, 0.0f));
    Draw(kPositionNormalUV);

    // An empty list shows that neither node took the fallback path. Without this check a node
    // drawn both in the batch and alone would go unnoticed.
    EXPECT_TRUE(s_DrawnAlone.empty());
    RememberingTransientGeometryBuffer& buffer = m_Device.GetTransientBuffer();
    ASSERT_EQ(buffer.m_Released.size(), 1u);
    const ReleasedTestChunk& released = buffer.m_Released[0];
    EXPECT_EQ(released.m_VertexCount, 48u);
    EXPECT_EQ(released.m_IndexCount, 72u);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    ASSERT_EQ(m_Device.m_Draws[0].m_Ranges.size(), 1u);
    EXPECT_EQ(m_Device.m_Draws[0].m_Ranges[0].m_IndexCount, 72);
    EXPECT_EQ(m_Device.m_Draws[0].m_Ranges[0].m_VertexCount, 48);

    // The second cube's vertices are in world space and its indices follow the first's vertices.
    const uint16_t* indices = released.m_Chunk.m_Indices;
    // Index 36 is the first one of the second cube. Subtracting the 24 vertices of the first cube
    // gives 0 1 3 0 3 2, the same triangles as in the source mesh.
    EXPECT_EQ(JoinIndices(indices + 36, 6), "24 25 27 24 27 26");
    // Arguments are the vertex memory, the stride, the vertex number and the byte offset in the
    // vertex. Vertex 24 of the chunk is vertex 0 of the second cube, so its source counterpart is
    // vertex 0 of the mesh and x differs by that node's translation of 10.
    const Vector3f moved = ReadTestVertexFloat3(released.m_Chunk.m_Vertices, 32, 24, 0);
    const Vector3f original = ReadTestVertexFloat3(cube.m_VertexBytes.data(), 32, 0, 0);
    EXPECT_FLOAT_EQ(moved.x, original.x + 10.0f);
    EXPECT_FLOAT_EQ(moved.y, original.y);
    // The batch is drawn with the identity world matrix, after the references came back.
    const TracedGfxCall* world = m_Device.GetTrace().FindLastCall(28);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->arguments, "{1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}, 0");
    // The batch may hold references while its jobs read the mesh. After the sync inside Draw they
    // must all be given back, leaving the count the mesh started with.
    EXPECT_EQ(cube.m_RefCount.load(), 1);
    // One batch: announced, drawn with the identity after the matrix is set, closed.
    const std::vector<std::string> expectedCalls = {
        "NotifyMeshDraw(2, null, null, 0)",
        "SetWorldMatrixAndType({1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}, 0)",
        "DrawBuffers(null, null, 0, set, 1, set, 11)",
        "NotifyMeshDraw(0, null, null, 0)",
    };
    // Compares the order as well as the content of the calls. The last number of DrawBuffers
    // follows the channel mask: position 1, normal 2 and first texture coordinate 8 add up to 11,
    // and a position-only batch shows 1.
    EXPECT_EQ(m_Device.GetDrawCallSequence(), expectedCalls);
}

// A device that draws at once (GL) takes the vertices the buffer holds when the draw is made: the
// batch's chunk must be written and closed before, or the draw shows what the buffer held before
// (a frame late for a moving mesh).
TEST_F(MeshBatchingTest, TheBatchsChunkIsWrittenAndClosedBeforeItIsDrawn)
{
    m_Nodes.reserve(2);
    SharedMeshData cube;
    MakeTestCube(cube);
    AddNode(&cube, Vector3f(0.0f, 0.0f, 0.0f));
    AddNode(&cube, Vector3f(10.0f, 0.0f, 0.0f));
    // The list is built here by hand instead of through Draw, because Draw waits for the jobs
    // afterwards. That wait could finish a chunk that was still open when it was drawn, and the
    // mistake would be hidden.
    RenderNodeList list;
    list.m_Entries = m_Entries.data();
    list.m_Count = static_cast<uint32_t>(m_Entries.size());
    list.m_AllowDynamicBatching = true;
    RenderMeshNodesBatched(m_Nodes.data(), list, kPositionNormalUV);

    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    // This number was recorded at the moment of the draw. Looking at the released list afterwards
    // cannot tell whether the release came before or after it, so both checks are needed.
    EXPECT_EQ(m_Device.m_Draws[0].m_ReleasedChunks, 1u);
    ASSERT_EQ(m_Device.GetTransientBuffer().m_Released.size(), 1u);
    const Vector3f moved = ReadTestVertexFloat3(m_Device.GetTransientBuffer().m_Released[0].m_Chunk.m_Vertices, 32, 24, 0);
    // The vertex data is read without any further wait, so the transformed position has to be in
    // the chunk by the time the batched draw returned. Vertex 24 again opens the second cube,
    // moved by 10.
    const Vector3f original = ReadTestVertexFloat3(cube.m_VertexBytes.data(), 32, 0, 0);
    EXPECT_FLOAT_EQ(moved.x, original.x + 10.0f);
}

TEST_F(MeshBatchingTest, ADeviceThatSchedulesLaterGetsLiveRecordsAndMeshesAndFreesThemOnce)
{
    // 80 meshes make three blocks: each stays alive, and keeps its meshes, until its jobs ran.
    SharedMeshData cube;
    MakeTestCube(cube);
    // A second mesh object with the same shape. Alternating between the two makes consecutive
    // records hold different meshes, so the reference counts of both have to be kept and returned
    // properly.
    SharedMeshData other;
    MakeTestCube(other);
    m_Nodes.reserve(80);
    for (int i = 0; i < 80; ++i)
        AddNode(i % 2 == 0 ? &cube : &other, Vector3f(static_cast<float>(i), 0.0f, 0.0f));
    // Has to be set before the draw. The device then keeps the batches instead of running them, so
    // even the wait inside Draw releases no chunk and makes no draw call.
    m_Device.m_DeferDynamicBatches = true;
    Draw(kPositionNormalUV);

    EXPECT_TRUE(m_Device.GetTransientBuffer().m_Released.empty());
    EXPECT_TRUE(m_Device.m_Draws.empty()) << "a chunk not yet filled draws nothing";
    EXPECT_GT(cube.m_RefCount.load(), 1) << "the waiting records still read the mesh";
    EXPECT_GT(other.m_RefCount.load(), 1);

    // Runs the kept batches after the batched draw has long returned. Anything they read must
    // therefore be owned by the records themselves and not by the stack of that call.
    m_Device.RunDeferredDynamicBatches();
    const std::vector<ReleasedTestChunk>& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_FALSE(released.empty());
    uint32_t vertices = 0;
    for (const ReleasedTestChunk& chunk : released)
        vertices += chunk.m_VertexCount;
    // Adding up over the chunks leaves open how many chunks the 80 meshes were spread over: 80
    // times 24 is 1920 vertices in any split.
    EXPECT_EQ(vertices, 80u * 24u);
    // The last 24 vertices of the last chunk belong to node 79, which sits at x = 79. That node
    // uses the second mesh, but both are the same test cube, so vertex 0 of the first serves as
    // the reference.
    const Vector3f last = ReadTestVertexFloat3(released.back().m_Chunk.m_Vertices, 32, released.back().m_VertexCount - 24, 0);
    const Vector3f original = ReadTestVertexFloat3(cube.m_VertexBytes.data(), 32, 0, 0);
    EXPECT_FLOAT_EQ(last.x, original.x + 79.0f);
    // Exactly 1 covers both mistakes: a reference kept too long leaves more, one given back twice
    // leaves less.
    EXPECT_EQ(cube.m_RefCount.load(), 1);
    EXPECT_EQ(other.m_RefCount.load(), 1);
}

TEST_F(MeshBatchingTest, StripMeshesAreJoinedIntoOneStrip)
{
    m_Nodes.reserve(2);
    SharedMeshData four;
    SetTestMeshLayout(four, kTestMeshPosition, 4);
    // An even strip first and an odd one second, so joining and padding both show in the result.
    // The last two arguments are the first vertex and the vertex count of the sub-mesh.
    AddTestSubMesh(four, kMeshTopologyTriangleStrip, {0, 1, 2, 3}, 0, 4);
    SharedMeshData three;
    SetTestMeshLayout(three, kTestMeshPosition, 3);
    AddTestSubMesh(three, kMeshTopologyTriangleStrip, {0, 1, 2}, 0, 3);
    AddNode(&four);
    AddNode(&three);
    Draw(kTestMeshPosition);

    RememberingTransientGeometryBuffer& buffer = m_Device.GetTransientBuffer();
    ASSERT_EQ(buffer.m_Released.size(), 1u);
    EXPECT_EQ(buffer.m_Released[0].m_VertexCount, 7u);
    ASSERT_EQ(buffer.m_Released[0].m_IndexCount, 10u);
    // The first strip fills 4 slots; the second needs 2 to join, 3 of its own and 1 to pad. The
    // repeated indices make triangles without area, so nothing visible connects the two meshes.
    EXPECT_EQ(JoinIndices(buffer.m_Released[0].m_Chunk.m_Indices, 10), "0 1 2 3 3 4 4 5 6 6");
    const std::vector<std::string> expectedCalls = {
        "NotifyMeshDraw(2, null, null, 0)",
        "SetWorldMatrixAndType({1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}, 0)",
        "DrawBuffers(null, null, 0, set, 1, set, 1)",
        "NotifyMeshDraw(0, null, null, 0)",
    };
    EXPECT_EQ(m_Device.GetDrawCallSequence(), expectedCalls);
}

TEST_F(MeshBatchingTest, AStripAfterAMeshWithoutIndicesStartsTheStripUnjoined)
{
    m_Nodes.reserve(2);
    SharedMeshData empty;
    SetTestMeshLayout(empty, kTestMeshPosition, 4);
    // The node draws this sub-mesh, which brings four vertices and no index. The next mesh
    // therefore starts at base vertex 4 while the chunk still has no index to join onto.
    AddTestSubMesh(empty, kMeshTopologyTriangleStrip, {}, 0, 4);
    AddTestSubMesh(empty, kMeshTopologyTriangleStrip, {0, 1, 2, 3}, 0, 4);  // CPU indices, another sub-mesh's
    SharedMeshData three;
    SetTestMeshLayout(three, kTestMeshPosition, 3);
    AddTestSubMesh(three, kMeshTopologyTriangleStrip, {0, 1, 2}, 0, 3);
    AddNode(&empty);
    AddNode(&three);
    Draw(kTestMeshPosition);

    RememberingTransientGeometryBuffer& buffer = m_Device.GetTransientBuffer();
    ASSERT_EQ(buffer.m_Released.size(), 1u);
    ASSERT_EQ(buffer.m_Released[0].m_IndexCount, 4u);
    // Three indices rebased by 4 and one repeat to make the count even. Being second in the list
    // is not enough to be joined; there has to be an index before it.
    EXPECT_EQ(JoinIndices(buffer.m_Released[0].m_Chunk.m_Indices, 4), "4 5 6 6");
}

// Runs the four combinations of colour and texture coordinate being present or absent in the mesh.
// The batch's vertex format is the same each time, so a made-up value has to land at the same
// offset as a copied one.
TEST_F(MeshBatchingTest, ColorAndTexCoord0AMeshLacksGetNeutralValuesInTheirOwnSlots)
{
    // Every case reads position, colour and uv0: 24-byte vertices, colour at 12, uv0 at 16.
    struct Case
    {
        const char* name;
        uint32_t meshChannels;
        uint8_t color[4];
        float texCoord[2];
    };
    // A missing colour becomes opaque white and a missing texture coordinate becomes 0, 0. The
    // copied values differ from these defaults, so a case cannot pass by mixing up copying and
    // making up.
    const Case cases[] = {
        {"colour synthesised, uv0 copied", kTestMeshPosition | kTestMeshTexCoord0, {255, 255, 255, 255}, {0.25f, 0.75f}},
        {"colour copied, uv0 synthesised", kTestMeshPosition | kTestMeshColor, {10, 20, 30, 40}, {0.0f, 0.0f}},
        {"both synthesised", kTestMeshPosition, {255, 255, 255, 255}, {0.0f, 0.0f}},
        {"both copied", kTestMeshPosition | kTestMeshColor | kTestMeshTexCoord0, {10, 20, 30, 40}, {0.25f, 0.75f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedMeshData mesh;
        SetTestMeshLayout(mesh, c.meshChannels, 3);
        AddTestSubMesh(mesh, kMeshTopologyTriangles, {0, 1, 2}, 0, 3);
        // Source offsets depend on the channels of the case: without colour the texture coordinate
        // directly follows the position, with colour it moves back by 4 bytes. They are looked up
        // for that reason, while the offsets in the batch below are fixed.
        const ChannelInfo* channels = mesh.m_VertexData.m_Channels.channels;
        const uint32_t stride = mesh.m_VertexData.m_StreamStrides[0];
        for (uint32_t v = 0; v < 3; ++v)
        {
            uint8_t* vertex = mesh.m_VertexBytes.data() + v * stride;
            // A dimension of 0 means the mesh lacks the channel. Writing anyway would put colour
            // bytes over another channel or past the vertex.
            if (channels[2].dimension != 0)
            {
                const uint8_t color[4] = {10, 20, 30, 40};
                std::memcpy(vertex + channels[2].offset, color, 4);
            }
            if (channels[3].dimension != 0)
            {
                const float uv[2] = {0.25f, 0.75f};
                std::memcpy(vertex + channels[3].offset, uv, 8);
            }
        }
        // The nodes of the previous case point at a mesh that went out of scope with it, so they
        // have to go before anything is drawn again.
        m_Nodes.clear();
        m_Entries.clear();
        m_Nodes.reserve(2);
        AddNode(&mesh);
        AddNode(&mesh, Vector3f(1.0f, 0.0f, 0.0f));
        // The test device keeps the chunks of all cases. Remembering the number before the draw
        // lets each case check that it added exactly one, and back() is then its own chunk.
        const size_t releasedBefore = m_Device.GetTransientBuffer().m_Released.size();
        Draw(kTestMeshPosition | kTestMeshColor | kTestMeshTexCoord0);

        const std::vector<ReleasedTestChunk>& released = m_Device.GetTransientBuffer().m_Released;
        ASSERT_EQ(released.size(), releasedBefore + 1);
        ASSERT_EQ(released.back().m_VertexCount, 6u);
        const uint8_t* vertices = static_cast<const uint8_t*>(released.back().m_Chunk.m_Vertices);
        for (uint32_t v = 0; v < 6; ++v)
        {
            SCOPED_TRACE(v);
            // Position, colour and texture coordinate take 12 + 4 + 8 = 24 bytes. The loop covers
            // both nodes, three vertices each, so a default written for the first mesh alone would
            // be found.
            const uint8_t* vertex = vertices + v * 24;
            EXPECT_EQ(std::memcmp(vertex + 12, c.color, 4), 0);
            float uv[2];
            std::memcpy(uv, vertex + 16, 8);
            EXPECT_EQ(uv[0], c.texCoord[0]);
            EXPECT_EQ(uv[1], c.texCoord[1]);
        }
        // Vertex 3 is the first one of the second node. Its x shows the translation of 1, so the
        // position is still transformed when other channels around it are made up.
        EXPECT_FLOAT_EQ(ReadTestVertexFloat3(vertices, 24, 3, 0).x, 1.0f);
    }
}

// A channel the device has no default for is not made up: the batch's vertices leave it out, as
// the device's draw then does.
TEST_F(MeshBatchingTest, OnlyChannelsTheDeviceGivesDefaultsForAreMadeUp)
{
    // Same set as in SetUp minus the first texture coordinate. The draw below still asks for that
    // channel, so it is both absent from the mesh and without a default, while colour is absent
    // but has one.
    GetGpuCapabilities().defaultStreamChannels = kTestMeshNormal | kTestMeshColor | kTestMeshTangent;
    SharedMeshData mesh;
    SetTestMeshLayout(mesh, kTestMeshPosition, 3);
    for (uint32_t v = 0; v < 3; ++v)
        SetTestMeshPosition(mesh, v, Vector3f(float(v), 2.0f * float(v), 0.5f));
    AddTestSubMesh(mesh, kMeshTopologyTriangles, {0, 1, 2}, 0, 3);
    m_Nodes.reserve(2);
    AddNode(&mesh);
    AddNode(&mesh, Vector3f(10.0f, 0.0f, 0.0f));
    Draw(kTestMeshPosition | kTestMeshColor | kTestMeshTexCoord0);

    const std::vector<ReleasedTestChunk>& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_EQ(released.size(), 1u);
    ASSERT_EQ(released[0].m_VertexCount, 6u);
    // Position then the made-up colour: 16-byte vertices, no texture coordinate.
    constexpr uint32_t kStride = 16;
    const uint8_t* vertices = static_cast<const uint8_t*>(released[0].m_Chunk.m_Vertices);
    const uint8_t white[4] = {255, 255, 255, 255};
    for (uint32_t v = 0; v < 6; ++v)
    {
        SCOPED_TRACE(v);
        const Vector3f position = ReadTestVertexFloat3(vertices, kStride, v, 0);
        // Vertices 3 to 5 repeat the mesh with the second node's offset. Vertex 4, for example, is
        // source vertex 1: x = 1 + 10 = 11 and y = 2. Reading with a wrong stride would break
        // these positions from vertex 1 on.
        EXPECT_FLOAT_EQ(position.x, float(v % 3) + (v >= 3 ? 10.0f : 0.0f));
        EXPECT_FLOAT_EQ(position.y, 2.0f * float(v % 3));
        EXPECT_EQ(std::memcmp(vertices + v * kStride + 12, white, 4), 0);
    }
}

TEST_F(MeshBatchingTest, QuadMeshesAreBatchedAsTriangles)
{
    m_Nodes.reserve(2);
    SharedMeshData quad;
    SetTestMeshLayout(quad, kTestMeshPosition, 4);
    // The index count reserved has to be the converted one: each quad of 4 indices needs 6 once it
    // is split into two triangles.
    AddTestSubMesh(quad, kMeshTopologyQuads, {0, 1, 2, 3}, 0, 4);
    AddNode(&quad);
    AddNode(&quad);
    Draw(kTestMeshPosition);

    RememberingTransientGeometryBuffer& buffer = m_Device.GetTransientBuffer();
    ASSERT_EQ(buffer.m_Released.size(), 1u);
    ASSERT_EQ(buffer.m_Released[0].m_IndexCount, 12u);
    // A quad a b c d becomes a b c and a c d. The second node's indices go through the same split
    // and are then moved by the 4 vertices of the first.
    EXPECT_EQ(JoinIndices(buffer.m_Released[0].m_Chunk.m_Indices, 12), "0 1 2 0 2 3 4 5 6 4 6 7");
}

TEST_F(MeshBatchingTest, MeshesPastTheVertexOrAttributeLimitAreDrawnAlone)
{
    struct Case
    {
        const char* name;
        uint32_t vertices;
        uint32_t channelMask;
        bool batched;
    };
    // Two limits apply independently. 301 vertices fail with a single channel, although that is
    // just 301 attributes. At 300 vertices the product with the channels read decides: 300 x 4 =
    // 1200 is refused, 300 x 3 = 900 is accepted.
    const Case cases[] = {
        {"301 vertices", 301, kTestMeshPosition, false},
        {"300 vertices with 4 channels read (1200 attributes)", 300,
            kTestMeshPosition | kTestMeshNormal | kTestMeshTexCoord0 | kTestMeshTangent, false},
        {"300 vertices with 3 channels read (900 attributes)", 300, kPositionNormalUV, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedMeshData mesh;
        // The mesh has the same four channels in all cases, so the attribute count can vary
        // through the requested mask alone: channels the draw does not read are not counted.
        SetTestMeshLayout(mesh, kPositionNormalUV | kTestMeshTangent, c.vertices);
        // Three indices suffice, since the limit looks at the vertex count given to the sub-mesh
        // and not at how many vertices the indices touch.
        AddTestSubMesh(mesh, kMeshTopologyTriangles, {0, 1, 2}, 0, c.vertices);
        m_Nodes.clear();
        m_Entries.clear();
        m_Nodes.reserve(2);
        s_DrawnAlone.clear();
        AddNode(&mesh);
        AddNode(&mesh);
        const size_t releasedBefore = m_Device.GetTransientBuffer().m_Released.size();
        Draw(c.channelMask);
        // The two checks complement each other: a batched pair adds one chunk and no single draws,
        // a refused pair adds no chunk and two single draws.
        EXPECT_EQ(m_Device.GetTransientBuffer().m_Released.size() - releasedBefore, c.batched ? 1u : 0u);
        EXPECT_EQ(s_DrawnAlone.size(), c.batched ? 0u : 2u);
    }
}

TEST_F(MeshBatchingTest, NodesThatCannotJoinABatchAreDrawnAloneWithTheirOwnMatrix)
{
    m_Nodes.reserve(8);
    SharedMeshData cube;
    MakeTestCube(cube);
    SharedMeshData noCpuIndices;
    MakeTestCube(noCpuIndices);
    // Removes just the CPU copy of the indices. The merge has to read and rebase indices on the
    // CPU, so these two neighbours stay apart although they share a mesh.
    noCpuIndices.m_Indices.clear();
    AddNode(&cube).m_RendererData.m_TransformType = kTransformTypeOddNegativeScale;  // mirrored: never batched
    // Could be batched by itself, but the mirrored node before it and the missing mesh after it
    // leave no partner, so it ends up as a run of one.
    AddNode(&cube);
    AddNode(nullptr);                                                  // mesh gone
    AddNode(&noCpuIndices);
    AddNode(&noCpuIndices);
    AddNode(&cube).m_RendererData.m_TypeByte = 5;                 // not a mesh node: skipped
    AddNode(&cube, Vector3f(3.0f, 0.0f, 0.0f));                      // a run of one
    Draw(kPositionNormalUV);

    // Node 5 is missing because it is skipped altogether, not drawn another way. The remaining
    // nodes keep their list order.
    const std::vector<uint32_t> expected = {0, 1, 2, 3, 4, 6};
    ASSERT_EQ(s_DrawnAlone.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(s_DrawnAlone[i].m_NodeIndex, expected[i]);
    EXPECT_EQ(m_Device.GetTransientBuffer().m_Released.size(), 0u);
    const TracedGfxCall* world = m_Device.GetTrace().FindLastCall(28);
    ASSERT_NE(world, nullptr);
    // The last matrix set belongs to node 6, with its translation of 3. So the world matrix is set
    // per node even when the node's own callback makes the draw.
    EXPECT_EQ(world->arguments, "{1 0 0 0 0 1 0 0 0 0 1 0 3 0 0 1}, 0");
}

// A node drawn alone reads its buffers in its own draw: the walk reads them only for the members
// of a batch. A node whose buffers cannot be read is still never batched.
TEST_F(MeshBatchingTest, OnlyBatchMembersHaveTheirBuffersReadAndANodeWithoutBuffersIsDrawnAlone)
{
    SharedMeshData cube;
    MakeTestCube(cube);
    SharedMeshData undrawable;  // no index buffer: its buffers cannot be read
    MakeTestCube(undrawable);
    // This takes away the GPU-side index buffer while the CPU indices stay, the opposite of the
    // test above. The mesh passes the checks on its data and fails when its buffers are fetched.
    undrawable.m_IndexBuffer = nullptr;
    SharedMeshData batch;
    SetTestMeshLayout(batch, kTestMeshPosition, 6);
    AddTestSubMesh(batch, kMeshTopologyTriangles, {0, 1, 2}, 0, 3);
    AddTestSubMesh(batch, kMeshTopologyTriangles, {3, 4, 5}, 3, 3);
    SharedMeshData undrawableBatch;
    SetTestMeshLayout(undrawableBatch, kTestMeshPosition, 6);
    AddTestSubMesh(undrawableBatch, kMeshTopologyTriangles, {0, 1, 2}, 0, 3);
    AddTestSubMesh(undrawableBatch, kMeshTopologyTriangles, {3, 4, 5}, 3, 3);
    undrawableBatch.m_IndexBuffer = nullptr;
    // How to set up one node of a case. A static member takes its position in the list as its
    // sub-mesh index, so two members use sub-meshes 0 and 1.
    struct Member
    {
        SharedMeshData* mesh;
        bool mirrored;
        bool staticBatch;
    };
    // The expected outcome has three parts: which nodes used their own callback, how many batched
    // draws were made, and how often the services were asked for mesh buffers.
    struct Case
    {
        const char* name;
        std::vector<Member> members;
        bool allowDynamic;
        std::vector<uint32_t> drawnAlone;
        size_t batchDraws;
        int32_t bufferReads;  // -1: not checked
    };
    // A head that fails does not spoil the nodes after it: it is drawn alone and the next two
    // still form a batch. With the failing node second, the run ends before it and leaves two runs
    // of one. Successful batches cost one buffer read per member, and mirrored, lone or disallowed
    // nodes cost none.
    const Case cases[] = {
        {"mirrored nodes", {{&cube, true, false}, {&cube, true, false}, {&cube, true, false}}, true, {0, 1, 2}, 0, 0},
        {"dynamic batching off", {{&cube, false, false}, {&cube, false, false}}, false, {0, 1}, 0, 0},
        {"one node", {{&cube, false, false}}, true, {0}, 0, 0},
        {"a batch of two", {{&cube, false, false}, {&cube, false, false}}, true, {}, 1, 2},
        {"a batch of three", {{&cube, false, false}, {&cube, false, false}, {&cube, false, false}}, true, {}, 1, 3},
        {"a head without buffers", {{&undrawable, false, false}, {&cube, false, false}, {&cube, false, false}}, true, {0}, 1, -1},
        {"a member without buffers", {{&cube, false, false}, {&undrawable, false, false}}, true, {0, 1}, 0, -1},
        {"a static batch", {{&batch, false, true}, {&batch, false, true}}, true, {}, 1, 2},
        {"a static head without buffers", {{&undrawableBatch, false, true}, {&undrawableBatch, false, true}}, true, {0, 1}, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Nodes.clear();
        m_Entries.clear();
        s_DrawnAlone.clear();
        m_Device.m_Draws.clear();
        m_Nodes.reserve(c.members.size());
        for (size_t i = 0; i < c.members.size(); ++i)
        {
            RenderNode& node = AddNode(c.members[i].mesh, Vector3f(float(i), 0.0f, 0.0f));
            if (c.members[i].mirrored)
                node.m_RendererData.m_TransformType = kTransformTypeOddNegativeScale;
            if (c.members[i].staticBatch)
            {
                // A nonzero sub-mesh count marks the node as part of a static batch, and the equal
                // batch id lets neighbours share a run. The sub-mesh is set on the entry, not on
                // the node, so it has to follow AddNode directly.
                node.m_RendererData.m_StaticBatchSubMeshCount = 1;
                node.m_MeshBatchID = 7;
                m_Entries.back().m_SubMeshIndex = uint32_t(i);
            }
        }
        // The counter runs on through all cases, so each case compares the difference.
        const int32_t readsBefore = m_Services.GetBufferReads();
        // The static test meshes hold positions only, so they are drawn with a mask that asks for
        // nothing else. The first member is enough to choose by, as no case mixes static and
        // dynamic nodes.
        Draw(c.members[0].staticBatch ? kTestMeshPosition : kPositionNormalUV, c.allowDynamic);
        std::vector<uint32_t> drawnAlone;
        for (const RenderNodeQueueEntry& entry : s_DrawnAlone)
            drawnAlone.push_back(entry.m_NodeIndex);
        // Comparing the whole list checks the order and the absence of repeats as well as which
        // nodes were drawn.
        EXPECT_EQ(drawnAlone, c.drawnAlone);
        EXPECT_EQ(m_Device.m_Draws.size(), c.batchDraws);
        if (c.bufferReads >= 0)
        {
            EXPECT_EQ(m_Services.GetBufferReads() - readsBefore, c.bufferReads);
        }
    }
    // Checked after all cases, including those where a run was given up part way: references taken
    // for members gathered up to that point have to be returned too.
    EXPECT_EQ(cube.m_RefCount.load(), 1);
}

TEST_F(MeshBatchingTest, DisallowedDynamicBatchingAndAnEmptyListDrawEachNodeOrNothing)
{
    m_Nodes.reserve(2);
    SharedMeshData cube;
    MakeTestCube(cube);
    // Nodes have not been added yet, so this draws an empty list. It has to return without a
    // callback or a device draw.
    Draw(kPositionNormalUV);
    EXPECT_TRUE(s_DrawnAlone.empty());
    EXPECT_TRUE(m_Device.m_Draws.empty());

    AddNode(&cube);
    AddNode(&cube);
    // The same two cubes would form a batch by default. With the permission off they must both
    // reach their own callbacks and no chunk may be taken.
    Draw(kPositionNormalUV, false);
    EXPECT_EQ(s_DrawnAlone.size(), 2u);
    EXPECT_EQ(m_Device.GetTransientBuffer().m_Released.size(), 0u);
}

// 35 meshes make 31500 indices and a 36th would make 32400, so a batch closes at 35. The 80 nodes
// split into 35 + 35 + 10, each batch with a chunk of its own.
TEST_F(MeshBatchingTest, ManyMeshesAreSplitIntoBatchesBelow32000Indices)
{
    // 300-vertex meshes of 900 indices: 35 fit under 32000 indices, and the run stops there.
    SharedMeshData mesh;
    SetTestMeshLayout(mesh, kTestMeshPosition, 300);
    std::vector<uint16_t> indices(900);
    // Cycles through the 300 vertices so that all indices are valid and each mesh starts with
    // index 0, which makes the first index of a rebased mesh equal to its base vertex.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint16_t>(i % 300);
    AddTestSubMesh(mesh, kMeshTopologyTriangles, indices, 0, 300);
    m_Nodes.reserve(80);
    for (int i = 0; i < 80; ++i)
        AddNode(&mesh, Vector3f(static_cast<float>(i), 0.0f, 0.0f));
    Draw(kTestMeshPosition);

    const std::vector<ReleasedTestChunk>& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_EQ(released.size(), 3u);
    EXPECT_EQ(released[0].m_IndexCount, 35u * 900u);
    EXPECT_EQ(released[1].m_IndexCount, 35u * 900u);
    EXPECT_EQ(released[2].m_IndexCount, 10u * 900u);
    // Vertex numbering restarts with each chunk: the last one holds 10 x 300 vertices. That also
    // keeps the 16-bit indices in range, as a full batch ends at vertex 10499.
    EXPECT_EQ(released[2].m_VertexCount, 3000u);
    // The last mesh of the first batch starts at vertex 34 x 300 and sits at x = 34.
    EXPECT_EQ(released[0].m_Chunk.m_Indices[34 * 900], 34 * 300);
    // Positions alone give a stride of 12 bytes. Vertex 10200 is the first of the 35th mesh, which
    // confirms that its matrix and its place in the chunk belong together.
    const Vector3f last = ReadTestVertexFloat3(released[0].m_Chunk.m_Vertices, 12, 34 * 300, 0);
    EXPECT_FLOAT_EQ(last.x, 34.0f);
    EXPECT_EQ(mesh.m_RefCount.load(), 1);
}

// Static members already share one vertex and index buffer, so nothing is copied; the batch is a
// list of index ranges. Two triangle members followed by two strip members show both merging and
// separate ranges.
TEST_F(MeshBatchingTest, StaticBatchMembersAreDrawnAsOneCallJoiningTouchingTriangleRanges)
{
    SharedMeshData batch;
    SetTestMeshLayout(batch, kTestMeshPosition, 16);
    AddTestSubMesh(batch, kMeshTopologyTriangles, {0, 1, 2}, 0, 3);
    // Begins at the index and the vertex where the first sub-mesh ends. Only because both touch
    // can the two become one range without drawing anything in between.
    AddTestSubMesh(batch, kMeshTopologyTriangles, {3, 4, 5, 3, 5, 6}, 3, 4);
    AddTestSubMesh(batch, kMeshTopologyTriangleStrip, {7, 8, 9, 10}, 7, 4);
    AddTestSubMesh(batch, kMeshTopologyTriangleStrip, {11, 12, 13}, 11, 3);
    m_Nodes.reserve(4);
    for (uint32_t s = 0; s < 4; ++s)
    {
        RenderNode& node = AddNode(&batch, Vector3f(static_cast<float>(s), 0.0f, 0.0f));
        node.m_RendererData.m_StaticBatchSubMeshCount = 1;
        node.m_MeshBatchID = 7;
        m_Entries.back().m_SubMeshIndex = s;
    }
    Draw(kTestMeshPosition);

    // The triangle sub-meshes form one run and one draw; the strips another, never merged.
    ASSERT_EQ(m_Device.m_Draws.size(), 2u);
    const std::vector<DrawBuffersRange>& triangles = m_Device.m_Draws[0].m_Ranges;
    ASSERT_EQ(triangles.size(), 1u);
    EXPECT_EQ(triangles[0].m_FirstIndexByte, 0);
    // 3 + 6 indices from both sub-meshes; the vertex count of 7 is 3 + 4 and spans vertices 0 to
    // 6.
    EXPECT_EQ(triangles[0].m_IndexCount, 9);
    EXPECT_EQ(triangles[0].m_FirstVertex, 0);
    EXPECT_EQ(triangles[0].m_VertexCount, 7);
    const std::vector<DrawBuffersRange>& strips = m_Device.m_Draws[1].m_Ranges;
    // Strips stay separate ranges even when their indices touch, because one continuous range
    // would draw triangles across the border. They still share a single draw call.
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].m_Topology, kMeshTopologyTriangleStrip);
    EXPECT_EQ(strips[1].m_IndexCount, 3);
    EXPECT_TRUE(s_DrawnAlone.empty());
    // Each draw is announced with the batch's mesh and the very ranges drawn, and closed after.
    const std::vector<BatchingTestDevice::MeshDrawNote>& notes = m_Device.m_MeshDrawNotes;
    ASSERT_EQ(notes.size(), 4u);
    // Notes come in pairs, an opening and a closing one per draw: draw 0 has notes 0 and 1, draw 1
    // has notes 2 and 3. Four notes for two draws means none is left open.
    for (size_t d = 0; d < 2; ++d)
    {
        SCOPED_TRACE(d);
        EXPECT_EQ(notes[2 * d].m_Kind, 1);
        EXPECT_EQ(notes[2 * d].m_Mesh, &batch);
        const std::vector<DrawBuffersRange>& drawn = m_Device.m_Draws[d].m_Ranges;
        ASSERT_EQ(notes[2 * d].m_Ranges.size(), drawn.size());
        for (size_t r = 0; r < drawn.size(); ++r)
        {
            EXPECT_EQ(notes[2 * d].m_Ranges[r].m_FirstIndexByte, drawn[r].m_FirstIndexByte);
            EXPECT_EQ(notes[2 * d].m_Ranges[r].m_IndexCount, drawn[r].m_IndexCount);
        }
        EXPECT_EQ(notes[2 * d + 1].m_Kind, 0);
    }
    // Each run: announced with its ranges, drawn with its first member's matrix, closed.
    const std::vector<std::string> expectedCalls = {
        "NotifyMeshDraw(1, set, set, 1)",
        "SetWorldMatrixAndType({1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}, 0)",
        "DrawBuffers(set, set, 1, set, 1, null, 1)",
        "NotifyMeshDraw(0, null, null, 0)",
        "NotifyMeshDraw(1, set, set, 2)",
        "SetWorldMatrixAndType({1 0 0 0 0 1 0 0 0 0 1 0 2 0 0 1}, 0)",
        "DrawBuffers(set, set, 1, set, 2, null, 1)",
        "NotifyMeshDraw(0, null, null, 0)",
    };
    // The second matrix carries a translation of 2 because the strip run begins with node 2. The
    // matrices of nodes 1 and 3 never appear, so members of one run are drawn as if they shared
    // the first one's transform.
    EXPECT_EQ(m_Device.GetDrawCallSequence(), expectedCalls);
    // Drawn with the first member's matrix.
    const TracedGfxCall* world = m_Device.GetTrace().FindLastCall(28);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->arguments, "{1 0 0 0 0 1 0 0 0 0 1 0 2 0 0 1}, 0");
}

// Scripts and command buffers hand in -1 and indices past the end: every path draws the first
// sub-mesh for a negative one (as a single mesh node's draw does) and the last past the end.
TEST_F(MeshBatchingTest, SubMeshIndicesOutsideTheMeshAreClampedToTheFirstOrLastOnEveryPath)
{
    SharedMeshData mesh;
    SetTestMeshLayout(mesh, kTestMeshPosition, 7);
    AddTestSubMesh(mesh, kMeshTopologyTriangles, {0, 1, 2}, 0, 3);
    AddTestSubMesh(mesh, kMeshTopologyTriangles, {3, 4, 5, 3, 5, 6}, 3, 4);
    // The signed index asked for, and the range that identifies which sub-mesh was picked. The
    // first starts at byte 0 with 3 indices; the second starts after those, at 3 x 2 = 6 bytes,
    // with 6 indices.
    struct Case
    {
        int32_t asked;
        int32_t firstIndexByte;
        int32_t indexCount;
    };
    for (const Case& c : {Case{-1, 0, 3}, Case{-7, 0, 3}, Case{1, 6, 6}, Case{5, 6, 6}})
    {
        SCOPED_TRACE(c.asked);
        // With two sub-meshes, -1 and -7 give 0, 1 stays 1 and 5 gives 1. The expected index is
        // derived from the byte offset, since just the first sub-mesh starts at 0.
        EXPECT_EQ(ClampSubMeshIndex(c.asked, 2), c.firstIndexByte == 0 ? 0u : 1u);

        // Instanced and command-buffer draws.
        RenderNode node;
        node.m_Mesh.m_SharedMeshData = &mesh;
        MeshDrawBuffers buffers;
        DrawBuffersRange range;
        // This path takes the index signed and fills the buffers and the range. It is called
        // without a draw, so the range can be checked directly.
        ASSERT_TRUE(GetInstancedMeshBuffers(node, kTestMeshPosition, c.asked, buffers, range));
        EXPECT_EQ(range.m_FirstIndexByte, c.firstIndexByte);
        EXPECT_EQ(range.m_IndexCount, c.indexCount);

        // A dynamic batch of two nodes.
        m_Nodes.clear();
        m_Entries.clear();
        m_Device.m_Draws.clear();
        // Clearing the released chunks too lets the check below expect exactly one, no matter
        // which case is running.
        m_Device.GetTransientBuffer().m_Released.clear();
        m_Nodes.reserve(2);
        AddNode(&mesh);
        AddNode(&mesh, Vector3f(5.0f, 0.0f, 0.0f));
        // AddNode stores sub-mesh 0, so the entries are rewritten here. The field is unsigned, and
        // -1 becomes 4294967295; it has to be read back as signed, or it would be clamped to the
        // last sub-mesh instead of the first.
        for (RenderNodeQueueEntry& entry : m_Entries)
            entry.m_SubMeshIndex = static_cast<uint32_t>(c.asked);
        Draw(kTestMeshPosition);
        ASSERT_EQ(m_Device.GetTransientBuffer().m_Released.size(), 1u);
        // Both nodes use the same sub-mesh, so the chunk holds 6 indices for the first one and 12
        // for the second.
        EXPECT_EQ(m_Device.GetTransientBuffer().m_Released[0].m_IndexCount, 2u * static_cast<uint32_t>(c.indexCount));

        // A static batch member.
        m_Nodes.clear();
        m_Entries.clear();
        m_Device.m_Draws.clear();
        RenderNode& member = AddNode(&mesh);
        // One static member by itself still goes through a device draw and not through the node's
        // callback, unlike a single dynamic node. That is why a lone node is enough to check this
        // path.
        member.m_RendererData.m_StaticBatchSubMeshCount = 2;
        member.m_MeshBatchID = 7;
        m_Entries.back().m_SubMeshIndex = static_cast<uint32_t>(c.asked);
        Draw(kTestMeshPosition);
        ASSERT_EQ(m_Device.m_Draws.size(), 1u);
        ASSERT_EQ(m_Device.m_Draws[0].m_Ranges.size(), 1u);
        EXPECT_EQ(m_Device.m_Draws[0].m_Ranges[0].m_FirstIndexByte, c.firstIndexByte);
        EXPECT_EQ(m_Device.m_Draws[0].m_Ranges[0].m_IndexCount, c.indexCount);
    }
}

// Calls the range drawing directly with more and more members. The results must not depend on how
// many ranges there are: one draw, with no range lost or cut off.
TEST_F(MeshBatchingTest, StaticBatchRangesBeyondTheStackArrayAreAllDrawn)
{
    // Strips never merge, so each member is a range of its own.
    for (uint32_t members : {62u, 63u, 200u})
    {
        SCOPED_TRACE(members);
        SharedMeshData batch;
        SetTestMeshLayout(batch, kTestMeshPosition, 4);
        for (uint32_t s = 0; s < members; ++s)
            AddTestSubMesh(batch, kMeshTopologyTriangleStrip, {0, 1, 2, 3}, 0, 4);
        // All entries name node 0 and differ in the sub-mesh. The ranges come from the entries and
        // the sub-mesh table passed in, so no nodes are needed here.
        std::vector<RenderNodeQueueEntry> entries;
        for (uint32_t s = 0; s < members; ++s)
            entries.push_back({0, s});
        MeshDrawBuffers buffers;
        m_Device.m_Draws.clear();
        Matrix4x4f identity;
        identity.SetIdentity();
        DrawStaticBatchRanges(&batch, batch.m_SubMeshes.data(), members, buffers, entries.data(), members, 1, identity);
        ASSERT_EQ(m_Device.m_Draws.size(), 1u);
        ASSERT_EQ(m_Device.m_Draws[0].m_Ranges.size(), members);
        // Each strip adds 4 two-byte indices, so sub-mesh n starts at byte 8n: with 200 members
        // the last one starts at 1592. Checking the last range catches a list that has the right
        // length but stale contents at its end.
        EXPECT_EQ(m_Device.m_Draws[0].m_Ranges.back().m_FirstIndexByte, static_cast<int32_t>(8 * (members - 1)));
    }
}

TEST_F(MeshBatchingTest, StaticBatchQuadsAreDrawnFromTheirTriangleList)
{
    SharedMeshData batch;
    SetTestMeshLayout(batch, kTestMeshPosition, 4);
    AddTestSubMesh(batch, kMeshTopologyQuads, {0, 1, 2, 3}, 0, 4);
    // The table has a single entry, so index 5 has to fall back to sub-mesh 0. Used unclamped it
    // would read past the table.
    const RenderNodeQueueEntry entry{0, 5};  // a sub-mesh index past the table is clamped
    MeshDrawBuffers buffers;
    Matrix4x4f identity;
    identity.SetIdentity();
    DrawStaticBatchRanges(&batch, batch.m_SubMeshes.data(), 1, buffers, &entry, 1, 1, identity);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    const DrawBuffersRange& range = m_Device.m_Draws[0].m_Ranges[0];
    EXPECT_EQ(range.m_Topology, kMeshTopologyTriangles);
    // The quad's own 4 indices fill bytes 0 to 7 and its triangle version follows at byte 8. The
    // range has to switch offset, count and topology together: triangles, 6 indices, starting at
    // 8.
    EXPECT_EQ(range.m_FirstIndexByte, 8);
    EXPECT_EQ(range.m_IndexCount, 6);
}
} // namespace

namespace
{
// ---------------------------------------------------------------------------------------------
// The device's incremental dynamic batch

class DeviceDynamicBatchTest : public testing::Test
{
protected:
    // A single mesh with positions only, so vertices are 12 bytes. All meshes added through the
    // helper read from these 8 vertices, which is the upper bound for the vertex count a test may
    // pass.
    DeviceDynamicBatchTest() { SetTestMeshLayout(m_Mesh, kTestMeshPosition, 8); }

    // Adds the first vertices of the shared mesh with a translation along x, so meshes in a chunk
    // can be told apart by position. The two zeros at the end are the flags and the colour handed
    // to the vertex transform.
    void AddMesh(const std::vector<uint16_t>& indices, uint32_t vertices, float x = 0.0f)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(Vector3f(x, 0.0f, 0.0f));
        m_Device.DynamicBatchMesh(matrix, m_Mesh.m_VertexData, 0, vertices, indices.data(),
            static_cast<uint32_t>(indices.size()), 0, 0);
    }

    BatchingTestDevice m_Device;
    TestMeshDrawServices m_Services;
    SharedMeshData m_Mesh;
};

TEST_F(DeviceDynamicBatchTest, EndWithoutAnActiveBatchDoesNothing)
{
    // Both calls come without a Begin. They have to leave no trace at all, which is why the world
    // matrix call is checked as well as the draws.
    m_Device.EndDynamicBatching(0);
    AddMesh({0, 1, 2}, 3);
    EXPECT_TRUE(m_Device.m_Draws.empty());
    EXPECT_FALSE(m_Device.GetTrace().WasCalled(28));
}

TEST_F(DeviceDynamicBatchTest, BatchesWithoutAWholePrimitiveDrawNothing)
{
    struct Case
    {
        const char* name;
        int32_t topology;
        std::vector<uint16_t> indices;
        uint32_t vertices;
    };
    // Each batch is below the smallest primitive of its topology: nothing at all, two of the three
    // indices of a triangle, and one index where a line needs two.
    const Case cases[] = {
        {"an empty batch", kMeshTopologyTriangles, {}, 0},
        {"a two-vertex triangle batch", kMeshTopologyTriangles, {0, 1}, 2},
        {"a one-index line strip", kMeshTopologyLineStrip, {0}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The third argument is the vertex stride; after the null pointer come the room for
        // vertices, the room for indices and the topology. The same argument order holds for the
        // other calls in this group.
        ASSERT_TRUE(m_Device.BeginDynamicBatching(1, 1, 12, nullptr, 8, 8, c.topology));
        if (c.vertices != 0)
            AddMesh(c.indices, c.vertices);
        m_Device.EndDynamicBatching(0);
        EXPECT_TRUE(m_Device.m_Draws.empty());
        // A batch with nothing to draw still has to be closed by End. The next case begins a new
        // one on the same device.
        EXPECT_FALSE(m_Device.GetDynamicBatch().m_Active);
    }
}

TEST_F(DeviceDynamicBatchTest, StripsAreJoinedAndDrawnWithTheIdentityAndTheTransformType)
{
    ASSERT_TRUE(m_Device.BeginDynamicBatching(1, 1, 12, nullptr, 16, 16, kMeshTopologyTriangleStrip));
    AddMesh({0, 1, 2, 3}, 4);
    AddMesh({0, 1, 2}, 3, 5.0f);
    // The vertices are already moved into world space, so the matrix is the identity, but the
    // transform type still has to get through. It is the 4 after the matrix in the expected
    // arguments.
    m_Device.EndDynamicBatching(kTransformTypeOddNegativeScale);

    const std::vector<ReleasedTestChunk>& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_EQ(released.size(), 1u);
    ASSERT_EQ(released[0].m_IndexCount, 10u);
    EXPECT_EQ(JoinIndices(released[0].m_Chunk.m_Indices, 10), "0 1 2 3 3 4 4 5 6 6");
    EXPECT_EQ(released[0].m_VertexCount, 7u);
    // Vertex 4 opens the second strip, and its x of 5 is that mesh's own translation. The first
    // strip has four vertices at translation 0 before it.
    EXPECT_FLOAT_EQ(ReadTestVertexFloat3(released[0].m_Chunk.m_Vertices, 12, 4, 0).x, 5.0f);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    EXPECT_EQ(m_Device.GetTrace().FindLastCall(28)->arguments, "{1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}, 4");
    // A second End has nothing left to draw.
    m_Device.EndDynamicBatching(0);
    EXPECT_EQ(m_Device.m_Draws.size(), 1u);
}

// A run of sprites fills the chunk as one DynamicBatchMesh per sprite does: indices re-based,
// each sprite's vertices moved by its own matrix, an empty sprite taking no room. A run with room
// for all of it (to spare or exactly) goes in whole; past the room each sprite is taken or left
// out as the per-mesh path would.
TEST_F(DeviceDynamicBatchTest, ASpriteRunFillsTheChunkAsOneMeshCallPerSprite)
{
    // Room given to Begin, followed by the vertex and index totals expected in the chunk
    // afterwards.
    struct Case
    {
        const char* name;
        uint32_t maxVertices;
        uint32_t maxIndices;
        uint32_t vertices;
        uint32_t indices;
    };
    // The sprites need 4 + 0 + 4 + 3 = 11 vertices and 6 + 0 + 6 + 3 = 15 indices. Being one short
    // in either leaves out the last sprite as a whole, which gives 8 and 12, not a partly written
    // one.
    const Case cases[] = {
        {"room to spare", 32, 32, 11, 15},
        {"exactly the room", 11, 15, 11, 15},
        {"a vertex short: the last sprite is left out", 10, 15, 8, 12},
        {"an index short: the last sprite is left out", 11, 14, 8, 12},
    };
    const std::vector<std::vector<uint16_t>> indices = {{0, 1, 2, 0, 2, 3}, {}, {0, 2, 1, 0, 3, 2}, {2, 1, 0}};
    const uint32_t vertices[] = {4, 0, 4, 3};
    Matrix4x4f matrices[4];
    // Translations of 1 to 4 give each sprite its own x, so a matrix used for the wrong sprite
    // changes the vertex bytes.
    for (int i = 0; i < 4; ++i)
        matrices[i].SetTranslate(Vector3f(float(i + 1), 0.0f, 0.0f));
    // A copy of what ended up in the chunk, so the two ways of filling can be compared after both
    // batches are over.
    struct Written
    {
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };
    const auto batch = [&](const Case& c, bool asRun) {
        // EXPECT is used because ASSERT leaves through a plain return, which does not compile in a
        // lambda that returns a value.
        EXPECT_TRUE(m_Device.BeginDynamicBatching(1, 1, 12, nullptr, c.maxVertices, c.maxIndices, kMeshTopologyTriangles));
        if (asRun)
        {
            BatchSpriteShape shape;
            BatchSpriteSourceOffsets offsets;
            FillBatchSpriteShape(shape, offsets, m_Mesh.m_VertexData, 1, 0, 12);
            DynamicBatchSprite sprites[4];
            for (int i = 0; i < 4; ++i)
            {
                // The sprites hold pointers to the matrices, positions and indices. These are
                // declared outside the lambda and outlive the batch.
                sprites[i].m_WorldMatrix = &matrices[i];
                sprites[i].m_Positions = m_Mesh.m_VertexData.m_Data + offsets.m_Positions;
                sprites[i].m_Indices = indices[i].data();
                sprites[i].m_VertexCount = vertices[i];
                sprites[i].m_IndexCount = uint32_t(indices[i].size());
            }
            m_Device.DynamicBatchSpriteRun(shape, sprites, 4);
        }
        else
            for (int i = 0; i < 4; ++i)
                m_Device.DynamicBatchMesh(matrices[i], m_Mesh.m_VertexData, 0, vertices[i], indices[i].data(),
                    uint32_t(indices[i].size()), 0, 0);
        m_Device.EndDynamicBatching(0);
        Written out;
        const std::vector<ReleasedTestChunk>& released = m_Device.GetTransientBuffer().m_Released;
        // Without a chunk the zero counts are returned, and the comparisons with the expected
        // totals fail instead of reading the back of an empty list.
        if (released.empty())
            return out;
        // Chunks of earlier batches stay in the list, so the newest is the one just ended.
        const ReleasedTestChunk& chunk = released.back();
        out.vertexCount = chunk.m_VertexCount;
        out.indexCount = chunk.m_IndexCount;
        const auto* bytes = static_cast<const uint8_t*>(chunk.m_Chunk.m_Vertices);
        out.vertices.assign(bytes, bytes + chunk.m_VertexCount * 12);
        out.indices.assign(chunk.m_Chunk.m_Indices, chunk.m_Chunk.m_Indices + chunk.m_IndexCount);
        return out;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Written perMesh = batch(c, false);
        const Written run = batch(c, true);
        EXPECT_EQ(perMesh.vertexCount, c.vertices);
        EXPECT_EQ(perMesh.indexCount, c.indices);
        EXPECT_EQ(run.vertexCount, perMesh.vertexCount);
        EXPECT_EQ(run.indices, perMesh.indices);
        // Compares bytes, not rounded positions: both ways have to give identical vertices and not
        // just close ones.
        EXPECT_EQ(run.vertices, perMesh.vertices);
        // Read after the run, the later of the two batches. The empty sprite counts as a mesh
        // although it takes no room, so a full batch has 4; without the last sprite it is 3.
        EXPECT_EQ(m_Device.GetDynamicBatch().m_MeshCount, c.vertices == 11 ? 4u : 3u);
    }
}

// Each mesh's flags and colour reach the vertex transform as the caller passed them.
TEST_F(DeviceDynamicBatchTest, EachMeshHandsItsFlagsAndColourToTheVertexTransform)
{
    // A static can be used in the lambda below without being captured. It keeps its contents
    // between runs of the test, hence the clear.
    static std::vector<std::pair<uint32_t, uint32_t>> s_Seen;
    s_Seen.clear();
    // Copies the table so that one entry can be replaced while the other services stay as they
    // are.
    MeshDrawServices services = GetTestMeshDrawServices();
    services.m_TransformVertices = [](const BatchVertexTransform& transform) {
        s_Seen.emplace_back(transform.m_Flags, transform.m_Color);
        // Passes the work on to the usual transform after noting the arguments, so the chunk is
        // still filled as in the other tests.
        return GetTestMeshDrawServices().m_TransformVertices(transform);
    };
    SetMeshDrawServices(&services);
    ASSERT_TRUE(m_Device.BeginDynamicBatching(1, 1, 12, nullptr, 8, 8, kMeshTopologyTriangles));
    const uint16_t indices[3] = {0, 1, 2};
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Device.DynamicBatchMesh(identity, m_Mesh.m_VertexData, 0, 3, indices, 3, kBatchRenormalizeNormals, 0xff2040c0u);
    m_Device.DynamicBatchMesh(identity, m_Mesh.m_VertexData, 0, 3, indices, 3, 0, 0x01020304u);
    m_Device.EndDynamicBatching(0);
    // Has to come after End, because transforms may still be queued until then and would bypass
    // the recording function. It also has to happen before the test returns, since the table is a
    // local variable.
    SetMeshDrawServices(&GetTestMeshDrawServices());
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {uint32_t(kBatchRenormalizeNormals), 0xff2040c0u}, {0u, 0x01020304u}};
    // Compares in order: the first mesh has a flag set and the second has none, so a value carried
    // over from one mesh to the next would show.
    EXPECT_EQ(s_Seen, expected);
}

TEST_F(DeviceDynamicBatchTest, AStripAfterAMeshWithoutIndicesIsNotJoinedAndStaysInsideTheChunk)
{
    // Room for exactly the second strip: joining it would need two indices more than counted.
    ASSERT_TRUE(m_Device.BeginDynamicBatching(1, 1, 12, nullptr, 8, 4, kMeshTopologyTriangleStrip));
    // Takes 4 of the 8 vertices and no index, so the strip after it has base vertex 4 but nothing
    // to join.
    AddMesh({}, 4);
    AddMesh({0, 1, 2}, 3);
    m_Device.EndDynamicBatching(0);
    const std::vector<ReleasedTestChunk>& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_EQ(released.size(), 1u);
    // Three indices and one for padding fill the room of 4 exactly. With the two join indices it
    // would be 6.
    ASSERT_EQ(released[0].m_IndexCount, 4u);
    EXPECT_EQ(JoinIndices(released[0].m_Chunk.m_Indices, 4), "4 5 6 6");
}

TEST_F(DeviceDynamicBatchTest, QuadsAreConvertedAndRebasedInTheChunk)
{
    // Room for 8 quad indices has to be enough for two quads, even though they come out as 12
    // triangle indices in the chunk.
    ASSERT_TRUE(m_Device.BeginDynamicBatching(1, 1, 12, nullptr, 8, 8, kMeshTopologyQuads));
    AddMesh({0, 1, 2, 3}, 4);
    AddMesh({0, 1, 2, 3, 9}, 4);  // the partial quad is dropped
    m_Device.EndDynamicBatching(0);
    const std::vector<ReleasedTestChunk>& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_EQ(released.size(), 1u);
    ASSERT_EQ(released[0].m_IndexCount, 12u);
    // The stray index 9 appears nowhere, and the second quad is numbered from 4. The dropped index
    // must not use up room either, or this mesh would not have fitted.
    EXPECT_EQ(JoinIndices(released[0].m_Chunk.m_Indices, 12), "0 1 2 0 2 3 4 5 6 4 6 7");
}

TEST_F(DeviceDynamicBatchTest, StatisticsCountPrimitivesByTopology)
{
    struct Case
    {
        int32_t topology;
        std::vector<uint16_t> indices;
        int meshes;
        int64_t primitives;
    };
    // Per mesh, lines count indices / 2, a strip of lines counts indices - 1, and points count
    // each index. Three meshes with 4 line indices give 3 x 2 = 6, one line strip of 3 gives 2,
    // and two meshes of 4 points give 8.
    const Case cases[] = {
        {kMeshTopologyQuads, {0, 1, 2, 3}, 10, 20},            // ten quads, two triangles each
        {kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}, 2, 4},
        {kMeshTopologyLines, {0, 1, 1, 2}, 3, 6},
        {kMeshTopologyLineStrip, {0, 1, 2}, 1, 2},
        {kMeshTopologyPoints, {0, 1, 2, 3}, 2, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.topology);
        GfxDeviceStats& stats = m_Device.GetFrameStats();
        // The counters belong to the device and add up over cases, so they start from zero in each
        // one. Begin has to follow, since counting happens just between Begin and End of the
        // statistics.
        stats.ResetFrame();
        stats.BeginFrameStats();
        ASSERT_TRUE(m_Device.BeginDynamicBatching(1, 1, 12, nullptr, 64, 64, c.topology));
        for (int m = 0; m < c.meshes; ++m)
            AddMesh(c.indices, 4);
        m_Device.EndDynamicBatching(0);
        EXPECT_EQ(stats.GetCounters().m_Batches, 1);
        EXPECT_EQ(stats.GetCounters().m_DynamicBatchedDrawCalls, c.meshes);
        // Despite the name, the counter holds whatever primitive the topology makes: lines and
        // points are counted here as well.
        EXPECT_EQ(stats.GetCounters().m_BatchedTriangles, c.primitives);
        EXPECT_EQ(stats.GetCounters().m_BatchedVertices, 4 * c.meshes);
        stats.EndFrameStats();
    }
}

TEST_F(DeviceDynamicBatchTest, TheTimeFromBeginToEndIsAddedWhileStatisticsAreTaken)
{
    GfxDeviceStats& stats = m_Device.GetFrameStats();
    stats.ResetFrame();
    // Statistics have not been started yet, so this whole batch has to leave the time at zero.
    ASSERT_TRUE(m_Device.BeginDynamicBatching(1, 1, 12, nullptr, 8, 8, kMeshTopologyTriangles));
    AddMesh({0, 1, 2}, 3);
    m_Device.EndDynamicBatching(0);
    EXPECT_EQ(stats.GetCounters().m_DynamicBatchingTime, 0) << "not counted without statistics";

    stats.BeginFrameStats();
    // Two rounds show that the time is added to what is there and not overwritten. Each round
    // measures its own share against the value before it.
    for (int batch = 0; batch < 2; ++batch)
    {
        const int64_t before = stats.GetCounters().m_DynamicBatchingTime;
        ASSERT_TRUE(m_Device.BeginDynamicBatching(1, 1, 12, nullptr, 8, 8, kMeshTopologyTriangles));
        AddMesh({0, 1, 2}, 3);
        // Sits between Begin and End, so the measured span has to include it. The sleep can last
        // longer than asked but not shorter, which is why the lower bound is the firmer one.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        m_Device.EndDynamicBatching(0);
        // Nanoseconds: two milliseconds are at least a million of them, and far from a billion.
        const int64_t added = stats.GetCounters().m_DynamicBatchingTime - before;
        EXPECT_GE(added, 1000000);
        EXPECT_LT(added, 1000000000);
    }
    stats.EndFrameStats();
}

// The vertex transforms wait in a queue that goes out when full and at End: each of more meshes
// than it holds still lands at its own place in the chunk with its own matrix.
TEST_F(DeviceDynamicBatchTest, MoreMeshesThanTheTransformQueueHoldsEachLandWithTheirOwnMatrix)
{
    constexpr uint32_t kMeshes = 75;
    // Room for exactly 75 meshes of 2 vertices and 3 indices. One mesh placed twice or given too
    // much room would push a later one out.
    ASSERT_TRUE(m_Device.BeginDynamicBatching(1, 1, 12, nullptr, 2 * kMeshes, 3 * kMeshes, kMeshTopologyTriangles));
    for (uint32_t i = 0; i < kMeshes; ++i)
        AddMesh({0, 1, 1}, 2, float(i));
    m_Device.EndDynamicBatching(0);
    const std::vector<ReleasedTestChunk>& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_EQ(released.size(), 1u);
    ASSERT_EQ(released[0].m_VertexCount, 2 * kMeshes);
    const void* vertices = released[0].m_Chunk.m_Vertices;
    for (uint32_t i = 0; i < kMeshes; ++i)
        for (uint32_t v = 0; v < 2; ++v)
            EXPECT_FLOAT_EQ(ReadTestVertexFloat3(vertices, 12, 2 * i + v, 0).x - ReadTestVertexFloat3(vertices, 12, v, 0).x, float(i))
                << "mesh " << i << " vertex " << v;
}

TEST_F(DeviceDynamicBatchTest, AMeshThatWouldOverflowTheChunkIsLeftOut)
{
    ASSERT_TRUE(m_Device.BeginDynamicBatching(1, 1, 12, nullptr, 6, 6, kMeshTopologyTriangles));
    // Uses 4 of 6 vertices and 3 of 6 indices. The next two meshes each break one of the limits:
    // the first by vertices, the second by indices, while its 4 + 2 vertices would have fitted.
    AddMesh({0, 1, 2}, 4);
    AddMesh({0, 1, 2}, 4);  // 8 vertices > 6
    AddMesh({0, 1, 2, 0, 2, 3}, 2);  // 9 indices > 6
    // Fills the rest exactly, 6 vertices and 6 indices. A mesh left out neither ends the batch nor
    // moves the counts, so this one can still get in.
    AddMesh({0, 1, 1}, 2);
    m_Device.EndDynamicBatching(0);
    const std::vector<ReleasedTestChunk>& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].m_VertexCount, 6u);
    EXPECT_EQ(released[0].m_IndexCount, 6u);
    // The last mesh is numbered from 4, right after the first mesh. Had a refused mesh advanced
    // the vertex count, these indices would be higher.
    EXPECT_EQ(JoinIndices(released[0].m_Chunk.m_Indices, 6), "0 1 2 4 5 5");
}
} // namespace
