// The agent's operations for scripts on real GameObjects over the navigation manager: the guarded
// operations without a crowd agent, area costs, paths handed in and out, sampling along the path,
// warping, and the off-mesh link ahead and underfoot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Components/Tests/NavComponentTest.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Query/NavMeshPathData.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr float kNavStep = 0.02f;
// The text begins with the quote that closes the operation's name. The guard test puts an opening
// quote and the row's name in front, so a message about one operation cannot satisfy the row of
// another.
constexpr const char* kGuardTail = "\" can only be called on an active agent that has been placed on a NavMesh.";

class NavMeshAgentNavigationTest : public NavComponentTest
{
protected:
    // Makes three GameObjects, one for each end and one for the link. All of them enter the
    // fixture's list, so the end Transforms live until TearDown unless a test destroys them
    // earlier.
    OffMeshLink& MakeLink(const Vector3f& start, const Vector3f& end)
    {
        Transform& from = *MakeObject({"Transform"}, start).GetTransform();
        Transform& to = *MakeObject({"Transform"}, end).GetTransform();
        auto* link = ComponentOf<OffMeshLink>(MakeObject({"Transform", "OffMeshLink"}, Vector3f()));
        // Enabled as made, it connected nothing yet: the ends set, it connects them.
        link->SetStart(&from);
        link->SetEnd(&to);
        // A fresh link has auto-update off, so setting the ends would not connect them by itself.
        // This call makes the connection at once, before any manager update.
        link->UpdatePositions();
        return *link;
    }
    static void Run(int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
            Manager().Update(kNavStep);
    }
};
} // namespace

TEST_F(NavMeshAgentNavigationTest, EveryGuardedOperationReportsItselfAndAnswersItsNeutralValue)
{
    // Enabled, but no navigation data: no crowd agent.
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    ASSERT_EQ(agent.GetCrowdHandle(), 0u);
    // The sevens are marker values. A refused query has to leave its result as it was, and the
    // last three rows each check a different field for its 7: distance, hit and mask.
    QueryHit untouched{Vector3f(7, 7, 7), Vector3f(), 7.0f, 7, 7};
    NavMeshPathData path;
    struct Row
    {
        const char* name;
        std::function<bool()> neutral;
    };
    // A row for an operation that returns nothing answers true, so the log check below is its real
    // test. Move is the exception: the Transform starts at x 1, and a step of 1 that got through
    // would leave it at 2.
    const Row rows[] = {
        {"SetDestination", [&] { return !agent.SetDestination(Vector3f(2, 0, 2)); }},
        {"ResetPath", [&] { agent.ResetPath(); return true; }},
        {"SetPath", [&] { return !agent.SetPath(path); }},
        {"CalculatePolygonPath", [&] { return agent.CalculatePolygonPath(Vector3f(2, 0, 2), path) == 0; }},
        {"GetRemainingDistance", [&] { return std::isinf(agent.GetRemainingDistance()); }},
        {"Move", [&] { agent.Move(Vector3f(1, 0, 0)); return TransformOf(agent).GetPosition().x == 1.0f; }},
        {"Stop", [&] { agent.Stop(); return true; }},
        {"Resume", [&] { agent.Resume(); return true; }},
        {"IsStopped", [&] { return !agent.IsStopped(); }},
        {"CompleteOffMeshLink", [&] { agent.CompleteOffMeshLink(); return true; }},
        {"SetAreaCost", [&] { agent.SetAreaCost(3, 2.0f); return true; }},
        {"GetAreaCost", [&] { return agent.GetAreaCost(3) == 0.0f; }},
        {"SynchronizeSimulationIfMoved", [&] { agent.SynchronizeSimulationIfMoved(); return true; }},
        {"SamplePathPosition", [&] { return !agent.SamplePathPosition(-1, 5.0f, untouched) && untouched.distance == 7.0f; }},
        {"Raycast", [&] { return !agent.Raycast(Vector3f(3, 0, 1), untouched) && untouched.hit == 7; }},
        {"DistanceToEdge", [&] { return !agent.DistanceToEdge(untouched) && untouched.mask == 7; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new capture for each row keeps the counts separate: one matching entry, and one entry
        // in total, both belong to this operation alone.
        LogCapture capture;
        EXPECT_TRUE(row.neutral());
        EXPECT_EQ(capture.CountContaining(std::string("\"") + row.name + kGuardTail), 1u);
        EXPECT_EQ(capture.Entries().size(), 1u) << "nothing else";
    }

    // The silent ones.
    LogCapture capture;
    EXPECT_TRUE(std::isinf(agent.GetDestination().x));
    EXPECT_EQ(agent.GetPathStatus(), kNavMeshPathInvalid);
    EXPECT_FALSE(agent.HasPath());
    EXPECT_FALSE(agent.IsOnOffMeshLink());
    EXPECT_EQ(agent.GetSteeringTarget().x, 1.0f) << "the Transform's position";
    EXPECT_EQ(agent.GetOwner(), nullptr);
    EXPECT_EQ(agent.GetNextOffMeshLinkData().valid, 0);
    // The path is filled with leftovers first, so that the copy has something to clear. The
    // polygon 5 and the complete status must go, while the source point (4, 5, 6) stays.
    path.polygons.push_back(5);
    path.status = kNavMeshPathComplete;
    path.sourcePoint = Vector3f(4, 5, 6);
    agent.CopyPathTo(path);
    EXPECT_TRUE(path.polygons.empty());
    EXPECT_EQ(path.status, kNavMeshPathInvalid);
    EXPECT_EQ(path.sourcePoint.y, 5.0f) << "positions kept";
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(NavMeshAgentNavigationTest, AreaCostsAreTheAgentsOwnWithinTheirBounds)
{
    LoadTiles({0});
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    ASSERT_NE(agent.GetCrowdHandle(), 0u);
    LogCapture capture;
    // Valid areas run from 0 to 31. Index 32 and index -1 step just past either end, and each call
    // adds one report; the getter then answers 0. Index 31 is accepted, and its neighbour 30 still
    // has the cost of 1.
    agent.SetAreaCost(32, 5.0f);
    EXPECT_EQ(capture.CountContaining("Area index out of bounds"), 1u);
    EXPECT_EQ(agent.GetAreaCost(-1), 0.0f);
    EXPECT_EQ(capture.CountContaining("Area index out of bounds"), 2u);
    agent.SetAreaCost(31, 4.5f);
    EXPECT_EQ(agent.GetAreaCost(31), 4.5f);
    EXPECT_EQ(agent.GetAreaCost(30), 1.0f);
}

TEST_F(NavMeshAgentNavigationTest, PathsGoInAndOutOfTheAgent)
{
    LoadTiles({0, 1});
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 2));
    NavMeshPathData path;
    ASSERT_GT(agent.CalculatePolygonPath(Vector3f(7, 0, 2), path), 0);
    EXPECT_EQ(agent.CalculatePolygonPath(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 2), path), 0)
        << "a NaN target: no search";
    ASSERT_TRUE(agent.SetPath(path));
    EXPECT_TRUE(agent.HasPath());
    EXPECT_EQ(agent.GetPathStatus(), kNavMeshPathComplete);
    EXPECT_NEAR(agent.GetPathEndPosition().x, 7.0f, 1e-4f);
    NavMeshPathData copy;
    agent.CopyPathTo(copy);
    EXPECT_EQ(copy.polygons.size(), path.polygons.size());
    EXPECT_EQ(copy.status, kNavMeshPathComplete);
    EXPECT_NEAR(copy.targetPoint.x, 7.0f, 1e-4f);
    EXPECT_NEAR(copy.sourcePoint.x, 1.0f, 1e-4f) << "the agent's position";
    // 40 frames are 0.8 s. With the default acceleration of 8 the speed of 3.5 is reached after
    // about 0.44 s and 0.77 m, and the rest adds about 1.27 m. The agent ends near x 3, clear of
    // the limit of 2.
    Run(40);
    EXPECT_GT(TransformOf(agent).GetPosition().x, 2.0f) << "it follows the path handed in";

    // An empty path, and an invalid one, drop the path.
    NavMeshPathData empty;
    EXPECT_FALSE(agent.SetPath(empty));
    EXPECT_FALSE(agent.HasPath());
    // The path still holds its polygons here, so the refusal that follows comes from the status
    // alone and not from an empty list.
    path.status = kNavMeshPathInvalid;
    EXPECT_FALSE(agent.SetPath(path));
    // It slows down at its acceleration and then stands.
    Run(40);
    // Braking from 3.5 m/s at 8 m/s² takes about 0.44 s, or 22 frames, so the 40 frames before
    // this leave time to spare. Ten more frames must then show no drift.
    const Vector3f stopped = TransformOf(agent).GetPosition();
    Run(10);
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, stopped.x, 1e-4f);
    EXPECT_LT(stopped.x, 6.0f) << "short of the old target";

    agent.Stop();
    EXPECT_TRUE(agent.IsStopped());
    agent.Resume();
    EXPECT_FALSE(agent.IsStopped());
    agent.ResetPath();
    // No update runs between the move and the check: Move itself has to bring the crowd agent and
    // the Transform to the same place.
    agent.Move(Vector3f(0.5f, 0, 0));
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, Manager().GetCrowd()->GetAgent(agent.GetCrowdHandle())->position.x,
        1e-5f);
}

TEST_F(NavMeshAgentNavigationTest, SamplingAlongThePathStopsAtTheMaskOrTheDistance)
{
    // Quads (2, 0..3) of tile 0 are area 3: x 2 to 3 across the whole strip.
    std::vector<std::pair<int, uint8_t>> areas;
    // A quad's index is its x plus 4 times its z, as a tile is four quads wide. The loop therefore
    // lists quads 2, 6, 10 and 14, a full column that the walk along z 2.5 cannot go round.
    for (int z = 0; z < 4; ++z)
        areas.push_back({2 + 4 * z, 3});
    ASSERT_NE(LoadTiles({0, 1}, areas), 0);
    NavMeshAgent& agent = MakeAgent(Vector3f(0.5f, 0, 2.5f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(7.5f, 0, 2.5f)));
    // The path's corners are there after an update. Sampling walks along them, so the test insists
    // on at least one corner before going on.
    Run(1);
    ASSERT_GT(Manager().GetCrowd()->GetAgent(agent.GetCrowdHandle())->cornerCount, 0);
    // Taken after the update, because the wanted distance to area 3 is measured from where the
    // agent stands now: 2 - at.x, about 1.5 m.
    const Vector3f at = Manager().GetCrowd()->GetAgent(agent.GetCrowdHandle())->position;

    struct Row
    {
        const char* name;
        int32_t mask;
        float maxDistance;
        bool wantResult;
        float wantDistance;
    };
    // Bit n of the mask admits area n, and a true answer means the mask stopped the walk. One
    // metre from about x 0.5 ends before area 3 at x 2, so that row answers false with the full
    // distance. Leaving out area 0 stops the walk under the agent itself, at distance 0.
    const Row rows[] = {
        {"distance 0", -1, 0.0f, false, 0.0f},
        {"every area, 1 m", -1, 1.0f, false, 1.0f},
        {"area 3 left out: stopped where it starts", ~(1 << 3), 5.0f, true, 2.0f - at.x},
        {"area 0 left out: it stands on it", ~1, 5.0f, true, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QueryHit hit{};
        EXPECT_EQ(agent.SamplePathPosition(row.mask, row.maxDistance, hit), row.wantResult);
        EXPECT_NEAR(hit.distance, row.wantDistance, 0.02f);
        if (row.wantDistance == 0.0f)
        {
            EXPECT_EQ(hit.position.x, at.x) << "the agent's position";
        }
    }
}

TEST_F(NavMeshAgentNavigationTest, WarpingFarFromTheMeshMovesTheTransformAndLeavesNoCrowdAgent)
{
    LoadTiles({0});
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    ASSERT_NE(agent.GetCrowdHandle(), 0u);
    EXPECT_TRUE(agent.Warp(Vector3f(3, 0, 3)));
    EXPECT_NEAR(Manager().GetCrowd()->GetAgent(agent.GetCrowdHandle())->position.x, 3.0f, 1e-5f);
    LogCapture capture;
    // The one tile ends at x 4 and z 4, so there is no mesh near this point. The warp answers
    // false and yet moves the Transform, which is why the refused infinite point below is compared
    // with 100 and not with 3.
    EXPECT_FALSE(agent.Warp(Vector3f(100, 0, 100)));
    EXPECT_EQ(TransformOf(agent).GetPosition().x, 100.0f);
    EXPECT_EQ(capture.CountContaining("Failed to create agent because it is not close enough to the NavMesh"), 1u);
    EXPECT_EQ(agent.GetCrowdHandle(), 0u);
    EXPECT_FALSE(agent.Warp(Vector3f(std::numeric_limits<float>::infinity(), 0, 0)));
    EXPECT_EQ(TransformOf(agent).GetPosition().x, 100.0f) << "a non-finite point is refused";
}

TEST_F(NavMeshAgentNavigationTest, TheLinkAheadAndTheLinkUnderfootCanBeReadAndClosed)
{
    // Two floors with a gap from x 4 to 8; only the link joins them.
    LoadTiles({0, 2});
    // The first floor covers x 0 to 4 and the second x 8 to 12. Each end lies half a metre inside
    // its floor, so both can be joined to a polygon.
    OffMeshLink& link = MakeLink(Vector3f(3.5f, 0, 2), Vector3f(8.5f, 0, 2));
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 2));
    Run(1);
    ASSERT_NE(link.GetConnection(), 0u);
    LogCapture capture;
    agent.ActivateCurrentOffMeshLink(false);
    EXPECT_EQ(agent.GetRememberedLink(), 0u) << "not on a link: nothing remembered";
    EXPECT_TRUE(link.GetActivated());

    ASSERT_TRUE(agent.SetDestination(Vector3f(11, 0, 2)));
    Run(1);
    const OffMeshLinkData ahead = agent.GetNextOffMeshLinkData();
    EXPECT_EQ(ahead.valid, 1);
    EXPECT_EQ(ahead.activated, 1);
    EXPECT_EQ(ahead.ownerInstanceID, link.GetInstanceID());
    EXPECT_NEAR(ahead.startPosition.x, 3.5f, 1e-4f);
    EXPECT_NEAR(ahead.endPosition.x, 8.5f, 1e-4f);

    bool closed = false;
    // At most 300 frames, or 6 s, for a walk of 2.5 m to the link. The flag ends the loop after
    // the first crossing and also shows, after the loop, that the checks inside it ran.
    for (int frame = 0; frame < 300 && !closed; ++frame)
    {
        Run(1);
        if (!agent.IsOnOffMeshLink())
            continue;
        const OffMeshLinkData underfoot = agent.GetCurrentOffMeshLinkData();
        EXPECT_EQ(underfoot.valid, 1);
        EXPECT_EQ(underfoot.ownerInstanceID, link.GetInstanceID());
        EXPECT_EQ(agent.GetOwner(), &link);
        EXPECT_EQ(agent.GetNextOffMeshLinkData().valid, 0) << "the link underfoot is not the one ahead";
        // Closed through its component, then opened again while still on it.
        agent.ActivateCurrentOffMeshLink(false);
        EXPECT_FALSE(link.GetActivated());
        // Closing the link remembers its owner, which is how the following call with true finds
        // the link to open. Opening it clears the memory again, so the remembered link goes back
        // to 0.
        EXPECT_EQ(agent.GetRememberedLinkOwner(), link.GetInstanceID());
        agent.ActivateCurrentOffMeshLink(true);
        EXPECT_TRUE(link.GetActivated());
        EXPECT_EQ(agent.GetRememberedLink(), 0u);
        // Completing the link takes the agent to the far end without an update in between, so its
        // position is past x 8 straight away.
        agent.CompleteOffMeshLink();
        EXPECT_FALSE(agent.IsOnOffMeshLink());
        EXPECT_GT(Manager().GetCrowd()->GetAgent(agent.GetCrowdHandle())->position.x, 8.0f) << "at its far end";
        closed = true;
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(capture.Entries().empty());
}
