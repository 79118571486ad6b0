// The revolute joint: a pendulum's period, the same pendulum beside the peer solver's, limits that
// act as one angle or as a range, the motor, and which setters wake the bodies.
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/2D/Solver/Joints/RevoluteJoint.h"
#include "Runtime/2D/Solver/Tests/JointTestFixture.h"
#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"
#include "Runtime/2D/Solver/TestSupport/SolverScene.h"

namespace solver2d
{
namespace
{
// The static body never turns, so the joint angle and joint speed are those of the box. The pin
// sits at the box's centre, so limits and motor should change only its spin and never its linear
// velocity.
class RevoluteJointTests : public JointTest
{
protected:
    // A box pinned at its centre to a static body, turning freely without gravity.
    b2RevoluteJoint* Pin(b2Body** box, const b2RevoluteJointDef& settings)
    {
        world->SetGravity({0, 0});
        b2Body* ground = Ground();
        *box = Box({0, 0});
        // Only the bodies are replaced in the copy; limits, motor and anchors stay as the caller
        // set them.
        b2RevoluteJointDef def = settings;
        def.bodyA = ground;
        def.bodyB = *box;
        return Create<b2RevoluteJoint>(def);
    }
};

// A 0.1 x 0.1 box on an arm of 1 below a static pivot, released at 3 degrees.
std::string PendulumScene()
{
    // The bob is placed at about (0.052336, -0.998630). std::to_string writes six decimals, so the
    // arm differs from 1 by no more than about a millionth.
    float angle = 3.0f * kDegree;
    return "gravity 0 -9.81\nbody static 0 0\nbody dynamic " + std::to_string(std::sin(angle)) + " "
        + std::to_string(-std::cos(angle)) + "\nbox 0.05 0.05\njoint revolute 0 1 0 0\n";
}

Scene ParsePendulum()
{
    // This function returns a value, and GoogleTest's ASSERT macros work only in void functions. A
    // parse failure is therefore recorded by EXPECT, and the scene is returned regardless.
    Scene scene;
    std::string error;
    EXPECT_TRUE(ParseScene(PendulumScene(), &scene, &error)) << error;
    return scene;
}

TEST_F(RevoluteJointTests, APendulumSwingsWithThePeriodOfItsLength)
{
    SolverSceneWorld pendulum(ParsePendulum());
    ASSERT_EQ(pendulum.joints.size(), 1u);
    b2Body* bob = pendulum.bodies[1];
    // A fine step keeps the integration error small against the 1% allowed at the end.
    const float dt = 1.0f / 600.0f;
    // Zero crossings of the angular velocity come every half period; linear interpolation between
    // steps places each one.
    std::vector<float> crossings;
    float previous = bob->m_AngularVelocity;
    // Half a period is about 1.003 s, so the seventh crossing comes near 7 s. The ten-second bound
    // ends the loop if the pendulum does not swing.
    for (int32_t i = 1; i <= 600 * 10 && crossings.size() < 7; ++i)
    {
        pendulum.Step(dt, 8, 3);
        float w = bob->m_AngularVelocity;
        // The bob starts at rest, and a zero velocity has no direction to change from, so the
        // first step is not counted. For the interpolation, going from -0.01 to 0.03 gives 0.03 /
        // 0.04, a crossing 0.75 of a step before i. The divisor cannot be zero, since the two
        // values lie on different sides of the sign test.
        if (i > 1 && (w > 0.0f) != (previous > 0.0f))
            crossings.push_back(dt * (static_cast<float>(i) - w / (w - previous)));
        previous = w;
    }
    // This also guards the indexing of crossings[6] below.
    ASSERT_EQ(crossings.size(), 7u);
    // Seven crossings enclose six half periods, which are three whole ones.
    float period = (crossings[6] - crossings[0]) / 3.0f;
    // The small-angle formula for an arm of 1 gives about 2.006 s. The 1% tolerance leaves room
    // for the 3 degree swing and for the box's own inertia, which together lengthen the period by
    // about 0.1%.
    const float expected = 2.0f * kSolverPi * std::sqrt(1.0f / 9.81f);
    EXPECT_NEAR(period, expected, 0.01f * expected);
}

TEST_F(RevoluteJointTests, APendulumFollowsThePeerSolversPendulum)
{
    // One parsed scene feeds both solvers, so they start from identical numbers, and body 1 is the
    // bob in each.
    Scene scene = ParsePendulum();
    SolverSceneWorld engine(scene);
    solverpeer::PeerWorld peer(scene.gravityX, scene.gravityY);
    BuildPeerScene(scene, &peer);
    // A hundred steps of 0.02 cover 2 s, close to one full swing. The assertions stop at the first
    // step that drifts apart and name it.
    for (int32_t i = 0; i < 100; ++i)
    {
        engine.Step(0.02f, 8, 3);
        peer.Step(0.02f, 8, 3);
        float x, y, angle;
        peer.GetPose(1, &x, &y, &angle);
        ASSERT_NEAR(engine.bodies[1]->GetAngle(), angle, 1e-3f) << "step " << i;
        ASSERT_NEAR(engine.bodies[1]->GetWorldCenter().x, x, 1e-3f) << "step " << i;
    }
}

TEST_F(RevoluteJointTests, LimitsCloserThanFourDegreesActAsOneAngleAndWiderOnesAsARange)
{
    struct Row
    {
        const char* scene;
        float lowerDegrees, upperDegrees;
        bool motor;
        b2JointLimitState state;
        float angleDegrees;
        float toleranceDegrees;
    };
    const Row rows[] = {
        {"3 degrees apart: held at the lower angle", 0.0f, 3.0f, false, kLimitEqual, 0.0f, 0.5f},
        {"5 degrees apart: turns up to the upper limit", 0.0f, 5.0f, false, kLimitAtUpper, 5.0f, 2.0f},
        {"3 degrees apart with the motor on: the motor does nothing", 0.0f, 3.0f, true, kLimitEqual, 0.0f, 0.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scene);
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, 0.0f});
        b2RevoluteJointDef def;
        def.enableLimit = true;
        def.lowerAngle = row.lowerDegrees * kDegree;
        def.upperAngle = row.upperDegrees * kDegree;
        def.enableMotor = row.motor;
        def.motorSpeed = 10.0f;
        def.maxMotorTorque = 1000.0f;
        b2Body* box;
        b2RevoluteJoint* joint = Pin(&box, def);
        // At 1 radian per second, thirty steps would turn a free box by about 34 degrees, well
        // past the widest range of 5.
        box->m_AngularVelocity = 1.0f;
        Step(30);
        EXPECT_EQ(joint->m_LimitState, row.state);
        EXPECT_NEAR(joint->GetJointAngle(), row.angleDegrees * kDegree, row.toleranceDegrees * kDegree);
        EXPECT_EQ(joint->m_MotorImpulse, 0.0f);
        EXPECT_EQ(joint->GetMotorTorque(1.0f / kDt), 0.0f);
        world.reset();
    }
}

TEST_F(RevoluteJointTests, TheLimitImpulseIsDroppedOnEnteringALimitAndKeptWhileStayingThere)
{
    b2RevoluteJointDef def;
    def.enableLimit = true;
    def.lowerAngle = -10.0f * kDegree;
    def.upperAngle = 10.0f * kDegree;
    b2Body* box;
    b2RevoluteJoint* joint = Pin(&box, def);
    box->m_AngularVelocity = -2.0f;
    // Ten steps at -2 would turn the box by about 23 degrees, enough to reach the lower limit at
    // -10.
    Step(10);
    ASSERT_EQ(joint->m_LimitState, kLimitAtLower);
    // Pressed against the lower limit, it keeps its (pushing) limit impulse from step to step.
    box->m_AngularVelocity = -2.0f;
    Step();
    float pressed = joint->m_Impulse.z;
    EXPECT_GT(pressed, 0.0f);
    TwoBodyContext two(joint->m_BodyA, box, kDt);
    joint->PrepareVelocitySolve(two.context);
    EXPECT_EQ(joint->m_Impulse.z, pressed);
    // Moved to the upper limit, the state changes and the impulse starts from zero.
    joint->m_Impulse.z = 1.0f;
    // Only the context is changed, while the body itself stays at the lower limit. The joint picks
    // its limit state from the context's angle, here one degree past the upper limit.
    two.positions[1].a = 11.0f * kDegree;
    two.velocities[1] = {{0, 0}, 0};
    joint->PrepareVelocitySolve(two.context);
    EXPECT_EQ(joint->m_LimitState, kLimitAtUpper);
    EXPECT_EQ(joint->m_Impulse.z, 0.0f);
}

TEST_F(RevoluteJointTests, AtALimitTheJointOnlyPushesAwayAndReleasesATurnLeavingIt)
{
    struct Row
    {
        const char* motion;
        float angleDegrees;
        float spin;
        b2JointLimitState state;
        // After one velocity iteration.
        float spinAfter;
        bool pushes;
    };
    const Row rows[] = {
        {"at the lower limit, turning into it: stopped", -11.0f, -2.0f, kLimitAtLower, 0.0f, true},
        {"at the lower limit, turning away: released", -11.0f, 2.0f, kLimitAtLower, 2.0f, false},
        {"at the upper limit, turning into it: stopped", 11.0f, 2.0f, kLimitAtUpper, 0.0f, true},
        {"at the upper limit, turning away: released", 11.0f, -2.0f, kLimitAtUpper, -2.0f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.motion);
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, 0.0f});
        b2RevoluteJointDef def;
        def.enableLimit = true;
        def.lowerAngle = -10.0f * kDegree;
        def.upperAngle = 10.0f * kDegree;
        b2Body* box;
        b2RevoluteJoint* joint = Pin(&box, def);
        TwoBodyContext two(joint->m_BodyA, box, kDt, false);
        // Angle and spin are written straight into the context, so the box itself is neither
        // turned nor stepped. Each angle lies one degree outside the limits of ±10.
        two.positions[1].a = row.angleDegrees * kDegree;
        two.velocities[1].w = row.spin;
        joint->PrepareVelocitySolve(two.context);
        ASSERT_EQ(joint->m_LimitState, row.state);
        joint->SolveVelocity(two.context);
        EXPECT_NEAR(two.velocities[1].w, row.spinAfter, 1e-5f);
        // The limit impulse keeps its sign: positive at the lower limit, negative at the upper.
        if (row.pushes)
            EXPECT_GT(row.state == kLimitAtLower ? joint->m_Impulse.z : -joint->m_Impulse.z, 0.0f);
        else
            EXPECT_EQ(joint->m_Impulse.z, 0.0f);
        // The limit and the point constraint act in the same solve, so stopping the spin must not
        // leave any linear velocity behind.
        EXPECT_NEAR(two.velocities[1].v.Length(), 0.0f, 1e-6f) << "the pin moved";
        world.reset();
    }
}

TEST_F(RevoluteJointTests, TheMotorTurnsAFreeJointWithoutAnyReactionTorque)
{
    b2RevoluteJointDef def;
    def.enableMotor = true;
    def.motorSpeed = 2.0f;
    def.maxMotorTorque = 1000.0f;
    b2Body* box;
    b2RevoluteJoint* joint = Pin(&box, def);
    Step(5);
    EXPECT_NEAR(joint->GetJointSpeed(), 2.0f, 1e-4f);
    // No limit is enabled, so the reaction torque is exactly zero even after the motor has driven
    // the box.
    EXPECT_EQ(joint->GetReactionTorque(1.0f / kDt), 0.0f);
    // With a weak motor the torque saturates at its maximum.
    joint->SetMaxMotorTorque(0.01f);
    joint->SetMotorSpeed(-50.0f);
    Step();
    // Getting from 2 to -50 in one step needs far more torque than 0.01, so the result is the
    // maximum itself, negative like the wanted speed.
    EXPECT_FLOAT_EQ(joint->GetMotorTorque(1.0f / kDt), -0.01f);
}

TEST_F(RevoluteJointTests, UnchangedLimitSettersDoNotWakeButMotorSettersAlwaysDo)
{
    b2RevoluteJointDef def;
    def.enableLimit = true;
    def.lowerAngle = -0.5f;
    def.upperAngle = 0.5f;
    b2Body* box;
    b2RevoluteJoint* joint = Pin(&box, def);
    struct Row
    {
        const char* setter;
        void (*call)(b2RevoluteJoint*);
        bool wakes;
        bool dropsLimitImpulse;
    };
    // The rows share one joint and their order matters. The "current value" rows must run before
    // the upper limit becomes 0.6 and the limit is switched off, or their values would no longer
    // be the current ones.
    const Row rows[] = {
        {"SetEnableLimit with the current value", [](b2RevoluteJoint* j) { j->SetEnableLimit(true); }, false, false},
        {"SetLimits with the current values", [](b2RevoluteJoint* j) { j->SetLimits(-0.5f, 0.5f); }, false, false},
        {"SetLimits with a new upper", [](b2RevoluteJoint* j) { j->SetLimits(-0.5f, 0.6f); }, true, true},
        {"SetEnableLimit off", [](b2RevoluteJoint* j) { j->SetEnableLimit(false); }, true, true},
        {"SetEnableMotor with the current value", [](b2RevoluteJoint* j) { j->SetEnableMotor(false); }, true, false},
        {"SetMotorSpeed", [](b2RevoluteJoint* j) { j->SetMotorSpeed(1.0f); }, true, false},
        {"SetMaxMotorTorque", [](b2RevoluteJoint* j) { j->SetMaxMotorTorque(1.0f); }, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.setter);
        // Sleep and a non-zero limit impulse are restored before each call, so whatever an earlier
        // row woke or cleared cannot decide the result of this one.
        box->PutToSleep();
        joint->m_Impulse.z = 3.0f;
        row.call(joint);
        EXPECT_EQ(box->IsAwake(), row.wakes);
        EXPECT_EQ(joint->m_Impulse.z, row.dropsLimitImpulse ? 0.0f : 3.0f);
    }
}
} // namespace
} // namespace solver2d
