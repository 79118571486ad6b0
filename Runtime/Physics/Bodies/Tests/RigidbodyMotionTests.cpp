// How scripts move a rigid body: the force-mode table against velocities worked out here, point
// velocities, the unit-rotation rule, pose setters and kinematic moves, and the kinematic switch.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Messages/RootMotionData.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Bodies/Tests/BodyMotionExpectations.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/Tests/PhysicsMessageTest.h"

namespace
{
// One simulation step in seconds. Expected values for forces and accelerations are multiplied by
// it, so the steps and the expectations must use the same constant.
constexpr float kMotionStep = 0.02f;

// Builds on the message fixture and hands out isolated bodies whose velocities can be predicted by
// hand. Instant effects are read straight after the call, and forces and accelerations after one
// Simulate. Tests that loop over cases make a fresh body for each and destroy it before the next.
class RigidbodyMotionTest : public PhysicsMessageTest
{
protected:
    // A sphere of radius 0.5 floating without gravity, far from everything.
    Rigidbody& Floating(float mass, const Vector3f& position = Vector3f(0.0f, 10.0f, 0.0f))
    {
        GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, position);
        Rigidbody& body = *Get<Rigidbody>(ball);
        // Gravity and angular drag are turned off so that only the call under test changes the
        // velocities. Tests that need gravity turn it back on.
        body.SetUseGravity(false);
        body.SetAngularDrag(0.0f);
        body.SetMass(mass);
        return body;
    }
};

TEST_F(RigidbodyMotionTest, ForceModesGiveTheirVelocitiesAtOnceOrAfterOneStep)
{
    // Mass 2, vector (2, 0, 0); velocity changes and accelerations do not depend on the mass.
    struct Case
    {
        int32_t mode;
        // Velocity along X straight after the call, before any step; 0 means the effect waits for
        // the step.
        float atOnce;
        float afterStep;
    };
    // Force: 2 / 2 · 0.02 = 0.02 after the step. Impulse: 2 / 2 = 1 at once. Velocity change: 2 at
    // once. Acceleration: 2 · 0.02 = 0.04 after the step. The other values, 3, 4 and 99, act as
    // mode 0.
    const Case cases[] = {
        {0, 0.0f, 1.0f * kMotionStep},
        {1, 1.0f, 1.0f},
        {2, 2.0f, 2.0f},
        {5, 0.0f, 2.0f * kMotionStep},
        {3, 0.0f, 1.0f * kMotionStep},
        {4, 0.0f, 1.0f * kMotionStep},
        {99, 0.0f, 1.0f * kMotionStep},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Rigidbody& body = Floating(2.0f);
        body.AddForce(Vector3f(2.0f, 0.0f, 0.0f), c.mode);
        EXPECT_NEAR(body.GetVelocity().x, c.atOnce, 1e-6f);
        m_Manager->Simulate(kMotionStep);
        EXPECT_NEAR(body.GetVelocity().x, c.afterStep, 1e-6f);
        // The next ball is made at the same place, so this one has to go first. Clearing the list
        // keeps the fixture from destroying it a second time.
        DestroyGameObject(*body.GetGameObjectPtr());
        m_GameObjects.clear();
    }
}

TEST_F(RigidbodyMotionTest, ForceConversionsUseTheStoredMassNotTheKits)
{
    Rigidbody& body = Floating(2.0f);
    // The kit body weighs 4/3 π 0.125 · 8 after this; the stored mass stays 2.
    body.SetDensity(8.0f);
    const float kitMass = body.GetActor()->GetMass();
    ASSERT_NE(kitMass, 2.0f);
    // Mode 2 becomes an impulse of 1 · 2 using the stored mass. The kit then divides by its own
    // mass of about 4.19, so the velocity is about 0.48 and not the 1 that was asked for.
    body.AddForce(Vector3f(1.0f, 0.0f, 0.0f), 2);
    EXPECT_NEAR(body.GetVelocity().x, 2.0f / kitMass, 1e-5f);
}

TEST_F(RigidbodyMotionTest, TorqueModesReachTheKitUnconverted)
{
    // The sphere's inertia at mass 2: 0.4 · 2 · 0.25 = 0.2 on every axis.
    struct Case
    {
        int32_t mode;
        float atOnce;
        float afterStep;
    };
    // Torque 3 over inertia 0.2 is 15 rad/s², or 0.3 rad/s after one step. The impulse gives 15 at
    // once, the velocity change 3 at once and the acceleration 3 · 0.02 = 0.06. Mode 4 acts as
    // mode 0.
    const Case cases[] = {
        {0, 0.0f, 3.0f / 0.2f * kMotionStep},
        {1, 3.0f / 0.2f, 3.0f / 0.2f},
        {2, 3.0f, 3.0f},
        {5, 0.0f, 3.0f * kMotionStep},
        {4, 0.0f, 3.0f / 0.2f * kMotionStep},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Rigidbody& body = Floating(2.0f);
        // The impulse's 15 rad/s would be capped at the default 7 by the step.
        body.SetMaxAngularVelocity(100.0f);
        body.AddTorque(Vector3f(0.0f, 0.0f, 3.0f), c.mode);
        EXPECT_NEAR(body.GetAngularVelocity().z, c.atOnce, 1e-4f);
        m_Manager->Simulate(kMotionStep);
        EXPECT_NEAR(body.GetAngularVelocity().z, c.afterStep, 1e-4f);
        DestroyGameObject(*body.GetGameObjectPtr());
        m_GameObjects.clear();
    }
}

TEST_F(RigidbodyMotionTest, RelativeForcesTurnWithTheBodyAndAForceOffTheCentreAlsoTurnsIt)
{
    Rigidbody& body = Floating(1.0f);
    const Quaternionf quarterAboutY = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 3.14159265f * 0.5f);
    // The rotation is set first, because the relative calls turn their vector by the body's
    // current rotation.
    body.SetRotation(quarterAboutY);
    body.AddRelativeForce(Vector3f(1.0f, 0.0f, 0.0f), 2);
    // The body's +X is the world's −Z.
    ExpectMotionNear(body.GetVelocity(), Vector3f(0.0f, 0.0f, -1.0f), 1e-5f);
    body.AddRelativeTorque(Vector3f(1.0f, 0.0f, 0.0f), 2);
    ExpectMotionNear(body.GetAngularVelocity(), Vector3f(0.0f, 0.0f, -1.0f), 1e-5f);

    // Placed 5 units away so that the two balls do not touch.
    Rigidbody& other = Floating(1.0f, Vector3f(5.0f, 10.0f, 0.0f));
    // An impulse of 1 along +Y at one unit along +X: a lever of (1, 0, 0), a torque of (0, 0, 1).
    other.AddForceAtPosition(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(6.0f, 10.0f, 0.0f), 1);
    ExpectMotionNear(other.GetVelocity(), Vector3f(0.0f, 1.0f, 0.0f), 1e-5f);
    // The inertia is 0.4 · 1 · 0.25 = 0.1, so the torque impulse of 1 gives 10 rad/s. No step
    // runs, so the default cap of 7 does not cut it.
    ExpectMotionNear(other.GetAngularVelocity(), Vector3f(0.0f, 0.0f, 1.0f / 0.1f), 1e-4f);
}

TEST_F(RigidbodyMotionTest, DroppedForcesLeaveTheBodyAlone)
{
    Rigidbody& body = Floating(1.0f);
    // Zero vectors are dropped while the body is still dynamic; the calls after the switch are
    // dropped because it is kinematic.
    body.AddForce(Vector3f(), 1);
    body.AddTorque(Vector3f(), 1);
    body.SetIsKinematic(true);
    body.AddForce(Vector3f(1.0f, 0.0f, 0.0f), 1);
    body.AddTorque(Vector3f(1.0f, 0.0f, 0.0f), 1);
    body.AddForceAtPosition(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(), 1);
    // Dynamic again before reading, so a force that had been held back instead of dropped would
    // show up here.
    body.SetIsKinematic(false);
    ExpectMotionNear(body.GetVelocity(), Vector3f(), 0.0f);
    ExpectMotionNear(body.GetAngularVelocity(), Vector3f(), 0.0f);
    // Inactive: the GameObject is off.
    body.GetGameObjectPtr()->SetActive(false);
    body.AddForce(Vector3f(1.0f, 0.0f, 0.0f), 1);
    // Activated again before the check: the force given while inactive must not arrive late.
    body.GetGameObjectPtr()->SetActive(true);
    ExpectMotionNear(body.GetVelocity(), Vector3f(), 0.0f);
}

TEST_F(RigidbodyMotionTest, KitSettingsPassThroughAndSolverCountsAreClampedApart)
{
    Rigidbody& body = Floating(1.0f);
    // The two calls show both ends of the clamp: 1000 becomes 255 and -4 becomes 1.
    body.SetSolverIterations(1000);
    body.SetSolverVelocityIterations(-4);
    EXPECT_EQ(body.GetSolverIterations(), 255);
    EXPECT_EQ(body.GetSolverVelocityIterations(), 1);
    // Changing the velocity count must leave the other count at 255.
    body.SetSolverVelocityIterations(9);
    EXPECT_EQ(body.GetSolverIterations(), 255);
    EXPECT_EQ(body.GetSolverVelocityIterations(), 9);
    body.SetSleepThreshold(0.25f);
    EXPECT_EQ(body.GetSleepThreshold(), 0.25f);
    body.SetMaxAngularVelocity(12.0f);
    EXPECT_EQ(body.GetMaxAngularVelocity(), 12.0f);
    body.SetMaxDepenetrationVelocity(3.0f);
    EXPECT_EQ(body.GetMaxDepenetrationVelocity(), 3.0f);
    // These two setters have no effect, and the getters keep returning 0 and false.
    body.SetSleepVelocity(5.0f);
    body.SetUseConeFriction(true);
    EXPECT_EQ(body.GetSleepVelocity(), 0.0f);
    EXPECT_FALSE(body.GetUseConeFriction());
}

TEST_F(RigidbodyMotionTest, TurningGravityBackOnWakesTheBody)
{
    Rigidbody& body = Floating(1.0f);
    body.Sleep();
    // Gravity is already off here, so this call changes nothing and the body sleeps on.
    body.SetUseGravity(false);
    EXPECT_TRUE(body.IsSleeping());
    // A sleeping body would stay hanging in the air, so turning gravity on has to wake it.
    body.SetUseGravity(true);
    EXPECT_FALSE(body.IsSleeping());
}

TEST_F(RigidbodyMotionTest, TheRelativePointVelocityAddsTheOffsetUnturned)
{
    Rigidbody& body = Floating(1.0f);
    body.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 3.14159265f * 0.5f));
    body.SetAngularVelocity(Vector3f(0.0f, 1.0f, 0.0f));
    body.SetVelocity(Vector3f(0.0f, 2.0f, 0.0f));
    // ω × (1, 0, 0) = (0, 0, −1); the turned offset would give (−1, 0, 0).
    ExpectMotionNear(body.GetRelativePointVelocity(Vector3f(1.0f, 0.0f, 0.0f)), Vector3f(0.0f, 2.0f, -1.0f), 1e-5f);
    // This one takes a world point. Its offset from the centre is (0, 0, 1), and ω × (0, 0, 1) =
    // (1, 0, 0) is added to the velocity (0, 2, 0).
    ExpectMotionNear(body.GetPointVelocity(Vector3f(0.0f, 10.0f, 1.0f)), Vector3f(1.0f, 2.0f, 0.0f), 1e-5f);
}

TEST_F(RigidbodyMotionTest, RotationsMustBeUnitLengthWithinOneHundredth)
{
    struct Case
    {
        Quaternionf rotation;
        bool accepted;
    };
    // The limit applies to the length and not to its square: 1.005 is off by 0.005, but its square
    // is off by 0.010025 and would fail a limit of 0.01.
    const Case cases[] = {
        {Quaternionf(0.0f, 0.0f, 0.0f, 1.005f), true},
        {Quaternionf(0.0f, 0.0f, 0.0f, 0.995f), true},
        {Quaternionf(0.0f, 0.0f, 0.0f, 0.98f), false},
        {Quaternionf(0.0f, 0.0f, 0.0f, 1.02f), false},
        {Quaternionf(NAN, 0.0f, 0.0f, 1.0f), false},
        {Quaternionf(0.0f, INFINITY, 0.0f, 1.0f), false},
    };
    Rigidbody& body = Floating(1.0f);
    for (const bool move : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.rotation.w);
            // Starts each case at one radian about X, where w = cos(0.5), about 0.878. A refused
            // rotation must leave that value in place.
            body.SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 1.0f));
            // Created after the starting rotation is set, so only messages from the call under
            // test are counted.
            LogCapture capture;
            if (move)
                body.MoveRotation(c.rotation);
            else
                body.SetRotation(c.rotation);
            EXPECT_EQ(capture.CountContaining("Rotation quaternions must be unit length."), c.accepted ? 0u : 1u);
            // An accepted 1.005 or 0.995 reads back as 1, so the rotation ends up at unit length.
            // On this dynamic body MoveRotation takes effect without a step, as SetRotation does.
            EXPECT_NEAR(body.GetRotation().w, c.accepted ? 1.0f : std::cos(0.5f), 1e-5f);
        }
}

TEST_F(RigidbodyMotionTest, OnAKinematicBodySetPositionSetsTargetAndPoseAndMovePositionOnlyTheTarget)
{
    Rigidbody& body = Floating(1.0f);
    body.SetIsKinematic(true);
    // A scene of kinematic bodies alone has nothing to step.
    Floating(1.0f, Vector3f(50.0f, 0.0f, 0.0f));
    KitTransform target;
    // On a kinematic body this writes both the pose and the target. A target left at an older
    // place would pull the body away again in the next step.
    body.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(body.GetActor()->GetGlobalPose().p.x, 1.0f);
    ASSERT_TRUE(body.GetActor()->GetKinematicTarget(target));
    EXPECT_EQ(target.p.z, 3.0f);
    m_Manager->Simulate(kMotionStep);

    // Only the target moves to x = 4; the pose stays at 1 until the step carries the body there.
    body.MovePosition(Vector3f(4.0f, 2.0f, 3.0f));
    EXPECT_EQ(body.GetActor()->GetGlobalPose().p.x, 1.0f);
    ASSERT_TRUE(body.GetActor()->GetKinematicTarget(target));
    EXPECT_EQ(target.p.x, 4.0f);
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 0.5f);
    body.MoveRotation(turn);
    ASSERT_TRUE(body.GetActor()->GetKinematicTarget(target));
    // The rotation joins the pending target instead of replacing it.
    EXPECT_EQ(target.p.x, 4.0f);
    EXPECT_NEAR(target.q.z, turn.z, 1e-6f);
    // The step brings the body to the combined target, and the Transform receives the new
    // position.
    m_Manager->Simulate(kMotionStep);
    EXPECT_NEAR(body.GetGameObjectPtr()->GetTransform()->GetPosition().x, 4.0f, 1e-5f);
    EXPECT_NEAR(body.GetRotation().z, turn.z, 1e-5f);
}

TEST_F(RigidbodyMotionTest, SetPositionSkipsTheNextDrawingBetweenStepsAndMovePositionDoesNot)
{
    for (const bool set : {true, false})
    {
        SCOPED_TRACE(set);
        Rigidbody& body = Floating(1.0f);
        body.SetInterpolation(1);
        // Two steps give the interpolation a previous and a current pose to draw between.
        m_Manager->Simulate(kMotionStep);
        m_Manager->Simulate(kMotionStep);
        Transform& transform = *body.GetGameObjectPtr()->GetTransform();
        const float drawn = transform.GetPosition().x;
        if (set)
            body.SetPosition(Vector3f(2.0f, 10.0f, 0.0f));
        else
            body.MovePosition(Vector3f(2.0f, 10.0f, 0.0f));
        // Draws halfway between steps. After MovePosition that is (0 + 2) / 2 = 1. After
        // SetPosition this drawing is skipped, so the Transform stays where it was and no slide
        // towards the new place is shown.
        body.DrawBetweenSteps(0.5f, 0.0f);
        EXPECT_NEAR(transform.GetPosition().x, set ? drawn : 1.0f, 1e-5f);
        DestroyGameObject(*body.GetGameObjectPtr());
        m_GameObjects.clear();
    }
}

TEST_F(RigidbodyMotionTest, TheKinematicSwitchRebuildsTheShapesAndWakesABodyThatBecomesDynamic)
{
    Rigidbody& body = Floating(1.0f);
    body.SetIsKinematic(true);
    const KitShape* kinematicShape = Get<SphereCollider>(*body.GetGameObjectPtr())->GetShape();
    ASSERT_NE(kinematicShape, nullptr);
    EXPECT_NE(body.GetActor()->GetFlags() & kKitBodyKinematic, 0u);
    // The shape has to be attached to the body's current actor, also after a rebuild.
    EXPECT_EQ(kinematicShape->GetActor(), body.GetActor());
    body.SetIsKinematic(false);
    EXPECT_TRUE(!body.GetIsKinematic());
    EXPECT_EQ(body.GetActor()->GetFlags() & kKitBodyKinematic, 0u);
    EXPECT_FALSE(body.IsSleeping());
    // The shape is fetched again because the switch rebuilds it, so the earlier pointer must not
    // be used any more.
    EXPECT_EQ(Get<SphereCollider>(*body.GetGameObjectPtr())->GetShape()->GetActor(), body.GetActor());
    // The mass update after the switch gives the dynamic body its shape's tensor back.
    EXPECT_NEAR(body.GetInertiaTensor().x, 0.1f, 1e-6f);
}
TEST_F(RigidbodyMotionTest, ExplosionsPushFromTheirCentreWithTheirFalloff)
{
    // A unit-mass ball at (0, 10, 0); impulses of 10, so the velocity is the push.
    struct Case
    {
        const char* name;
        Vector3f centre;
        float radius;
        // Distance by which the explosion's centre is lowered before the push direction is worked
        // out.
        float upwards;
        Vector3f velocity;
    };
    // The falloff uses the distance to the bounds, not to the centre. From x = 10 the nearest
    // point is x = 0.5, so 1 - 9.5 / 19 = 0.5 and the push is 5. Inside the bounds the distance is
    // 0 and the force is full. In the last case 10.6 is lowered to 9.6, below the ball's centre,
    // so the push points up instead of down.
    const Case cases[] = {
        {"inside the bounds: along centre to centre of mass", Vector3f(0.2f, 10.0f, 0.0f), 5.0f, 0.0f, Vector3f(-10, 0, 0)},
        {"at the centre of mass: straight up", Vector3f(0.0f, 10.0f, 0.0f), 5.0f, 0.0f, Vector3f(0, 10, 0)},
        {"radius 0: the full force far away", Vector3f(10.0f, 10.0f, 0.0f), 0.0f, 0.0f, Vector3f(-10, 0, 0)},
        {"halfway to the radius: half", Vector3f(10.0f, 10.0f, 0.0f), 19.0f, 0.0f, Vector3f(-5, 0, 0)},
        {"beyond the radius: nothing", Vector3f(30.0f, 10.0f, 0.0f), 19.0f, 0.0f, Vector3f()},
        {"lowered: from below", Vector3f(0.0f, 10.6f, 0.0f), 0.0f, 1.0f, Vector3f(0, 10, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rigidbody& body = Floating(1.0f);
        // Mode 1 is an impulse, so the velocity can be read at once and no step is needed.
        body.AddExplosionForce(10.0f, c.centre, c.radius, c.upwards, 1);
        ExpectMotionNear(body.GetVelocity(), c.velocity, 1e-4f);
        DestroyGameObject(*body.GetGameObjectPtr());
        m_GameObjects.clear();
    }
}

TEST_F(RigidbodyMotionTest, ExplosionVelocityChangesAndAccelerationsScaleWithTheMass)
{
    for (const int32_t mode : {2, 5})
    {
        Rigidbody& light = Floating(1.0f, Vector3f(0.0f, 10.0f, 0.0f));
        Rigidbody& heavy = Floating(2.0f, Vector3f(20.0f, 10.0f, 0.0f));
        // Each centre lies 5 units to the left of its body, and radius 0 turns the falloff off, so
        // both are pushed along +X at full strength.
        light.AddExplosionForce(10.0f, Vector3f(-5.0f, 10.0f, 0.0f), 0.0f, 0.0f, mode);
        heavy.AddExplosionForce(10.0f, Vector3f(15.0f, 10.0f, 0.0f), 0.0f, 0.0f, mode);
        // Only the acceleration needs a step; the velocity change is already in place.
        if (mode == 5)
            m_Manager->Simulate(kMotionStep);
        // Twice the impulse (or force) on twice the mass: the same change of velocity.
        const float expected = mode == 2 ? 10.0f : 10.0f * kMotionStep;
        EXPECT_NEAR(light.GetVelocity().x, expected, 1e-4f);
        EXPECT_NEAR(heavy.GetVelocity().x, expected, 1e-4f);
        // Each pass makes two bodies, so the whole list is destroyed before it is cleared.
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        m_GameObjects.clear();
    }
}

TEST_F(RigidbodyMotionTest, TheClosestBoundsPointAndTheWorldCentreOfMass)
{
    Rigidbody& body = Floating(1.0f, Vector3f(1.0f, 10.0f, 0.0f));
    body.SetCenterOfMass(Vector3f(0.0f, 0.25f, 0.0f));
    // The local offset of 0.25 is added to the body's position: 10 + 0.25.
    ExpectMotionNear(body.GetWorldCenterOfMass(), Vector3f(1.0f, 10.25f, 0.0f), 1e-5f);
    Vector3f closest;
    float squared = 0.0f;
    // The ball spans x from 0.5 to 1.5, so the nearest point to x = 5 is 1.5 and the squared
    // distance is 3.5² = 12.25.
    body.ClosestPointOnBounds(Vector3f(5.0f, 10.0f, 0.0f), closest, squared);
    EXPECT_NEAR(closest.x, 1.5f, 1e-3f);
    EXPECT_NEAR(squared, 3.5f * 3.5f, 1e-2f);
    // A point inside the bounds has a squared distance of exactly 0.
    body.ClosestPointOnBounds(Vector3f(1.1f, 10.0f, 0.0f), closest, squared);
    EXPECT_EQ(squared, 0.0f);
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.3f);
    body.SetInertiaTensorRotation(turn);
    EXPECT_NEAR(body.GetInertiaTensorRotation().y, turn.y, 1e-6f);
}
// Adds the animator's move message to the motion fixture. Each test fills a RootMotionData, sends
// it to the body as a message, then checks the body's velocity or pose.
class RigidbodyRootMotionTest : public RigidbodyMotionTest
{
protected:
    // The message carries a pointer to the caller's motion, so the handled flag that the body sets
    // is visible to the test, and the same motion can be sent again.
    static void Send(Rigidbody& body, RootMotionData& motion)
    {
        MessageData data = MessageData::Make(g_OnAnimatorMoveBuiltinMessage.m_ParameterType, &motion);
        body.SendMessage(g_OnAnimatorMoveBuiltinMessage, data);
    }
    // Turns a displacement per frame into a velocity. Without a time manager the factor is 1, so
    // the expected values must go through this helper and not assume a frame rate.
    static float InverseDelta()
    {
        const TimeManager* time = GetTimeManager();
        return time != nullptr ? time->GetInverseDeltaTime() : 1.0f;
    }
};

TEST_F(RigidbodyRootMotionTest, TheGravityWeightMixesTheFallWithTheAnimation)
{
    for (const float weight : {1.0f, 0.0f, 0.5f})
    {
        SCOPED_TRACE(weight);
        Rigidbody& body = Floating(1.0f);
        body.SetUseGravity(true);
        body.SetVelocity(Vector3f(0.0f, -2.0f, 0.0f));
        RootMotionData motion;
        motion.deltaPosition = Vector3f(0.02f, 0.1f, 0.0f);
        motion.gravityWeight = weight;
        Send(body, motion);
        EXPECT_TRUE(motion.handled);
        const float animated = 0.1f * InverseDelta();
        // Weight 1 keeps the fall of -2, weight 0 takes the animation's velocity, and 0.5 averages
        // them. With an inverse delta of 50, for instance, the animated part is 5 and the average
        // is 1.5.
        const float vertical = weight * -2.0f + (1.0f - weight) * animated;
        ExpectMotionNear(body.GetVelocity(), Vector3f(0.02f * InverseDelta(), vertical, 0.0f), 1e-4f);
        m_Manager->Simulate(kMotionStep);
        // Gravity acts on the share the body keeps; the force offsets the rest (mass 1).
        EXPECT_NEAR(body.GetVelocity().y, vertical - weight * 9.81f * kMotionStep, 1e-4f);
        // A move once applied is not applied again.
        body.SetVelocity(Vector3f());
        // The motion is already marked as handled, so the second send must leave the cleared
        // velocity at zero.
        Send(body, motion);
        EXPECT_EQ(body.GetVelocity().x, 0.0f);
        DestroyGameObject(*body.GetGameObjectPtr());
        m_GameObjects.clear();
    }
}

TEST_F(RigidbodyRootMotionTest, AKinematicBodyIsPutWhereTheAnimationMovesIt)
{
    Rigidbody& body = Floating(1.0f);
    body.SetIsKinematic(true);
    RootMotionData motion;
    motion.deltaPosition = Vector3f(1.0f, 0.0f, 0.0f);
    motion.targetRotation = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f);
    Send(body, motion);
    // No step has run, so the pose itself was written, and the target below was set along with it.
    // This matches SetPosition on a kinematic body.
    EXPECT_NEAR(body.GetPosition().x, 1.0f, 1e-6f);
    EXPECT_NEAR(body.GetRotation().y, motion.targetRotation.y, 1e-6f);
    KitTransform target;
    ASSERT_TRUE(body.GetActor()->GetKinematicTarget(target));
    EXPECT_NEAR(target.p.x, 1.0f, 1e-6f);
    // A rotation that is not unit length is refused as SetRotation refuses it.
    RootMotionData bad;
    // Length 0.5 is far outside the accepted hundredth, so exactly one message is logged.
    bad.targetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.5f);
    LogCapture capture;
    Send(body, bad);
    EXPECT_EQ(capture.CountContaining("Rotation quaternions must be unit length."), 1u);
}
} // namespace
