// Values written by the animation systems (loaded state with bit 0x10) are pushed into the live
// solver joint as their setters push them, but the motor and limit switches stay as they were:
// the setters turn them on, the animated state must not.
#include <gtest/gtest.h>

#include "Runtime/2D/Physics/Joints/HingeJoint2D.h"
#include "Runtime/2D/Physics/Joints/SliderJoint2D.h"
#include "Runtime/2D/Physics/Joints/Tests/JointComponentTest.h"
#include "Runtime/2D/Physics/Joints/WheelJoint2D.h"
#include "Runtime/2D/Solver/Joints/PrismaticJoint.h"
#include "Runtime/2D/Solver/Joints/RevoluteJoint.h"
#include "Runtime/2D/Solver/Joints/WheelJoint.h"

namespace
{
// The mode bit that makes ApplyLoadedState push the values into the live joint.
constexpr int32_t kAnimatedValues = 0x10;

class AnimatedJointValuesTest : public JointComponentTest
{
};
} // namespace

TEST_F(AnimatedJointValuesTest, AnimatedValuesArePushedWithTheMotorAndLimitSwitchesKept)
{
    NoGravity();
    Rigidbody2D* body = Box("Body", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* other = Box("Other", Vector3f(0.0f, -1.0f, 0.0f));
    auto* hinge = Add<HingeJoint2D>(*body);
    auto* slider = Add<SliderJoint2D>(*body);
    // Added unbuilt so that the connected body is in place before enabling builds the joint.
    auto* wheel = AddUnbuilt<WheelJoint2D>(*body);
    wheel->SetConnectedBody(other->GetInstanceID());
    wheel->SetEnabled(true);
    ASSERT_NE(wheel->GetSolverJoint(), nullptr);
    // One motor serves all three joints, but its 45 means degrees per second for the hinge and the
    // wheel and units per second for the slider.
    JointMotor2D motor;
    motor.m_MotorSpeed = 45.0f;
    hinge->SetMotor(motor);
    slider->SetMotor(motor);
    wheel->SetMotor(motor);
    JointAngleLimits2D angles;
    angles.m_UpperAngle = 30.0f;
    hinge->SetLimits(angles);
    JointTranslationLimits2D translations;
    translations.m_UpperTranslation = 1.0f;
    slider->SetLimits(translations);
    // Both rounds are needed: the off round catches a push that turns a switch on, the on round
    // one that clears it.
    for (const bool on : {false, true})
    {
        SCOPED_TRACE(on);
        // The switches are set after the motors and limits because SetMotor and SetLimits turn
        // them on themselves.
        hinge->SetUseMotor(on);
        hinge->SetUseLimits(on);
        slider->SetUseMotor(on);
        slider->SetUseLimits(on);
        wheel->SetUseMotor(on);
        hinge->ApplyLoadedState(kAnimatedValues);
        slider->ApplyLoadedState(kAnimatedValues);
        wheel->ApplyLoadedState(kAnimatedValues);
        EXPECT_EQ(hinge->GetUseMotor(), on);
        EXPECT_EQ(hinge->GetUseLimits(), on);
        EXPECT_EQ(slider->GetUseMotor(), on);
        EXPECT_EQ(slider->GetUseLimits(), on);
        EXPECT_EQ(wheel->GetUseMotor(), on);
        // Fetched again in each round, after the load, so the checks read the joint that is live
        // now.
        const auto& revolute = *static_cast<solver2d::b2RevoluteJoint*>(hinge->GetSolverJoint());
        const auto& prismatic = *static_cast<solver2d::b2PrismaticJoint*>(slider->GetSolverJoint());
        const auto& axle = *static_cast<solver2d::b2WheelJoint*>(wheel->GetSolverJoint());
        // The solver holds its own copies of the switches. Restoring only the component's flag
        // after a push would pass the checks above and fail here.
        EXPECT_EQ(revolute.m_EnableMotor, on);
        EXPECT_EQ(revolute.m_EnableLimit, on);
        EXPECT_EQ(prismatic.m_EnableMotor, on);
        EXPECT_EQ(prismatic.m_EnableLimit, on);
        EXPECT_EQ(axle.m_EnableMotor, on);
        // The solver takes angles in radians: 45 degrees is about 0.7854 and 30 degrees about
        // 0.5236.
        EXPECT_FLOAT_EQ(revolute.m_MotorSpeed, 45.0f * 0.017453292f);
        EXPECT_FLOAT_EQ(revolute.m_UpperAngle, 30.0f * 0.017453292f);
        // The slider's values are lengths and reach the solver unconverted, so they are compared
        // exactly.
        EXPECT_EQ(prismatic.m_MotorSpeed, 45.0f);
        EXPECT_EQ(prismatic.m_UpperTranslation, 1.0f);
        EXPECT_FLOAT_EQ(axle.m_MotorSpeed, 45.0f * 0.017453292f);
    }
}
