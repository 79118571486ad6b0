/*
 * Tests how an outline is cut down to a vertex budget, both by removing cheap vertices (mode 1)
 * and by farthest-point subdivision (modes 0 and 3 here). The search helpers come first, then
 * Reduce on squares and stars whose final counts can be worked out, and last a sweep over random
 * masks traced through OutlineBuilder. Reduce begins by restoring the working vertices from
 * m_SourceVertices, so the helpers fill both lists. The crossing check has its own double
 * precision arithmetic, which keeps it independent of the code it judges.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Math/Polygons/Outline.h"
#include "Runtime/Math/Polygons/OutlineBuilder.h"
#include "Runtime/Math/Polygons/OutlineReduction.h"

namespace
{
// An outline whose source (and working) vertices are `points`, with normals computed as the tracer
// leaves them.
Outline OutlineReductionTestsMake(std::initializer_list<Vector2f> points, int32_t sign = kOutlineSignOuter)
{
    Outline outline;
    for (const Vector2f& point : points)
    {
        OutlineVertex vertex;
        vertex.x = point.x;
        vertex.y = point.y;
        outline.m_Vertices.push_back(vertex);
    }
    // Runs after all positions are in place, because a vertex normal depends on the neighbouring
    // vertices.
    for (int32_t i = 0; i < outline.GetVertexCount(); ++i)
        outline.ComputeVertexNormal(i);
    outline.m_Sign = sign;
    outline.SetSizeAndUpdateBounds(64, 64);
    // Copied last so that the source vertices carry the normals too; Reduce starts from this copy.
    outline.m_SourceVertices = outline.m_Vertices;
    return outline;
}

// A star of `count` vertices around (20, 20) whose radius alternates between 10 and 5: the inner
// vertices are notches and the outer ones convex corners, so that every vertex can be removed.
Outline OutlineReductionTestsStar(int32_t count)
{
    Outline outline;
    for (int32_t i = 0; i < count; ++i)
    {
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
        // An odd count breaks the alternation at the seam: with seven vertices, positions 6 and 0
        // are both outer ones.
        const float radius = (i % 2 == 0) ? 10.0f : 5.0f;
        OutlineVertex vertex;
        vertex.x = 20.0f + radius * std::cos(angle);
        vertex.y = 20.0f + radius * std::sin(angle);
        outline.m_Vertices.push_back(vertex);
    }
    for (int32_t i = 0; i < count; ++i)
        outline.ComputeVertexNormal(i);
    // A hole is not clipped to its bounds, so the final vertex count comes from the reduction
    // alone.
    outline.m_Sign = kOutlineSignHole;
    outline.SetSizeAndUpdateBounds(64, 64);
    outline.m_SourceVertices = outline.m_Vertices;
    return outline;
}

// Exact comparison, in order and from the same start vertex. A NaN coordinate never equals itself,
// so lists that hold one do not match.
bool OutlineReductionTestsSamePositions(const OutlineVertexList& a, const OutlineVertexList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    }
    return true;
}

// Orientation in double precision, independent of the float segment test under test.
int OutlineReductionTestsOrientation(const OutlineVertex& a, const OutlineVertex& b, const OutlineVertex& c)
{
    // Positive when c lies to the left of a -> b with y up: (0, 0), (4, 0), (4, 4) gives 4 * 4 - 0
    // = 16, hence 1.
    const double value = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
    return value > 0.0 ? 1 : (value < 0.0 ? -1 : 0);
}

// A pair of non-adjacent edges whose interiors cross, or (-1, -1).
std::pair<int, int> OutlineReductionTestsFindCrossing(const OutlineVertexList& vertices)
{
    const int count = static_cast<int>(vertices.size());
    for (int i = 0; i < count; ++i)
    {
        // Starting at i + 2 skips the edge that shares a vertex with edge i. Edge 0 and the last
        // edge share vertex 0 across the wrap, which the check below skips. A triangle thus has no
        // pair to test.
        for (int j = i + 2; j < count; ++j)
        {
            if (i == 0 && j == count - 1)
                continue;
            const OutlineVertex& a = vertices[static_cast<size_t>(i)];
            const OutlineVertex& b = vertices[static_cast<size_t>((i + 1) % count)];
            const OutlineVertex& c = vertices[static_cast<size_t>(j)];
            const OutlineVertex& d = vertices[static_cast<size_t>((j + 1) % count)];
            // Each edge must have its ends strictly on opposite sides of the other. An end lying
            // on the other edge gives a product of 0, so touching and collinear overlap are not
            // reported.
            if (OutlineReductionTestsOrientation(a, b, c) * OutlineReductionTestsOrientation(a, b, d) < 0 &&
                OutlineReductionTestsOrientation(c, d, a) * OutlineReductionTestsOrientation(c, d, b) < 0)
                return {i, j};
        }
    }
    return {-1, -1};
}
} // namespace

// From vertex 0 of the square the opposite corner is at distance 2.83 against 2 for the others.
// Two coincident points are both at distance 0, where the later one wins; an empty outline gives
// -1.
TEST(OutlineReduction, TheFarthestVertexIsTheLastOfEquallyFarOnes)
{
    const Outline square = OutlineReductionTestsMake({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    EXPECT_EQ(square.FarthestVertexFrom(0), 2);
    EXPECT_EQ(square.FarthestVertexFrom(1), 3);
    const Outline pair = OutlineReductionTestsMake({{0, 0}, {0, 0}});
    EXPECT_EQ(pair.FarthestVertexFrom(0), 1);
    EXPECT_EQ(Outline().FarthestVertexFrom(0), -1);
}

TEST(OutlineReduction, SplitSearchWalksTheSpanAndTakesTheLastOfEqualDistances)
{
    const Outline outline = OutlineReductionTestsMake({{0, 0}, {1, 3}, {2, 0}, {3, 3}, {4, 0}, {2, -5}});
    OutlineSpan span;
    // Vertices 1 and 3 are both 3 away from the line y = 0, and the later one is taken. The length
    // counts steps from first to last, wrapping at the end: 4 to 0 among six vertices is 2.
    EXPECT_EQ(FindSplitVertex(span, outline.m_Vertices, 0, 4), 3);
    EXPECT_EQ(span.length, 4);
    // Wrapping from 4 back to 0 passes vertex 5.
    EXPECT_EQ(FindSplitVertex(span, outline.m_Vertices, 4, 0), 5);
    EXPECT_EQ(span.length, 2);
    // A collinear stretch keeps choosing its last vertex.
    const Outline line = OutlineReductionTestsMake({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 5}});
    // A distance of 0 is still accepted, so straight runs can be split further. With equal ends
    // nothing lies between them, which gives -1 and length 0.
    EXPECT_EQ(FindSplitVertex(span, line.m_Vertices, 0, 3), 2);
    EXPECT_EQ(FindSplitVertex(span, line.m_Vertices, 2, 2), -1);
    EXPECT_EQ(span.length, 0);
}

TEST(OutlineReduction, WithoutAFarthestVertexTheSubdivisionEndsAndKeepsTheSource)
{
    // Distances from non-finite coordinates are NaN and never beat the start value, so no vertex
    // is the farthest one.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInfinity = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        float value;
    } rows[] = {{"NaN", kNaN}, {"infinity", kInfinity}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Outline outline = OutlineReductionTestsMake({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}, {0, 3}});
        // Overwritten after the helper has run, so normals and bounds were computed from finite
        // points. Infinity ends up as NaN because infinity minus infinity is NaN, and comparisons
        // with NaN are false.
        for (OutlineVertex& vertex : outline.m_SourceVertices)
            vertex.x = vertex.y = row.value;
        outline.m_Vertices = outline.m_SourceVertices;
        EXPECT_EQ(outline.FarthestVertexFrom(0), -1);
        // Subdivision needs a second starting vertex. Finding none, it has to stop with the six
        // restored vertices rather than use -1 as an index.
        outline.Reduce(0, 0.5f);
        EXPECT_EQ(outline.GetVertexCount(), 6);
    }
}

TEST(OutlineReduction, FourVerticesAreOnlyRestoredButAnOuterOutlineIsStillClipped)
{
    Outline outline = OutlineReductionTestsMake({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    // Narrower than the square, which reaches x = 4. Set after the helper, which computes bounds
    // of its own.
    outline.m_Bounds = OutlineBounds{0, 0, 3, 4};
    // Emptied to show that Reduce refills the list from the source even when four vertices leave
    // nothing to reduce.
    outline.m_Vertices.clear();
    outline.Reduce(2, 0.5f);
    EXPECT_TRUE(OutlineReductionTestsSamePositions(outline.m_Vertices, outline.m_SourceVertices));

    // Mode 1 clips an outer outline, while mode 2 above left its vertices at x = 4.
    outline.Reduce(1, 0.5f);
    ASSERT_EQ(outline.GetVertexCount(), 4);
    for (const OutlineVertex& vertex : outline.m_Vertices)
        EXPECT_LE(vertex.x, 3.0f);

    // A hole is never clipped.
    outline.m_Sign = kOutlineSignHole;
    outline.Reduce(1, 0.5f);
    EXPECT_TRUE(OutlineReductionTestsSamePositions(outline.m_Vertices, outline.m_SourceVertices));
}

// Removal goes on until the count is below the budget, or four vertices are left: 20 * 0.5 is a
// budget of 10 and ends with 9, and 7 * 0.8 = 5.6 is cut to 5 and ends with 4. Subdivision stops
// at the budget itself, so the same half of twenty gives 10. Fractions outside 0 to 1 act as the
// nearer end.
TEST(OutlineReduction, TheBudgetFollowsTheFractionAndTheMode)
{
    struct Row
    {
        const char* name;
        int32_t vertices;
        int32_t mode;
        float reduction;
        int32_t expected;
    };
    const Row rows[] = {
        {"no reduction still removes one vertex", 12, 1, 0.0f, 11},
        {"negative fraction acts as none", 12, 1, -3.0f, 11},
        {"seven vertices to a budget of five end with four", 7, 1, 0.2f, 4},
        {"full reduction ends with four", 12, 1, 1.0f, 4},
        {"beyond full acts as full", 12, 1, 7.0f, 4},
        {"half of twenty", 20, 1, 0.5f, 9},
        {"subdivision without reduction keeps them all", 12, 0, 0.0f, 12},
        {"subdivision to four", 12, 0, 1.0f, 4},
        {"subdivision of half", 20, 3, 0.5f, 10},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Outline outline = OutlineReductionTestsStar(row.vertices);
        outline.Reduce(row.mode, row.reduction);
        EXPECT_EQ(outline.GetVertexCount(), row.expected);
        // Reduction must not touch the source, or a later call would have nothing to restart from.
        EXPECT_EQ(outline.m_SourceVertices.size(), static_cast<size_t>(row.vertices));
        EXPECT_TRUE(outline.m_WorkList.empty());
    }
}

TEST(OutlineReduction, SubdivisionKeepsSourceVerticesInSourceOrder)
{
    Outline outline = OutlineReductionTestsStar(16);
    outline.Reduce(0, 0.5f);
    // Moves forward only, so each kept vertex must be found after the one before it. Stepping past
    // a match also stops one source vertex from serving twice.
    size_t next = 0;
    for (const OutlineVertex& vertex : outline.m_Vertices)
    {
        while (next < outline.m_SourceVertices.size() &&
               (outline.m_SourceVertices[next].x != vertex.x || outline.m_SourceVertices[next].y != vertex.y))
            ++next;
        ASSERT_LT(next, outline.m_SourceVertices.size()) << "a vertex is not in source order";
        ++next;
    }
}

TEST(OutlineReduction, EachReductionRestartsFromTheSourceVertices)
{
    for (int32_t mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        Outline twice = OutlineReductionTestsStar(30);
        // The strong reduction discards most of the thirty vertices. A second run that started
        // from the remains could not get back to the roughly 27 that a fraction of 0.1 keeps.
        twice.Reduce(mode, 0.9f);
        twice.Reduce(mode, 0.1f);
        Outline once = OutlineReductionTestsStar(30);
        once.Reduce(mode, 0.1f);
        EXPECT_TRUE(OutlineReductionTestsSamePositions(twice.m_Vertices, once.m_Vertices));
    }
}

TEST(OutlineReduction, BudgetReductionsOfRandomMasksNeverCrossThemselves)
{
    // A fixed seed with plain remainders repeats the same masks on every platform; the standard
    // fixes this engine's output but not that of the library's distributions.
    std::mt19937 random(20261216);
    int outlinesChecked = 0;
    for (int mask = 0; mask < 60; ++mask)
    {
        const int width = 16 + static_cast<int>(random() % 17);
        const int height = 16 + static_cast<int>(random() % 17);
        // Four bytes per pixel, of which the fourth, alpha, is the one written below.
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height) * 4, 0);
        // A few overlapping discs and boxes make notches, thin necks and holes.
        const int shapes = 2 + static_cast<int>(random() % 5);
        for (int shape = 0; shape < shapes; ++shape)
        {
            const int cx = static_cast<int>(random() % static_cast<unsigned>(width));
            const int cy = static_cast<int>(random() % static_cast<unsigned>(height));
            const int r = 2 + static_cast<int>(random() % 7);
            const bool disc = random() % 2 == 0;
            // One shape in four on average erases, cutting bays and holes into the shapes drawn
            // before it.
            const uint8_t alpha = random() % 4 == 0 ? 0 : 255;
            for (int y = 0; y < height; ++y)
            {
                for (int x = 0; x < width; ++x)
                {
                    const int dx = x - cx;
                    const int dy = y - cy;
                    // Boxes are flatter than discs: r = 5 gives 11 by 5 pixels. Looping over the
                    // mask's own pixels cuts off shapes that reach past its border.
                    const bool inside = disc ? dx * dx + dy * dy <= r * r : std::abs(dx) <= r && std::abs(dy) <= r / 2;
                    if (inside)
                        pixels[static_cast<size_t>(y * width + x) * 4 + 3] = alpha;
                }
            }
        }
        for (float reduction : {-1.0f, 0.0f, 0.3f, 0.6f, 0.9f})
        {
            // Only the removal reduction promises a simple outline; farthest-point subdivision of a
            // concave outline can cut across itself.
            for (int32_t mode : {1})
            {
                OutlineBuilder builder;
                builder.Build(pixels.data(), width, height, 0, true, reduction, 1.0f, 0, mode);
                for (size_t i = 0; i < builder.GetOutlineCount(); ++i)
                {
                    const Outline& outline = builder.GetOutline(i);
                    const std::pair<int, int> crossing = OutlineReductionTestsFindCrossing(outline.m_Vertices);
                    EXPECT_EQ(crossing.first, -1) << "mask " << mask << " reduction " << reduction << " mode " << mode
                                                  << " outline " << i << " edges " << crossing.first << " and "
                                                  << crossing.second;
                    ++outlinesChecked;
                }
            }
        }
    }
    // Guards against an empty pass: if the builder returned no outlines, the checks in the loop
    // would never run and the test would still succeed.
    EXPECT_GT(outlinesChecked, 100);
}
