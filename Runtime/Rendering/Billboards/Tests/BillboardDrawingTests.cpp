// Billboard drawing on the null device: the geometry one billboard gets, which shapes are drawn,
// how a run of nodes is grouped by asset block and split among geometry jobs, and that every
// reference the nodes, the batch and the jobs take is dropped again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Billboards/BillboardDrawing.h"
#include "Runtime/Rendering/Billboards/Tests/BillboardTestSupport.h"

namespace
{
class BillboardDrawingTest : public testing::Test
{
protected:
    // The device must be in place before anything is drawn. The job memory in use is noted last,
    // after the frame has advanced, as the baseline that TearDown compares with.
    void SetUp() override
    {
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        AdvanceMainThreadFrame();
        m_JobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        // The order matters: unfinished jobs may still hold blocks, so they are waited for first,
        // then the nodes let go. After that the test's own reference should be the last on each
        // shape, and the job memory should be back at its baseline.
        m_Device.SyncAllGeometryJobs();
        m_Nodes.Clear();
        for (BillboardAssetData* data : m_Shapes)
        {
            EXPECT_EQ(data->GetRefCount(), 1) << "a node, batch or job kept a reference";
            data->Release();
        }
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_JobBytes) << "a batch's job memory was not freed";
        // The recording device is a member of this fixture and is about to be destroyed, so the
        // global pointer must not keep naming it.
        SetGfxDevice(m_PreviousDevice);
    }

    // Hands out a reference to the block itself, not to the vector's element, so it stays valid
    // when later shapes make the vector grow. The fixture keeps one reference until TearDown.
    BillboardAssetData& Shape(uint32_t vertices, uint32_t images = 1)
    {
        m_Shapes.push_back(MakeBillboardShape(vertices, images));
        return *m_Shapes.back();
    }
    void DrawAll()
    {
        // The list merely points into this vector, so the vector has to live until the draw call
        // has returned.
        const std::vector<RenderNodeQueueEntry> entries = m_Nodes.Entries();
        RenderNodeList list;
        list.m_Entries = entries.data();
        list.m_Count = uint32_t(entries.size());
        DrawBillboardNodes(m_Nodes.Nodes(), list, kBillboardVertexChannels);
        // Waits for the geometry jobs, so that tests can read the recorded vertices and indices as
        // soon as this returns.
        m_Device.SyncAllGeometryJobs();
    }

    BillboardRecordingDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    std::vector<BillboardAssetData*> m_Shapes;
    BillboardNodes m_Nodes;
    int64_t m_JobBytes = 0;
};
} // namespace

TEST(FillBillboardGeometry, EachBillboardGetsTheShapeOffsetByTheVerticesBeforeIt)
{
    BillboardAssetData* shape = MakeBillboardShape(4);
    ASSERT_EQ(shape->indices.size(), 6u);
    const BillboardInstance instances[3] = {
        {shape, 1, 2, 3, 2, 3, 0.5f, 0.25f},
        {shape, 4, 5, 6, 1, 1, 0, 0},
        {shape, 7, 8, 9, 1, 1, 0, 0},
    };
    // Both buffers start with values that the fill should not produce here, so a slot it skips
    // shows up. Three quads need 12 vertices of 9 floats and 18 indices.
    std::vector<float> vertices(12 * 9, -1.0f);
    std::vector<uint16_t> indices(18, 0xFFFF);
    FillBillboardGeometry(vertices.data(), indices.data(), *shape, instances, 0, 3, 0);
    const std::vector<uint16_t> expectedIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(indices, expectedIndices);
    // Vertex 1 of billboard 0: its position, the shape's corner, then scale (2, 3), rotation, fourth.
    const float expected[9] = {1, 2, 3, 0.25f, 1, 2, 3, 0.5f, 0.25f};
    // Vertex 1 starts at float 9, since each vertex takes 9 floats.
    EXPECT_EQ(std::memcmp(&vertices[9], expected, sizeof(expected)), 0);
    // Vertex 0 of billboard 2.
    EXPECT_EQ(vertices[8 * 9 + 0], 7.0f);
    // Billboard 2 starts at vertex 8, after two quads of 4, which is float 72. Three floats
    // further on comes the shape's own corner, whose x is 0 for vertex 0.
    EXPECT_EQ(vertices[8 * 9 + 3], 0.0f);

    // A job's range starts its indices at its base vertex.
    std::vector<uint16_t> second(6);
    std::vector<float> one(4 * 9);
    // The range holds billboard 2 alone. The output pointers are those of the range, so writing
    // starts at their beginning, while the base vertex 8 shifts the index values to where the quad
    // lies in the whole group.
    FillBillboardGeometry(one.data(), second.data(), *shape, instances, 2, 3, 8);
    EXPECT_EQ(second, (std::vector<uint16_t>{8, 9, 10, 8, 10, 11}));
    EXPECT_EQ(one[0], 7.0f);
    shape->Release();
}

TEST(IsBillboardShapeDrawable, OnlySoundShapesAreDrawnAndTheirGroupLimitFitsSixteenBitIndices)
{
    struct Row
    {
        const char* name;
        uint32_t vertices;
        std::vector<uint16_t> indices;
        bool drawable;
        uint32_t limit;
    };
    // The limit is the smaller of two bounds. By vertices it is 65535 divided by the shape's
    // count: 65535 / 4 = 16383 for a quad. By indices the last row gives (2^30 - 1) / (3 x 2^20) =
    // 341, far below the 21845 that its 3 vertices would allow. A shape that cannot be drawn has
    // limit 0.
    const Row rows[] = {
        {"a quad", 4, {0, 1, 2, 0, 2, 3}, true, 16383},
        {"a triangle", 3, {0, 1, 2}, true, 21845},
        {"no vertices", 0, {}, false, 0},
        {"no triangle", 4, {}, false, 0},
        {"a partial triangle", 4, {0, 1, 2, 0}, false, 0},
        {"an index at the vertex count", 4, {0, 1, 4}, false, 0},
        {"an index far outside", 4, {0, 1, 65535}, false, 0},
        {"the most vertices a draw holds", 65535, {0, 1, 65534}, true, 1},
        {"one vertex more", 65536, {0, 1, 2}, false, 0},
        // 2^30 - 1 indices fit a draw's byte count: 3 x 2^20 of them, 341 times.
        {"a shape of very many triangles", 3, std::vector<uint16_t>(3u << 20, 1), true, 341},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        BillboardAssetData* data = BillboardAssetData::Create(kMemTempAlloc);
        data->vertices.resize_initialized(row.vertices);
        for (uint16_t index : row.indices)
            data->indices.push_back(index);
        EXPECT_EQ(IsBillboardShapeDrawable(*data), row.drawable);
        EXPECT_EQ(GetBillboardGroupLimit(*data), row.limit);
        data->Release();
    }
}

TEST(GetBillboardJobCount, AGroupIsSharedEquallyAmongJobsOf512WithTheRemainderInTheLast)
{
    struct Row
    {
        uint32_t count;
        std::vector<uint32_t> sizes;
    };
    // The job count is the number of full 512s, but at least 1, so 1023 still makes one job. For
    // 1537 it is 3: each gets 1537 / 3 = 512 and the last also takes the 1 left over.
    const Row rows[] = {
        {1, {1}},
        {600, {600}},
        {1023, {1023}},
        {1024, {512, 512}},
        {1100, {550, 550}},
        {1537, {512, 512, 513}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.count);
        const uint32_t jobs = GetBillboardJobCount(row.count);
        ASSERT_EQ(jobs, row.sizes.size());
        for (uint32_t k = 0; k < jobs; ++k)
        {
            // The last job ends at the count itself. Its end cannot be taken from the equal
            // shares: for 1537 these stop at 3 x 512 = 1536 and would lose a billboard.
            const uint32_t end = k + 1 == jobs ? row.count : GetBillboardJobFirst(row.count, k + 1);
            EXPECT_EQ(end - GetBillboardJobFirst(row.count, k), row.sizes[k]) << "job " << k;
        }
    }
}

TEST_F(BillboardDrawingTest, ASingleBillboardDrawsItsShapeAtItsPositionAndAHiddenOneNothing)
{
    BillboardAssetData& quad = Shape(4, 3);
    m_Nodes.Add(quad, Vector3f(1, 2, 3), 2, 3, 1.5f, 0.75f);
    DrawAll();
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    const RecordedBillboardDraw& draw = m_Device.m_Draws[0];
    EXPECT_EQ(draw.vertexCount, 4);
    EXPECT_EQ(draw.indexCount, 6);
    EXPECT_EQ(draw.imageCount, 3) << "the asset's properties are applied before the draw";
    EXPECT_TRUE(m_Device.m_JobBatches.empty()) << "one billboard is written in place, not by a job";
    const std::vector<float> expected = ExpectedBillboardVertices(quad, Vector3f(1, 2, 3), m_Nodes.Data(0));
    ASSERT_NE(draw.vertices, nullptr);
    EXPECT_EQ(std::memcmp(draw.vertices, expected.data(), expected.size() * sizeof(float)), 0);
    // Six 16-bit indices are 12 bytes. They equal the shape's own because a lone billboard starts
    // at vertex 0.
    EXPECT_EQ(std::memcmp(draw.indices, quad.indices.data(), 12), 0);

    // Scales at or below 0 (a mirrored transform) hide the billboard in both draws.
    for (const Vector3f scale : {Vector3f(-1, 1, 0), Vector3f(1, 0, 0)})
    {
        m_Nodes.Clear();
        m_Device.m_Draws.clear();
        m_Nodes.Add(quad, Vector3f(0, 0, 0), scale.x, scale.y);
        DrawAll();
        // The first node is still there, so this draw has two nodes and covers the batch, where
        // the one before covered a single billboard.
        m_Nodes.Add(quad, Vector3f(0, 0, 0), scale.x, scale.y);
        DrawAll();
        EXPECT_TRUE(m_Device.m_Draws.empty()) << scale.x << ", " << scale.y;
    }
}

TEST_F(BillboardDrawingTest, ABatchOfTwoAssetsDrawsOneGroupPerAssetInTheOrderOfTheirFirstBillboards)
{
    // The two shapes have different image counts, so the count recorded with a draw tells whose
    // properties were applied. Their nodes are added alternately, so grouping has to gather items
    // that are not neighbours.
    BillboardAssetData& a = Shape(4, 8);
    BillboardAssetData& b = Shape(3, 2);
    m_Nodes.Add(a, Vector3f(1, 0, 0));
    m_Nodes.Add(b, Vector3f(2, 0, 0));
    m_Nodes.Add(a, Vector3f(3, 0, 0));
    m_Nodes.Add(b, Vector3f(4, 0, 0));
    DrawAll();
    ASSERT_EQ(m_Device.m_Draws.size(), 2u);
    EXPECT_EQ(m_Device.m_Draws[0].imageCount, 8);
    EXPECT_EQ(m_Device.m_Draws[0].vertexCount, 8);
    EXPECT_EQ(m_Device.m_Draws[0].indexCount, 12);
    EXPECT_EQ(m_Device.m_Draws[1].imageCount, 2);
    EXPECT_EQ(m_Device.m_Draws[1].vertexCount, 6);
    EXPECT_EQ(m_Device.m_Draws[1].indexCount, 6);
    // A's group holds billboards 0 and 2, in item order, the second's indices offset by 4.
    const RecordedBillboardDraw& first = m_Device.m_Draws[0];
    std::vector<float> expected = ExpectedBillboardVertices(a, Vector3f(1, 0, 0), m_Nodes.Data(0));
    const std::vector<float> third = ExpectedBillboardVertices(a, Vector3f(3, 0, 0), m_Nodes.Data(2));
    expected.insert(expected.end(), third.begin(), third.end());
    EXPECT_EQ(std::memcmp(first.vertices, expected.data(), expected.size() * sizeof(float)), 0);
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::memcmp(first.indices, indices, sizeof(indices)), 0);
    // The triangle has 3 vertices, so the second billboard of this group starts at float 27 with
    // its x position.
    EXPECT_EQ(m_Device.m_Draws[1].vertices[9 * 3], 4.0f) << "B's second billboard is item 3";
}

TEST_F(BillboardDrawingTest, HiddenBillboardsAndUnsoundShapesJoinNoGroup)
{
    BillboardAssetData& quad = Shape(4);
    BillboardAssetData& broken = Shape(4);
    broken.indices[2] = 4;  // past the vertices
    BillboardAssetData& empty = Shape(0);
    m_Nodes.Add(quad, Vector3f(1, 0, 0));
    m_Nodes.Add(quad, Vector3f(2, 0, 0), 0.0f, 1.0f);
    m_Nodes.Add(broken, Vector3f(3, 0, 0));
    m_Nodes.Add(empty, Vector3f(4, 0, 0));
    m_Nodes.Add(quad, Vector3f(5, 0, 0));
    DrawAll();
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    EXPECT_EQ(m_Device.m_Draws[0].vertexCount, 8);
    EXPECT_EQ(m_Device.m_Draws[0].vertices[0], 1.0f);
    // The second visible quad follows directly at vertex 4: the three skipped items leave no gap
    // in the geometry.
    EXPECT_EQ(m_Device.m_Draws[0].vertices[4 * 9], 5.0f);

    // Alone, an unsound shape draws nothing either.
    m_Nodes.Clear();
    m_Device.m_Draws.clear();
    m_Nodes.Add(broken, Vector3f(3, 0, 0));
    DrawAll();
    EXPECT_TRUE(m_Device.m_Draws.empty());
}

TEST_F(BillboardDrawingTest, AGroupHoldsAtMost65535VerticesAndIsWrittenByJobsOf512)
{
    BillboardAssetData& quad = Shape(4);
    // 16384 quads are one more than a group can hold, since 16383 x 4 = 65532 vertices fit the
    // limit of 65535 and another 4 do not.
    m_Nodes.Reserve(16384 + 1100);
    for (int i = 0; i < 16384; ++i)
        m_Nodes.Add(quad, Vector3f(float(i), 0, 0));
    DrawAll();
    ASSERT_EQ(m_Device.m_Draws.size(), 2u);
    EXPECT_EQ(m_Device.m_Draws[0].vertexCount, 16383 * 4);
    EXPECT_EQ(m_Device.m_Draws[1].vertexCount, 4) << "the 16384th billboard starts a new group";
    ASSERT_EQ(m_Device.m_JobBatches.size(), 2u);
    EXPECT_EQ(m_Device.m_JobBatches[0].size(), 31u) << "16383 / 512 jobs";
    // Each of the 31 jobs gets 16383 / 31 = 528 billboards. The last has 16383 - 30 x 528 = 543 of
    // them, or 2172 vertices.
    EXPECT_EQ(m_Device.m_JobBatches[0].back(), (16383 - 30 * (16383 / 31)) * 4u) << "the last takes the remainder";
    EXPECT_EQ(m_Device.m_Draws[1].vertices[0], 16383.0f);
    // The largest index of the first group still fits 16 bits.
    const RecordedBillboardDraw& big = m_Device.m_Draws[0];
    // The last index of a quad names its fourth vertex, here 65531.
    EXPECT_EQ(big.indices[16383 * 6 - 1], 16383 * 4 - 1);
    EXPECT_EQ(big.vertices[size_t(16382) * 4 * 9], 16382.0f);

    m_Nodes.Clear();
    m_Device.m_Draws.clear();
    m_Device.m_JobBatches.clear();
    for (int i = 0; i < 1100; ++i)
        m_Nodes.Add(quad, Vector3f(float(i), 0, 0));
    DrawAll();
    ASSERT_EQ(m_Device.m_JobBatches.size(), 1u);
    EXPECT_EQ(m_Device.m_JobBatches[0], (std::vector<uint32_t>{550 * 4, 550 * 4}));
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    EXPECT_EQ(m_Device.m_Draws[0].indices[550 * 6], 550 * 4) << "the second job's indices start at its base vertex";
}

TEST_F(BillboardDrawingTest, TheNodeCleanUpDropsItsReference)
{
    BillboardAssetData& quad = Shape(4);
    RenderNodeQueue queue;
    const uint32_t index = uint32_t(queue.AddNodes(1));
    BillboardNodeData data;
    // The node's reference is taken by hand, so the clean-up has one to drop and the fixture's own
    // is left over.
    quad.Retain();
    data.data = &quad;
    queue.GetNode(index).m_CustomData = &data;
    EXPECT_EQ(quad.GetRefCount(), 2);
    CleanupBillboardNode(queue, index);
    EXPECT_EQ(quad.GetRefCount(), 1);
    // The pointer is cleared along with the reference, so a second clean-up of the same node finds
    // nothing to release.
    EXPECT_EQ(data.data, nullptr);
    CleanupBillboardNode(queue, index);  // twice is harmless
    CleanupBillboardNode(queue, index + 7);
    // The node data is a local of this test, so the queue must forget it before its own clean-up.
    queue.GetNode(index).m_CustomData = nullptr;
    queue.Cleanup();
}
