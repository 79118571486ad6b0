// The prismatic joint: limits that act as one translation or as a range, the position correction
// past a limit, the motor, and the joint speed of turning bodies.
#include <cmath>

#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Joints/PrismaticJoint.h"
#include "Runtime/2D/Solver/Tests/JointTestFixture.h"

namespace solver2d
{
namespace
{
// The fixture puts a static body on side A and the box on side B, so only the box can move. With
// both anchors at the body centres, the joint translation is simply the box's x, and the tests
// below read it that way.
class PrismaticJointTests : public JointTest
{
protected:
    // A box on a static body, sliding along x from its centre, without gravity.
    b2PrismaticJoint* Slider(b2Body** box, b2Vec2 position, const b2PrismaticJointDef& settings)
    {
        world->SetGravity({0, 0});
        b2Body* ground = Ground();
        *box = Box(position);
        // The settings are copied first and then overwritten, so a test's limits and motor pass
        // through while its bodies, anchors and axis are replaced.
        b2PrismaticJointDef def = settings;
        def.bodyA = ground;
        def.bodyB = *box;
        def.localAnchorA = {0, 0};
        def.localAnchorB = {0, 0};
        // The axis is given with length 2 on purpose of scale: the translations and speeds
        // expected below are in plain world units, which holds only if the joint normalises it.
        def.localAxisA = {2, 0};
        return Create<b2PrismaticJoint>(def);
    }
};

TEST_F(PrismaticJointTests, LimitsCloserThanOneHundredthActAsOneTranslationAndWiderOnesAsARange)
{
    struct Row
    {
        const char* scene;
        float lower, upper;
        bool motor;
        b2JointLimitState state;
        float translation;
        float tolerance;
    };
    // The ranges lie on either side of the 0.01 threshold. In the narrow rows the joint stays at
    // the lower value instead of drifting within its 0.005.
    const Row rows[] = {
        {"0.005 apart: held at 0", 0.0f, 0.005f, false, kLimitEqual, 0.0f, kJointLinearTolerance},
        {"0.02 apart: slides to the upper limit", 0.0f, 0.02f, false, kLimitAtUpper, 0.02f, kJointLinearTolerance},
        {"0.005 apart with the motor on: the motor does nothing", 0.0f, 0.005f, true, kLimitEqual, 0.0f,
            kJointLinearTolerance},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scene);
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, 0.0f});
        b2PrismaticJointDef def;
        def.enableLimit = true;
        def.lowerTranslation = row.lower;
        def.upperTranslation = row.upper;
        def.enableMotor = row.motor;
        // Speed and force are set for each row but matter only where the motor is enabled. There
        // they would drive the box at 5 if equal limits did not switch the motor off.
        def.motorSpeed = 5.0f;
        def.maxMotorForce = 1000.0f;
        b2Body* box;
        b2PrismaticJoint* joint = Slider(&box, {0, 0}, def);
        // The starting velocity also has a sideways part and a spin, so the y and angle checks
        // below show that the joint removes both. A free box would travel about 0.2 along x in the
        // twenty steps, far past 0.02.
        box->m_LinearVelocity = {0.5f, 0.3f};
        box->m_AngularVelocity = 1.0f;
        Step(20);
        EXPECT_EQ(joint->m_LimitState, row.state);
        EXPECT_NEAR(joint->GetJointTranslation(), row.translation, row.tolerance);
        EXPECT_NEAR(box->GetWorldCenter().y, 0.0f, kJointLinearTolerance);
        EXPECT_NEAR(box->GetAngle(), 0.0f, kJointAngularTolerance);
        EXPECT_EQ(joint->m_MotorImpulse, 0.0f);
        // This destroys the row's world before the next one is constructed; assignment alone would
        // build the new one first. The box and joint pointers must not be used after it.
        world.reset();
    }
}

TEST_F(PrismaticJointTests, ATranslationPastTheUpperLimitIsCorrectedByAtMostTheLinearCorrectionPerIteration)
{
    b2PrismaticJointDef def;
    def.enableLimit = true;
    def.lowerTranslation = 0.0f;
    def.upperTranslation = 0.5f;
    b2Body* box;
    // The box starts at x = 1, which is 0.5 past the upper limit.
    b2PrismaticJoint* joint = Slider(&box, {1, 0}, def);
    // Index 1 of the context's arrays is the box, the second body passed in.
    TwoBodyContext two(joint->m_BodyA, box, kDt, false);
    joint->PrepareVelocitySolve(two.context);
    EXPECT_EQ(joint->m_LimitState, kLimitAtUpper);
    // The translations below are worked out for this cap, so the test stops here if the setting
    // changes.
    ASSERT_FLOAT_EQ(gSolverSettings.maxLinearCorrection, 0.2f);
    // 0.005 of slop past the limit is left uncorrected.
    // Each iteration reports the error it found before correcting it: only the last one, at the
    // slop itself, lies on the tolerance.
    const float translations[] = {0.8f, 0.6f, 0.505f, 0.505f};
    for (int32_t i = 0; i < 4; ++i)
    {
        // Traced from 1.0: two capped moves of 0.2 give 0.8 and 0.6. The remaining error of 0.1
        // less the slop is 0.095, below the cap, which gives 0.505. The fourth call finds nothing
        // left to move.
        bool done = joint->SolvePosition(two.context);
        EXPECT_NEAR(two.positions[1].c.x, translations[i], 1e-5f) << "iteration " << i;
        // The fourth result is not checked, because rounding could tip an error equal to the
        // tolerance either way.
        if (i < 3)
        {
            EXPECT_FALSE(done) << "iteration " << i;
        }
    }
}

TEST_F(PrismaticJointTests, BodiesWithoutRotationalInertiaStillSlideOnlyAlongTheAxis)
{
    // A static body and a body of fixed rotation: no rotational inertia on either side, so the
    // angular row would leave the matrix singular without its fallback, and the box would fall.
    b2Body* ground = Ground();
    b2Body* box = Box({0, 0});
    box->ChangeFixedRotation(true);
    ASSERT_EQ(box->m_InvInertia, 0.0f);
    // Slider is not used here, since it would switch off the gravity that pulls the box off the
    // axis. The limits of ±5 are enabled but never reached.
    b2PrismaticJointDef def;
    def.bodyA = ground;
    def.bodyB = box;
    def.enableLimit = true;
    def.lowerTranslation = -5.0f;
    def.upperTranslation = 5.0f;
    auto* joint = Create<b2PrismaticJoint>(def);
    box->m_LinearVelocity = {1, 0};
    Step(25);
    EXPECT_NEAR(box->GetWorldCenter().y, 0.0f, kJointLinearTolerance);
    // Twenty-five steps of 0.02 at speed 1 make 0.5.
    EXPECT_NEAR(joint->GetJointTranslation(), 0.5f, 0.01f);
    // Both inverse inertias are zero, so this diagonal entry would be zero as well; the joint
    // stores 1 in its place.
    EXPECT_EQ(joint->m_K.col2.y, 1.0f);
}

TEST_F(PrismaticJointTests, AtALimitTheJointOnlyPushesAwayAndReleasesASlideLeavingIt)
{
    struct Row
    {
        const char* motion;
        float translation;
        float speed;
        b2JointLimitState state;
        float speedAfter;
        bool pushes;
    };
    // Each translation lies 0.1 outside the limits of ±1. A single velocity iteration must cancel
    // a speed of 2 towards the limit and leave a speed of 2 away from it untouched.
    const Row rows[] = {
        {"past the lower limit, sliding into it: stopped", -1.1f, -2.0f, kLimitAtLower, 0.0f, true},
        {"past the lower limit, sliding away: released", -1.1f, 2.0f, kLimitAtLower, 2.0f, false},
        {"past the upper limit, sliding into it: stopped", 1.1f, 2.0f, kLimitAtUpper, 0.0f, true},
        {"past the upper limit, sliding away: released", 1.1f, -2.0f, kLimitAtUpper, -2.0f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.motion);
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, 0.0f});
        b2PrismaticJointDef def;
        def.enableLimit = true;
        def.lowerTranslation = -1.0f;
        def.upperTranslation = 1.0f;
        b2Body* box;
        b2PrismaticJoint* joint = Slider(&box, {row.translation, 0}, def);
        // The speed must be set before the context is built, because the solver works on the
        // context's velocities and not on the body's.
        box->m_LinearVelocity = {row.speed, 0};
        TwoBodyContext two(joint->m_BodyA, box, kDt, false);
        joint->PrepareVelocitySolve(two.context);
        ASSERT_EQ(joint->m_LimitState, row.state);
        joint->SolveVelocity(two.context);
        EXPECT_NEAR(two.velocities[1].v.x, row.speedAfter, 1e-5f);
        // The limit impulse is positive at the lower limit and negative at the upper one. It is
        // clamped to that side, so a box moving away gets exactly zero.
        if (row.pushes)
            EXPECT_GT(row.state == kLimitAtLower ? joint->m_Impulse.z : -joint->m_Impulse.z, 0.0f);
        else
            EXPECT_EQ(joint->m_Impulse.z, 0.0f);
        world.reset();
    }
}

TEST_F(PrismaticJointTests, TheMotorDrivesTheTranslationUpToItsForce)
{
    b2PrismaticJointDef def;
    def.enableMotor = true;
    def.motorSpeed = 1.5f;
    def.maxMotorForce = 1000.0f;
    b2Body* box;
    b2PrismaticJoint* joint = Slider(&box, {0, 0}, def);
    Step(3);
    EXPECT_NEAR(joint->GetJointSpeed(), 1.5f, 1e-4f);
    joint->SetMaxMotorForce(0.5f);
    joint->SetMotorSpeed(-100.0f);
    Step();
    // The force is the step's impulse times the inverse time step. Reaching -100 would need far
    // more than 0.5, so the force sits at its maximum, with the sign of the wanted speed.
    EXPECT_FLOAT_EQ(joint->GetMotorForce(1.0f / kDt), -0.5f);
}

TEST_F(PrismaticJointTests, TheJointSpeedOfBodiesTurningTogetherIncludesTheTurningOfTheAxis)
{
    world->SetGravity({0, 0});
    b2Body* a = Box({0, 0});
    b2Body* b = Box({2, 1});
    b2PrismaticJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.localAnchorA = {0, 0};
    def.localAnchorB = {0, 0};
    auto* joint = Create<b2PrismaticJoint>(def);
    a->m_AngularVelocity = 1.0f;
    // Because b's anchor is its own centre, its spin adds nothing to the joint speed.
    b->m_AngularVelocity = 1.0f;
    struct Row
    {
        const char* motion;
        b2Vec2 velocityB;
        float speed;
    };
    // With a at rest and the axis along x, the speed is b's x velocity plus the axis term. The
    // axis turns towards (0, 1), and its product with the offset (2, 1) is 1, so the rows give -1
    // + 1 = 0, 0 + 1 = 1 and -0.5 + 1 = 0.5.
    const Row rows[] = {
        // Turning rigidly about a, b keeps its place along the turning axis.
        {"b carried round with a", {-1, 2}, 0.0f},
        // The axis sweeps past a b that stands still: the axis term alone.
        {"b standing while the axis turns", {0, 0}, 1.0f},
        {"b carried round and sliding outwards", {-0.5f, 2}, 0.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.motion);
        b->m_LinearVelocity = row.velocityB;
        EXPECT_NEAR(joint->GetJointSpeed(), row.speed, 1e-6f);
    }
}
} // namespace
} // namespace solver2d
