/*
 * Steps a crowd over small flat floors and checks what the update leaves in the agents: positions,
 * velocities, neighbours and link states. The scenes follow one order: Floor() builds the mesh and
 * the crowd, Add() places agents, RequestMoveTarget() gives them a way, and Step() or Update()
 * runs frames before anything is read back. The expected numbers come from the Walker() defaults
 * (radius 0.5, speed 3.5, acceleration 8) and a frame of 0.02 s, so a change to either moves the
 * bounds below. Two plain tests cover the job split by itself, and a seeded scene at the end pins
 * the whole update to a fingerprint.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Navigation/Crowd/Tests/CrowdWorld.h"

// The rows fit the smallest of three limits: agents / 10 rounded up, 16, and 4 * (workers + 1),
// the main thread counting as one. 11 agents need 2 jobs, 1000 agents on 1 worker get 4 * 2 = 8,
// and on 7 workers the 32 is cut to 16. Zero workers is a case of its own, since the formula would
// give 4.
TEST(CrowdUpdateJobsTest, OneJobPerTenAgentsAtMostSixteenAndFourPerThread)
{
    struct Row
    {
        int workers;
        int agents;
        int jobs;
    };
    const Row rows[] = {
        {0, 500, 1}, // no workers: everything on the main thread
        {3, 1, 1},   {3, 10, 1}, {3, 11, 2}, {3, 25, 3}, {7, 1000, 16}, {1, 1000, 8}, {3, 1000, 16},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CrowdUpdateJobCount(row.workers, row.agents), row.jobs) << row.workers << " " << row.agents;
}

// Each run is the agents left divided by the jobs left, rounded down: 25 / 3 = 8, then 17 / 2 = 8,
// then 9 / 1 = 9. The last division is by one, so no agent is lost to rounding.
TEST(CrowdUpdateJobsTest, RunsTakeWhatIsLeftOverTheJobsLeft)
{
    int runs[kCrowdMaxJobs] = {};
    SplitCrowdJobRuns(25, 3, runs);
    EXPECT_EQ(runs[0], 8);
    EXPECT_EQ(runs[1], 8);
    EXPECT_EQ(runs[2], 9);
    SplitCrowdJobRuns(7, 1, runs);
    EXPECT_EQ(runs[0], 7);
}

class CrowdUpdateTest : public CrowdWorldTest
{
};

// The links must be emptied even when there is no agent to process, or a link taken earlier would
// stay blocked in an empty crowd. The job count has to read 0 here, not 1.
TEST_F(CrowdUpdateTest, WithoutAgentsTheUpdateOnlyEmptiesTheOccupiedLinks)
{
    CrowdManager& crowd = Floor(4);
    crowd.OccupyOffMeshLink(12345);
    crowd.Update(0.02f);
    EXPECT_FALSE(crowd.IsOffMeshLinkOccupied(12345));
    EXPECT_EQ(crowd.LastJobCount(), 0);
}

TEST_F(CrowdUpdateTest, AnAgentWalksToItsTargetAndStopsOnIt)
{
    CrowdManager& crowd = Floor(20);
    const CrowdHandle handle = Add(Vector3f(2.5f, 0, 10.5f));
    const Vector3f target(12.5f, 0, 10.5f);
    ASSERT_TRUE(crowd.RequestMoveTarget(handle, target));
    int frames = 0;
    float fastest = 0.0f;
    // Arrival needs both a small remaining distance and zero speed, so an agent that merely passes
    // over the target does not end the loop. The lower bound keeps a negative distance from
    // counting as arrived, and the 500 frames end the loop if the agent never stops.
    while (frames < 500 && !(Agent(handle).remainingDistance >= 0.0f && Agent(handle).remainingDistance <= 0.01f &&
                               Magnitude(Agent(handle).velocity) == 0.0f))
    {
        Step(1);
        ++frames;
        fastest = std::max(fastest, Magnitude(Agent(handle).velocity));
    }
    ExpectNavPoint(Agent(handle).position, target, 1e-4f);
    EXPECT_LE(fastest, 3.5f + 1e-4f);
    // 10 m at 3.5 m/s after 0.44 s of acceleration: a little over 3 s.
    EXPECT_GT(frames, 140);
    // The two bounds are 2.8 s and 4 s. Full speed from the first frame would take 10 / 3.5 / 0.02
    // = 143 frames, and speeding up adds about 11 more.
    EXPECT_LT(frames, 200);
    // Arriving does not change the state: an agent standing on its target still counts as walking.
    EXPECT_EQ(Agent(handle).moveState, kCrowdMoveWalking);
    EXPECT_EQ(crowd.RequestQueueCount(), 0);
}

TEST_F(CrowdUpdateTest, AutoBrakingSlowsTo288ThenStopsExactlyOnTheEnd)
{
    struct Row
    {
        float distance;
        float desiredSpeed;
        bool stopsOnTarget;
    };
    // Radius 0.5, speed 3, moving at 3, time step 0.02: 3 - 9 * 0.02 / 1.5 = 2.88 at 0.75 from
    // the end; within one step (0.06) of it the agent stands on the target.
    const Row rows[] = {{0.75f, 2.88f, false}, {0.05f, 0.0f, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.distance);
        m_Crowd.reset();
        // The floor is built for the first row only. The second row keeps that mesh and gets a new
        // crowd, so the first row's agent cannot disturb it.
        if (m_Store == nullptr)
            Floor(20);
        else
        {
            m_Crowd = std::make_unique<CrowdManager>();
            ASSERT_TRUE(m_Crowd->Initialize(4));
            ASSERT_TRUE(m_Crowd->InitQueries(&Store(), nullptr, 4096));
        }
        CrowdAgentParams params = Walker(kCrowdAutoBraking);
        params.speed = 3.0f;
        const CrowdHandle handle = Add(Vector3f(5.1f, 0, 10.5f), params);
        // Both targets stay in the quad from x = 5 to 6 (5.85 and 5.15), which is what lets the
        // request be answered without a search.
        const Vector3f target(5.1f + row.distance, 0, 10.5f);
        ASSERT_TRUE(m_Crowd->RequestMoveTarget(handle, target));
        EXPECT_EQ(m_Crowd->RequestQueueCount(), 0) << "on the agent's own polygon no search is needed";
        // The braking numbers hold for an agent already at full speed. From rest, one frame at
        // acceleration 8 would reach only 0.16 m/s.
        m_Crowd->SetAgentVelocity(handle, Vector3f(3, 0, 0));
        Step(1);
        EXPECT_NEAR(Agent(handle).desiredSpeed, row.desiredSpeed, 1e-5f);
        EXPECT_NE(Agent(handle).flags & kCrowdAgentArriving, 0);
        if (row.stopsOnTarget)
        {
            ExpectNavPoint(Agent(handle).position, target, 1e-5f);
            EXPECT_EQ(Agent(handle).velocity, Vector3f(0, 0, 0));
        }
    }
}

// Two centres on the same point give no direction to push along, so the push is taken across the
// desired velocity, and the slot order decides who goes to which side. Without that rule both
// could move the same way and stay together.
TEST_F(CrowdUpdateTest, CoincidentAgentsArePushedApartSidewaysInOppositeDirections)
{
    CrowdManager& crowd = Floor(20);
    const CrowdHandle first = Add(Vector3f(5.5f, 0, 10.5f));
    const CrowdHandle second = Add(Vector3f(5.5f, 0, 10.5f));
    ASSERT_TRUE(crowd.RequestMoveTarget(first, Vector3f(15.5f, 0, 10.5f)));
    ASSERT_TRUE(crowd.RequestMoveTarget(second, Vector3f(15.5f, 0, 10.5f)));
    Step(1);
    const Vector3f& a = Agent(first).position;
    const Vector3f& b = Agent(second).position;
    // Desired velocity along +x: the lower slot goes to -z, the higher to +z.
    EXPECT_LT(a.z, 10.5f - 0.01f);
    EXPECT_GT(b.z, 10.5f + 0.01f);
    // Both differences are negative and must be equal: the agents share the push evenly. The equal
    // x below shows that none of it goes along the walking direction.
    EXPECT_NEAR(a.z - 10.5f, 10.5f - b.z, 1e-4f);
    EXPECT_NEAR(a.x, b.x, 1e-4f);
}

// Each agent's target is the other's start, so both want the same straight line and one has to
// give way sideways.
TEST_F(CrowdUpdateTest, AgentsCrossingHeadOnKeepApartAndBothArrive)
{
    CrowdManager& crowd = Floor(20);
    const CrowdHandle east = Add(Vector3f(3.5f, 0, 10.5f));
    const CrowdHandle west = Add(Vector3f(16.5f, 0, 10.5f));
    ASSERT_TRUE(crowd.RequestMoveTarget(east, Vector3f(16.5f, 0, 10.5f)));
    ASSERT_TRUE(crowd.RequestMoveTarget(west, Vector3f(3.5f, 0, 10.5f)));
    float closest = std::numeric_limits<float>::infinity();
    for (int frame = 0; frame < 600; ++frame)
    {
        Step(1);
        closest = std::min(closest, Magnitude(Agent(east).position - Agent(west).position));
    }
    // The two radii add up to 1 m, and an overlap of 0.1 m is tolerated while they pass, so the
    // centres may come as near as 0.9 m.
    EXPECT_GE(closest, 2.0f * 0.5f - 0.1f);
    ExpectNavPoint(Agent(east).position, Vector3f(16.5f, 0, 10.5f), 0.05f);
    ExpectNavPoint(Agent(west).position, Vector3f(3.5f, 0, 10.5f), 0.05f);
}

TEST_F(CrowdUpdateTest, AnAgentGoesRoundAWallAndStaysOnTheMesh)
{
    // A wall of holes across x = 10 from z = 0 to z = 15: the way from west to east leads round
    // its north end.
    std::vector<int> holes;
    for (int z = 0; z < 15; ++z)
        holes.push_back(10 + z * 20);
    CrowdManager& crowd = Floor(20, holes);
    const CrowdHandle handle = Add(Vector3f(5.5f, 0, 5.5f));
    const Vector3f target(15.5f, 0, 5.5f);
    ASSERT_TRUE(crowd.RequestMoveTarget(handle, target));
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    // The way round the corners at (10, 15) and (11, 15) is about 22 m, or 6.3 s at full speed.
    // 800 frames are 16 s, which leaves ample time to arrive and settle.
    for (int frame = 0; frame < 800; ++frame)
    {
        Step(1);
        const Vector3f& p = Agent(handle).position;
        // The comparisons are strict because an agent may slide exactly along the wall's edge.
        ASSERT_FALSE(p.x > 10.0f && p.x < 11.0f && p.z < 15.0f) << "inside the wall at frame " << frame;
        NavRef ref = 0;
        Vector3f nearest;
        // The box is narrow in x and z (0.1) and tall in y (1), so a position that has drifted
        // sideways off the mesh finds no polygon and leaves ref at 0.
        query.NearestPoly(p, Vector3f(0.1f, 1, 0.1f), filter, &ref, &nearest);
        ASSERT_NE(ref, 0u) << "off the mesh at frame " << frame;
    }
    ExpectNavPoint(Agent(handle).position, target, 0.05f);
}

// A larger priority number means a more important agent here. The agent with 49 lists equals and
// betters, and leaves the 40 out.
TEST_F(CrowdUpdateTest, NeighboursOfLowerPriorityAreLeftOut)
{
    CrowdManager& crowd = Floor(20);
    CrowdAgentParams params = Walker(kCrowdAvoidObstacles);
    const CrowdHandle self = Add(Vector3f(10.5f, 0, 10.5f), params);
    struct Row
    {
        uint8_t priority;
        bool listed;
    };
    const Row rows[] = {{40, false}, {49, true}, {60, true}};
    CrowdHandle others[3];
    for (int i = 0; i < 3; ++i)
    {
        CrowdAgentParams other = params;
        other.priority = rows[i].priority;
        // The agents stand about 2.5, 3.6 and 4.9 m from the first one. The one left out is the
        // nearest, so distance cannot be the reason.
        others[i] = Add(Vector3f(10.5f + 1.5f * float(i + 1), 0, 12.5f), other);
    }
    Step(1);
    const CrowdAgent& agent = Agent(self);
    for (int i = 0; i < 3; ++i)
    {
        bool listed = false;
        for (uint32_t n = 0; n < agent.neighbourCount; ++n)
            listed = listed || agent.neighbours[n].handle == others[i];
        EXPECT_EQ(listed, rows[i].listed) << int(rows[i].priority);
    }
    // Neighbours are kept in order of time to contact, ties allowed. Starting at 1 makes the loop
    // pass over lists of none or one.
    for (uint32_t n = 1; n < agent.neighbourCount; ++n)
        EXPECT_LE(agent.neighbours[n - 1].timeToContact, agent.neighbours[n].timeToContact);
    (void)crowd;
}

TEST_F(CrowdUpdateTest, OnlyAMovingAgentLeavesNeighboursBehindIt)
{
    CrowdManager& crowd = Floor(20);
    const CrowdHandle walker = Add(Vector3f(8.5f, 0, 10.5f));
    const CrowdHandle still = Add(Vector3f(8.5f, 0, 4.5f));
    const CrowdHandle behindWalker = Add(Vector3f(5.5f, 0, 10.5f));
    // Both pairs stand 3 m apart, so the difference between them is the walker's desired velocity
    // and not the spacing.
    const CrowdHandle behindStill = Add(Vector3f(8.5f, 0, 1.5f));
    ASSERT_TRUE(crowd.RequestMoveTarget(walker, Vector3f(18.5f, 0, 10.5f)));
    Step(2);
    auto lists = [&](CrowdHandle agent, CrowdHandle other) {
        for (uint32_t n = 0; n < Agent(agent).neighbourCount; ++n)
            if (Agent(agent).neighbours[n].handle == other)
                return true;
        return false;
    };
    EXPECT_FALSE(lists(walker, behindWalker)) << "3 m behind, more than the two radii";
    EXPECT_TRUE(lists(still, behindStill)) << "no desired velocity: no behind";
}

TEST_F(CrowdUpdateTest, AStoppedAgentSlowsDownAtItsAcceleration)
{
    CrowdManager& crowd = Floor(20);
    const CrowdHandle handle = Add(Vector3f(2.5f, 0, 10.5f), Walker(0));
    ASSERT_TRUE(crowd.RequestMoveTarget(handle, Vector3f(18.5f, 0, 10.5f)));
    // Full speed takes 3.5 / 8 = 0.44 s, or 22 frames. After 40 the agent is cruising and still
    // far from its target, so the slowing below comes from the stop alone.
    Step(40);
    ASSERT_NEAR(Magnitude(Agent(handle).velocity), 3.5f, 1e-4f);
    crowd.SetAgentStopped(handle, true);
    float speed = 3.5f;
    // Each frame takes off 8 * 0.02 = 0.16 m/s, so 3.5 m/s is gone in the 22nd frame. The
    // remaining frames check that the speed stays at exactly 0 and does not swing below it.
    for (int frame = 0; frame < 30; ++frame)
    {
        Step(1);
        const float now = Magnitude(Agent(handle).velocity);
        EXPECT_NEAR(now, std::max(0.0f, speed - 8.0f * 0.02f), 1e-4f) << frame;
        speed = now;
    }
    EXPECT_EQ(speed, 0.0f);
}

TEST_F(CrowdUpdateTest, ActualVelocityIsTheMovementFromTheIntegrationOn)
{
    CrowdManager& crowd = Floor(20);
    const CrowdHandle handle = Add(Vector3f(2.5f, 0, 10.5f), Walker(0));
    ASSERT_TRUE(crowd.RequestMoveTarget(handle, Vector3f(18.5f, 0, 10.5f)));
    Step(10);
    const Vector3f before = Agent(handle).position;
    Step(1);
    const Vector3f expected = (Agent(handle).position - before) / 0.02f;
    // Dividing by 0.02 makes any rounding in the positions 50 times larger, hence the wider
    // tolerance.
    ExpectNavPoint(Agent(handle).actualVelocity, expected, 1e-3f);
    // Rules out a pass in which the agent stood still and both velocities were zero.
    EXPECT_GT(Agent(handle).actualVelocity.x, 0.0f);
}

// Scenes in which a link is the only way across. A test must call Islands() first, because that
// builds the floor and sets m_Link.
class CrowdLinkTest : public CrowdWorldTest
{
protected:
    // Two islands of a 20 x 20 floor (a trench of holes at x = 5 .. 13) joined by one link of
    // length 10 from (4.5, 10.5) to (14.5, 10.5).
    CrowdManager& Islands()
    {
        std::vector<int> holes;
        for (int z = 0; z < 20; ++z)
            for (int x = 5; x < 14; ++x)
                holes.push_back(x + z * 20);
        CrowdManager& crowd = Floor(20, holes);
        NavLinkParams params;
        // Both ends lie in the middle of a quad, 0.5 m inside their island, as the trench runs
        // from x = 5 to x = 14.
        params.start = Vector3f(4.5f, 0, 10.5f);
        params.end = Vector3f(14.5f, 0, 10.5f);
        params.up = Vector3f(0, 1, 0);
        params.flags = 1;
        m_Link = Store().CreateNavLink(params, 0.5f, 1.0f);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_NE(m_Link, 0u);
        return crowd;
    }
    NavRef m_Link = 0;
};

TEST_F(CrowdLinkTest, ALinkOfLength10IsCrossedInAbout143Seconds)
{
    CrowdManager& crowd = Islands();
    const CrowdHandle handle = Add(Vector3f(2.5f, 0, 10.5f), Walker(kCrowdAutoTraverseOffMeshLink | kCrowdAutoBraking));
    const Vector3f target(17.5f, 0, 10.5f);
    ASSERT_TRUE(crowd.RequestMoveTarget(handle, target));
    int onLink = 0;
    for (int frame = 0; frame < 400; ++frame)
    {
        Step(1);
        if (Agent(handle).moveState == kCrowdMoveOnLink)
        {
            ++onLink;
            EXPECT_TRUE(crowd.IsOffMeshLinkOccupied(m_Link));
            EXPECT_EQ(crowd.GetRemainingDistance(handle), std::numeric_limits<float>::infinity());
            // The traversal is dereferenced unchecked, so this has to stay under the test for the
            // on-link state.
            const OffMeshLinkTraversal& traversal = *crowd.GetOffMeshLinkTraversal(handle);
            EXPECT_NEAR(traversal.length, 10.0f, 1e-4f);
        }
    }
    // elapsed grows by 2 * 3.5 * 0.02 a frame; the approach is min(1.5, 1.125).
    EXPECT_NEAR(float(onLink) * 0.02f, 1.43f, 0.03f);
    EXPECT_FALSE(crowd.IsOffMeshLinkOccupied(m_Link));
    ExpectNavPoint(Agent(handle).position, target, 0.05f);
}

TEST_F(CrowdLinkTest, TheSecondAgentWaitsInState3UntilTheLinkIsFree)
{
    CrowdManager& crowd = Islands();
    const CrowdAgentParams params = Walker(kCrowdAutoTraverseOffMeshLink | kCrowdAutoBraking);
    const CrowdHandle first = Add(Vector3f(2.5f, 0, 10.5f), params);
    // The second agent starts 4 m from the link and the first 2 m, so the first gets there
    // earlier. Their targets are 2 m apart, more than the two radii, so both can stand on their
    // own.
    const CrowdHandle second = Add(Vector3f(0.5f, 0, 10.5f), params);
    ASSERT_TRUE(crowd.RequestMoveTarget(first, Vector3f(17.5f, 0, 10.5f)));
    ASSERT_TRUE(crowd.RequestMoveTarget(second, Vector3f(17.5f, 0, 12.5f)));
    bool waited = false;
    bool secondCrossed = false;
    uint8_t before = kCrowdMoveIdle;
    for (int frame = 0; frame < 600; ++frame)
    {
        Step(1);
        const uint8_t a = Agent(first).moveState;
        const uint8_t b = Agent(second).moveState;
        EXPECT_FALSE(a == kCrowdMoveOnLink && b == kCrowdMoveOnLink) << "one agent on the link at a time";
        if (b == kCrowdMoveWaitingForLink)
        {
            // Links are entered before they are crossed: the frame the first agent leaves, the
            // second still found the link taken.
            EXPECT_TRUE(a == kCrowdMoveOnLink || before == kCrowdMoveOnLink) << frame;
            waited = true;
        }
        secondCrossed = secondCrossed || b == kCrowdMoveOnLink;
        // Must come last in the loop: the check above needs the first agent's state from the
        // previous frame.
        before = a;
    }
    // Without this the check inside the waiting branch could pass by never having run.
    EXPECT_TRUE(waited);
    EXPECT_TRUE(secondCrossed);
    ExpectNavPoint(Agent(first).position, Vector3f(17.5f, 0, 10.5f), 0.05f);
    ExpectNavPoint(Agent(second).position, Vector3f(17.5f, 0, 12.5f), 0.05f);
}

TEST_F(CrowdUpdateTest, OverlappingAgentsArePushedByPriority)
{
    struct Row
    {
        uint8_t first;
        uint8_t second;
        bool firstMoves;
        bool secondMoves;
    };
    // Equal priorities share the push (weight 0.5 each); the less important agent takes it all
    // (weight 1) and the more important one none (it never lists a less important neighbour).
    const Row rows[] = {{49, 49, true, true}, {30, 70, true, false}, {70, 30, false, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(int(row.first) * 1000 + int(row.second));
        if (m_Crowd == nullptr)
            Floor(20);
        else
        {
            // A new crowd for each later row, so that agents of the row before do not push the new
            // pair.
            m_Crowd = std::make_unique<CrowdManager>();
            ASSERT_TRUE(m_Crowd->Initialize(4));
            ASSERT_TRUE(m_Crowd->InitQueries(&Store(), nullptr, 4096));
        }
        CrowdAgentParams params = Walker(kCrowdAvoidObstacles);
        params.priority = row.first;
        const CrowdHandle first = Add(Vector3f(10.0f, 0, 10.5f), params);
        params.priority = row.second;
        // The centres are 0.5 m apart where the radii ask for 1 m. Neither agent has a target, so
        // any movement comes from the push.
        const CrowdHandle second = Add(Vector3f(10.5f, 0, 10.5f), params);
        Step(1);
        // Comparing two flags also checks the agent that must not move. The margin of 0.01 keeps
        // rounding from counting as movement.
        EXPECT_EQ(Agent(first).position.x < 10.0f - 0.01f, row.firstMoves) << Agent(first).position.x;
        EXPECT_EQ(Agent(second).position.x > 10.5f + 0.01f, row.secondMoves) << Agent(second).position.x;
        if (row.firstMoves && row.secondMoves)
        {
            EXPECT_NEAR(10.0f - Agent(first).position.x, Agent(second).position.x - 10.5f, 1e-4f);
        }
    }
}

TEST_F(CrowdUpdateTest, StoppingDistanceEndsTheSteeringShortOfTheTarget)
{
    CrowdManager& crowd = Floor(20);
    // No auto braking, so the agent reaches the 2 m mark at full speed and the run-on is at its
    // longest: 3.5 * 3.5 / 16 = 0.77 m, ending near x = 11.27.
    CrowdAgentParams params = Walker(0);
    params.stoppingDistance = 2.0f;
    const CrowdHandle handle = Add(Vector3f(2.5f, 0, 10.5f), params);
    ASSERT_TRUE(crowd.RequestMoveTarget(handle, Vector3f(12.5f, 0, 10.5f)));
    Step(300);
    // Steering asks for speed 0 once less than 2 m are left; from 3.5 m/s at 8 m/s^2 the agent
    // then runs on about 0.77 m.
    EXPECT_EQ(Magnitude(Agent(handle).velocity), 0.0f);
    EXPECT_GT(Agent(handle).position.x, 12.5f - 2.0f);
    EXPECT_LT(Agent(handle).position.x, 12.5f - 2.0f + 1.0f);
}

// Sixty agents of every avoidance quality crossing a 24 x 24 floor with two walls, each with a
// gap, between them: every frame's positions, velocities, corners and move states byte for byte.
// The fingerprint was taken when each corner portal looked its polygon up three times over.
TEST_F(CrowdUpdateTest, ASeededCrowdKeepsEveryFrameByteForByte)
{
    // The gaps are at z = 10 to 13 in the wall at x = 8 and at z = 3 to 6 in the one at x = 15. As
    // they do not line up, the ways between them have to bend.
    std::vector<int> holes;
    for (int z = 0; z < 24; ++z)
    {
        if (z < 10 || z > 12)
            holes.push_back(8 + z * 24);
        if (z < 3 || z > 5)
            holes.push_back(15 + z * 24);
    }
    Floor(24, holes);
    uint32_t seed = 4321u;
    const auto next = [&seed] {
        // The unsigned product wraps by definition, so the sequence is the same everywhere. The
        // shift leaves 24 bits, which a float holds exactly, and the result is at least 0 and
        // below 1.
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    std::vector<CrowdHandle> handles;
    for (int i = 0; i < 60; ++i)
    {
        CrowdAgentParams params = Walker();
        params.obstacleAvoidanceType = uint8_t(i % 5);
        params.priority = uint8_t(40 + i % 3 * 5);
        const bool west = (i & 1) == 0;
        // One statement for each draw keeps the order of the next() calls fixed. As arguments of
        // one call their order would be up to the compiler, and the scene would change with it.
        const float startX = west ? 1.0f + 5.0f * next() : 18.0f + 5.0f * next();
        const float startZ = 1.0f + 22.0f * next();
        const CrowdHandle handle = Add(Vector3f(startX, 0, startZ), params);
        const float targetX = west ? 18.0f + 5.0f * next() : 1.0f + 5.0f * next();
        const float targetZ = 1.0f + 22.0f * next();
        m_Crowd->RequestMoveTarget(handle, Vector3f(targetX, 0, targetZ));
        handles.push_back(handle);
    }
    std::vector<uint8_t> bytes;
    // Copies the value as it lies in memory, so field widths, byte order and the order of the
    // put() calls are all part of the fingerprint.
    const auto put = [&bytes](const auto& value) {
        const auto* b = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), b, b + sizeof(value));
    };
    int turning = 0;
    for (int frame = 0; frame < 150; ++frame)
    {
        m_Crowd->Update(0.04f);
        for (CrowdHandle handle : handles)
        {
            const CrowdAgent& agent = *m_Crowd->GetAgent(handle);
            put(agent.position);
            put(agent.velocity);
            put(agent.moveState);
            put(agent.cornerCount);
            // Just the corners in use are written. Whatever the arrays hold past cornerCount has
            // no influence on the hash.
            for (int32_t c = 0; c < agent.cornerCount; ++c)
            {
                put(agent.cornerPositions[c]);
                put(agent.cornerFlags[c]);
                put(agent.cornerRefs[c]);
            }
            turning += agent.cornerCount > 1 ? 1 : 0;
        }
    }
    // Counts agents with more than one corner over all frames, out of 60 * 150 = 9000. It shows
    // that the fingerprint covers bent corridors and not just straight walks.
    EXPECT_GT(turning, 1000) << "the agents' corridors turn corners";
    EXPECT_EQ(CityHash64(bytes.data(), bytes.size()), 0x901b69e64027f9edull);
}
