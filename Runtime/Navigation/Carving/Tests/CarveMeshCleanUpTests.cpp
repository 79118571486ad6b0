/*
 * Runs each clean-up step on a tiny hand-built mesh and compares the vertex lists that remain,
 * then runs CleanUp as a whole to check the neighbour numbers. FillCleanUpMesh gives vertices and
 * polygons the indices of their place in the lists, so expected results can be written as plain
 * numbers. Removing a polygon moves the last one into its slot, so the tests tell survivors apart
 * by their source number, not by position.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Runtime/Navigation/Carving/CarveMesh.h"
#include "Runtime/Navigation/Carving/CarveMeshCleanUp.h"

namespace
{
constexpr float kCleanUpTolerance = 1e-3f;

// A mesh of the given vertices and polygons (vertex index lists), every polygon carved, source = its index.
void FillCleanUpMesh(CarveMesh& mesh, std::initializer_list<Vector3f> vertices,
    std::initializer_list<std::vector<uint16_t>> polygons)
{
    // Init comes before the first vertex. AddVertex does not weld, so even points closer than the
    // tolerance keep their own index, as vertices 3 and 5 of the sliver test must.
    mesh.Init(kCleanUpTolerance);
    for (const Vector3f& v : vertices)
        mesh.AddVertex(v);
    int source = 0;
    for (const std::vector<uint16_t>& slots : polygons)
    {
        // Slots past the count start as 0. The list's length is not checked here, so it must fit a
        // polygon's slot array.
        CarvePolygon polygon = {};
        for (size_t k = 0; k < slots.size(); ++k)
            polygon.vertices[k] = slots[k];
        polygon.vertexCount = uint8_t(slots.size());
        polygon.carved = 1;
        mesh.polygons.push_back(polygon);
        // Both arrays grow together: entry i of sourcePolygons belongs to polygon i.
        mesh.sourcePolygons.push_back(source++);
    }
}

std::vector<uint16_t> CleanUpSlots(const CarvePolygon& polygon)
{
    return std::vector<uint16_t>(polygon.vertices, polygon.vertices + polygon.vertexCount);
}
} // namespace

TEST(CarveMeshCleanUp, ACollinearSliverGoesAfterItsShortEdgeCollapsesInEveryPolygon)
{
    CarveMesh mesh;
    // Vertices 3, 5 and 4 all lie at x 1, so the middle triangle has no area. Its edge 3-5 is
    // 0.0005 long against a tolerance of 0.001. Both neighbours use vertex 3 and must get the same
    // replacement, or they would no longer share that corner.
    FillCleanUpMesh(mesh,
        {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0), Vector3f(1, 0, 0.5f),
            Vector3f(1, 0, 0.0005f), Vector3f(2, 0, 0.25f)},
        {{0, 1, 2, 3}, {3, 5, 4}, {3, 4, 6}});
    RemoveSlivers(mesh);
    // The sliver (s = 0) is gone; its edge 3-5, shorter than the tolerance, became vertex 5 everywhere.
    ASSERT_EQ(mesh.polygons.size(), 2u);
    EXPECT_EQ(CleanUpSlots(mesh.polygons[0]), (std::vector<uint16_t>{0, 1, 2, 5}));
    EXPECT_EQ(mesh.sourcePolygons[1], 2) << "the last polygon took the sliver's slot";
    EXPECT_EQ(CleanUpSlots(mesh.polygons[1]), (std::vector<uint16_t>{5, 4, 6}));
}

TEST(CarveMeshCleanUp, CounterClockwiseAndFlatPolygonsAreSlivers)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> slots;
        bool kept;
    };
    // The flat triangle is listed clockwise, like the square that is kept, so only its flatness
    // can remove it: its height is 1e-7 over a base of 10. Its shorter edges are about 5 long, far
    // too long to collapse.
    const Case cases[] = {
        {"a clockwise square", {0, 1, 2, 3}, true},
        {"the same square counter-clockwise", {3, 2, 1, 0}, false},
        {"two vertices", {0, 1}, false},
        {"a triangle flatter than 0.01 tolerance over its size", {0, 4, 3}, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        CarveMesh mesh;
        FillCleanUpMesh(mesh,
            {Vector3f(0, 0, 0), Vector3f(0, 0, 10), Vector3f(10, 0, 10), Vector3f(10, 0, 0), Vector3f(5, 0, 0.0000001f)},
            {row.slots});
        RemoveSlivers(mesh);
        EXPECT_EQ(mesh.polygons.size(), row.kept ? 1u : 0u);
    }
}

TEST(CarveMeshCleanUp, RepeatedVerticesAreDroppedAndPolygonsLeftWithTwoRemoved)
{
    CarveMesh mesh;
    // Removing the second polygon, left as {2, 3}, brings the third into its slot with a repeat of
    // its own. A forward loop that stepped past the refilled slot would leave {0, 1, 2, 0}
    // uncleaned.
    FillCleanUpMesh(mesh, {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)},
        {{0, 1, 1, 2, 3}, {2, 2, 3}, {0, 1, 2, 0}});
    RemoveRepeatedVertices(mesh);
    ASSERT_EQ(mesh.polygons.size(), 2u);
    EXPECT_EQ(CleanUpSlots(mesh.polygons[0]), (std::vector<uint16_t>{0, 1, 2, 3}));
    // This slot held vertex 3 before the list closed up, so the freed slot has to be cleared.
    EXPECT_EQ(mesh.polygons[0].vertices[4], 0);
    EXPECT_EQ(CleanUpSlots(mesh.polygons[1]), (std::vector<uint16_t>{1, 2, 0})) << "a repeat across the wrap drops slot 0";
    EXPECT_EQ(mesh.sourcePolygons[1], 2);
}

TEST(CarveMeshCleanUp, CompactingRenumbersByFirstUseAndDropsUnusedVertices)
{
    CarveMesh mesh;
    // Reading the lists in order gives 3 to 0, 1 to 1, 2 to 2 and 0 to 3; vertex 4 is unused. Old
    // vertex 0 is needed last although its place is taken first, so moving positions in place
    // would overwrite it.
    FillCleanUpMesh(mesh, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(4, 0, 0)},
        {{3, 1, 2}, {2, 1, 0}});
    CompactVertices(mesh);
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.vertices[0], Vector3f(3, 0, 0));
    EXPECT_EQ(mesh.vertices[1], Vector3f(1, 0, 0));
    EXPECT_EQ(mesh.vertices[3], Vector3f(0, 0, 0));
    EXPECT_EQ(CleanUpSlots(mesh.polygons[0]), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(CleanUpSlots(mesh.polygons[1]), (std::vector<uint16_t>{2, 1, 3}));
}

TEST(CarveMeshCleanUp, PolygonsSharingAnEdgeAreNeighboursAsIndexPlusOne)
{
    CarveMesh mesh;
    FillCleanUpMesh(mesh,
        {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0), Vector3f(2, 0, 1), Vector3f(2, 0, 0)},
        {{0, 1, 2, 3}, {3, 2, 4, 5}});
    dynamic_array<CarveSharedEdge> edges(kMemTempAlloc);
    FindSharedEdges(mesh, edges);
    int shared = 0;
    for (const CarveSharedEdge& edge : edges)
    {
        // The quads run along their common edge in opposite directions, 2 to 3 and 3 to 2. Storing
        // the lower index first lets the two match.
        EXPECT_LT(edge.vertex0, edge.vertex1);
        // 0xFFFF marks an edge that only one polygon uses.
        if (edge.polygon1 != 0xFFFF)
        {
            ++shared;
            EXPECT_EQ(edge.vertex0, 2);
            EXPECT_EQ(edge.vertex1, 3);
            EXPECT_EQ(edge.polygon0, 0);
            EXPECT_EQ(edge.edge0, 2);
            EXPECT_EQ(edge.polygon1, 1);
            EXPECT_EQ(edge.edge1, 0);
        }
    }
    EXPECT_EQ(shared, 1);
    CleanUp(mesh);
    ASSERT_EQ(mesh.polygons.size(), 2u);
    // Slot k belongs to the edge from vertex k to the next. Edge 2 of polygon 0 meets polygon 1,
    // stored as 2, and edge 0 of polygon 1 meets polygon 0, stored as 1. The added one leaves 0
    // free to mean no neighbour.
    const uint16_t left[6] = {0, 0, 2, 0, 0, 0};
    const uint16_t right[6] = {1, 0, 0, 0, 0, 0};
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(mesh.polygons[0].neighbours[k], left[k]) << k;
        EXPECT_EQ(mesh.polygons[1].neighbours[k], right[k]) << k;
    }
}
