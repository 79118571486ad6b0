// The slider joint: limits kept ordered, the automatic axis from the anchors, the reference angle
// kept across an anchor rebuild and measured again after a new angle, motor values reaching the
// solver as given, older data, and values that are not finite refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/2D/Physics/Joints/SliderJoint2D.h"
#include "Runtime/2D/Physics/Joints/Tests/JointComponentTest.h"
#include "Runtime/2D/Solver/Joints/PrismaticJoint.h"

namespace
{
// The tests drive a slider joint through its setters and then read each value back from the
// component and, where it matters, from the prismatic joint in the solver. Unless a connected body
// is given the joint ties its box to the ground, which is the case throughout, so angles and axes
// can be read against the world. Rows of a table that share one joint build on each other, because
// a refused value leaves the earlier one standing. The loading test works on stored bytes instead,
// patching them to hold what the setters would not accept.
class SliderJoint2DTest : public JointComponentTest
{
protected:
    // Dereferences the joint's current solver joint, so it may be called only while the component
    // is built. It looks the pointer up on each call, which keeps it right after a setter that
    // rebuilds.
    solver2d::b2PrismaticJoint& Solver(SliderJoint2D& joint)
    {
        return *static_cast<solver2d::b2PrismaticJoint*>(joint.GetSolverJoint());
    }
};
} // namespace

TEST_F(SliderJoint2DTest, LimitsAreStoredWithTheUpperNeverBelowTheLowerAndTurnedOn)
{
    Rigidbody2D* body = Box("Carriage", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = Add<SliderJoint2D>(*body);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // The lower limit wins a conflict: for 2 and -1 the upper is raised to 2. Both are held to
        // 1000000 either way. A limit that is not finite keeps its stored value while the other is
        // still taken, so the fourth row keeps the lower -1000000 of the third, and the last keeps
        // the upper 0.5 of the fourth.
        float lower, upper;
        float storedLower, storedUpper;
    } cases[] = {
        {2.0f, -1.0f, 2.0f, 2.0f},
        {-1.0f, 2.0f, -1.0f, 2.0f},
        {-3e6f, 3e6f, -1000000.0f, 1000000.0f},
        {nan, 0.5f, -1000000.0f, 0.5f},
        {0.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.5f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.lower << " " << row.upper);
        JointTranslationLimits2D limits;
        limits.m_LowerTranslation = row.lower;
        limits.m_UpperTranslation = row.upper;
        joint->SetLimits(limits);
        EXPECT_TRUE(joint->GetUseLimits());
        EXPECT_EQ(joint->GetLimits().m_LowerTranslation, row.storedLower);
        EXPECT_EQ(joint->GetLimits().m_UpperTranslation, row.storedUpper);
        EXPECT_TRUE(Solver(*joint).m_EnableLimit);
        EXPECT_EQ(Solver(*joint).m_LowerTranslation, row.storedLower);
        EXPECT_EQ(Solver(*joint).m_UpperTranslation, row.storedUpper);
    }
}

TEST_F(SliderJoint2DTest, TheAutomaticAngleLiesAlongTheLineBetweenTheAnchors)
{
    const struct
    {
        // The axis is the cosine and sine of the angle. From an own anchor at the origin, (1, 1)
        // lies at 45 degrees and gives 0.7071 twice; (0, -2) lies at -90 and gives (0, -1).
        Vector2f connectedAnchor;
        float angle;
        float axisX, axisY;
    } cases[] = {
        {Vector2f(1.0f, 1.0f), 45.0f, 0.70710677f, 0.70710677f},
        {Vector2f(0.0f, -2.0f), -90.0f, 0.0f, -1.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.angle);
        Rigidbody2D* body = Box("Carriage", Vector3f(0.0f, 0.0f, 0.0f));
        auto* joint = AddUnbuilt<SliderJoint2D>(*body);
        ASSERT_TRUE(joint->GetAutoConfigureAngle());
        // With this flag on, the build would place the connected anchor itself and the one set
        // below would not decide the angle.
        ASSERT_FALSE(joint->GetAutoConfigureConnectedAnchor());
        joint->SetConnectedAnchor(row.connectedAnchor);
        // Built only now, because the build is the moment the angle is taken from the anchors.
        joint->SetEnabled(true);
        ASSERT_NE(joint->GetSolverJoint(), nullptr);
        EXPECT_NEAR(joint->GetAngle(), row.angle, 1e-4f);
        EXPECT_NEAR(Solver(*joint).m_LocalXAxisA.x, row.axisX, 1e-6f);
        EXPECT_NEAR(Solver(*joint).m_LocalXAxisA.y, row.axisY, 1e-6f);
        // The next row puts its box at the same place, so this one is taken out of the world
        // first.
        body->GetGameObjectPtr()->SetActive(false);
    }
}

TEST_F(SliderJoint2DTest, AnAnchorRebuildKeepsTheReferenceAngleAndANewAngleMeasuresItAgain)
{
    NoGravity();
    Rigidbody2D* body = Box("Carriage", Vector3f(0.0f, 0.0f, 0.0f), 30.0f);
    auto* joint = Add<SliderJoint2D>(*body);
    // The reference angle is the connected side's angle less the body's own: the ground's 0 less
    // 30.
    EXPECT_NEAR(joint->GetReferenceAngle(), -30.0f, 1e-3f);
    // Turned while the joint is off, which keeps the angle.
    joint->SetEnabled(false);
    // Set straight on the solver body, so it turns freely while no joint holds its angle.
    body->GetBody()->m_AngularVelocity = 1.0f;
    scope->Step(10);
    joint->SetEnabled(true);
    EXPECT_NEAR(joint->GetReferenceAngle(), -30.0f, 1e-3f);
    const float now = body->GetBody()->GetAngle() * 57.29578f;
    // Guards the checks below: unless the body has really turned, a kept angle and one measured
    // again would look the same.
    ASSERT_GT(std::fabs(now - 30.0f), 1.0f);
    joint->SetAnchor(Vector2f(0.25f, 0.0f));
    EXPECT_NEAR(joint->GetReferenceAngle(), -30.0f, 1e-3f);
    // With the automatic angle the rebuild would take the angle from the anchors again.
    joint->SetAutoConfigureAngle(false);
    joint->SetAngle(10.0f);
    // The new angle is measured from the present pose, 0 less the body's angle now, and no longer
    // from the 30 degrees it started with.
    EXPECT_NEAR(joint->GetReferenceAngle(), -now, 1e-3f);
    joint->SetAngle(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(joint->GetAngle(), 10.0f);
    // A finite value out of range is clamped, unlike the one before it, which was refused and left
    // 10.
    joint->SetAngle(-4e6f);
    EXPECT_EQ(joint->GetAngle(), -1000000.0f);
}

TEST_F(SliderJoint2DTest, MotorValuesReachTheSolverAsGivenAndTheForceIsZeroForATinyStep)
{
    Rigidbody2D* body = Box("Carriage", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = Add<SliderJoint2D>(*body);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // Speed is held to 1000000 either way and force to no less than 0. The third row is
        // refused in both fields and so repeats the results of the second. The last row leaves a
        // working motor for the step after the loop.
        float speed, force, storedSpeed, storedForce;
    } cases[] = {
        {3.0f, 20.0f, 3.0f, 20.0f},
        {-2e6f, -1.0f, -1000000.0f, 0.0f},
        {nan, std::numeric_limits<float>::infinity(), -1000000.0f, 0.0f},
        {180.0f, 50.0f, 180.0f, 50.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.speed << " " << row.force);
        JointMotor2D motor;
        motor.m_MotorSpeed = row.speed;
        motor.m_MaximumMotorForce = row.force;
        joint->SetMotor(motor);
        EXPECT_TRUE(joint->GetUseMotor());
        EXPECT_EQ(joint->GetMotor().m_MotorSpeed, row.storedSpeed);
        EXPECT_EQ(joint->GetMotor().m_MaximumMotorForce, row.storedForce);
        EXPECT_EQ(Solver(*joint).m_MotorSpeed, row.storedSpeed) << "unconverted";
        EXPECT_EQ(Solver(*joint).m_MaxMotorForce, row.storedForce);
    }
    scope->Step();
    EXPECT_NE(joint->GetMotorForce(0.02f), 0.0f);
    // The force is the motor's impulse divided by the step, so a step this close to zero reads as
    // 0 and not as a huge number.
    EXPECT_EQ(joint->GetMotorForce(0.00005f), 0.0f);
    joint->SetEnabled(false);
    // With the joint off there is no solver joint to ask, and each reading falls back to 0.
    EXPECT_EQ(joint->GetMotorForce(0.02f), 0.0f);
    EXPECT_EQ(joint->GetJointTranslation(), 0.0f);
    EXPECT_EQ(joint->GetLimitState(), 0);
}

TEST_F(SliderJoint2DTest, OlderDataTurnsTheAngleOrScalesTheSpeedAndLoadedValuesAreRepaired)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        int16_t version;
        float angle, speed;
        bool autoAngle;
        // Version 1 data has 90 taken off its angle, 90 to 0, and keeps its speed. Versions 2 and
        // 3 keep the angle, have 180 scaled to about 3.1416 and lose the automatic angle. Version
        // 4 loads unchanged, and values that are not finite load as 0.
        float loadedAngle, loadedSpeed;
    } cases[] = {
        {"version 1 stored the angle 90 further round", 1, 90.0f, 180.0f, true, 0.0f, 180.0f},
        {"version 3 stored the speed in degrees", 3, 90.0f, 180.0f, false, 90.0f, 180.0f * 0.017453292f},
        {"version 2 alike", 2, 90.0f, 180.0f, false, 90.0f, 180.0f * 0.017453292f},
        {"version 4 as stored", 4, 90.0f, 180.0f, true, 90.0f, 180.0f},
        {"values that are not finite", 4, nan, std::numeric_limits<float>::infinity(), true, 0.0f, 0.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        auto* source = static_cast<SliderJoint2D*>(scope->MakeObject(SliderJoint2D::GetClassTypeRecord()));
        // 77 and 66 are markers: ReplaceStoredFloat changes the first match it finds in the bytes,
        // so no other stored float may equal them.
        source->SetAngle(77.0f);
        JointMotor2D motor;
        motor.m_MotorSpeed = 66.0f;
        source->SetMotor(motor);
        StoredObject stored = StoreJointAtVersion(*source, row.version);
        // The row's value goes into the bytes because SetAngle would refuse the NaN before it was
        // ever stored.
        ASSERT_TRUE(ReplaceStoredFloat(stored, 77.0f, row.angle));
        ASSERT_TRUE(ReplaceStoredFloat(stored, 66.0f, row.speed));
        auto* joint = LoadStoredJoint<SliderJoint2D>(*scope, stored);
        EXPECT_EQ(joint->GetAutoConfigureAngle(), row.autoAngle);
        EXPECT_EQ(joint->GetAngle(), row.loadedAngle);
        EXPECT_FLOAT_EQ(joint->GetMotor().m_MotorSpeed, row.loadedSpeed);
    }
}
