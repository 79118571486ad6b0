/*
 * Checks the crowd manager and its handle packing with GoogleTest, from pool growth and slot reuse
 * to move requests, given paths, off-mesh links and obstacle shapes. The fixture attaches a small
 * tile of quads to a test world and builds a crowd over its store; tests then act through handles
 * and read the agent, corridor, request queue and path queue behind them. Apart from one call on a
 * purged crowd, no update runs here, so states that an update would produce, such as a finished
 * path or a search under way, are written by hand. Changes to the grid have to come before the
 * crowd is built, because building it attaches the tile.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Query/SearchNodePool.h"
#include "Runtime/Navigation/Query/Tests/NavQueryWorld.h"

// The kind sits in the low 4 bits (agent 1, obstacle 2), the slot index in the 32 bits from bit 4,
// and the version in the 16 bits from bit 36. Obstacle slot 3 at version 2 is therefore 2 << 36 |
// 3 << 4 | 2.
TEST(CrowdHandleTest, PacksKindIndexAndVersionIntoTheirBits)
{
    EXPECT_EQ(MakeCrowdHandle(kCrowdHandleKindAgent, 0, 1), (CrowdHandle(1) << 36) | 1u);
    EXPECT_EQ(MakeCrowdHandle(kCrowdHandleKindObstacle, 3, 2), (CrowdHandle(2) << 36) | (CrowdHandle(3) << 4) | 2u);
    // Index and version at their widest fill bits 4 to 51 with ones, so a field that spilled into
    // its neighbour would show both in the raw value and in the fields read back.
    const CrowdHandle widest = MakeCrowdHandle(kCrowdHandleKindAgent, 0xFFFFFFFFu, 0xFFFFu);
    EXPECT_EQ(widest, 0x000FFFFFFFFFFFF1ull) << "nothing above bit 51";
    EXPECT_EQ(CrowdHandleKind(widest), kCrowdHandleKindAgent);
    EXPECT_EQ(CrowdHandleIndex(widest), 0xFFFFFFFFu);
    EXPECT_EQ(CrowdHandleVersion(widest), 0xFFFFu);
    // 0x12345 has 17 bits; the top one is cut off, which leaves 0x2345 and keeps the kind and
    // index untouched.
    EXPECT_EQ(MakeCrowdHandle(kCrowdHandleKindAgent, 5, 0x12345u), MakeCrowdHandle(kCrowdHandleKindAgent, 5, 0x2345u))
        << "versions keep their low 16 bits";
}

// A slot's version runs from 1 to 65535 and then starts again at 1, so one full cycle has 65535
// steps, not 65536. The long removal tests further down count on that length.
TEST(CrowdHandleTest, SlotVersionsSkipZeroWhenTheyWrap)
{
    EXPECT_EQ(NextCrowdSlotVersion(1), 2u);
    EXPECT_EQ(NextCrowdSlotVersion(65534), 65535u);
    EXPECT_EQ(NextCrowdSlotVersion(65535), 1u);
}

// Holds the grid, its tile and the crowd for one test. A test calls Crowd() first, since the
// helpers for quads, agents and paths depend on the tile and the crowd it creates; the test
// without a tile store builds the crowd itself instead.
class CrowdManagerTest : public NavQueryWorldTest
{
protected:
    void TearDown() override
    {
        // The crowd was given a pointer to the world's store, so it is destroyed before the base
        // class takes the world down. Left to the member's own destructor, it would go only after
        // TearDown had finished.
        m_Crowd.reset();
        NavQueryWorldTest::TearDown();
    }

    // A fresh crowd of 4 slots over the default 4 x 4 grid of 1 m quads, as the navigation
    // manager sets one up.
    CrowdManager& Crowd()
    {
        // The grid is read here, so holes and areas set on m_Grid after this call do not reach the
        // attached tile.
        m_Tile = Attach(MakeGridTile(m_Grid), Surface());
        m_Crowd = std::make_unique<CrowdManager>();
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and cannot
        // stand in a function that returns a reference.
        EXPECT_TRUE(m_Crowd->Initialize(4));
        EXPECT_TRUE(m_Crowd->InitQueries(&Store(), nullptr, 4096));
        return *m_Crowd;
    }
    NavRef Q(int x, int z) const { return Quad(m_Tile, m_Grid, x, z); }
    Vector3f C(int x, int z) const { return QuadCentre(m_Grid, x, z); }
    CrowdHandle Add(const Vector3f& position, float radius = 0.5f)
    {
        // The full mask admits all areas and the type -1 matches any surface, so only the position
        // and the radius, which scales the search box, decide whether a polygon is found. Without
        // one the result is 0.
        CrowdAgentParams params;
        params.radius = radius;
        return m_Crowd->AddAgent(position, 0xFFFFFFFFu, -1, params);
    }
    // A corridor of three quads along x from the agent's quad, as a finished search leaves it.
    void GiveThreeQuadPath(CrowdHandle handle, int z)
    {
        // The three quads are neighbours along row z, and the agent is expected to stand on the
        // first one. The target is the centre of the third, 2 m from the centre of the first.
        const NavRef path[] = {Q(0, z), Q(1, z), Q(2, z)};
        CrowdAgent* agent = m_Crowd->GetAgent(handle);
        agent->corridor.SetCorridorPath(C(2, z), path, 3, false, *m_Crowd->MainQuery());
        // A stale corridor has stamp 0 and is not retargeted in place, so the mark is cleared to
        // make the path count as current in the tests that compare stamps or move the target.
        agent->corridor.SetCorridorStale(false);
    }

    NavTestGrid m_Grid;
    NavRef m_Tile = 0;
    std::unique_ptr<CrowdManager> m_Crowd;
};

TEST_F(CrowdManagerTest, InitialisingSizesThePoolsQueriesAndPathBuffer)
{
    CrowdManager& crowd = Crowd();
    EXPECT_EQ(crowd.AgentCapacity(), 4);
    EXPECT_EQ(crowd.ObstacleCapacity(), 4);
    EXPECT_EQ(crowd.PathBufferCapacity(), 32);
    EXPECT_EQ(crowd.avoidancePredictionTime, 2.0f);
    EXPECT_EQ(crowd.pathfindingIterationsPerFrame, 100);
    ASSERT_NE(crowd.MainQuery(), nullptr);
    EXPECT_NE(crowd.MainQuery()->MainNodePool(), nullptr);
    for (int i = 0; i < kCrowdJobQueryCount; ++i)
        EXPECT_NE(crowd.JobQuery(i), nullptr) << i;
    ASSERT_NE(crowd.GetPathQueue().Query(), nullptr);
    // This is the filter that new agents take their costs from. All mask bits are set, type -1
    // matches any surface, and each area costs 1, which the cost tests below use as the starting
    // value.
    const NavAreaFilter& filter = crowd.DefaultFilter();
    EXPECT_EQ(filter.requiredFlags, 0xFFFFFFFFu);
    EXPECT_EQ(filter.agentTypeID, -1);
    for (float cost : filter.costPerArea)
        EXPECT_EQ(cost, 1.0f);
}

// The main query gets the smaller of the request and 512, while the path queue's query gets the
// full request: 4096 gives 512 and 4096, but 300 gives 300 for both. The job queries keep their
// fixed size whatever is requested.
TEST_F(CrowdManagerTest, TheMainQueryIsCappedAt512NodesTheJobQueriesHave500)
{
    struct Row
    {
        int requested;
        int mainNodes;
        int queueNodes;
    };
    const Row rows[] = {
        {4096, 512, 4096}, // what the navigation manager asks for
        {300, 300, 300},
        {512, 512, 512},
    };
    CrowdManager& crowd = Crowd();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.requested);
        // Calling this again on a crowd that is already set up replaces the pools, so the rows
        // also show the size going down to 300 and up again to 512.
        ASSERT_TRUE(crowd.InitQueries(&Store(), nullptr, row.requested));
        EXPECT_EQ(crowd.MainQuery()->MainNodePool()->Capacity(), row.mainNodes);
        EXPECT_EQ(crowd.GetPathQueue().Query()->MainNodePool()->Capacity(), row.queueNodes);
        for (int i = 0; i < kCrowdJobQueryCount; ++i)
            EXPECT_EQ(crowd.JobQuery(i)->MainNodePool()->Capacity(), kCrowdJobQueryNodes) << i;
    }
}

TEST_F(CrowdManagerTest, AllFiveAvoidanceRecordsStartAtTheDefaults)
{
    CrowdManager& crowd = Crowd();
    for (int i = 0; i < kCrowdAvoidanceRecordCount; ++i)
    {
        SCOPED_TRACE(i);
        ObstacleAvoidanceParams record;
        // A value that no default has, so the checks below pass only if the getter really fills in
        // the record.
        record.velocityBias = -1.0f;
        ASSERT_TRUE(crowd.GetObstacleAvoidanceParams(i, record));
        EXPECT_EQ(record.velocityBias, 0.7f);
        EXPECT_EQ(record.desiredVelocityWeight, 0.2f);
        EXPECT_EQ(record.currentVelocityWeight, 0.1f);
        EXPECT_EQ(record.timeToImpactWeight, 2.0f);
        EXPECT_EQ(record.adaptiveDivisions, 7);
        EXPECT_EQ(record.adaptiveRings, 3);
        EXPECT_EQ(record.adaptiveDepth, 3);
    }
    ObstacleAvoidanceParams record;
    // Valid records are 0 to 4. The indices just outside on both sides are refused with false by
    // the getter, and the setter refuses 5 in the same way.
    EXPECT_FALSE(crowd.GetObstacleAvoidanceParams(5, record));
    EXPECT_FALSE(crowd.GetObstacleAvoidanceParams(-1, record));
    EXPECT_FALSE(crowd.SetObstacleAvoidanceParams(5, record));
}

// Levels 1 to 4 take their weights from record 0 and only their divisions, rings and depth from a
// fixed table; record 0 itself is left alone.
TEST_F(CrowdManagerTest, QualityLevelsCopyRecordZeroWithTheirOwnSampling)
{
    CrowdManager& crowd = Crowd();
    ObstacleAvoidanceParams base;
    base.velocityBias = 0.5f;
    base.timeToImpactWeight = 3.0f;
    // Record 0 has to be set before the levels are made, because they copy what it holds at that
    // moment. The two changed weights differ from the defaults of 0.7 and 2, so a level that kept
    // its own would be noticed.
    ASSERT_TRUE(crowd.SetObstacleAvoidanceParams(0, base));
    SetCrowdAvoidanceQualityLevels(crowd);
    struct Row
    {
        int level;
        uint8_t divisions, rings, depth;
    };
    const Row rows[] = {
        {0, 7, 3, 3}, // record 0 keeps its own
        {1, 5, 2, 1},
        {2, 5, 2, 2},
        {3, 7, 2, 3},
        {4, 7, 3, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.level);
        ObstacleAvoidanceParams record;
        ASSERT_TRUE(crowd.GetObstacleAvoidanceParams(row.level, record));
        EXPECT_EQ(record.velocityBias, 0.5f);
        EXPECT_EQ(record.timeToImpactWeight, 3.0f);
        EXPECT_EQ(record.adaptiveDivisions, row.divisions);
        EXPECT_EQ(record.adaptiveRings, row.rings);
        EXPECT_EQ(record.adaptiveDepth, row.depth);
    }
}

// The start point hangs 0.6 m above the grid, within the search box of 7.5 m for this radius, and
// is dropped onto the surface. Its x of 1.5 and z of 2.5 fall in quad (1, 2).
TEST_F(CrowdManagerTest, AnAddedAgentStandsOnTheNearestPolygon)
{
    CrowdManager& crowd = Crowd();
    CrowdAgentParams params;
    params.radius = 0.5f;
    params.speed = 7.0f;
    params.updateFlags = kCrowdAvoidObstacles | kCrowdAutoBraking;
    const CrowdHandle handle = crowd.AddAgent(Vector3f(1.5f, 0.6f, 2.5f), 0xFFFFFFFFu, -1, params);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(CrowdHandleKind(handle), kCrowdHandleKindAgent);
    // The first agent of a fresh crowd takes slot 0, and a slot's first version is 1.
    EXPECT_EQ(CrowdHandleIndex(handle), 0u);
    EXPECT_EQ(CrowdHandleVersion(handle), 1u);
    const CrowdAgent* agent = crowd.GetAgent(handle);
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(crowd.GetAgentHandle(*agent), handle);
    ExpectNavPoint(agent->position, Vector3f(1.5f, 0, 2.5f));
    // With its target equal to its position and a corridor of one polygon, a new agent has nowhere
    // to go, which is why it starts idle.
    EXPECT_EQ(agent->targetPosition, agent->position);
    ASSERT_EQ(agent->corridor.PathCount(), 1);
    EXPECT_EQ(agent->corridor.FirstPolygon(), Q(1, 2));
    EXPECT_TRUE(agent->corridor.IsValid());
    EXPECT_EQ(agent->flags, kCrowdAgentInUse);
    EXPECT_EQ(agent->moveState, kCrowdMoveIdle);
    EXPECT_EQ(agent->requestState, kCrowdRequestNone);
    // -1 marks the distance as not known; GetRemainingDistance then works it out when asked.
    EXPECT_EQ(agent->remainingDistance, -1.0f);
    EXPECT_EQ(agent->targetRef, 0u);
    EXPECT_EQ(agent->params.speed, 7.0f);
    EXPECT_EQ(agent->params.updateFlags, kCrowdAvoidObstacles | kCrowdAutoBraking);
    EXPECT_EQ(crowd.GetAgentFilter(handle)->agentTypeID, -1);
}

// The box reaches 20 radii from the point in x and z and 15 in y. A radius of 0.5 gives 10 m and
// 7.5 m, a radius of 0.05 only 1 m sideways. An agent is accepted as soon as the box touches the
// grid, even if the point lies far outside it.
TEST_F(CrowdManagerTest, AgentsAreLookedForInABoxOf20By15By20Radii)
{
    CrowdManager& crowd = Crowd();
    // The grid covers x and z in [0, 4] at height 0.
    struct Row
    {
        Vector3f position;
        float radius;
        bool found;
    };
    const Row rows[] = {
        {Vector3f(13.5f, 0, 2), 0.5f, true},    // 9.5 m off in x, box 10 m
        {Vector3f(14.5f, 0, 2), 0.5f, false},   // 10.5 m off
        {Vector3f(2, 0, -9.5f), 0.5f, true},    // 9.5 m off in z
        {Vector3f(2, 0, -10.5f), 0.5f, false},  // 10.5 m off
        {Vector3f(2, 7.0f, 2), 0.5f, true},     // 7 m above, box 7.5 m
        {Vector3f(2, 8.0f, 2), 0.5f, false},    // 8 m above
        {Vector3f(5.5f, 0, 2), 0.05f, false},   // 1.5 m off, box 1 m for a thin agent
        {Vector3f(100, 0, 100), 0.5f, false},   // nowhere near
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.position.x << " " << row.position.y << " " << row.position.z);
        const CrowdHandle handle = Add(row.position, row.radius);
        EXPECT_EQ(handle != 0, row.found);
        // For a refused row the handle is 0, and removing it has to do nothing. The accepted
        // agents are removed so that their slots are free for the next row.
        crowd.RemoveAgent(handle);
    }
    // Five of the rows are refused. If each refusal kept a slot, the fifth would outgrow the four
    // slots and double the pool.
    EXPECT_EQ(crowd.AgentCapacity(), 4) << "a refused agent takes no slot";
}

// The crowd is made without the fixture's Crowd(), which would also hand it the store. Initialize
// alone provides the slots, but with no store there is no polygon to stand on, so adding yields 0.
TEST_F(CrowdManagerTest, NoAgentWithoutATileStore)
{
    m_Crowd = std::make_unique<CrowdManager>();
    ASSERT_TRUE(m_Crowd->Initialize(4));
    EXPECT_EQ(Add(Vector3f(1, 0, 1)), 0u);
}

TEST_F(CrowdManagerTest, APurgedCrowdKeepsNothingOfTheStoreItWasGiven)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle agent = Add(C(1, 1));
    ASSERT_NE(agent, 0u);
    crowd.Purge();
    EXPECT_EQ(crowd.TileStore(), nullptr) << "the store may be freed next";
    EXPECT_EQ(crowd.MainQuery(), nullptr);
    EXPECT_EQ(Add(C(2, 2)), 0u);
    // An update of a purged crowd has no store and no queries to work with and has to pass without
    // touching either.
    crowd.Update(0.02f);
    // InitQueries alone is enough here; Initialize is not called a second time.
    EXPECT_TRUE(crowd.InitQueries(&Store(), nullptr, 4096));
    EXPECT_NE(Add(C(2, 2)), 0u) << "a new store brings the crowd back";
}

// A surface matches an agent by its exact type or by -1, so type 0 finds this grid and type 7 does
// not. The area mask has one bit per area: 0x2 admits only area 1, and the grid's quads are area
// 0.
TEST_F(CrowdManagerTest, AnAgentOfAnotherAgentTypeFindsNoPolygon)
{
    CrowdManager& crowd = Crowd();
    CrowdAgentParams params;
    EXPECT_NE(crowd.AddAgent(C(1, 1), 0xFFFFFFFFu, 0, params), 0u) << "the grid's surface is built for type 0";
    EXPECT_EQ(crowd.AddAgent(C(1, 1), 0xFFFFFFFFu, 7, params), 0u);
    EXPECT_EQ(crowd.AddAgent(C(1, 1), 0x2u, -1, params), 0u) << "area 0 is not in the mask";
}

// Handles carry a slot index and not an address, so they outlive the move to a larger pool. The
// agents' positions and corridors have to come along, which is checked through a fresh lookup of
// each handle.
TEST_F(CrowdManagerTest, TheFifthAgentDoublesThePoolAndEarlierHandlesStayValid)
{
    CrowdManager& crowd = Crowd();
    std::vector<CrowdHandle> handles;
    for (int i = 0; i < 4; ++i)
        handles.push_back(Add(C(i, 0)));
    EXPECT_EQ(crowd.AgentCapacity(), 4);
    handles.push_back(Add(C(0, 3)));
    ASSERT_NE(handles.back(), 0u);
    EXPECT_EQ(crowd.AgentCapacity(), 8);
    EXPECT_EQ(CrowdHandleIndex(handles.back()), 4u);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const CrowdAgent* agent = crowd.GetAgent(handles[size_t(i)]);
        ASSERT_NE(agent, nullptr);
        ExpectNavPoint(agent->position, C(i, 0));
        EXPECT_EQ(agent->corridor.FirstPolygon(), Q(i, 0));
    }
    // Five agents exist already, so these four make nine. Slots 5, 6 and 7 fill the pool of 8 and
    // the last agent forces the step to 16.
    for (int i = 0; i < 4; ++i)
        Add(C(i, 2));
    EXPECT_EQ(crowd.AgentCapacity(), 16) << "the ninth doubles again";
}

// Obstacle slots are handed out in order from 0, and the fifth doubles the pool from 4 to 8. A new
// obstacle is a capsule until a shape is set.
TEST_F(CrowdManagerTest, TheObstaclePoolDoublesToo)
{
    CrowdManager& crowd = Crowd();
    std::vector<CrowdHandle> handles;
    for (int i = 0; i < 5; ++i)
        handles.push_back(crowd.AddObstacle());
    EXPECT_EQ(crowd.ObstacleCapacity(), 8);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(CrowdHandleKind(handles[size_t(i)]), kCrowdHandleKindObstacle);
        EXPECT_EQ(CrowdHandleIndex(handles[size_t(i)]), uint32_t(i));
        ASSERT_NE(crowd.GetObstacle(handles[size_t(i)]), nullptr);
        EXPECT_EQ(crowd.GetObstacle(handles[size_t(i)])->shape, kCrowdObstacleCapsule);
    }
}

// The free slots work as a stack. Slots 0 and 1 are freed in that order, so the next two agents
// get slot 1 and then slot 0, both at version 2. Slot 3, not used so far, comes last and still has
// version 1.
TEST_F(CrowdManagerTest, FreedSlotsAreReusedLastFreedFirst)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle a = Add(C(0, 0));
    const CrowdHandle b = Add(C(1, 0));
    Add(C(2, 0));
    crowd.RemoveAgent(a);
    crowd.RemoveAgent(b);
    const CrowdHandle first = Add(C(3, 3));
    const CrowdHandle second = Add(C(2, 3));
    EXPECT_EQ(CrowdHandleIndex(first), CrowdHandleIndex(b));
    EXPECT_EQ(CrowdHandleIndex(second), CrowdHandleIndex(a));
    EXPECT_EQ(CrowdHandleVersion(first), 2u);
    EXPECT_EQ(Add(C(1, 3)), MakeCrowdHandle(kCrowdHandleKindAgent, 3, 1)) << "then the untouched slot";
}

// Removing an agent raises its slot's version, so the old handle, version 1, no longer matches the
// slot's new owner at version 2. Lookups, move requests and removals all go through that
// comparison.
TEST_F(CrowdManagerTest, AStaleHandleIsRefusedAfterItsSlotIsReused)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle old = Add(C(0, 0));
    crowd.RemoveAgent(old);
    EXPECT_EQ(crowd.GetAgent(old), nullptr);
    const CrowdHandle reused = Add(C(3, 3));
    ASSERT_EQ(CrowdHandleIndex(reused), CrowdHandleIndex(old));
    EXPECT_EQ(crowd.GetAgent(old), nullptr);
    EXPECT_FALSE(crowd.RequestMoveTarget(old, C(1, 1)));
    // This second removal names the same slot as the new agent. Without the version check it would
    // free a slot that is in use.
    crowd.RemoveAgent(old);
    const CrowdAgent* agent = crowd.GetAgent(reused);
    ASSERT_NE(agent, nullptr) << "removing by the stale handle leaves the new agent";
    ExpectNavPoint(agent->position, C(3, 3));
    EXPECT_EQ(agent->flags & kCrowdAgentHasTarget, 0);
    // Other malformed handles.
    EXPECT_EQ(crowd.GetAgent(0), nullptr);
    // Index and version are right in this handle and the next, and only the kind is wrong: first
    // an obstacle, then a kind that is neither agent nor obstacle.
    EXPECT_EQ(crowd.GetAgent(MakeCrowdHandle(kCrowdHandleKindObstacle, CrowdHandleIndex(reused), 2)), nullptr);
    EXPECT_EQ(crowd.GetAgent(MakeCrowdHandle(3, CrowdHandleIndex(reused), 2)), nullptr);
    EXPECT_EQ(crowd.GetAgent(MakeCrowdHandle(kCrowdHandleKindAgent, 4, 1)), nullptr) << "past the capacity";
    EXPECT_EQ(crowd.GetObstacle(reused), nullptr) << "an agent handle names no obstacle";
    // A refused handle gives the zero vector here instead of an error.
    EXPECT_EQ(crowd.GetSteeringTarget(old), Vector3f(0, 0, 0));
}

// The agent is removed and added again in the same slot. The version starts at 1 and gains one per
// round, so after the loop's 65534 rounds it is 65535, and one more removal takes it back to 1.
TEST_F(CrowdManagerTest, AfterRemovalsOfOneSlotItsVersionWrapsToOne)
{
    CrowdManager& crowd = Crowd();
    CrowdHandle handle = Add(C(0, 0));
    const CrowdHandle first = handle;
    for (int removal = 1; removal < 65535; ++removal)
    {
        crowd.RemoveAgent(handle);
        handle = Add(C(0, 0));
    }
    EXPECT_EQ(CrowdHandleVersion(handle), 65535u);
    crowd.RemoveAgent(handle);
    EXPECT_EQ(crowd.GetAgent(handle), nullptr);
    handle = Add(C(0, 0));
    EXPECT_EQ(CrowdHandleVersion(handle), 1u) << "65535 removals: past 65535 comes 1, not 0";
    EXPECT_EQ(handle, first);
    EXPECT_NE(crowd.GetAgent(handle), nullptr);
    EXPECT_EQ(CrowdHandleIndex(handle), 0u);
}

TEST_F(CrowdManagerTest, ObstacleVersionsWrapToOneAndStaleObstacleHandlesAreRefused)
{
    CrowdManager& crowd = Crowd();
    CrowdHandle handle = crowd.AddObstacle();
    const CrowdHandle first = handle;
    // Values other than zero are left in the slot's first use, so that the zero position found
    // after the wrap is the result of clearing.
    crowd.SetObstaclePositionAndVelocity(handle, Vector3f(1, 2, 3), Vector3f(0, 0, 1));
    crowd.RemoveObstacle(handle);
    EXPECT_EQ(crowd.GetObstacle(handle), nullptr);
    // One removal has already happened, so the first round gets version 2 and round 65534 gets
    // version 65535, the last before the wrap.
    for (int removal = 1; removal < 65535; ++removal)
    {
        handle = crowd.AddObstacle();
        crowd.RemoveObstacle(handle);
    }
    EXPECT_EQ(CrowdHandleVersion(handle), 65535u);
    handle = crowd.AddObstacle();
    EXPECT_EQ(handle, first);
    const CrowdObstacle* obstacle = crowd.GetObstacle(handle);
    ASSERT_NE(obstacle, nullptr);
    EXPECT_EQ(obstacle->position, Vector3f(0, 0, 0)) << "a reused slot starts zeroed";
    EXPECT_EQ(obstacle->version, 1u);
}

// The array is longer than a filter has areas. Copying all 40 would run past the end of this
// agent's costs, so the filter of the next slot is checked as well.
TEST_F(CrowdManagerTest, AgentAreaCostsCopyAtMost32)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(1, 1));
    const CrowdHandle other = Add(C(2, 2));
    float costs[40];
    for (int i = 0; i < 40; ++i)
        costs[i] = 2.0f + float(i);
    crowd.SetAgentAreaCosts(handle, costs, 40);
    const NavAreaFilter* filter = crowd.GetAgentFilter(handle);
    for (int i = 0; i < kNavAreaCount; ++i)
        EXPECT_EQ(filter->costPerArea[i], costs[i]) << i;
    EXPECT_EQ(crowd.GetAgentFilter(other)->costPerArea[0], 1.0f) << "the neighbouring slot's filter is untouched";
    EXPECT_EQ(crowd.GetAgentFilter(other)->requiredFlags, 0xFFFFFFFFu);
    const float fewer[3] = {9.0f, 9.0f, 9.0f};
    // A count of 0 or below copies nothing. A count of 3 replaces areas 0 to 2 and leaves area 3
    // at its earlier 5.
    crowd.SetAgentAreaCosts(handle, fewer, 0);
    EXPECT_EQ(filter->costPerArea[0], 2.0f) << "count 0 copies nothing";
    crowd.SetAgentAreaCosts(handle, fewer, -3);
    EXPECT_EQ(filter->costPerArea[0], 2.0f);
    crowd.SetAgentAreaCosts(handle, fewer, 3);
    EXPECT_EQ(filter->costPerArea[2], 9.0f);
    EXPECT_EQ(filter->costPerArea[3], costs[3]);
}

// The call that copies a whole array of costs leaves the corridor as it is, even though the cost
// of area 0 goes from 1 to 3. The call for a single area marks the corridor stale, with stamp 0,
// but only if the value differs from the one stored.
TEST_F(CrowdManagerTest, CopiedCostsLeaveThePathButAChangedCostMakesItStale)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 1));
    GiveThreeQuadPath(handle, 1);
    const CrowdAgent* agent = crowd.GetAgent(handle);
    const uint32_t stamp = agent->corridor.Stamp();
    ASSERT_NE(stamp, 0u);
    float costs[2] = {3.0f, 3.0f};
    crowd.SetAgentAreaCosts(handle, costs, 2);
    EXPECT_EQ(agent->corridor.Stamp(), stamp);
    crowd.SetAgentAreaCost(handle, 0, 3.0f);
    EXPECT_EQ(agent->corridor.Stamp(), stamp) << "the same cost again";
    crowd.SetAgentAreaCost(handle, 0, 4.0f);
    EXPECT_EQ(agent->corridor.Stamp(), 0u);
    // These two areas lie just outside the valid range of 0 to kNavAreaCount - 1; the calls only
    // have to return.
    crowd.SetAgentAreaCost(handle, kNavAreaCount, 4.0f);
    crowd.SetAgentAreaCost(handle, -1, 4.0f);
}

// The new cost is compared with each agent's own filter. One agent has the default of 1, one
// already has the new cost of 5, and one stands still without a path, so one call shows all three
// outcomes.
TEST_F(CrowdManagerTest, ACrowdWideCostMakesStaleOnlyThePathsWhoseCostChanged)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle walking = Add(C(0, 1));
    const CrowdHandle standing = Add(C(0, 3));
    const CrowdHandle costly = Add(C(0, 2));
    GiveThreeQuadPath(walking, 1);
    GiveThreeQuadPath(costly, 2);
    const uint32_t stamp = crowd.GetAgent(walking)->corridor.Stamp();
    crowd.SetAreaCost(3, 1.0f);
    EXPECT_EQ(crowd.GetAgent(walking)->corridor.Stamp(), stamp) << "the cost did not change";
    crowd.SetAgentAreaCost(costly, 3, 5.0f);
    const uint32_t costlyStamp = crowd.GetAgent(costly)->corridor.Stamp();
    // Setting the agent's own cost has just made its path stale. It is given the path again, so
    // that a stamp of 0 after the crowd-wide change could come only from that change.
    GiveThreeQuadPath(costly, 2);
    ASSERT_NE(crowd.GetAgent(costly)->corridor.Stamp(), costlyStamp);
    crowd.SetAreaCost(3, 5.0f);
    EXPECT_EQ(crowd.GetAgent(walking)->corridor.Stamp(), 0u);
    EXPECT_NE(crowd.GetAgent(costly)->corridor.Stamp(), 0u) << "its cost was 5 already";
    EXPECT_NE(crowd.GetAgent(standing)->corridor.Stamp(), 0u) << "one polygon and no corners: nothing to make stale";
    // The standing agent's corridor is left alone, but its filter still takes the new cost, which
    // its next search will use.
    EXPECT_EQ(crowd.GetAgentFilter(standing)->costPerArea[3], 5.0f);
    EXPECT_EQ(crowd.DefaultFilter().costPerArea[3], 5.0f);
    const CrowdHandle later = Add(C(3, 3));
    EXPECT_EQ(crowd.GetAgentFilter(later)->costPerArea[3], 5.0f) << "new agents copy the default costs";
}

// The second request finds the agent already queued and only replaces its target, so the queue
// keeps one entry. The queue holds slot indices, not handles.
TEST_F(CrowdManagerTest, TwoRequestsBeforeTheSearchQueueOneTowardsTheSecondTarget)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 0));
    EXPECT_TRUE(crowd.RequestMoveTarget(handle, C(3, 0)));
    EXPECT_TRUE(crowd.RequestMoveTarget(handle, Vector3f(3.5f, 0, 3.2f)));
    ASSERT_EQ(crowd.RequestQueueCount(), 1);
    EXPECT_EQ(crowd.RequestQueue()[0], CrowdHandleIndex(handle));
    const CrowdAgent* agent = crowd.GetAgent(handle);
    EXPECT_EQ(agent->targetRef, Q(3, 3));
    // The target is stored as it was asked for, while targetRef names the polygon it falls on,
    // here quad (3, 3).
    EXPECT_EQ(agent->targetPosition, Vector3f(3.5f, 0, 3.2f));
    EXPECT_EQ(agent->requestState, kCrowdRequestQueued);
    EXPECT_EQ(agent->moveState, kCrowdMoveWalking);
    EXPECT_EQ(agent->flags & (kCrowdAgentRequestPending | kCrowdAgentHasTarget),
        kCrowdAgentRequestPending | kCrowdAgentHasTarget);
    // The first request's point until the search begins.
    ExpectNavPoint(crowd.GetDestination(handle), C(3, 0));
}

// The point (2.8, 1.2) lies in quad (2, 1), where the corridor already ends. The route through the
// polygons stays valid, so only its end point moves and no request is queued.
TEST_F(CrowdManagerTest, ATargetOnTheCurrentCorridorsLastPolygonOnlyMovesTheCorridorTarget)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 1));
    GiveThreeQuadPath(handle, 1);
    CrowdAgent* agent = crowd.GetAgent(handle);
    // A known distance is put in first, to show that moving the target makes it unknown again.
    agent->remainingDistance = 2.0f;
    EXPECT_TRUE(crowd.RequestMoveTarget(handle, Vector3f(2.8f, 0, 1.2f)));
    EXPECT_EQ(crowd.RequestQueueCount(), 0) << "no search";
    EXPECT_EQ(agent->requestState, kCrowdRequestNone);
    ExpectNavPoint(agent->corridor.Target(), Vector3f(2.8f, 0, 1.2f));
    EXPECT_EQ(agent->corridor.PathCount(), 3);
    EXPECT_EQ(agent->remainingDistance, -1.0f);
    EXPECT_EQ(agent->moveState, kCrowdMoveWalking);
    EXPECT_EQ(agent->flags & kCrowdAgentRequestPending, 0);
    ExpectNavPoint(crowd.GetDestination(handle), Vector3f(2.8f, 0, 1.2f));
    // No corners: the corridor target.
    ExpectNavPoint(crowd.GetSteeringTarget(handle), Vector3f(2.8f, 0, 1.2f));

    // A stale corridor is not retargeted: the path is searched again.
    agent->corridor.SetCorridorStale(true);
    EXPECT_TRUE(crowd.RequestMoveTarget(handle, Vector3f(2.5f, 0, 1.5f)));
    EXPECT_EQ(crowd.RequestQueueCount(), 1);
    ExpectNavPoint(agent->corridor.Target(), Vector3f(2.8f, 0, 1.2f));
}

// The refusal returns false and sets targetRef to 0, yet the position and the target flag are
// kept. The entry left by the first, accepted request stays in the queue.
TEST_F(CrowdManagerTest, ATargetAwayFromTheMeshIsRefusedButRemembered)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 0));
    ASSERT_TRUE(crowd.RequestMoveTarget(handle, C(3, 3)));
    EXPECT_FALSE(crowd.RequestMoveTarget(handle, Vector3f(50, 0, 50)));
    const CrowdAgent* agent = crowd.GetAgent(handle);
    EXPECT_EQ(agent->targetRef, 0u);
    EXPECT_EQ(agent->targetPosition, Vector3f(50, 0, 50));
    EXPECT_NE(agent->flags & kCrowdAgentHasTarget, 0);
    EXPECT_EQ(crowd.RequestQueueCount(), 1) << "the queued request stays";
}

// What matters is whether the new target lies on another polygon. If it does not, the running
// search still leads to the right place; if it does, the search is dropped and the agent loses its
// place at the head of the queue.
TEST_F(CrowdManagerTest, ANewPolygonWhileSearchingRestartsTheRequestAtTheQueuesEnd)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle searched = Add(C(0, 0));
    const CrowdHandle waiting = Add(C(0, 3));
    ASSERT_TRUE(crowd.RequestMoveTarget(searched, C(3, 0)));
    ASSERT_TRUE(crowd.RequestMoveTarget(waiting, C(3, 3)));
    // What the update does when the head's search begins.
    CrowdAgent* agent = crowd.GetAgent(searched);
    agent->requestState = kCrowdRequestSearching;
    ASSERT_NE(crowd.GetPathQueue().Request(Q(0, 0), Q(3, 0), C(0, 0), C(3, 0), *crowd.GetAgentFilter(searched)), 0u);

    // The point (3.3, 0.7) is still in quad (3, 0), the one being searched for.
    EXPECT_TRUE(crowd.RequestMoveTarget(searched, Vector3f(3.3f, 0, 0.7f)));
    EXPECT_EQ(crowd.RequestQueueCount(), 2) << "the same polygon: the search goes on";
    EXPECT_NE(crowd.GetPathQueue().HeldRequest(), 0u);
    EXPECT_EQ(agent->requestState, kCrowdRequestSearching);

    EXPECT_TRUE(crowd.RequestMoveTarget(searched, C(1, 2)));
    EXPECT_EQ(crowd.GetPathQueue().HeldRequest(), 0u) << "the search was dropped";
    ASSERT_EQ(crowd.RequestQueueCount(), 2);
    // The agent that waited is now the head, and the one that changed its mind is queued once,
    // behind it.
    EXPECT_EQ(crowd.RequestQueue()[0], CrowdHandleIndex(waiting));
    EXPECT_EQ(crowd.RequestQueue()[1], CrowdHandleIndex(searched));
    EXPECT_EQ(agent->requestState, kCrowdRequestQueued);
    EXPECT_EQ(agent->targetRef, Q(1, 2));
}

TEST_F(CrowdManagerTest, RemovingAnAgentTakesItOutOfTheRequestQueue)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle a = Add(C(0, 0));
    const CrowdHandle b = Add(C(1, 0));
    const CrowdHandle c = Add(C(2, 0));
    for (CrowdHandle handle : {a, b, c})
        ASSERT_TRUE(crowd.RequestMoveTarget(handle, C(3, 3)));
    // The middle entry is taken out first: the gap has to close without changing the order of the
    // others.
    crowd.RemoveAgent(b);
    ASSERT_EQ(crowd.RequestQueueCount(), 2);
    EXPECT_EQ(crowd.RequestQueue()[0], CrowdHandleIndex(a));
    EXPECT_EQ(crowd.RequestQueue()[1], CrowdHandleIndex(c)) << "later entries move up";

    // The head being searched: the path queue is cleared with it.
    crowd.GetAgent(a)->requestState = kCrowdRequestSearching;
    ASSERT_NE(crowd.GetPathQueue().Request(Q(0, 0), Q(3, 3), C(0, 0), C(3, 3), *crowd.GetAgentFilter(a)), 0u);
    crowd.RemoveAgent(a);
    EXPECT_EQ(crowd.GetPathQueue().HeldRequest(), 0u);
    ASSERT_EQ(crowd.RequestQueueCount(), 1);
    EXPECT_EQ(crowd.RequestQueue()[0], CrowdHandleIndex(c));

    // Slot 0 was freed last and is therefore the one reused, so this agent inherits the slot whose
    // search was just cancelled.
    const CrowdHandle again = Add(C(1, 1));
    ASSERT_EQ(CrowdHandleIndex(again), CrowdHandleIndex(a));
    const CrowdAgent* agent = crowd.GetAgent(again);
    EXPECT_EQ(agent->requestState, kCrowdRequestNone);
    EXPECT_EQ(agent->flags, kCrowdAgentInUse) << "the old agent's request flags are gone";
}

// Flags set by the crowd, such as stopped and arriving, are cleared when a slot changes hands,
// while bit 0x80 survives both the removal and the next AddAgent.
TEST_F(CrowdManagerTest, AReusedSlotKeepsOnlyItsOwnersTwoHighFlags)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 0));
    CrowdAgent* agent = crowd.GetAgent(handle);
    agent->flags |= 0x80 | kCrowdAgentStopped | kCrowdAgentArriving;
    crowd.RemoveAgent(handle);
    // The pointer can still be read after the removal because the slot stays in the pool, which
    // does not grow in this test.
    EXPECT_EQ(agent->flags & kCrowdAgentInUse, 0);
    EXPECT_EQ(agent->corridor.PathCount(), 0);
    const CrowdHandle reused = Add(C(1, 1));
    ASSERT_EQ(crowd.GetAgent(reused), agent);
    EXPECT_EQ(agent->flags, 0x80 | kCrowdAgentInUse);
}

TEST_F(CrowdManagerTest, AChangedAgentTypePlacesTheAgentAgainAChangedMaskOnlyStalesItsPath)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 1));
    GiveThreeQuadPath(handle, 1);
    CrowdAgent* agent = crowd.GetAgent(handle);
    agent->moveState = kCrowdMoveWalking;
    const uint32_t stamp = agent->corridor.Stamp();

    // The same mask and type as before, so the call has no effect and the stamp stays.
    crowd.UpdateAgentFilter(handle, 0xFFFFFFFFu, -1);
    EXPECT_EQ(agent->corridor.Stamp(), stamp) << "nothing changed";

    // 0x3 still admits area 0, the area the path runs through, but any change of the mask makes
    // the path stale. The polygons stay in place until a new search replaces them.
    crowd.UpdateAgentFilter(handle, 0x3u, -1);
    EXPECT_EQ(crowd.GetAgentFilter(handle)->requiredFlags, 0x3u);
    EXPECT_EQ(agent->corridor.Stamp(), 0u);
    EXPECT_EQ(agent->corridor.PathCount(), 3) << "only stale";
    EXPECT_EQ(agent->moveState, kCrowdMoveWalking);

    GiveThreeQuadPath(handle, 1);
    // Mask and type both differ here, and the type wins: the agent is placed again with a corridor
    // of one polygon, while the mask keeps its old 0x3.
    crowd.UpdateAgentFilter(handle, 0x1u, 0);
    EXPECT_EQ(crowd.GetAgentFilter(handle)->agentTypeID, 0);
    EXPECT_EQ(crowd.GetAgentFilter(handle)->requiredFlags, 0x3u) << "the mask waits for a call of its own";
    EXPECT_EQ(agent->corridor.PathCount(), 1);
    EXPECT_EQ(agent->corridor.FirstPolygon(), Q(0, 1));
    EXPECT_FALSE(agent->corridor.IsValid());
    EXPECT_EQ(agent->moveState, kCrowdMoveIdle);
    EXPECT_EQ(agent->remainingDistance, -1.0f);

    crowd.UpdateAgentFilter(handle, 0x3u, 9);
    // The agent keeps its slot, but its corridor has no polygon to stand on.
    EXPECT_EQ(agent->corridor.FirstPolygon(), 0u) << "no surface of type 9";
}

// A distance of 0 or more stored in the agent is returned as it is. At -1 it is measured along the
// corridor, and on an off-mesh link it is infinite. A handle that names no agent gives 0.
TEST_F(CrowdManagerTest, RemainingDistanceIsKnownMeasuredOrInfiniteOnALink)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 1));
    EXPECT_FALSE(crowd.HasPath(handle));
    EXPECT_EQ(crowd.GetRemainingDistance(handle), 0.0f) << "standing on its own target";
    GiveThreeQuadPath(handle, 1);
    EXPECT_TRUE(crowd.HasPath(handle));
    EXPECT_NEAR(crowd.GetRemainingDistance(handle), 2.0f, 1e-5f) << "straight along the row";
    CrowdAgent* agent = crowd.GetAgent(handle);
    agent->remainingDistance = 0.75f;
    EXPECT_EQ(crowd.GetRemainingDistance(handle), 0.75f) << "the update's value while known";
    // The stored value is made unknown again, so that the link decides the answer.
    agent->remainingDistance = -1.0f;
    crowd.SetAgentOffMeshLinkRef(handle, 0x1234);
    EXPECT_EQ(crowd.GetRemainingDistance(handle), std::numeric_limits<float>::infinity());
    EXPECT_EQ(crowd.GetRemainingDistance(0), 0.0f);
}

// The sum runs from the position through the corners: 3 to the first and 4 to the second make 7,
// and the target (9, 0, 9) plays no part. Without the end flag on the last corner the rest of the
// way is unknown, hence infinity. With no corners the straight line counts, the root of 9 + 16.
TEST_F(CrowdManagerTest, TheCornerDistanceIsInfiniteUntilTheLastCornerIsThePathsEnd)
{
    const Vector3f corners[] = {Vector3f(3, 0, 0), Vector3f(3, 0, 4)};
    const uint8_t toEnd[] = {0, kNavCornerEnd};
    const uint8_t short_[] = {0, 0};
    EXPECT_EQ(CrowdCornerDistance(Vector3f(0, 0, 0), Vector3f(9, 0, 9), corners, toEnd, 2), 7.0f);
    EXPECT_EQ(CrowdCornerDistance(Vector3f(0, 0, 0), Vector3f(9, 0, 9), corners, short_, 2),
        std::numeric_limits<float>::infinity());
    EXPECT_EQ(CrowdCornerDistance(Vector3f(0, 0, 0), Vector3f(3, 0, 4), corners, toEnd, 0), 5.0f)
        << "no corners: straight to the target";
}

// Which link an agent is on and which links are occupied are recorded separately, so the test sets
// both. Completing the link has to undo both, as well as move the agent to the link's end and set
// it walking.
TEST_F(CrowdManagerTest, OnALinkTheSteeringTargetIsItsEndAndCompletingWarpsThere)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 0));
    const NavRef link = 0x77;
    crowd.SetAgentOffMeshLinkRef(handle, link);
    crowd.OccupyOffMeshLink(link);
    // The traversal is returned as const; the cast lets the test write the link's end by hand, as
    // no update fills it in.
    const_cast<OffMeshLinkTraversal*>(crowd.GetOffMeshLinkTraversal(handle))->linkEnd = Vector3f(3, 0, 3);
    EXPECT_TRUE(crowd.HasPath(handle));
    EXPECT_EQ(crowd.GetSteeringTarget(handle), Vector3f(3, 0, 3));
    crowd.CompleteOffMeshLink(handle);
    const CrowdAgent* agent = crowd.GetAgent(handle);
    EXPECT_EQ(agent->position, Vector3f(3, 0, 3));
    EXPECT_EQ(agent->moveState, kCrowdMoveWalking);
    EXPECT_EQ(crowd.GetOffMeshLinkTraversal(handle)->linkRef, 0u);
    EXPECT_FALSE(crowd.IsOffMeshLinkOccupied(link));
}

// Removal has to release the occupied link, or it would stay blocked with no agent on it. The next
// agent gets the same slot, and its traversal must start without a link.
TEST_F(CrowdManagerTest, RemovingAnAgentOnALinkFreesTheLink)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 0));
    crowd.SetAgentOffMeshLinkRef(handle, 0x77);
    crowd.OccupyOffMeshLink(0x77);
    crowd.RemoveAgent(handle);
    EXPECT_FALSE(crowd.IsOffMeshLinkOccupied(0x77));
    EXPECT_EQ(crowd.GetOffMeshLinkTraversal(Add(C(1, 1)))->linkRef, 0u);
}

// The agent gets a queued request, a path, a stop and a velocity first, so that each has something
// to lose. The reset takes all of them away except the entry in the request queue, which stays
// although the agent no longer has a pending request.
TEST_F(CrowdManagerTest, ResettingThePathLeavesTheAgentIdleWhereItIs)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 1));
    ASSERT_TRUE(crowd.RequestMoveTarget(handle, C(3, 3)));
    GiveThreeQuadPath(handle, 1);
    crowd.SetAgentStopped(handle, true);
    EXPECT_TRUE(crowd.IsAgentStopped(handle));
    CrowdAgent* agent = crowd.GetAgent(handle);
    agent->desiredVelocity = Vector3f(1, 0, 0);
    crowd.ResetAgentPath(handle);
    EXPECT_FALSE(crowd.IsAgentStopped(handle));
    EXPECT_EQ(agent->flags, kCrowdAgentInUse);
    EXPECT_EQ(agent->corridor.PathCount(), 1);
    EXPECT_EQ(agent->corridor.FirstPolygon(), Q(0, 1));
    EXPECT_EQ(agent->moveState, kCrowdMoveIdle);
    EXPECT_EQ(agent->targetPosition, agent->position);
    EXPECT_EQ(agent->targetRef, 0u);
    EXPECT_EQ(agent->desiredVelocity, Vector3f(0, 0, 0));
    EXPECT_EQ(crowd.RequestQueueCount(), 1) << "dropped by the request processing, not here";
}

// The agent stands on the second quad of the path, so the first is cut off and 4 polygons become
// 3. Its move state and both target positions are set as if the path came from a search of its
// own.
TEST_F(CrowdManagerTest, AGivenPathIsTakenFromTheAgentsPolygonOn)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(1, 1));
    CrowdAgent* agent = crowd.GetAgent(handle);
    const NavRef path[] = {Q(0, 1), Q(1, 1), Q(2, 1), Q(3, 1)};
    crowd.SetAgentPath(handle, C(0, 1), C(3, 1), path, 4, false);
    EXPECT_EQ(agent->corridor.PathCount(), 3) << "from the agent's own quad";
    EXPECT_EQ(agent->corridor.FirstPolygon(), Q(1, 1));
    EXPECT_EQ(agent->moveState, kCrowdMoveWalking);
    EXPECT_EQ(agent->targetPosition, C(3, 1));
    EXPECT_EQ(agent->requestedTargetPosition, C(3, 1));
    EXPECT_GE(agent->cornerCount, 1);
    EXPECT_TRUE(crowd.HasPath(handle));

    // An empty path drops the earlier one as well: the agent is back to the polygon under it, idle
    // and without corners.
    crowd.SetAgentPath(handle, C(0, 1), C(3, 1), path, 0, false);
    EXPECT_EQ(agent->corridor.PathCount(), 1);
    EXPECT_EQ(agent->moveState, kCrowdMoveIdle);
    EXPECT_EQ(agent->cornerCount, 0);
    EXPECT_FALSE(agent->corridor.IsValid());
}

TEST_F(CrowdManagerTest, AGivenPathThroughARefusedAreaLeavesTheAgentIdle)
{
    // Set before Crowd() attaches the tile: quad (2, 1), the third on the path below, becomes area
    // 3.
    m_Grid.quadAreas = {{GridPolygonIndex(m_Grid, 2, 1), uint8_t(3)}};
    CrowdManager& crowd = Crowd();
    // The mask 0x1 admits area 0 only. The path is refused as a whole and not cut before the
    // forbidden quad, so the corridor keeps just the agent's polygon.
    const CrowdHandle handle = m_Crowd->AddAgent(C(0, 1), 0x1u, -1, CrowdAgentParams());
    ASSERT_NE(handle, 0u);
    const NavRef path[] = {Q(0, 1), Q(1, 1), Q(2, 1), Q(3, 1)};
    crowd.SetAgentPath(handle, C(0, 1), C(3, 1), path, 4, false);
    const CrowdAgent* agent = crowd.GetAgent(handle);
    EXPECT_EQ(agent->corridor.PathCount(), 1);
    EXPECT_EQ(agent->moveState, kCrowdMoveIdle);
    // 0x9 has the bits of areas 0 and 3 set, so the same path now passes from end to end.
    crowd.UpdateAgentFilter(handle, 0x9u, -1);
    crowd.SetAgentPath(handle, C(0, 1), C(3, 1), path, 4, false);
    EXPECT_EQ(agent->corridor.PathCount(), 4) << "area 3 is in the mask now";
}

// The agent's quad (1, 1) is not on the path, so a way to the path's first quad is found and put
// in front: (1, 1), (0, 1), then (0, 2), (1, 2) and (2, 2), five in all. It goes back to the start
// although (1, 2) is next to the agent.
TEST_F(CrowdManagerTest, AGivenPathBesideTheAgentIsJoinedByWalkingAlongIt)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(1, 1));
    const NavRef path[] = {Q(0, 1), Q(0, 2), Q(1, 2), Q(2, 2)};
    crowd.SetAgentPath(handle, C(0, 1), C(2, 2), path, 4, true);
    const CrowdAgent* agent = crowd.GetAgent(handle);
    EXPECT_EQ(agent->moveState, kCrowdMoveWalking);
    EXPECT_EQ(agent->corridor.FirstPolygon(), Q(1, 1));
    EXPECT_EQ(agent->corridor.PathCount(), 5) << "back to the path's start, then along it";
    EXPECT_TRUE(agent->corridor.IsPartial());
    ExpectNavPoint(agent->corridor.Position(), C(1, 1));
}

// The agent is in row 3 and the path in row 0, so no way to the path's start exists. The agent
// then stays on its own polygon with an invalid corridor, as after an empty path.
TEST_F(CrowdManagerTest, AGivenPathTheAgentCannotWalkToLeavesItIdle)
{
    // Row 2 is missing: rows 0-1 and row 3 do not meet.
    m_Grid.holes = {8, 9, 10, 11};
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 3));
    const NavRef path[] = {Q(0, 0), Q(1, 0), Q(2, 0)};
    crowd.SetAgentPath(handle, C(0, 0), C(2, 0), path, 3, false);
    const CrowdAgent* agent = crowd.GetAgent(handle);
    EXPECT_EQ(agent->moveState, kCrowdMoveIdle);
    EXPECT_EQ(agent->corridor.FirstPolygon(), Q(0, 3));
    EXPECT_EQ(agent->corridor.PathCount(), 1);
    EXPECT_FALSE(agent->corridor.IsValid());
}

TEST_F(CrowdManagerTest, MovingAnAgentSlidesItAlongTheSurface)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = Add(C(0, 0));
    crowd.MoveAgent(handle, Vector3f(2.5f, 0, 0.5f));
    const CrowdAgent* agent = crowd.GetAgent(handle);
    ExpectNavPoint(agent->position, Vector3f(2.5f, 0, 0.5f));
    EXPECT_EQ(agent->corridor.FirstPolygon(), Q(2, 0));
    EXPECT_EQ(agent->corridor.PathCount(), 1) << "idle: the corridor is reset where it stands";
    // The point lies 3 m beyond the edge of the grid, so the agent stops on the border at z = 0.
    crowd.MoveAgent(handle, Vector3f(2.5f, 0, -3.0f));
    ExpectNavPoint(agent->position, Vector3f(2.5f, 0, 0.0f));
    // The last argument picks the job query to use. The count itself is one past the last valid
    // index, so the call is ignored and the agent stays put.
    crowd.MoveAgent(handle, Vector3f(1.0f, 0, 1.0f), kCrowdJobQueryCount);
    ExpectNavPoint(agent->position, Vector3f(2.5f, 0, 0.0f));
    crowd.SetAgentOffMeshLinkRef(handle, 0x77);
    // On an off-mesh link the surface does not bind the agent, so even a point high above and
    // outside the grid is taken as it is.
    crowd.MoveAgent(handle, Vector3f(9, 9, 9));
    EXPECT_EQ(agent->position, Vector3f(9, 9, 9)) << "on a link: straight there";
    EXPECT_EQ(crowd.GetAgentUpVector(handle), Vector3f(0, 1, 0));
}

TEST_F(CrowdManagerTest, ObstacleShapesKeepTheirAxesAndWorldBoxes)
{
    CrowdManager& crowd = Crowd();
    const CrowdHandle handle = crowd.AddObstacle();
    // A capsule of radius 0.5 and half-height 1 lying along x.
    crowd.SetObstacleCapsule(handle, Vector3f(0.5f, 1.0f, 0.25f), Vector3f(0, -1, 0), Vector3f(1, 0, 0),
        Vector3f(0, 0, 1));
    const CrowdObstacle* obstacle = crowd.GetObstacle(handle);
    EXPECT_EQ(obstacle->shape, kCrowdObstacleCapsule);
    EXPECT_EQ(obstacle->yAxis, Vector3f(1, 0, 0));
    // Along the capsule's axis, now world x, the box reaches the half-height of 1, and across it
    // the radius of 0.5. The third size value, 0.25, is not used for a capsule.
    ExpectNavPoint(obstacle->worldExtents, Vector3f(1.0f, 0.5f, 0.5f));
    // A box turned a quarter about y.
    crowd.SetObstacleBox(handle, Vector3f(1, 2, 3), Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    EXPECT_EQ(obstacle->shape, kCrowdObstacleBox);
    EXPECT_EQ(obstacle->size, Vector3f(1, 2, 3));
    // Each world extent adds up the sizes weighted by the absolute axis components. Local z, size
    // 3, points along world x, and local x, size 1, along negative world z, so (1, 2, 3) becomes
    // (3, 2, 1); without the absolute value the last would be negative.
    ExpectNavPoint(obstacle->worldExtents, Vector3f(3, 2, 1));
    crowd.SetObstaclePositionAndVelocity(handle, Vector3f(1, 2, 3), Vector3f(0, 0, 4));
    EXPECT_EQ(obstacle->position, Vector3f(1, 2, 3));
    EXPECT_EQ(obstacle->velocity, Vector3f(0, 0, 4));
    crowd.RemoveObstacle(handle);
    // The slot can still be read through the old pointer, and its shape now marks it as free.
    EXPECT_EQ(obstacle->shape, kCrowdObstacleFree);
    crowd.SetObstacleBox(handle, Vector3f(9, 9, 9), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    EXPECT_EQ(obstacle->shape, kCrowdObstacleFree) << "a removed obstacle's handle changes nothing";
}
