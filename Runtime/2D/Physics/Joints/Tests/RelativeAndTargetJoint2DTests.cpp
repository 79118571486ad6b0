// The two joints without anchors on both bodies: the relative joint's offsets taken from the poses
// and held, read from the solver joint while it lives, and its target; the target joint pulled
// from the ground, holding its body where it is until a target is set, refusing a connected body
// and the collision flag, and its clamps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/2D/Physics/Joints/RelativeJoint2D.h"
#include "Runtime/2D/Physics/Joints/TargetJoint2D.h"
#include "Runtime/2D/Physics/Joints/Tests/JointComponentTest.h"
#include "Runtime/2D/Solver/Joints/MotorJoint.h"
#include "Runtime/2D/Solver/Joints/MouseJoint.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// The tests place boxes with the fixture's helpers, add one joint, and compare what the
// component's getters return with the solver joint behind it or with the pose the body ends up in.
// A joint added with Add is built at once, while one added with AddUnbuilt is configured first and
// built by SetEnabled(true). The clamp tables run in order on a single joint, so a row with a
// refused value expects what the row before it stored.
class RelativeAndTargetJoint2DTest : public JointComponentTest
{
};
} // namespace

TEST_F(RelativeAndTargetJoint2DTest, ARelativeJointTakesItsOffsetsFromThePosesAndHoldsThem)
{
    // The own body sits unturned at the origin and cannot move, so the offsets must equal the
    // other body's pose: 2 along x and 90 degrees.
    Rigidbody2D* own = Box("Own", Vector3f(0.0f, 0.0f, 0.0f), 0.0f, Vector2f(1.0f, 1.0f), Rigidbody2D::kStatic);
    Rigidbody2D* other = Box("Other", Vector3f(2.0f, 0.0f, 0.0f), 90.0f);
    // Left unbuilt so that the connected body is already set when SetEnabled builds the joint, and
    // the offsets are measured between the two bodies.
    auto* joint = AddUnbuilt<RelativeJoint2D>(*own);
    joint->SetConnectedBody(other->GetInstanceID());
    joint->SetEnabled(true);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    EXPECT_NEAR(joint->GetLinearOffset().x, 2.0f, 1e-5f);
    EXPECT_NEAR(joint->GetLinearOffset().y, 0.0f, 1e-5f);
    EXPECT_NEAR(joint->GetAngularOffset(), 90.0f, 1e-3f);
    // Gravity pulls the other body away; the joint's force holds it.
    scope->Step(100);
    EXPECT_NEAR(other->GetBody()->m_Pose.position.x, 2.0f, 0.01f);
    EXPECT_NEAR(other->GetBody()->m_Pose.position.y, 0.0f, 0.01f);
    // The solver keeps angles in radians, and 57.29578 turns them into degrees.
    EXPECT_NEAR(other->GetBody()->GetAngle() * 57.29578f, 90.0f, 0.5f);
}

TEST_F(RelativeAndTargetJoint2DTest, ARelativeJointReadsItsOffsetsFromTheLiveJointAndItsTarget)
{
    NoGravity();
    Rigidbody2D* own = Box("Own", Vector3f(1.0f, 1.0f, 0.0f));
    auto* joint = AddUnbuilt<RelativeJoint2D>(*own);
    // Before the joint is built nothing has been measured, so the target still reads zero although
    // the body stands at (1, 1).
    EXPECT_EQ(joint->GetTarget().x, 0.0f);
    EXPECT_EQ(joint->GetTarget().y, 0.0f);
    joint->SetEnabled(true);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    // Taken from the pose: the own body is held where it is.
    EXPECT_NEAR(joint->GetTarget().x, 1.0f, 1e-5f);
    EXPECT_NEAR(joint->GetTarget().y, 1.0f, 1e-5f);

    joint->SetAngularOffset(45.0f);
    // The component speaks degrees and the solver radians: 45 becomes about 0.7854 there, and
    // GetAngularOffset turns it back.
    EXPECT_FLOAT_EQ(static_cast<solver2d::b2MotorJoint*>(joint->GetSolverJoint())->GetAngularOffset(),
        45.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(joint->GetAngularOffset(), 45.0f);
    joint->SetLinearOffset(Vector2f(0.5f, 0.0f));
    // Only x is not a number, and the 0.5 of the call before it has to survive.
    joint->SetLinearOffset(Vector2f(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    EXPECT_EQ(joint->GetLinearOffset().x, 0.5f) << "not finite: refused";
    // Turning the joint off takes the solver joint away, so the getters can answer only if the
    // setters also stored the values in the component.
    joint->SetEnabled(false);
    EXPECT_FLOAT_EQ(joint->GetAngularOffset(), 45.0f) << "from the field";
    EXPECT_EQ(joint->GetLinearOffset().x, 0.5f);

    const struct
    {
        // One input goes to all three setters. The correction scale is held to 0..1, while force
        // and torque share a column and are held to 0..1000000, so 3e6 gives 1 and 1000000.
        // Infinity is refused rather than clamped, which leaves the 0.25 of the row before;
        // reordering the rows would break that expectation.
        float set, force, correction;
    } cases[] = {{1.5f, 1.5f, 1.0f}, {-1.0f, 0.0f, 0.0f}, {0.25f, 0.25f, 0.25f},
        {std::numeric_limits<float>::infinity(), 0.25f, 0.25f}, {3e6f, 1000000.0f, 1.0f}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.set);
        joint->SetCorrectionScale(row.set);
        joint->SetMaxForce(row.set);
        joint->SetMaxTorque(row.set);
        EXPECT_EQ(joint->GetCorrectionScale(), row.correction);
        EXPECT_EQ(joint->GetMaxForce(), row.force);
        EXPECT_EQ(joint->GetMaxTorque(), row.force);
    }
}

TEST_F(RelativeAndTargetJoint2DTest, ANewTargetJointHoldsItsBodyWhereItIsUntilATargetIsSet)
{
    // Without gravity the joint is the only thing that could move the body, so resting within 1e-5
    // for 20 steps shows that the initial target is the body's own position.
    NoGravity();
    Rigidbody2D* body = Box("Dragged", Vector3f(1.0f, 2.0f, 0.0f));
    auto* joint = Add<TargetJoint2D>(*body);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    EXPECT_EQ(joint->GetTarget().x, 1.0f);
    EXPECT_EQ(joint->GetTarget().y, 2.0f);
    // Pulled from the ground, always colliding.
    EXPECT_EQ(joint->GetSolverJoint()->GetBodyA(), scope->Manager().GetGroundBody());
    EXPECT_EQ(joint->GetSolverJoint()->GetBodyB(), body->GetBody());
    EXPECT_TRUE(joint->GetSolverJoint()->GetCollideConnected());
    scope->Step(20);
    EXPECT_NEAR(body->GetBody()->m_Pose.position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(body->GetBody()->m_Pose.position.y, 2.0f, 1e-5f);

    joint->SetTarget(Vector2f(3.0f, 2.0f));
    // Read before the next step: the setter writes to the live solver joint by itself, without
    // waiting for the simulation.
    EXPECT_EQ(static_cast<solver2d::b2MouseJoint*>(joint->GetSolverJoint())->GetTarget().x, 3.0f);
    scope->Step(5);
    // The joint pulls softly and does not place the body, so the test asks only for progress: more
    // than 0.1 of the 2 units towards the target in five steps.
    EXPECT_GT(body->GetBody()->m_Pose.position.x, 1.1f);
    joint->SetTarget(Vector2f(std::numeric_limits<float>::infinity(), 0.0f));
    EXPECT_EQ(joint->GetTarget().x, 3.0f) << "not finite: refused";
}

TEST_F(RelativeAndTargetJoint2DTest, ATargetJointRefusesAConnectedBodyAndTheCollisionFlagWithItsClassName)
{
    Rigidbody2D* body = Box("Dragged", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* other = Box("Other", Vector3f(2.0f, 0.0f, 0.0f));
    auto* joint = Add<TargetJoint2D>(*body);
    // Opened after the joint was added, so the entries checked below belong to the two refused
    // setters.
    LogCapture capture;
    joint->SetConnectedBody(other->GetInstanceID());
    joint->SetEnableCollision(false);
    EXPECT_TRUE(capture.Contains("The connected body for the 'TargetJoint2D' type cannot be set."));
    EXPECT_TRUE(capture.Contains("The enable collision flag for the 'TargetJoint2D' type cannot be changed."));
    // An instance ID of 0 stands for no connected body; the ID passed in was not kept.
    EXPECT_EQ(joint->GetConnectedBody(), 0);
    EXPECT_TRUE(joint->GetEnableCollision());
    // A refusal is reported as a warning and must not raise anything stronger.
    for (const CapturedLogEntry& entry : capture.Entries())
        EXPECT_EQ(entry.type, kLogTypeWarning) << entry.message;
}

TEST_F(RelativeAndTargetJoint2DTest, TargetJointValuesAreClampedAndPushed)
{
    Rigidbody2D* body = Box("Dragged", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = Add<TargetJoint2D>(*body);
    // Fetched once and read after every row, so the setters must write into this same solver
    // joint; a rebuild would leave the pointer stale.
    auto* mouse = static_cast<solver2d::b2MouseJoint*>(joint->GetSolverJoint());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // One input goes to three setters with different ranges: damping is held to 0..1,
        // frequency and force to 0..1000000. So 3 gives 1, 3 and 3, and 2e6 gives 1 and twice
        // 1000000. The row that is not a number keeps the 0.5 of the row before it.
        float set, damping, frequency, force;
    } cases[] = {{3.0f, 1.0f, 3.0f, 3.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.5f},
        {nan, 0.5f, 0.5f, 0.5f}, {2e6f, 1.0f, 1000000.0f, 1000000.0f}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.set);
        joint->SetDampingRatio(row.set);
        joint->SetFrequency(row.set);
        joint->SetMaxForce(row.set);
        EXPECT_EQ(joint->GetDampingRatio(), row.damping);
        EXPECT_EQ(joint->GetFrequency(), row.frequency);
        EXPECT_EQ(joint->GetMaxForce(), row.force);
        EXPECT_EQ(mouse->m_DampingRatio, row.damping);
        EXPECT_EQ(mouse->m_FrequencyHz, row.frequency);
        EXPECT_EQ(mouse->m_MaxForce, row.force);
    }
}

// Outside play every rebuild takes the Transform's position again; without the automatic target
// the target stays where it was set.
TEST_F(RelativeAndTargetJoint2DTest, AnAutomaticTargetReturnsToTheTransformOnARebuildOutsidePlay)
{
    SetWorldPlaying(false);
    Rigidbody2D* body = Box("Dragged", Vector3f(1.0f, 2.0f, 0.0f));
    auto* joint = Add<TargetJoint2D>(*body);
    for (const bool automatic : {true, false})
    {
        SCOPED_TRACE(automatic);
        joint->SetAutoConfigureTarget(automatic);
        joint->SetTarget(Vector2f(3.0f, 2.0f));
        // The anchor change is what forces the rebuild, so it has to follow SetTarget. With the
        // automatic target the 3 just set is replaced by the Transform's x of 1, and the anchor's
        // 0.1 is not added to it; without it the 3 survives.
        joint->SetAnchor(Vector2f(0.1f, 0.0f));
        ASSERT_NE(joint->GetSolverJoint(), nullptr);
        EXPECT_EQ(joint->GetTarget().x, automatic ? 1.0f : 3.0f);
        EXPECT_EQ(static_cast<solver2d::b2MouseJoint*>(joint->GetSolverJoint())->GetTarget().x, automatic ? 1.0f : 3.0f);
    }
}
