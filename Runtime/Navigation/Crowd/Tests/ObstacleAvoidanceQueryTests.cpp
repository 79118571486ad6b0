/*
 * Drives ObstacleAvoidanceQuery with an agent at the origin and checks what it keeps of the
 * obstacles and which velocity it answers. The tests follow one order of calls: Reset through
 * AgentAtOrigin, then adding circles, walls or boxes, then ComputeAvoidanceVelocity, whose number
 * of scored candidates is read from SampleCount. With the identity rotation the query's local 2D
 * plane is world (x, z), so a wall's or circle's local y below is a world z.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/Crowd/ObstacleAvoidanceQuery.h"

namespace
{
// Hands back the query it was given, so a test can reset it and add the first obstacle in one
// expression.
ObstacleAvoidanceQuery& AgentAtOrigin(ObstacleAvoidanceQuery& query)
{
    query.Reset(Vector3f(0, 0, 0), Quaternionf::kIdentity, 0.5f, 2.0f);
    return query;
}

ObstacleAvoidanceParams Sampling(uint8_t divisions, uint8_t rings, uint8_t depth)
{
    ObstacleAvoidanceParams params;
    params.adaptiveDivisions = divisions;
    params.adaptiveRings = rings;
    params.adaptiveDepth = depth;
    return params;
}
} // namespace

TEST(ObstacleAvoidanceQueryTest, AWallTouchingTheAgentIsKeptAndMovedOutTo0025)
{
    ObstacleAvoidanceQuery query;
    // The wall's line passes 0.01 from the agent, which stands behind it.
    AgentAtOrigin(query).AddWall(Vector3f(-1, 0, -0.01f), Vector3f(1, 0, -0.01f));
    ASSERT_EQ(query.WallCount(), 1);
    const AvoidanceWall& wall = query.Wall(0);
    // Local y is the world z here. The absolute value leaves open to which side of the agent the
    // wall was moved and pins only the distance, 0.025 in place of the original 0.01.
    EXPECT_NEAR(std::fabs(wall.start.y), 0.025f, 1e-6f);
    EXPECT_NEAR(std::fabs(wall.end.y), 0.025f, 1e-6f);
    EXPECT_EQ(wall.timeDivisor, 0.5f);
}

TEST(ObstacleAvoidanceQueryTest, AFarWallIsKeptOnlyWhenTheAgentFacesIt)
{
    struct Row
    {
        Vector3f start;
        Vector3f end;
        int kept;
    };
    // With p = (-1, 1) and q = (1, 1) in (x, z), (-p) x (q - p) = 1 * 0 - (-1) * 2 = 2, so the
    // wall is kept. Swapping the ends gives -2 and the wall is dropped: the order of the end
    // points decides which side is the front.
    const Row rows[] = {
        {Vector3f(-1, 0, 1), Vector3f(1, 0, 1), 1}, // (-p) x (q - p) >= 0: the agent is in front
        {Vector3f(1, 0, 1), Vector3f(-1, 0, 1), 0}, // the same wall seen from behind
    };
    for (const Row& row : rows)
    {
        ObstacleAvoidanceQuery query;
        AgentAtOrigin(query).AddWall(row.start, row.end);
        EXPECT_EQ(query.WallCount(), row.kept);
        if (row.kept == 1)
        {
            EXPECT_FLOAT_EQ(query.Wall(0).start.y, 1.0f) << "a far wall stays where it is";
        }
    }
}

TEST(ObstacleAvoidanceQueryTest, NothingToAvoidOrNoSpeedNeedsNoSamples)
{
    ObstacleAvoidanceQuery query;
    const Vector3f desired(1, 0, 2);
    EXPECT_EQ(AgentAtOrigin(query).ComputeAvoidanceVelocity(3.0f, 2.0f, Vector3f(), desired, Sampling(7, 3, 3)),
        desired);
    EXPECT_EQ(query.SampleCount(), 0);
    // From here on there is an obstacle, so the next two answers come from the missing horizon and
    // the zero speed, not from an empty query.
    query.AddCircle(Vector3f(5, 0, 0), Vector3f(), 1.0f, 1.0f);
    EXPECT_EQ(query.ComputeAvoidanceVelocity(3.0f, 0.000001f, Vector3f(), desired, Sampling(7, 3, 3)), desired)
        << "no horizon";
    // A largest speed of zero answers a standstill, whereas a missing horizon answers the desired
    // velocity unchanged.
    EXPECT_EQ(query.ComputeAvoidanceVelocity(0.0f, 2.0f, Vector3f(), desired, Sampling(7, 3, 3)), Vector3f(0, 0, 0));
    EXPECT_EQ(query.SampleCount(), 0);
}

TEST(ObstacleAvoidanceQueryTest, DepthZeroAnswersTheNudgedBiasedCentre)
{
    ObstacleAvoidanceQuery query;
    AgentAtOrigin(query).AddCircle(Vector3f(5, 0, 5), Vector3f(), 1.0f, 1.0f);
    const Vector3f desired(2, 0, 1);
    // Depth is the number of sampling rounds. With none, the starting centre itself is the answer:
    // 0.7 of the desired velocity plus a sideways nudge of 0.04 of it, and nothing is scored.
    const Vector3f result = query.ComputeAvoidanceVelocity(3.0f, 2.0f, Vector3f(), desired, Sampling(7, 3, 0));
    // Local 2D (x, z): (0.7 * 2 + 0.04 * 1, 0.7 * 1 - 0.04 * 2).
    EXPECT_NEAR(result.x, 1.44f, 1e-6f);
    EXPECT_NEAR(result.y, 0.0f, 1e-6f);
    EXPECT_NEAR(result.z, 0.62f, 1e-6f);
    EXPECT_EQ(query.SampleCount(), 0);
}

TEST(ObstacleAvoidanceQueryTest, QualitiesSample11_22_45And66Candidates)
{
    struct Row
    {
        uint8_t divisions, rings, depth;
        int samples;
    };
    // The agent standing still: every candidate lies within the largest speed and is scored.
    const Row rows[] = {{5, 2, 1, 11}, {5, 2, 2, 22}, {7, 2, 3, 45}, {7, 3, 3, 66}, {9, 5, 1, 22}};
    for (const Row& row : rows)
    {
        ObstacleAvoidanceQuery query;
        AgentAtOrigin(query).AddCircle(Vector3f(5, 0, 0), Vector3f(), 1.0f, 1.0f);
        query.ComputeAvoidanceVelocity(3.0f, 2.0f, Vector3f(), Vector3f(), Sampling(row.divisions, row.rings, row.depth));
        EXPECT_EQ(query.SampleCount(), row.samples) << int(row.divisions) << " " << int(row.rings);
    }
}

TEST(ObstacleAvoidanceQueryTest, AnAgentHeadOnIsPassedOnOneSide)
{
    ObstacleAvoidanceQuery query;
    AgentAtOrigin(query).AddCircle(Vector3f(2, 0, 0), Vector3f(-3, 0, 0), 1.0f, 0.5f);
    const Vector3f desired(3, 0, 0);
    const Vector3f chosen = query.ComputeAvoidanceVelocity(3.0f, 2.0f, desired, desired, Sampling(7, 3, 3));
    // Only the size of the sideways part is checked, since passing on either side is a valid
    // answer to a head-on meeting.
    EXPECT_GT(std::fabs(chosen.z), 0.3f) << "it turns aside";
    EXPECT_LE(Magnitude(chosen), 3.0f + 0.001f);
    // The free way needs no turn.
    ObstacleAvoidanceQuery clear;
    // This circle stands still behind and to the side of an agent moving along +x, so it must not
    // bend the desired velocity.
    AgentAtOrigin(clear).AddCircle(Vector3f(-4, 0, 4), Vector3f(), 1.0f, 1.0f);
    const Vector3f straight = clear.ComputeAvoidanceVelocity(3.0f, 2.0f, desired, desired, Sampling(7, 3, 3));
    EXPECT_NEAR(straight.x, 3.0f, 1e-5f);
    EXPECT_NEAR(straight.z, 0.0f, 1e-5f);
}

TEST(ObstacleAvoidanceQueryTest, ABoxGivesItsNearEdgesAndCorners)
{
    ObstacleAvoidanceQuery query;
    // The box is centred at x = 3 and reaches 1 along its axes, so its near side lies at x = 2 and
    // the two corners kept are the ends of that side.
    AgentAtOrigin(query).AddBoxObstacle(Vector3f(3, 0.5f, 0), Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
        Vector3f(0, 0, 1), Vector3f());
    // Of the square's four sides only the one facing the agent (x = 2) is relevant: one segment
    // and its two corners.
    EXPECT_EQ(query.CapsuleSegmentCount(), 1);
    EXPECT_EQ(query.CircleCount(), 2);
    for (int i = 0; i < query.CircleCount(); ++i)
        EXPECT_FLOAT_EQ(query.Circle(i).position.x, 2.0f);
}

TEST(ObstacleAvoidanceQueryTest, ListsStopAt104)
{
    ObstacleAvoidanceQuery query;
    AgentAtOrigin(query);
    // 120 rounds exceed both limits; what comes after a list is full is dropped. The wall is the
    // front-facing one from the far wall test, because a wall seen from behind would not be kept
    // and the list would never fill.
    for (int i = 0; i < 120; ++i)
    {
        query.AddCircle(Vector3f(float(i), 0, 3), Vector3f(), 1.0f, 1.0f);
        query.AddWall(Vector3f(-1, 0, 1), Vector3f(1, 0, 1));
    }
    EXPECT_EQ(query.CircleCount(), kAvoidanceMaxCircles);
    EXPECT_EQ(query.WallCount(), kAvoidanceMaxWalls);
}
