// The mouse joint: pulling a body to its target, holding against an obstacle within its force, and
// the per-step angular damping of its body.
#include <cmath>

#include "Runtime/2D/Solver/Joints/MouseJoint.h"
#include "Runtime/2D/Solver/Tests/JointTestFixture.h"

namespace solver2d
{
namespace
{
class MouseJointTests : public JointTest
{
protected:
    // Ties the box's centre to the target with a soft joint. The anchor at the centre means the
    // pull adds no spin. Bodies and joint go into the current world, so a test that replaces the
    // world must do so before calling this, and each call adds a static body for the joint's other
    // end.
    b2MouseJoint* Pull(b2Body* box, b2Vec2 target, float maxForce, float frequencyHz = 5.0f)
    {
        b2MouseJointDef def;
        def.bodyA = Ground();
        def.bodyB = box;
        def.target = target;
        def.localAnchorB = {0, 0};
        def.maxForce = maxForce;
        def.frequencyHz = frequencyHz;
        def.dampingRatio = 0.7f;
        return Create<b2MouseJoint>(def);
    }
};

TEST_F(MouseJointTests, ThePulledBodyReachesItsTarget)
{
    struct Row
    {
        const char* scene;
        float frequencyHz;
        int32_t steps;
    };
    // Spring stiffness grows with the square of the frequency, so 1 Hz is 25 times softer than 5
    // Hz and gets more steps to settle.
    const Row rows[] = {
        {"5 Hz", 5.0f, 100},
        {"1 Hz", 1.0f, 300},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scene);
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, -9.81f});
        b2Body* box = Box({0, 0});
        b2MouseJoint* joint = Pull(box, {3, 2}, 1000.0f, row.frequencyHz);
        Step(row.steps);
        // Gravity sags a soft spring a little below its target.
        EXPECT_NEAR(box->GetWorldCenter().x, 3.0f, 0.01f);
        // At rest the spring hangs by g / (2 pi f)^2, which is about 0.25 at 1 Hz and 0.01 at 5
        // Hz. The tolerance of 0.3 leaves room for the softer row.
        EXPECT_NEAR(box->GetWorldCenter().y, 2.0f, 0.3f);
        EXPECT_EQ(joint->GetWorldAnchorA(), (b2Vec2{3, 2}));
        // The world owns its bodies and joints, so box and joint must not be used after this.
        world.reset();
    }
}

TEST_F(MouseJointTests, AtRestAgainstAnObstacleItHoldsNoMoreThanItsForce)
{
    world->SetGravity({0, 0});
    b2Body* wall = AddBody(kStaticBody, {2, 0});
    AddBox(wall, 0.5f, 5.0f);
    b2Body* box = Box({0, 0});
    const float maxForce = 50.0f;
    b2MouseJoint* joint = Pull(box, {5, 0}, maxForce);
    Step(200);
    // The wall's near face is at 2 - 0.5 = 1.5, and the box's half width puts its centre at 1.0.
    EXPECT_NEAR(box->GetWorldCenter().x, 1.0f, 0.02f) << "pressed against the wall";
    // The cap on the impulse is force times step time, 50 * 0.02 = 1.0, with a sliver for
    // rounding. Dividing by the step time again gives the 50 checked next.
    EXPECT_LE(joint->m_Impulse.Length(), kDt * maxForce * (1.0f + 1e-6f));
    EXPECT_NEAR(joint->GetReactionForce(1.0f / kDt).Length(), maxForce, 1e-3f) << "saturated";
    EXPECT_EQ(joint->GetReactionTorque(1.0f / kDt), 0.0f);
}

TEST_F(MouseJointTests, WithTheTargetOnThePointOnlyDampingActsAndTheSpinLosesTwoPercentPerStep)
{
    world->SetGravity({0, 0});
    b2Body* box = Box({1, 1});
    b2MouseJoint* joint = Pull(box, {1, 1}, 1000.0f);
    box->m_AngularVelocity = 1.0f;
    float expected = 1.0f;
    for (int32_t i = 0; i < 10; ++i)
    {
        Step();
        // Position error and anchor velocity are both zero, since a spin about the centre does not
        // move the anchor. The joint's impulse stays exactly zero and this factor is all that
        // changes the spin.
        expected *= b2MouseJoint::kAngularDamping;
        EXPECT_FLOAT_EQ(box->m_AngularVelocity, expected);
        EXPECT_EQ(box->GetWorldCenter(), (b2Vec2{1, 1}));
        EXPECT_EQ(joint->m_Impulse, (b2Vec2{0, 0}));
    }
}

TEST_F(MouseJointTests, ZeroFrequencyAndAMasslessBodyKeepTheSpringFinite)
{
    struct Row
    {
        const char* scene;
        b2BodyType type;
        float frequencyHz;
    };
    const Row rows[] = {
        {"frequency 0 takes the floor", kDynamicBody, 0.0f},
        {"negative frequency takes the floor", kDynamicBody, -3.0f},
        {"a kinematic body has no mass", kKinematicBody, 5.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scene);
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, 0.0f});
        b2Body* box = AddBody(row.type, {0, 0});
        AddBox(box, 0.5f, 0.5f);
        b2MouseJoint* joint = Pull(box, {1, 0}, 100.0f, row.frequencyHz);
        // Driven directly: a kinematic body alone forms no island the world would solve.
        TwoBodyContext two(joint->m_BodyA, box, kDt);
        // The preparation works out the softness and effective mass that SolveVelocity then uses,
        // so the order matters.
        joint->PrepareVelocitySolve(two.context);
        joint->SolveVelocity(two.context);
        EXPECT_TRUE(std::isfinite(joint->m_Gamma));
        // The softness is added to the inverse mass terms. With a body of no mass those are zero,
        // and a positive value is what keeps the sum invertible.
        EXPECT_GT(joint->m_Gamma, 0.0f);
        EXPECT_TRUE(std::isfinite(joint->m_Impulse.x));
        EXPECT_TRUE(std::isfinite(two.velocities[1].v.x));
        world.reset();
    }
}

TEST_F(MouseJointTests, SettingTheTargetWakesASleepingBody)
{
    b2Body* box = Box({0, 0});
    b2MouseJoint* joint = Pull(box, {0, 0}, 10.0f);
    box->PutToSleep();
    // These three setters change the tuning and leave the body asleep. SetTarget has to wake it,
    // because a sleeping body is not solved and would never follow the new target.
    joint->SetMaxForce(20.0f);
    joint->SetFrequency(2.0f);
    joint->SetDampingRatio(0.1f);
    EXPECT_FALSE(box->IsAwake());
    joint->SetTarget({1, 1});
    EXPECT_TRUE(box->IsAwake());
    EXPECT_EQ(joint->GetTarget(), (b2Vec2{1, 1}));
}
} // namespace
} // namespace solver2d
