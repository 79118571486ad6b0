/*
 * Builds small tiles in memory, turns them into a DetailIndex and checks the positions it lays out
 * and the triangles its box queries report. A tile is filled by AddPolygon calls, closed by Finish
 * and then read by Build; Query takes one polygon record and a box and hands triangle indices to a
 * callback in batches. Those indices count through the whole tile, so a polygon's triangles start
 * at its firstTriangle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Navigation/Carving/DetailIndex.h"

namespace
{
// Polygons that are triangles (0,0)-(0,1)-(1,0) shifted along x by 100 per polygon, each with a
// strip of detail triangles: triangle j spans x in [j, j + 1] of its polygon.
struct DetailTestTile
{
    std::vector<float> vertices;
    std::vector<TilePolygon> polygons;
    std::vector<TileDetailRecord> records;
    std::vector<float> detailVertices;
    std::vector<TileDetailTriangle> triangles;
    TileHeader header = {};
    TileArrays arrays = {};

    // Appends one polygon with its detail record. First indices are taken before the new elements
    // are pushed, so they point at the start of this polygon's own range.
    void AddPolygon(int triangleCount, float y)
    {
        const float shift = 100.0f * float(polygons.size());
        TilePolygon polygon = {};
        const float own[3][3] = {{0, y, 0}, {0, y, 1}, {1, y, 0}};
        for (int k = 0; k < 3; ++k)
        {
            // These are tile-wide vertex numbers: the second polygon gets 3, 4 and 5.
            polygon.vertexIndices[k] = uint16_t(vertices.size() / 3);
            vertices.insert(vertices.end(), {own[k][0] + shift, own[k][1], own[k][2]});
        }
        polygon.vertexCount = 3;
        polygons.push_back(polygon);
        TileDetailRecord record = {};
        record.firstDetailVertex = uint32_t(detailVertices.size() / 3);
        record.firstTriangle = uint32_t(triangles.size());
        // A strip of n triangles needs n + 1 pairs of vertices, at z = 0 and z = 1, so two
        // triangles take 6. With zero triangles one pair is still stored.
        record.extraVertexCount = uint16_t(2 * (triangleCount + 1));
        record.triangleCount = uint16_t(triangleCount);
        for (int j = 0; j <= triangleCount; ++j)
        {
            detailVertices.insert(detailVertices.end(), {shift + float(j), y, 0.0f});
            detailVertices.insert(detailVertices.end(), {shift + float(j), y, 1.0f});
        }
        for (int j = 0; j < triangleCount; ++j)
        {
            // Corner numbers are local to the polygon: 0 to 2 mean its own vertices, and detail
            // vertices follow from 3. Triangle 1 gets 5, 6 and 7, which are (1,0), (1,1) and (2,0)
            // before the shift.
            const uint16_t base = uint16_t(3 + 2 * j);
            triangles.push_back(TileDetailTriangle{{base, uint16_t(base + 1), uint16_t(base + 2)}, 0});
        }
        records.push_back(record);
    }

    // Call this after the last AddPolygon: it stores counts and raw pointers into the vectors, and
    // a later push could move their storage and leave the pointers dangling.
    void Finish()
    {
        header.magic = kNavTileMagic;
        header.version = kNavTileVersion;
        header.polygonCount = int32_t(polygons.size());
        header.vertexCount = int32_t(vertices.size() / 3);
        header.detailRecordCount = int32_t(records.size());
        header.detailVertexCount = int32_t(detailVertices.size() / 3);
        header.detailTriangleCount = int32_t(triangles.size());
        arrays.vertices = vertices.data();
        arrays.polygons = polygons.data();
        arrays.detailRecords = records.data();
        arrays.detailVertices = detailVertices.data();
        arrays.detailTriangles = triangles.data();
    }
};

struct RecordingBatches : TriangleBatchCallback
{
    std::vector<std::vector<int32_t>> calls;
    void ProcessTriangles(const DetailIndex&, const DetailPolygonRecord&, const int32_t* triangles, int count) override
    {
        // Copies the batch, so that the indices can be examined after Query has returned.
        calls.emplace_back(triangles, triangles + count);
    }
};
} // namespace

TEST(DetailIndex, PositionsStartWithThePolygonsOwnVerticesAndAreTileCentred)
{
    DetailTestTile tile;
    tile.AddPolygon(2, 1.0f);
    tile.AddPolygon(3, 2.0f);
    tile.Finish();
    DetailIndex index;
    index.Build(tile.header, tile.arrays, Vector3f(50, 1, 0.5f));
    ASSERT_EQ(index.records.size(), 2u);
    EXPECT_EQ(index.records[0].vertexBase, 0);
    EXPECT_EQ(index.records[0].vertexCount, 3 + 6);
    EXPECT_EQ(index.records[1].vertexBase, 9);
    EXPECT_EQ(index.records[1].firstTriangle, 2);
    // (100, 2, 0) - (50, 1, 0.5) = (50, 1, -0.5).
    EXPECT_EQ(index.positions[9], Vector3f(50, 1, -0.5f)) << "polygon 1's first own vertex, minus the centre";
    EXPECT_EQ(index.positions[12], Vector3f(50, 1, -0.5f)) << "then its first detail vertex";
    // Triangle 3 of the tile is the second one of polygon 1. Its corner 2 is local vertex 7, the
    // fifth detail vertex, at (102, 2, 0) before centring.
    EXPECT_EQ(index.TriangleVertex(index.records[1], 3, 2), Vector3f(52, 1, -0.5f));
    EXPECT_EQ(index.records[1].nodeCount, 0);
}

TEST(DetailIndex, PolygonsUpToSixTrianglesAreScannedWholeAndLargerOnesGetATree)
{
    DetailTestTile tile;
    tile.AddPolygon(6, 0.0f);
    tile.AddPolygon(7, 0.0f);
    tile.Finish();
    DetailIndex index;
    index.Build(tile.header, tile.arrays, Vector3f(0, 0, 0));
    EXPECT_EQ(index.records[0].nodeCount, 0);
    // A binary tree with one triangle per leaf has 7 leaves and 6 inner nodes; the root holds that
    // node count, negated.
    ASSERT_EQ(index.records[1].nodeCount, 13);
    EXPECT_EQ(index.nodes[size_t(index.records[1].nodeBase)].index, -13);

    RecordingBatches far;
    index.Query(index.records[0], Vector3f(500, 0, 500), Vector3f(501, 0, 501), far);
    ASSERT_EQ(far.calls.size(), 1u) << "without a tree every triangle is reported, even for a box far away";
    EXPECT_EQ(far.calls[0], (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));

    RecordingBatches missed;
    index.Query(index.records[1], Vector3f(500, 0, 500), Vector3f(501, 0, 501), missed);
    EXPECT_TRUE(missed.calls.empty()) << "a box missing the root makes no call";

    RecordingBatches some;
    // x from 102.5 to 103.5 meets triangles 2 and 3 of the polygon, which span 102 to 103 and 103
    // to 104. The six triangles of polygon 0 are numbered before them.
    index.Query(index.records[1], Vector3f(102.5f, 0, 0.2f), Vector3f(103.5f, 0, 0.4f), some);
    ASSERT_EQ(some.calls.size(), 1u);
    std::vector<int32_t> found = some.calls[0];
    // Sorting leaves open the order in which the tree reports its triangles.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int32_t>{6 + 2, 6 + 3}));

    RecordingBatches touching;
    // The last triangle has corners (106,0), (106,1) and (107,0), so the box meets its bounding
    // rectangle at (107,1), not the triangle itself. The query compares bounds, and equal values
    // count as overlap.
    index.Query(index.records[1], Vector3f(107, 0, 1), Vector3f(108, 0, 2), touching);
    ASSERT_EQ(touching.calls.size(), 1u) << "a box touching the last triangle's corner overlaps it";
    EXPECT_EQ(touching.calls[0], (std::vector<int32_t>{6 + 6}));
}

TEST(DetailIndex, BatchesHoldThirtyTwoTrianglesAndHeightIsIgnored)
{
    DetailTestTile tile;
    tile.AddPolygon(40, 5.0f);
    tile.AddPolygon(0, 0.0f);
    tile.Finish();
    DetailIndex index;
    index.Build(tile.header, tile.arrays, Vector3f(0, 0, 0));
    RecordingBatches all;
    // x from -1 to 41 surrounds the strip from 0 to 40, so 40 triangles are reported: a full batch
    // of 32 and a rest of 8. The box's y range of -10 to -9 is far from the triangles at y = 5.
    index.Query(index.records[0], Vector3f(-1, -10, -1), Vector3f(41, -9, 2), all);
    ASSERT_EQ(all.calls.size(), 2u) << "a box below the triangles still finds them";
    EXPECT_EQ(all.calls[0].size(), 32u);
    EXPECT_EQ(all.calls[1].size(), 8u);
    RecordingBatches none;
    index.Query(index.records[1], Vector3f(-1e9f, -1e9f, -1e9f), Vector3f(1e9f, 1e9f, 1e9f), none);
    EXPECT_TRUE(none.calls.empty()) << "a polygon without triangles makes no call";
}
