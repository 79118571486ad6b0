// The constant force over the real kit scene, stepped as the player loop steps it: the fixed-step
// behaviour list first, then the physics step. Accelerations against F/m and τ/I, local vectors
// turning with the body, the error without a body, the list membership and the stored form.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Physics/Bodies/ConstantForce.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Bodies/Tests/BodyMotionExpectations.h"
#include "Runtime/Physics/Manager/Tests/PhysicsMessageTest.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"

namespace
{
// Fifty steps of 0.02 make one second, so after a full run the speed gained equals the
// acceleration in number.
constexpr float kForceStep = 0.02f;
constexpr int kForceSteps = 50;
// Compared with the logged text as it stands, so its spelling has to match the component's
// message.
constexpr const char* kNoBodyMessage = "ConstantForce requires a Rigidbody component, but non is present.";

// Adds the behaviour managers to the physics fixture, since the constant force acts through the
// fixed-step list, and offers a ball whose motion can be worked out by hand.
class ConstantForceTest : public PhysicsMessageTest
{
protected:
    void SetUp() override
    {
        PhysicsMessageTest::SetUp();
        // Remembered so that TearDown destroys the managers only if they were not there before the
        // test.
        m_ManagersExisted = GetFixedUpdateBehaviourManager() != nullptr;
        CreateBehaviourManagers();
    }
    void TearDown() override
    {
        // The base goes first, while the behaviour managers that the test's components are
        // registered with still exist.
        PhysicsMessageTest::TearDown();
        if (!m_ManagersExisted)
            DestroyBehaviourManagers();
    }

    // A sphere of radius 0.5 (inertia 0.1 m on every axis) floating without gravity or drag, with
    // an enabled constant force.
    ConstantForce& Pushed(float mass, const Vector3f& position = Vector3f(0.0f, 10.0f, 0.0f))
    {
        GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody", "ConstantForce"}, position);
        Rigidbody& body = *Get<Rigidbody>(ball);
        // Gravity and drag are off, so the constant force is the one thing that changes the
        // motion, and the expected values stay simple products.
        body.SetUseGravity(false);
        body.SetDrag(0.0f);
        body.SetAngularDrag(0.0f);
        body.SetMass(mass);
        ConstantForce& force = *Get<ConstantForce>(ball);
        force.SetEnabled(true);
        return force;
    }

    static Rigidbody& BodyOf(ConstantForce& force) { return *Get<Rigidbody>(*force.GetGameObjectPtr()); }

    void FixedSteps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The list runs before the physics step, so a force added here already acts in the
            // same step. In the other order the first step would pass without it.
            GetFixedUpdateBehaviourManager()->Update();
            m_Manager->Simulate(kForceStep);
        }
    }

    bool m_ManagersExisted = false;
};

// Each step rounds the velocity and the position once, and the kit's inverse mass (or world
// inertia, whose turned basis leaks a few ulps into the other axes) once more: a few ulps of the
// vector's length per step, on every component.
float IntegrationTolerance(const Vector3f& expected, int steps)
{
    const float length = std::sqrt(expected.x * expected.x + expected.y * expected.y + expected.z * expected.z);
    // For a vector of length 1 after 50 steps this is 8 · 52 · FLT_EPSILON, about 0.00005. For an
    // expected zero vector FLT_MIN alone remains, so the result has to be practically zero.
    return 8.0f * float(steps + 2) * FLT_EPSILON * length + FLT_MIN;
}

void ExpectIntegrated(const Vector3f& actual, const Vector3f& expected, int steps)
{
    ExpectMotionNear(actual, expected, IntegrationTolerance(expected, steps));
}

TEST_F(ConstantForceTest, AWorldForceAcceleratesTheBodyAsForceOverMass)
{
    struct Case
    {
        float mass;
        Vector3f force;
    };
    const Case cases[] = {
        {1.0f, Vector3f(1.0f, 0.0f, 0.0f)},
        {2.0f, Vector3f(3.0f, -1.0f, 2.0f)},
        {0.25f, Vector3f(0.0f, 0.5f, -0.125f)},
        {40.0f, Vector3f(-100.0f, 20.0f, 7.0f)},
    };
    for (const Case& c : cases)
    {
        // Names the failing case by its mass.
        SCOPED_TRACE(c.mass);
        // Starts at the origin, so the position is the distance travelled and is not rounded
        // against a large starting height.
        ConstantForce& force = Pushed(c.mass, Vector3f());
        force.SetForce(c.force);
        Rigidbody& body = BodyOf(force);
        FixedSteps(kForceSteps);
        const Vector3f acceleration = c.force / c.mass;
        const float n = float(kForceSteps);
        // The kit's step changes the velocity first and moves by the new one: x = a·dt²·n(n+1)/2.
        ExpectIntegrated(body.GetVelocity(), acceleration * (n * kForceStep), kForceSteps);
        // With n = 50 the sum is 1275, times 0.0004 gives 0.51 for an acceleration of 1. The
        // familiar half of a·t² would give 0.5 and miss the tolerance.
        ExpectIntegrated(body.GetPosition(), acceleration * (kForceStep * kForceStep * n * (n + 1.0f) * 0.5f),
            kForceSteps);
        EXPECT_EQ(body.GetAngularVelocity().x, 0.0f);
        // The ball is removed before the next case puts another one at the same place. Clearing
        // the list keeps the fixture from holding an object that is gone.
        DestroyGameObject(*force.GetGameObjectPtr());
        m_GameObjects.clear();
    }
}

// Checks that relative force and torque follow the body's rotation: the body's +X is turned by 0,
// 90 and 180 degrees about Y, and the motion has to point along the turned axis.
TEST_F(ConstantForceTest, RelativeVectorsTurnWithTheBody)
{
    const float quarter = 3.14159265f * 0.5f;
    struct Case
    {
        float turnAboutY;
        Vector3f worldDirection; // of the body's own +X
    };
    const Case cases[] = {
        {0.0f, Vector3f(1.0f, 0.0f, 0.0f)},
        {quarter, Vector3f(0.0f, 0.0f, -1.0f)},
        {2.0f * quarter, Vector3f(-1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.turnAboutY);
        ConstantForce& force = Pushed(2.0f);
        Rigidbody& body = BodyOf(force);
        // Turned before the first step, so the whole run uses one orientation apart from the spin
        // about X itself.
        body.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), c.turnAboutY));
        force.SetRelativeForce(Vector3f(4.0f, 0.0f, 0.0f));
        // About the body's own +X: the spin axis stays the body's +X, so the torque keeps its
        // world direction as the body turns.
        force.SetRelativeTorque(Vector3f(0.1f, 0.0f, 0.0f));
        FixedSteps(kForceSteps);
        const float n = float(kForceSteps);
        // Two fifths of m·r² for a solid sphere: 0.4 · 2 · 0.25 = 0.2. A torque of 0.1 then gives
        // 0.5 radians per second after one second, while a force of 4 on mass 2 gives a speed of
        // 2.
        const float spinInertia = 0.4f * 2.0f * 0.25f;
        EXPECT_NEAR(body.GetVelocity().x, c.worldDirection.x * 2.0f * n * kForceStep, 1e-4f);
        EXPECT_NEAR(body.GetVelocity().z, c.worldDirection.z * 2.0f * n * kForceStep, 1e-4f);
        EXPECT_NEAR(body.GetAngularVelocity().x, c.worldDirection.x * 0.1f / spinInertia * n * kForceStep, 1e-4f);
        EXPECT_NEAR(body.GetAngularVelocity().z, c.worldDirection.z * 0.1f / spinInertia * n * kForceStep, 1e-4f);
        // The torque has no part about Y in any of the cases, so a spin there would mean that the
        // axis drifted.
        EXPECT_NEAR(body.GetAngularVelocity().y, 0.0f, 1e-6f);
        DestroyGameObject(*force.GetGameObjectPtr());
        m_GameObjects.clear();
    }
}

TEST_F(ConstantForceTest, AWorldTorqueSpinsTheBodyAsTorqueOverInertia)
{
    ConstantForce& force = Pushed(2.0f);
    Rigidbody& body = BodyOf(force);
    // Turned, so that a world torque read as a local one would point elsewhere.
    body.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 3.14159265f * 0.5f));
    // Read as a local vector in the turned body, this would spin it about world X instead of Z.
    force.SetTorque(Vector3f(0.0f, 0.0f, 0.1f));
    FixedSteps(kForceSteps);
    const float inertia = 0.4f * 2.0f * 0.25f;
    // 0.1 / 0.2 over one second is 0.5 about Z. The other two components have to stay near zero
    // within the same tolerance.
    ExpectIntegrated(body.GetAngularVelocity(), Vector3f(0.0f, 0.0f, 0.1f / inertia * float(kForceSteps) * kForceStep),
        kForceSteps);
    // A pure torque must not move the body.
    ExpectIntegrated(body.GetVelocity(), Vector3f(), kForceSteps);
}

TEST_F(ConstantForceTest, WithoutABodyItLogsOnceAStepUntilOneIsAdded)
{
    // A file may hold the force on a GameObject without a body: the component rules are not asked.
    GameObject& lone = MakeGameObject("lone", {}, Vector3f(0.0f, 10.0f, 0.0f));
    // Attaches the component directly, where adding it by name would bring a Rigidbody along, as
    // AddingTheForceBringsItsBody shows.
    ConstantForce& force = *static_cast<ConstantForce*>(
        lone.CreateAndAttachComponent(ConstantForce::GetClassTypeRecord(), nullptr, nullptr, nullptr));
    force.SetEnabled(true);
    force.SetForce(Vector3f(1.0f, 0.0f, 0.0f));
    {
        // Kept in its own block so that this capture has ended before the next one starts
        // counting.
        LogCapture capture;
        FixedSteps(3);
        // One message for each of the three steps, each naming the force component as its source.
        ASSERT_EQ(capture.CountContaining(kNoBodyMessage), 3u);
        for (const CapturedLogEntry& entry : capture.Entries())
            EXPECT_EQ(entry.instanceID, force.GetInstanceID());
    }

    Rigidbody& body = *static_cast<Rigidbody*>(lone.AddComponentByName("Rigidbody", nullptr));
    body.SetUseGravity(false);
    body.SetMass(1.0f);
    LogCapture capture;
    // The force has to find the body added after it without being enabled again. One step with
    // force 1 on mass 1 gives a speed of 0.02.
    FixedSteps(1);
    EXPECT_EQ(capture.CountContaining(kNoBodyMessage), 0u);
    EXPECT_NEAR(body.GetVelocity().x, kForceStep, 1e-6f);
}

TEST_F(ConstantForceTest, AddingTheForceBringsItsBody)
{
    GameObject& bare = MakeGameObject("bare", {"ConstantForce"});
    EXPECT_NE(Get<ConstantForce>(bare), nullptr);
    EXPECT_NE(Get<Rigidbody>(bare), nullptr);
}

TEST_F(ConstantForceTest, OnlyAnEnabledForceOnAnActiveGameObjectIsInTheFixedStepList)
{
    BehaviourManager& list = *GetFixedUpdateBehaviourManager();
    // Counted first because the test checks the change in the list's size and not an absolute
    // number.
    const size_t before = list.CountBehaviours();
    ConstantForce& force = Pushed(1.0f);
    force.SetForce(Vector3f(1.0f, 0.0f, 0.0f));
    Rigidbody& body = BodyOf(force);
    EXPECT_EQ(list.CountBehaviours(), before + 1);

    struct Case
    {
        const char* name;
        bool enabled;
        bool active;
        float speedGained;
    };
    // The cases run in order on one ball. The last one shows that the force returns to the list
    // and acts again after having been taken out.
    const Case cases[] = {
        {"disabled", false, true, 0.0f},
        {"inactive", true, false, 0.0f},
        {"both", false, false, 0.0f},
        {"enabled again", true, true, kForceStep},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        force.SetEnabled(c.enabled);
        force.GetGameObjectPtr()->SetActive(c.active);
        // Either switch alone is enough to take the force out of the list.
        EXPECT_EQ(list.CountBehaviours(), before + (c.enabled && c.active ? 1 : 0));
        // The velocity carries over from case to case, so the gain in this step is compared and
        // not the speed itself.
        const float speed = body.GetVelocity().x;
        LogCapture capture;
        FixedSteps(1);
        EXPECT_TRUE(capture.Entries().empty());
        // The speed is compared only while the GameObject is active; the other cases rest on the
        // list count and the empty log.
        if (c.active)
        {
            EXPECT_NEAR(body.GetVelocity().x - speed, c.speedGained, 1e-6f);
        }
    }

    // Disabled on a GameObject without a body: not in the list, so nothing to log.
    GameObject& lone = MakeGameObject("lone", {});
    ConstantForce& idle = *static_cast<ConstantForce*>(
        lone.CreateAndAttachComponent(ConstantForce::GetClassTypeRecord(), nullptr, nullptr, nullptr));
    idle.SetEnabled(false);
    LogCapture capture;
    FixedSteps(2);
    EXPECT_EQ(capture.CountContaining(kNoBodyMessage), 0u);
}

TEST_F(ConstantForceTest, AllZeroVectorsLeaveASleepingBodyAsleepAndAnyOtherWakesIt)
{
    ConstantForce& force = Pushed(1.0f);
    Rigidbody& body = BodyOf(force);
    // Put to sleep by hand, so the test does not depend on when the kit would let the body rest.
    body.Sleep();
    ASSERT_TRUE(body.IsSleeping());
    FixedSteps(3);
    EXPECT_TRUE(body.IsSleeping());

    const Vector3f one(0.0f, 0.0f, 1.0f);
    // Pointers to the four setters let one loop try each vector on its own.
    void (ConstantForce::*const setters[])(const Vector3f&) = {&ConstantForce::SetForce,
        &ConstantForce::SetRelativeForce, &ConstantForce::SetTorque, &ConstantForce::SetRelativeTorque};
    for (auto setter : setters)
    {
        // All four are cleared in each round, so the vector set next is the only one that can have
        // woken the body.
        force.SetForce(Vector3f());
        force.SetRelativeForce(Vector3f());
        force.SetTorque(Vector3f());
        force.SetRelativeTorque(Vector3f());
        // The previous round left the body awake, so it has to go back to sleep before the setter
        // is tried.
        body.Sleep();
        (force.*setter)(one);
        FixedSteps(1);
        EXPECT_FALSE(body.IsSleeping());
    }
}

TEST_F(ConstantForceTest, NonFiniteVectorsAreKeptButNeverReachTheKit)
{
    ConstantForce& force = Pushed(1.0f);
    Rigidbody& body = BodyOf(force);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Each of these has at least one bad component. The relative torque also has a finite z of 1,
    // and since no spin at all is expected below, the vector must be dropped as a whole.
    force.SetForce(Vector3f(nan, 0.0f, 0.0f));
    force.SetTorque(Vector3f(0.0f, -infinity, 0.0f));
    force.SetRelativeTorque(Vector3f(infinity, nan, 1.0f));
    // The one finite vector still has to act. The body is not turned, so its local Y is world Y,
    // and two steps at acceleration 1 give 0.04.
    force.SetRelativeForce(Vector3f(0.0f, 1.0f, 0.0f));
    LogCapture capture;
    FixedSteps(2);
    EXPECT_TRUE(capture.Entries().empty());
    ExpectIntegrated(body.GetVelocity(), Vector3f(0.0f, 2.0f * kForceStep, 0.0f), 2);
    EXPECT_EQ(body.GetAngularVelocity().x, 0.0f);
    EXPECT_EQ(body.GetAngularVelocity().y, 0.0f);
    EXPECT_EQ(body.GetAngularVelocity().z, 0.0f);
    // The setters store what they get, so the bad values can still be read back.
    EXPECT_TRUE(std::isnan(force.GetForce().x));
    EXPECT_EQ(force.GetTorque().y, -infinity);
}

TEST_F(ConstantForceTest, TheStoredFormRoundTripsItsFourVectorsInOrder)
{
    ConstantForce& force = Pushed(1.0f);
    force.SetForce(Vector3f(1.0f, -2.0f, 3.5f));
    force.SetRelativeForce(Vector3f(0.25f, 0.0f, -8.0f));
    // The tiny component is there to show that small values survive storing exactly; it is
    // compared without tolerance below.
    force.SetTorque(Vector3f(-0.5f, 6.0f, 1e-20f));
    force.SetRelativeTorque(Vector3f(7.0f, 8.0f, 9.0f));

    StoredObject stored;
    // The type tree describes the layout of the bytes written next. ReadTypeChecked needs the two
    // together.
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, &force, static_cast<int32_t>(sizeof(ConstantForce)));
    build.TransferRoot(force, "ConstantForce");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(force);

    // After the behaviour's fields, the four vectors, each flagged.
    std::vector<std::string> names;
    for (TypeTreeIterator node = stored.tree.Root().FirstChild(); !node.IsNull(); node = node.Next())
        names.push_back(node.Name());
    // An assertion, because taking end() - 4 of a shorter list would be invalid.
    ASSERT_GE(names.size(), 4u);
    // The order is part of the stored form, so the names are compared as a sequence.
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
        (std::vector<std::string>{"m_Force", "m_RelativeForce", "m_Torque", "m_RelativeTorque"}));
    for (const char* name : {"m_Force", "m_RelativeForce", "m_Torque", "m_RelativeTorque"})
    {
        SCOPED_TRACE(name);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(stored.tree.Root(), name);
        ASSERT_FALSE(node.IsNull());
        EXPECT_EQ(std::string(node.Type()), "Vector3f");
        EXPECT_NE(node.GetNode().m_MetaFlag & 0x200000u, 0u);
    }

    GameObject& other = MakeGameObject("copy", {"Rigidbody", "ConstantForce"});
    ConstantForce& copy = *Get<ConstantForce>(other);
    ReadTypeChecked(stored.tree, stored.bytes, copy, 0, GetFieldRenameRegistry(), "ConstantForce");
    EXPECT_EQ(copy.GetForce().z, 3.5f);
    EXPECT_EQ(copy.GetRelativeForce().z, -8.0f);
    EXPECT_EQ(copy.GetTorque().z, 1e-20f);
    EXPECT_EQ(copy.GetRelativeTorque().x, 7.0f);
    // Writing the copy again and comparing the bytes also covers the behaviour's fields and the
    // components not tested one by one.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(copy), stored.bytes);

    // The plain binary read gives the same object; cut short, it reports running out of bytes.
    GameObject& third = MakeGameObject("binary", {"Rigidbody", "ConstantForce"});
    ConstantForce& binary = *Get<ConstantForce>(third);
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, binary).outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(binary), stored.bytes);
    // The last vector takes 12 bytes, three floats of 4, so cutting 6 ends the data in the middle
    // of it.
    std::vector<uint8_t> cut(stored.bytes.begin(), stored.bytes.end() - 6);
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(cut, binary).outOfRange);
}

TEST_F(ConstantForceTest, ResetClearsTheFourVectors)
{
    ConstantForce& force = Pushed(1.0f);
    // All components start away from zero, so one that Reset missed would show.
    force.SetForce(Vector3f(1.0f, 1.0f, 1.0f));
    force.SetRelativeForce(Vector3f(1.0f, 1.0f, 1.0f));
    force.SetTorque(Vector3f(1.0f, 1.0f, 1.0f));
    force.SetRelativeTorque(Vector3f(1.0f, 1.0f, 1.0f));
    force.Reset();
    for (const Vector3f& v : {force.GetForce(), force.GetRelativeForce(), force.GetTorque(), force.GetRelativeTorque()})
        EXPECT_TRUE(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f);
}
} // namespace
