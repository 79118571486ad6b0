// The hinge joint: motor and limits turned on by their setters and reaching the solver in radians
// (the limits ordered), the reference angle kept across setting rebuilds and taken anew for a new
// connected body, and the readings without a solver joint.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/2D/Physics/Joints/HingeJoint2D.h"
#include "Runtime/2D/Physics/Joints/Tests/JointComponentTest.h"
#include "Runtime/2D/Solver/Joints/RevoluteJoint.h"

namespace
{
// Puts a hinge on a box, changes it through the component and compares two views of it: the
// component's record in degrees and the solver joint's fields in radians. The solver joint is
// looked up again for each check, because anchor changes replace it. The reference angle is
// followed through such replacements by turning the body first, so that a kept angle and a newly
// measured one differ. Bad values are tried both through the setters and through stored data, and
// the two do not end the same way.
constexpr float kHingeTestPi = 3.1415927f;

class HingeJoint2DTest : public JointComponentTest
{
protected:
    // Looks the solver joint up on each call, so the result is right after a rebuild; a reference
    // kept across SetAnchor would dangle. It does not test for null, so the joint must be built
    // before it is called.
    solver2d::b2RevoluteJoint& Solver(HingeJoint2D& joint)
    {
        return *static_cast<solver2d::b2RevoluteJoint*>(joint.GetSolverJoint());
    }
};
} // namespace

TEST_F(HingeJoint2DTest, MotorAndLimitsAreTurnedOnByTheirSettersAndReachTheSolverInRadians)
{
    Rigidbody2D* body = Box("Wheel", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = Add<HingeJoint2D>(*body);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    EXPECT_FALSE(joint->GetUseMotor());
    EXPECT_FALSE(Solver(*joint).m_EnableMotor);

    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    motor.m_MaximumMotorForce = 50.0f;
    joint->SetMotor(motor);
    EXPECT_TRUE(joint->GetUseMotor());
    EXPECT_TRUE(Solver(*joint).m_EnableMotor);
    // 90 degrees per second becomes pi / 2 radians per second; the force of 50 passes to the
    // solver's torque limit unconverted.
    EXPECT_FLOAT_EQ(Solver(*joint).m_MotorSpeed, kHingeTestPi / 2.0f);
    EXPECT_EQ(Solver(*joint).m_MaxMotorTorque, 50.0f);

    JointAngleLimits2D limits;
    limits.m_LowerAngle = 90.0f;
    limits.m_UpperAngle = -90.0f;
    joint->SetLimits(limits);
    EXPECT_TRUE(joint->GetUseLimits());
    EXPECT_TRUE(Solver(*joint).m_EnableLimit);
    EXPECT_FLOAT_EQ(Solver(*joint).m_LowerAngle, -kHingeTestPi / 2.0f);
    EXPECT_FLOAT_EQ(Solver(*joint).m_UpperAngle, kHingeTestPi / 2.0f);
    EXPECT_EQ(joint->GetLimits().m_LowerAngle, 90.0f) << "the stored record keeps the given order";
    EXPECT_EQ(joint->GetLimits().m_UpperAngle, -90.0f);
    // A rebuild orders them too.
    joint->SetAnchor(Vector2f(0.1f, 0.0f));
    EXPECT_FLOAT_EQ(Solver(*joint).m_LowerAngle, -kHingeTestPi / 2.0f);
    EXPECT_FLOAT_EQ(Solver(*joint).m_UpperAngle, kHingeTestPi / 2.0f);

    joint->SetUseMotor(false);
    EXPECT_FALSE(Solver(*joint).m_EnableMotor);
    // No step has run and the motor is off, so the reading must be 0 even for a step of 0.00005 s,
    // where dividing an impulse by the time would magnify any remainder.
    EXPECT_EQ(joint->GetMotorTorque(0.00005f), 0.0f);
}

TEST_F(HingeJoint2DTest, MotorAndLimitValuesAreClampedAndValuesThatAreNotFiniteKeepTheOldOnes)
{
    Rigidbody2D* body = Box("Wheel", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = Add<HingeJoint2D>(*body);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The speed is held to 1000000 in both directions, the force to 0 through 1000000. The last
    // row depends on the one before it: NaN and infinity leave its -1000000 and 1000000 in place.
    const struct
    {
        float speed, force;
        float storedSpeed, storedForce;
    } cases[] = {
        {30.0f, 5.0f, 30.0f, 5.0f},
        {2e6f, -5.0f, 1000000.0f, 0.0f},
        {-2e6f, 2e6f, -1000000.0f, 1000000.0f},
        {nan, inf, -1000000.0f, 1000000.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.speed << " " << row.force);
        JointMotor2D motor;
        motor.m_MotorSpeed = row.speed;
        motor.m_MaximumMotorForce = row.force;
        joint->SetMotor(motor);
        EXPECT_EQ(joint->GetMotor().m_MotorSpeed, row.storedSpeed);
        EXPECT_EQ(joint->GetMotor().m_MaximumMotorForce, row.storedForce);
        EXPECT_TRUE(std::isfinite(Solver(*joint).m_MotorSpeed));
    }
    // No limits were set before, so the refused NaN leaves the lower angle at its starting 0,
    // while 3e6 is finite and is clamped to 1000000.
    JointAngleLimits2D limits;
    limits.m_LowerAngle = nan;
    limits.m_UpperAngle = 3e6f;
    joint->SetLimits(limits);
    EXPECT_EQ(joint->GetLimits().m_LowerAngle, 0.0f);
    EXPECT_EQ(joint->GetLimits().m_UpperAngle, 1000000.0f);
}

TEST_F(HingeJoint2DTest, TheReferenceAngleSurvivesASettingRebuildAndIsTakenAnewForANewConnectedBody)
{
    NoGravity();
    Rigidbody2D* body = Box("Arm", Vector3f(0.0f, 0.0f, 0.0f), 30.0f);
    Rigidbody2D* other = Box("Other", Vector3f(3.0f, 0.0f, 0.0f), 10.0f, Vector2f(1.0f, 1.0f), Rigidbody2D::kStatic);
    auto* joint = Add<HingeJoint2D>(*body);
    EXPECT_NEAR(joint->GetReferenceAngle(), -30.0f, 1e-3f) << "the ground's angle less the arm's";
    // 1 rad/s for 0.2 s adds about 11 degrees to the arm's 30. An angle measured again against the
    // ground would then read near -41, well away from the kept -30.
    body->GetBody()->m_AngularVelocity = 1.0f;
    scope->Step(10);
    const float turned = body->GetBody()->GetAngle() * 57.29578f;
    ASSERT_GT(turned, 35.0f);

    joint->SetAnchor(Vector2f(0.25f, 0.0f));
    EXPECT_NEAR(joint->GetReferenceAngle(), -30.0f, 1e-3f) << "an anchor rebuild keeps it";
    joint->SetEnabled(false);
    joint->SetEnabled(true);
    EXPECT_NEAR(joint->GetReferenceAngle(), -30.0f, 1e-3f) << "disabling keeps it";

    joint->SetConnectedBody(other->GetInstanceID());
    const float now = body->GetBody()->GetAngle() * 57.29578f;
    // With the arm near 41 degrees this is about 10 - 41 = -31, only a degree or so from the old
    // -30, so the narrow tolerance is what tells a new measurement from a kept angle.
    EXPECT_NEAR(joint->GetReferenceAngle(), 10.0f - now, 1e-3f) << "a new connected body measures it";
}

TEST_F(HingeJoint2DTest, ReadingsAreZeroWithoutASolverJoint)
{
    Rigidbody2D* body = Box("Arm", Vector3f(0.0f, 0.0f, 0.0f), 30.0f);
    auto* joint = AddUnbuilt<HingeJoint2D>(*body);
    ASSERT_EQ(joint->GetSolverJoint(), nullptr);
    EXPECT_EQ(joint->GetJointAngle(), 0.0f);
    EXPECT_EQ(joint->GetReferenceAngle(), 0.0f);
    EXPECT_EQ(joint->GetJointSpeed(), 0.0f);
    EXPECT_EQ(joint->GetLimitState(), 0);
    EXPECT_EQ(joint->GetMotorTorque(0.02f), 0.0f);
    joint->SetEnabled(true);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    // The joint angle counts from the reference angle, so a hinge just built on an arm at 30
    // degrees reads 0: (0 - 30) - (-30).
    EXPECT_NEAR(joint->GetJointAngle(), 0.0f, 1e-4f);
    EXPECT_NEAR(joint->GetReferenceAngle(), -30.0f, 1e-3f);
}

TEST_F(HingeJoint2DTest, StoredMotorAndLimitsAreRepaired)
{
    auto* source = static_cast<HingeJoint2D*>(scope->MakeObject(HingeJoint2D::GetClassTypeRecord()));
    JointMotor2D motor;
    motor.m_MotorSpeed = 11.0f;
    motor.m_MaximumMotorForce = 22.0f;
    source->SetMotor(motor);
    JointAngleLimits2D limits;
    limits.m_LowerAngle = 33.0f;
    limits.m_UpperAngle = 44.0f;
    source->SetLimits(limits);
    StoredObject stored = StoreJointAtVersion(*source, 4);
    ASSERT_TRUE(ReplaceStoredFloat(stored, 11.0f, std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 22.0f, -7.0f));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 33.0f, -5e6f));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 44.0f, std::numeric_limits<float>::infinity()));
    auto* joint = LoadStoredJoint<HingeJoint2D>(*scope, stored);
    EXPECT_TRUE(joint->GetUseMotor());
    EXPECT_TRUE(joint->GetUseLimits());
    // A value that is not finite falls back to a fixed one here, as there is no old value to keep:
    // 0 for the speed and 359 for the upper angle. Finite ones are clamped: -7 to 0 and -5e6 to
    // -1000000.
    EXPECT_EQ(joint->GetMotor().m_MotorSpeed, 0.0f);
    EXPECT_EQ(joint->GetMotor().m_MaximumMotorForce, 0.0f);
    EXPECT_EQ(joint->GetLimits().m_LowerAngle, -1000000.0f);
    EXPECT_EQ(joint->GetLimits().m_UpperAngle, 359.0f);
}
