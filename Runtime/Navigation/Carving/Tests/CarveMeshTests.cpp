/*
 * Checks how the carve mesh stores and finds its data: the grid cells behind vertex welding, the
 * difference between AddVertex, which always appends, and FindOrAddVertex, which reuses a close
 * vertex, and the polygon list with its parallel source numbers. Init is called with the weld
 * tolerance before vertices go in. The last tests cover the vertex limit and the memory the arrays
 * use.
 */
#include <gtest/gtest.h>

#include "Runtime/Navigation/Carving/CarveMesh.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"

TEST(VertexWeldGrid, CellsFloorNegativeValuesAndBucketsHashTheThreeCoordinates)
{
    // The probes sit at half cells, away from borders where the rounding of 0.1 could tip the
    // result. Truncating would put -0.5 into cell 0 and make that cell twice as wide as the
    // others.
    const float c = 0.1f;
    EXPECT_EQ(WeldCell(-0.5f * c, c), -1);
    EXPECT_EQ(WeldCell(0.5f * c, c), 0);
    EXPECT_EQ(WeldCell(-1.5f * c, c), -2);
    EXPECT_EQ(WeldCell(2.5f * c, c), 2);
    EXPECT_EQ(WeldCell(1e30f, c), 1 << 30) << "far values are pinned instead of overflowing an int";
    // The last argument is a bit mask, so a negative coordinate still yields an index within the
    // table. The exact values pin the hash; changing it means new numbers here.
    EXPECT_EQ(WeldBucket(1, 2, 3, 0x7FF), 0x522u);
    EXPECT_EQ(WeldBucket(-1, 0, 0, 0x3F), 0x3Du);
}

TEST(CarveMesh, WeldedLookupsReuseTheNearestVertexCloserThanTheTolerance)
{
    struct Case
    {
        const char* name;
        Vector3f existing[2];
        int existingCount;
        Vector3f probe;
        int expected; // index returned; existingCount means a new vertex
    };
    const float t = 0.5f; // cells 5 wide; 0.5 and its multiples are exact
    // The first row's points are 0.45 apart but in cells -1 and 0, so a lookup limited to the
    // probe's own cell would miss the match. A distance of exactly 0.5 does not weld. In the last
    // two rows both vertices are within the tolerance, so the nearest must win whatever the order:
    // 0.125 beats 0.25, and 0.0625 beats 0.3125.
    const Case cases[] = {
        {"0.9 t across the cell border at x = 0", {Vector3f(0.45f * t, 0, 0)}, 1, Vector3f(-0.45f * t, 0, 0), 0},
        {"0.9 t inside one cell", {Vector3f(1, 1, 1)}, 1, Vector3f(1, 1, 1 + 0.9f * t), 0},
        {"exactly t gets a new vertex", {Vector3f(1, 0, 0)}, 1, Vector3f(1.5f, 0, 0), 1},
        {"exactly t below the origin", {Vector3f(0, -0.25f, 0)}, 1, Vector3f(0, 0.25f, 0), 1},
        {"the nearer of two, the farther added first", {Vector3f(0, 0, 0), Vector3f(0.375f, 0, 0)}, 2,
            Vector3f(0.25f, 0, 0), 1},
        {"the nearer of two, the nearer added first", {Vector3f(0.125f, 0, 0), Vector3f(-0.25f, 0, 0)}, 2,
            Vector3f(0.0625f, 0, 0), 0},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        CarveMesh mesh;
        mesh.Init(t);
        for (int i = 0; i < row.existingCount; ++i)
            EXPECT_EQ(mesh.AddVertex(row.existing[i]), i);
        EXPECT_EQ(mesh.FindOrAddVertex(row.probe), row.expected);
        // The vertex count may grow only when the expected index is the next free one.
        EXPECT_EQ(int(mesh.vertices.size()), row.expected == row.existingCount ? row.existingCount + 1 : row.existingCount);
        EXPECT_FALSE(mesh.limitExceeded);
    }
}

TEST(CarveMesh, TileVerticesAreNeverMergedWithEachOther)
{
    CarveMesh mesh;
    mesh.Init(0.25f);
    EXPECT_EQ(mesh.AddVertex(Vector3f(1, 2, 3)), 0);
    EXPECT_EQ(mesh.AddVertex(Vector3f(1, 2, 3)), 1);
    EXPECT_EQ(mesh.vertices.size(), 2u);
    // A chain lists its bucket newest first and the first of equal distances wins.
    EXPECT_EQ(mesh.FindOrAddVertex(Vector3f(1, 2, 3)), 1);
    EXPECT_EQ(mesh.vertices.size(), 2u);
}

TEST(CarveMesh, TilePolygonsKeepTheirSlotsAndRemovingMovesTheLastPolygonIn)
{
    CarveMesh mesh;
    mesh.Init(0.01f);
    for (int i = 0; i < 6; ++i)
        mesh.AddVertex(Vector3f(float(i), 0, float(i % 2)));
    TilePolygon tile = {};
    const uint16_t slots[3][4] = {{0, 1, 2, 0}, {1, 2, 3, 4}, {3, 4, 5, 0}};
    for (int p = 0; p < 3; ++p)
    {
        tile.vertexCount = uint8_t(p == 1 ? 4 : 3);
        for (int k = 0; k < 6; ++k)
        {
            // Unused slots and edge links hold values other than 0 on purpose, so the zeros
            // checked below show that neither is copied over.
            tile.vertexIndices[k] = k < 4 ? slots[p][k] : 0xFFFF;
            tile.edgeLinks[k] = 0x8000;
        }
        mesh.AddTilePolygon(tile, 10 + p);
    }
    ASSERT_EQ(mesh.polygons.size(), 3u);
    // A reference into the polygon array: it is read only before the removals below, which change
    // what that slot holds.
    const CarvePolygon& quad = mesh.polygons[1];
    EXPECT_EQ(quad.vertexCount, 4);
    EXPECT_EQ(quad.vertices[3], 4);
    EXPECT_EQ(quad.vertices[4], 0) << "slots past the count are 0";
    EXPECT_EQ(quad.neighbours[0], 0);
    EXPECT_EQ(quad.carved, 0);

    // Sources 10, 11, 12 become 12, 11. Removing slot 1 next drops 11 and leaves the polygon {3,
    // 4, 5} with source 12.
    mesh.RemovePolygon(0);
    ASSERT_EQ(mesh.polygons.size(), 2u);
    EXPECT_EQ(mesh.sourcePolygons[0], 12);
    EXPECT_EQ(mesh.polygons[0].vertices[2], 5);
    mesh.RemovePolygon(1);
    ASSERT_EQ(mesh.polygons.size(), 1u) << "removing the last polygon only shrinks";
    EXPECT_EQ(mesh.sourcePolygons.size(), 1u);
    EXPECT_EQ(mesh.sourcePolygons[0], 12);

    mesh.ReplaceVertex(3, 1);
    EXPECT_EQ(mesh.polygons[0].vertices[0], 1);
    dynamic_array<Vector3f> points(kMemTempAlloc);
    // A leftover point, to show that GatherPositions replaces the array's content and does not
    // append to it.
    points.push_back(Vector3f(9, 9, 9));
    mesh.GatherPositions(mesh.polygons[0], points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], mesh.vertices[1]);
    EXPECT_EQ(points[2], mesh.vertices[5]);
}

TEST(CarveMesh, WeldedPolygonsShareVerticesAndAMeshPastSixteenBitIndicesIsFlagged)
{
    CarveMesh mesh;
    mesh.Init(0.01f);
    const Vector3f a[3] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    // The first point is 0.004 from vertex 0 and the second 0.003 from vertex 2, both under the
    // tolerance of 0.01. Only the third is new, so two triangles need four vertices.
    const Vector3f b[3] = {Vector3f(0.004f, 0, 0), Vector3f(1, 0, 1.003f), Vector3f(1, 0, 0)};
    ASSERT_TRUE(mesh.AddWeldedPolygon(a, 3, 7, 1));
    ASSERT_TRUE(mesh.AddWeldedPolygon(b, 3, 7, 1));
    EXPECT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.polygons[1].vertices[0], 0);
    EXPECT_EQ(mesh.polygons[1].vertices[1], 2);
    EXPECT_EQ(mesh.polygons[1].carved, 1);

    while (mesh.vertices.size() < size_t(kCarveMaxVertices))
        ASSERT_GE(mesh.AddVertex(Vector3f(float(mesh.vertices.size()), 0, 0)), 0);
    // Exactly kCarveMaxVertices is still allowed; the flag is raised by the next vertex, which
    // gets -1 for an index.
    EXPECT_FALSE(mesh.limitExceeded);
    EXPECT_EQ(mesh.AddVertex(Vector3f(-5, 0, 0)), -1);
    EXPECT_TRUE(mesh.limitExceeded);
    // No stored vertex lies near these points, so the polygon would need new ones. The call has to
    // fail without leaving a partly built polygon in the list.
    const Vector3f far[3] = {Vector3f(-1, 0, -1), Vector3f(-1, 0, -2), Vector3f(-2, 0, -2)};
    EXPECT_FALSE(mesh.AddWeldedPolygon(far, 3, 7, 1));
    EXPECT_EQ(mesh.polygons.size(), 2u);
}

TEST(CarveMesh, EveryArrayIsTemporaryMemory)
{
    // Init is not called, so construction alone must choose the memory label.
    CarveMesh mesh;
    EXPECT_EQ(mesh.polygons.GetMemoryLabel(), kMemTempAlloc);
    EXPECT_EQ(mesh.vertices.GetMemoryLabel(), kMemTempAlloc);
    EXPECT_EQ(mesh.sourcePolygons.GetMemoryLabel(), kMemTempAlloc);
    EXPECT_EQ(mesh.weldGrid.next.GetMemoryLabel(), kMemTempAlloc);
}
