// The obstacle component on real GameObjects over the navigation manager's singleton: its stored
// form (with the two older versions), clamps, fitting, world shape, the motion state machine that
// decides when the carved shape is taken in again, crowd membership, the agent/obstacle warning,
// and an agent steering round an obstacle in its way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/Tests/NavComponentOldLayouts.h"
#include "Runtime/Navigation/Components/Tests/NavComponentTest.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// A renderer that draws nothing, with the box a test gives it.
class ObstacleTestRenderer final : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(ObstacleTestRenderer, Renderer)
public:
    ObstacleTestRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(0, label, mode) {}
};
} // namespace

// Registering the class under this name is what lets the fitting test ask MakeObject for an
// "ObstacleTestRenderer" by string.
QUELT_IMPLEMENT_OBJECT_CLASS(ObstacleTestRenderer, 1822019507, false)

namespace
{
// The step counts below rest on this value: 25 frames make 0.5 s, the default time to stationary.
// Changing it shifts the frame at which an obstacle goes still.
constexpr float kObstacleStep = 0.02f;
// Compared as text against the captured log, so it has to match the logged message letter for
// letter, spelling included.
constexpr const char* kConflictWarning =
    "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.";

class NavMeshObstacleTest : public NavComponentTest
{
protected:
    // The component comes up enabled when it is added, so enabled = false switches it off again
    // afterwards. Tests do that to keep the obstacle out of the manager's pass and drive
    // UpdateMotionState or the setters on their own.
    NavMeshObstacle& MakeObstacle(const Vector3f& position, bool enabled = true)
    {
        GameObject& gameObject = MakeObject({"Transform"}, position);
        gameObject.AddComponentByName("NavMeshObstacle", nullptr);
        NavMeshObstacle& obstacle = *ObstacleOf(gameObject);
        obstacle.SetEnabled(enabled);
        return obstacle;
    }
    static NavMeshObstacle* ObstacleOf(GameObject& gameObject) { return ComponentOf<NavMeshObstacle>(gameObject); }
    static NavMeshAgent* AgentOf(GameObject& gameObject) { return ComponentOf<NavMeshAgent>(gameObject); }
    // Valid only while the obstacle is registered: a negative manager index would turn into a huge
    // size_t and read outside the array. Callers look the entry up afresh after each frame instead
    // of holding on to the reference.
    static const ObstacleEntry& EntryOf(const NavMeshObstacle& obstacle)
    {
        return Manager().GetObstacles()[size_t(obstacle.GetManagerIndex())];
    }
    // One frame of the obstacle pass, as the player loop's second slot runs it.
    static void Frame(float deltaTime = kObstacleStep) { Manager().UpdateObstaclesAndCarving(deltaTime); }
};
} // namespace

// Builds a type tree from a live obstacle and compares the field names with the expected order,
// then checks the values a new obstacle starts with. Renaming, adding or moving a stored field, or
// changing the version without a reader for the old layout, shows up here first.
TEST_F(NavMeshObstacleTest, TheClassIs208AndStoresItsFieldsInTheFilesOrder)
{
    const TypeRecord* record = NavMeshObstacle::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 208);
    EXPECT_STREQ(record->className, "NavMeshObstacle");
    EXPECT_TRUE(record->IsDerivedFrom(*Behaviour::GetClassTypeRecord()));

    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(), false);
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &obstacle, int32_t(sizeof(obstacle)));
    build.TransferRoot(obstacle, "NavMeshObstacle");
    // Versions 1 and 2 are the older layouts that the next test reads back.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
    std::vector<std::string> names;
    // Only direct children of the root are walked, so the x, y and z inside a vector field do not
    // appear among the names.
    for (TypeTreeIterator node = tree.Root().FirstChild(); !node.IsNull(); node = node.Next())
        names.push_back(node.Name());
    // The fields of the base classes are stored ahead of these, so only the tail of the list is
    // compared.
    const std::vector<std::string> own = {"m_Shape", "m_Extents", "m_MoveThreshold", "m_Carve",
        "m_CarveOnlyStationary", "m_Center", "m_TimeToStationary"};
    // Has to stop the test when the list is too short; otherwise the subtraction in the next check
    // would step before the beginning of names.
    ASSERT_GE(names.size(), own.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - std::ptrdiff_t(own.size()), names.end()), own);
    // Made on a GameObject without a renderer, the box is fitted to its default half-size.
    EXPECT_EQ(obstacle.GetShape(), kNavMeshObstacleBox);
    EXPECT_EQ(obstacle.GetExtents().x, 0.5f);
    EXPECT_EQ(obstacle.GetExtents().y, 0.5f);
    EXPECT_EQ(obstacle.GetMoveThreshold(), 0.1f);
    EXPECT_EQ(obstacle.GetTimeToStationary(), 0.5f);
    EXPECT_TRUE(obstacle.GetCarveOnlyStationary());
    // The settings flag is set from the start, so the first motion update takes the shape in
    // without any move.
    EXPECT_EQ(obstacle.GetChangeFlags(), kObstacleSettingsChanged);
}

// Each old record is written with its own layout struct and read into a current obstacle through
// the type tree stored beside the bytes. Older sizes have to end up as half-sizes in the extents.
TEST_F(NavMeshObstacleTest, OlderRecordsAreReadIntoTheExtents)
{
    NavMeshObstacle& capsule = MakeObstacle(Vector3f(), false);
    ObstacleVersion1Layout first;
    StoredObject stored = StoreObject(first);
    ReadTypeChecked(stored.tree, stored.bytes, capsule, 0, GetFieldRenameRegistry(), "NavMeshObstacle");
    EXPECT_EQ(capsule.GetShape(), kNavMeshObstacleCapsule);
    EXPECT_EQ(capsule.GetExtents().x, 0.5f);
    EXPECT_EQ(capsule.GetExtents().y, 1.0f);
    EXPECT_EQ(capsule.GetExtents().z, 0.5f);
    EXPECT_EQ(capsule.GetCenter().y, 1.0f);
    // Old records come out with this switched off, although a newly made obstacle has it on;
    // carving content from older files therefore does not gain a wait for standstill.
    EXPECT_FALSE(capsule.GetCarveOnlyStationary());

    struct Row
    {
        int32_t shape;
        Vector3f size, wantExtents;
        float wantCenterY;
    };
    // A box size is halved on each axis: (2, 4, 6) gives (1, 2, 3) and the centre stays at 0. For
    // a capsule x and z already hold the radius, so 0.5 is kept; only the height 2 is halved to 1,
    // and the centre is raised by that same 1.
    const Row rows[] = {
        {kNavMeshObstacleBox, Vector3f(2, 4, 6), Vector3f(1, 2, 3), 0.0f},
        {kNavMeshObstacleCapsule, Vector3f(0.5f, 2, 0.5f), Vector3f(0.5f, 1, 0.5f), 1.0f},
    };
    for (const Row& row : rows)
    {
        // A fresh obstacle for each row, so nothing read for the box can carry over into the
        // capsule.
        NavMeshObstacle& obstacle = MakeObstacle(Vector3f(), false);
        ObstacleVersion2Layout second;
        second.shape = row.shape;
        second.size = row.size;
        StoredObject old = StoreObject(second);
        ReadTypeChecked(old.tree, old.bytes, obstacle, 0, GetFieldRenameRegistry(), "NavMeshObstacle");
        EXPECT_EQ(obstacle.GetShape(), row.shape);
        EXPECT_EQ(obstacle.GetExtents().x, row.wantExtents.x) << row.shape;
        EXPECT_EQ(obstacle.GetExtents().y, row.wantExtents.y) << row.shape;
        EXPECT_EQ(obstacle.GetExtents().z, row.wantExtents.z) << row.shape;
        EXPECT_EQ(obstacle.GetCenter().y, row.wantCenterY) << row.shape;
        EXPECT_FALSE(obstacle.GetCarveOnlyStationary());
    }
}

TEST_F(NavMeshObstacleTest, SettersAndClampsKeepUsableSizes)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(), false);
    // The height is stored as a half-size: 2.0 becomes 1.0 in extents.y, which is doubled again
    // for the comparison.
    obstacle.SetHeight(2.0f);
    EXPECT_EQ(2.0f * obstacle.GetExtents().y, 2.0f);
    obstacle.SetExtents(Vector3f(1, 2, 3) * 0.5f);
    EXPECT_EQ(obstacle.GetExtents().z * 2.0f, 3.0f);
    // The radius goes into both x and z, with 1e-5 as its lower limit, so a zero radius cannot
    // flatten the shape.
    obstacle.SetRadius(0.0f);
    EXPECT_EQ(obstacle.GetExtents().x, 1e-5f);
    EXPECT_EQ(obstacle.GetExtents().z, 1e-5f);
    // NaN falls to the same limit of 1e-5, applied to the full height before it is halved, hence
    // 0.5e-5 in the extents.
    obstacle.SetHeight(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(obstacle.GetExtents().y, 0.5e-5f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Bad values are put in through the setters, then CheckConsistency repairs them together: NaN
    // and -1 become 1e-5 while the valid 2.0 is kept, and the threshold and the time end at 0. The
    // unknown shape 7 becomes a capsule. SetShape does not fit again for an unknown shape, so the
    // extents given here are still there to be clamped.
    obstacle.SetExtents(Vector3f(nan, -1.0f, 2.0f));
    obstacle.SetMoveThreshold(nan);
    obstacle.SetTimeToStationary(-3.0f);
    obstacle.SetShape(7);
    obstacle.CheckConsistency();
    EXPECT_EQ(obstacle.GetShape(), kNavMeshObstacleCapsule);
    EXPECT_EQ(obstacle.GetExtents().x, 1e-5f);
    EXPECT_EQ(obstacle.GetExtents().y, 1e-5f);
    EXPECT_EQ(obstacle.GetExtents().z, 2.0f);
    EXPECT_EQ(obstacle.GetMoveThreshold(), 0.0f);
    EXPECT_EQ(obstacle.GetTimeToStationary(), 0.0f);
}

TEST_F(NavMeshObstacleTest, FittingTakesTheRendererBoxRoundedToThousandths)
{
    struct Row
    {
        const char* name;
        int32_t shape;
        bool renderer;
        AABB box;
        Vector3f wantCenter, wantExtents;
    };
    // The first row shows the rounding: 2.0006 becomes 2.001, 0.0004 becomes 0 and 0.0015 becomes
    // 0.002. A capsule takes the larger of the x and z half-sizes, here 0.4 out of 0.3 and 0.4,
    // for both. An empty renderer box counts as no box at all: its centre (1, 1, 1) is dropped as
    // well, and the capsule gets its default half-height of 1.
    const Row rows[] = {
        {"box", kNavMeshObstacleBox, true, AABB(Vector3f(0.0004f, 2.0006f, 0), Vector3f(1.25f, 0.0015f, 2)),
            Vector3f(0, 2.001f, 0), Vector3f(1.25f, 0.002f, 2)},
        {"capsule", kNavMeshObstacleCapsule, true, AABB(Vector3f(0, 0, 0), Vector3f(0.3f, 1, 0.4f)), Vector3f(0, 0, 0),
            Vector3f(0.4f, 1, 0.4f)},
        {"box without a renderer", kNavMeshObstacleBox, false, AABB(), Vector3f(), Vector3f(0.5f, 0.5f, 0.5f)},
        {"capsule with an empty box", kNavMeshObstacleCapsule, true, AABB(Vector3f(1, 1, 1), Vector3f(0, 0, 0)),
            Vector3f(), Vector3f(0.5f, 1, 0.5f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject& gameObject = row.renderer ? MakeObject({"Transform", "ObstacleTestRenderer"}, Vector3f())
                                              : MakeObject({"Transform"}, Vector3f());
        // The bounds must be in place before the fit below reads them.
        if (row.renderer)
            static_cast<Renderer*>(FindComponentOfType(gameObject, *Renderer::GetClassTypeRecord()))
                ->GetRendererData()
                .m_LocalBounds = row.box;
        auto* obstacle = static_cast<NavMeshObstacle*>(gameObject.AddComponentByName("NavMeshObstacle", nullptr));
        ASSERT_NE(obstacle, nullptr);
        obstacle->SetShape(row.shape);
        obstacle->FitExtents();
        // The tolerance is far smaller than the thousandth being rounded to, so an unrounded
        // 2.0006 would still fail.
        EXPECT_NEAR(obstacle->GetCenter().x, row.wantCenter.x, 1e-6f);
        EXPECT_NEAR(obstacle->GetCenter().y, row.wantCenter.y, 1e-6f);
        EXPECT_NEAR(obstacle->GetExtents().x, row.wantExtents.x, 1e-6f);
        EXPECT_NEAR(obstacle->GetExtents().y, row.wantExtents.y, 1e-6f);
        EXPECT_NEAR(obstacle->GetExtents().z, row.wantExtents.z, 1e-6f);
    }

    NavMeshObstacle& odd = MakeObstacle(Vector3f(), false);
    // Sizes unlike the defaults, so that a refit by SetShape would be noticed.
    odd.SetExtents(Vector3f(3, 3, 3));
    // Created after the obstacle, so only messages logged from here on are counted.
    LogCapture capture;
    odd.SetShape(5);
    EXPECT_EQ(capture.CountContaining("Unknown NavMeshObstacle shape"), 1u);
    ASSERT_FALSE(capture.Entries().empty());
    EXPECT_EQ(capture.Entries().back().instanceID, odd.GetInstanceID());
    EXPECT_EQ(odd.GetShape(), 5) << "kept as given";
    EXPECT_EQ(odd.GetExtents().x, 3.0f) << "unchanged";
    EXPECT_EQ(odd.GetWorldExtents().x, 3.0f) << "taken as a box";
}

// Checks how scale, centre and rotation turn the local shape into world sizes and into the data
// handed to carving. The negative z scale is there to show that sizes use its absolute value.
TEST_F(NavMeshObstacleTest, TheWorldShapeFollowsTheTransform)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(1, 2, 3), false);
    TransformOf(obstacle).SetLocalScale(Vector3f(2, 3, -4));
    // The shape has to be set before the extents and the centre, because changing it fits the
    // obstacle again and overwrites both.
    obstacle.SetShape(kNavMeshObstacleCapsule);
    obstacle.SetExtents(Vector3f(0.5f, 1.0f, 0.5f));
    obstacle.SetCenter(Vector3f(0, 1, 0));
    // The radius is 0.5 times the larger of 2 and 4, giving 2 on both x and z; the half-height is
    // 1 times 3.
    const Vector3f capsule = obstacle.GetWorldExtents();
    EXPECT_EQ(capsule.x, 2.0f) << "the larger of |x| and |z| scales the radius";
    EXPECT_EQ(capsule.y, 3.0f);
    EXPECT_EQ(capsule.z, 2.0f);
    obstacle.SetShape(kNavMeshObstacleBox); // fits again: the centre goes back to 0
    obstacle.SetExtents(Vector3f(0.5f, 1.0f, 0.5f));
    obstacle.SetCenter(Vector3f(0, 1, 0));
    // A box scales each axis by itself: 0.5 times 2 gives 1 on x, and 0.5 times 4 gives 2 on z.
    const Vector3f box = obstacle.GetWorldExtents();
    EXPECT_EQ(box.x, 1.0f);
    EXPECT_EQ(box.z, 2.0f);

    // A quarter turn about y: local x points along world -z.
    TransformOf(obstacle).SetLocalScale(Vector3f(1, 1, 1));
    TransformOf(obstacle).SetRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    ObstacleCarveData data;
    obstacle.FillCarveData(data);
    EXPECT_EQ(data.kind, kNavMeshObstacleBox);
    // The position's 2 plus the centre's 1; the offset lies on the turning axis, so the rotation
    // leaves it alone.
    EXPECT_NEAR(data.centre.y, 3.0f, 1e-5f);
    EXPECT_NEAR(data.axisX.z, -1.0f, 1e-5f);
    EXPECT_NEAR(data.boundsMax.x - data.boundsMin.x, 1.0f, 1e-5f) << "the z half-size 0.5, turned onto x";
    EXPECT_NEAR(data.boundsMax.z - data.boundsMin.z, 1.0f, 1e-5f);
    EXPECT_NEAR(data.boundsMax.y - data.boundsMin.y, 2.0f, 1e-5f);
}

// Runs the state machine by hand, one UpdateMotionState per step. Movement is measured from the
// pose last taken in, not from the previous frame, so small moves add up until they pass the
// threshold.
TEST_F(NavMeshObstacleTest, TheMotionStateTakesInMovesAgainstTheCarvePose)
{
    struct Step
    {
        float dx;       // moved along x before the frame
        bool wantMoving;
    };
    struct Row
    {
        const char* name;
        float threshold;
        float timeToStationary;
        std::vector<Step> steps;
    };
    // Threshold 0.1 gives 0.01 while moving: a drift of 0.009 passes it every second frame.
    std::vector<Step> drift{{0.2f, true}};
    // After 0.009 the drift is still under 0.01, after 0.018 it is over, so the still time starts
    // again every second frame. Forty frames are 0.8 s, longer than the 0.5 s to stationary, so an
    // obstacle whose still time kept running would have stopped within the row.
    for (int i = 0; i < 40; ++i)
        drift.push_back({0.009f, true});
    // 0.49 s: the 25th still frame passes it.
    std::vector<Step> stop{{0.2f, true}};
    // 24 frames make 0.48 s, still below 0.49; the next makes 0.50 and ends the movement. As 0.49
    // lies between two frame sums, float rounding cannot shift the step.
    for (int i = 0; i < 24; ++i)
        stop.push_back({0.0f, true});
    stop.push_back({0.0f, false});
    // In the first row 0.06 stays under 0.1 and the pose taken in remains at 0, so the second move
    // is measured as 0.12. With a time of 0, the first still frame already adds 0.02 s and is
    // enough.
    const Row rows[] = {
        {"two moves of 0.06 add up", 0.1f, 0.5f, {{0.06f, false}, {0.06f, true}}},
        {"a drift of 0.009 a frame keeps it moving", 0.1f, 0.5f, drift},
        {"standing still for longer than the time to stationary", 0.1f, 0.49f, stop},
        {"time to stationary 0", 0.1f, 0.0f, {{0.2f, true}, {0.0f, false}}},
        {"threshold 0: a move of 2e-5", 0.0f, 0.5f, {{2e-5f, true}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NavMeshObstacle& obstacle = MakeObstacle(Vector3f(), false);
        obstacle.SetMoveThreshold(row.threshold);
        obstacle.SetTimeToStationary(row.timeToStationary);
        // The first update takes in the new settings and clears the flags, which makes x = 0 the
        // pose that the steps are measured from.
        obstacle.UpdateMotionState(kObstacleStep);
        EXPECT_EQ(obstacle.GetCarveVersion(), 1) << "a new obstacle takes its shape in";
        EXPECT_EQ(obstacle.GetChangeFlags(), 0);
        float x = 0.0f;
        for (size_t i = 0; i < row.steps.size(); ++i)
        {
            // A step of 0 sets no flag, so the update sees a frame in which nothing moved. The
            // obstacle is switched off, so the test raises the transform flag itself.
            if (row.steps[i].dx != 0.0f)
            {
                x += row.steps[i].dx;
                TransformOf(obstacle).SetPosition(Vector3f(x, 0, 0));
                obstacle.FlagTransformChanged();
            }
            obstacle.UpdateMotionState(kObstacleStep);
            EXPECT_EQ(obstacle.IsMoving(), row.steps[i].wantMoving) << "step " << i;
        }
    }
}

// A rotation is compared with the threshold as a distance, growing with the angle and the size of
// the shape. The two rows lie just below and just above that distance, about 5.44, and only the
// first may be taken in.
TEST_F(NavMeshObstacleTest, ATurnCountsByTheShapesReachAndAStillObstacleNeverMoves)
{
    // 180° about y: |carve scale|² 3 × extents² 1 × π² against the threshold squared.
    const float reach = 3.0f * std::numbers::pi_v<float> * std::numbers::pi_v<float>;
    struct Row
    {
        float threshold;
        bool taken;
    };
    for (const Row row : {Row{std::sqrt(reach) - 0.05f, true}, Row{std::sqrt(reach) + 0.05f, false}})
    {
        NavMeshObstacle& obstacle = MakeObstacle(Vector3f(), false);
        obstacle.SetCarveOnlyStationary(false);
        // 0.36 + 0.64 + 0 makes the squared length of the extents exactly the 1 used in the
        // formula, up to float rounding.
        obstacle.SetExtents(Vector3f(0.6f, 0.8f, 0.0f));
        obstacle.SetMoveThreshold(row.threshold);
        obstacle.UpdateMotionState(kObstacleStep);
        // The first update has already counted the new obstacle's shape, so the turn is judged by
        // the difference from here.
        const int32_t version = obstacle.GetCarveVersion();
        TransformOf(obstacle).SetRotation(Quaternionf(0, 1, 0, 0));
        obstacle.FlagTransformChanged();
        obstacle.UpdateMotionState(kObstacleStep);
        EXPECT_EQ(obstacle.GetCarveVersion() - version, row.taken ? 1 : 0) << row.threshold;
        EXPECT_FALSE(obstacle.IsMoving()) << "never moving without carve-only-stationary";
    }
}

TEST_F(NavMeshObstacleTest, TheVelocityMessageReachesTheObstacleThatIsInterestedInIt)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    // The order matters: the table is initialized with the registered classes, InitializeClass
    // then adds the obstacle's handler, and Build finishes the table before an obstacle is made
    // and asked for its interest mask.
    table.Initialize(EnsureAllClassesRegistered(), *Object::GetClassTypeRecord());
    NavMeshObstacle::InitializeClass();
    table.Build();
    // The table is shared by the whole process, so it is emptied by a destructor, which also runs
    // if the test leaves early.
    struct TableClear
    {
        ~TableClear() { GetMessageHandlerTable().Clear(); }
    } clearAtEnd;
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(1, 0, 1));
    EXPECT_NE(obstacle.GetMessageInterestMask(), 0u);
    const Vector3f velocity(1.0f, 2.0f, 3.0f);
    MessageData data = MessageData::Make(g_OnDidVelocityChangeMessage.m_ParameterType, &velocity);
    obstacle.GetGameObjectPtr()->SendMessageToComponents(g_OnDidVelocityChangeMessage, data);
    EXPECT_EQ(obstacle.GetVelocity().x, 1.0f);
    EXPECT_EQ(obstacle.GetVelocity().z, 3.0f);
}

// Follows one obstacle in and out of the crowd. A handle of 0 in its manager entry means that
// agents do not steer round it. The entry is brought up to date by the obstacle pass, so each
// change needs a Frame before it can be checked.
TEST_F(NavMeshObstacleTest, AnObstacleJoinsTheCrowdUnlessItIsCarvedStandingStill)
{
    LoadFloor(2);
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(4, 0, 2));
    ASSERT_GE(obstacle.GetManagerIndex(), 0);
    Frame();
    const uint64_t handle = EntryOf(obstacle).crowdHandle;
    ASSERT_NE(handle, 0u);
    const CrowdObstacle* crowd = Manager().GetCrowd()->GetObstacle(handle);
    ASSERT_NE(crowd, nullptr);
    EXPECT_EQ(crowd->shape, kCrowdObstacleBox);
    EXPECT_EQ(crowd->position.x, 4.0f);
    EXPECT_EQ(crowd->size.y, 0.5f);

    // Carving, only when stationary: moving it keeps it in the crowd, standing still takes it out.
    obstacle.SetCarving(true);
    Frame();
    EXPECT_EQ(EntryOf(obstacle).crowdHandle, 0u) << "carved at once: it had not moved";
    // A move of 1 is well over the default threshold of 0.1, so the next pass marks the obstacle
    // as moving.
    TransformOf(obstacle).SetPosition(Vector3f(5, 0, 2));
    Frame();
    ASSERT_TRUE(obstacle.IsMoving());
    ASSERT_NE(EntryOf(obstacle).crowdHandle, 0u) << "avoided while it moves";
    EXPECT_EQ(Manager().GetCrowd()->GetObstacle(EntryOf(obstacle).crowdHandle)->position.x, 5.0f);
    // 26 frames are 0.52 s, one more than the 0.5 s to stationary needs on paper, so the result
    // does not hang on how 25 steps of 0.02 add up in floats.
    for (int frame = 0; frame < 26; ++frame)
        Frame();
    EXPECT_FALSE(obstacle.IsMoving());
    EXPECT_EQ(EntryOf(obstacle).crowdHandle, 0u);

    // A non-finite size from a script keeps it out of every agent's steering.
    obstacle.SetCarving(false);
    obstacle.SetExtents(Vector3f(std::numeric_limits<float>::quiet_NaN(), 1, 1));
    Frame();
    EXPECT_EQ(EntryOf(obstacle).crowdHandle, 0u);
    obstacle.SetExtents(Vector3f(0.5f, 1, 0.5f));
    Frame();
    // Kept in a local because the obstacle loses its manager entry when it is disabled, and
    // EntryOf could no longer be used to find it.
    const uint64_t again = EntryOf(obstacle).crowdHandle;
    EXPECT_NE(again, 0u);
    obstacle.SetEnabled(false);
    EXPECT_EQ(Manager().GetCrowd()->GetObstacle(again), nullptr) << "unregistering removes it from the crowd";
}

// Whichever component is registered second finds the other one active and logs the warning, so
// both orders are tried. The warning is only a report: neither component is turned away.
TEST_F(NavMeshObstacleTest, AnAgentAndAnObstacleOnOneGameObjectAreReportedOncePerRegistration)
{
    LoadFloor(1);
    struct Row
    {
        const char* name;
        bool agentFirst;
    };
    for (const Row row : {Row{"agent, then obstacle", true}, Row{"obstacle, then agent", false}})
    {
        SCOPED_TRACE(row.name);
        GameObject& gameObject = MakeObject({"Transform", "NavMeshAgent", "NavMeshObstacle"}, Vector3f(2, 0, 2));
        NavMeshAgent& agent = *AgentOf(gameObject);
        NavMeshObstacle& obstacle = *ObstacleOf(gameObject);
        // Both were made enabled: switched off, then on one after the other.
        obstacle.SetEnabled(false);
        agent.SetEnabled(false);
        // Starts only once both are off, so anything logged while they were created together is
        // left out of the count.
        LogCapture capture;
        (row.agentFirst ? static_cast<Behaviour&>(agent) : obstacle).SetEnabled(true);
        EXPECT_EQ(capture.CountContaining(kConflictWarning), 0u);
        (row.agentFirst ? static_cast<Behaviour&>(obstacle) : agent).SetEnabled(true);
        EXPECT_EQ(capture.CountContaining(kConflictWarning), 1u);
        ASSERT_FALSE(capture.Entries().empty());
        // The message points at the GameObject, not at either component.
        EXPECT_EQ(capture.Entries().back().instanceID, gameObject.GetInstanceID());
        EXPECT_GE(agent.GetManagerIndex(), 0) << "both stay registered";
        EXPECT_GE(obstacle.GetManagerIndex(), 0);
        // Runs both passes of a frame to show that updating does not log the warning again.
        Manager().Update(kObstacleStep);
        Frame();
        EXPECT_EQ(capture.CountContaining(kConflictWarning), 1u) << "once";
    }
}

// The obstacle stands exactly on the straight line from (1, 0, 2) to (11, 0, 2) and does not
// carve, so the floor stays whole and the agent has to get round it by crowd avoidance.
TEST_F(NavMeshObstacleTest, AnAgentWalksRoundAnObstacleInItsWay)
{
    LoadFloor(3);
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(6, 0, 2));
    obstacle.SetShape(kNavMeshObstacleCapsule);
    obstacle.SetExtents(Vector3f(0.5f, 1.0f, 0.5f));
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 2));
    GameObject& walker = *agent.GetGameObjectPtr();
    ASSERT_NE(agent.GetCrowdHandle(), 0u);
    ASSERT_TRUE(agent.SetDestination(Vector3f(11, 0, 2)));
    // Infinity lets the first measured distance replace it.
    float closest = std::numeric_limits<float>::infinity();
    bool arrived = false;
    // At most 600 frames, or 12 s of simulated time, so an agent that gets stuck fails the arrival
    // check and does not loop forever.
    for (int frame = 0; frame < 600 && !arrived; ++frame)
    {
        Manager().Update(kObstacleStep);
        Frame();
        // Measured after both passes, on the GameObject's own transform, so it checks where the
        // walker really is. Height is left out of the distance.
        const Vector3f d = walker.GetTransform()->GetPosition() - Vector3f(6, 0, 2);
        closest = std::min(closest, std::sqrt(d.x * d.x + d.z * d.z));
        arrived = agent.GetRemainingDistance() <= 0.01f;
    }
    EXPECT_TRUE(arrived);
    // The capsule's radius and the agent's, less a little for the avoidance's sampling.
    EXPECT_GE(closest, 0.5f + agent.GetRadius() - 0.1f);
}
