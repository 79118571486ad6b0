#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Math/Polygons/SpritePhysicsOutlineSource.h"

namespace
{
const char kPolygon2DShapeIndexError[] = "Failed setting path. Index is out of bounds.";

// The label lets a test build a source under a different memory label from the polygon's, so that
// a label carried over by a copy would show.
Polygon2D::Path Polygon2DShapeMakePath(std::initializer_list<Vector2f> points, MemLabelIdentifier label = kMemDefault)
{
    Polygon2D::Path path(label);
    for (const Vector2f& point : points)
        path.push_back(point);
    return path;
}

// Compares exactly, which suits copied values; computed ones are checked with a tolerance in their
// own tests. A size mismatch ends only this helper, and the calling test goes on.
void Polygon2DShapeExpectPath(const Polygon2D::Path& path, std::initializer_list<Vector2f> expected)
{
    ASSERT_EQ(path.size(), expected.size());
    size_t i = 0;
    for (const Vector2f& point : expected)
    {
        EXPECT_EQ(path[i].x, point.x) << "point " << i;
        EXPECT_EQ(path[i].y, point.y) << "point " << i;
        ++i;
    }
}

// A sprite as the polygon sees it: a stored shape, or a traced outline handed out on request, with
// the request's arguments recorded.
class Polygon2DShapeTestSprite : public SpritePhysicsOutlineSource
{
public:
    const SpriteOutlinePathList& GetPhysicsShape() const override { return m_Stored; }
    // Records the arguments, then appends the traced paths to whatever the caller passed in. The
    // method is const in the interface, which is why the recording fields are mutable.
    void GeneratePhysicsOutline(uint8_t alphaTolerance, bool holeDetection, SpriteOutlinePathList& paths,
                                int32_t extrusion, float detail) const override
    {
        ++m_GenerateCalls;
        m_AlphaTolerance = alphaTolerance;
        m_HoleDetection = holeDetection;
        m_Extrusion = extrusion;
        m_Detail = detail;
        // Read before the loop below adds anything, so it tells whether the caller handed over an
        // empty list.
        m_PathsWereEmpty = paths.empty();
        for (const dynamic_array<Vector2f>& path : m_Traced)
            paths.push_back(path);
    }

    // A non-empty stored shape is used as it is; m_Traced is only reached through
    // GeneratePhysicsOutline.
    SpriteOutlinePathList m_Stored;
    SpriteOutlinePathList m_Traced;
    mutable int m_GenerateCalls = 0;
    mutable uint8_t m_AlphaTolerance = 0;
    mutable bool m_HoleDetection = false;
    // The start values differ from what the tests expect, so an expected extrusion of 0 can only
    // come from a real call.
    mutable int32_t m_Extrusion = -99;
    mutable float m_Detail = -1.0f;
    mutable bool m_PathsWereEmpty = false;
};
} // namespace

// Valid indices are 0 to n - 1, with one exception: 0 is also accepted when there are no paths. An
// index equal to the path count does not append, so a caller must raise the count first.
TEST(Polygon2DSetPath, IndicesOutsideThePathsAreReportedAndChangeNothing)
{
    struct Row
    {
        const char* name;
        size_t pathsBefore;
        int32_t index;
    };
    const Row rows[] = {
        {"path 1 of an empty polygon", 0, 1},
        {"path n of a polygon with n paths", 2, 2},
        {"a negative index", 2, -1},
        {"a negative index on an empty polygon", 0, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Polygon2D polygon(kMemDefault);
        polygon.SetPathCount(row.pathsBefore);
        for (size_t i = 0; i < row.pathsBefore; ++i)
            polygon.GetPath(i).push_back(Vector2f(static_cast<float>(i), 7.0f));
        // Created after the setup, so the single entry expected below comes from SetPath alone.
        LogCapture capture;
        polygon.SetPath(row.index, Polygon2DShapeMakePath({Vector2f(1, 2), Vector2f(3, 4)}));
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, kPolygon2DShapeIndexError);
        EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeError));
        EXPECT_EQ(entries[0].file, "");
        EXPECT_EQ(entries[0].line, 27);
        ASSERT_EQ(polygon.GetPathCount(), row.pathsBefore);
        // A rejected call must not even reserve room for another path.
        EXPECT_EQ(polygon.GetPathCapacity(), row.pathsBefore);
        for (size_t i = 0; i < row.pathsBefore; ++i)
            Polygon2DShapeExpectPath(polygon.GetPath(i), {Vector2f(static_cast<float>(i), 7.0f)});
    }
}

// The exception to the index rule: the path list grows from zero to exactly one entry, without a
// log message.
TEST(Polygon2DSetPath, PathZeroOfAnEmptyPolygonCreatesTheFirstPath)
{
    Polygon2D polygon(kMemSprites);
    LogCapture capture;
    polygon.SetPath(0, Polygon2DShapeMakePath({Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6)}));
    EXPECT_TRUE(capture.Empty());
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPathCapacity(), 1u);
    Polygon2DShapeExpectPath(polygon.GetPath(0), {Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6)});
}

// The replaced path held five points and the new one has three, so both the size and the
// allocation have to shrink. The neighbouring paths must keep their five points.
TEST(Polygon2DSetPath, ReplacesOnePathWithAnExactCopyUnderThePolygonsLabel)
{
    Polygon2D polygon(kMemSprites);
    polygon.SetPathCount(3);
    for (size_t i = 0; i < 3; ++i)
        polygon.GetPath(i).resize_initialized(5, Vector2f(9, 9));
    Polygon2D::Path source = Polygon2DShapeMakePath({Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6)}, kMemString);
    // Gives the source room for 16 points, so the capacity of 3 checked below shows that only the
    // points are copied and not the spare room.
    source.reserve(16);
    polygon.SetPath(1, source);

    Polygon2DShapeExpectPath(polygon.GetPath(1), {Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6)});
    EXPECT_EQ(polygon.GetPath(1).capacity(), 3u);
    EXPECT_EQ(polygon.GetPath(1).GetMemoryLabel(), kMemSprites);
    EXPECT_EQ(polygon.GetPath(0).size(), 5u);
    EXPECT_EQ(polygon.GetPath(2).size(), 5u);

    // Changing the source afterwards proves that the polygon's path has its own storage.
    source[0] = Vector2f(100, 100);
    EXPECT_EQ(polygon.GetPath(1)[0], Vector2f(1, 2));

    // An empty path is accepted and leaves the slot with no points.
    polygon.SetPath(2, Polygon2DShapeMakePath({}));
    EXPECT_EQ(polygon.GetPath(2).size(), 0u);
}

// The argument refers to the very path being replaced, so releasing the old points before reading
// the new ones would lose both.
TEST(Polygon2DSetPath, APathCanBeSetFromItself)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetPath(0, Polygon2DShapeMakePath({Vector2f(1, 2), Vector2f(3, 4)}));
    polygon.SetPath(0, polygon.GetPath(0));
    Polygon2DShapeExpectPath(polygon.GetPath(0), {Vector2f(1, 2), Vector2f(3, 4)});
}

// A capacity of 0 shows that the path list was given back and not merely emptied. The polygon then
// counts as having no paths, so index 0 is valid again.
TEST(Polygon2DCopyFrom, CopyingAnEmptyPolygonReleasesEverythingAndPathZeroCanBeSetAgain)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetPathCount(3);
    polygon.GetPath(0).resize_initialized(4, Vector2f(1, 1));
    const Polygon2D empty(kMemDefault);
    polygon.CopyFrom(empty);
    EXPECT_EQ(polygon.GetPathCount(), 0u);
    EXPECT_EQ(polygon.GetPathCapacity(), 0u);

    LogCapture capture;
    polygon.SetPath(0, Polygon2DShapeMakePath({Vector2f(5, 6)}));
    EXPECT_TRUE(capture.Empty());
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    Polygon2DShapeExpectPath(polygon.GetPath(0), {Vector2f(5, 6)});
}

// The starting path counts make the list grow, stay and shrink. In each case the old seven-point
// paths must vanish completely.
TEST(Polygon2DCopyFrom, MakesAnIndependentCopyUnderItsOwnLabel)
{
    struct Row
    {
        const char* name;
        size_t pathsBefore;
    };
    const Row rows[] = {
        {"growing from no paths", 0},
        {"same path count", 2},
        {"shrinking from more paths", 5},
    };
    Polygon2D other(kMemString);
    other.SetPath(0, Polygon2DShapeMakePath({Vector2f(1, 2), Vector2f(3, 4)}));
    // Path 1 can only be set once the count is 2, and raising the count keeps path 0.
    other.SetPathCount(2);
    other.SetPath(1, Polygon2DShapeMakePath({Vector2f(5, 6), Vector2f(7, 8), Vector2f(9, 10)}));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Polygon2D polygon(kMemSprites);
        polygon.SetPathCount(row.pathsBefore);
        for (size_t i = 0; i < row.pathsBefore; ++i)
            polygon.GetPath(i).resize_initialized(7, Vector2f(-1, -1));
        polygon.CopyFrom(other);
        ASSERT_EQ(polygon.GetPathCount(), 2u);
        Polygon2DShapeExpectPath(polygon.GetPath(0), {Vector2f(1, 2), Vector2f(3, 4)});
        Polygon2DShapeExpectPath(polygon.GetPath(1), {Vector2f(5, 6), Vector2f(7, 8), Vector2f(9, 10)});
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(polygon.GetPath(i).GetMemoryLabel(), kMemSprites);
            // Different addresses mean that neither polygon can change or free the other's points.
            EXPECT_NE(polygon.GetPath(i).data(), other.GetPath(i).data());
        }
    }
}

// Copying from itself must be recognised or handled, because clearing the target first would also
// clear the source.
TEST(Polygon2DCopyFrom, CopyingItselfChangesNothing)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetPath(0, Polygon2DShapeMakePath({Vector2f(1, 2), Vector2f(3, 4)}));
    polygon.CopyFrom(polygon);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    Polygon2DShapeExpectPath(polygon.GetPath(0), {Vector2f(1, 2), Vector2f(3, 4)});
}

// The angle starts at the top and grows counter-clockwise, so a point is the centre plus (-sin,
// cos) scaled by the radii. Four sides give steps of a quarter turn: top, left, bottom, right. The
// three earlier paths are replaced by one.
TEST(Polygon2DCreatePrimitive, FourSidesRunCounterClockwiseFromTheTop)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetPathCount(3);
    polygon.CreatePrimitive(4, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPathCapacity(), 1u);
    const Polygon2D::Path& path = polygon.GetPath(0);
    ASSERT_EQ(path.size(), 4u);
    const Vector2f expected[] = {Vector2f(0, 1), Vector2f(-1, 0), Vector2f(0, -1), Vector2f(1, 0)};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(path[i].x, expected[i].x, 1e-6f) << "point " << i;
        EXPECT_NEAR(path[i].y, expected[i].y, 1e-6f) << "point " << i;
    }
    // The top is exact: the angle starts at 0.
    EXPECT_EQ(path[0], Vector2f(0, 1));
}

TEST(Polygon2DCreatePrimitive, TheAngleIsARunningFloatSumOfTheStep)
{
    // With 12 sides the summed angle of point 6 falls just short of pi, while 6 * step would overshoot
    // it: the bottom point then lies just left of the centre instead of just right of it.
    Polygon2D polygon(kMemDefault);
    polygon.CreatePrimitive(12, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    const Polygon2D::Path& path = polygon.GetPath(0);
    ASSERT_EQ(path.size(), 12u);
    // x is -sin(angle). An angle slightly below pi has a small positive sine, so x is slightly
    // negative; past pi the sign would flip. The order of the float additions is therefore part of
    // the result.
    EXPECT_LT(path[6].x, 0.0f);
    EXPECT_GT(path[6].x, -1e-6f);
    EXPECT_FLOAT_EQ(path[6].y, -1.0f);
}

// The radii apply per axis: the top is -3 + 0.5 = -2.5, and a quarter turn on, point 2 lies at x =
// 10 - 2 = 8.
TEST(Polygon2DCreatePrimitive, DifferentRadiiAndACentreGiveAnEllipse)
{
    Polygon2D polygon(kMemDefault);
    polygon.CreatePrimitive(8, Vector2f(2, 0.5f), Vector2f(10, -3));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    const Polygon2D::Path& path = polygon.GetPath(0);
    ASSERT_EQ(path.size(), 8u);
    EXPECT_EQ(path[0], Vector2f(10, -2.5f));
    EXPECT_NEAR(path[2].x, 8.0f, 1e-5f);
    EXPECT_NEAR(path[2].y, -3.0f, 1e-5f);
    EXPECT_NEAR(path[4].y, -3.5f, 1e-5f);
    EXPECT_NEAR(path[6].x, 12.0f, 1e-5f);
    for (size_t i = 0; i < path.size(); ++i)
    {
        // Removing the centre and dividing by the radii maps the ellipse back to a unit circle,
        // where the squares must add up to 1.
        const float ex = (path[i].x - 10.0f) / 2.0f;
        const float ey = (path[i].y + 3.0f) / 0.5f;
        EXPECT_NEAR(ex * ex + ey * ey, 1.0f, 1e-5f) << "point " << i;
    }
}

// The square reaches from -1 to 1 on both axes, so its sides are 2 long, and it runs
// counter-clockwise from the lower left. Any earlier paths are dropped down to one.
TEST(Polygon2DSetDefault, GivesOnePathWithTheFourCornersOfTheUnitSquare)
{
    struct Row
    {
        const char* name;
        size_t pathsBefore;
    };
    const Row rows[] = {
        {"no paths", 0},
        {"one empty path", 1},
        {"three paths, the later ones released", 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Polygon2D polygon(kMemDefault);
        polygon.SetPathCount(row.pathsBefore);
        polygon.SetDefault();
        ASSERT_EQ(polygon.GetPathCount(), 1u);
        Polygon2DShapeExpectPath(polygon.GetPath(0), {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)});
        EXPECT_EQ(polygon.GetPath(0).capacity(), 4u);
    }
}

// One bad coordinate resets the whole point: (NaN, 3) becomes (0, 0) and not (0, 3). The point
// itself stays, so the indices of the points after it do not shift. The largest finite float is
// left alone.
TEST(Polygon2DRemoveNonFinitePoints, ReplacesInfinitiesAndNaNsByTheOrigin)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Polygon2D polygon(kMemDefault);
    polygon.SetPath(0, Polygon2DShapeMakePath({Vector2f(nan, 3), Vector2f(5, -inf), Vector2f(3.4028235e38f, 0),
                                               Vector2f(-2, 1)}));
    polygon.SetPathCount(2);
    polygon.SetPath(1, Polygon2DShapeMakePath({Vector2f(inf, inf)}));
    polygon.RemoveNonFinitePoints();
    Polygon2DShapeExpectPath(polygon.GetPath(0), {Vector2f(0, 0), Vector2f(0, 0), Vector2f(3.4028235e38f, 0), Vector2f(-2, 1)});
    Polygon2DShapeExpectPath(polygon.GetPath(1), {Vector2f(0, 0)});
}

// A stored shape takes precedence, and the alpha tolerance, hole detection and detail arguments
// then have no effect. The polygon goes from four paths to the two in the shape.
TEST(Polygon2DGenerateFromSprite, TheStoredShapeIsCopiedWithoutTracing)
{
    Polygon2DShapeTestSprite sprite;
    sprite.m_Stored.push_back(Polygon2DShapeMakePath({Vector2f(-0.0f, 1), Vector2f(2, 3), Vector2f(4, 5)}, kMemString));
    sprite.m_Stored.push_back(Polygon2DShapeMakePath({Vector2f(6, 7)}, kMemString));
    Polygon2D polygon(kMemSprites);
    polygon.SetPathCount(4);
    polygon.GenerateFromSprite(sprite, Vector2f(0, 0), 200, true, 0.25f);

    EXPECT_EQ(sprite.m_GenerateCalls, 0);
    ASSERT_EQ(polygon.GetPathCount(), 2u);
    Polygon2DShapeExpectPath(polygon.GetPath(0), {Vector2f(-0.0f, 1), Vector2f(2, 3), Vector2f(4, 5)});
    Polygon2DShapeExpectPath(polygon.GetPath(1), {Vector2f(6, 7)});
    // No addition at all for a zero offset: -0 + 0 would have turned into +0.
    EXPECT_TRUE(std::signbit(polygon.GetPath(0)[0].x));
    EXPECT_EQ(polygon.GetPath(0).GetMemoryLabel(), kMemSprites);
}

// The offset is added as soon as one component is non-zero: (0, 2) turns (1, 1) into (1, 3).
// Tolerance, hole flag and detail reach the sprite unchanged, with an extrusion of 0.
TEST(Polygon2DGenerateFromSprite, WithoutAStoredShapeTheTracedOutlineIsAskedForAndOffset)
{
    Polygon2DShapeTestSprite sprite;
    sprite.m_Traced.push_back(Polygon2DShapeMakePath({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)}));
    Polygon2D polygon(kMemSprites);
    polygon.SetPath(0, Polygon2DShapeMakePath({Vector2f(9, 9)}));
    polygon.SetPathCount(3);
    polygon.GenerateFromSprite(sprite, Vector2f(0, 2), 17, false, 0.75f);

    EXPECT_EQ(sprite.m_GenerateCalls, 1);
    EXPECT_EQ(sprite.m_AlphaTolerance, 17);
    EXPECT_FALSE(sprite.m_HoleDetection);
    EXPECT_EQ(sprite.m_Extrusion, 0);
    EXPECT_EQ(sprite.m_Detail, 0.75f);
    // The sprite appends to the list it is given, so paths already in it would have ended up in
    // the polygon.
    EXPECT_TRUE(sprite.m_PathsWereEmpty);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    Polygon2DShapeExpectPath(polygon.GetPath(0), {Vector2f(0, 2), Vector2f(1, 2), Vector2f(1, 3)});
    EXPECT_EQ(polygon.GetPath(0).GetMemoryLabel(), kMemSprites);
}

// With neither a stored nor a traced shape the earlier default square is removed too, so a caller
// must be ready for a polygon with no paths.
TEST(Polygon2DGenerateFromSprite, ASpriteWithoutAnyOutlineLeavesNoPaths)
{
    Polygon2DShapeTestSprite sprite;
    Polygon2D polygon(kMemDefault);
    polygon.SetDefault();
    polygon.GenerateFromSprite(sprite, Vector2f(1, 1), 200, true, 0.25f);
    EXPECT_EQ(polygon.GetPathCount(), 0u);
}

// The search covers all paths, and the result is a path index plus a point index within that path.
// From the origin, (0.5, 0.5) has a squared distance of 0.5, against 4 for the next nearest
// points.
TEST(Polygon2DFindNearestPoint, TheFirstOfEquallyNearPointsWins)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetPath(0, Polygon2DShapeMakePath({Vector2f(10, 10), Vector2f(2, 0)}));
    polygon.SetPathCount(2);
    polygon.SetPath(1, Polygon2DShapeMakePath({Vector2f(0, 2), Vector2f(-2, 0), Vector2f(0.5f, 0.5f)}));

    int32_t pathIndex = -1;
    int32_t pointIndex = -1;
    float distance = -1.0f;
    ASSERT_TRUE(polygon.FindNearestPoint(Vector2f(0, 0), pathIndex, pointIndex, distance));
    EXPECT_EQ(pathIndex, 1);
    EXPECT_EQ(pointIndex, 2);
    EXPECT_FLOAT_EQ(distance, std::sqrt(0.5f));

    ASSERT_TRUE(polygon.FindNearestPoint(Vector2f(0, 0.5f), pathIndex, pointIndex, distance));
    EXPECT_EQ(pathIndex, 1);
    EXPECT_EQ(pointIndex, 2);

    // (2, 0) and (-2, 0) lie equally far from (0, -10); the first wins.
    ASSERT_TRUE(polygon.FindNearestPoint(Vector2f(0, -10), pathIndex, pointIndex, distance));
    EXPECT_EQ(pathIndex, 0);
    EXPECT_EQ(pointIndex, 1);
    EXPECT_FLOAT_EQ(distance, std::sqrt(104.0f));
}

// A point infinitely far away is never taken, so a path of such points behaves like an empty one.
// The outputs are written only on success, which the values 7, 8 and 9 make visible.
TEST(Polygon2DFindNearestPoint, NoPointToTakeReturnsFalseAndLeavesTheOutputs)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* name;
        std::initializer_list<Vector2f> points;
    };
    const Row rows[] = {
        {"every point at infinity", {Vector2f(inf, 0), Vector2f(-inf, inf)}},
        {"no points", {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Polygon2D polygon(kMemDefault);
        polygon.SetPath(0, Polygon2DShapeMakePath(row.points));
        int32_t pathIndex = 7;
        int32_t pointIndex = 8;
        float distance = 9.0f;
        EXPECT_FALSE(polygon.FindNearestPoint(Vector2f(0, 0), pathIndex, pointIndex, distance));
        EXPECT_EQ(pathIndex, 7);
        EXPECT_EQ(pointIndex, 8);
        EXPECT_EQ(distance, 9.0f);
    }
    // A polygon with no paths at all, as opposed to the row above with one path that has no
    // points.
    Polygon2D empty(kMemDefault);
    int32_t pathIndex = 7;
    int32_t pointIndex = 8;
    float distance = 9.0f;
    EXPECT_FALSE(empty.FindNearestPoint(Vector2f(0, 0), pathIndex, pointIndex, distance));
}

// An edge is reported by the indices of its two ends, so the closing edge of a triangle is 2 to 0.
// For the query (1, 2) that edge is about 0.71 away while edge 0 to 1 is 2 away, so the closed
// flag changes the answer. A single point has an edge to itself only when closed.
TEST(Polygon2DFindNearestEdge, ClosedPathsAddTheEdgeBackToTheFirstPoint)
{
    struct Row
    {
        const char* name;
        std::initializer_list<Vector2f> points;
        Vector2f query;
        bool closed;
        bool found;
        // Rows that find nothing expect -1 here, the value the outputs start with below.
        int32_t start;
        int32_t end;
        float distance;
    };
    const Row rows[] = {
        {"open two-point path: its one edge", {Vector2f(0, 0), Vector2f(4, 0)}, Vector2f(1, 3), false, true, 0, 1, 3.0f},
        {"closed two-point path: the edge twice, the first reported",
         {Vector2f(0, 0), Vector2f(4, 0)}, Vector2f(1, 3), true, true, 0, 1, 3.0f},
        {"open triangle skips the closing edge", {Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4)}, Vector2f(1, 2), false,
         true, 0, 1, 2.0f},
        {"closed triangle takes the closing edge", {Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4)}, Vector2f(1, 2), true,
         true, 2, 0, std::sqrt(0.5f)},
        {"open one-point path has no edge", {Vector2f(3, 4)}, Vector2f(0, 0), false, false, -1, -1, -1.0f},
        {"closed one-point path has the degenerate edge", {Vector2f(3, 4)}, Vector2f(0, 0), true, true, 0, 0, 5.0f},
        {"empty path has no edge", {}, Vector2f(0, 0), true, false, -1, -1, -1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Polygon2D polygon(kMemDefault);
        polygon.SetPath(0, Polygon2DShapeMakePath(row.points));
        int32_t pathIndex = -1;
        int32_t start = -1;
        int32_t end = -1;
        float distance = -1.0f;
        EXPECT_EQ(polygon.FindNearestEdge(row.query, pathIndex, start, end, distance, row.closed), row.found);
        EXPECT_EQ(pathIndex, row.found ? 0 : -1);
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(end, row.end);
        EXPECT_FLOAT_EQ(distance, row.distance);
    }
}

// Both paths have an edge 5 away from (2, 0), so path 0 wins the tie. From (2, -1) the distances
// are 6 and 4, and path 1 wins.
TEST(Polygon2DFindNearestEdge, ScansEveryPathAndKeepsTheFirstOfEqualDistances)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetPath(0, Polygon2DShapeMakePath({Vector2f(0, 5), Vector2f(4, 5)}));
    polygon.SetPathCount(2);
    polygon.SetPath(1, Polygon2DShapeMakePath({Vector2f(0, -5), Vector2f(4, -5), Vector2f(10, 0)}));
    int32_t pathIndex = -1;
    int32_t start = -1;
    int32_t end = -1;
    float distance = -1.0f;
    // Open paths matter here: the closing edge of path 1, from (10, 0) to (0, -5), would pass
    // about 3.6 from the query and win.
    ASSERT_TRUE(polygon.FindNearestEdge(Vector2f(2, 0), pathIndex, start, end, distance, false));
    EXPECT_EQ(pathIndex, 0);
    EXPECT_EQ(start, 0);
    EXPECT_FLOAT_EQ(distance, 5.0f);
    ASSERT_TRUE(polygon.FindNearestEdge(Vector2f(2, -1), pathIndex, start, end, distance, false));
    EXPECT_EQ(pathIndex, 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1);
    EXPECT_FLOAT_EQ(distance, 4.0f);
}

// The projection is clamped to the two ends, so the result never leaves the segment. For the
// slanted row, (0, 2) projects to the middle of the segment, (1, 1).
TEST(ClosestPointOnSegment2D, ProjectsOntoTheSegmentAndClampsToItsEnds)
{
    struct Row
    {
        const char* name;
        Vector2f p;
        Vector2f a;
        Vector2f b;
        Vector2f expected;
        // Zero for the point segment, whose result must be a itself. The near-zero row needs 1e-9
        // because its ends are only 5e-6 apart, and a looser bound could not tell them from each
        // other.
        float tolerance;
    };
    const Row rows[] = {
        {"inside the segment", Vector2f(1, 3), Vector2f(0, 0), Vector2f(4, 0), Vector2f(1, 0), 1e-6f},
        {"before a", Vector2f(-3, 1), Vector2f(0, 0), Vector2f(4, 0), Vector2f(0, 0), 1e-6f},
        {"past b", Vector2f(9, -1), Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 0), 1e-6f},
        {"slanted segment", Vector2f(0, 2), Vector2f(0, 0), Vector2f(2, 2), Vector2f(1, 1), 1e-6f},
        {"a point segment", Vector2f(5, 5), Vector2f(1, 2), Vector2f(1, 2), Vector2f(1, 2), 0.0f},
        // Not normalised: the projection is tiny, so the result stays at a instead of reaching b.
        {"a segment below the near-zero length", Vector2f(0, 5), Vector2f(0, 0), Vector2f(0, 5e-6f), Vector2f(0, 0),
         1e-9f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Vector2f result = ClosestPointOnSegment2D(row.p, row.a, row.b);
        EXPECT_NEAR(result.x, row.expected.x, row.tolerance);
        EXPECT_NEAR(result.y, row.expected.y, row.tolerance);
    }
}
