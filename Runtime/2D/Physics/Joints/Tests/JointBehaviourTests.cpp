// What the joints make bodies do, against references the tests compute: a hinge motor's speed,
// a hinge pendulum's period, a target joint's drag and a slider's limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/2D/Physics/Joints/FixedJoint2D.h"
#include "Runtime/2D/Physics/Joints/HingeJoint2D.h"
#include "Runtime/2D/Physics/Joints/SliderJoint2D.h"
#include "Runtime/2D/Physics/Joints/SpringJoint2D.h"
#include "Runtime/2D/Physics/Joints/TargetJoint2D.h"
#include "Runtime/2D/Physics/Joints/Tests/JointComponentTest.h"
#include "Runtime/2D/Physics/Joints/WheelJoint2D.h"

namespace
{
constexpr double kBehaviourPi = 3.14159265358979323846;

class JointBehaviourTest : public JointComponentTest
{
public:
    using JointComponentTest::Add;
};
} // namespace

// The own body is the joint's first body: the motor drives the ground's turn less the wheel's,
// so the wheel turns the other way at the motor's speed.
TEST_F(JointBehaviourTest, AHingeMotorTurnsAWheelAtItsSpeedFromTheFirstStep)
{
    NoGravity();
    Rigidbody2D* wheel = Box("Wheel", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = Add<HingeJoint2D>(*wheel);
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    motor.m_MaximumMotorForce = 1000000.0f;
    joint->SetMotor(motor);
    const double expected = -kBehaviourPi / 2.0;
    for (int step = 1; step <= 5; ++step)
    {
        SCOPED_TRACE(step);
        scope->Step();
        EXPECT_NEAR(wheel->GetBody()->m_AngularVelocity, expected, 1e-4);
        EXPECT_NEAR(joint->GetJointSpeed(), 90.0f, 1e-2f);
    }
}

// A 0.2 x 0.2 box 1.5 below the pin, let go at 4 degrees: a physical pendulum whose period is
// 2 pi sqrt(I / (m g L)) with I = m (L^2 + (w^2 + h^2) / 12), lengthened by theta0^2 / 16 for the
// swing's amplitude. Its angular velocity crosses zero at each end of the swing, half a period
// apart.
TEST_F(JointBehaviourTest, AHingePendulumSwingsWithThePeriodOfAPhysicalPendulum)
{
    const double length = 1.5, width = 0.2, height = 0.2, gravity = 9.81;
    const double release = 4.0 * kBehaviourPi / 180.0;
    const double period = 2.0 * kBehaviourPi *
                          std::sqrt((length * length + (width * width + height * height) / 12.0) / (gravity * length)) *
                          (1.0 + release * release / 16.0);

    const Vector3f start(float(length * std::sin(release)), float(-length * std::cos(release)), 0.0f);
    Rigidbody2D* bob = Box("Bob", start, 4.0f, Vector2f(float(width), float(height)));
    bob->SetAngularDrag(0.0f);
    auto* joint = AddUnbuilt<HingeJoint2D>(*bob);
    joint->SetAnchor(Vector2f(0.0f, float(length)));
    joint->SetAutoConfigureConnectedAnchor(true);
    joint->SetEnabled(true);
    ASSERT_NEAR(joint->GetConnectedAnchor().x, 0.0f, 1e-5f) << "the pin at the world origin";
    ASSERT_NEAR(joint->GetConnectedAnchor().y, 0.0f, 1e-5f);

    const double step = scope->FixedStep();
    std::vector<double> crossings;
    double previous = bob->GetBody()->m_AngularVelocity;
    for (int i = 1; i <= int(5.0 * period / step) && crossings.size() < 7; ++i)
    {
        scope->Step();
        const double now = bob->GetBody()->m_AngularVelocity;
        if (i > 1 && ((previous < 0.0) != (now < 0.0)))
            crossings.push_back((i - 1 + previous / (previous - now)) * step);
        previous = now;
    }
    ASSERT_GE(crossings.size(), 5u);
    const double measured = 2.0 * (crossings.back() - crossings.front()) / double(crossings.size() - 1);
    EXPECT_NEAR(measured, period, 0.01 * period) << "expected " << period;
}

// Frequency 5 and damping ratio 1: a critically damped spring of omega = 2 pi 5 whose remaining
// distance after t is d0 (1 + omega t) exp(-omega t), far below 0.01 after 2 s.
TEST_F(JointBehaviourTest, ATargetJointDragsItsBodyToTheTarget)
{
    NoGravity();
    Rigidbody2D* body = Box("Dragged", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = Add<TargetJoint2D>(*body);
    joint->SetTarget(Vector2f(4.0f, -3.0f));
    const double omega = 2.0 * kBehaviourPi * joint->GetFrequency();
    const double seconds = 2.0;
    const double reference = 5.0 * (1.0 + omega * seconds) * std::exp(-omega * seconds);
    ASSERT_LT(reference, 0.01);
    scope->Step(int(seconds / scope->FixedStep() + 0.5));
    const solver2d::b2Vec2 at = body->GetBody()->m_Pose.position;
    EXPECT_LT(std::hypot(at.x - 4.0, at.y + 3.0), 0.01);
}

// Driven along x towards its upper limit of 2: the carriage stops there (the motor presses it
// into the limit all along). The joint's translation
// is the ground anchor's offset from the carriage's, so the carriage ends 2 to the left.
TEST_F(JointBehaviourTest, ASliderWithLimitsStopsItsBodyAtTheLimit)
{
    NoGravity();
    Rigidbody2D* carriage = Box("Carriage", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = Add<SliderJoint2D>(*carriage);
    JointTranslationLimits2D limits;
    limits.m_LowerTranslation = -1.0f;
    limits.m_UpperTranslation = 2.0f;
    joint->SetLimits(limits);
    JointMotor2D motor;
    motor.m_MotorSpeed = 3.0f;
    motor.m_MaximumMotorForce = 1000.0f;
    joint->SetMotor(motor);
    scope->Step(100);
    // The solver lets a limit be passed by its linear tolerance, 0.005; beyond that only the
    // rounding of a float near 2.
    const float tolerance = 0.005f + 4e-7f;
    EXPECT_NEAR(joint->GetJointTranslation(), 2.0f, tolerance);
    EXPECT_NEAR(carriage->GetBody()->m_Pose.position.x, -2.0f, tolerance);
    EXPECT_NEAR(carriage->GetBody()->m_Pose.position.y, 0.0f, 0.005f);
    EXPECT_EQ(joint->GetLimitState(), 2);
}

// A frequency in range but so low that the spring's softness overflows a float over the step (the
// scene fuzz target found 6.35e-22 Hz on a fixed joint): such a spring holds nothing, and the
// bodies fall on with finite poses rather than NaN.
TEST_F(JointBehaviourTest, ASpringTooWeakToActOverAStepLeavesTheBodiesFinite)
{
    const float frequency = 6.35281e-22f;
    const struct
    {
        const char* kind;
        void (*add)(JointBehaviourTest& test, Rigidbody2D& own, Rigidbody2D& other, float frequency);
    } cases[] = {
        {"fixed",
            [](JointBehaviourTest& test, Rigidbody2D& own, Rigidbody2D& other, float hz) {
                auto* joint = test.Add<FixedJoint2D>(own);
                joint->SetConnectedBody(other.GetInstanceID());
                joint->SetFrequency(hz);
            }},
        {"spring",
            [](JointBehaviourTest& test, Rigidbody2D& own, Rigidbody2D& other, float hz) {
                auto* joint = test.Add<SpringJoint2D>(own);
                joint->SetConnectedBody(other.GetInstanceID());
                joint->SetFrequency(hz);
            }},
        {"wheel",
            [](JointBehaviourTest& test, Rigidbody2D& own, Rigidbody2D& other, float hz) {
                auto* joint = test.Add<WheelJoint2D>(own);
                joint->SetConnectedBody(other.GetInstanceID());
                JointSuspension2D suspension;
                suspension.m_Frequency = hz;
                suspension.m_DampingRatio = 0.0f;
                joint->SetSuspension(suspension);
            }},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.kind);
        Rigidbody2D* own = Box("Own", Vector3f(0.0f, 0.0f, 0.0f), 10.0f, Vector2f(1.0f, 1.0f), Rigidbody2D::kKinematic);
        Rigidbody2D* other = Box("Other", Vector3f(0.5f, -1.5f, 0.0f));
        row.add(*this, *own, *other, frequency);
        own->GetBody()->m_AngularVelocity = 2.0f;
        for (int step = 0; step < 30; ++step)
        {
            scope->Step();
            for (const Rigidbody2D* body : {own, other})
            {
                EXPECT_TRUE(std::isfinite(body->GetBody()->m_Pose.position.x)) << step;
                EXPECT_TRUE(std::isfinite(body->GetBody()->m_Pose.position.y)) << step;
                EXPECT_TRUE(std::isfinite(body->GetBody()->GetAngle())) << step;
            }
        }
        own->GetGameObjectPtr()->SetActive(false);
        other->GetGameObjectPtr()->SetActive(false);
    }
}
