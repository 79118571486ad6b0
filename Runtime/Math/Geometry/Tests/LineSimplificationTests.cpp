/*
 * Checks which point indices ComputePointsToKeep2D and ComputePointsToKeep3D keep when a polyline
 * is thinned to a tolerance. Two helpers hand a std::vector of points to those calls and copy the
 * resulting dynamic_array back, so that a whole result compares in one EXPECT_EQ. The cases cover
 * the split at the farthest point, a path that closes on its start, and the different meaning of a
 * negative tolerance in the two forms.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Math/Geometry/LineSimplification.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// The seeded 99 is past the end of the inputs used here, so it would spoil the comparison if the
// call appended to the array instead of replacing its contents.
std::vector<int32_t> KeptIndices3D(const std::vector<Vector3f>& points, float tolerance)
{
    dynamic_array<int32_t> indices;
    indices.push_back(99); // the call starts from an empty result
    ComputePointsToKeep3D(points.data(), static_cast<int>(points.size()), tolerance, indices);
    return std::vector<int32_t>(indices.begin(), indices.end());
}

std::vector<int32_t> KeptIndices2D(const std::vector<Vector2f>& points, float tolerance)
{
    dynamic_array<int32_t> indices;
    ComputePointsToKeep2D(points.data(), static_cast<int>(points.size()), tolerance, indices);
    return std::vector<int32_t>(indices.begin(), indices.end());
}
} // namespace

TEST(LineSimplification, KeepsTheEndsAndEveryCornerBeyondTheTolerance)
{
    struct Row
    {
        const char* name;
        std::vector<Vector2f> points;
        float tolerance;
        std::vector<int32_t> kept;
    };
    // After a split, distances are taken again from the shorter lines. With (2, 3) kept, (1, 0)
    // lies 3 / sqrt(13), about 0.83, from the line (0, 0)-(2, 3) and stays at tolerance 0.5, while
    // (1, 1) lies about 0.28 from it and goes. In the first negative-tolerance row (2, 0) is on
    // the line between the ends, but once (1, 0.001) is kept it is about 0.0005 off the line from
    // there to (3, 0), so it stays too.
    const Row rows[] = {
        {"no points", {}, 0.1f, {}},
        {"one point", {Vector2f(1, 1)}, 0.1f, {}},
        {"two points", {Vector2f(0, 0), Vector2f(1, 0)}, 0.1f, {0, 1}},
        {"a straight run drops its middle", {Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0), Vector2f(3, 0)}, 0.1f, {0, 3}},
        {"a bump above the tolerance stays", {Vector2f(0, 0), Vector2f(1, 0.5f), Vector2f(2, 0)}, 0.1f, {0, 1, 2}},
        {"a bump within the tolerance goes", {Vector2f(0, 0), Vector2f(1, 0.05f), Vector2f(2, 0)}, 0.1f, {0, 2}},
        {"the farthest point splits, the rest are judged against the halves",
            {Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 3), Vector2f(3, 0), Vector2f(4, 0)}, 0.5f, {0, 1, 2, 3, 4}},
        {"a point near the half it falls in goes", {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 3), Vector2f(4, 0)}, 0.5f, {0, 2, 3}},
        {"equal maxima keep the first", {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 1), Vector2f(3, 0)}, 1.5f, {0, 3}},
        // The points between the moved end and the last one are never judged.
        {"a loop back to the start ends its first segment before the closing points",
            {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 0)}, 0.1f, {0, 1, 3}},
        {"a negative tolerance keeps every point off the line",
            {Vector2f(0, 0), Vector2f(1, 0.001f), Vector2f(2, 0), Vector2f(3, 0)}, -1.0f, {0, 1, 2, 3}},
        {"a negative tolerance still drops points on the line", {Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0)}, -1.0f, {0, 2}},
        {"every point at the start keeps only the ends", {Vector2f(1, 1), Vector2f(1, 1), Vector2f(1, 1)}, 0.1f, {0, 2}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KeptIndices2D(row.points, row.tolerance), row.kept);
    }
}

TEST(LineSimplification, ThreeDimensionalFormSquaresTheToleranceSoItsSignDoesNotMatter)
{
    // The bump is 0.05 high, 0.0025 squared. Both 0.1 and -0.1 square to 0.01, which covers it;
    // 0.01 squares to 0.0001, which does not.
    const std::vector<Vector3f> bump = {Vector3f(0, 0, 0), Vector3f(1, 0, 0.05f), Vector3f(2, 0, 0)};
    EXPECT_EQ(KeptIndices3D(bump, 0.1f), (std::vector<int32_t> {0, 2}));
    EXPECT_EQ(KeptIndices3D(bump, -0.1f), (std::vector<int32_t> {0, 2}));
    EXPECT_EQ(KeptIndices3D(bump, 0.01f), (std::vector<int32_t> {0, 1, 2}));

    // The 2D form compares the distance itself: 0.05 exceeds -0.1, so the same shape keeps its
    // bump.
    const std::vector<Vector2f> bump2D = {Vector2f(0, 0), Vector2f(1, 0.05f), Vector2f(2, 0)};
    EXPECT_EQ(KeptIndices2D(bump2D, -0.1f), (std::vector<int32_t> {0, 1, 2}));
}

TEST(LineSimplification, ThreeDimensionalFormFollowsCornersOutOfThePlane)
{
    // Index 2 is farthest from the line between the ends, about 1.15, and splits it. Index 1 is
    // then about 0.71 from its half and stays, while index 3 lies on the line from 2 to 4 and
    // goes.
    const std::vector<Vector3f> helix = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(1, 1, 1),
        Vector3f(1, 1, 2)};
    EXPECT_EQ(KeptIndices3D(helix, 0.1f), (std::vector<int32_t> {0, 1, 2, 4}));
    // A lone point yields an empty result, not index 0.
    EXPECT_EQ(KeptIndices3D({Vector3f(5, 5, 5)}, 0.1f), std::vector<int32_t> {});
}

TEST(LineSimplification, AClosedSquareKeepsTheCornersTheTrailingScanLeavesInItsFirstSpan)
{
    // The scan stops at D; B (distance 1, before C) splits A-D, then C (about 0.707 from B-D) stays.
    const std::vector<Vector2f> square = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1), Vector2f(0, 0)};
    EXPECT_EQ(KeptIndices2D(square, 0.5f), (std::vector<int32_t> {0, 1, 2, 4}));
    std::vector<Vector3f> square3D;
    for (const Vector2f& p : square)
        square3D.push_back(Vector3f(p.x, p.y, 0.0f));
    EXPECT_EQ(KeptIndices3D(square3D, 0.5f), (std::vector<int32_t> {0, 1, 2, 4}));
    // Closing points within 1e-6 of the start count as the start; farther ones do not.
    square3D.back() = Vector3f(5e-7f, 0.0f, 0.0f);
    EXPECT_EQ(KeptIndices3D(square3D, 0.5f), (std::vector<int32_t> {0, 1, 2, 4}));
    // The path no longer counts as closed, so D is judged as well: it is about 0.71 from the line
    // between C and the end, above 0.5, and joins the result.
    square3D.back() = Vector3f(0.0f, 2e-6f, 0.0f);
    EXPECT_EQ(KeptIndices3D(square3D, 0.5f), (std::vector<int32_t> {0, 1, 2, 3, 4}));
}

TEST(LineSimplification, ThreeDimensionalEdgeRows)
{
    struct Row
    {
        const char* name;
        std::vector<Vector3f> points;
        float tolerance;
        std::vector<int32_t> kept;
    };
    // Tolerance 0 still drops a point exactly on its line, so a distance has to exceed the
    // tolerance, not just equal it, for the point to stay.
    const Row rows[] = {
        {"no points", {}, 0.1f, {}},
        {"two points", {Vector3f(0, 0, 0), Vector3f(0, 0, 1)}, 0.1f, {0, 1}},
        {"three collinear points", {Vector3f(0, 0, 0), Vector3f(0, 1, 1), Vector3f(0, 2, 2)}, 0.0f, {0, 2}},
        {"all points equal", {Vector3f(2, 2, 2), Vector3f(2, 2, 2), Vector3f(2, 2, 2), Vector3f(2, 2, 2)}, 0.0f, {0, 3}},
        {"tolerance 0 keeps every point off its span's line",
            {Vector3f(0, 0, 0), Vector3f(1, 0, 0.001f), Vector3f(2, 0, 0), Vector3f(3, 0, 0)}, 0.0f, {0, 1, 2, 3}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KeptIndices3D(row.points, row.tolerance), row.kept);
    }
}
