/*
 * Cuts rectangular footprints out of a unit quad and checks the area, shape and place of the
 * convex pieces left over, then tests the merging of pieces by itself. The path runs through
 * ClipTagged, SubtractInside and MergePieces: clipping gives the part inside the footprint with a
 * tag per edge, subtraction turns the outline and those tags into pieces of the remainder, and
 * merging joins pieces where the result stays convex. Outlines run clockwise seen from above.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "Runtime/Navigation/Carving/FootprintSubtraction.h"

namespace
{
CarvePiece SubtractionTestPiece(std::initializer_list<Vector3f> points)
{
    CarvePiece piece = {};
    for (const Vector3f& p : points)
        piece.points[piece.count++] = p;
    return piece;
}

// Cross product in x-z of the steps p to c and p to q, negative at a convex corner c of a
// clockwise outline. For (0,0), (0,1), (1,1) it is 0 * 1 - 1 * 1 = -1; for three points in a line
// it is 0.
float SubtractionCross(const Vector3f& p, const Vector3f& c, const Vector3f& q)
{
    return (c.x - p.x) * (q.z - p.z) - (c.z - p.z) * (q.x - p.x);
}

// Twice the area, positive for the clockwise outlines carving uses.
float SubtractionArea(const CarvePiece& piece)
{
    // Sums a fan of triangles from point 0, with the sign flipped so that clockwise pieces count
    // positive. The unit square gives 1 + 1, which the final halving turns into an area of 1.
    float s = 0.0f;
    for (int k = 2; k < piece.count; ++k)
        s -= SubtractionCross(piece.points[0], piece.points[k - 1], piece.points[k]);
    return 0.5f * s;
}

// The planes of the footprint [x0, x1] x [z0, z1], outward.
dynamic_array<ClipPlane> SubtractionTestFootprint(float x0, float x1, float z0, float z1)
{
    dynamic_array<ClipPlane> planes(kMemTempAlloc);
    // Normals point away from the rectangle, so a point inside has a negative distance to all four
    // planes: with x0 = 0.5, x = 0.7 gives -0.7 + 0.5 = -0.2 here. The sides come in clockwise
    // order.
    planes.push_back(ClipPlane{-1, 0, 0, x0});
    planes.push_back(ClipPlane{0, 0, 1, -z1});
    planes.push_back(ClipPlane{1, 0, 0, -x1});
    planes.push_back(ClipPlane{0, 0, -1, z0});
    return planes;
}

// The unit quad minus the footprint, merged.
dynamic_array<CarvePiece> SubtractFromUnitQuad(const dynamic_array<ClipPlane>& planes)
{
    const Vector3f outline[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
    dynamic_array<Vector3f> inside(kMemTempAlloc), scratch(kMemTempAlloc);
    for (const Vector3f& p : outline)
        inside.push_back(p);
    int8_t tags[kClipTaggedMaxTags] = {};
    const float tolerance = 1e-3f;
    EXPECT_TRUE(ClipTagged(inside, planes.data(), int(planes.size()), scratch, tags, tolerance));
    dynamic_array<CarvePiece> pieces(kMemTempAlloc);
    // The plane array must be the one used for the clip, because tags refer to planes by their
    // index in it.
    SubtractInside(outline, 4, inside.data(), tags, int(inside.size()), planes.data(), tolerance, pieces);
    MergePieces(pieces);
    return pieces;
}
} // namespace

TEST(FootprintSubtraction, RemaindersCoverTheQuadOutsideTheFootprintWithConvexPieces)
{
    struct Case
    {
        const char* name;
        float x0, x1, z0, z1;
        float remainingArea;
    };
    // The remaining area is 1 minus the overlap with the quad: 0.5 * 0.5 for the corner, 0.3 * 0.3
    // for the inner rectangle, and 0.5 * 0.5 for the last one, whose part beyond z = 1 does not
    // count.
    const Case cases[] = {
        {"the footprint covers the quad", -1, 2, -1, 2, 0.0f},
        {"the footprint covers one corner", 0.5f, 2, 0.5f, 2, 0.75f},
        {"the footprint lies strictly inside", 0.3f, 0.6f, 0.4f, 0.7f, 1.0f - 0.09f},
        {"the footprint crosses one side", 0.25f, 0.75f, 0.5f, 3, 1.0f - 0.25f},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        const dynamic_array<CarvePiece> pieces = SubtractFromUnitQuad(SubtractionTestFootprint(row.x0, row.x1, row.z0, row.z1));
        float area = 0.0f;
        for (const CarvePiece& piece : pieces)
        {
            ASSERT_GE(piece.count, 3);
            ASSERT_LE(piece.count, 6);
            area += SubtractionArea(piece);
            Vector3f mean(0, 0, 0);
            for (int c = 0; c < piece.count; ++c)
            {
                // Adding piece.count before the modulo keeps the index of the previous corner from
                // going negative at c = 0.
                const float turn = SubtractionCross(piece.points[(c + piece.count - 1) % piece.count], piece.points[c],
                    piece.points[(c + 1) % piece.count]);
                // Pieces with more than three corners have to turn by a clear margin, so a nearly
                // straight joint fails; a triangle may be thin and needs just the right sign.
                EXPECT_LT(turn, piece.count > 3 ? -0.01f : 0.0f) << "corner " << c;
                mean = mean + piece.points[c] / float(piece.count);
            }
            // The mean of the corners lies inside a convex piece, so a mean within the rectangle
            // exposes a piece that reaches into the footprint. The area sum alone would not reveal
            // a misplaced piece of the right size.
            const bool meanInFootprint = mean.x > row.x0 && mean.x < row.x1 && mean.z > row.z0 && mean.z < row.z1;
            EXPECT_FALSE(meanInFootprint) << "no piece lies inside the footprint";
        }
        EXPECT_NEAR(area, row.remainingArea, 1e-5f);
        if (row.remainingArea == 0.0f)
        {
            EXPECT_TRUE(pieces.empty());
        }
    }
}

TEST(FootprintSubtraction, MergingNeedsAnExactSharedEdgeAndStrictlyConvexJoints)
{
    const Vector3f a(0, 0, 0), b(0, 0, 1), c(1, 0, 0);
    // This outline runs from b to c, so a neighbour shares that edge when it runs from c to b.
    const CarvePiece left = SubtractionTestPiece({a, b, c});
    struct Case
    {
        const char* name;
        CarvePiece right;
        bool merges;
    };
    // The next float above 1: a shared edge is found by exact comparison, so even this difference
    // prevents a merge.
    const float justPastOne = std::nextafter(1.0f, 2.0f);
    // In the collinear row a, b and (0,0,2) would all lie on x = 0, which makes the turn at b
    // zero.
    const Case cases[] = {
        {"the other half of the square", SubtractionTestPiece({c, b, Vector3f(1, 0, 1)}), true},
        {"a joint that would be collinear", SubtractionTestPiece({c, b, Vector3f(0, 0, 2)}), false},
        {"a shared edge differing in the last bit", SubtractionTestPiece({Vector3f(justPastOne, 0, 0), b, Vector3f(1, 0, 1)}),
            false},
        {"no shared edge", SubtractionTestPiece({Vector3f(5, 0, 5), Vector3f(5, 0, 6), Vector3f(6, 0, 5)}), false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        CarvePiece merged = {};
        ASSERT_EQ(TryMergePolygons(left, row.right, merged), row.merges);
        if (row.merges)
        {
            // 3 + 3 vertices, less the two that the shared edge would count twice.
            ASSERT_EQ(merged.count, 4);
            EXPECT_EQ(merged.points[0], c) << "a from after the shared start, then b from the shared start";
            EXPECT_EQ(merged.points[1], a);
            EXPECT_EQ(merged.points[2], b);
            EXPECT_EQ(merged.points[3], Vector3f(1, 0, 1));
        }
    }
    // The triangle below shares the hexagon's edge from (3,1) to (2,0); joining them would give 6
    // + 3 - 2 = 7 vertices.
    const CarvePiece hexagon = SubtractionTestPiece({Vector3f(0, 0, 0), Vector3f(-1, 0, 1), Vector3f(0, 0, 2),
        Vector3f(2, 0, 2), Vector3f(3, 0, 1), Vector3f(2, 0, 0)});
    CarvePiece merged;
    EXPECT_FALSE(TryMergePolygons(hexagon, SubtractionTestPiece({Vector3f(2, 0, 0), Vector3f(3, 0, 1), Vector3f(3, 0, 0)}), merged))
        << "more than six vertices";
}

TEST(FootprintSubtraction, MergingOnePieceLeavesItUnchanged)
{
    dynamic_array<CarvePiece> pieces(kMemTempAlloc);
    pieces.push_back(SubtractionTestPiece({Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)}));
    MergePieces(pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].count, 3);
    EXPECT_EQ(pieces[0].points[2], Vector3f(1, 0, 0));
}
