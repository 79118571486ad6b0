// The wheel joint: the axis freeze without spring or motor, the saturated motor, the spring along
// the axis, and the joint angle without a reference.
#include <cmath>

#include "Runtime/2D/Solver/Joints/WheelJoint.h"
#include "Runtime/2D/Solver/Tests/JointTestFixture.h"

namespace solver2d
{
namespace
{
class WheelJointTests : public JointTest
{
protected:
    // A wheel on a static body, free along the world axis through its centre.
    b2WheelJoint* Wheel(b2Body** wheel, b2Vec2 axis, float frequencyHz, bool motor)
    {
        b2Body* ground = Ground();
        *wheel = AddBody(kDynamicBody, {0, 1});
        AddCircle(*wheel, 0.5f);
        b2WheelJointDef def;
        def.SetFromWorldAnchors(ground, *wheel, (*wheel)->GetWorldCenter(), axis);
        def.frequencyHz = frequencyHz;
        def.dampingRatio = 0.7f;
        def.enableMotor = motor;
        def.motorSpeed = 100.0f;
        def.maxMotorTorque = 0.5f;
        return Create<b2WheelJoint>(def);
    }
};

TEST_F(WheelJointTests, WithoutSpringOrMotorItFreezesOneAxisAndStartsEachStepFromZero)
{
    b2Body* wheel;
    // Free along x, held along y against gravity.
    b2WheelJoint* joint = Wheel(&wheel, {1, 0}, 0.0f, false);
    wheel->m_LinearVelocity = {2, 0};
    for (int32_t i = 0; i < 50; ++i)
    {
        Step();
        EXPECT_NEAR(wheel->GetWorldCenter().y, 1.0f, kJointLinearTolerance);
        // The line impulse held the wheel up during the step, yet the next step starts from zero
        // even with warm starting on.
        EXPECT_GT(joint->m_Impulse, 0.0f);
        TwoBodyContext two(joint->m_BodyA, wheel, kDt, true);
        joint->PrepareVelocitySolve(two.context);
        EXPECT_EQ(joint->m_Impulse, 0.0f);
        EXPECT_EQ(joint->m_SpringImpulse, 0.0f);
        EXPECT_EQ(joint->m_MotorImpulse, 0.0f);
    }
    EXPECT_NEAR(wheel->GetWorldCenter().x, 2.0f, 1e-3f);
    // No spring: the reaction has no share along the axis.
    EXPECT_EQ(Dot(joint->GetReactionForce(1.0f / kDt), {1, 0}), 0.0f);
}

TEST_F(WheelJointTests, ASaturatedMotorHoldsItsMaximumImpulse)
{
    world->SetGravity({0, 0});
    b2Body* wheel;
    b2WheelJoint* joint = Wheel(&wheel, {1, 0}, 0.0f, true);
    for (int32_t i = 0; i < 3; ++i)
    {
        Step();
        EXPECT_FLOAT_EQ(joint->m_MotorImpulse, kDt * 0.5f);
        EXPECT_FLOAT_EQ(joint->GetMotorTorque(1.0f / kDt), 0.5f);
    }
    EXPECT_GT(joint->GetJointSpeed(), 0.0f);
    EXPECT_LT(joint->GetJointSpeed(), 100.0f);
}

TEST_F(WheelJointTests, TheSpringAlongTheAxisBouncesTheWheelAroundItsRestPosition)
{
    world->SetGravity({0, 0});
    b2Body* wheel;
    // A vertical suspension, the wheel pushed downwards.
    b2WheelJoint* joint = Wheel(&wheel, {0, 1}, 2.0f, false);
    wheel->m_LinearVelocity = {0, -1};
    float lowest = 0.0f;
    float highest = 0.0f;
    for (int32_t i = 0; i < 100; ++i)
    {
        Step();
        float translation = joint->GetJointTranslation();
        lowest = std::fmin(lowest, translation);
        highest = std::fmax(highest, translation);
    }
    EXPECT_LT(lowest, -0.03f);
    EXPECT_GT(highest, 0.0f) << "the spring never pushed the wheel back past its rest position";
    EXPECT_NEAR(joint->GetJointTranslation(), 0.0f, 0.01f) << "damping 0.7 settles it";
    EXPECT_NEAR(wheel->GetWorldCenter().x, 0.0f, kJointLinearTolerance);
}

TEST_F(WheelJointTests, TheJointAngleIsTheBodiesDifferenceWithoutAReference)
{
    b2Body* a = AddBody(kDynamicBody, {0, 0}, 0.3f);
    AddCircle(a, 0.5f);
    b2Body* b = AddBody(kDynamicBody, {2, 0}, 1.0f);
    AddCircle(b, 0.5f);
    b2WheelJointDef def;
    def.SetFromWorldAnchors(a, b, b->GetWorldCenter(), {0, 1});
    auto* joint = Create<b2WheelJoint>(def);
    EXPECT_FLOAT_EQ(joint->GetJointAngle(), 0.7f);
    EXPECT_NEAR(joint->GetJointTranslation(), 0.0f, 1e-6f);
    a->PutToSleep();
    b->PutToSleep();
    joint->SetMotorSpeed(1.0f);
    EXPECT_TRUE(a->IsAwake());
    EXPECT_TRUE(b->IsAwake());
}
} // namespace
} // namespace solver2d
