// The spring and wheel joints: the spring's distance floor, measured length and live values, its
// older data; the wheel's suspension axis, its need of a connected body, its motor in radians and
// the readings of tiny steps, and values that are not finite refused by both.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/2D/Physics/Joints/SliderJoint2D.h"
#include "Runtime/2D/Physics/Joints/SpringJoint2D.h"
#include "Runtime/2D/Physics/Joints/Tests/JointComponentTest.h"
#include "Runtime/2D/Physics/Joints/WheelJoint2D.h"
#include "Runtime/2D/Solver/Joints/DistanceJoint.h"
#include "Runtime/2D/Solver/Joints/WheelJoint.h"

namespace
{
// The tests set values on spring and wheel components and check them against the distance and
// wheel joints in the solver, whose fields are read directly. Two kinds of bad input are kept
// apart: setters refuse what is not finite and leave the stored value, while loading has no
// earlier value to keep and takes a default. Degrees on the component side become radians in the
// wheel's solver joint, and this constant is the 180 degrees per second of the motor test in that
// unit. Loading tests write marker values, swap them in the stored bytes and read a second joint
// from the result.
constexpr float kWheelTestPi = 3.1415927f;

// Has no solver accessor of its own, since the tests cast to different solver types.
class SpringAndWheelJoint2DTest : public JointComponentTest
{
};
} // namespace

TEST_F(SpringAndWheelJoint2DTest, TheSpringDistanceHasAFloorAndIsWrittenLiveWithoutARebuild)
{
    Rigidbody2D* body = Box("Bob", Vector3f(0.0f, 0.0f, 0.0f));
    auto* spring = Add<SpringJoint2D>(*body);
    ASSERT_NE(spring->GetSolverJoint(), nullptr);
    auto* solver = static_cast<solver2d::b2DistanceJoint*>(spring->GetSolverJoint());
    // The body hangs from the ground at its own position, so the measured length is 0 and the
    // floor of 0.005 takes its place.
    EXPECT_EQ(spring->GetDistance(), 0.005f) << "coincident anchors measure 0";
    EXPECT_EQ(solver->m_Length, 0.005f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // One input goes to three setters. 0.001 is lifted to 0.005 as a distance but passes as
        // damping and frequency; 5e6 gives 1000000, 1 and 1000000. The two rows that are not
        // finite keep what -1 left behind: 0.005, 0 and 0.
        float set, distance, damping, frequency;
    } cases[] = {
        {0.001f, 0.005f, 0.001f, 0.001f},
        {2.0f, 2.0f, 1.0f, 2.0f},
        {-1.0f, 0.005f, 0.0f, 0.0f},
        {nan, 0.005f, 0.0f, 0.0f},
        {std::numeric_limits<float>::infinity(), 0.005f, 0.0f, 0.0f},
        {5e6f, 1000000.0f, 1.0f, 1000000.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.set);
        spring->SetDistance(row.set);
        spring->SetDampingRatio(row.set);
        spring->SetFrequency(row.set);
        EXPECT_EQ(spring->GetDistance(), row.distance);
        EXPECT_EQ(spring->GetDampingRatio(), row.damping);
        EXPECT_EQ(spring->GetFrequency(), row.frequency);
        // The same pointer proves that no setter rebuilt the joint, and it must hold before the
        // old pointer is read in the next lines.
        ASSERT_EQ(spring->GetSolverJoint(), solver);
        EXPECT_EQ(solver->m_Length, row.distance);
        EXPECT_EQ(solver->m_DampingRatio, row.damping);
        EXPECT_EQ(solver->m_FrequencyHz, row.frequency);
    }
    // A rebuild would measure the distance again.
    spring->SetDistance(3.0f);
    scope->Step();
    EXPECT_EQ(spring->GetDistance(), 3.0f);
}

TEST_F(SpringAndWheelJoint2DTest, SpringDataOfVersion3MeasuresNoDistanceAndLoadedValuesAreRepaired)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // The first two rows differ only in version, so the lost automatic distance comes from the
        // conversion alone. The third is repaired by range, 0.001 to 0.005 and -2 to 0. In the
        // last both values load as 1, not as the markers 55 and 44.
        int16_t version;
        float distance, frequency;
        bool autoDistance;
        float loadedDistance, loadedFrequency;
    } cases[] = {
        {3, 2.0f, 3.0f, false, 2.0f, 3.0f},
        {4, 2.0f, 3.0f, true, 2.0f, 3.0f},
        {4, 0.001f, -2.0f, true, 0.005f, 0.0f},
        {4, nan, std::numeric_limits<float>::infinity(), true, 1.0f, 1.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.version << " " << row.distance);
        auto* source = static_cast<SpringJoint2D*>(scope->MakeObject(SpringJoint2D::GetClassTypeRecord()));
        // 55 and 44 only mark where distance and frequency lie in the bytes, so they must differ
        // from every other stored float.
        source->SetDistance(55.0f);
        source->SetFrequency(44.0f);
        StoredObject stored = StoreJointAtVersion(*source, row.version);
        ASSERT_TRUE(ReplaceStoredFloat(stored, 55.0f, row.distance));
        ASSERT_TRUE(ReplaceStoredFloat(stored, 44.0f, row.frequency));
        auto* joint = LoadStoredJoint<SpringJoint2D>(*scope, stored);
        EXPECT_EQ(joint->GetAutoConfigureDistance(), row.autoDistance);
        EXPECT_EQ(joint->GetDistance(), row.loadedDistance);
        EXPECT_EQ(joint->GetFrequency(), row.loadedFrequency);
    }
}

TEST_F(SpringAndWheelJoint2DTest, AWheelNeedsAConnectedBodyAndSlidesAlongItsSuspensionAngle)
{
    Rigidbody2D* car = Box("Car", Vector3f(0.0f, 1.0f, 0.0f));
    Rigidbody2D* wheel = Box("Wheel", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = Add<WheelJoint2D>(*car);
    // The component exists and is enabled but builds nothing until it has a connected body, so the
    // readings below must cope with a null solver joint and return 0.
    EXPECT_EQ(joint->GetSolverJoint(), nullptr) << "the ground will not do";
    EXPECT_EQ(joint->GetJointTranslation(), 0.0f);
    EXPECT_EQ(joint->GetJointSpeed(), 0.0f);
    EXPECT_EQ(joint->GetJointAngle(), 0.0f);
    EXPECT_EQ(joint->GetMotorTorque(0.02f), 0.0f);

    // Giving the enabled joint its body is enough to build it.
    joint->SetConnectedBody(wheel->GetInstanceID());
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    auto* solver = static_cast<solver2d::b2WheelJoint*>(joint->GetSolverJoint());
    EXPECT_EQ(joint->GetSuspension().m_Angle, 90.0f);
    // The default suspension angle of 90 degrees gives the axis (cos 90, sin 90), which is (0, 1).
    EXPECT_NEAR(solver->m_LocalXAxisA.x, 0.0f, 1e-6f);
    EXPECT_NEAR(solver->m_LocalXAxisA.y, 1.0f, 1e-6f);
    EXPECT_EQ(joint->GetConnectedAnchor().x, 0.0f) << "never placed for a wheel";
    EXPECT_EQ(joint->GetConnectedAnchor().y, 0.0f);
    // The wheel's anchor 1 below the car's: the translation is along the car's local y.
    EXPECT_NEAR(joint->GetJointTranslation(), -1.0f, 1e-5f);

    JointSuspension2D suspension;
    suspension.m_Angle = 0.0f;
    joint->SetSuspension(suspension);
    // Fetched again, so the check holds whether or not the new angle made the component replace
    // its solver joint.
    solver = static_cast<solver2d::b2WheelJoint*>(joint->GetSolverJoint());
    EXPECT_NEAR(solver->m_LocalXAxisA.x, 1.0f, 1e-6f);
    suspension.m_Angle = std::numeric_limits<float>::quiet_NaN();
    suspension.m_Frequency = std::numeric_limits<float>::infinity();
    joint->SetSuspension(suspension);
    EXPECT_EQ(joint->GetSuspension().m_Angle, 0.0f);
    // The 2 came with the first SetSuspension, which changed only the angle and passed the
    // struct's default frequency along.
    EXPECT_EQ(joint->GetSuspension().m_Frequency, 2.0f);
}

TEST_F(SpringAndWheelJoint2DTest, TheWheelMotorTurnsInRadiansAndTinyStepsReadNoForceOrTorque)
{
    NoGravity();
    Rigidbody2D* car = Box("Car", Vector3f(0.0f, 1.0f, 0.0f));
    Rigidbody2D* wheel = Box("Wheel", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = AddUnbuilt<WheelJoint2D>(*car);
    joint->SetConnectedBody(wheel->GetInstanceID());
    joint->SetEnabled(true);
    auto* solver = static_cast<solver2d::b2WheelJoint*>(joint->GetSolverJoint());
    ASSERT_NE(solver, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // Unlike the slider's setter, this one does not clamp: 2e6 and -5 are stored as they come.
        // The third row is refused in both fields and keeps them. The last row puts back 180 and
        // 100, which the step below needs to turn the wheel.
        float speed, force, storedSpeed, storedForce;
    } cases[] = {
        {180.0f, 100.0f, 180.0f, 100.0f},
        {2e6f, -5.0f, 2e6f, -5.0f},  // stored as given until the consistency check
        {nan, std::numeric_limits<float>::infinity(), 2e6f, -5.0f},
        {180.0f, 100.0f, 180.0f, 100.0f},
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
        // The component keeps degrees per second, and only the copy in the solver is scaled: 180
        // becomes about 3.1416.
        EXPECT_FLOAT_EQ(solver->m_MotorSpeed, row.storedSpeed * 0.017453292f);
    }
    EXPECT_FLOAT_EQ(solver->m_MotorSpeed, kWheelTestPi);
    scope->Step();
    EXPECT_NE(joint->GetMotorTorque(0.02f), 0.0f);
    EXPECT_EQ(joint->GetMotorTorque(0.00005f), 0.0f);
    // One step is enough because the limit of 100 is ample. Each unit box of mass 1 has an inertia
    // of 1/6, so turning the two against each other at 3.14 takes an impulse of about 3.14 / 12 =
    // 0.26, while 100 over a step of 0.02 allows 2.
    EXPECT_NEAR(joint->GetJointSpeed(), 180.0f, 0.5f) << "the wheel's turn less the car's, degrees";

    // Placed 5 to the side, clear of the car and the wheel, to check the same small-step rule on
    // the slider's force.
    Rigidbody2D* carriage = Box("Carriage", Vector3f(5.0f, 0.0f, 0.0f));
    auto* slider = Add<SliderJoint2D>(*carriage);
    JointMotor2D motor;
    motor.m_MotorSpeed = 1.0f;
    slider->SetMotor(motor);
    scope->Step();
    EXPECT_NE(slider->GetMotorForce(0.02f), 0.0f);
    EXPECT_EQ(slider->GetMotorForce(0.00005f), 0.0f);
}

TEST_F(SpringAndWheelJoint2DTest, LoadedWheelValuesAreClampedAndThoseThatAreNotFiniteTakeTheirDefaults)
{
    // This joint only supplies the stored bytes. Its five values are distinct markers, so that
    // each replacement below hits the field it is meant for.
    auto* source = static_cast<WheelJoint2D*>(scope->MakeObject(WheelJoint2D::GetClassTypeRecord()));
    JointMotor2D motor;
    motor.m_MotorSpeed = 11.0f;
    motor.m_MaximumMotorForce = 22.0f;
    source->SetMotor(motor);
    JointSuspension2D suspension;
    suspension.m_DampingRatio = 0.33f;
    suspension.m_Frequency = 44.0f;
    suspension.m_Angle = 55.0f;
    source->SetSuspension(suspension);
    StoredObject stored = StoreJointAtVersion(*source, 4);
    ASSERT_TRUE(ReplaceStoredFloat(stored, 11.0f, 3e6f));
    // Written into the bytes because SetMotor refuses a force that is not finite.
    ASSERT_TRUE(ReplaceStoredFloat(stored, 22.0f, std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 0.33f, 4.0f));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 44.0f, -1.0f));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 55.0f, -std::numeric_limits<float>::infinity()));
    auto* joint = LoadStoredJoint<WheelJoint2D>(*scope, stored);
    // Loading does clamp the speed, 3e6 to 1000000, although the setter would have stored it as
    // given.
    EXPECT_EQ(joint->GetMotor().m_MotorSpeed, 1000000.0f);
    EXPECT_EQ(joint->GetMotor().m_MaximumMotorForce, 10000.0f);
    EXPECT_EQ(joint->GetSuspension().m_DampingRatio, 1.0f);
    EXPECT_EQ(joint->GetSuspension().m_Frequency, 0.0f);
    // Negative infinity takes the default of 90 and is not clamped to the lowest angle, just as
    // the NaN force above loads as 10000. The finite values are clamped instead: damping 4 to 1
    // and frequency -1 to 0.
    EXPECT_EQ(joint->GetSuspension().m_Angle, 90.0f);
}
