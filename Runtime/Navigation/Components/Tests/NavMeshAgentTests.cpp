// The agent component on real GameObjects over the navigation manager's singleton: its stored form
// and clamps, its registration and crowd agent through enable, disable, destruction and the data's
// coming and going, and whole walks stepped through the manager's per-frame update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/Tests/NavComponentTest.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/Tests/ReferencePath.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// A renderer that draws nothing, with the box a test gives it.
class AgentTestRenderer final : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(AgentTestRenderer, Renderer)
public:
    AgentTestRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(0, label, mode) {}
};
} // namespace

QUELT_IMPLEMENT_OBJECT_CLASS(AgentTestRenderer, 1822019505, false)

namespace
{
// Counts the OnTransformChanged messages its GameObject hears.
class AgentMoveListener final : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(AgentMoveListener, Component)
public:
    AgentMoveListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Raised by CountAgentMove alone and not reset, so a test compares it with the number of
    // frames run since the listener was added.
    int32_t heard = 0;
};

// The cast relies on the registration: the handler is entered in the message table for
// AgentMoveListener's type, so the receiver is one of those.
void CountAgentMove(Object* receiver, int32_t, MessageData*)
{
    ++static_cast<AgentMoveListener*>(receiver)->heard;
}
} // namespace

QUELT_IMPLEMENT_OBJECT_CLASS(AgentMoveListener, 1822019506, false)

namespace
{
// Seconds per simulated frame, 50 frames to the second. Loop limits in this file are counted in
// these steps: 250 frames are 5 s.
constexpr float kStep = 0.02f;
constexpr const char* kNoNavMesh = "Failed to create agent because there is no valid NavMesh";
constexpr const char* kTooFar = "Failed to create agent because it is not close enough to the NavMesh";

class NavMeshAgentTest : public NavComponentTest
{
protected:
    // Dereferences the manager's crowd without a check, so a test loads a floor before it uses
    // this.
    static CrowdManager& Crowd() { return *Manager().GetCrowd(); }

    // A floor of `tiles` 4 m tiles along x at height 0, from x 0 and z 0 to 4.
    NavMeshData* MakeFloor(int tiles)
    {
        // Only the x of each grid is set below. The z stays at its default, so the tiles form one
        // strip from z 0 to 4.
        std::vector<NavTestGrid> grids(static_cast<size_t>(tiles));
        for (int x = 0; x < tiles; ++x)
            grids[size_t(x)].tileX = x;
        return MakeFloorOf(grids);
    }
    NavMeshData* MakeFloorOf(const std::vector<NavTestGrid>& grids) { return MakeData(grids); }
    // Hides the fixture's function of the same name for the tests of this class. The surface ID it
    // returns is the one RemoveNavMeshData takes.
    int32_t LoadFloor(int tiles) { return Manager().AddNavMeshData(MakeFloor(tiles)); }

    // The component is always added enabled and, when asked, switched off afterwards. Without a
    // mesh, adding it already logs the warning, even for an agent that ends up disabled. A test
    // that needs another scale, radius or offset on joining takes a disabled agent, sets them and
    // then enables it.
    NavMeshAgent& MakeAgent(const Vector3f& position, bool enabled = true)
    {
        // Placed first: an agent made at run time is enabled and joins where its GameObject stands.
        GameObject& gameObject = CreateGameObject("agent", {"Transform"});
        m_GameObjects.push_back(&gameObject);
        gameObject.GetTransform()->SetPosition(position);
        gameObject.AddComponentByName("NavMeshAgent", nullptr);
        auto* agent =
            static_cast<NavMeshAgent*>(FindComponentOfType(gameObject, *NavMeshAgent::GetClassTypeRecord()));
        EXPECT_NE(agent, nullptr);
        agent->SetEnabled(enabled);
        return *agent;
    }
    // An agent added to a GameObject with a renderer of the box (none for null), fitted to it.
    NavMeshAgent* FittedAgent(const AABB* box)
    {
        // The box has to be in the renderer before PostReset runs, because that call reads it to
        // fit the agent. The helper therefore makes the renderer with the GameObject, fills its
        // bounds and adds the agent last.
        GameObject& gameObject = box != nullptr ? CreateGameObject("fitted", {"Transform", "AgentTestRenderer"})
                                                : CreateGameObject("fitted", {"Transform"});
        m_GameObjects.push_back(&gameObject);
        if (box != nullptr)
            static_cast<Renderer*>(FindComponentOfType(gameObject, *Renderer::GetClassTypeRecord()))
                ->GetRendererData()
                .m_LocalBounds = *box;
        auto* agent = static_cast<NavMeshAgent*>(gameObject.AddComponentByName("NavMeshAgent", nullptr));
        if (agent != nullptr)
            agent->PostReset();
        return agent;
    }
    // One agent's write-back on the test's thread.
    static int32_t WriteBack(NavMeshAgent& agent, float deltaTime)
    {
        // Runs the write-back alone, with no crowd step and no pick-up of outside moves before it.
        // The result is a set of flags for what was written, position or rotation, and 0 when the
        // stored values already stood.
        Transform& transform = TransformOf(agent);
        return agent.UpdateTransformFromSimulation(*transform.GetHierarchy(), transform.GetHierarchyIndex(), deltaTime);
    }
};
} // namespace

TEST_F(NavMeshAgentTest, TheClassIs195AndAFreshAgentStoresItsDefaultsInTheFilesOrder)
{
    const TypeRecord* record = NavMeshAgent::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 195);
    EXPECT_STREQ(record->className, "NavMeshAgent");
    EXPECT_TRUE(record->IsDerivedFrom(*Behaviour::GetClassTypeRecord()));

    NavMeshAgent& agent = MakeAgent(Vector3f(), false);
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &agent, int32_t(sizeof(agent)));
    build.TransferRoot(agent, "NavMeshAgent");
    std::vector<std::string> names;
    for (TypeTreeIterator node = tree.Root().FirstChild(); !node.IsNull(); node = node.Next())
        names.push_back(node.Name());
    const std::vector<std::string> own = {"m_AgentTypeID", "m_Radius", "m_Speed", "m_Acceleration",
        "avoidancePriority", "m_AngularSpeed", "m_StoppingDistance", "m_AutoTraverseOffMeshLink", "m_AutoBraking",
        "m_AutoRepath", "m_Height", "m_BaseOffset", "m_WalkableMask", "m_ObstacleAvoidanceType"};
    ASSERT_GE(names.size(), own.size());
    // Compares the tail of the list, because the fields of the base classes come before the
    // agent's own.
    EXPECT_EQ(std::vector<std::string>(names.end() - std::ptrdiff_t(own.size()), names.end()), own);

    // The behaviour part is the reference and the enabled byte, padded: 16 bytes.
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(agent);
    StoredBytes expected(false);
    // The first 16 bytes are 4 for the file, 8 for the path, 1 for the enabled byte and 3 of
    // padding. They count for the size check, but their values are not compared: the comparison
    // below starts at byte 16.
    expected.I32(0).Value(int64_t(0)).U8(0).Pad();
    // In stored order: agent type, radius, speed, acceleration, priority, angular speed and
    // stopping distance, 28 bytes. Then come three flags padded to 4 and the last four fields with
    // 16, which makes 64 bytes together with the behaviour part.
    expected.I32(0).Value(0.5f).Value(3.5f).Value(8.0f).I32(50).Value(120.0f).Value(0.0f);
    expected.U8(1).U8(1).U8(1).Pad();
    expected.Value(2.0f).Value(0.0f).Value(uint32_t(0xFFFFFFFFu)).I32(4);
    ASSERT_EQ(written.size(), expected.Bytes().size());
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 16, written.end()),
        std::vector<uint8_t>(expected.Bytes().begin() + 16, expected.Bytes().end()));
}

TEST_F(NavMeshAgentTest, LoadedValuesOutOfRangeOrNaNAreClampedBeforeTheCrowdSeesThem)
{
    LoadFloor(1);
    NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
    ASSERT_NE(agent.GetCrowdHandle(), 0u);

    // The behaviour part as the agent writes it: its GameObject and the enabled byte, 16 bytes.
    const std::vector<uint8_t> own = WriteStoredBytes<BinaryStreamWriteTransfer>(agent);
    // These bytes go in front of each made-up record, so that loading it keeps the agent on its
    // GameObject and enabled. Otherwise there would be no crowd agent to look at.
    const std::vector<uint8_t> behaviourPart(own.begin(), own.begin() + 16);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        float radius, height, speed, acceleration, angularSpeed, stoppingDistance;
        int32_t priority;
        float wantRadius, wantHeight, wantSpeed, wantAcceleration, wantAngular, wantStopping;
        int32_t wantPriority;
    };
    // Each row gives seven inputs and then the seven values wanted. Priority is held to 0 to 99,
    // speed to 0 to 1e15, and radius and height to at least 1e-5, so a height of 1e-6 is raised.
    // NaN ends at the lower bound of each field.
    const Row rows[] = {
        {0.5f, 2.0f, 3.5f, 8.0f, 120.0f, 0.0f, 150, 0.5f, 2.0f, 3.5f, 8.0f, 120.0f, 0.0f, 99},
        {0.0f, -1.0f, -1.0f, -2.0f, -5.0f, -0.5f, -3, 1e-5f, 1e-5f, 0.0f, 0.0f, 0.0f, 0.0f, 0},
        {-3.0f, 1e-6f, 1e20f, 1.0f, 1.0f, 1.0f, 99, 1e-5f, 1e-5f, 1e15f, 1.0f, 1.0f, 1.0f, 99},
        {nan, nan, nan, nan, nan, nan, 0, 1e-5f, 1e-5f, 0.0f, 0.0f, 0.0f, 0.0f, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.radius);
        // Written as a file would hold them, then loaded.
        StoredBytes stored(false);
        for (uint8_t byte : behaviourPart)
            stored.U8(byte);
        // The stored order differs from the order of the row: priority comes before the angular
        // speed, and height comes after the three flags. A swapped pair would still load, but with
        // the wrong values.
        stored.I32(0).Value(row.radius).Value(row.speed).Value(row.acceleration).I32(row.priority);
        stored.Value(row.angularSpeed).Value(row.stoppingDistance).U8(1).U8(1).U8(1).Pad();
        stored.Value(row.height).Value(0.0f).Value(uint32_t(0xFFFFFFFFu)).I32(4);
        ReadStoredBytes<BinaryStreamReadTransfer>(stored.Bytes(), agent);
        agent.ApplyLoadedState(0);

        EXPECT_EQ(agent.GetRadius(), row.wantRadius);
        EXPECT_EQ(agent.GetHeight(), row.wantHeight);
        EXPECT_EQ(agent.GetSpeed(), row.wantSpeed);
        EXPECT_EQ(agent.GetAcceleration(), row.wantAcceleration);
        EXPECT_EQ(agent.GetAngularSpeed(), row.wantAngular);
        EXPECT_EQ(agent.GetStoppingDistance(), row.wantStopping);
        EXPECT_EQ(agent.GetAvoidancePriority(), row.wantPriority);
        // Looked up again for every row, so the check holds whether the load kept the crowd agent
        // or made a new one.
        const CrowdAgent* crowdAgent = Crowd().GetAgent(agent.GetCrowdHandle());
        ASSERT_NE(crowdAgent, nullptr);
        EXPECT_EQ(crowdAgent->params.speed, row.wantSpeed);
        EXPECT_EQ(crowdAgent->params.acceleration, row.wantAcceleration);
        EXPECT_EQ(crowdAgent->params.radius, row.wantRadius);
        // The crowd counts priority the other way round. A stored 150 is clamped to 99 and arrives
        // as 0, and a stored -3 is clamped to 0 and arrives as 99.
        EXPECT_EQ(int(crowdAgent->params.priority), 99 - row.wantPriority);
    }

    // A base offset is free, but not NaN.
    {
        StoredBytes stored(false);
        for (uint8_t byte : behaviourPart)
            stored.U8(byte);
        stored.I32(0).Value(0.5f).Value(3.5f).Value(8.0f).I32(50).Value(120.0f).Value(0.0f).U8(1).U8(1).U8(1).Pad();
        stored.Value(2.0f).Value(nan).Value(uint32_t(0xFFFFFFFFu)).I32(4);
        ReadStoredBytes<BinaryStreamReadTransfer>(stored.Bytes(), agent);
        agent.ApplyLoadedState(0);
        EXPECT_EQ(agent.GetBaseOffset(), 0.0f);
    }

    // The setters store the clamped value as well.
    agent.SetSpeed(nan);
    EXPECT_EQ(agent.GetSpeed(), 0.0f);
    agent.SetAvoidancePriority(1000);
    EXPECT_EQ(agent.GetAvoidancePriority(), 99);
    agent.SetRadius(-1.0f);
    EXPECT_EQ(agent.GetRadius(), 1e-5f);
}

TEST_F(NavMeshAgentTest, TheCrowdGetsTheSizeScaledByTheLossyScaleAndTheFlagsOfTheFields)
{
    NavMeshAgent& agent = MakeAgent(Vector3f(), false);
    // The wanted radius is 0.25 times 4, from the z axis with its sign dropped, and the wanted
    // height is 2 times 3 from the y axis. A signed scale would give a negative radius here.
    TransformOf(agent).SetLocalScale(Vector3f(2.0f, 3.0f, -4.0f));
    agent.SetRadius(0.25f);
    agent.SetHeight(2.0f);
    float radius = 0.0f, height = 0.0f;
    agent.CalculateScaledSize(radius, height);
    EXPECT_EQ(radius, 1.0f);
    EXPECT_EQ(height, 6.0f);

    agent.SetAutoBraking(false);
    agent.SetObstacleAvoidanceType(0);
    CrowdAgentParams params = agent.FillCrowdAgentParams();
    // Braking was switched off and avoidance quality 0 asks for no avoidance, so two flags remain
    // of the default set. The priority of 49 is 99 less the default 50.
    EXPECT_EQ(params.updateFlags, kCrowdAutoTraverseOffMeshLink | kCrowdAutoRepath);
    EXPECT_EQ(params.obstacleAvoidanceType, 0);
    EXPECT_EQ(params.priority, 49);
    // A stored quality past the crowd's records asks for its best, not a wrapped byte.
    agent.SetObstacleAvoidanceType(260);
    params = agent.FillCrowdAgentParams();
    EXPECT_EQ(params.obstacleAvoidanceType, 4);
    EXPECT_NE(params.updateFlags & kCrowdAvoidObstacles, 0);
    // A negative quality ends at 0. Turned straight into a byte, -1 would become 255.
    agent.SetObstacleAvoidanceType(-1);
    EXPECT_EQ(agent.FillCrowdAgentParams().obstacleAvoidanceType, 0);
}

TEST_F(NavMeshAgentTest, AnAgentEnabledBeforeTheDataWarnsOnceAndJoinsTheCrowdWhenTheDataComes)
{
    // Opened before the agent is made, because the warning comes while the component is being
    // added.
    LogCapture log;
    NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
    EXPECT_EQ(log.CountContaining(kNoNavMesh), 1u);
    EXPECT_EQ(agent.GetCrowdHandle(), 0u);
    // The agent holds slot 0 of the manager's list although it has no crowd agent. The two are
    // separate: the registration is what lets the manager find the agent when data arrives.
    EXPECT_EQ(agent.GetManagerIndex(), 0);
    EXPECT_FALSE(agent.SetDestination(Vector3f(3.0f, 0.0f, 2.0f)));
    EXPECT_TRUE(log.Contains(
        "\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh."));
    EXPECT_TRUE(std::isinf(agent.GetRemainingDistance()));
    agent.SynchronizeSimulationIfMoved();
    EXPECT_TRUE(log.Contains("\"SynchronizeSimulationIfMoved\" can only be called on an active agent that has been "
                             "placed on a NavMesh."));

    // Adding the data gives the waiting agent its crowd agent at once, so the handle can be read
    // without an update.
    const int32_t surface = LoadFloor(1);
    ASSERT_NE(surface, 0);
    const CrowdHandle handle = agent.GetCrowdHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(log.CountContaining(kNoNavMesh), 1u) << "no second warning";

    // The data going away takes the crowd agent, not the registration; it comes back with data.
    Manager().RemoveNavMeshData(surface);
    EXPECT_EQ(agent.GetCrowdHandle(), 0u);
    EXPECT_EQ(agent.GetManagerIndex(), 0);
    ASSERT_NE(LoadFloor(1), 0);
    EXPECT_NE(agent.GetCrowdHandle(), 0u);
}

TEST_F(NavMeshAgentTest, AnAgentAwayFromTheMeshWarnsWithItsObjectAndStaysRegistered)
{
    LoadFloor(1);
    LogCapture log;
    NavMeshAgent& agent = MakeAgent(Vector3f(100.0f, 0.0f, 100.0f));
    EXPECT_EQ(agent.GetCrowdHandle(), 0u);
    EXPECT_EQ(agent.GetManagerIndex(), 0);
    bool attached = false;
    // The message and the instance ID have to match in the same entry: the warning must name the
    // agent it is about.
    for (const CapturedLogEntry& entry : log.Entries())
        attached |= entry.message.find(kTooFar) != std::string::npos && entry.instanceID == agent.GetInstanceID();
    EXPECT_TRUE(attached);

    // Moved onto the mesh, a type change tries again; the same type does nothing.
    TransformOf(agent).SetPosition(Vector3f(2.0f, 0.0f, 2.0f));
    // The agent stands on the mesh now, but moving there has not made it join, and setting the
    // type it already has leaves it as it is. Going to 7 and back to 0 makes two real changes, and
    // the second finds the loaded floor.
    agent.SetAgentTypeID(0);
    EXPECT_EQ(agent.GetCrowdHandle(), 0u);
    agent.SetAgentTypeID(7);
    EXPECT_EQ(agent.GetCrowdHandle(), 0u) << "no surface of type 7";
    agent.SetAgentTypeID(0);
    EXPECT_NE(agent.GetCrowdHandle(), 0u);
}

TEST_F(NavMeshAgentTest, DisablingOrDestroyingAnAgentLeavesNoCrowdAgentAndKeepsTheListDense)
{
    LoadFloor(2);
    NavMeshAgent& first = MakeAgent(Vector3f(1.0f, 0.0f, 2.0f));
    NavMeshAgent& second = MakeAgent(Vector3f(5.0f, 0.0f, 2.0f));
    NavMeshAgent& third = MakeAgent(Vector3f(7.0f, 0.0f, 2.0f));
    ASSERT_EQ(Manager().GetAgents().size(), 3u);
    // Kept so that the old handle can be tried after the agent has left. The crowd must answer
    // null for it and not another agent.
    const CrowdHandle firstHandle = first.GetCrowdHandle();
    ASSERT_NE(firstHandle, 0u);

    first.SetEnabled(false);
    EXPECT_EQ(first.GetCrowdHandle(), 0u);
    EXPECT_EQ(first.GetManagerIndex(), -1);
    EXPECT_EQ(Crowd().GetAgent(firstHandle), nullptr);
    // Removal fills the gap with the last entry: first, second, third becomes third, second. When
    // first is enabled again it goes to the end, which is why its index is then 2.
    EXPECT_EQ(third.GetManagerIndex(), 0) << "the last agent moved into the freed slot";
    EXPECT_EQ(Manager().GetAgents()[0], &third);
    first.SetEnabled(true);
    EXPECT_NE(first.GetCrowdHandle(), 0u);
    EXPECT_EQ(first.GetManagerIndex(), 2);

    // Saved before the destruction, since the reference to the agent must not be used after it.
    // The destination set next means that the agent goes away with a path request or a walk under
    // way.
    const CrowdHandle secondHandle = second.GetCrowdHandle();
    ASSERT_TRUE(second.SetDestination(Vector3f(7.0f, 0.0f, 2.0f)));
    Destroy(second);
    EXPECT_EQ(Crowd().GetAgent(secondHandle), nullptr);
    ASSERT_EQ(Manager().GetAgents().size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Manager().GetAgents()[size_t(i)]->GetManagerIndex(), i);
    // The frames after the destruction touch only the live agents (the sanitizer runs see it).
    for (int frame = 0; frame < 5; ++frame)
        Manager().Update(kStep);

    // Switching off the GameObject has to do the same as disabling the component: no crowd agent,
    // and no slot in the list.
    first.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(first.GetCrowdHandle(), 0u);
    EXPECT_EQ(first.GetManagerIndex(), -1);
}

TEST_F(NavMeshAgentTest, AnAgentSentAlongTheFloorWalksItsTransformThereAndArrives)
{
    struct Row
    {
        const char* name;
        float baseOffset;
        float scale;
    };
    const Row rows[] = {
        {"plain", 0.0f, 1.0f},
        {"base offset 1 at scale 2 sits 2 above the mesh", 1.0f, 2.0f},
    };
    LoadFloor(3);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Made disabled, so that scale, offset, position and radius are all in place when
        // SetEnabled joins the crowd. The agent then starts with its final size and height.
        NavMeshAgent& agent = MakeAgent(Vector3f(1.0f, 0.0f, 2.0f), false);
        TransformOf(agent).SetLocalScale(Vector3f(row.scale, row.scale, row.scale));
        agent.SetBaseOffset(row.baseOffset);
        // The Transform is raised by the scaled offset, 1 times 2 in the second row, so that the
        // point on the mesh below it is at height 0. The radius is divided by the scale, which
        // leaves 0.5 for the crowd in both rows.
        TransformOf(agent).SetPosition(Vector3f(1.0f, row.baseOffset * row.scale, 2.0f));
        agent.SetRadius(0.5f / row.scale);
        agent.SetEnabled(true);
        ASSERT_NE(agent.GetCrowdHandle(), 0u);
        const Vector3f target(11.0f, 0.0f, 2.0f);
        ASSERT_TRUE(agent.SetDestination(target));

        float previousX = TransformOf(agent).GetPosition().x;
        int frames = 0;
        bool arrived = false;
        // 10 m at 3.5 m/s takes 2.86 s at least; well within 5 s with acceleration and braking.
        for (; frames < 250 && !arrived; ++frames)
        {
            Manager().Update(kStep);
            const Vector3f position = TransformOf(agent).GetPosition();
            const CrowdAgent& crowdAgent = *Crowd().GetAgent(agent.GetCrowdHandle());
            // On a straight floor the walk must not step back, not even while braking at the end.
            EXPECT_GE(position.x, previousX) << "frame " << frames;
            previousX = position.x;
            // Equal to the last bit in x and z, because a Transform without a parent stores the
            // crowd's position as it is. The height has the scaled offset added, so it is compared
            // with a tolerance.
            EXPECT_EQ(position.x, crowdAgent.position.x);
            EXPECT_NEAR(position.y, crowdAgent.position.y + row.baseOffset * row.scale, 1e-5f);
            EXPECT_EQ(position.z, crowdAgent.position.z);
            arrived = agent.GetRemainingDistance() <= 0.01f;
        }
        EXPECT_TRUE(arrived);
        // A lower bound from the full speed alone: 10 m at 3.5 m/s need 2.86 s, so arriving in
        // fewer than 143 frames would mean the agent moved too fast.
        EXPECT_GE(float(frames) * kStep, 10.0f / 3.5f);
        const Vector3f end = TransformOf(agent).GetPosition();
        EXPECT_NEAR(end.x, 11.0f, 0.02f);
        EXPECT_NEAR(end.z, 2.0f, 0.02f);
        EXPECT_NEAR(end.y, row.baseOffset * row.scale, 1e-5f);
        // Removed before the next row, whose agent would otherwise share the floor with this one
        // and might have to avoid it.
        Destroy(agent);
    }
}

TEST_F(NavMeshAgentTest, APausedFrameMovesNoAgentAndWritesNoTransform)
{
    LoadFloor(2);
    NavMeshAgent& agent = MakeAgent(Vector3f(1.0f, 0.0f, 2.0f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(7.0f, 0.0f, 2.0f)));
    Manager().Update(kStep);
    // The second step gives the agent a speed above 0. A paused frame could not be told from one
    // that stops the agent if the speed were 0 already.
    Manager().Update(kStep);
    const Vector3f crowdBefore = Crowd().GetAgent(agent.GetCrowdHandle())->position;
    const Vector3f velocityBefore = Crowd().GetAgent(agent.GetCrowdHandle())->velocity;
    ASSERT_GT(velocityBefore.x, 0.0f);
    // Someone moves the Transform meanwhile: a paused frame neither follows it nor writes it back.
    TransformOf(agent).SetPosition(Vector3f(1.5f, 0.0f, 2.5f));
    // Five updates with no time passing. The crowd keeps its position and its velocity, so the
    // walk can go on afterwards, and the Transform keeps the place it was given by hand.
    for (int frame = 0; frame < 5; ++frame)
        Manager().Update(0.0f);
    EXPECT_EQ(Crowd().GetAgent(agent.GetCrowdHandle())->position.x, crowdBefore.x);
    EXPECT_EQ(Crowd().GetAgent(agent.GetCrowdHandle())->velocity.x, velocityBefore.x);
    EXPECT_EQ(TransformOf(agent).GetPosition().x, 1.5f);
    Manager().Update(kStep);
    EXPECT_GT(TransformOf(agent).GetPosition().x, 1.5f) << "time runs again";
}

TEST_F(NavMeshAgentTest, AStillAgentsTransformIsNotWrittenAgain)
{
    LoadFloor(1);
    NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
    Manager().Update(kStep);
    EXPECT_EQ(WriteBack(agent, kStep), 0) << "the value already stands";
    // Someone else moved it: the crowd's position is written back.
    TransformOf(agent).SetPosition(Vector3f(2.0f, 0.5f, 2.0f));
    // The write-back is called directly. A full update would first take the new position into the
    // crowd, as the next test shows, and there would be nothing to put back.
    EXPECT_EQ(WriteBack(agent, kStep), kNavMeshAgentWrotePosition);
    EXPECT_EQ(TransformOf(agent).GetPosition().y, Crowd().GetAgent(agent.GetCrowdHandle())->position.y);
}

TEST_F(NavMeshAgentTest, AMoveByOthersMovesTheCrowdAgentUnlessTheCrowdNoLongerDrivesThePosition)
{
    // An index of -1 stands for a system that is not registered. If class initialisation had not
    // run, moves and scalings of the Transform would go unnoticed and the checks below would fail
    // for that reason.
    ASSERT_GE(NavMeshAgent::GetAgentPositionSystem(), 0) << "class initialisation registers the systems";
    ASSERT_GE(NavMeshAgent::GetAgentScaleSystem(), 0);
    LoadFloor(2);
    NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
    Manager().Update(kStep);
    const CrowdAgent& crowdAgent = *Crowd().GetAgent(agent.GetCrowdHandle());

    // A script's move: the crowd agent follows and the Transform stays where it was put.
    TransformOf(agent).SetPosition(Vector3f(3.0f, 0.0f, 2.5f));
    // The update takes the move into the crowd before it writes positions back. In the opposite
    // order the Transform would be returned to x 2.
    Manager().Update(kStep);
    EXPECT_NEAR(crowdAgent.position.x, 3.0f, 1e-4f);
    EXPECT_NEAR(crowdAgent.position.z, 2.5f, 1e-4f);
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, 3.0f, 1e-4f);

    // Cut off, the Transform goes its own way; turned on again, the next frame puts it back.
    agent.SetUpdatePosition(false);
    TransformOf(agent).SetPosition(Vector3f(6.0f, 0.0f, 1.0f));
    Manager().Update(kStep);
    EXPECT_NEAR(crowdAgent.position.x, 3.0f, 1e-4f);
    EXPECT_EQ(TransformOf(agent).GetPosition().x, 6.0f);
    agent.SetUpdatePosition(true);
    EXPECT_EQ(TransformOf(agent).GetPosition().x, 6.0f) << "turning it on moves nothing by itself";
    // The move made while cut off is not caught up on. The crowd's place wins, so the Transform
    // goes back to (3, 2.5).
    Manager().Update(kStep);
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, 3.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(agent).GetPosition().z, 2.5f, 1e-4f);

    // A move just before a path request starts the path from the new place.
    TransformOf(agent).SetPosition(Vector3f(5.0f, 0.0f, 2.0f));
    // No update lies between the move and this request. SetDestination has to bring the crowd
    // agent to x 5 itself, or the path would start from x 3.
    ASSERT_TRUE(agent.SetDestination(Vector3f(7.0f, 0.0f, 2.0f)));
    EXPECT_NEAR(crowdAgent.position.x, 5.0f, 1e-4f);
}

TEST_F(NavMeshAgentTest, TheHeadingTurnsTowardsTheVelocityAtMostAtTheAngularSpeed)
{
    LoadFloor(1);
    const float pi = std::numbers::pi_v<float>;
    const float limit = 2.0f * pi / 3.0f; // 120 degrees per second
    struct Row
    {
        const char* name;
        Vector3f velocity;
        float deltaTime;
        float wantTurn; // radians about y, positive towards +x
    };
    // The turn is the angle times (speed + 1) times the time, held to the limit. At speed 0.1 that
    // is 1.1 x 1.571 x 0.02 = 0.0346 rad, under the limit of 0.0419 for one step. At speed 10 it
    // would be 0.346, so the limit applies. In the long frame neither may carry the turn past the
    // half circle.
    const Row rows[] = {
        {"fast, 90 degrees left: the limit", Vector3f(10.0f, 0.0f, 0.0f), kStep, limit * kStep},
        {"fast, the other way", Vector3f(-10.0f, 0.0f, 0.0f), kStep, -limit * kStep},
        {"slow: (speed + 1) x the angle", Vector3f(0.1f, 0.0f, 0.0f), kStep, 1.1f * (pi / 2.0f) * kStep},
        {"a long frame stops at the velocity", Vector3f(0.0f, 0.0f, -3.0f), 10.0f, pi},
        {"straight ahead: no turn", Vector3f(0.0f, 0.0f, 3.0f), kStep, 0.0f},
        {"nearly still keeps its heading", Vector3f(0.02f, 0.0f, 0.02f), kStep, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
        Manager().Update(0.0f);
        // The velocity is put straight into the crowd agent and read by the write-back on the next
        // line. An update in between would replace it with one the crowd worked out.
        Crowd().GetAgent(agent.GetCrowdHandle())->velocity = row.velocity;
        const int32_t written = WriteBack(agent, row.deltaTime);
        const Quaternionf rotation = TransformOf(agent).GetLocalRotation();
        if (row.wantTurn == 0.0f)
        {
            EXPECT_EQ(written & kNavMeshAgentWroteRotation, 0);
            EXPECT_EQ(rotation, Quaternionf::kIdentity);
        }
        else
        {
            EXPECT_NE(written & kNavMeshAgentWroteRotation, 0);
            // A turn by an angle about y is the quaternion (0, sin of half the angle, 0, cos of
            // half the angle). For the half circle that gives y 1 and w 0; x and z stay exactly 0,
            // so the agent does not tilt.
            EXPECT_NEAR(rotation.y, std::sin(row.wantTurn * 0.5f), 1e-6f);
            EXPECT_NEAR(rotation.w, std::cos(row.wantTurn * 0.5f), 1e-6f);
            EXPECT_EQ(rotation.x, 0.0f);
            EXPECT_EQ(rotation.z, 0.0f);
        }
        Destroy(agent);
    }

    // With every flag off the frame's pass leaves the Transform alone.
    NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
    agent.SetUpdatePosition(false);
    agent.SetUpdateRotation(false);
    agent.SetUpdateUpAxis(false);
    TransformOf(agent).SetPosition(Vector3f(3.0f, 1.0f, 3.0f));
    Crowd().GetAgent(agent.GetCrowdHandle())->velocity = Vector3f(5.0f, 0.0f, 0.0f);
    EXPECT_EQ(WriteBack(agent, kStep), 0);
    EXPECT_EQ(TransformOf(agent).GetPosition().x, 3.0f);
    EXPECT_EQ(TransformOf(agent).GetLocalRotation(), Quaternionf::kIdentity);
}

TEST_F(NavMeshAgentTest, TheNextPositionIsTheCrowdPositionRaisedByTheScaledBaseOffset)
{
    // Without a crowd agent: the Transform's position, and a set does nothing and says nothing.
    NavMeshAgent& loose = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f), false);
    {
        // Opened after the agent was made, because adding it without a mesh logs the warning. Only
        // the silence of SetNextPosition is tested here.
        LogCapture log;
        loose.SetNextPosition(Vector3f(3.0f, 0.0f, 3.0f));
        EXPECT_TRUE(log.Empty());
    }
    EXPECT_EQ(loose.GetNextPosition().x, 2.0f);

    LoadFloor(2);
    NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f), false);
    TransformOf(agent).SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // A radius of 0.25 at scale 2 is 0.5 for the crowd, the radius the test tiles are made for.
    agent.SetRadius(0.25f);
    agent.SetEnabled(true);
    ASSERT_NE(agent.GetCrowdHandle(), 0u);
    const CrowdAgent& crowdAgent = *Crowd().GetAgent(agent.GetCrowdHandle());

    // A base offset of 1 at scale 2 lifts the Transform 2 above the crowd agent at once.
    agent.SetBaseOffset(1.0f);
    EXPECT_NEAR(TransformOf(agent).GetPosition().y, crowdAgent.position.y + 2.0f, 1e-5f);
    EXPECT_NEAR(agent.GetNextPosition().y, crowdAgent.position.y + 2.0f, 1e-5f);

    // The point given is the Transform's, not the crowd's: its height of 2 is the scaled offset
    // above the floor at 0. The crowd agent gets x 5 and z 3 on the mesh, and the Transform
    // follows without an update.
    agent.SetNextPosition(Vector3f(5.0f, 2.0f, 3.0f));
    EXPECT_NEAR(crowdAgent.position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(crowdAgent.position.z, 3.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, 5.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(agent).GetPosition().y, crowdAgent.position.y + 2.0f, 1e-5f);
    // The Transform sits where the write-back would put it: the next frame writes nothing.
    Manager().Update(0.0f);
    // SetNextPosition and the write-back must work out the same position. If they differed, the
    // Transform would be written again, and reported as changed, in the next frame.
    EXPECT_EQ(WriteBack(agent, 0.0f), 0);
}

TEST_F(NavMeshAgentTest, TwoAgentsSentThroughEachOthersStartsKeepApartAndBothArrive)
{
    LoadFloor(3);
    const Vector3f startA(1.5f, 0.0f, 2.0f);
    const Vector3f startB(10.5f, 0.0f, 2.0f);
    NavMeshAgent& a = MakeAgent(startA);
    NavMeshAgent& b = MakeAgent(startB);
    ASSERT_NE(a.GetCrowdHandle(), 0u);
    ASSERT_NE(b.GetCrowdHandle(), 0u);
    ASSERT_TRUE(a.SetDestination(startB));
    ASSERT_TRUE(b.SetDestination(startA));
    const float radius = a.GetRadius();
    // Starts at infinity so that the first frame's distance replaces it. It is then the smallest
    // gap of the whole walk, not just the one at the end.
    float closest = std::numeric_limits<float>::infinity();
    bool arrived = false;
    // 9 m at 3.5 m/s with a detour: well inside 10 s.
    for (int frame = 0; frame < 500 && !arrived; ++frame)
    {
        Manager().Update(kStep);
        const Vector3f d = TransformOf(a).GetPosition() - TransformOf(b).GetPosition();
        closest = std::min(closest, std::sqrt(d.x * d.x + d.z * d.z));
        // Both have to be there in the same frame, so an agent pushed off its target again by the
        // other does not count as arrived.
        arrived = a.GetRemainingDistance() <= 0.01f && b.GetRemainingDistance() <= 0.01f;
    }
    EXPECT_TRUE(arrived);
    // Centres two radii apart means the agents just touch, at 1 m here. The check lets them
    // overlap by 0.1 m.
    EXPECT_GE(closest, 2.0f * radius - 0.1f);
    const Vector3f endA = TransformOf(a).GetPosition();
    const Vector3f endB = TransformOf(b).GetPosition();
    EXPECT_NEAR(endA.x, startB.x, 0.05f);
    EXPECT_NEAR(endB.x, startA.x, 0.05f);
}

TEST_F(NavMeshAgentTest, PostResetFitsTheRendererBoxAndPicksTheNearestAgentType)
{
    struct Row
    {
        const char* name;
        bool renderer;
        AABB box;
        float wantRadius, wantHeight, wantBaseOffset;
    };
    // A box is its centre and its half sizes. The wanted numbers are its farthest reach from the
    // pivot: the raised box reaches 1 + 0.5 = 1.5 in y, which gives height 3 and base offset 1.5,
    // and its widest side reach is 1 in z. A box without size leaves the defaults.
    const Row rows[] = {
        {"no renderer", false, AABB(), 0.5f, 2.0f, 0.0f},
        {"a unit box standing on its centre", true, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 1.0f, 0.5f)), 0.5f, 2.0f,
            1.0f},
        {"a raised, wider box", true, AABB(Vector3f(0.25f, 1.0f, 0), Vector3f(0.5f, 0.5f, 1.0f)), 1.0f, 3.0f, 1.5f},
        {"a renderer without bounds", true, AABB(Vector3f(1, 1, 1), Vector3f(0, 0, 0)), 0.5f, 2.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NavMeshAgent* agent = FittedAgent(row.renderer ? &row.box : nullptr);
        ASSERT_NE(agent, nullptr);
        EXPECT_EQ(agent->GetRadius(), row.wantRadius);
        EXPECT_EQ(agent->GetHeight(), row.wantHeight);
        EXPECT_EQ(agent->GetBaseOffset(), row.wantBaseOffset);
        EXPECT_EQ(agent->GetAgentTypeID(), 0) << "no agent types: type 0";
    }

    // Types (0.5, 2) and (1, 1): a radius-1, height-1 agent is nearest to the second; an agent of
    // 0.75 by 1.5 is 0.0625 + 0.5 from both, and the first listed wins.
    auto* settings =
        static_cast<NavMeshProjectSettings*>(CreateObjectOfType(NavMeshProjectSettings::GetClassTypeRecord()));
    struct Type
    {
        float radius, height;
    };
    for (const Type type : {Type{0.5f, 2.0f}, Type{1.0f, 1.0f}})
    {
        NavMeshBuildSettings& created = settings->CreateSettings();
        created.agentRadius = type.radius;
        created.agentHeight = type.height;
    }
    // CreateSettings chooses the IDs, so they are read back here and not assumed. The order of
    // creation matters as well, since a tie goes to the entry listed first.
    const int32_t firstID = settings->GetSettingsByIndex(0)->agentTypeID;
    const int32_t secondID = settings->GetSettingsByIndex(1)->agentTypeID;
    // The table's types are filled in before the settings are entered; the assertion stops the
    // test if the table refuses them.
    FillGlobalManagerTableTypes();
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerNavMeshProjectSettings, settings));
    struct Pick
    {
        AABB box;
        int32_t wantID;
    };
    // Radius is the wider half size and height is twice the half height. The first box gives
    // radius 1 and height 1, exactly the second type; the second gives 0.5 and 2, exactly the
    // first. The third is equally far from both.
    const Pick picks[] = {
        {AABB(Vector3f(0, 0, 0), Vector3f(1.0f, 0.5f, 1.0f)), secondID},
        {AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 1.0f, 0.5f)), firstID},
        {AABB(Vector3f(0, 0, 0), Vector3f(0.75f, 0.75f, 0.75f)), firstID},
    };
    for (const Pick& pick : picks)
    {
        NavMeshAgent* agent = FittedAgent(&pick.box);
        ASSERT_NE(agent, nullptr);
        EXPECT_EQ(agent->GetAgentTypeID(), pick.wantID) << pick.box.m_Extent.x;
    }
    // The table lets go of the settings before they are destroyed. Otherwise later tests would
    // find a pointer to a dead object there.
    SetGlobalManagerByIndex(kGlobalManagerNavMeshProjectSettings, nullptr);
    DestroyObjectInstance(settings);
}

namespace
{
// The straight walk of one agent alone, step by step: acceleration up to the speed, then the
// crowd's braking within two radii of the end and its stop when the next step would reach it.
// Answers the time of the stop.
float PlainWalkArrivalTime(float distance, float speed, float acceleration, float radius, float dt)
{
    const float twoRadii = 2.0f * radius;
    float position = 0.0f, velocity = 0.0f, time = 0.0f;
    for (int frame = 0; frame < 100000; ++frame)
    {
        time += dt;
        // The step uses the velocity from the previous frame, and the velocity is updated last in
        // the loop. The first frame therefore moves nothing, and changing the order would shift
        // the arrival by a frame.
        const float step = dt * velocity;
        const float toEnd = distance - position;
        // The distance left, held to two radii: with radius 0.5 it stays 1 until the last metre
        // and then shrinks to 0. A value below two radii thus means that the end is near.
        const float endTwoRadii = std::min(twoRadii, toEnd);
        const float endStep = std::min(step, toEnd);
        // Stops near the end once the next step would cover the rest, with a margin of 0.0001 m.
        // The second half is for a step longer than two radii, which could jump over the braking
        // zone altogether.
        if ((endTwoRadii < step + 0.0001f && endTwoRadii < twoRadii) || (twoRadii < step && endStep < step))
            return time;
        float desired = speed;
        // Braking starts in the last two radii, and later for a slower walker. At the full 3.5 m/s
        // it starts 1 m before the end, at 1.75 m/s half a metre before it.
        const bool braking = endTwoRadii < twoRadii && speed * endTwoRadii < twoRadii * velocity;
        // Slows by the constant rate that ends at rest after the distance left, v² / 2d. At 3.5
        // m/s with 1 m to go that is 6.125 m/s², so a step of 0.02 s takes the speed to 3.3775.
        if (braking)
            desired = velocity - velocity * velocity * dt / (2.0f * endTwoRadii);
        position += velocity * dt;
        // Braking takes the lower speed at once. Otherwise the speed rises by at most acceleration
        // times time, 0.16 m/s a step for an acceleration of 8, and does not pass the wanted one.
        velocity = braking && velocity >= desired ? desired : std::min(velocity + acceleration * dt, desired);
    }
    return time;
}
} // namespace

TEST_F(NavMeshAgentTest, AWalkAlongAStraightFloorArrivesWhenThePlainMotionDoes)
{
    LoadFloor(3);
    NavMeshAgent& agent = MakeAgent(Vector3f(1.0f, 0.0f, 2.0f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(11.0f, 0.0f, 2.0f)));
    // The distance is the crowd's from its last update: read after each frame's update.
    float time = 0.0f;
    for (int frame = 0; frame < 500; ++frame)
    {
        Manager().Update(kStep);
        time += kStep;
        if (agent.GetRemainingDistance() <= 0.01f)
            break;
    }
    const float expected = PlainWalkArrivalTime(10.0f, 3.5f, 8.0f, 0.5f, kStep);
    // The tolerance is two and a half frames. An agent that does not arrive leaves the time at 10
    // s, far from the expected value, so this check covers that case too.
    EXPECT_NEAR(time, expected, 0.05f);
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, 11.0f, 0.01f);
}

TEST_F(NavMeshAgentTest, EachAgentsWalkIsWithinFivePercentOfTheTestsOwnShortestPath)
{
    struct Walk
    {
        Vector3f start, target;
    };
    struct Row
    {
        const char* name;
        std::vector<std::pair<int, int>> tiles; // (x, z) of the 4 m tiles
        std::vector<Walk> walks;
    };
    // Without tile (1, 0) the floor is a U: the way from one foot to the other turns round the
    // corners (4, 4) and (8, 4), 8.8 m against 7.4 m straight. The points lie off the quads' edges.
    const std::vector<std::pair<int, int>> u = {{0, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    const Row rows[] = {
        {"one agent round the corners of a U", u, {{{2.3f, 0, 2.3f}, {9.7f, 0, 2.3f}}}},
        {"two agents passing each other in the U", u,
            {{{2.3f, 0, 2.3f}, {9.7f, 0, 2.3f}}, {{9.7f, 0, 2.6f}, {2.3f, 0, 2.6f}}}},
        {"two agents through each other's starts on a straight floor", {{0, 0}, {1, 0}, {2, 0}},
            {{{1.5f, 0, 2.1f}, {10.5f, 0, 2.1f}}, {{10.5f, 0, 2.1f}, {1.5f, 0, 2.1f}}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<NavTestGrid> grids;
        for (const auto& [x, z] : row.tiles)
        {
            NavTestGrid grid;
            grid.tileX = x;
            grid.tileY = z;
            grids.push_back(grid);
        }
        // Each row has a floor of its own. It is taken away at the end of the row, after the
        // agents, so the straight floor of the last row does not lie over the U.
        const int32_t surface = Manager().AddNavMeshData(MakeFloorOf(grids));
        ASSERT_NE(surface, 0);
        std::vector<NavMeshAgent*> agents;
        std::vector<float> references, travelled;
        for (const Walk& walk : row.walks)
        {
            NavMeshAgent& agent = MakeAgent(walk.start);
            ASSERT_NE(agent.GetCrowdHandle(), 0u);
            ASSERT_TRUE(agent.SetDestination(walk.target));
            const NavAreaFilter filter;
            const Vector3f extents(1.0f, 1.0f, 1.0f);
            NavRef startRef = 0, endRef = 0;
            Vector3f start, end;
            ASSERT_TRUE(Manager().FindNearestPolygon(walk.start, extents, filter, startRef, start));
            ASSERT_TRUE(Manager().FindNearestPolygon(walk.target, extents, filter, endRef, end));
            // The reference comes from the test's own search over the same tiles and not from the
            // agent's path, so an error in the agent's search cannot hide in both. Its end points
            // are first put onto the mesh.
            const std::vector<Vector3f> reference =
                ReferenceShortestPath(*Manager().GetTileStore(), startRef, endRef, start, end);
            ASSERT_FALSE(reference.empty());
            agents.push_back(&agent);
            references.push_back(ReferencePathLength(reference));
            travelled.push_back(0.0f);
        }
        bool arrived = false;
        for (int frame = 0; frame < 1000 && !arrived; ++frame)
        {
            std::vector<Vector3f> before;
            for (NavMeshAgent* agent : agents)
                before.push_back(TransformOf(*agent).GetPosition());
            Manager().Update(kStep);
            // Begins each frame as true and is lowered by any agent still under way, so the loop
            // ends when all are there together.
            arrived = true;
            for (size_t i = 0; i < agents.size(); ++i)
            {
                const Vector3f d = TransformOf(*agents[i]).GetPosition() - before[i];
                // Adds up what the Transform really moved in the ground plane, frame by frame.
                // Detours and swerving count, which the distance between start and end would not
                // show.
                travelled[i] += std::sqrt(d.x * d.x + d.z * d.z);
                arrived = arrived && agents[i]->GetRemainingDistance() <= 0.01f;
            }
        }
        EXPECT_TRUE(arrived);
        for (size_t i = 0; i < agents.size(); ++i)
        {
            // Shorter than the shortest path would mean a walk off the mesh or a missed stretch.
            EXPECT_GE(travelled[i], 0.99f * references[i]) << "agent " << i;
            // Five percent is what avoidance may add. For the 8.8 m round the U the walk may be
            // about 9.25 m long.
            EXPECT_LE(travelled[i], 1.05f * references[i]) << "agent " << i;
        }
        for (NavMeshAgent* agent : agents)
            Destroy(*agent);
        Manager().RemoveNavMeshData(surface);
    }
}

TEST_F(NavMeshAgentTest, NonFiniteTargetsAndPositionsAreRefusedAndMoveNothing)
{
    LoadFloor(1);
    NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(3.0f, 0.0f, 2.0f)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One bad component on each axis, so a check that looks at x alone would let two of them
    // through.
    for (const Vector3f bad : {Vector3f(nan, 0.0f, 0.0f), Vector3f(0.0f, inf, 0.0f), Vector3f(0.0f, 0.0f, -inf)})
    {
        EXPECT_FALSE(agent.SetDestination(bad));
        // This setter has no result to check. A point that got through would show below, where the
        // final position must be finite and between the start and the old target.
        agent.SetNextPosition(bad);
    }
    agent.SetBaseOffset(nan);
    EXPECT_EQ(agent.GetBaseOffset(), 0.0f);
    for (int frame = 0; frame < 20; ++frame)
        Manager().Update(kStep);
    const Vector3f position = TransformOf(agent).GetPosition();
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
    EXPECT_GT(position.x, 2.0f) << "still walking to the last good target";
    EXPECT_LE(position.x, 3.0f + 1e-3f);
}

TEST_F(NavMeshAgentTest, ScalingTheTransformResizesTheCrowdAgentInTheNextFrame)
{
    LoadFloor(1);
    NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
    Manager().Update(kStep);
    const CrowdAgent& crowdAgent = *Crowd().GetAgent(agent.GetCrowdHandle());
    EXPECT_EQ(crowdAgent.params.radius, 0.5f);
    // The crowd's radius becomes 0.5 times 1.5 and its height 2 times 0.5. The scaling is noticed
    // during the next update, so until then the crowd agent keeps its old size.
    TransformOf(agent).SetLocalScale(Vector3f(1.5f, 0.5f, 1.0f));
    EXPECT_EQ(crowdAgent.params.radius, 0.5f) << "not before the frame";
    Manager().Update(kStep);
    EXPECT_EQ(crowdAgent.params.radius, 0.75f);
    EXPECT_EQ(crowdAgent.params.height, 1.0f);
}

TEST_F(NavMeshAgentTest, TheUpAxisTurnsOntoTheSurfacesKeepingTheForwardEvenFromUpsideDown)
{
    LoadFloor(1);
    const float s = std::sqrt(0.5f);
    struct Row
    {
        const char* name;
        Quaternionf rotation;
        Vector3f wantForward;
    };
    // With s as the sine and cosine of 45 degrees, (s, 0, 0, s) is a quarter turn about x, and (0,
    // 0, 1, 0) a half turn about z. In the last row the quarter turn about y points forward along
    // +x and the half turn then takes it to -x, so upright it must still face -x.
    const Row rows[] = {
        {"upright: nothing to do", Quaternionf::kIdentity, Vector3f(0, 0, 1)},
        {"pitched 90 degrees down: forward onto the floor", Quaternionf(s, 0, 0, s), Vector3f(0, 0, 1)},
        {"rolled 90 degrees", Quaternionf(0, 0, s, s), Vector3f(0, 0, 1)},
        {"upside down (up onto -up)", Quaternionf(0, 0, 1, 0), Vector3f(0, 0, 1)},
        {"upside down facing x", Quaternionf(0, 0, 1, 0) * Quaternionf(0, s, 0, s), Vector3f(-1, 0, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
        // Position and heading are switched off so that the up axis is the one thing the
        // write-back can change. Any difference in the rotation comes from it.
        agent.SetUpdatePosition(false);
        agent.SetUpdateRotation(false);
        TransformOf(agent).SetRotation(row.rotation);
        const Quaternionf before = TransformOf(agent).GetRotation();
        const int32_t written = WriteBack(agent, kStep);
        const Quaternionf after = TransformOf(agent).GetRotation();
        const Vector3f up = RotateVectorByQuat(after, Vector3f(0, 1, 0));
        const Vector3f forward = RotateVectorByQuat(after, Vector3f(0, 0, 1));
        EXPECT_NEAR(up.y, 1.0f, 1e-5f);
        EXPECT_NEAR(forward.x, row.wantForward.x, 1e-5f);
        EXPECT_NEAR(forward.z, row.wantForward.z, 1e-5f);
        // The answer must agree with what happened: not 0 exactly when the rotation changed. The
        // upright row covers the other side, with nothing written.
        EXPECT_EQ(written != 0, after != before);
        // Once upright, the next frame writes nothing.
        EXPECT_EQ(WriteBack(agent, kStep), 0);
        Destroy(agent);
    }
}

TEST_F(NavMeshAgentTest, UnderAParentTheWriteBackStoresTheLocalPositionAndAZeroScaleAxisGivesZero)
{
    LoadFloor(1);
    struct Row
    {
        const char* name;
        Vector3f parentPosition;
        Vector3f parentScale;
        Vector3f wantLocal; // for the crowd agent at (2, 0, 2)
    };
    // Local means the parent's position taken off and the rest divided by its scale: 2 - 1 = 1 for
    // the moved parent, 2 / 2 and 2 / 4 for the scaled one. With a scale of 0 there is nothing to
    // divide by, and x is stored as 0 and not as infinity.
    const Row rows[] = {
        {"a moved parent", Vector3f(1.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 0.0f, 1.0f)},
        {"a scaled parent", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 1.0f, 4.0f), Vector3f(1.0f, 0.0f, 0.5f)},
        {"a parent of scale x 0", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 2.0f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject& parent = CreateGameObject("parent", {"Transform"});
        m_GameObjects.push_back(&parent);
        parent.GetTransform()->SetPosition(row.parentPosition);
        parent.GetTransform()->SetLocalScale(row.parentScale);
        // Joins the crowd at (2, 0, 2) as a root, then goes under the parent.
        NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
        ASSERT_NE(agent.GetCrowdHandle(), 0u);
        // The 0 keeps the local position and lets the world position jump. Under the moved parent
        // the agent lands at (3, 0, 3), so the write-back has a real difference to correct.
        ASSERT_TRUE(TransformOf(agent).SetParent(parent.GetTransform(), 0));
        agent.SetUpdateRotation(false);
        agent.SetUpdateUpAxis(false);
        WriteBack(agent, kStep);
        const Vector3f local = TransformOf(agent).GetLocalPosition();
        EXPECT_NEAR(local.x, row.wantLocal.x, 1e-5f);
        EXPECT_NEAR(local.y, row.wantLocal.y, 1e-5f);
        EXPECT_NEAR(local.z, row.wantLocal.z, 1e-5f);
        // Under the parent of scale 0 the world x stays 0 and cannot reach the crowd's 2. The
        // result must still be 0 here, or such an agent would be written and reported in every
        // frame.
        EXPECT_EQ(WriteBack(agent, kStep), 0) << "the stored value stands";
        Destroy(agent);
    }
}

TEST_F(NavMeshAgentTest, UnderAMirroringParentTheUpAxisStillEndsOnTheSurfaces)
{
    LoadFloor(1);
    const float s = std::sqrt(0.5f);
    struct Row
    {
        const char* name;
        Quaternionf parentRotation;
        Vector3f parentScale;
        Quaternionf agentRotation; // world, before the pass
    };
    const Row rows[] = {
        {"mirrored in x", Quaternionf::kIdentity, Vector3f(-1, 1, 1), Quaternionf(s, 0, 0, s)},
        {"mirrored in y, the agent upright", Quaternionf::kIdentity, Vector3f(1, -1, 1), Quaternionf::kIdentity},
        {"pitched and mirrored in x", Quaternionf(s, 0, 0, s), Vector3f(-1, 1, 1), Quaternionf(0, 0, s, s)},
        {"rolled, two axes mirrored and scaled", Quaternionf(0, 0, s, s), Vector3f(2, -1, -3), Quaternionf(s, 0, 0, s)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject& parent = CreateGameObject("parent", {"Transform"});
        m_GameObjects.push_back(&parent);
        parent.GetTransform()->SetRotation(row.parentRotation);
        parent.GetTransform()->SetLocalScale(row.parentScale);
        NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
        ASSERT_NE(agent.GetCrowdHandle(), 0u);
        ASSERT_TRUE(TransformOf(agent).SetParent(parent.GetTransform(), Transform::kWorldPositionStays));
        agent.SetUpdatePosition(false);
        agent.SetUpdateRotation(false);
        // Set after the parenting and as a world rotation, so each row starts from the pose it
        // lists whatever the mirrored parent does to the local one.
        TransformOf(agent).SetRotation(row.agentRotation);
        WriteBack(agent, kStep);
        // The world rotation as the hierarchy composes it, mirrors included, stands on the floor.
        const Vector3f up = RotateVectorByQuat(TransformOf(agent).GetRotation(), Vector3f(0, 1, 0));
        EXPECT_NEAR(up.y, 1.0f, 1e-4f);
        // A second pass finds nothing to correct. With a mirror in the chain, a correction of the
        // wrong sense would show here as a rotation that keeps changing.
        EXPECT_EQ(WriteBack(agent, kStep), 0) << "once on the surface it stays";
        Destroy(agent);
    }
}

TEST_F(NavMeshAgentTest, TheFramesWriteBackNotifiesOnlyTheAgentsThatMoved)
{
    LoadFloor(3);
    NavMeshAgent& walker = MakeAgent(Vector3f(1.0f, 0.0f, 2.0f));
    NavMeshAgent& still = MakeAgent(Vector3f(9.0f, 0.0f, 2.0f));
    // Lets both agents settle before the test's system is registered, so what it reports belongs
    // to the five frames below.
    Manager().Update(kStep);
    ASSERT_TRUE(walker.SetDestination(Vector3f(6.0f, 0.0f, 2.0f)));
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystem(kPositionChanged);
    ASSERT_GE(system, 0);
    // Both agents are watched, the still one too. The count of 1 per frame then means that it was
    // left alone, and not that nobody was looking at it.
    for (NavMeshAgent* agent : {&walker, &still})
        dispatch.SetSystemInterested(TransformOf(*agent).GetHierarchy(), uint32_t(TransformOf(*agent).GetHierarchyIndex()),
            system, true);
    dynamic_array<TransformHandle> changed(kMemTempAlloc);
    for (int frame = 0; frame < 5; ++frame)
    {
        SCOPED_TRACE(frame);
        Manager().Update(kStep);
        ASSERT_EQ(dispatch.GetChangedTransformHandles(system, changed), 1);
        // Neither agent has a parent, so each has a hierarchy of its own, and comparing the
        // hierarchies is enough to tell which of them moved.
        EXPECT_EQ(changed[0].hierarchy, TransformOf(walker).GetHierarchy());
    }
    dispatch.UnregisterSystem(system);
}

TEST_F(NavMeshAgentTest, EachWrittenAgentHearsOfItsMoveOnceAndAStillOneNotAtAll)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.Initialize(EnsureAllClassesRegistered(), *Object::GetClassTypeRecord());
    table.RegisterHandler(*AgentMoveListener::GetClassTypeRecord(), g_OnTransformChangedMessage, &CountAgentMove, nullptr);
    table.Build();
    // Clears the table when the test function is left, also when a failed assertion leaves it
    // early. Without it the handler would still be registered for the tests that follow.
    struct TableClear
    {
        ~TableClear() { GetMessageHandlerTable().Clear(); }
    } clearAtEnd;
    LoadFloor(3);
    // A walker carrying a second walker under it, and one that stands still.
    NavMeshAgent& carrier = MakeAgent(Vector3f(1.0f, 0.0f, 1.5f));
    NavMeshAgent& carried = MakeAgent(Vector3f(1.0f, 0.0f, 3.0f));
    ASSERT_TRUE(TransformOf(carried).SetParent(&TransformOf(carrier), Transform::kWorldPositionStays));
    // The carried agent is destroyed first: its carrier would take it along.
    std::erase(m_GameObjects, carried.GetGameObjectPtr());
    // TearDown destroys in the order of the list. At the front, the carried agent goes while its
    // own entry is still valid; after its carrier, that entry would point to a destroyed
    // GameObject.
    m_GameObjects.insert(m_GameObjects.begin(), carried.GetGameObjectPtr());
    NavMeshAgent& still = MakeAgent(Vector3f(10.0f, 0.0f, 2.0f));
    // Run before the listeners are added, so whatever is written on the first frame is not
    // counted.
    Manager().Update(kStep);
    std::vector<AgentMoveListener*> listeners;
    for (NavMeshAgent* agent : {&carrier, &carried, &still})
        listeners.push_back(
            static_cast<AgentMoveListener*>(agent->GetGameObjectPtr()->AddComponentByName("AgentMoveListener", nullptr)));
    ASSERT_TRUE(carrier.SetDestination(Vector3f(6.0f, 0.0f, 1.5f)));
    ASSERT_TRUE(carried.SetDestination(Vector3f(6.0f, 0.0f, 3.0f)));
    for (int frame = 1; frame <= 5; ++frame)
    {
        SCOPED_TRACE(frame);
        Manager().Update(kStep);
        // Equality checks both sides in each frame: a missed message leaves the count behind the
        // frame number, and a doubled one puts it ahead.
        EXPECT_EQ(listeners[0]->heard, frame);
        EXPECT_EQ(listeners[1]->heard, frame) << "told with its carrier's subtree, not a second time";
        EXPECT_EQ(listeners[2]->heard, 0);
    }
}

TEST_F(NavMeshAgentTest, TheLinkBeingCrossedIsReportedAndCanBeRenamed)
{
    NavMeshAgent& loose = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f), false);
    EXPECT_EQ(loose.GetCurrentOffMeshLinkRef(), 0u);
    loose.SetCurrentOffMeshLinkRef(5); // nothing to rename without a crowd agent
    EXPECT_EQ(loose.GetCurrentOffMeshLinkRef(), 0u);

    // Two floors 4 m apart, joined by a connection alone.
    NavMeshData* data = MakeFloor(1);
    // Tile 2 begins at x 8 and tile 0 ends at x 4, so the two floors share no edge and the path
    // can lead over the connection alone.
    NavTestGrid far;
    far.tileX = 2;
    NavMeshTileData tile;
    tile.m_MeshData = MakeGridTile(far);
    data->GetTiles().push_back(std::move(tile));
    ASSERT_NE(Manager().AddNavMeshData(data), 0);
    const NavRef link = Manager().AddOffMeshConnection(Vector3f(3.5f, 0.0f, 2.0f), Vector3f(8.5f, 0.0f, 2.0f), 0, false, 0, 0);
    ASSERT_NE(link, 0u);
    NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(10.0f, 0.0f, 2.0f)));
    int frame = 0;
    // Bounded to 200 frames, or 4 s, so an agent that does not reach the link fails the assertion
    // after the loop and does not hang the test.
    while (frame < 200 && Crowd().GetAgent(agent.GetCrowdHandle())->moveState != kCrowdMoveOnLink)
    {
        EXPECT_EQ(agent.GetCurrentOffMeshLinkRef(), 0u) << "not on the link yet";
        Manager().Update(kStep);
        ++frame;
    }
    ASSERT_EQ(Crowd().GetAgent(agent.GetCrowdHandle())->moveState, kCrowdMoveOnLink);
    EXPECT_EQ(agent.GetCurrentOffMeshLinkRef(), link);
    agent.SetCurrentOffMeshLinkRef(link + 1);
    EXPECT_EQ(agent.GetCurrentOffMeshLinkRef(), link + 1);
    // A connection of no component: nothing else takes it away.
    Manager().RemoveOffMeshConnection(link);
}

namespace
{
// Frames of a scene whose agents share hierarchies: the local pose of every agent after each
// frame, in the order they were made.
class NavMeshAgentWriteBackConcurrency : public NavMeshAgentTest
{
protected:
    std::vector<float> RunScene(int frames)
    {
        std::vector<NavMeshAgent*> agents;
        std::vector<GameObject*> parents;
        auto addParent = [&](const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale) {
            GameObject& parent = CreateGameObject("parent", {"Transform"});
            m_GameObjects.push_back(&parent);
            parent.GetTransform()->SetPosition(position);
            parent.GetTransform()->SetRotation(rotation);
            parent.GetTransform()->SetLocalScale(scale);
            parents.push_back(&parent);
            return parent.GetTransform();
        };
        const float s = std::sqrt(0.5f);
        Transform* plain = addParent(Vector3f(0.5f, 0.0f, 0.5f), Quaternionf::kIdentity, Vector3f(1, 1, 1));
        Transform* mirrored = addParent(Vector3f(1.0f, 0.2f, 0.0f), Quaternionf(0, s, 0, s), Vector3f(-1, 2, 1));
        // Agents 1, 5 and 9 go under the plain parent, 2, 6 and 10 under the mirrored one, and 7
        // under agent 3. The others stay roots. Several agents thus write into one hierarchy in
        // the same frame.
        for (int i = 0; i < 12; ++i)
        {
            NavMeshAgent& agent = MakeAgent(Vector3f(1.0f + 0.8f * float(i), 0.0f, 0.8f + 0.2f * float(i % 3)));
            agent.SetBaseOffset(0.25f * float(i % 4));
            // Roots, siblings under one parent, a mirrored parent, and an agent under another agent.
            Transform* parent = i % 4 == 1 ? plain : (i % 4 == 2 ? mirrored : nullptr);
            // Agent 7 would be a root by the rule above, as would agent 3. Hanging one under the
            // other makes the child's local pose depend on a parent that is itself written in this
            // frame.
            if (i == 7)
                parent = &TransformOf(*agents[3]);
            if (parent != nullptr)
            {
                EXPECT_TRUE(TransformOf(agent).SetParent(parent, Transform::kWorldPositionStays));
            }
            agents.push_back(&agent);
        }
        // The targets run from x 10 down to 2.3 while the starts run from 1 up to 9.8, so the
        // agents cross and have to avoid one another. That makes the result sensitive to any
        // difference between runs.
        for (size_t i = 0; i < agents.size(); ++i)
            EXPECT_TRUE(agents[i]->SetDestination(Vector3f(10.0f - 0.7f * float(i), 0.0f, 3.2f - 0.2f * float(i % 4))));
        std::vector<float> trace;
        for (int frame = 0; frame < frames; ++frame)
        {
            Manager().Update(kStep);
            for (NavMeshAgent* agent : agents)
            {
                const Vector3f p = TransformOf(*agent).GetLocalPosition();
                const Quaternionf q = TransformOf(*agent).GetLocalRotation();
                trace.insert(trace.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
            }
        }
        // Children first: the agent under another agent goes with its parent otherwise.
        for (auto it = agents.rbegin(); it != agents.rend(); ++it)
            Destroy(**it);
        // The parents leave the fixture's list before they are destroyed, so TearDown does not
        // destroy them again, and the next run finds the floor empty.
        for (GameObject* parent : parents)
        {
            std::erase(m_GameObjects, parent);
            DestroyGameObject(*parent);
        }
        return trace;
    }
};
} // namespace

TEST_F(NavMeshAgentWriteBackConcurrency, EveryWorkerCountWritesTheTransformsOfTheMainThreadPass)
{
    LoadFloor(3);
    // The pass to compare with runs before the test makes any job queue. It holds 7 numbers for
    // each of 12 agents over 60 frames, 5040 in all.
    const std::vector<float> alone = RunScene(60);
    for (int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        // A queue of its own for each worker count, taken down before the comparison. The count of
        // 0 covers a queue that exists but has no workers.
        CreateJobQueue("Write-back Test Jobs", "Write-back Worker", workers);
        const std::vector<float> shared = RunScene(60);
        DestroyJobQueue();
        // An assertion and not a mere expectation, because the comparison below reads as many
        // bytes from both lists as the first one holds.
        ASSERT_EQ(shared.size(), alone.size());
        // Compares the bits and allows no tolerance. Even a 0 that turned into -0 would fail, so
        // the order in which workers write must have no effect at all.
        EXPECT_EQ(std::memcmp(shared.data(), alone.data(), alone.size() * sizeof(float)), 0);
    }
}
