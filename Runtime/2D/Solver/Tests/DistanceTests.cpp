/*
 * Runs the closest-distance query, the overlap query and the time-of-impact search on small scenes
 * whose answers can be worked out by hand. A distance test fills a request with two shape proxies,
 * two poses and the radius switch, and passes it along with a cache that carries the outcome of
 * one query into the next. The impact tests are tables of sweeps in which shape A stays still
 * while B moves over the fraction 0 to 1. Their rows compare the reported state and the fraction
 * t, or bounds on it.
 */
#include <cmath>

#include "Runtime/2D/Solver/Collision/Distance.h"
#include "Runtime/2D/Solver/Collision/TimeOfImpact.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/2D/Solver/Tests/SolverTestFixture.h"

namespace solver2d
{
namespace
{
using DistanceTests = SolverTest;

TEST_F(DistanceTests, CirclesThreeApart)
{
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2DistanceRequest request;
    request.proxyA.Set(&circle, 0);
    request.proxyB.Set(&circle, 0);
    request.poseA = kIdentityPose;
    request.poseB = PoseAt(3.0f, 0.0f);
    request.includeRadii = true;
    b2GjkCache cache;
    b2DistanceResult result;
    b2ShapeDistance(&result, &cache, request);
    // The centres are 3 apart and the radii take 1 off at both ends, leaving 3 - 1 - 1 = 1. The
    // closest points sit on the rims, at x = 1 and x = 3 - 1 = 2.
    EXPECT_FLOAT_EQ(result.distance, 1.0f);
    EXPECT_FLOAT_EQ(result.pointA.x, 1.0f);
    EXPECT_FLOAT_EQ(result.pointB.x, 2.0f);

    request.includeRadii = false;
    // Clearing the cache makes this query start cold. Without radii a circle counts as its centre
    // point, so the full 3 comes back.
    cache = {};
    b2ShapeDistance(&result, &cache, request);
    EXPECT_FLOAT_EQ(result.distance, 3.0f);
}

TEST_F(DistanceTests, OverlappingShapesMeetInOnePoint)
{
    b2PolygonShape box;
    box.SetRectangle(1.0f, 1.0f);
    b2DistanceRequest request;
    request.proxyA.Set(&box, 0);
    request.proxyB.Set(&box, 0);
    request.poseA = kIdentityPose;
    // The half extents add up to 2, so at 1.5 apart the boxes overlap despite the turn. The
    // distance must then be exactly zero with one shared point, not a small or negative number.
    request.poseB = PoseAt(1.5f, 0.3f, 0.4f);
    request.includeRadii = true;
    b2GjkCache cache;
    b2DistanceResult result;
    b2ShapeDistance(&result, &cache, request);
    EXPECT_EQ(result.distance, 0.0f);
    EXPECT_EQ(result.pointA, result.pointB);
    EXPECT_TRUE(b2ShapesOverlap(&box, 0, &box, 0, kIdentityPose, PoseAt(1.5f, 0.3f, 0.4f)));
    EXPECT_FALSE(b2ShapesOverlap(&box, 0, &box, 0, kIdentityPose, PoseAt(2.1f, 0.0f)));
}

TEST_F(DistanceTests, AWarmCacheGivesTheSameAnswerAndAStaleOneIsDiscarded)
{
    b2PolygonShape box;
    box.SetRectangle(1.0f, 1.0f);
    b2DistanceRequest request;
    request.proxyA.Set(&box, 0);
    request.proxyB.Set(&box, 0);
    request.poseA = kIdentityPose;
    // The slight turn avoids parallel faces: A's corner (1, 1) faces B's left side, so the closest
    // pair is unique and the two runs can be compared.
    request.poseB = PoseAt(4.0f, 0.5f, 0.1f);
    request.includeRadii = false;
    b2GjkCache cache;
    b2DistanceResult cold, warm;
    b2ShapeDistance(&cold, &cache, request);
    b2ShapeDistance(&warm, &cache, request);
    EXPECT_NEAR(warm.distance, cold.distance, 1e-6f);
    // The warm run starts from the features the cold run ended on, so it must not need more
    // iterations.
    EXPECT_LE(warm.iterations, cold.iterations);

    // A cache whose metric is far off is thrown away: the answer is still right.
    b2GjkCache stale = cache;
    // Just the metric of the copy changes; its stored features stay as they were, so the metric
    // alone has to give the cache away.
    stale.metric *= 10.0f;
    b2DistanceResult fromStale;
    b2ShapeDistance(&fromStale, &stale, request);
    EXPECT_NEAR(fromStale.distance, cold.distance, 1e-5f);
}

TEST_F(DistanceTests, TimeOfImpactTargetsAndStates)
{
    // The target is the radius sum less 0.015, here 0.6 - 0.015 = 0.585. For the tiny radii that
    // would be negative, so the floor of 0.005 applies.
    EXPECT_FLOAT_EQ(ImpactTarget(0.3f, 0.3f), 0.585f);
    EXPECT_FLOAT_EQ(ImpactTarget(0.001f, 0.001f), 0.005f);

    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2ImpactRequest request;
    request.proxyA.Set(&circle, 0);
    request.proxyB.Set(&circle, 0);
    request.tLimit = 1.0f;
    request.motionA = {{0, 0}, {0, 0}, {0, 0}, 0, 0, 0};

    struct Row
    {
        const char* name;
        b2Vec2 start, end;
        b2ImpactState state;
        float t;
    };
    // At rest 5 apart, the pair never comes near the target and t is the whole limit, 1. Centres
    // that coincide have no distance left and count as overlapped. At 0.5 apart the pair is
    // already inside 0.985, so it touches at t = 0 although it is moving away.
    const Row rows[] = {
        {"resting apart", {5, 0}, {5, 0}, kImpactSeparated, 1.0f},
        {"cores overlapping", {0, 0}, {1, 0}, kImpactOverlapped, 0.0f},
        {"already within the target", {0.5f, 0}, {3, 0}, kImpactTouching, 0.0f},
        // The target is 0.985: the centres are that far apart at t = (10 - 0.985) / 20.
        {"head on", {10, 0}, {-10, 0}, kImpactTouching, (10.0f - 0.985f) / 20.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        request.motionB = {{0, 0}, row.start, row.end, 0, 0, 0};
        b2ImpactResult result;
        b2ComputeTimeOfImpact(&result, request);
        EXPECT_EQ(result.state, row.state);
        EXPECT_NEAR(result.t, row.t, 2e-3f);
    }
}

TEST_F(DistanceTests, TimeOfImpactThatCannotReachTheTargetFailsAfterOneSearch)
{
    // Far from the origin neighbouring floats are 0.0625 apart, so no fraction puts the
    // separation within the tolerance of the target: the root search cannot converge, and every
    // later pass would only repeat it.
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2PolygonShape box;
    box.SetRectangle(0.5f, 0.5f);
    // With the box's radius at zero the circle's 0.5 is the whole sum, giving a target of 0.485,
    // which is no multiple of 0.0625.
    box.m_radius = 0.0f;

    struct Row
    {
        const char* name;
        const b2Shape* shapeB;
        b2Vec2 restingA, startB, endB;
        float startAngleB, endAngleB;
    };
    // B starts 20 or 30 units to one side of A and ends as far on the other, so the centres meet
    // at t = 0.5; the upper bound on t below comes from that.
    const Row rows[] = {
        {"circles along x", &circle, {1000000, 0}, {1000020, 0}, {999980, 0}, 0, 0},
        {"circle and box along y", &box, {0, -1000000}, {0, -999970}, {0, -1000030}, 0, 0},
        {"circle and spinning box", &box, {1000000, 1000000}, {1000030, 1000000}, {999970, 1000000}, 0, 0.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        b2ImpactRequest request;
        request.proxyA.Set(&circle, 0);
        request.proxyB.Set(row.shapeB, 0);
        request.motionA = {{0, 0}, row.restingA, row.restingA, 0, 0, 0};
        request.motionB = {{0, 0}, row.startB, row.endB, row.startAngleB, row.endAngleB, 0};
        request.tLimit = 1.0f;
        b2ImpactResult result;
        b2ComputeTimeOfImpact(&result, request);
        EXPECT_EQ(result.state, kImpactFailed);
        // t is the last fraction known to keep the pair apart: before the bodies meet mid-sweep.
        EXPECT_GE(result.t, 0.0f);
        EXPECT_LT(result.t, 0.5f);
        EXPECT_LE(result.rootSteps, 50);
    }
}
} // namespace
} // namespace solver2d
