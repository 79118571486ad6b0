// The fixed and friction joints: their values clamped and written into the live solver joint
// (its accumulated impulse shows that no rebuild happened), a rigid weld at frequency 0 against a
// sprung one, and the fixed joint's kept reference angle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/2D/Physics/Joints/FixedJoint2D.h"
#include "Runtime/2D/Physics/Joints/FrictionJoint2D.h"
#include "Runtime/2D/Physics/Joints/Tests/JointComponentTest.h"
#include "Runtime/2D/Solver/Joints/FrictionJoint.h"
#include "Runtime/2D/Solver/Joints/WeldJoint.h"

namespace
{
// Sets values through the joint components, then reads them back from the component and from the
// solver joint under it. The casts of GetSolverJoint() are unchecked, so a component must be
// paired with its own solver type. Values come in by two roads: the setters, and stored data that
// is repaired on loading. Changing an anchor, the connected body or the enabled state rebuilds or
// drops the solver joint, so a solver pointer taken before such a change must not be used after
// it.
class FixedAndFrictionJoint2DTest : public JointComponentTest
{
};
} // namespace

// A plank held at its left end: gravity turns it only as far as the weld lets it.
TEST_F(FixedAndFrictionJoint2DTest, AFixedJointOfFrequencyZeroIsRigidAndAFrequencyChangeIsTakenLive)
{
    Rigidbody2D* plank = Box("Plank", Vector3f(1.0f, 0.0f, 0.0f), 0.0f, Vector2f(2.0f, 0.2f));
    auto* joint = AddUnbuilt<FixedJoint2D>(*plank);
    // The plank is 2 wide and centred at x = 1, so local (-1, 0) is its left end, at the world
    // origin. Gravity then acts 1 unit away from the weld and loads it with a torque.
    joint->SetAnchor(Vector2f(-1.0f, 0.0f));
    joint->SetAutoConfigureConnectedAnchor(true);
    joint->SetEnabled(true);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    auto* weld = static_cast<solver2d::b2WeldJoint*>(joint->GetSolverJoint());
    // Short of the time to sleep: the live write does not wake the plank.
    scope->Step(20);
    EXPECT_LT(std::fabs(plank->GetBody()->GetAngle()), 0.01f) << "rigid";
    const float heldImpulse = weld->m_Impulse.z;
    // Zero here would make the later comparison prove nothing. No step may run between the two
    // readings either, because a step changes the impulse by itself.
    ASSERT_NE(heldImpulse, 0.0f);

    joint->SetFrequency(1.0f);
    ASSERT_EQ(joint->GetSolverJoint(), weld);
    EXPECT_EQ(weld->m_FrequencyHz, 1.0f);
    EXPECT_EQ(weld->m_Impulse.z, heldImpulse) << "a rebuilt joint would start from no impulse";
    scope->Step(50);
    EXPECT_GT(std::fabs(plank->GetBody()->GetAngle()), 0.05f) << "a sprung weld gives under the load";
    joint->SetDampingRatio(0.5f);
    EXPECT_EQ(weld->m_DampingRatio, 0.5f);
}

TEST_F(FixedAndFrictionJoint2DTest, ValuesAreClampedAndValuesThatAreNotFiniteKeepTheOldOnes)
{
    Rigidbody2D* body = Box("Puck", Vector3f(0.0f, 0.0f, 0.0f));
    auto* fixed = Add<FixedJoint2D>(*body);
    auto* friction = Add<FrictionJoint2D>(*body);
    auto* weld = static_cast<solver2d::b2WeldJoint*>(fixed->GetSolverJoint());
    auto* rub = static_cast<solver2d::b2FrictionJoint*>(friction->GetSolverJoint());
    ASSERT_NE(weld, nullptr);
    ASSERT_NE(rub, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The rows run in order on the same two joints, so the NaN and infinity rows expect what the
    // 2e6 row left: damping 1 and the other three at 1000000. A row put between them would change
    // what they expect.
    const struct
    {
        float set;
        float damping, frequency, force, torque;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
        {2.0f, 1.0f, 2.0f, 2.0f, 2.0f},
        {-3.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {2e6f, 1.0f, 1000000.0f, 1000000.0f, 1000000.0f},
        {nan, 1.0f, 1000000.0f, 1000000.0f, 1000000.0f},
        {inf, 1.0f, 1000000.0f, 1000000.0f, 1000000.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.set);
        fixed->SetDampingRatio(row.set);
        fixed->SetFrequency(row.set);
        friction->SetMaxForce(row.set);
        friction->SetMaxTorque(row.set);
        EXPECT_EQ(fixed->GetDampingRatio(), row.damping);
        EXPECT_EQ(fixed->GetFrequency(), row.frequency);
        EXPECT_EQ(friction->GetMaxForce(), row.force);
        EXPECT_EQ(friction->GetMaxTorque(), row.torque);
        EXPECT_EQ(weld->m_DampingRatio, row.damping);
        EXPECT_EQ(weld->m_FrequencyHz, row.frequency);
        EXPECT_EQ(rub->m_MaxForce, row.force);
        EXPECT_EQ(rub->m_MaxTorque, row.torque);
    }
}

TEST_F(FixedAndFrictionJoint2DTest, AFixedJointKeepsItsReferenceAngleAcrossAnAnchorRebuild)
{
    NoGravity();
    Rigidbody2D* body = Box("Puck", Vector3f(0.0f, 0.0f, 0.0f), 20.0f);
    auto* joint = Add<FixedJoint2D>(*body);
    EXPECT_NEAR(joint->GetReferenceAngle(), -20.0f, 1e-3f);
    // Turned while the joint is off: disabling keeps the angle too.
    joint->SetEnabled(false);
    // 1 rad/s over 10 steps of 0.02 s turns the free body by about 11 degrees, so an angle
    // measured again would read near -31 instead of -20.
    body->GetBody()->m_AngularVelocity = 1.0f;
    scope->Step(10);
    joint->SetEnabled(true);
    EXPECT_NEAR(joint->GetReferenceAngle(), -20.0f, 1e-3f);
    joint->SetAnchor(Vector2f(0.5f, 0.0f));
    EXPECT_NEAR(joint->GetReferenceAngle(), -20.0f, 1e-3f);
    body->GetGameObjectPtr()->SetActive(false);
    body->GetGameObjectPtr()->SetActive(true);
    EXPECT_NEAR(joint->GetReferenceAngle(), -20.0f, 1e-3f) << "a plain deactivation keeps it too";
    // The joint was on the ground already, yet setting the connected body still drops the kept
    // angle and measures it from the body's present turn.
    joint->SetConnectedBody(0);
    EXPECT_NEAR(joint->GetReferenceAngle(), -body->GetBody()->GetAngle() * 57.29578f, 1e-3f);
    EXPECT_GT(std::fabs(joint->GetReferenceAngle() + 20.0f), 1.0f);
}

TEST_F(FixedAndFrictionJoint2DTest, AFrictionJointSlowsASlidingBodyByItsForceAndStoredValuesAreRepaired)
{
    NoGravity();
    Rigidbody2D* body = Box("Puck", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = Add<FrictionJoint2D>(*body);
    joint->SetMaxForce(2.0f);
    body->GetBody()->m_LinearVelocity = {3.0f, 0.0f};
    scope->Step(10);
    // A force of 2 on a mass of 1 for 0.2 s takes 0.4 off the speed.
    EXPECT_NEAR(body->GetBody()->m_LinearVelocity.x, 3.0f - 2.0f / body->GetBody()->m_Mass * 0.2f, 1e-3f);

    auto* source = static_cast<FrictionJoint2D*>(scope->MakeObject(FrictionJoint2D::GetClassTypeRecord()));
    source->SetMaxForce(7.0f);
    source->SetMaxTorque(8.0f);
    StoredObject stored = StoreJointAtVersion(*source, 4);
    // The setters would refuse NaN and clamp -1, so the bad values go straight into the stored
    // data. 7 and 8 differ so that each replacement names one field.
    ASSERT_TRUE(ReplaceStoredFloat(stored, 7.0f, std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 8.0f, -1.0f));
    auto* loaded = LoadStoredJoint<FrictionJoint2D>(*scope, stored);
    // The stored NaN ends as 1, not as 0, while the stored -1 is clamped to 0 as the setter does.
    EXPECT_EQ(loaded->GetMaxForce(), 1.0f);
    EXPECT_EQ(loaded->GetMaxTorque(), 0.0f);
}
