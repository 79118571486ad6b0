// Rigidbody2D motion as scripts and the animator drive it: the pose and velocity setters against
// pending one-step moves, the refusals on static bodies, force and impulse modes, world and body
// conversions with point velocities, and root motion on kinematic and dynamic bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Messages/RootMotionData.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
constexpr float kMotionPi = 3.14159265f;
const float kMotionNaN = std::numeric_limits<float>::quiet_NaN();

class Rigidbody2DMotionTest : public testing::Test
{
protected:
    // Without gravity, velocities change only by what a test does itself.
    void SetUp() override { scope->Settings().SetGravity(Vector2f(0.0f, 0.0f)); }
    void TearDown() override
    {
        // The scope has to go first; the byte count then shows whether the test left any physics
        // memory behind.
        scope.reset();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), m_Physics2DBytes);
    }

    /// A body with a unit box at `position` (so it has a real inertia), of `type`.
    Rigidbody2D* AddBody(const Vector3f& position, int32_t type = Rigidbody2D::kDynamic)
    {
        GameObject* node = scope->MakeNode("body");
        node->GetTransform()->SetPosition(position);
        auto* rigidbody = scope->Add<Rigidbody2D>(*node);
        scope->Add<BoxCollider2D>(*node);
        rigidbody->SetBodyType(type, false);
        return rigidbody;
    }

    static void ExpectNear(const Vector2f& actual, const Vector2f& expected, float tolerance)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
    }

    // Takes the path the animator's message takes, so the component's handler for it is tested
    // too. The message carries a pointer to `motion`, which lets the caller read `handled`
    // afterwards.
    static void SendRootMotion(Rigidbody2D& rigidbody, RootMotionData& motion)
    {
        MessageData data = MessageData::Make(g_OnAnimatorMoveBuiltinMessage.m_ParameterType, &motion);
        rigidbody.SendMessage(g_OnAnimatorMoveBuiltinMessage, data);
    }

    // Must stay declared before `scope`: members are initialised in order of declaration, and the
    // baseline has to be read before the scope allocates anything.
    size_t m_Physics2DBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>();
};

TEST_F(Rigidbody2DMotionTest, SetVelocityDuringAPendingMoveChangesOnlyTheVelocityRestoredAfterTheStep)
{
    Rigidbody2D* rigidbody = AddBody(Vector3f(0.0f, 0.0f, 0.0f));
    rigidbody->MovePosition(Vector2f(1.0f, 0.0f));
    // Read from the solver body, because GetVelocity hides the driving velocity while the move is
    // pending.
    const float driving = rigidbody->GetBody()->m_LinearVelocity.x;
    EXPECT_NEAR(driving, 1.0f / scope->FixedStep(), 1e-3f);

    rigidbody->SetVelocity(Vector2f(0.0f, 3.0f));
    ExpectNear(rigidbody->GetVelocity(), Vector2f(0.0f, 3.0f), 0.0f);
    // The new velocity went into the record; the body still heads for its target at the old speed.
    EXPECT_EQ(rigidbody->GetBody()->m_LinearVelocity.x, driving);

    ASSERT_TRUE(scope->Step());
    // The body arrives at x = 1 with y still 0, so the upward 3 had no part in this step. It shows
    // up only in the velocity afterwards.
    ExpectNear(rigidbody->GetPosition(), Vector2f(1.0f, 0.0f), 1e-4f);
    ExpectNear(rigidbody->GetVelocity(), Vector2f(0.0f, 3.0f), 1e-5f);
}

TEST_F(Rigidbody2DMotionTest, SetAngularVelocityDuringAPendingTurnTakesEffectAfterTheStep)
{
    Rigidbody2D* rigidbody = AddBody(Vector3f(0.0f, 0.0f, 0.0f));
    rigidbody->MoveRotation(10.0f);
    rigidbody->SetAngularVelocity(90.0f);
    // The getter already answers with the new value, although the body is still turning at the
    // speed that reaches 10 degrees.
    EXPECT_NEAR(rigidbody->GetAngularVelocity(), 90.0f, 1e-4f);

    ASSERT_TRUE(scope->Step());
    EXPECT_NEAR(rigidbody->GetRotation(), 10.0f, 1e-3f);
    // The step has ended the turn, and the body now holds the saved 90 degrees per second, which
    // is pi / 2 radians.
    EXPECT_NEAR(rigidbody->GetBody()->m_AngularVelocity, kMotionPi / 2.0f, 1e-5f);
    ASSERT_TRUE(scope->Step());
    // Only this second step turns at the restored speed: with a step of 0.02 s it would add 1.8
    // degrees.
    EXPECT_NEAR(rigidbody->GetRotation(), 10.0f + 90.0f * scope->FixedStep(), 1e-2f);
}

TEST_F(Rigidbody2DMotionTest, SetPositionEndsAPendingMoveAndGivesTheVelocityAndDragBack)
{
    Rigidbody2D* rigidbody = AddBody(Vector3f(0.0f, 0.0f, 0.0f));
    // A drag other than zero, so that the restored value can be told from the zero damping used
    // during a move.
    rigidbody->SetLinearDrag(0.5f);
    rigidbody->SetVelocity(Vector2f(2.0f, 0.0f));
    rigidbody->MovePosition(Vector2f(0.0f, 5.0f));
    EXPECT_EQ(rigidbody->GetBody()->m_LinearDamping, 0.0f);

    rigidbody->SetPosition(Vector2f(3.0f, 4.0f));
    EXPECT_FALSE(rigidbody->GetPoseRecord().movePositionPending);
    EXPECT_EQ(rigidbody->GetBody()->m_LinearDamping, 0.5f);
    // Taken from the body itself to prove that the velocity was really written back and not just
    // reported from the record.
    ExpectNear(Vector2f(rigidbody->GetBody()->m_LinearVelocity.x, rigidbody->GetBody()->m_LinearVelocity.y),
        Vector2f(2.0f, 0.0f), 0.0f);
    // No step has run, so the place must be exact: SetPosition puts the body there directly.
    ExpectNear(Vector2f(rigidbody->GetBody()->m_Pose.position.x, rigidbody->GetBody()->m_Pose.position.y),
        Vector2f(3.0f, 4.0f), 0.0f);

    // Out-of-range coordinates are kept in range; a NaN places nothing.
    rigidbody->SetPosition(Vector2f(2e6f, -2e6f));
    // Both coordinates go past the limit, one on each side, and stop at it.
    ExpectNear(rigidbody->GetPosition(), Vector2f(1e6f, -1e6f), 0.0f);
    rigidbody->SetPosition(Vector2f(kMotionNaN, 0.0f));
    rigidbody->SetRotation(kMotionNaN);
    ExpectNear(rigidbody->GetPosition(), Vector2f(1e6f, -1e6f), 0.0f);
    // The refused NaN leaves the angle at its starting value.
    EXPECT_EQ(rigidbody->GetRotation(), 0.0f);
}

TEST_F(Rigidbody2DMotionTest, StaticBodiesRefuseMovesAndVelocitiesWithAWarningAndReadZero)
{
    Rigidbody2D* rigidbody = AddBody(Vector3f(1.0f, 2.0f, 0.0f), Rigidbody2D::kStatic);
    struct Case
    {
        const char* message;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*call)(Rigidbody2D&);
    };
    const Case cases[] = {
        {"Cannot use 'MovePosition' on a static body.", [](Rigidbody2D& r) { r.MovePosition(Vector2f(5.0f, 5.0f)); }},
        {"Cannot use 'MoveRotation' on a static body.", [](Rigidbody2D& r) { r.MoveRotation(45.0f); }},
        {"Cannot use 'velocity' on a static body.", [](Rigidbody2D& r) { r.SetVelocity(Vector2f(1.0f, 0.0f)); }},
        {"Cannot use 'angularVelocity' on a static body.", [](Rigidbody2D& r) { r.SetAngularVelocity(30.0f); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // A fresh capture for each case, so exactly one entry is expected every time.
        LogCapture log;
        c.call(*rigidbody);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.message);
        EXPECT_EQ(log.Entries()[0].mode, kLogModeWarning);
        EXPECT_EQ(log.Entries()[0].instanceID, rigidbody->GetInstanceID());
    }
    // The refusal comes before the pose record is touched, so no move is left pending.
    EXPECT_FALSE(rigidbody->GetPoseRecord().movePositionPending);
    EXPECT_FALSE(rigidbody->GetPoseRecord().moveRotationPending);
    ExpectNear(rigidbody->GetVelocity(), Vector2f(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(rigidbody->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(rigidbody->GetInertia(), 0.0f);
    ExpectNear(rigidbody->GetPointVelocity(Vector2f(3.0f, 3.0f)), Vector2f(0.0f, 0.0f), 0.0f);
    // Position is the exception to reading zero: a static body still reports where it stands, and
    // the refused MovePosition has not shifted it.
    ExpectNear(rigidbody->GetPosition(), Vector2f(1.0f, 2.0f), 0.0f);
}

TEST_F(Rigidbody2DMotionTest, ForceModesAccumulateOrChangeTheVelocityAtOnce)
{
    Rigidbody2D* rigidbody = AddBody(Vector3f(0.0f, 0.0f, 0.0f));
    // Mass 2 gives an inverse mass of 0.5, so the impulse (4, -2) below must change the velocity
    // by (2, -1).
    rigidbody->SetMass(2.0f);
    solver2d::b2Body* body = rigidbody->GetBody();
    // Asleep beforehand, so that the next check shows the impulse waking it.
    body->PutToSleep();

    rigidbody->AddForce(Vector2f(4.0f, -2.0f), Rigidbody2D::kImpulse);
    EXPECT_TRUE(body->IsAwake());
    ExpectNear(rigidbody->GetVelocity(), Vector2f(2.0f, -1.0f), 1e-6f);

    // A force only accumulates. No step runs in this test, so the sums keep growing and the
    // velocity stays as the impulse left it.
    rigidbody->AddForce(Vector2f(1.0f, 1.0f), Rigidbody2D::kForce);
    EXPECT_EQ(body->m_Force.x, 1.0f);
    EXPECT_EQ(body->m_Force.y, 1.0f);
    ExpectNear(rigidbody->GetVelocity(), Vector2f(2.0f, -1.0f), 1e-6f);

    // A relative force turns with the body; one at a point off the centre adds a moment.
    rigidbody->SetRotation(90.0f);
    // At 90 degrees the body's (1, 0) points along the world's y, so the sum goes from (1, 1) to
    // (1, 2).
    rigidbody->AddRelativeForce(Vector2f(1.0f, 0.0f), Rigidbody2D::kForce);
    EXPECT_NEAR(body->m_Force.x, 1.0f, 1e-6f);
    EXPECT_NEAR(body->m_Force.y, 2.0f, 1e-6f);
    // The centre of mass is at the origin, so the moment is 2 * 3 = 6.
    rigidbody->AddForceAtPosition(Vector2f(0.0f, 3.0f), Vector2f(2.0f, 0.0f), Rigidbody2D::kForce);
    EXPECT_NEAR(body->m_Torque, 6.0f, 1e-5f);
    // Only the change in spin matters below, whatever the body had before.
    const float spin = body->m_AngularVelocity;
    rigidbody->AddForceAtPosition(Vector2f(0.0f, 3.0f), Vector2f(2.0f, 0.0f), Rigidbody2D::kImpulse);
    EXPECT_NEAR(body->m_AngularVelocity - spin, body->m_InvInertia * 6.0f, 1e-5f);

    // Forces that are not finite would poison the pose: dropped.
    rigidbody->AddForce(Vector2f(kMotionNaN, 0.0f), Rigidbody2D::kImpulse);
    // Kept out of the sum: an infinite torque, once added, could not be taken away again by later
    // ones.
    rigidbody->AddTorque(std::numeric_limits<float>::infinity(), Rigidbody2D::kForce);
    EXPECT_TRUE(std::isfinite(body->m_LinearVelocity.x));
    EXPECT_NEAR(body->m_Torque, 6.0f, 1e-5f);
}

TEST_F(Rigidbody2DMotionTest, TorqueOnAFrozenRotationAndForcesOnKinematicBodiesDoNothing)
{
    Rigidbody2D* frozen = AddBody(Vector3f(0.0f, 0.0f, 0.0f));
    frozen->SetFreezeRotation(true);
    // An impulse would change the spin at once, so a zero right after it shows that the frozen
    // rotation let nothing through.
    frozen->AddTorque(5.0f, Rigidbody2D::kImpulse);
    EXPECT_EQ(frozen->GetBody()->m_AngularVelocity, 0.0f);
    // The step confirms that no turn was stored up for later either.
    ASSERT_TRUE(scope->Step());
    EXPECT_EQ(frozen->GetRotation(), 0.0f);

    // Placed 5 units away, so that the two boxes do not touch.
    Rigidbody2D* kinematic = AddBody(Vector3f(5.0f, 0.0f, 0.0f), Rigidbody2D::kKinematic);
    kinematic->AddForce(Vector2f(1.0f, 0.0f), Rigidbody2D::kImpulse);
    kinematic->AddTorque(1.0f, Rigidbody2D::kForce);
    ExpectNear(kinematic->GetVelocity(), Vector2f(0.0f, 0.0f), 0.0f);
    // An accepted kForce torque would still be waiting here, as no step has run since.
    EXPECT_EQ(kinematic->GetBody()->m_Torque, 0.0f);
}

TEST_F(Rigidbody2DMotionTest, ConversionsAndPointVelocitiesFollowThePoseAndTheCentreOfMass)
{
    Rigidbody2D* rigidbody = AddBody(Vector3f(1.0f, 2.0f, 0.0f));
    rigidbody->SetRotation(90.0f);
    // Moving the centre away from the origin lets the checks tell a spin about the centre from one
    // about the origin.
    rigidbody->SetCenterOfMass(Vector2f(0.5f, 0.0f));
    ExpectNear(rigidbody->GetCenterOfMass(), Vector2f(0.5f, 0.0f), 1e-6f);
    // The local (0.5, 0) turned by 90 degrees is (0, 0.5); added to the position (1, 2) it gives
    // (1, 2.5).
    ExpectNear(rigidbody->GetWorldCenterOfMass(), Vector2f(1.0f, 2.5f), 1e-5f);

    // This point and the next line's are each other's inverse; the two vector checks that follow
    // give the same kind of pair without the body's position.
    ExpectNear(rigidbody->GetRelativePoint(Vector2f(1.0f, 0.0f)), Vector2f(1.0f, 3.0f), 1e-5f);
    ExpectNear(rigidbody->GetPoint(Vector2f(1.0f, 3.0f)), Vector2f(1.0f, 0.0f), 1e-5f);
    ExpectNear(rigidbody->GetRelativeVector(Vector2f(0.0f, 1.0f)), Vector2f(-1.0f, 0.0f), 1e-5f);
    ExpectNear(rigidbody->GetVector(Vector2f(-1.0f, 0.0f)), Vector2f(0.0f, 1.0f), 1e-5f);

    rigidbody->SetVelocity(Vector2f(3.0f, -1.0f));
    // In degrees per second, this is 1 radian per second, which makes the spin's share equal to
    // the length of the arm.
    rigidbody->SetAngularVelocity(57.29578f);
    const Vector2f centre = rigidbody->GetWorldCenterOfMass();
    // At the centre the arm is zero, so only the linear velocity is left.
    ExpectNear(rigidbody->GetPointVelocity(centre), Vector2f(3.0f, -1.0f), 1e-5f);
    // One unit above the centre, turning at 1 rad/s: -1 in x.
    ExpectNear(rigidbody->GetPointVelocity(Vector2f(centre.x, centre.y + 1.0f)), Vector2f(2.0f, -1.0f), 1e-4f);
    // The body's local (1, 0) is world (1, 3), half a unit above the centre.
    ExpectNear(rigidbody->GetRelativePointVelocity(Vector2f(1.0f, 0.0f)), Vector2f(2.5f, -1.0f), 1e-4f);

    // Anything below the lower bound is raised to it.
    rigidbody->SetInertia(-1.0f);
    EXPECT_EQ(rigidbody->GetInertia(), 0.0001f);
    // A NaN is refused, so the earlier value stays.
    rigidbody->SetInertia(kMotionNaN);
    EXPECT_EQ(rigidbody->GetInertia(), 0.0001f);
}

TEST_F(Rigidbody2DMotionTest, WithoutASolverBodyEverythingReadsZeroAndIsAwake)
{
    // An inactive node gives the component no solver body; the assertion below makes sure of that
    // before the rest is tested.
    GameObject* node = scope->MakeInactiveNode("inactive");
    node->GetTransform()->SetPosition(Vector3f(4.0f, 5.0f, 0.0f));
    auto* rigidbody = scope->Add<Rigidbody2D>(*node);
    ASSERT_EQ(rigidbody->GetBody(), nullptr);
    rigidbody->SetVelocity(Vector2f(1.0f, 1.0f));
    rigidbody->AddForce(Vector2f(1.0f, 1.0f), Rigidbody2D::kImpulse);
    // Without a body the request has nothing to act on, and the component still reads as awake.
    rigidbody->SetSleeping(true);
    ExpectNear(rigidbody->GetVelocity(), Vector2f(0.0f, 0.0f), 0.0f);
    ExpectNear(rigidbody->GetPoint(Vector2f(1.0f, 1.0f)), Vector2f(0.0f, 0.0f), 0.0f);
    // Position does not read zero: it falls back on the Transform.
    ExpectNear(rigidbody->GetPosition(), Vector2f(4.0f, 5.0f), 0.0f);
    EXPECT_FALSE(rigidbody->IsSleeping());
    EXPECT_TRUE(rigidbody->IsAwake());
}

TEST_F(Rigidbody2DMotionTest, SleepAndWakeUp)
{
    Rigidbody2D* rigidbody = AddBody(Vector3f(0.0f, 0.0f, 0.0f));
    // A velocity other than zero, so that the zero read below shows that sleep cleared it.
    rigidbody->SetVelocity(Vector2f(1.0f, 0.0f));
    rigidbody->SetSleeping(true);
    EXPECT_TRUE(rigidbody->IsSleeping());
    ExpectNear(rigidbody->GetVelocity(), Vector2f(0.0f, 0.0f), 0.0f);
    rigidbody->SetSleeping(false);
    EXPECT_TRUE(rigidbody->IsAwake());
}

TEST_F(Rigidbody2DMotionTest, RootMotionTeleportsAKinematicBody)
{
    Rigidbody2D* rigidbody = AddBody(Vector3f(1.0f, 1.0f, 0.0f), Rigidbody2D::kKinematic);
    RootMotionData motion;
    // The change takes (1, 1) to (1.5, 0.75). The z part is there to show that it is ignored.
    motion.deltaPosition = Vector3f(0.5f, -0.25f, 3.0f);
    // A quarter turn about z, given as the rotation to reach.
    motion.targetRotation = AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), kMotionPi / 2.0f);
    SendRootMotion(*rigidbody, motion);
    EXPECT_TRUE(motion.handled);
    ExpectNear(rigidbody->GetPosition(), Vector2f(1.5f, 0.75f), 1e-6f);
    EXPECT_NEAR(rigidbody->GetRotation(), 90.0f, 1e-3f);

    // A record another component handled already is left alone.
    RootMotionData handled = motion;
    // The copy already has `handled` set. Applied again, the same change would have moved the body
    // to (2, 0.5).
    SendRootMotion(*rigidbody, handled);
    ExpectNear(rigidbody->GetPosition(), Vector2f(1.5f, 0.75f), 1e-6f);
}

TEST_F(Rigidbody2DMotionTest, RootMotionDrivesADynamicBodyAndCancelsTheGravityTheAnimationDoesNotWant)
{
    // Replaces the zero gravity from SetUp, since the cancelled share can be seen only when
    // gravity acts.
    scope->Settings().SetGravity(Vector2f(0.0f, -9.81f));
    Rigidbody2D* rigidbody = AddBody(Vector3f(0.0f, 0.0f, 0.0f));
    rigidbody->SetMass(3.0f);
    rigidbody->SetVelocity(Vector2f(0.0f, -2.0f));
    const float inverseStep = GetTimeManager()->GetInverseDeltaTime();
    // With a zero inverse step the expected speeds would all be zero and the checks would show
    // little.
    ASSERT_GT(inverseStep, 0.0f);

    struct Case
    {
        float weight;
        float expectedVelocityY;
        float expectedForceY;
    };
    // Weight 0: the animation alone moves the body vertically and gravity is cancelled whole;
    // weight 1: the current vertical velocity stays and gravity acts.
    const Case cases[] = {
        {0.0f, 0.1f * inverseStep, 9.81f * 3.0f},
        {1.0f, -2.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "gravity weight " << c.weight);
        // Forces accumulate and each round sets a new velocity, so both are put back before the
        // next weight is tried.
        rigidbody->GetBody()->m_Force = {0.0f, 0.0f};
        rigidbody->GetBody()->m_LinearVelocity = {0.0f, -2.0f};
        RootMotionData motion;
        motion.deltaPosition = Vector3f(0.2f, 0.1f, 0.0f);
        motion.gravityWeight = c.weight;
        SendRootMotion(*rigidbody, motion);
        EXPECT_TRUE(motion.handled);
        // The horizontal speed comes from the animation whatever the weight; only the vertical one
        // is blended.
        EXPECT_NEAR(rigidbody->GetBody()->m_LinearVelocity.x, 0.2f * inverseStep, 1e-3f);
        EXPECT_NEAR(rigidbody->GetBody()->m_LinearVelocity.y, c.expectedVelocityY, 1e-3f);
        // The body is not stepped, so the cancelling force is still there to read: 9.81 * 3 =
        // 29.43 upward at weight 0, none at weight 1.
        EXPECT_NEAR(rigidbody->GetBody()->m_Force.y, c.expectedForceY, 1e-4f);
        EXPECT_TRUE(rigidbody->GetPoseRecord().moveRotationPending);
        // Ends the turn so that the next round starts with none pending, and a raised flag there
        // proves its own message began one.
        rigidbody->GetPoseRecord().EndMoveRotation();
    }

    // A static body takes no root motion and leaves the record for the animator.
    Rigidbody2D* fixed = AddBody(Vector3f(5.0f, 0.0f, 0.0f), Rigidbody2D::kStatic);
    RootMotionData motion;
    motion.deltaPosition = Vector3f(1.0f, 0.0f, 0.0f);
    SendRootMotion(*fixed, motion);
    // Still false, so another receiver could apply the motion.
    EXPECT_FALSE(motion.handled);
    ExpectNear(fixed->GetPosition(), Vector2f(5.0f, 0.0f), 0.0f);
}
} // namespace
