/*
 * Checks WriteTileBlob by building tiny meshes by hand and comparing the written arrays with
 * values worked out from the format. A test fills a WriterMesh, takes a TileBuildInput that points
 * into it, and changes single fields where it needs a special case. Most blobs then go through
 * Check, which has ValidateTileBlob locate the arrays. The cases cover refusals, the triangle fan,
 * edge links, supplied detail meshes, the 16-bit limit on extra vertices and the shape of the
 * tree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
// A small polygon mesh the writer's input points into; polygons are given as vertex lists with a
// neighbour code per edge.
struct WriterMesh
{
    // Three values per vertex, in cells: x and z scale by cellSize, y by cellHeight.
    std::vector<uint16_t> vertices;
    // Each polygon takes 2 * slots values: the vertex indices first, then the neighbour codes in
    // the same edge order.
    std::vector<uint16_t> polygons;
    std::vector<uint32_t> flags;
    std::vector<uint8_t> areas;
    // Has to be set before the first AddPolygon, since it fixes the stride of the polygons already
    // stored.
    int slots = 6;

    void AddPolygon(std::initializer_list<uint16_t> corners, std::initializer_list<uint16_t> codes, uint8_t area = 0)
    {
        std::vector<uint16_t> v(corners), c(codes);
        // Short lists are padded to the full slot count: 0xFFFF ends the vertex list, and 0x800F
        // is the code of a plain border.
        for (int s = 0; s < slots; ++s)
            polygons.push_back(s < int(v.size()) ? v[size_t(s)] : 0xFFFF);
        for (int s = 0; s < slots; ++s)
            polygons.push_back(s < int(c.size()) ? c[size_t(s)] : 0x800F);
        flags.push_back(1u << area);
        areas.push_back(area);
    }

    TileBuildInput Input() const
    {
        // The input borrows the vectors' storage, so the mesh must outlive it, and a later
        // AddPolygon may reallocate and leave these pointers dangling.
        TileBuildInput input;
        input.meshVertices = vertices.data();
        input.meshVertexCount = int32_t(vertices.size() / 3);
        input.meshPolygons = polygons.data();
        input.polygonFlags = flags.data();
        input.polygonAreas = areas.data();
        input.polygonCount = int32_t(flags.size());
        input.slotsPerPolygon = slots;
        input.cellSize = 0.5f;
        input.cellHeight = 0.25f;
        input.boundsMax[0] = input.boundsMax[1] = input.boundsMax[2] = 10.0f;
        input.buildTree = true;
        return input;
    }
};

struct WrittenTile
{
    TileHeader header;
    TileArrays arrays;
};

WrittenTile Check(const dynamic_array<uint8_t>& blob)
{
    WrittenTile tile = {};
    std::memcpy(&tile.header, blob.data(), sizeof(TileHeader));
    // EXPECT rather than ASSERT, because the fatal gtest macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(ValidateTileBlob(blob.data(), blob.size(), &tile.arrays), kNavSucceeded);
    return tile;
}

WriterMesh Triangle()
{
    WriterMesh mesh;
    mesh.vertices = {0, 0, 0, 0, 0, 4, 4, 0, 0};
    mesh.AddPolygon({0, 1, 2}, {0x800F, 0x800F, 0x800F});
    return mesh;
}
} // namespace

TEST(TileBlobWriter, RefusesInputThatCannotFormATileAndLeavesTheOutputUntouched)
{
    struct Case
    {
        const char* name;
        int slots;
        int32_t vertexCount;
    };
    // One value lies outside the accepted range in each case. 65535 is refused because 0xFFFF
    // marks an unused polygon slot and must not be a vertex index; the count is rejected before
    // vertices are read, so the three-vertex array is enough.
    const Case cases[] = {{"7 slots per polygon", 7, 3}, {"0 vertices", 6, 0}, {"65535 vertices", 6, 65535}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriterMesh mesh = Triangle();
        TileBuildInput input = mesh.Input();
        input.slotsPerPolygon = c.slots;
        input.meshVertexCount = c.vertexCount;
        dynamic_array<uint8_t> out(kMemAI);
        // A marker byte, which would be gone if the writer cleared or resized the output before it
        // had finished its checks.
        out.push_back(42);
        EXPECT_FALSE(WriteTileBlob(input, out));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], 42);
    }
}

TEST(TileBlobWriter, OneTriangleGetsOneFanTriangleAndATreeOfOneLeafAndOneZeroSlot)
{
    WriterMesh mesh = Triangle();
    dynamic_array<uint8_t> blob(kMemAI);
    ASSERT_TRUE(WriteTileBlob(mesh.Input(), blob));
    const WrittenTile tile = Check(blob);
    ASSERT_EQ(tile.header.detailTriangleCount, 1);
    const TileDetailTriangle& triangle = tile.arrays.detailTriangles[0];
    EXPECT_EQ(triangle.vertices[0], 0);
    EXPECT_EQ(triangle.vertices[1], 1);
    EXPECT_EQ(triangle.vertices[2], 2);
    // Edge flags take two bits per edge, so 0x15 = 0x01 | 0x04 | 0x10 marks all three edges as
    // boundary.
    EXPECT_EQ(triangle.edgeFlags, 0x15);
    // The header counts two slots per polygon while a tree over n leaves fills 2n - 1, so for n =
    // 1 slot 0 is the leaf and slot 1 keeps its zero fill.
    ASSERT_EQ(tile.header.treeNodeCount, 2);
    EXPECT_EQ(tile.arrays.treeNodes[0].index, 0);
    const TileTreeNode zero = {};
    EXPECT_EQ(0, std::memcmp(&tile.arrays.treeNodes[1], &zero, sizeof(zero)));
    EXPECT_FLOAT_EQ(tile.header.treeQuantScale, 2.0f);
    EXPECT_EQ(tile.arrays.polygons[0].flags, 1u);
    EXPECT_EQ(tile.arrays.polygons[0].vertexCount, 3);
    EXPECT_FLOAT_EQ(tile.arrays.vertices[5], 2.0f) << "z of vertex 1: 4 cells of 0.5";
}

TEST(TileBlobWriter, AQuadIsFannedIntoTwoTrianglesWithTheirBoundaryEdges)
{
    WriterMesh mesh;
    mesh.vertices = {0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0};
    mesh.AddPolygon({0, 1, 2, 3}, {0x800F, 0x800F, 0x800F, 0x800F});
    dynamic_array<uint8_t> blob(kMemAI);
    ASSERT_TRUE(WriteTileBlob(mesh.Input(), blob));
    const WrittenTile tile = Check(blob);
    ASSERT_EQ(tile.header.detailTriangleCount, 2);
    const TileDetailTriangle* t = tile.arrays.detailTriangles;
    // The diagonal 0-2 is the last edge of the first triangle and the first edge of the second, so
    // 0x10 is absent here and 0x01 is absent there.
    EXPECT_EQ((std::vector<int>{t[0].vertices[0], t[0].vertices[1], t[0].vertices[2], t[0].edgeFlags}),
        (std::vector<int>{0, 1, 2, 0x05}));
    EXPECT_EQ((std::vector<int>{t[1].vertices[0], t[1].vertices[1], t[1].vertices[2], t[1].edgeFlags}),
        (std::vector<int>{0, 2, 3, 0x14}));
}

TEST(TileBlobWriter, NeighbourCodesBecomeEdgeLinks)
{
    WriterMesh mesh;
    mesh.vertices = {0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0, 8, 0, 0, 8, 0, 4};
    // Codes: -x, +z, +x, -z tile sides, then a plain border, an unknown kind and a neighbour index.
    mesh.AddPolygon({0, 1, 2, 3, 4, 5}, {0x8000, 0x8001, 0x8002, 0x8003, 0x800F, 0x8007});
    mesh.AddPolygon({0, 1, 2}, {0, 0x800F, 0x800F});
    dynamic_array<uint8_t> blob(kMemAI);
    ASSERT_TRUE(WriteTileBlob(mesh.Input(), blob));
    TileHeader header;
    std::memcpy(&header, blob.data(), sizeof(header));
    // Polygons follow the header and the vertices directly; the mesh has six vertices of three
    // 4-byte floats, hence 12 * 6 bytes.
    const auto* polygons = reinterpret_cast<const TilePolygon*>(blob.data() + sizeof(TileHeader) + 12 * 6);
    // The low bits number the sides as +x 0, +z 2, -x 4 and -z 6. The plain border 0x800F and the
    // unknown 0x8007 both give 0.
    const uint16_t expected[6] = {0x8004, 0x8002, 0x8000, 0x8006, 0, 0};
    for (int e = 0; e < 6; ++e)
    {
        SCOPED_TRACE(e);
        EXPECT_EQ(polygons[0].edgeLinks[e], expected[e]);
    }
    EXPECT_EQ(polygons[1].edgeLinks[0], 1) << "neighbour index c gives c + 1";
}

TEST(TileBlobWriter, DetailRangesDropTheRepeatedPolygonVertices)
{
    WriterMesh mesh;
    mesh.vertices = {0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0};
    mesh.AddPolygon({0, 1, 2}, {0x800F, 1, 0x800F});
    mesh.AddPolygon({0, 2, 3}, {0, 0x800F, 0x800F});
    // Polygon 0: its three own vertices only; polygon 1: its three and one extra in the middle.
    const std::vector<float> detailVertices = {0, 0, 0, 0, 0, 2, 2, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0, 0, 1.5f, 0.7f, 0.5f};
    // Four values per polygon: first detail vertex, vertex count, first triangle, triangle count.
    // Polygon 1 has 4 vertices and 3 corners, so one is extra, at source index 3 + 3 = 6.
    const std::vector<uint32_t> ranges = {0, 3, 0, 1, 3, 4, 1, 3};
    const std::vector<uint16_t> triangles = {0, 1, 2, 0x15, 0, 1, 3, 0x01, 1, 2, 3, 0x04, 2, 0, 3, 0x04};
    TileBuildInput input = mesh.Input();
    input.detailRanges = ranges.data();
    input.detailVertices = detailVertices.data();
    input.detailVertexCount = 7;
    input.detailTriangles = reinterpret_cast<const uint8_t*>(triangles.data());
    input.detailTriangleCount = 4;
    dynamic_array<uint8_t> blob(kMemAI);
    ASSERT_TRUE(WriteTileBlob(input, blob));
    const WrittenTile tile = Check(blob);
    EXPECT_EQ(tile.header.detailVertexCount, 1);
    EXPECT_EQ(tile.arrays.detailRecords[0].firstDetailVertex, 0u);
    EXPECT_EQ(tile.arrays.detailRecords[0].extraVertexCount, 0);
    EXPECT_EQ(tile.arrays.detailRecords[1].firstDetailVertex, 0u) << "the first polygon left the base unchanged";
    EXPECT_EQ(tile.arrays.detailRecords[1].extraVertexCount, 1);
    EXPECT_EQ(tile.arrays.detailRecords[1].firstTriangle, 1u);
    EXPECT_EQ(tile.arrays.detailRecords[1].triangleCount, 3);
    EXPECT_FLOAT_EQ(tile.arrays.detailVertices[1], 0.7f);
    // Supplied triangles are copied byte for byte: 16 values of 2 bytes make four triangles of 8
    // bytes, with vertex numbers still local to their polygon.
    EXPECT_EQ(0, std::memcmp(tile.arrays.detailTriangles, triangles.data(), triangles.size() * 2));
    // The extra vertex widens polygon 1's height range in the tree: ceil(0.7) / 0.5 = 2.
    const TileTreeNode* nodes = tile.arrays.treeNodes;
    // Both polygons start at x = 0, so the sort key ties and std::sort may put either leaf first;
    // the leaf is found by its polygon index.
    const TileTreeNode& leaf = nodes[1].index == 1 ? nodes[1] : nodes[2];
    EXPECT_EQ(leaf.index, 1);
    EXPECT_EQ(leaf.quantMax[1], 2);
}

TEST(TileBlobWriter, ATileWhoseExtraDetailVerticesPassThe16BitBaseIsRefused)
{
    // Two triangles with 40000 extra detail vertices each: the second one's base would wrap.
    WriterMesh mesh;
    mesh.vertices = {0, 0, 0, 0, 0, 4, 4, 0, 0};
    mesh.AddPolygon({0, 1, 2}, {0x800F, 0x800F, 0x800F});
    mesh.AddPolygon({0, 1, 2}, {0x800F, 0x800F, 0x800F});
    mesh.AddPolygon({0, 1, 2}, {0x800F, 0x800F, 0x800F});
    // Three corners plus 30000 extras. Three such polygons give 90000 extras, above the limit of
    // 65535, although each count alone fits in 16 bits.
    const uint32_t perPolygon = 3 + 30000;
    const std::vector<float> detailVertices(size_t(perPolygon) * 3 * 3, 0.0f);
    const std::vector<uint32_t> ranges = {0, perPolygon, 0, 1, perPolygon, perPolygon, 1, 1, 2 * perPolygon,
        perPolygon, 2, 1};
    const std::vector<uint16_t> triangles = {0, 1, 2, 0x15, 0, 1, 2, 0x15, 0, 1, 2, 0x15};
    TileBuildInput input = mesh.Input();
    input.detailRanges = ranges.data();
    input.detailVertices = detailVertices.data();
    input.detailVertexCount = int32_t(perPolygon * 3);
    input.detailTriangles = reinterpret_cast<const uint8_t*>(triangles.data());
    input.detailTriangleCount = 3;
    dynamic_array<uint8_t> out(kMemAI);
    EXPECT_FALSE(WriteTileBlob(input, out));
    EXPECT_TRUE(out.empty());
    // Two of them fit: 60000 extra vertices.
    input.polygonCount = 2;
    // The ranges of the first two polygons use triangles 0 and 1 only, so the triangle count can
    // shrink along with the polygon count.
    input.detailTriangleCount = 2;
    EXPECT_TRUE(WriteTileBlob(input, out));
}

TEST(TileBlobWriter, TheTreeSplitsOnTheLongestAxisWithTiesToXThenY)
{
    struct Case
    {
        const char* name;
        // Three triangles side by side along one axis; the other axes' spread decides the ties.
        std::vector<uint16_t> vertices;
        int axis;
    };
    // Boxes: dx = dy > dz sorts on x; dx < dy = dz sorts on y.
    const Case cases[] = {
        {"dx = dy > dz", {8, 0, 0, 0, 8, 0, 4, 4, 2}, 0},
        {"dx < dy = dz", {0, 8, 0, 4, 0, 8, 2, 4, 4}, 1},
    };
    // Each polygon is a single point, so its box is that point. The points run in opposite order
    // along the two tied axes: in the first case x is 8, 0, 4 while y is 0, 8, 4. A split on the
    // wrong one therefore shows up as a descending key.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriterMesh mesh;
        mesh.vertices = c.vertices;
        // Degenerate one-vertex "triangles" would be refused, so each polygon repeats its corner.
        for (uint16_t v = 0; v < 3; ++v)
            mesh.AddPolygon({v, v, v}, {0x800F, 0x800F, 0x800F});
        TileBuildInput input = mesh.Input();
        input.cellSize = 1.0f;
        input.cellHeight = 1.0f;
        dynamic_array<uint8_t> blob(kMemAI);
        ASSERT_TRUE(WriteTileBlob(input, blob));
        const WrittenTile tile = Check(blob);
        // Pre-order: root, left leaf (the smallest key), right inner node, its two leaves.
        const TileTreeNode* nodes = tile.arrays.treeNodes;
        // An inner node holds minus the number of slots in its subtree: 5 for the root over three
        // leaves, and 3 for the inner node over two.
        EXPECT_EQ(nodes[0].index, -5);
        const int order[3] = {nodes[1].index, nodes[3].index, nodes[4].index};
        // Compares slot 1 with slot 3, then slot 3 with slot 4, passing over the inner node in
        // slot 2.
        for (int i = 0; i < 2; ++i)
            EXPECT_LT(nodes[i == 0 ? 1 : 3].quantMin[c.axis], nodes[i == 0 ? 3 : 4].quantMin[c.axis]) << order[i];
        EXPECT_EQ(nodes[2].index, -3);
    }
}
