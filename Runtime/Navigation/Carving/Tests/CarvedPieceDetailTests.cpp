/*
 * Feeds hand-made detail triangles to the two batch callbacks, HeightSampler and DetailRebuilder,
 * through ProcessTriangles. The sampler keeps a running best across batches, so the order of
 * delivery can decide its answer. The rebuilder first takes the edge planes of a piece in Begin,
 * then clips the delivered triangles against them and collects welded positions and indices.
 * PieceDetailFixture gives both a surface with a step along its diagonal, which makes it visible
 * which triangle a height came from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Navigation/Carving/CarvedPieceDetail.h"

namespace
{
// One polygon's detail in an index filled by hand: the square (0,0)-(2,2) split along its diagonal
// into two triangles at different heights, y = x at the left triangle and 5 on the right one.
struct PieceDetailFixture
{
    DetailIndex index;
    DetailPolygonRecord record = {};

    PieceDetailFixture()
    {
        for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 2, 2), Vector3f(2, 5, 2),
                 Vector3f(2, 5, 0), Vector3f(0, 5, 0), Vector3f(0, 5, 2)})
            index.positions.push_back(p);
        // Clockwise from above: (0,0), (0,2), (2,2) at y = x, then (2,2), (2,0), (0,0) at y = 5.
        index.triangles.push_back(TileDetailTriangle{{0, 1, 2}, 0});
        // The two triangles have their own copies of the diagonal's ends, so a point on the
        // diagonal has two heights.
        index.triangles.push_back(TileDetailTriangle{{3, 4, 5}, 0});
        record.vertexBase = 0;
        record.vertexCount = 7;
        record.firstTriangle = 0;
        record.triangleCount = 2;
        index.records.push_back(record);
    }

    void Deliver(TriangleBatchCallback& callback, std::vector<int32_t> triangles)
    {
        // The callback gets the triangles in the order of the list, which the sampler's rows rely
        // on.
        callback.ProcessTriangles(index, record, triangles.data(), int(triangles.size()));
    }
};

dynamic_array<ClipPlane> PieceEdgePlanes(std::vector<Vector3f> outline)
{
    dynamic_array<ClipPlane> planes(kMemTempAlloc);
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const Vector3f& a = outline[i];
        const Vector3f& b = outline[(i + 1) % outline.size()];
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        // For an outline that runs clockwise seen from above this points outwards: the edge (0, 0)
        // to (0, 2) gives (-1, 0). Two equal neighbouring points would divide by zero.
        const float nx = -dz / length, nz = dx / length;
        planes.push_back(ClipPlane{nx, 0, nz, -(nx * a.x + nz * a.z)});
    }
    return planes;
}
} // namespace

TEST(HeightSampler, TheLastContainingTriangleWinsAndEdgesStandInUntilOneContainsThePoint)
{
    PieceDetailFixture fixture;
    struct Case
    {
        const char* name;
        Vector3f point;
        std::vector<int32_t> order;
        float height;
        bool inside;
    };
    // The points' y of -9 is far from both triangles, so the choice is made in x and z alone. In
    // the last row both triangles are nearest at (2, 2), with heights 2 and 5; the tie leaves the
    // first one delivered, hence 2.
    const Case cases[] = {
        {"on the shared diagonal, the right triangle last", Vector3f(1, -9, 1), {0, 1}, 5.0f, true},
        {"on the shared diagonal, the left triangle last", Vector3f(1, -9, 1), {1, 0}, 1.0f, true},
        {"outside, the nearest edge point of the left triangle", Vector3f(-0.5f, -9, 1), {0}, 0.0f, false},
        {"beyond the top corner, the nearest edge point", Vector3f(3, -9, 2.5f), {0, 1}, 2.0f, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        HeightSampler sampler(row.point);
        fixture.Deliver(sampler, row.order);
        EXPECT_NEAR(sampler.height, row.height, 1e-5f);
        // A best distance of exactly 0 marks a containing triangle, and so tells a true height
        // from one taken at an edge.
        EXPECT_EQ(sampler.bestDistance == 0.0f, row.inside);
    }
    // A fall-back from an edge is replaced when a later batch holds a containing triangle.
    HeightSampler sampler(Vector3f(1.5f, -9, 0.5f));
    // The point has x above z, so it lies within the right triangle; the left one can offer just
    // its edge point (1, 1).
    fixture.Deliver(sampler, {0});
    EXPECT_GT(sampler.bestDistance, 0.0f);
    fixture.Deliver(sampler, {1});
    EXPECT_EQ(sampler.bestDistance, 0.0f);
    EXPECT_EQ(sampler.height, 5.0f);
    HeightSampler untouched(Vector3f(1, 7, 1));
    EXPECT_EQ(untouched.height, 7.0f) << "with no triangle the point keeps its own height";
}

TEST(DetailRebuilder, SourceTrianglesAreClippedToThePieceAndWelded)
{
    PieceDetailFixture fixture;
    // One rebuilder serves all the rows, so Begin has to drop what the previous piece left behind.
    DetailRebuilder rebuilder;
    struct Case
    {
        const char* name;
        std::vector<Vector3f> piece;
        size_t triangles;
    };
    // The sliver is 0.00001 wide and 2 long, so what it keeps of the triangles totals at most
    // 0.00002 of area and is thrown away.
    const Case cases[] = {
        {"a piece holding the whole square", {Vector3f(-1, 0, -1), Vector3f(-1, 0, 3), Vector3f(3, 0, 3), Vector3f(3, 0, -1)}, 2},
        {"a piece beside the square", {Vector3f(5, 0, 5), Vector3f(5, 0, 6), Vector3f(6, 0, 6), Vector3f(6, 0, 5)}, 0},
        {"a sliver thinner than the area threshold", {Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0, 2), Vector3f(0.50001f, 0, 2),
            Vector3f(0.50001f, 0, 0)}, 0},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        const dynamic_array<ClipPlane> planes = PieceEdgePlanes(row.piece);
        rebuilder.Begin(planes.data(), int(planes.size()), 1e-3f);
        fixture.Deliver(rebuilder, {0, 1});
        EXPECT_EQ(rebuilder.triangleIndices.size(), 3 * row.triangles);
        EXPECT_FALSE(rebuilder.overCapacity);
    }
    // The whole square: both triangles re-emitted; welding is three-dimensional, so the diagonal's
    // ends, held at different heights by the two triangles, stay apart: six positions.
    const dynamic_array<ClipPlane> planes = PieceEdgePlanes(cases[0].piece);
    rebuilder.Begin(planes.data(), int(planes.size()), 1e-3f);
    fixture.Deliver(rebuilder, {0, 1});
    ASSERT_EQ(rebuilder.triangleIndices.size(), 6u);
    EXPECT_EQ(rebuilder.positions.size(), 6u);
}

TEST(DetailRebuilder, TrianglesSharingAnEdgeInsideThePieceShareItsIndices)
{
    // A flat square of two triangles sharing the diagonal (0,0)-(2,2).
    DetailIndex index;
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 0, 2), Vector3f(2, 0, 0)})
        index.positions.push_back(p);
    index.triangles.push_back(TileDetailTriangle{{0, 1, 2}, 0});
    index.triangles.push_back(TileDetailTriangle{{2, 3, 0}, 0});
    DetailPolygonRecord record = {0, 4, 0, 2, 0, 0};
    index.records.push_back(record);
    // Cutting at x = 0.5 leaves a triangle of one source triangle and a quad of the other, which
    // meet along the diagonal from (0.5, 0.5) to (2, 2). Both parts must come out, which takes at
    // least six indices.
    const dynamic_array<ClipPlane> planes = PieceEdgePlanes({Vector3f(0.5f, 0, -1), Vector3f(0.5f, 0, 3), Vector3f(3, 0, 3),
        Vector3f(3, 0, -1)});
    DetailRebuilder rebuilder;
    rebuilder.Begin(planes.data(), int(planes.size()), 1e-3f);
    const int32_t both[2] = {0, 1};
    rebuilder.ProcessTriangles(index, record, both, 2);
    ASSERT_GE(rebuilder.triangleIndices.size(), 6u);
    // Every position is distinct beyond the tolerance and the diagonal's end (2,0,2) appears once.
    int corner = 0;
    for (const Vector3f& p : rebuilder.positions)
        corner += p == Vector3f(2, 0, 2) ? 1 : 0;
    EXPECT_EQ(corner, 1);
    for (size_t i = 0; i < rebuilder.positions.size(); ++i)
    {
        // The bound 1e-6 is the square of the 1e-3 weld tolerance.
        for (size_t j = i + 1; j < rebuilder.positions.size(); ++j)
            EXPECT_GE(SqrMagnitude(rebuilder.positions[i] - rebuilder.positions[j]), 1e-6f);
    }
    for (const uint16_t v : rebuilder.triangleIndices)
        EXPECT_LT(v, rebuilder.positions.size());
}
