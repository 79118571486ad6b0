/*
 * Checks the path from outlines to an indexed triangle mesh: the segment distance helpers, the
 * removal of collinear vertices, and the builder calls that copy, triangulate and bound its
 * outlines. Most builder tests put hand-made outlines straight into the builder's list, while one
 * runs Build on a drawn image first. Meshes are judged by vertex count, index count and total area
 * instead of a fixed triangle list, so the triangulator may choose its own diagonals. Several
 * tests start the outputs with marker values, which show whether Triangulate left, cleared or
 * replaced them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Polygons/OutlineBuilder.h"
#include "Runtime/Math/Polygons/OutlineTriangulation.h"
#include "Runtime/Math/Polygons/Tests/OutlineTestImages.h"
#include "Runtime/Math/Rect.h"

namespace
{
    // Sets only x and y; the normals keep whatever a new OutlineVertex holds.
    OutlineVertexList MakeOutlineVertices(std::initializer_list<Vector2f> points)
    {
        OutlineVertexList vertices;
        for (const Vector2f& p : points)
        {
            OutlineVertex v;
            v.x = p.x;
            v.y = p.y;
            vertices.push_back(v);
        }
        return vertices;
    }

    // Bypasses Build and appends a finished outline. The source vertices are a second copy of the
    // same points, so a test can tell when only m_Vertices was simplified. The sign is the
    // caller's word and is not derived from the winding of the points.
    void AddOutline(OutlineBuilder& builder, std::initializer_list<Vector2f> points, int32_t sign = kOutlineSignOuter)
    {
        Outline outline;
        outline.m_Vertices = MakeOutlineVertices(points);
        outline.m_SourceVertices = outline.m_Vertices;
        outline.m_Sign = sign;
        outline.SetSizeAndUpdateBounds(64, 64);
        builder.GetOutlines().push_back(outline);
    }

    // Adds up unsigned triangle areas, so the winding of a triangle does not matter. Overlapping
    // triangles count twice and gaps count as nothing, so either one moves the sum away from the
    // outline's true area.
    float MeshArea(const dynamic_array<Vector2f>& vertices, const dynamic_array<uint16_t>& indices)
    {
        float area = 0.0f;
        // Written as i + 2 < size because size() - 2 would wrap round for an empty unsigned size.
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
        {
            const Vector2f a = vertices[indices[i]];
            area += std::fabs(Cross(vertices[indices[i + 1]] - a, vertices[indices[i + 2]] - a)) * 0.5f;
        }
        return area;
    }
}

// The rows cover the three places the nearest point can lie, plus a segment of no length. Past b,
// (7, 4) is 3 across and 4 up from the end (4, 0), so the distance is 5, where the distance to the
// endless line would be 4.
TEST(PointSegmentDistance2D, MeasuresToTheNearestPointOfTheSegment)
{
    struct Row
    {
        Vector2f p, a, b;
        float distance;
    };
    const Row rows[] = {
        { Vector2f(2, 3), Vector2f(0, 0), Vector2f(4, 0), 3.0f },   // above the middle
        { Vector2f(-3, 4), Vector2f(0, 0), Vector2f(4, 0), 5.0f },  // before a
        { Vector2f(7, 4), Vector2f(0, 0), Vector2f(4, 0), 5.0f },   // past b
        { Vector2f(1, 1), Vector2f(2, 2), Vector2f(2, 2), std::sqrt(2.0f) },  // degenerate segment
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.p.x << "," << row.p.y);
        EXPECT_FLOAT_EQ(PointSegmentDistance2D(row.p, row.a, row.b), row.distance);
    }
    // The two heights bracket the tolerance: 0.0001 off the segment still counts as on it, 0.0002
    // does not.
    EXPECT_TRUE(IsPointOnSegment2D(Vector2f(2, 1e-4f), Vector2f(0, 0), Vector2f(4, 0)));
    EXPECT_FALSE(IsPointOnSegment2D(Vector2f(2, 2e-4f), Vector2f(0, 0), Vector2f(4, 0)));
}

// The list is treated as a closed loop, so the first and last vertices are tested against
// neighbours across the wrap. In the closing line row (2, 0) lies between the last vertex (0, 0)
// and (4, 0), so it goes and the result starts at (4, 0).
TEST(RemoveCollinearVertices, KeepsOnlyTheCorners)
{
    struct Row
    {
        const char* name;
        OutlineVertexList input;
        OutlineVertexList expected;
    };
    const Row rows[] = {
        { "square with side midpoints",
            MakeOutlineVertices({ { 0, 0 }, { 2, 0 }, { 4, 0 }, { 4, 2 }, { 4, 4 }, { 2, 4 }, { 0, 4 }, { 0, 2 } }),
            MakeOutlineVertices({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } }) },
        { "three collinear points leave two", MakeOutlineVertices({ { 0, 0 }, { 1, 0 }, { 2, 0 } }),
            MakeOutlineVertices({ { 0, 0 }, { 2, 0 } }) },
        { "first vertex on the closing line", MakeOutlineVertices({ { 2, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } }),
            MakeOutlineVertices({ { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } }) },
        { "last vertex on the closing line", MakeOutlineVertices({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 2 } }),
            MakeOutlineVertices({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } }) },
        { "a run of several collinear points", MakeOutlineVertices({ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 4, 4 } }),
            MakeOutlineVertices({ { 0, 0 }, { 4, 0 }, { 4, 4 } }) },
        { "triangle unchanged", MakeOutlineVertices({ { 0, 0 }, { 4, 0 }, { 0, 4 } }), MakeOutlineVertices({ { 0, 0 }, { 4, 0 }, { 0, 4 } }) },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // RemoveCollinearVertices edits its argument in place and the rows are const, so it gets a
        // copy.
        OutlineVertexList vertices = row.input;
        RemoveCollinearVertices(vertices);
        ASSERT_EQ(vertices.size(), row.expected.size());
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            // Exact comparison works because surviving vertices keep their coordinates and order;
            // nothing is recomputed.
            EXPECT_EQ(vertices[i].x, row.expected[i].x) << i;
            EXPECT_EQ(vertices[i].y, row.expected[i].y) << i;
        }
    }
}

// Here (2, 0) is the one collinear vertex, so five vertices become four in the copy's m_Vertices.
// The source vertices stay at five, and the sign, area and size come across unchanged.
TEST(OutlineBuilderSimplifiedOutline, CopiesTheOutlineWithoutCollinearVerticesAndLeavesTheBuilder)
{
    OutlineBuilder builder;
    AddOutline(builder, { { 0, 0 }, { 2, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } }, kOutlineSignHole);
    builder.GetOutline(0).m_Area = 16.0f;
    const Outline copy = builder.GetSimplifiedOutline(0);
    EXPECT_EQ(copy.m_Vertices.size(), 4u);
    EXPECT_EQ(copy.m_SourceVertices.size(), 5u);
    EXPECT_EQ(copy.m_Sign, kOutlineSignHole);
    EXPECT_EQ(copy.m_Area, 16.0f);
    EXPECT_EQ(copy.m_Width, 64);
    EXPECT_EQ(builder.GetOutline(0).m_Vertices.size(), 5u);
}

// With nothing to mesh the call returns before touching its outputs. That differs from a failed
// mesh, which empties them.
TEST(OutlineBuilderTriangulate, BuilderWithoutOutlinesLeavesTheOutputsAlone)
{
    OutlineBuilder builder;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    vertices.push_back(Vector2f(9, 9));
    indices.push_back(7);
    builder.Triangulate(vertices, indices, false);
    ASSERT_EQ(vertices.size(), 1u);
    EXPECT_EQ(vertices[0], Vector2f(9, 9));
    ASSERT_EQ(indices.size(), 1u);
    EXPECT_EQ(indices[0], 7);
}

// Corners that coincide must become one vertex. Two triangles with a common edge have six corners
// between them but yield four vertices. The hole row has 8 corners and one hole, which takes 8 + 2
// - 2 = 8 triangles, or 24 indices.
TEST(OutlineBuilderTriangulate, MeshesShareTheirCorners)
{
    struct Row
    {
        const char* name;
        std::initializer_list<Vector2f> outer;
        std::initializer_list<Vector2f> second;  // empty when there is none
        size_t vertexCount;
        size_t indexCount;
        float area;
    };
    const Row rows[] = {
        { "square", { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } }, {}, 4, 6, 16.0f },
        { "square with midpoints", { { 0, 0 }, { 2, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } }, {}, 4, 6, 16.0f },
        { "square with an opposite hole", { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } }, { { 1, 1 }, { 1, 3 }, { 3, 3 }, { 3, 1 } }, 8, 24, 12.0f },
        { "two triangles sharing an edge", { { 0, 0 }, { 4, 0 }, { 0, 4 } }, { { 4, 0 }, { 4, 4 }, { 0, 4 } }, 4, 6, 16.0f },
        { "shared corners a few millionths apart", { { 0, 0 }, { 4, 0 }, { 0, 4 } }, { { 4.000004f, 0 }, { 4, 4 }, { 0, 4.000004f } }, 4, 6, 16.0f },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        OutlineBuilder builder;
        // Both outlines get the default outer sign, even the hole. The hole is still cut out, 16 -
        // 4 = 12, because its points run the opposite way round.
        AddOutline(builder, row.outer);
        if (row.second.size() != 0)
            AddOutline(builder, row.second);
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        // A leftover vertex from an earlier use must be gone afterwards; if Triangulate appended,
        // each vertex count would be one too high.
        vertices.push_back(Vector2f(9, 9));
        builder.Triangulate(vertices, indices, false);
        EXPECT_EQ(vertices.size(), row.vertexCount);
        EXPECT_EQ(indices.size(), row.indexCount);
        for (uint16_t index : indices)
            EXPECT_LT(index, vertices.size());
        EXPECT_NEAR(MeshArea(vertices, indices), row.area, 1e-4f);
    }
}

// The whole pipeline on a traced mask: an opaque square around a transparent square traces to an
// outer outline and a hole running the other way, which the fill must cut out.
TEST(OutlineBuilderTriangulate, TracedSquareWithAHoleMeshesAroundTheHole)
{
    struct Row
    {
        const char* name;
        int32_t side, holeAt, holeSide;
        bool keepHoles;
        float offset;
        size_t vertexCount;
        size_t indexCount;
        float area;
    };
    const Row rows[] = {
        // Hole pixels 4 ... 7 leave the interior corners 5 ... 7: a 2 x 2 hole.
        { "12 x 12 with a 4 x 4 hole", 12, 4, 4, true, 0.0f, 8, 24, 144.0f - 4.0f },
        // The offset moves the hole's edges into the hole: corners 5 ... 9 become 6 ... 8.
        { "16 x 16 with a 6 x 6 hole, offset", 16, 4, 6, true, 1.0f, 8, 24, 256.0f - 4.0f },
        { "holes dropped", 12, 4, 4, false, 0.0f, 4, 6, 144.0f },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const OutlineTestImage image = MakeOutlineTestImageWithHole(row.side, row.side, row.holeAt, row.holeAt, row.holeSide);
        OutlineBuilder builder;
        builder.Build(image.Data(), image.width, image.height, 0, row.keepHoles, 0.0f, row.offset, 0, 1);
        // The outer boundary and the hole are separate outlines. With keepHoles off only the outer
        // one remains, and the mesh then fills the full 144.
        ASSERT_EQ(builder.GetOutlineCount(), row.keepHoles ? 2u : 1u);
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        // Snapping makes the offset row come out whole. A corner moved by 1 along its diagonal
        // normal shifts about 0.71 on each axis, so 5 goes to 5.71 and snaps to 6, and 9 goes to
        // 8.29 and snaps to 8.
        builder.Triangulate(vertices, indices, true);
        EXPECT_EQ(vertices.size(), row.vertexCount);
        EXPECT_EQ(indices.size(), row.indexCount);
        // Fatal on purpose: MeshArea and the loop below use these indices to read the vertices.
        for (uint16_t index : indices)
            ASSERT_LT(index, vertices.size());
        EXPECT_FLOAT_EQ(MeshArea(vertices, indices), row.area);
        // No triangle covers the hole's centre.
        const float centre = static_cast<float>(row.holeAt) + 0.5f * static_cast<float>(row.holeSide);
        for (size_t i = 0; row.keepHoles && i + 2 < indices.size(); i += 3)
        {
            const Vector2f a = vertices[indices[i]], b = vertices[indices[i + 1]], c = vertices[indices[i + 2]];
            const Vector2f p(centre, centre);
            // The point is inside when it lies on the same side of all three edges. Both sign
            // patterns are accepted since the triangle may wind either way, and a point exactly on
            // an edge gives a zero and does not count.
            const float d0 = Cross(b - a, p - a), d1 = Cross(c - b, p - b), d2 = Cross(a - c, p - c);
            const bool inside = (d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0);
            EXPECT_FALSE(inside) << "triangle " << i / 3;
        }
    }
}

// One NaN coordinate spoils the whole mesh: the valid square is not meshed alone, and the old
// contents of both outputs are cleared.
TEST(OutlineBuilderTriangulate, NonFiniteOutlineGivesEmptyOutputs)
{
    OutlineBuilder builder;
    AddOutline(builder, { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } });
    AddOutline(builder, { { 1, 1 }, { std::numeric_limits<float>::quiet_NaN(), 3 }, { 3, 3 } });
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    vertices.push_back(Vector2f(9, 9));
    indices.push_back(7);
    builder.Triangulate(vertices, indices, false);
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(indices.empty());
}

// Each coordinate goes to its nearest integer, with 3.5 going up to 4: (4.2, 3.5) becomes (4, 4)
// and (-0.2, 4.3) becomes (0, 4).
TEST(OutlineBuilderTriangulate, SnapRoundsVerticesToIntegers)
{
    OutlineBuilder builder;
    AddOutline(builder, { { 0.4f, -0.3f }, { 4.6f, 0.2f }, { 4.2f, 3.5f }, { -0.2f, 4.3f } });
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    builder.Triangulate(vertices, indices, true);
    ASSERT_EQ(vertices.size(), 4u);
    for (const Vector2f& v : vertices)
    {
        EXPECT_EQ(v.x, std::floor(v.x));
        EXPECT_EQ(v.y, std::floor(v.y));
    }
    const Vector2f expected[] = { Vector2f(0, 0), Vector2f(5, 0), Vector2f(4, 4), Vector2f(0, 4) };
    // The order of the mesh's vertices is not part of the contract, so each expected corner is
    // searched for.
    for (const Vector2f& e : expected)
    {
        bool found = false;
        for (const Vector2f& v : vertices)
            found = found || v == e;
        EXPECT_TRUE(found) << e.x << "," << e.y;
    }
}

TEST(OutlineBuilderTriangulate, MeshBeyondSixteenBitIndicesIsRefusedAndReported)
{
    // A comb: a zigzag top of teeth + 1 points over a flat bottom, so no vertex is collinear with its
    // neighbours and every one reaches the mesh.
    auto makeComb = [](OutlineBuilder& builder, int teeth) {
        Outline outline;
        for (int i = 0; i <= teeth; ++i)
        {
            OutlineVertex v;
            v.x = static_cast<float>(teeth - i);
            // Heights alternate between 1 and 2, which puts a bend at every point of the top.
            v.y = static_cast<float>(1 + (i % 2));
            outline.m_Vertices.push_back(v);
        }
        OutlineVertex corner;
        // Pushed before x is set, so the first bottom corner is the default position (0, 0); the
        // second one is (teeth, 0).
        outline.m_Vertices.push_back(corner);
        corner.x = static_cast<float>(teeth);
        outline.m_Vertices.push_back(corner);
        // The zigzag runs right to left over the top, so the whole outline is counter-clockwise.
        builder.GetOutlines().clear();
        builder.GetOutlines().push_back(outline);
    };
    OutlineBuilder builder;
    // 65536 teeth give 65537 top points, and the two bottom corners bring the total to the 65539
    // named in the message.
    makeComb(builder, 65536);
    // Has to exist before Triangulate runs, since it must see the message being logged.
    LogCapture capture;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    builder.Triangulate(vertices, indices, false);
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(indices.empty());
    EXPECT_TRUE(capture.Contains("the outline mesh needs 65539 vertices, more than 16-bit indices can address"));

    // At the limit the mesh is still made and its highest index is 65534.
    makeComb(builder, 65532);
    // The same vectors that the refused call emptied are filled again: 65532 teeth make 65533 + 2
    // = 65535 vertices.
    builder.Triangulate(vertices, indices, false);
    EXPECT_EQ(vertices.size(), 65535u);
    uint16_t highest = 0;
    for (uint16_t index : indices)
        highest = std::max(highest, index);
    EXPECT_EQ(highest, 65534);
}

// m_Bounds holds minimum and maximum edges, while Rectf takes a position and a size. The union of
// the two bounds runs from (1, 0) to (9, 5), which gives width 8 and height 5. Without outlines
// the call returns false and leaves the rectangle as it was.
TEST(OutlineBuilderBounds, SpansEveryOutline)
{
    OutlineBuilder builder;
    Rectf rect(7, 7, 7, 7);
    EXPECT_FALSE(builder.GetBounds(rect));
    EXPECT_EQ(rect, Rectf(7, 7, 7, 7));

    builder.GetOutlines().resize(2);
    builder.GetOutline(0).m_Bounds = { 1, 1, 5, 5 };
    builder.GetOutline(1).m_Bounds = { 3, 0, 9, 4 };
    ASSERT_TRUE(builder.GetBounds(rect));
    EXPECT_EQ(rect, Rectf(1, 0, 8, 5));
}
