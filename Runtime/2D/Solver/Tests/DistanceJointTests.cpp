// The distance joint, rigid and soft, and the rope joint that only pulls, on a box hanging from a
// static body.
#include <algorithm>
#include <cmath>

#include "Runtime/2D/Solver/Joints/DistanceJoint.h"
#include "Runtime/2D/Solver/Joints/RopeJoint.h"
#include "Runtime/2D/Solver/Tests/JointTestFixture.h"

namespace solver2d
{
namespace
{
class DistanceJointTests : public JointTest
{
};

TEST_F(DistanceJointTests, ARigidJointHoldsItsLengthAndASoftOneOscillates)
{
    struct Row
    {
        const char* scene;
        // A frequency of 0 makes the joint rigid; above 0 it acts as a spring.
        float frequencyHz;
        float dampingRatio;
        // Over 150 steps: the largest deviation from the rest length seen after a step.
        float maxDeviationAtMost;
        // Stops a soft row from passing with a joint that behaves rigidly.
        float maxDeviationAtLeast;
        // How often the length crosses its rest length (a spring keeps swinging through it).
        int32_t crossingsAtLeast;
    };
    const Row rows[] = {
        {"rigid", 0.0f, 0.0f, kJointLinearTolerance, 0.0f, 0},
        {"soft, 1 Hz, lightly damped", 1.0f, 0.05f, 1.0f, 0.05f, 3},
        {"soft, 2 Hz, undamped", 2.0f, 0.0f, 1.0f, 0.02f, 6},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scene);
        // Without gravity, thrown outwards and sideways: the spring swings through its rest length
        // while the box circles the anchor.
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, 0.0f});
        b2Body* ground = Ground();
        b2Body* box = Box({0, -2}, 0.25f);
        // The box hangs below the anchor, so -1 in y stretches the joint and 1 in x sends the box
        // round it.
        box->m_LinearVelocity = {1, -1};
        b2DistanceJointDef def;
        def.bodyA = ground;
        def.bodyB = box;
        // Equal to the starting distance, so the deviation comes from the throw and not from an
        // initial stretch.
        def.length = 2.0f;
        def.frequencyHz = row.frequencyHz;
        def.dampingRatio = row.dampingRatio;
        auto* joint = Create<b2DistanceJoint>(def);
        ASSERT_NE(joint, nullptr);

        float maxDeviation = 0.0f;
        int32_t crossings = 0;
        float previous = 0.0f;
        for (int32_t i = 0; i < 150; ++i)
        {
            Step();
            float deviation = Distance(joint->GetWorldAnchorA(), joint->GetWorldAnchorB()) - def.length;
            maxDeviation = std::max(maxDeviation, std::fabs(deviation));
            // Counts a change of sign between two steps: 0.02 followed by -0.01 is one crossing.
            // The first step has no measured predecessor and is left out.
            crossings += (i > 0 && (deviation > 0.0f) != (previous > 0.0f)) ? 1 : 0;
            previous = deviation;
        }
        EXPECT_LE(maxDeviation, row.maxDeviationAtMost);
        EXPECT_GE(maxDeviation, row.maxDeviationAtLeast);
        EXPECT_GE(crossings, row.crossingsAtLeast);
        world.reset();
    }
}

TEST_F(DistanceJointTests, ASpringReportsPositionSuccessAndMovesNothing)
{
    b2Body* ground = Ground();
    // The box is 3 away on a joint of length 2, a stretch of 1 that a rigid joint could not
    // ignore.
    b2Body* box = Box({0, -3}, 0.25f);
    b2DistanceJointDef def;
    def.bodyA = ground;
    def.bodyB = box;
    def.length = 2.0f;
    def.frequencyHz = 3.0f;
    def.dampingRatio = 0.5f;
    auto* joint = Create<b2DistanceJoint>(def);
    TwoBodyContext two(ground, box, kDt);
    joint->PrepareVelocitySolve(two.context);
    joint->SolveVelocity(two.context);
    // Copied after the velocity solve, so the comparison covers the position solve alone. A spring
    // corrects its stretch through velocities; if it also moved positions, it would lose its
    // softness.
    b2SolverPosition before = two.positions[1];
    EXPECT_TRUE(joint->SolvePosition(two.context));
    EXPECT_EQ(two.positions[1].c, before.c);
    EXPECT_EQ(two.positions[1].a, before.a);
    // The same stretch on a rigid joint is an error its position solve reports.
    joint->m_FrequencyHz = 0.0f;
    joint->PrepareVelocitySolve(two.context);
    EXPECT_FALSE(joint->SolvePosition(two.context));
}

TEST_F(DistanceJointTests, TheRopeOnlyPullsAndSettlesAtItsMaximumLength)
{
    struct Row
    {
        const char* scene;
        b2Vec2 start;
        int32_t steps;
        // The box must fall exactly as a free box while the rope is slack.
        bool staysFree;
        float finalLengthAtMost;
        float finalLengthAtLeast;
    };
    // The second row starts about 1.8 from the anchor, falls until the rope is taut and then
    // settles. The third starts 0.5 too long, so the joint has to draw it in.
    const Row rows[] = {
        {"slack: 1 below the anchor, a 3 rope, falling a few steps", {0, -1}, 10, true, 3.0f, 0.0f},
        {"hanging load settles on the taut rope", {1.5f, -1}, 300, false, 3.0f + kJointLinearTolerance, 2.99f},
        {"released beyond its length, pulled back in", {0, -3.5f}, 100, false, 3.0f + kJointLinearTolerance, 2.99f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scene);
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, -9.81f});
        b2Body* ground = Ground();
        b2Body* box = Box(row.start, 0.25f);
        // A twin with the same size and height but no rope, 20 to the side so that the two never
        // meet.
        b2Body* free = Box({row.start.x + 20.0f, row.start.y}, 0.25f);
        b2RopeJointDef def;
        def.bodyA = ground;
        def.bodyB = box;
        def.localAnchorA = {0, 0};
        def.localAnchorB = {0, 0};
        def.maxLength = 3.0f;
        auto* joint = Create<b2RopeJoint>(def);
        for (int32_t i = 0; i < row.steps; ++i)
            Step();
        float length = Distance(joint->GetWorldAnchorA(), joint->GetWorldAnchorB());
        if (row.staysFree)
        {
            // Compared exactly, not nearly: a slack rope must add nothing at all, not even a
            // rounding difference.
            EXPECT_EQ(box->GetWorldCenter().y, free->GetWorldCenter().y);
            EXPECT_EQ(joint->m_Impulse, 0.0f);
            EXPECT_EQ(joint->m_State, kLimitInactive);
        }
        else
        {
            // The impulse is negative when the rope pulls, so a positive value would mean that it
            // pushed the box away.
            EXPECT_LE(joint->m_Impulse, 0.0f) << "a rope never pushes";
        }
        EXPECT_LE(length, row.finalLengthAtMost);
        EXPECT_GE(length, row.finalLengthAtLeast);
        world.reset();
    }
}

TEST_F(DistanceJointTests, AStretchedRopeIsPulledBackByAtMostTheLinearCorrectionPerIteration)
{
    world->SetGravity({0, 0});
    b2Body* ground = Ground();
    b2Body* box = Box({0, -3}, 0.25f);
    b2RopeJointDef def;
    def.bodyA = ground;
    def.bodyB = box;
    def.localAnchorA = {0, 0};
    def.localAnchorB = {0, 0};
    def.maxLength = 2.5f;
    auto* joint = Create<b2RopeJoint>(def);
    TwoBodyContext two(ground, box, kDt, false);
    // Preparing comes first because it compares the length of 3 with the maximum of 2.5 and sets
    // the limit state.
    joint->PrepareVelocitySolve(two.context);
    EXPECT_EQ(joint->m_State, kLimitAtUpper);
    // Each iteration reports the stretch it found before correcting it.
    struct Iteration
    {
        float lengthAfter;
        bool reportsDone;
    };
    // The stretch of 0.5 shrinks by at most 0.2 a call: 3 to 2.8, to 2.6, then the last 0.1 to
    // 2.5. The third call still reports false, as it found 0.1 on entry; the fourth finds nothing
    // left.
    const Iteration iterations[] = {{2.8f, false}, {2.6f, false}, {2.5f, false}, {2.5f, true}};
    for (const Iteration& iteration : iterations)
    {
        bool done = joint->SolvePosition(two.context);
        // The anchor stays at the origin and the box straight below it, so -y is the rope's
        // length.
        EXPECT_NEAR(-two.positions[1].c.y, iteration.lengthAfter, 1e-5f);
        EXPECT_EQ(done, iteration.reportsDone);
    }
}

TEST_F(DistanceJointTests, ARopeWithCoincidentAnchorsKeepsNoImpulseAndReportsNoForce)
{
    b2Body* ground = Ground();
    b2Body* box = Box({0, 0}, 0.25f);
    b2RopeJointDef def;
    def.bodyA = ground;
    def.bodyB = box;
    def.localAnchorA = {0, 0};
    def.localAnchorB = {0, 0};
    // With both anchors at one point the rope has no direction, and a maximum of 0 means it is not
    // slack either.
    def.maxLength = 0.0f;
    auto* joint = Create<b2RopeJoint>(def);
    // Planted as if left over from an earlier step. Preparing must drop it, because there is no
    // direction to apply it along.
    joint->m_Impulse = -2.0f;
    // Set before the context is built, which takes over the body's velocity; finding it unchanged
    // after preparing shows that no impulse was applied.
    box->m_LinearVelocity = {0.1f, 0};
    TwoBodyContext two(ground, box, kDt);
    joint->PrepareVelocitySolve(two.context);
    EXPECT_EQ(joint->m_Impulse, 0.0f);
    EXPECT_EQ(two.velocities[1].v, (b2Vec2{0.1f, 0}));
    joint->SolveVelocity(two.context);
    EXPECT_EQ(joint->m_Impulse, 0.0f);
    // The argument is the inverse step length, which turns an impulse into a force. The result
    // must be a plain zero even though the rope's direction is undefined.
    EXPECT_EQ(joint->GetReactionForce(1.0f / kDt), (b2Vec2{0, 0}));
}
} // namespace
} // namespace solver2d
