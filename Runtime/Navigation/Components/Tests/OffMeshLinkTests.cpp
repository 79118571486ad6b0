// The link component on real GameObjects over the navigation manager's singleton: its stored
// form, its connection through registration, area, direction and end changes, the auto-update
// threshold, the navigation mesh it keeps alive, and agents walking across it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Components/Tests/NavComponentOldLayouts.h"
#include "Runtime/Navigation/Components/Tests/NavComponentTest.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
constexpr float kLinkStep = 0.02f;

class OffMeshLinkTest : public NavComponentTest
{
protected:
    static const NavMeshTileStore& Store() { return *Manager().GetTileStore(); }

    Transform& MakePoint(const Vector3f& position) { return *MakeObject({"Transform"}, position).GetTransform(); }
    // A link from `start` to `end`, enabled or not, with the settings applied before enabling.
    OffMeshLink& MakeLink(const Vector3f& start, const Vector3f& end, bool enabled = true, uint32_t area = 0,
        bool autoUpdate = false)
    {
        Transform& from = MakePoint(start);
        Transform& to = MakePoint(end);
        auto* link = ComponentOf<OffMeshLink>(MakeObject({"Transform", "OffMeshLink"}, Vector3f()));
        EXPECT_NE(link, nullptr);
        link->SetEnabled(false);
        link->SetStart(&from);
        link->SetEnd(&to);
        link->SetArea(area);
        link->SetAutoUpdatePositions(autoUpdate);
        link->SetEnabled(enabled);
        return *link;
    }
    static const NavLinkRecord* RecordOf(const OffMeshLink& link)
    {
        return Store().NavLinkRecordOf(link.GetConnection());
    }
    // Two floors with a gap, an agent sent across the link between them, the link made again
    // while the agent is on it.
    void CrossGapAndRemakeTheLink(bool byScript);
};
} // namespace

TEST_F(OffMeshLinkTest, TheClassIs191AndStoresItsFieldsInTheFilesOrder)
{
    const TypeRecord* record = OffMeshLink::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 191);
    EXPECT_STREQ(record->className, "OffMeshLink");
    EXPECT_TRUE(record->IsDerivedFrom(*Behaviour::GetClassTypeRecord()));

    OffMeshLink& link = MakeLink(Vector3f(1, 0, 1), Vector3f(2, 0, 1), false);
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &link, int32_t(sizeof(link)));
    build.TransferRoot(link, "OffMeshLink");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
    std::vector<std::string> names;
    for (TypeTreeIterator node = tree.Root().FirstChild(); !node.IsNull(); node = node.Next())
        names.push_back(node.Name());
    const std::vector<std::string> own = {"m_AreaIndex", "m_AgentTypeID", "m_Start", "m_End", "m_CostOverride",
        "m_BiDirectional", "m_Activated", "m_AutoUpdatePositions"};
    ASSERT_GE(names.size(), own.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - std::ptrdiff_t(own.size()), names.end()), own);

    // A fresh link: no connection, its points unknown, bidirectional and active.
    EXPECT_EQ(link.GetConnection(), 0u);
    EXPECT_EQ(link.GetConnectedStart().x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(link.GetConnectedEnd().z, std::numeric_limits<float>::infinity());
    EXPECT_EQ(link.GetMoveThreshold(), 0.5f);
    EXPECT_EQ(link.GetCostOverride(), -1.0f);
    EXPECT_TRUE(link.GetBiDirectional());
    EXPECT_TRUE(link.GetActivated());
    EXPECT_EQ(link.GetManagerIndex(), -1);
}

TEST_F(OffMeshLinkTest, AVersion2RecordKeepsItsAreaUnderTheLayersName)
{
    LinkVersion2Layout old;
    old.layer = 3;
    old.agentTypeID = 7;
    old.costOverride = 2.5f;
    StoredObject stored = StoreObject(old);
    OffMeshLink& link = MakeLink(Vector3f(1, 0, 1), Vector3f(2, 0, 1), false);
    ReadTypeChecked(stored.tree, stored.bytes, link, 0, GetFieldRenameRegistry(), "OffMeshLink");
    EXPECT_EQ(link.GetArea(), 3u);
    EXPECT_EQ(link.GetAgentTypeID(), 7);
    EXPECT_EQ(link.GetCostOverride(), 2.5f);

    // The current version reads "m_AreaIndex" back through the same path.
    link.SetArea(9);
    StoredObject current;
    TypeTreeBuildTransfer build;
    build.Init(&current.tree, 0, &link, int32_t(sizeof(link)));
    build.TransferRoot(link, "OffMeshLink");
    current.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(link);
    OffMeshLink& other = MakeLink(Vector3f(1, 0, 1), Vector3f(2, 0, 1), false);
    ReadTypeChecked(current.tree, current.bytes, other, 0, GetFieldRenameRegistry(), "OffMeshLink");
    EXPECT_EQ(other.GetArea(), 9u);
    EXPECT_EQ(other.GetStart(), link.GetStart());
    EXPECT_EQ(other.GetEnd(), link.GetEnd());
}

TEST_F(OffMeshLinkTest, ALinkKeepsTheNavigationMeshUntilTheLastOneGoes)
{
    EXPECT_EQ(Manager().GetTileStore(), nullptr);
    OffMeshLink& first = MakeLink(Vector3f(1, 0, 1), Vector3f(2, 0, 1));
    OffMeshLink& second = MakeLink(Vector3f(1, 0, 2), Vector3f(2, 0, 2));
    ASSERT_NE(Manager().GetTileStore(), nullptr) << "registering made it";
    EXPECT_EQ(first.GetManagerIndex(), 0);
    EXPECT_EQ(second.GetManagerIndex(), 1);
    // The first update makes the connections, even without a polygon under their ends.
    Manager().Update(kLinkStep);
    EXPECT_NE(first.GetConnection(), 0u);
    EXPECT_NE(second.GetConnection(), 0u);
    first.SetEnabled(false);
    EXPECT_EQ(first.GetConnection(), 0u);
    EXPECT_EQ(first.GetManagerIndex(), -1);
    EXPECT_EQ(second.GetManagerIndex(), 0) << "swap-removed";
    ASSERT_NE(Manager().GetTileStore(), nullptr);
    second.SetEnabled(false);
    EXPECT_EQ(Manager().GetTileStore(), nullptr) << "no surface and no link left";

    // Data loaded under a registered link: the link makes its connection at once; removing the
    // data leaves the mesh to the link.
    second.SetEnabled(true);
    EXPECT_EQ(second.GetConnection(), 0u);
    const int32_t surface = LoadTiles({0});
    EXPECT_NE(second.GetConnection(), 0u) << "told of the new data";
    Manager().RemoveNavMeshData(surface);
    ASSERT_NE(Manager().GetTileStore(), nullptr);
    Destroy(second);
    EXPECT_EQ(Manager().GetTileStore(), nullptr);
    Destroy(first);
}

TEST_F(OffMeshLinkTest, TheAreaDecidesWhetherAConnectionIsMade)
{
    struct Row
    {
        const char* name;
        uint32_t area;
        bool connected;
        bool tried; // the add was asked for (and failed)
    };
    const Row rows[] = {
        {"area 0", 0, true, true},
        {"area 1 is never connected, nor tried", 1, false, false},
        {"area 31", 31, true, true},
        {"area 32 names no flag", 32, false, true},
        {"a huge area from a file", 0x80000000u, false, true},
    };
    LoadTiles({0, 1});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        OffMeshLink& link = MakeLink(Vector3f(1, 0, 2), Vector3f(6, 0, 2), true, row.area);
        Manager().Update(kLinkStep);
        EXPECT_EQ(link.GetConnection() != 0, row.connected);
        if (row.connected)
            EXPECT_EQ(RecordOf(link)->flags, 1u << row.area);
        else if (row.tried)
        {
            // The failed add keeps the asked-for points, so auto-update waits for a real move.
            EXPECT_EQ(link.GetConnectedStart().x, 1.0f);
            EXPECT_EQ(link.GetConnectedEnd().x, 6.0f);
        }
        else
            EXPECT_EQ(link.GetConnectedStart().x, std::numeric_limits<float>::infinity());
        // Area 0 on an active link connects at once, without waiting for the update.
        link.SetArea(0);
        EXPECT_NE(link.GetConnection(), 0u);
        Destroy(link);
    }
}

TEST_F(OffMeshLinkTest, SettingsReachTheConnectionOrWaitForTheNextOne)
{
    LoadTiles({0, 1});
    OffMeshLink& link = MakeLink(Vector3f(1, 0, 2), Vector3f(6, 0, 2));
    EXPECT_FALSE(link.IsOccupied()) << "no connection yet";
    Manager().Update(kLinkStep);
    const NavRef first = link.GetConnection();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(RecordOf(link)->linkDirection, 1);
    EXPECT_FALSE(link.IsOccupied());
    EXPECT_EQ(link.GetMoveThreshold(), 0.4f) << "min(climb, radius) of the data's agent";

    link.SetCostOverride(3.0f);
    EXPECT_EQ(RecordOf(link)->costOverride, 3.0f);
    link.SetCostOverride(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(RecordOf(link)->costOverride, -1.0f) << "NaN is the area's cost";
    link.SetActivated(false);
    EXPECT_EQ(RecordOf(link)->flags, 0u);
    link.SetActivated(true);
    EXPECT_EQ(RecordOf(link)->flags, 1u);

    // The direction waits for the connection to be made again.
    link.SetBiDirectional(false);
    Manager().Update(kLinkStep);
    EXPECT_EQ(link.GetConnection(), first);
    EXPECT_EQ(RecordOf(link)->linkDirection, 1);
    link.UpdatePositions();
    EXPECT_NE(link.GetConnection(), first);
    EXPECT_EQ(RecordOf(link)->linkDirection, 0);
    EXPECT_EQ(RecordOf(link)->costOverride, -1.0f) << "the stored NaN again";
    Destroy(link);
}

TEST_F(OffMeshLinkTest, EndsThatMoveOrChangeAreFollowedOnlyWithAutoUpdate)
{
    struct Row
    {
        const char* name;
        bool autoUpdate;
        float move;        // along z, of the end Transform
        bool newEnd;       // a different end Transform instead
        bool remadeByUpdate;
    };
    const Row rows[] = {
        {"auto-update off, a 1 m move", false, 1.0f, false, false},
        {"auto-update off, a new end", false, 0.0f, true, false},
        {"auto-update on, 0.3 m: within min(climb, radius)", true, 0.3f, false, false},
        {"auto-update on, 0.5 m", true, 0.5f, false, true},
        {"auto-update on, a new end", true, 0.0f, true, true},
    };
    LoadTiles({0, 1});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        OffMeshLink& link = MakeLink(Vector3f(1, 0, 2), Vector3f(6, 0, 2), true, 0, row.autoUpdate);
        Manager().Update(kLinkStep);
        const NavRef first = link.GetConnection();
        ASSERT_NE(first, 0u);
        const Vector3f placedEnd = link.GetConnectedEnd();
        if (row.newEnd)
            link.SetEnd(&MakePoint(Vector3f(7, 0, 3)));
        else
            link.GetEnd()->SetPosition(Vector3f(6, 0, 2 + row.move));
        Manager().Update(kLinkStep);
        EXPECT_EQ(link.GetConnection() != first, row.remadeByUpdate);
        const float wantZ = row.remadeByUpdate ? (row.newEnd ? 3.0f : 2.0f + row.move) : placedEnd.z;
        EXPECT_NEAR(link.GetConnectedEnd().z, wantZ, 1e-4f);
        // UpdatePositions always takes the ends as they are.
        link.UpdatePositions();
        EXPECT_NEAR(link.GetConnectedEnd().z, row.newEnd ? 3.0f : 2.0f + row.move, 1e-4f);
        EXPECT_FALSE(link.HaveEndsMoved());
        Destroy(link);
    }
}

TEST_F(OffMeshLinkTest, AMissingEndLeavesNoConnectionAndNoMove)
{
    LoadTiles({0, 1});
    OffMeshLink& link = MakeLink(Vector3f(1, 0, 2), Vector3f(6, 0, 2), true, 0, true);
    Manager().Update(kLinkStep);
    ASSERT_NE(link.GetConnection(), 0u);
    GameObject* end = link.GetEnd()->GetGameObjectPtr();
    std::erase(m_GameObjects, end);
    DestroyGameObject(*end);
    EXPECT_EQ(link.GetEnd(), nullptr);
    EXPECT_FALSE(link.HaveEndsMoved());
    link.UpdatePositions();
    EXPECT_EQ(link.GetConnection(), 0u) << "nothing to join";
    Manager().Update(kLinkStep);
    EXPECT_EQ(link.GetConnection(), 0u);
    Destroy(link);
}

TEST_F(OffMeshLinkTest, AnAgentCrossesTheLinkOverAGapAndStaysOnItWhenItIsMadeAgain)
{
    struct Row
    {
        const char* name;
        bool byScript; // UpdatePositions between frames, else auto-update within the frame
    };
    for (const Row row : {Row{"the frame's auto-update", false}, Row{"a script's UpdatePositions", true}})
    {
        SCOPED_TRACE(row.name);
        CrossGapAndRemakeTheLink(row.byScript);
    }
}

void OffMeshLinkTest::CrossGapAndRemakeTheLink(bool byScript)
{
    // Two floors with a 4 m gap between x 4 and 8; only the link joins them.
    const int32_t surface = LoadTiles({0, 2});
    OffMeshLink& link = MakeLink(Vector3f(3.5f, 0, 2), Vector3f(8.5f, 0, 2), true, 0, true);
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 2));
    ASSERT_NE(agent.GetCrowdHandle(), 0u);
    Manager().Update(kLinkStep);
    ASSERT_NE(link.GetConnection(), 0u);
    ASSERT_TRUE(agent.SetDestination(Vector3f(11, 0, 2)));
    bool sawOccupied = false, remade = false, arrived = false;
    for (int frame = 0; frame < 600 && !arrived; ++frame)
    {
        Manager().Update(kLinkStep);
        const NavRef crossing = agent.GetCurrentOffMeshLinkRef();
        if (crossing != 0)
        {
            EXPECT_EQ(crossing, link.GetConnection()) << "frame " << frame;
            EXPECT_TRUE(link.IsOccupied());
            sawOccupied = true;
            if (!remade)
            {
                // The start behind the agent moves past the threshold: the connection is made again
                // under the agent (by the next update, or at once by a script), the agent's link
                // is renamed, and the crossing goes on.
                link.GetStart()->SetPosition(Vector3f(3.5f, 0, 2.5f));
                if (byScript)
                {
                    const NavRef old = link.GetConnection();
                    link.UpdatePositions();
                    ASSERT_NE(link.GetConnection(), old);
                    EXPECT_EQ(agent.GetCurrentOffMeshLinkRef(), link.GetConnection()) << "renamed at once";
                }
                remade = true;
            }
        }
        arrived = agent.GetRemainingDistance() <= 0.01f;
    }
    EXPECT_TRUE(sawOccupied);
    EXPECT_TRUE(arrived);
    EXPECT_NEAR(link.GetConnectedStart().z, 2.5f, 1e-4f) << "made again";
    const Vector3f end = agent.GetGameObjectPtr()->GetTransform()->GetPosition();
    EXPECT_NEAR(end.x, 11.0f, 0.05f);
    EXPECT_FALSE(link.IsOccupied());
    Destroy(agent);
    Destroy(link);
    Manager().RemoveNavMeshData(surface);
}
