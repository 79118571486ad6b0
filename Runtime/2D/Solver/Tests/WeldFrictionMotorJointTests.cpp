// The weld joint, rigid and soft, the friction joint and the motor joint with its correction factor.
#include <cmath>

#include "Runtime/2D/Solver/Joints/FrictionJoint.h"
#include "Runtime/2D/Solver/Joints/MotorJoint.h"
#include "Runtime/2D/Solver/Joints/WeldJoint.h"
#include "Runtime/2D/Solver/Tests/JointTestFixture.h"

namespace solver2d
{
namespace
{
class WeldFrictionMotorJointTests : public JointTest
{
};

TEST_F(WeldFrictionMotorJointTests, ARigidWeldToAStaticBodyHoldsAndASoftOneSpringsBackInAngle)
{
    struct Row
    {
        const char* scene;
        float frequencyHz;
        // The largest angle seen over the run, and the angle at its end.
        float maxAngleAtMost, maxAngleAtLeast;
        float finalAngleAtMost;
    };
    const Row rows[] = {
        {"rigid", 0.0f, kJointAngularTolerance, 0.0f, kJointAngularTolerance},
        {"soft, 2 Hz", 2.0f, 1.0f, 0.05f, 0.05f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scene);
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, -9.81f});
        b2Body* ground = Ground();
        // A plank welded at its left end, sticking out sideways under gravity.
        b2Body* plank = AddBody(kDynamicBody, {1, 0});
        AddBox(plank, 1.0f, 0.1f);
        b2WeldJointDef def;
        def.bodyA = ground;
        def.bodyB = plank;
        def.localAnchorA = {0, 0};
        def.localAnchorB = {-1, 0};
        def.frequencyHz = row.frequencyHz;
        def.dampingRatio = 0.5f;
        auto* joint = Create<b2WeldJoint>(def);
        float maxAngle = 0.0f;
        for (int32_t i = 0; i < 150; ++i)
        {
            Step();
            maxAngle = std::fmax(maxAngle, std::fabs(RelativeAngle(ground, plank)));
            EXPECT_LE(Distance(joint->GetWorldAnchorA(), joint->GetWorldAnchorB()), kJointLinearTolerance);
        }
        EXPECT_LE(maxAngle, row.maxAngleAtMost);
        EXPECT_GE(maxAngle, row.maxAngleAtLeast);
        // Gravity's torque bends the spring to a steady sag (where the plank falls asleep); with
        // gravity gone and the plank woken, it springs back.
        world->SetGravity({0, 0});
        plank->Wake();
        Step(150);
        EXPECT_LE(std::fabs(RelativeAngle(ground, plank)), row.finalAngleAtMost);
        world.reset();
    }
}

TEST_F(WeldFrictionMotorJointTests, ASoftWeldsPositionSolveLeavesTheAngleToItsSpring)
{
    world->SetGravity({0, 0});
    b2Body* ground = Ground();
    b2Body* box = Box({0, 0}, 0.5f, 0.3f);
    b2WeldJointDef def;
    def.bodyA = ground;
    def.bodyB = box;
    def.frequencyHz = 1.0f;
    auto* joint = Create<b2WeldJoint>(def);
    TwoBodyContext two(ground, box, kDt);
    joint->PrepareVelocitySolve(two.context);
    EXPECT_TRUE(joint->SolvePosition(two.context));
    EXPECT_EQ(two.positions[1].a, 0.3f);
    joint->m_FrequencyHz = 0.0f;
    joint->PrepareVelocitySolve(two.context);
    EXPECT_FALSE(joint->SolvePosition(two.context));
    EXPECT_NEAR(two.positions[1].a, 0.0f, 1e-6f);
}

TEST_F(WeldFrictionMotorJointTests, FrictionResistsSlidingAndSpinningUpToItsLimits)
{
    struct Row
    {
        const char* scene;
        float maxForce, maxTorque;
        // Velocities after 10 steps, started at (2, 0) and 3.
        float speed, spin;
        float tolerance;
    };
    const Row rows[] = {
        {"zero limits: no effect", 0.0f, 0.0f, 2.0f, 3.0f, 0.0f},
        {"strong: stops both at once", 1000.0f, 1000.0f, 0.0f, 0.0f, 1e-5f},
        // A unit box of mass 1 and inertia 1/6: 10 steps of 0.02 s at force 1 and torque 0.1 take
        // 0.2 off the speed and 0.12 off the spin.
        {"weak: slows both steadily", 1.0f, 0.1f, 1.8f, 2.88f, 1e-3f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scene);
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, 0.0f});
        b2Body* ground = Ground();
        b2Body* box = Box({0, 0});
        b2FrictionJointDef def;
        def.bodyA = ground;
        def.bodyB = box;
        def.maxForce = row.maxForce;
        def.maxTorque = row.maxTorque;
        Create<b2FrictionJoint>(def);
        box->m_LinearVelocity = {2, 0};
        box->m_AngularVelocity = 3.0f;
        Step(10);
        if (row.tolerance == 0.0f)
        {
            EXPECT_EQ(box->m_LinearVelocity, (b2Vec2{2, 0}));
            EXPECT_EQ(box->m_AngularVelocity, 3.0f);
        }
        else
        {
            EXPECT_NEAR(box->m_LinearVelocity.Length(), row.speed, row.tolerance);
            EXPECT_NEAR(box->m_AngularVelocity, row.spin, row.tolerance);
        }
        world.reset();
    }
}

TEST_F(WeldFrictionMotorJointTests, AFullyCorrectingMotorJointRemovesTheOffsetInOneStepWithinItsLimits)
{
    struct Row
    {
        const char* scene;
        float correction;
        float maxForce;
        // Where body B's origin is after one step, from (1, 0) towards the offset (0, 1).
        b2Vec2 reached;
        float tolerance;
    };
    const Row rows[] = {
        {"correction 1, force enough", 1.0f, 1e6f, {0, 1}, 1e-4f},
        {"correction 0.5: half way", 0.5f, 1e6f, {0.5f, 0.5f}, 1e-4f},
        {"correction 0: only damps the relative velocity", 0.0f, 1e6f, {1, 0}, 1e-6f},
        // Force 10 on a mass of 1 for 0.02 s gives 0.2 of speed: 0.004 along the way.
        {"correction 1, force-limited", 1.0f, 10.0f, {1.0f - 0.004f * 0.70710677f, 0.004f * 0.70710677f}, 1e-5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scene);
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, 0.0f});
        b2Body* ground = Ground();
        b2Body* box = Box({1, 0});
        b2MotorJointDef def;
        def.bodyA = ground;
        def.bodyB = box;
        def.linearOffset = {0, 1};
        def.angularOffset = 0.5f;
        def.maxForce = row.maxForce;
        def.maxTorque = 1000.0f;
        def.correctionFactor = row.correction;
        Create<b2MotorJoint>(def);
        Step();
        EXPECT_NEAR(box->GetWorldCenter().x, row.reached.x, row.tolerance);
        EXPECT_NEAR(box->GetWorldCenter().y, row.reached.y, row.tolerance);
        EXPECT_NEAR(box->GetAngle(), 0.5f * row.correction, 1e-4f);
        world.reset();
    }
}

TEST_F(WeldFrictionMotorJointTests, SettingTheSameMotorOffsetAgainWakesNobody)
{
    b2Body* ground = Ground();
    b2Body* box = Box({1, 0});
    b2MotorJointDef def;
    def.bodyA = ground;
    def.bodyB = box;
    auto* joint = Create<b2MotorJoint>(def);
    box->PutToSleep();
    joint->SetLinearOffset({0, 2});
    EXPECT_TRUE(box->IsAwake());
    box->PutToSleep();
    joint->SetLinearOffset({0, 2});
    EXPECT_FALSE(box->IsAwake());
    joint->SetAngularOffset(0.0f);
    EXPECT_FALSE(box->IsAwake());
    joint->SetAngularOffset(1.0f);
    EXPECT_TRUE(box->IsAwake());
    EXPECT_EQ(joint->GetLinearOffset(), (b2Vec2{0, 2}));
    EXPECT_EQ(joint->GetAngularOffset(), 1.0f);
}
} // namespace
} // namespace solver2d
