// The 2D physics manager: its world and ground body, the step's refusals and its order, automatic
// simulation, the empty-world renewal after scene changes, the registries (depth lists, the
// interpolation list, effectors), forces at points, and the clean-up that leaves no component
// pointing into a destroyed world.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Contacts/Tests/Physics2DMessageRecorder.h"
#include "Runtime/2D/Physics/Contacts/Tests/Physics2DRecordingTest.h"
#include "Runtime/2D/Physics/Manager/Physics2DEffector.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// The refusal test compares this for equality, so the whole text has to match the logged warning,
// including the double space between its sentences.
const char kNegativeTime[] =
    "Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was "
    "not run.";
// This one is matched through CountContaining, so one call can count several refusals logged in
// the same capture.
const char kFromCallback[] =
    "Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it can cause many side "
    "effects therefore the simulation was not run.";

class TestEffector final : public Physics2DEffector
{
public:
    int32_t GetContactRecordCount() const override { return records; }
    void ApplyEffector(float step) override
    {
        // The step is noted before the callback runs, so `steps` counts the call even when the
        // callback takes this effector out of the manager's list.
        steps.push_back(step);
        if (onApply)
            onApply();
    }

    // The default of one record is enough for the manager to run the effector. A test sets it to 0
    // to have the effector passed over while it stays listed.
    int32_t records = 1;
    std::vector<float> steps;
    std::function<void()> onApply;
};

// Fixture that gives each test its own manager and world through the scope, then checks that
// shutting them down returns the memory booked under the physics label to its starting level.
class Physics2DManagerTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The scope has to go before the bytes are read, otherwise the live world would still be
        // counted. A test that already reset it is fine, because resetting an empty unique_ptr
        // does nothing.
        scope.reset();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), m_Physics2DBytes);
    }

    // Places the node before adding the component, so the solver body starts at that position with
    // no synchronisation needed. The position is set through SetPosition after parenting, so a
    // parent does not shift it.
    Rigidbody2D* AddBody(const char* name, const Vector3f& position, int32_t type = Rigidbody2D::kDynamic,
        GameObject* parent = nullptr)
    {
        GameObject* node = scope->MakeNode(name, parent);
        node->GetTransform()->SetPosition(position);
        auto* body = scope->Add<Rigidbody2D>(*node);
        body->SetBodyType(type, false);
        return body;
    }
    Physics2DManager& Manager() { return scope->Manager(); }

    // Read before the scope exists: everything it allocates under "Physics2D" must go with it.
    size_t m_Physics2DBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
    // Members are initialised in declaration order, so this must stay below m_Physics2DBytes. With
    // the two swapped, the baseline would include the scope's own memory and the check in TearDown
    // would fail.
    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>();
};

// Walks one full life of the module: what start-up publishes, then what shutdown takes back. Each
// interface and loop slot checked in the first half is checked again after the scope is gone.
TEST_F(Physics2DManagerTest, StartUpPublishesTheManagerWithAWorldAStaticGroundBodyAndBothLoopEntries)
{
    EXPECT_TRUE(GetPhysics2DModuleInterface().IsModulePresent());
    EXPECT_EQ(&GetPhysics2DModuleInterface(), &Manager());
    EXPECT_TRUE(GetPhysicsQueryInterface().HasPhysics2D());
    ASSERT_NE(Manager().GetWorld(), nullptr);
    const solver2d::b2Body* ground = GetPhysics2DGroundBody();
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->m_Type, solver2d::kStaticBody);
    // The ground body has no owning component and is asleep from the start, so code that goes from
    // a solver body to its component must expect a null owner here.
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(ground->m_Owner, nullptr);
    // The count of 1 is the ground body alone. The world still reports itself empty on the next
    // line, so emptiness means "nothing besides the ground body", not a body count of 0.
    EXPECT_EQ(Manager().GetWorld()->GetBodyCount(), 1);
    EXPECT_TRUE(IsPhysics2DWorldEmpty());
    EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryPhysics2DFixedUpdate], &Physics2DFixedUpdate);
    EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryPhysics2DFrameUpdate], &Physics2DFrameUpdate);
    // The settings' loaded state gave the world their gravity.
    EXPECT_FLOAT_EQ(Manager().GetWorld()->GetGravity().y, -9.81f);

    // Shuts the module down in the middle of the test, so the second half sees the state that is
    // left behind.
    scope.reset();
    // The accessor still returns a usable reference after shutdown, which is why presence is asked
    // through IsModulePresent, while GetPhysics2DManager answers null.
    EXPECT_FALSE(GetPhysics2DModuleInterface().IsModulePresent());
    EXPECT_EQ(GetPhysics2DManager(), nullptr);
    EXPECT_FALSE(GetPhysicsQueryInterface().HasPhysics2D());
    EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryPhysics2DFixedUpdate], nullptr);
    EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryPhysics2DFrameUpdate], nullptr);
    // A second shutdown only installs null again.
    DestroyPhysics2DModule();
    EXPECT_EQ(GetPhysics2DManager(), nullptr);
}

// Drives the manager only through the function pointers in the player loop slots, the way the loop
// would, instead of calling its methods directly.
TEST_F(Physics2DManagerTest, TheLoopEntriesStepTheWorldAndInterpolateWhilePlaying)
{
    // Precondition for the rest of the test: the entries are checked here for a world that is
    // playing.
    ASSERT_TRUE(IsWorldPlayingThisFrame());
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 5.0f, 0.0f));
    body->SetInterpolation(Rigidbody2D::kInterpolate);
    // Two fixed steps are needed before blending can work. The body joins the interpolation list
    // at the end of the first, and only the second gives it a previous and a current pose.
    GetPlayerLoopSlots().entries[kPlayerLoopEntryPhysics2DFixedUpdate]();
    GetPlayerLoopSlots().entries[kPlayerLoopEntryPhysics2DFixedUpdate]();
    EXPECT_FLOAT_EQ(Manager().GetLastStepLength(), scope->FixedStep());
    const float stepped = body->GetGameObjectPtr()->GetTransform()->GetPosition().y;
    EXPECT_LT(stepped, 5.0f);
    // A frame half a step on shows the pose halfway back towards the step before.
    scope->Time().SetFrameTime(Manager().GetLastStepTime() + 0.5 * scope->FixedStep());
    // With the frame time half a step past the last step, the blend factor is 0.5, so the expected
    // height is the plain average of the previous and current poses.
    GetPlayerLoopSlots().entries[kPlayerLoopEntryPhysics2DFrameUpdate]();
    const Rigidbody2DPoseRecord& record = body->GetPoseRecord();
    EXPECT_NEAR(body->GetGameObjectPtr()->GetTransform()->GetPosition().y,
        0.5f * (record.previousPose.position.y + record.currentPose.position.y), 1e-5f);
}

// An empty world answers true whatever the step is, even -1, and logs nothing. The negative check
// matters only once a body exists, and a step of exactly 0 is not negative, so it is accepted.
TEST_F(Physics2DManagerTest, SimulateRefusesNegativeStepsOnlyWhenTheWorldHoldsSomething)
{
    struct Case
    {
        bool withBody;
        float step;
        bool result;
        const char* warning;
    };
    const Case cases[] = {
        {false, -1.0f, true, nullptr},
        {false, 0.02f, true, nullptr},
        {true, -1.0f, false, kNegativeTime},
        {true, 0.02f, true, nullptr},
        {true, 0.0f, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "body " << c.withBody << " step " << c.step);
        // Each row starts from a fresh manager. Otherwise a body from an earlier row would stay in
        // the world, and the last step length would no longer be 0 for the refused row.
        scope.reset();
        scope = std::make_unique<Physics2DTestScope>();
        if (c.withBody)
            AddBody("Body", Vector3f(0.0f, 5.0f, 0.0f));
        // Opened after the scope and the body are set up, so the entries can only come from the
        // Simulate call under test and the clean-up of the row.
        LogCapture capture;
        EXPECT_EQ(Manager().Simulate(c.step), c.result);
        if (c.warning == nullptr)
        {
            EXPECT_TRUE(capture.Entries().empty());
            // Accepted rows end here; the checks below are for the refused row and expect exactly
            // one warning.
            continue;
        }
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, c.warning);
        EXPECT_EQ(capture.Entries()[0].type, kLogTypeWarning);
        EXPECT_EQ(Manager().GetLastStepLength(), 0.0f) << "a refused step changes nothing";
    }
}

TEST_F(Physics2DManagerTest, ASimulateFromInsideTheStepIsRefusedAndTheOuterStepCompletes)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 5.0f, 0.0f));
    TestEffector effector;
    // Starts as true so that false at the end proves two things: the callback ran, and the nested
    // call was refused.
    bool nested = true;
    effector.onApply = [&] { nested = Manager().Simulate(0.02f); };
    Manager().AddEffector(effector);
    LogCapture capture;
    // The refusal concerns the inner call only. The outer one still returns true, and the
    // simulating flag is down again afterwards, so later steps are not blocked.
    EXPECT_TRUE(Manager().Simulate(0.02f));
    EXPECT_FALSE(nested);
    EXPECT_EQ(capture.CountContaining(kFromCallback), 1u);
    EXPECT_FALSE(Manager().IsSimulating());
    // The outer step wrote its pose back before the effectors ran.
    EXPECT_LT(body->GetGameObjectPtr()->GetTransform()->GetPosition().y, 5.0f);
    // The effector is a local, and the manager outlives this function, so it has to leave the list
    // before it is destroyed.
    Manager().RemoveEffector(effector);
}

// Tells synchronising and stepping apart by using one axis for each: x changes only if the
// Transform's move reaches the body, y only if gravity acts on it during a step.
TEST_F(Physics2DManagerTest, WithoutAutomaticSimulationTheFixedStepNeitherStepsNorSynchronises)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 5.0f, 0.0f));
    Transform* transform = body->GetGameObjectPtr()->GetTransform();
    scope->Settings().SetAutoSimulation(false);
    // Moves the Transform alone, from x = 0 to x = 3. The body keeps x = 0 until something
    // synchronises, and that gap is what the next checks look at.
    transform->SetPosition(Vector3f(3.0f, 5.0f, 0.0f));
    Manager().FixedStep();
    EXPECT_FLOAT_EQ(body->GetBody()->m_Pose.position.x, 0.0f) << "not synchronised";
    EXPECT_FLOAT_EQ(body->GetBody()->m_Pose.position.y, 5.0f) << "not stepped";
    EXPECT_EQ(Manager().GetLastStepLength(), 0.0f);

    // A script's Simulate still steps and records the step for interpolation.
    EXPECT_TRUE(Manager().Simulate(0.01f));
    // Simulate synchronises before it steps, so the move made while automatic simulation was off
    // is not lost: x becomes 3 now, and y starts to fall in the same call.
    EXPECT_FLOAT_EQ(body->GetBody()->m_Pose.position.x, 3.0f);
    EXPECT_LT(body->GetBody()->m_Pose.position.y, 5.0f);
    EXPECT_FLOAT_EQ(Manager().GetLastStepLength(), 0.01f);

    scope->Settings().SetAutoSimulation(true);
    // The height reached by the manual step is the new baseline, so the fall measured next belongs
    // to FixedStep. The recorded length then changes from 0.01 to the fixed step.
    const float before = body->GetBody()->m_Pose.position.y;
    Manager().FixedStep();
    EXPECT_LT(body->GetBody()->m_Pose.position.y, before);
    EXPECT_FLOAT_EQ(Manager().GetLastStepLength(), scope->FixedStep());
}

// Gives the settings and the live world different gravities, then fires the callback. The
// settings' value afterwards means the world was rebuilt; the mark of 42 means it was left alone.
TEST_F(Physics2DManagerTest, ASceneChangeRenewsOnlyAnEmptyWorldWithTheSettingsCurrentGravity)
{
    struct Case
    {
        bool keepBody;
        bool renewed;
    };
    for (const Case c : {Case{false, true}, Case{true, false}})
    {
        SCOPED_TRACE(c.keepBody);
        scope.reset();
        scope = std::make_unique<Physics2DTestScope>();
        // A static body is enough to keep the world. It never moves, but its component holds a
        // pointer to a solver body that a renewal would destroy.
        Rigidbody2D* kept = c.keepBody ? AddBody("Kept", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kStatic) : nullptr;
        // A script's gravity, then a mark on the old world that a new one would not carry.
        scope->Settings().SetGravity(Vector2f(1.0f, -3.0f));
        Manager().GetWorld()->SetGravity({0.0f, 42.0f});
        // This callback is the manager's signal for a scene change; no scene has to be loaded to
        // reach the renewal.
        GetCallbackRegistry().objectsDestroyed.Invoke();
        // The world is fetched again after the callback, because a pointer taken earlier would
        // refer to the destroyed world in the renewed case.
        const solver2d::b2Vec2 gravity = Manager().GetWorld()->GetGravity();
        if (c.renewed)
        {
            EXPECT_FLOAT_EQ(gravity.x, 1.0f);
            EXPECT_FLOAT_EQ(gravity.y, -3.0f);
            // The new world already has its own ground body, and that body accounts for the count
            // of 1.
            EXPECT_EQ(Manager().GetWorld()->GetBodyCount(), 1);
            EXPECT_NE(GetPhysics2DGroundBody(), nullptr);
        }
        else
        {
            EXPECT_FLOAT_EQ(gravity.y, 42.0f);
            ASSERT_NE(kept->GetBody(), nullptr);
            // Beyond the gravity mark, this checks that the kept body still belongs to the world
            // the manager now publishes.
            EXPECT_EQ(kept->GetBody()->m_World, Manager().GetWorld());
        }
    }
}

TEST_F(Physics2DManagerTest, ABodyWhoseStepLeftItNotFiniteIsPutBackAtTheOriginBeforeItsTransformIsWritten)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(3.0f, 4.0f, 2.0f));
    // Written straight to the solver body, so the bad value is first met inside the step.
    body->GetBody()->m_LinearVelocity = {std::numeric_limits<float>::infinity(), 0.0f};
    // The step still counts as done: the broken body is repaired on the way and the call returns
    // true.
    ASSERT_TRUE(Manager().Simulate(0.02f));
    const Vector3f position = body->GetGameObjectPtr()->GetTransform()->GetPosition();
    // Both axes go back to 0, although only x was given the infinite velocity. z stays at 2
    // because it belongs to the Transform and the solver pose has no such axis.
    EXPECT_FLOAT_EQ(position.x, 0.0f);
    EXPECT_FLOAT_EQ(position.y, 0.0f);
    EXPECT_FLOAT_EQ(position.z, 2.0f);
    // The velocity is cleared together with the position; left infinite, it would spoil the very
    // next step again.
    EXPECT_FLOAT_EQ(body->GetBody()->m_LinearVelocity.x, 0.0f);
    EXPECT_TRUE(std::isfinite(body->GetGameObjectPtr()->GetTransform()->GetRotation().w));
}

// Depth counts Transforms, not bodies, so the plain nodes between a body and its root count too.
// Depths beyond the number of lists are gathered in the last one.
TEST_F(Physics2DManagerTest, BodiesJoinTheDepthListOfTheirTransformDepthAndTheDeepestShareTheLast)
{
    GameObject* parent = scope->MakeNode("Root");
    // "Root" has depth 0 and the loop adds 69 links, so the last node has depth 69. For the check
    // on the last list to hold, that depth must reach at least kDepthListCount - 1.
    for (int32_t depth = 1; depth < 70; ++depth)
        parent = scope->MakeNode("Link", parent);
    auto* deep = scope->Add<Rigidbody2D>(*parent);
    Rigidbody2D* root = AddBody("Top", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* child = AddBody("Child", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kDynamic, root->GetGameObjectPtr());
    // Front is enough to identify the body, because the links carry none and each of the lists
    // looked at holds a single body here.
    EXPECT_EQ(Manager().GetDepthList(0).Front(), root);
    EXPECT_EQ(Manager().GetDepthList(1).Front(), child);
    EXPECT_EQ(Manager().GetDepthList(Physics2DManager::kDepthListCount - 1).Front(), deep);
    EXPECT_EQ(child->GetParentRigidbody(), root);
    EXPECT_EQ(root->GetParentRigidbody(), nullptr);
}

TEST_F(Physics2DManagerTest, AnInterpolatedBodyJoinsTheInterpolationListAtTheEndOfTheNextStep)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 5.0f, 0.0f));
    body->SetInterpolation(Rigidbody2D::kInterpolate);
    const Rigidbody2DPoseRecord& record = body->GetPoseRecord();
    // Asking for interpolation does not link the body at once. The list is joined at the end of
    // the next step, so before that step the record has nothing to blend.
    EXPECT_FALSE(record.link.IsInList());
    EXPECT_TRUE(Manager().Simulate(0.02f));
    EXPECT_TRUE(record.link.IsInList());
    EXPECT_FALSE(record.historyValid) << "the history starts with the step after joining";
    EXPECT_TRUE(Manager().Simulate(0.02f));
    EXPECT_TRUE(record.historyValid);
    // A falling body is lower in the current pose than in the previous one, which shows that the
    // two are filled in the right order and are not copies of one step.
    EXPECT_LT(record.currentPose.position.y, record.previousPose.position.y);
}

// Covers four rules of the effector walk in one list: insertion order, moving to the end when
// added again, skipping effectors without records, and removal from inside the walk.
TEST_F(Physics2DManagerTest, EffectorsWithRecordsRunInOrderAfterTheWriteBackAndMayLeaveDuringTheWalk)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 5.0f, 0.0f));
    TestEffector first, empty, leaving, last;
    empty.records = 0;
    std::vector<const char*> order;
    float seenY = 0.0f;
    first.onApply = [&] {
        order.push_back("first");
        seenY = body->GetGameObjectPtr()->GetTransform()->GetPosition().y;
    };
    leaving.onApply = [&] {
        order.push_back("leaving");
        Manager().RemoveEffector(leaving);
    };
    last.onApply = [&] { order.push_back("last"); };
    // Traced through the five calls, the list goes from last, first, empty, leaving to first,
    // empty, leaving, last once `last` is added again. `empty` has no records, so the calls run as
    // first, leaving, last.
    Manager().AddEffector(last);
    Manager().AddEffector(first);
    Manager().AddEffector(empty);
    Manager().AddEffector(leaving);
    Manager().AddEffector(last); // already listed: moves to the end
    ASSERT_TRUE(Manager().Simulate(0.02f));
    EXPECT_EQ(order, (std::vector<const char*>{"first", "leaving", "last"}));
    EXPECT_TRUE(empty.steps.empty());
    // The effector receives the same step length that was passed to Simulate, and receives it once
    // per step.
    EXPECT_EQ(first.steps, std::vector<float>{0.02f});
    // The height read inside the callback is already below 5, so effectors see Transforms that
    // this step has written.
    EXPECT_LT(seenY, 5.0f);
    order.clear();
    ASSERT_TRUE(Manager().Simulate(0.02f));
    // `leaving` took itself out during the first step, yet `last` behind it still ran. In the
    // second step only the other two are left.
    EXPECT_EQ(order, (std::vector<const char*>{"first", "last"}));
    Manager().RemoveEffector(first);
    Manager().RemoveEffector(empty);
    Manager().RemoveEffector(last);
    Manager().RemoveEffector(leaving); // not listed: nothing
}

TEST_F(Physics2DManagerTest, ForcesAtPointsReachOnlyDynamicBodiesWithTheirTorqueAboutTheCentre)
{
    Rigidbody2D* dynamicBody = AddBody("Dynamic", Vector3f(1.0f, 2.0f, 0.0f));
    Rigidbody2D* kinematicBody = AddBody("Kinematic", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kKinematic);
    // Put to sleep so that the awake check below can only succeed if applying a force wakes the
    // body.
    dynamicBody->GetBody()->PutToSleep();
    // The first pair is the force and the second the point where it acts, in world space. The
    // dynamic body sits at (1, 2), so the points (1, 4) and (2, 2) give the arms (0, 2) and (1,
    // 0).
    const Physics2DForceAtPoint records[] = {
        {{3.0f, 0.0f}, 0.0f, {1.0f, 4.0f}, 0.0f, dynamicBody},
        {{0.0f, 2.0f}, 0.0f, {2.0f, 2.0f}, 0.0f, dynamicBody},
        {{5.0f, 5.0f}, 0.0f, {1.0f, 1.0f}, 0.0f, kinematicBody},
    };
    GetPhysics2DModuleInterface().ApplyForcesAtPoints(records, 3);
    const solver2d::b2Body& body = *dynamicBody->GetBody();
    EXPECT_TRUE(body.IsAwake());
    // The records add up instead of replacing each other: (3, 0) + (0, 2) = (3, 2). No step runs
    // here, so the sums can still be read from the body.
    EXPECT_FLOAT_EQ(body.m_Force.x, 3.0f);
    EXPECT_FLOAT_EQ(body.m_Force.y, 2.0f);
    // (0, 2) × (3, 0) = -6 and (1, 0) × (0, 2) = 2.
    EXPECT_FLOAT_EQ(body.m_Torque, -4.0f);
    // The kinematic body's record is skipped without stopping the batch, and its force of (5, 5)
    // leaves no trace.
    EXPECT_FLOAT_EQ(kinematicBody->GetBody()->m_Force.x, 0.0f);
}

TEST_F(Physics2DManagerTest, TheModuleInterfaceAnswersVelocityKinematicAndSyncSettingsForRigidBodies)
{
    Rigidbody2D* dynamicBody = AddBody("Dynamic", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* kinematicBody = AddBody("Kinematic", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kKinematic);
    // A Transform serves as the component that is not a rigid body; the velocity query has to
    // answer false for it.
    Transform* other = dynamicBody->GetGameObjectPtr()->GetTransform();
    dynamicBody->GetBody()->m_LinearVelocity = {2.0f, -1.0f};
    Physics2DModuleInterface& module = GetPhysics2DModuleInterface();
    float velocity[2] = {};
    ASSERT_TRUE(module.GetRigidbodyVelocity(*dynamicBody, velocity));
    EXPECT_FLOAT_EQ(velocity[0], 2.0f);
    EXPECT_FLOAT_EQ(velocity[1], -1.0f);
    EXPECT_FALSE(module.GetRigidbodyVelocity(*other, velocity));
    EXPECT_TRUE(module.IsRigidbodyKinematic(*kinematicBody));
    EXPECT_FALSE(module.IsRigidbodyKinematic(*dynamicBody));

    // Synchronisation on demand follows the settings' switch, through both published objects.
    module.SetAutoSyncTransforms(false);
    EXPECT_FALSE(scope->Settings().GetAutoSyncTransforms());
    other->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    // With the switch off, the on-demand call does nothing, so the body stays at x = 0 although
    // its Transform is already at 4.
    GetPhysicsQueryInterface().AutoSyncTransforms2D();
    EXPECT_FLOAT_EQ(dynamicBody->GetBody()->m_Pose.position.x, 0.0f);
    // Set through the query interface and read through the module interface: both use the one
    // value in the settings.
    GetPhysicsQueryInterface().SetAutoSyncTransforms2D(true);
    EXPECT_TRUE(module.GetAutoSyncTransforms());
    // The move made while the switch was off was kept as pending, and this call brings the body to
    // x = 4.
    module.SyncTransformsIfAuto();
    EXPECT_FLOAT_EQ(dynamicBody->GetBody()->m_Pose.position.x, 4.0f);
}

TEST_F(Physics2DManagerTest, DestroyingTheWorldFirstTakesTheBodiesFromTheirComponents)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    // Freezing one axis is done with a joint in the solver, which gives the component a second
    // pointer that must be cleared along with the body.
    body->SetConstraints(Rigidbody2D::kFreezePositionX);
    ASSERT_NE(body->GetPositionXJoint(), nullptr);
    auto* onBody = scope->Add<BoxCollider2D>(*body->GetGameObjectPtr());
    // A collider without a rigid body puts its shape on the ground body. Both kinds of owner are
    // present, so the clean-up is checked for each.
    auto* onGround = scope->Add<BoxCollider2D>(*scope->MakeNode("Loose"));
    ASSERT_EQ(onBody->GetShapes().size(), 1u);
    ASSERT_EQ(onGround->GetBody(), GetPhysics2DGroundBody());
    // Called while the components are still alive, the order in which stale pointers could remain.
    // Shapes, joint, body and depth link all have to be let go here.
    Manager().DestroyWorld();
    EXPECT_TRUE(onBody->GetShapes().empty());
    EXPECT_TRUE(onGround->GetShapes().empty());
    EXPECT_EQ(Manager().GetWorld(), nullptr);
    EXPECT_EQ(body->GetBody(), nullptr);
    EXPECT_EQ(body->GetPositionXJoint(), nullptr);
    EXPECT_FALSE(body->GetDepthLink().IsInList());
    // Without a world every operation answers its neutral value.
    EXPECT_TRUE(Manager().Simulate(0.02f));
    Manager().InterpolatePoses();
    // There is no solver body to hold the mass now, so the value read back comes from the
    // component itself.
    body->SetMass(3.0f);
    EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
}
} // namespace

namespace
{
// A playing world whose GameObjects carry the contacts' message recorder.
class Physics2DManagerReportingTest : public Physics2DRecordingTest
{
protected:
    /// A ground box and a dynamic box resting on it.
    Rigidbody2D* BoxOnGround()
    {
        // A box 1 high centred at y = 0 has its top at 0.5.
        scope->Add<BoxCollider2D>(*Node("Ground", Vector3f(0.0f, 0.0f, 0.0f)))->SetSize(Vector2f(20.0f, 1.0f));
        // At a centre of 0.99, a box one unit high has its underside at 0.49, which is 0.01 inside
        // the ground. The pair therefore touches in the first step, with no fall to wait for.
        GameObject* box = Node("Box", Vector3f(0.0f, 0.99f, 0.0f));
        auto* body = scope->Add<Rigidbody2D>(*box);
        scope->Add<BoxCollider2D>(*box);
        return body;
    }

};

TEST_F(Physics2DManagerReportingTest, SimulateFromOnCollisionEnter2DIsRefusedAndTheOuterStepCompletes)
{
    BoxOnGround();
    std::vector<bool> nested;
    // The hook is static and captures locals by reference, so it must be cleared before this
    // function ends. It tries a nested step only on the enter message.
    Physics2DMessageRecorder::OnHeard() = [&](Physics2DMessageRecorder&, const HeardPhysics2DMessage& heard) {
        if (heard.message == "OnCollisionEnter2D")
            nested.push_back(GetPhysics2DManager()->Simulate(0.02f));
    };
    LogCapture capture;
    EXPECT_TRUE(scope->Manager().Simulate(0.02f));
    // Two entries, because the ground and the box each hear the enter message and each attempt is
    // refused.
    EXPECT_EQ(nested, (std::vector<bool>{false, false}));
    EXPECT_EQ(capture.CountContaining(kFromCallback), 2u);
    EXPECT_FALSE(scope->Manager().IsSimulating());
    Physics2DMessageRecorder::OnHeard() = nullptr;
    // Clears what the first step reported, so the lines compared below come from the second step
    // alone. They are stay messages, which shows that the refused calls did not disturb the pair.
    Physics2DMessageRecorder::Heard().clear();
    EXPECT_TRUE(scope->Manager().Simulate(0.02f));
    EXPECT_EQ(Physics2DMessageRecorder::HeardLines(),
        (std::vector<std::string>{"Box OnCollisionStay2D Ground", "Ground OnCollisionStay2D Box"}));
}

TEST_F(Physics2DManagerReportingTest, AHitsMessageGoesToTheCollidersBodyOrElseToTheColliderItself)
{
    GameObject* groundNode = Node("Ground", Vector3f(0.0f, 0.0f, 0.0f));
    auto* ground = scope->Add<BoxCollider2D>(*groundNode);
    GameObject* bodyNode = Node("Body", Vector3f(0.0f, 5.0f, 0.0f));
    scope->Add<Rigidbody2D>(*bodyNode);
    // The child has a collider but no body of its own, so its shape belongs to the body on its
    // parent, and the parent becomes the target.
    GameObject* child = scope->MakeNode("Child", bodyNode);
    auto* childBox = scope->Add<BoxCollider2D>(*child);
    struct Case
    {
        int32_t colliderID;
        GameObject* target;
    };
    // The rows cover no ID at all, an ID of an object that is not a collider, a collider without a
    // body, and a collider below a body.
    const Case cases[] = {
        {0, nullptr},
        {bodyNode->GetInstanceID(), nullptr}, // names no collider
        {ground->GetInstanceID(), groundNode},
        {childBox->GetInstanceID(), bodyNode},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.colliderID);
        PhysicsRayHit hit = {};
        // Only the ID is filled in and the rest of the hit stays zero, so the target is found from
        // the ID alone.
        hit.colliderInstanceID = c.colliderID;
        EXPECT_EQ(GetPhysics2DModuleInterface().GetHitMessageTarget(hit), c.target);
    }
}

TEST_F(Physics2DManagerReportingTest, ColliderTransformsAreWatchedOncePerGameObjectWhileAnyColliderIsRegistered)
{
    GameObject* node = Node("Pair", Vector3f(0.0f, 0.0f, 0.0f));
    auto* first = scope->Add<BoxCollider2D>(*node);
    auto* second = scope->Add<BoxCollider2D>(*node);
    Physics2DManager& manager = scope->Manager();
    const Transform& transform = *node->GetTransform();
    // Looks up the hierarchy and the index on each call and asks whether the collider system has
    // registered interest in this Transform.
    auto watched = [&] {
        return TransformChangeDispatch::IsSystemInterested(transform.GetHierarchy(),
            uint32_t(transform.GetHierarchyIndex()), manager.GetColliderPoseSystem());
    };
    // The count is kept per GameObject, under its instance ID, so two colliders on one node share
    // an entry and one watch.
    EXPECT_EQ(manager.GetColliderCount(node->GetInstanceID()), 2);
    EXPECT_TRUE(watched());
    first->SetEnabled(false);
    EXPECT_EQ(manager.GetColliderCount(node->GetInstanceID()), 1);
    // One collider is still registered, so the watch has to stay; dropping it at the first removal
    // would leave the second collider's moves unnoticed.
    EXPECT_TRUE(watched());
    second->SetEnabled(false);
    EXPECT_EQ(manager.GetColliderCount(node->GetInstanceID()), 0);
    EXPECT_FALSE(watched());
    // A collider removed twice (never expected) changes nothing.
    manager.RemoveCollider(*second);
    EXPECT_EQ(manager.GetColliderCount(node->GetInstanceID()), 0);
    // Going from 0 back to 1 has to start the watch again, not only raise the count.
    first->SetEnabled(true);
    EXPECT_EQ(manager.GetColliderCount(node->GetInstanceID()), 1);
    EXPECT_TRUE(watched());
}

TEST_F(Physics2DManagerReportingTest, ContactsAreClearedOnlyWhileTheWorldIsStoppedWithAutomaticSimulation)
{
    BoxOnGround();
    ASSERT_TRUE(scope->Step());
    solver2d::b2PhysicsWorld& world = *scope->Manager().GetWorld();
    // Without a contact to begin with, the rows that expect no clearing would fail and the last
    // row would prove nothing.
    ASSERT_GT(world.GetContactCount(), 0);
    struct Case
    {
        bool playing;
        bool autoSimulation;
        bool cleared;
    };
    // The clearing row must come last, because the rows share one world and the two before it need
    // the contacts to be there still.
    for (const Case c : {Case{true, true, false}, Case{false, false, false}, Case{false, true, true}})
    {
        SCOPED_TRACE(testing::Message() << "playing " << c.playing << " auto " << c.autoSimulation);
        SetWorldPlaying(c.playing);
        scope->Settings().SetAutoSimulation(c.autoSimulation);
        scope->Manager().ClearContactsWhileStopped();
        EXPECT_EQ(world.GetContactCount() == 0, c.cleared);
    }
}

// Reparents without running a step in between, so each check shows that the link is renewed by the
// parent change itself.
TEST_F(Physics2DManagerReportingTest, AParentChangeFindsTheBodysParentAndMovesACollidersShapesToItsNewBody)
{
    GameObject* first = Node("First", Vector3f(0.0f, 0.0f, 0.0f));
    auto* firstBody = scope->Add<Rigidbody2D>(*first);
    GameObject* second = Node("Second", Vector3f(5.0f, 0.0f, 0.0f));
    auto* secondBody = scope->Add<Rigidbody2D>(*second);
    GameObject* child = Node("Child", Vector3f(2.0f, 0.0f, 0.0f));
    auto* childBody = scope->Add<Rigidbody2D>(*child);
    childBody->SetBodyType(Rigidbody2D::kKinematic, false);
    // Has a collider and no body, so its shape starts on the ground body and moves from body to
    // body as its parent changes.
    GameObject* loose = Node("Loose", Vector3f(3.0f, 0.0f, 0.0f));
    auto* box = scope->Add<BoxCollider2D>(*loose);
    ASSERT_EQ(box->GetBody(), GetPhysics2DGroundBody());
    EXPECT_EQ(childBody->GetParentRigidbody(), nullptr);

    ASSERT_TRUE(child->GetTransform()->SetParent(first->GetTransform(), Transform::kWorldPositionStays));
    EXPECT_EQ(childBody->GetParentRigidbody(), firstBody);
    // Moves straight from one parent body to another, so the old link has to be replaced and not
    // merely filled in when empty.
    ASSERT_TRUE(child->GetTransform()->SetParent(second->GetTransform(), Transform::kWorldPositionStays));
    EXPECT_EQ(childBody->GetParentRigidbody(), secondBody);

    ASSERT_TRUE(loose->GetTransform()->SetParent(second->GetTransform(), Transform::kWorldPositionStays));
    EXPECT_EQ(box->GetBody(), secondBody->GetBody());
    // Back at the root there is no body above the collider, so its shape returns to the ground
    // body instead of staying with the old parent's.
    ASSERT_TRUE(loose->GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays));
    EXPECT_EQ(box->GetBody(), GetPhysics2DGroundBody());
}

TEST_F(Physics2DManagerReportingTest, ASceneChangeThatKeepsABodyKeepsTheWorldAndItsContacts)
{
    BoxOnGround();
    ASSERT_TRUE(scope->Step());
    solver2d::b2PhysicsWorld* world = scope->Manager().GetWorld();
    const int32_t contacts = world->GetContactCount();
    ASSERT_GT(contacts, 0);
    // A mark that a renewed world would not carry, since its gravity would come from the settings.
    world->SetGravity({0.0f, 42.0f});
    GetCallbackRegistry().objectsDestroyed.Invoke();
    EXPECT_EQ(scope->Manager().GetWorld()->GetContactCount(), contacts);
    EXPECT_FLOAT_EQ(scope->Manager().GetWorld()->GetGravity().y, 42.0f);
    // Drops the enter messages of the first step, so only what the step after the scene change
    // reports is compared.
    Physics2DMessageRecorder::Heard().clear();
    ASSERT_TRUE(scope->Step());
    EXPECT_EQ(Physics2DMessageRecorder::HeardLines(),
        (std::vector<std::string>{"Box OnCollisionStay2D Ground", "Ground OnCollisionStay2D Box"}))
        << "the pair stays: no new enter";
}
} // namespace
