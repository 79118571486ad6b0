// The line renderer component: its defaults, the script operations with their messages (each once
// per bad call), copy on write while a job holds the points, simplification, the stored form, the
// bounds of the transform update, and one camera's geometry batch on the null device: the lines'
// places in the shared chunk, the vertices the jobs wrote, and the render nodes that draw them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Lines/LinePositionsBlock.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/LineRendering.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Rendering/Renderers/Tests/StoredLineLayouts.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Checks the line component through its public calls, its raw point block, its stored bytes and
// one camera's geometry batch. The fixture brackets each test with the class's setup and cleanup
// and hands out reset lines. Two file-local helpers copy a line's points out and compare them
// exactly. The batch tests derive a second fixture that installs a null device, and follow one
// path: change the lines, schedule their jobs, sync the device, then compare the bytes written
// with a strip built directly by the geometry builder. Points and settings are reference counted
// blocks, so a count of 1 after the sync shows that the jobs let go of them.
class LineRendererTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        LineRenderer::InitializeClass();
    }
    void TearDown() override
    {
        // Mirrors SetUp: the class is cleaned up while the base fixture is still in place, and the
        // base goes last.
        LineRenderer::CleanupClass();
        RendererTest::TearDown();
    }

    /// A reset line renderer on an inactive GameObject.
    LineRenderer& MakeLine()
    {
        GameObject* gameObject = MakeNode("Line");
        LineRenderer* line = Make<LineRenderer>();
        // Reset gives the line the two starting points that the tests count on, so a test that
        // needs another number calls SetPositionCount first.
        line->Reset();
        gameObject->AppendComponent(*line);
        return *line;
    }
};

// Reads the block itself instead of calling GetPositions, so the check does not depend on the
// script call being tested elsewhere. The result is a copy and stays valid when the line later
// replaces its block.
std::vector<Vector3f> PointsOf(const LineRenderer& line)
{
    const dynamic_array<Vector3f>& points = line.GetPositionsBlock()->positions;
    return std::vector<Vector3f>(points.begin(), points.end());
}

// Compares with exact equality, which suits values that are stored and read back but not computed
// ones.
bool SamePoints(const std::vector<Vector3f>& a, const std::vector<Vector3f>& b)
{
    // Must come before the loop, which indexes b by the size of a.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z)
            return false;
    return true;
}
} // namespace

TEST_F(LineRendererTest, AResetLineHasTwoPointsInWorldSpaceAndNoProbes)
{
    LineRenderer& line = MakeLine();
    EXPECT_TRUE(SamePoints(PointsOf(line), {Vector3f(0, 0, 0), Vector3f(0, 0, 1)}));
    EXPECT_TRUE(line.GetUseWorldSpace());
    EXPECT_FALSE(line.GetLoop());
    EXPECT_EQ(line.GetParameters().widthMultiplier, 1.0f);
    EXPECT_EQ(line.GetParameters().widthCurve.GetKeyCount(), 1);
    EXPECT_EQ(line.GetMotionVectorGenerationMode(), 0u);
    EXPECT_EQ(line.GetLightProbeUsage(), 0u);
    EXPECT_EQ(line.GetReflectionProbeUsage(), 0u);
    EXPECT_EQ(line.GetRendererType(), uint32_t(kRendererTypeLine));
}

// Runs the cases on one line, and for each checks the message, the object it names and the points
// left behind.
TEST_F(LineRendererTest, BadScriptCallsReportOnceEachAndChangeNothing)
{
    LineRenderer& line = MakeLine();
    struct Case
    {
        const char* what;
        void (*call)(LineRenderer&);
        const char* message;
        std::vector<Vector3f> after;
    };
    // The negative count is reported and still empties the line, so its expected list is empty.
    // The other four cases leave the two reset points as they were.
    const Case cases[] = {
        {"negative count", [](LineRenderer& l) { l.SetPositionCount(-1); },
            "LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!", {}},
        {"set past the end", [](LineRenderer& l) { l.SetPosition(2, Vector3f(5, 5, 5)); },
            "LineRenderer.SetPosition index out of bounds!", {Vector3f(0, 0, 0), Vector3f(0, 0, 1)}},
        {"set below zero", [](LineRenderer& l) { l.SetPosition(-1, Vector3f(5, 5, 5)); },
            "LineRenderer.SetPosition index out of bounds!", {Vector3f(0, 0, 0), Vector3f(0, 0, 1)}},
        {"get below zero", [](LineRenderer& l) { EXPECT_EQ(l.GetPosition(-1).x, 0.0f); },
            "LineRenderer.GetPosition index out of bounds!", {Vector3f(0, 0, 0), Vector3f(0, 0, 1)}},
        {"get into a short array", [](LineRenderer& l) {
             // One slot for two points: the call reports the short array, still writes the first
             // point and returns 1, the number written.
             Vector3f out[1];
             EXPECT_EQ(l.GetPositions(out, 1), 1);
             EXPECT_EQ(out[0].z, 0.0f);
         },
            "LineRenderer.GetPositions array is too small!", {Vector3f(0, 0, 0), Vector3f(0, 0, 1)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Restores the two points, since the first case leaves none. It runs before the capture
        // starts, so the capture holds just what the call logs.
        line.Reset();
        LogCapture capture;
        c.call(line);
        EXPECT_EQ(capture.CountContaining(c.message), 1u);
        // Together with the check above, this rules out a second, different message from the same
        // call.
        EXPECT_EQ(capture.Entries().size(), 1u);
        // The expectation above does not stop the test on failure, so an empty list must be kept
        // away from the index below.
        if (!capture.Entries().empty())
        {
            EXPECT_EQ(capture.Entries()[0].instanceID, line.GetInstanceID());
        }
        EXPECT_TRUE(SamePoints(PointsOf(line), c.after));
    }
}

// The count decides how many points the line has, and SetPositions never changes it. Growing from
// 2 to 3 adds a zero point, five values into three points drop the last two, and two values into
// three points leave the third at (3, 0, 0).
TEST_F(LineRendererTest, CountsAndArraysKeepWhatTheyDoNotReach)
{
    LineRenderer& line = MakeLine();
    line.SetPositionCount(3);
    EXPECT_TRUE(SamePoints(PointsOf(line), {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)}));
    const Vector3f five[5] = {Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(4, 0, 0), Vector3f(5, 0, 0)};
    line.SetPositions(five, 5);
    EXPECT_TRUE(SamePoints(PointsOf(line), {Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)}));
    const Vector3f two[2] = {Vector3f(7, 0, 0), Vector3f(8, 0, 0)};
    line.SetPositions(two, 2);
    EXPECT_TRUE(SamePoints(PointsOf(line), {Vector3f(7, 0, 0), Vector3f(8, 0, 0), Vector3f(3, 0, 0)}));
    line.SetPosition(1, Vector3f(0, 9, 0));
    EXPECT_EQ(line.GetPosition(1).y, 9.0f);
}

// The extra Retain plays the part of a job. With a count of 2 the next write must go to a new
// block.
TEST_F(LineRendererTest, ChangingPointsHeldByAJobGivesTheLineACopy)
{
    LineRenderer& line = MakeLine();
    LinePositionsBlock* held = line.GetPositionsBlock();
    held->Retain();
    line.SetPosition(0, Vector3f(4, 4, 4));
    EXPECT_NE(line.GetPositionsBlock(), held);
    EXPECT_EQ(held->positions[0].x, 0.0f) << "the job's points are untouched";
    EXPECT_EQ(line.GetPosition(0).x, 4.0f);
    // The line gave up its reference when it took the copy, so the count went from 2 to 1 and the
    // one left is the test's.
    EXPECT_EQ(held->m_RefCount.load(), 1);
    // Gives back the last reference, so held must not be read after this.
    held->Release();

    // Unshared, the block is written in place.
    LinePositionsBlock* own = line.GetPositionsBlock();
    // With a count of 1 there is nobody to protect, and the block's address must stay the same.
    line.SetPosition(1, Vector3f(1, 1, 1));
    EXPECT_EQ(line.GetPositionsBlock(), own);
}

// The point (0.5, 1, 0) lies exactly on the edge from (1, 1, 0) to (0, 1, 0), at distance 0 and so
// within the tolerance of 0.1. The corners lie a whole unit off the lines that would replace them
// and stay.
TEST_F(LineRendererTest, SimplifyKeepsOnlyTheCornersOfASquarePath)
{
    LineRenderer& line = MakeLine();
    const Vector3f square[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0.5f, 1, 0), Vector3f(0, 1, 0)};
    // Has to precede SetPositions, which would otherwise fill just the two points of the reset
    // line.
    line.SetPositionCount(5);
    line.SetPositions(square, 5);
    line.Simplify(0.1f);
    EXPECT_TRUE(SamePoints(PointsOf(line), {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)}));
}

TEST_F(LineRendererTest, TheStoredFormRoundTripsByteForByte)
{
    LineRenderer& stored = MakeLine();
    const Vector3f points[3] = {Vector3f(1, 2, 3), Vector3f(-4, 5, 6), Vector3f(7, -8, 9)};
    stored.SetPositionCount(3);
    stored.SetPositions(points, 3);
    // World space, loop and the cap count are all moved off their reset values, so a field that
    // the read skipped would show up below.
    stored.SetUseWorldSpace(false);
    stored.SetLoop(true);
    MakeLineParametersUnique(stored.GetLineParametersSlot()).numCapVertices = 3;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);

    LineRenderer& read = MakeLine();
    LinePositionsBlock* held = read.GetPositionsBlock();
    // Holds the target's block during the read. A read that resized the shared block in place
    // would change the size seen through held from 2 to 3.
    held->Retain();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read).outOfRange);
    EXPECT_EQ(held->positions.size(), 2u) << "reading into points a job holds copies them first";
    held->Release();
    EXPECT_TRUE(SamePoints(PointsOf(read), std::vector<Vector3f>(points, points + 3)));
    EXPECT_FALSE(read.GetUseWorldSpace());
    EXPECT_TRUE(read.GetLoop());
    EXPECT_EQ(read.GetParameters().numCapVertices, 3);
    // Writing the read line again also covers the stored fields that have no expectation of their
    // own here.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
}

// A count taken from damaged data must be checked against the bytes that remain before points are
// read or room is made for them.
TEST_F(LineRendererTest, AStoredPointCountPastTheDataIsRefused)
{
    LineRenderer& stored = MakeLine();
    std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    // Find the stored count 2 followed by the point (0, 0, 0) and make it enormous.
    const uint8_t pattern[4] = {2, 0, 0, 0};
    // The size stands for "not found". The assertion after the loop catches it before anything is
    // written at that place.
    size_t at = bytes.size();
    // The bound leaves room for the 4 byte count and two points of 12 bytes each, 4 + 24 = 28, so
    // the comparison stays inside the data.
    for (size_t i = 0; i + 4 + 24 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], pattern, 4) == 0)
        {
            at = i;
            break;
        }
    ASSERT_LT(at, bytes.size());
    // Still positive as a signed 32-bit number, so a check for negative counts alone would let it
    // through. At 12 bytes a point it asks for 25,769,803,584 bytes, which does not fit 32 bits
    // either.
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(&bytes[at], &huge, 4);
    LineRenderer& read = MakeLine();
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read).outOfRange);
    // The refused read may leave the line's own two points or fewer, but no points made up from
    // the false count.
    EXPECT_LE(read.GetPositionCount(), 2);
}

namespace
{
/// A line as older data stored it: the world-space flag under its former name.
struct OldWorldSpaceLine
{
    dynamic_array<Vector3f> m_Positions{kMemTempAlloc};
    // Both flags are the opposite of what a reset line has (true and false), so a flag that was
    // not read cannot pass for one that was.
    bool m_WorldSpace = false;
    bool m_Loop = true;

    // Gives the stored data the type name of the real component, the same name the test passes to
    // the type-checked read.
    static const char* GetTypeString() { return "LineRenderer"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Positions, "m_Positions");
        transfer.Transfer(m_WorldSpace, "m_WorldSpace");
        transfer.Transfer(m_Loop, "m_Loop");
        // Pads the data after the two flags, so the layout ends on an aligned position.
        transfer.Align();
    }
};
} // namespace

TEST_F(LineRendererTest, DataStoredWithTheFormerWorldSpaceNameLoadsIntoUseWorldSpace)
{
    OldWorldSpaceLine old;
    old.m_Positions.push_back(Vector3f(1, 2, 3));
    old.m_Positions.push_back(Vector3f(4, 5, 6));
    old.m_Positions.push_back(Vector3f(7, 8, 9));
    StoredObject stored = StoreObject(old);
    LineRenderer& read = MakeLine();
    // Makes sure the flag starts out true, so the false expected after the read can have come only
    // from the field stored under the former name.
    ASSERT_TRUE(read.GetUseWorldSpace());
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "LineRenderer").outOfRange);
    EXPECT_FALSE(read.GetUseWorldSpace());
    EXPECT_TRUE(read.GetLoop());
    EXPECT_TRUE(SamePoints(PointsOf(read), {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)}));
    EXPECT_EQ(read.GetParameters().widthMultiplier, 1.0f) << "an absent field keeps its value";
}

// Follows one old line through the conversion and then through the current stored form, to show
// that the converted settings are ordinary settings afterwards.
TEST_F(LineRendererTest, Version1DataConvertsItsEndsIntoTheSettingsAndWritesBackInTheCurrentForm)
{
    StoredLineRendererVersion1 old = StoredRoundedSquareLineVersion1();
    const StoredObject stored = StoreObject(old);
    LineRenderer& read = MakeLine();
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, GetFieldRenameRegistry(), "LineRenderer").outOfRange);
    EXPECT_FALSE(read.GetUseWorldSpace());
    EXPECT_TRUE(read.GetLoop());
    EXPECT_TRUE(SamePoints(PointsOf(read), {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)}));
    const LineParameters& p = read.GetParameters();
    // The widths are split into a multiplier and a curve relative to it: 4 × 0.125 gives 0.5 at
    // the start and 4 × 1 gives 4 at the end.
    EXPECT_EQ(p.widthMultiplier, 4.0f);
    // Stops the test here if a key is missing, since keys 0 and 1 are read next.
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(p.widthCurve.GetKey(0).value, 0.125f);
    EXPECT_EQ(p.widthCurve.GetKey(1).value, 1.0f);
    EXPECT_EQ(p.colorGradient.m_NumColorKeys, 2);
    // The colour keys carry alpha in their fourth component: the start is opaque and the end has
    // 0.4.
    EXPECT_EQ(p.colorGradient.m_Keys[0], ColorRGBAf(1.0f, 0.0f, 0.2f, 1.0f));
    EXPECT_EQ(p.colorGradient.m_Keys[1], ColorRGBAf(0.0f, 0.0f, 1.0f, 0.4f));
    EXPECT_EQ(p.numCornerVertices, 3);
    EXPECT_EQ(p.numCapVertices, 2);
    EXPECT_EQ(p.textureMode, 1);
    EXPECT_TRUE(p.generateLightingData);

    // Written back, the converted line is current data: read again, it writes the same bytes.
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(read);
    LineRenderer& again = MakeLine();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, again).outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(again), bytes);
    EXPECT_EQ(again.GetParameters().widthCurve.GetKey(0).value, 0.125f);
}

namespace
{
/// One camera's batch on the null device, with the device installed for the test.
class LineBatchTest : public LineRendererTest
{
protected:
    void SetUp() override
    {
        LineRendererTest::SetUp();
        // Remembered before the test's device goes in, so TearDown can put it back.
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        AdvanceMainThreadFrame();
    }
    void TearDown() override
    {
        // Comes first, because jobs may still be reading the lines' blocks and writing the chunk,
        // and a test need not have waited for them itself. The queue, the device and the lines can
        // go only after that.
        m_Device.SyncAllGeometryJobs();
        m_Queue.Cleanup();
        // The device is a member and dies with the fixture, so the global pointer must stop naming
        // it before then.
        SetGfxDevice(m_PreviousDevice);
        LineRendererTest::TearDown();
    }

    NullGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    RenderNodeQueue m_Queue;
};
} // namespace

// Mixes a plain and a lit line in one batch and compares every byte of both strips with a direct
// build.
TEST_F(LineBatchTest, LinesOfBothStridesShareOneChunkAndWriteWhatTheBuilderWrites)
{
    LineRenderer& plain = MakeLine();
    const Vector3f plainPoints[3] = {Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(1, 1, -5)};
    plain.SetPositionCount(3);
    plain.SetPositions(plainPoints, 3);
    LineRenderer& single = MakeLine();
    // Stands between the two drawable lines, so skipping it must neither take room in the chunk
    // nor disturb the line after it.
    single.SetPositionCount(1);
    LineRenderer& lit = MakeLine();
    MakeLineParametersUnique(lit.GetLineParametersSlot()).generateLightingData = true;
    MakeLineParametersUnique(lit.GetLineParametersSlot()).numCapVertices = 1;

    // The order here is the order in the chunk: the plain line at byte 0, then the lit one.
    RendererInterface* visible[3] = {&plain, &single, &lit};
    PrepareLineGeometryJobs(visible, 3, nullptr, Matrix4x4f::identity);
    // The vertices and the reference counts below are settled only once the jobs have finished.
    m_Device.SyncAllGeometryJobs();

    // 3 points: 6 vertices of 24 bytes (144); the lit line starts at 144 rounded up to 52.
    EXPECT_EQ(plain.GetGeometry().m_VertexByteOffset, 0u);
    // A start that is a multiple of the line's own stride can be given as a whole number of
    // vertices: 156 / 52 = 3. The 12 bytes after the plain strip stay unused.
    EXPECT_EQ(lit.GetGeometry().m_VertexByteOffset, 156u);
    EXPECT_TRUE(lit.GetGeometry().m_HasNormalsAndTangents);
    EXPECT_EQ(plain.GetGeometry().m_Chunk.m_Id, lit.GetGeometry().m_Chunk.m_Id);
    EXPECT_EQ(single.GetGeometry().m_Chunk.m_Id, -1) << "a line of one point is not scheduled";
    EXPECT_EQ(plain.GetLineParametersSlot()->m_RefCount.load(), 1) << "the jobs dropped their references";
    EXPECT_EQ(plain.GetPositionsBlock()->m_RefCount.load(), 1);

    const TransientGeometryChunk& chunk = plain.GetGeometry().m_Chunk;
    ASSERT_NE(chunk.m_Vertices, nullptr);
    struct Expected
    {
        LineRenderer* line;
        uint32_t offset;
    };
    for (const Expected& e : {Expected{&plain, 0u}, Expected{&lit, 156u}})
    {
        const LineParameters& parameters = e.line->GetParameters();
        const std::vector<Vector3f> points = PointsOf(*e.line);
        const int64_t count = ComputeLineVertexCount(int64_t(points.size()), false, parameters);
        // The stride depends on the settings, 24 bytes for the plain line and 52 for the lit one,
        // so the buffer is sized for each line separately.
        std::vector<uint8_t> expected(size_t(count) * size_t(GetLineVertexStride(parameters)));
        BuildLineGeometry(expected.data(), parameters, Matrix4x4f::identity, Matrix4x4f::identity, points.data(),
            int64_t(points.size()), false);
        // Both lines are read from the plain line's chunk, which works because the chunk is
        // shared. The comparison covers the normals and tangents of the lit line too.
        EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(chunk.m_Vertices) + e.offset, expected.data(), expected.size()), 0);
    }
}

TEST_F(LineBatchTest, NodesCarryTheLinesRangeAndItsBatchKey)
{
    LineRenderer& plain = MakeLine();
    LineRenderer& single = MakeLine();
    single.SetPositionCount(1);
    LineRenderer& lit = MakeLine();
    MakeLineParametersUnique(lit.GetLineParametersSlot()).generateLightingData = true;
    RendererInterface* visible[3] = {&plain, &single, &lit};
    // No sync follows before the nodes are built. They need the range of each line, which is
    // already known when the jobs are scheduled, and not the finished vertices.
    PrepareLineGeometryJobs(visible, 3, nullptr, Matrix4x4f::identity);

    std::vector<RenderBatchItem> items(3);
    for (size_t i = 0; i < 3; ++i)
        items[i].m_Renderer = visible[i];
    RenderBatchBuilder builder;
    builder.m_Queue = &m_Queue;
    // Reserves a node for each of the three items and gives the index of the first. The builder
    // reports in m_NodeCount how many it filled.
    builder.m_FirstNode = uint32_t(m_Queue.AddNodes(3));
    builder.m_PageCursor = &m_Queue.GetPageCursor(0);
    builder.m_Items = items.data();
    builder.m_ItemCount = 3;
    BuildLineRenderNodesMainThread(builder);
    ASSERT_EQ(builder.m_NodeCount, 2u) << "the line of one point gets no node";
    ASSERT_TRUE(builder.m_Deferred.empty());
    const RenderNode& first = m_Queue.GetNode(builder.m_FirstNode);
    // The lit line is the third item but the second node: nodes are packed, with no gap for the
    // line that was skipped.
    const RenderNode& second = m_Queue.GetNode(builder.m_FirstNode + 1);
    EXPECT_EQ(first.m_RendererWord, LineRenderer::kBatchKey);
    // The two lines differ in vertex stride, and their keys differ as well.
    EXPECT_EQ(second.m_RendererWord, LineRenderer::kLitBatchKey);
    EXPECT_EQ(first.m_DrawCallback, &DrawLineGeometryRenderNode);
    EXPECT_EQ(first.m_BatchedDrawCallback, &DrawLineGeometryRenderNodes);
    EXPECT_NE(first.m_DrawFlags & kRenderNodeDrawFlagBatchable, 0u);
    const auto* record = static_cast<const LineGeometryRecord*>(second.m_CustomData);
    ASSERT_NE(record, nullptr);
    // Two points without corners or caps make 2 × 2 = 4 vertices.
    EXPECT_EQ(record->m_VertexCount, 4u);
    EXPECT_EQ(record->m_VertexByteOffset, lit.GetGeometry().m_VertexByteOffset);
    EXPECT_EQ(record->m_Chunk.m_Id, plain.GetGeometry().m_Chunk.m_Id);
}

TEST_F(LineBatchTest, ACameraThatSeesNoDrawableLineSchedulesNothing)
{
    LineRenderer& single = MakeLine();
    single.SetPositionCount(1);
    RendererInterface* visible[1] = {&single};
    // Compared with a reading taken just before the call, so the check does not assume that the
    // device's counter starts at zero.
    const uint32_t before = m_Device.GetGeometryJobs().GetScheduledCount();
    PrepareLineGeometryJobs(visible, 1, nullptr, Matrix4x4f::identity);
    EXPECT_EQ(m_Device.GetGeometryJobs().GetScheduledCount(), before);
    // A line that is passed over must not keep a reference taken for a job that never runs, or its
    // next change would copy the block for nothing.
    EXPECT_EQ(single.GetPositionsBlock()->m_RefCount.load(), 1);
}

TEST_F(LineBatchTest, AStripPastThirtyTwoBitCountsIsSkippedWithAWarning)
{
    LineRenderer& huge = MakeLine();
    huge.SetPositionCount(3);
    // Unvalidated settings: 2 × 3 + 2 × (2^31 - 1) × 1 vertices, counted in 64 bits.
    MakeLineParametersUnique(huge.GetLineParametersSlot()).numCornerVertices = std::numeric_limits<int32_t>::max();
    // The count is 6 + 2 × 2,147,483,647 = 4,294,967,300. Cut to 32 bits it would become 4, which
    // looks like an ordinary short strip, so the limit must be tested on the 64-bit value.
    ASSERT_GT(ComputeLineVertexCount(3, false, huge.GetParameters()), int64_t(std::numeric_limits<int32_t>::max()));
    LineRenderer& plain = MakeLine();
    RendererInterface* visible[2] = {&huge, &plain};
    LogCapture capture;
    PrepareLineGeometryJobs(visible, 2, nullptr, Matrix4x4f::identity);
    m_Device.SyncAllGeometryJobs();
    EXPECT_EQ(capture.CountContaining("too many points"), 1u);
    EXPECT_EQ(huge.GetGeometry().m_Chunk.m_Id, -1);
    EXPECT_NE(plain.GetGeometry().m_Chunk.m_Id, -1) << "the other line is still drawn";
    // The refused strip came first in the list and still took no room in the chunk.
    EXPECT_EQ(plain.GetGeometry().m_VertexByteOffset, 0u);
    EXPECT_EQ(huge.GetPositionsBlock()->m_RefCount.load(), 1);
}

TEST_F(LineBatchTest, APlaneFacingLineLiesInItsTransformsXYPlaneWhateverTheCamera)
{
    LineRenderer& line = MakeLine();
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(4, 0, 0)};
    line.SetPositions(points, 2);
    MakeLineParametersUnique(line.GetLineParametersSlot()).alignment = 1;
    Matrix4x4f world = Matrix4x4f::identity;
    // Raises the transform by 2 along y. The line's points are in world space, so this must not
    // move the strip, whose edges are expected around y = 0 and not around y = 2.
    world.Set(1, 3, 2.0f);
    line.SetTransformInfo(0, world, 0, AABB(Vector3f(2, 0, 0), Vector3f(2.5f, 0.5f, 0.5f)));
    // A camera turned about x, looking down at the line from above and behind.
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    // The camera is tilted by 0.7 radians. A strip turned towards it would leave the z = 0 plane
    // and fail the z check below.
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    worldToCamera.Set(1, 1, c);
    worldToCamera.Set(1, 2, -s);
    worldToCamera.Set(2, 1, s);
    worldToCamera.Set(2, 2, c);
    worldToCamera.Set(2, 3, -10.0f);
    RendererInterface* visible[1] = {&line};
    PrepareLineGeometryJobs(visible, 1, nullptr, worldToCamera);
    m_Device.SyncAllGeometryJobs();
    const LineGeometryRecord& geometry = line.GetGeometry();
    ASSERT_NE(geometry.m_Chunk.m_Vertices, nullptr);
    // Two points give four vertices, a pair for each point along the strip, which is why the
    // expected x values come in pairs.
    LineVertex vertices[4];
    std::memcpy(vertices, static_cast<uint8_t*>(geometry.m_Chunk.m_Vertices) + geometry.m_VertexByteOffset, sizeof(vertices));
    // World-space points: the strip's edges at y = ±0.5 in the z = 0 plane, whatever the camera.
    const float xs[4] = {0, 0, 4, 4};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(vertices[i].position[0], xs[i], 1e-4f);
        // The absolute value accepts either edge first. The check after the loop then makes sure
        // that the first pair lies on opposite sides.
        EXPECT_NEAR(std::fabs(vertices[i].position[1]), 0.5f, 1e-4f);
        EXPECT_NEAR(vertices[i].position[2], 0.0f, 1e-4f);
    }
    EXPECT_NEAR(vertices[0].position[1], -vertices[1].position[1], 1e-4f);
}

// Covers the 3 × 3 inverse on diagonal matrices first and then the inverse of a whole frame.
TEST(LineMatrixInverse, ScaledAdjugateSingularPseudoInverseAndZero)
{
    struct Case
    {
        const char* what;
        float diagonal[3];
        float inverse[3];
    };
    // An axis scaled to zero gets 0 in the inverse and not infinity, while the others are inverted
    // as usual: (2, 0, 1) gives (0.5, 0, 1).
    const Case cases[] = {
        {"identity", {1, 1, 1}, {1, 1, 1}},
        {"scaled axes", {2, 4, 8}, {0.5f, 0.25f, 0.125f}},
        {"one axis scaled to zero", {2, 0, 1}, {0.5f, 0, 1}},
        {"everything scaled to zero", {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Matrix4x4f m = Matrix4x4f::identity;
        for (int i = 0; i < 3; ++i)
            m.Set(i, i, c.diagonal[i]);
        const Matrix3x3f inverse = InvertLineMatrix3x3(m);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(inverse.Get(r, col), r == col ? c.inverse[r] : 0.0f, 1e-5f) << r << ", " << col;
    }
    // A rotated, non-uniformly scaled frame and its inverse make the identity, translation included.
    Matrix4x4f frame = Matrix4x4f::identity;
    // Rotation by 0.3 radians about z with scales 2, 3 and 0.5. The rotation fills entries off the
    // diagonal, which the cases above leave at zero.
    const float cs = std::cos(0.3f), sn = std::sin(0.3f);
    frame.Set(0, 0, 2 * cs);
    frame.Set(1, 0, 2 * sn);
    frame.Set(0, 1, -3 * sn);
    frame.Set(1, 1, 3 * cs);
    frame.Set(2, 2, 0.5f);
    frame.Set(0, 3, 4);
    frame.Set(1, 3, -1);
    frame.Set(2, 3, 7);
    const Matrix4x4f product = InvertLineFrame(frame) * frame;
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(product.Get(r, col), r == col ? 1.0f : 0.0f, 1e-5f) << r << ", " << col;
}
