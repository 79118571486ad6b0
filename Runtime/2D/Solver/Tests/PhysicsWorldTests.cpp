/*
 * Steps whole worlds and checks the outcome: rest and sleep, contact events, the continuous phase,
 * the speed limit and which changes are allowed during a step. A test adds bodies to the fixture's
 * world, or replaces that world when a row needs a fresh one, then calls Step and reads poses,
 * velocities and flags straight from the bodies. Contact callbacks end up in the fixture's events
 * recorder, whose counts the tests compare. A hook set on the recorder runs inside the step, so it
 * can act on a contact before the solver gets to it.
 */
#include <cmath>

#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Tests/SolverWorldFixture.h"

namespace solver2d
{
namespace
{
using PhysicsWorldTests = SolverWorldTest;

TEST_F(PhysicsWorldTests, ABoxFallsFreelyThenRestsOnTheGroundAndSleeps)
{
    b2Body* ground = AddBody(kStaticBody, {0.0f, 0.0f});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* box = AddBody(kDynamicBody, {0.0f, 5.0f});
    AddBox(box, 0.5f, 0.5f);

    int32_t n = 1;
    for (; n <= 200; ++n)
    {
        Step();
        // The box has no contact list until its fat box meets the ground's, hence the null check
        // before the touching test. The loop leaves before the comparison, since from the first
        // touch on the box no longer falls freely.
        if (world->GetContactCount() > 0 && box->m_ContactList != nullptr && box->m_ContactList->contact->IsTouching())
            break;
        // The velocity is updated before the position, so after n steps the drop is g * dt^2 * n(n
        // + 1) / 2. With g = 9.81 and dt = 0.02 the factor is 0.001962, and the first step ends at
        // 4.996076.
        float expected = 5.0f - 0.001962f * static_cast<float>(n * (n + 1));
        ASSERT_NEAR(box->m_Pose.position.y, expected, 2e-4f) << "step " << n;
    }
    // Stays -1 if the box is still awake after all 400 steps, and that fails the check below.
    int32_t sleptAt = -1;
    for (int32_t i = 0; i < 400 && sleptAt < 0; ++i)
    {
        Step();
        if (!box->IsAwake())
            sleptAt = i;
    }
    EXPECT_GE(sleptAt, 0);
    // The bare boxes would meet at 0.5 + 0.5 = 1.0; the extra 0.015 is the gap at which their
    // polygon radii hold them apart.
    EXPECT_NEAR(box->m_Pose.position.y, 1.015f, 0.002f);
    EXPECT_NEAR(box->GetAngle(), 0.0f, 1e-4f);
}

TEST_F(PhysicsWorldTests, CreatingABodyFromATouchBeginReceiverIsRefused)
{
    b2Body* ground = AddBody(kStaticBody, {0.0f, 0.0f});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* box = AddBody(kDynamicBody, {0.0f, 0.9f});
    AddBox(box, 0.5f, 0.5f);

    // The hook captures nothing, so it reaches these counters through the recorder's user pointer.
    // The object lives on the stack and has to outlast the Step call.
    struct State
    {
        b2PhysicsWorld* world;
        int32_t created = 0;
        int32_t refused = 0;
    } state{world.get()};
    events.user = &state;
    events.hook = [](RecordingContactEvents* self, RecordingContactEvents::Kind kind, b2PairContact*) {
        if (kind != RecordingContactEvents::kBegin)
            return;
        auto* s = static_cast<State*>(self->user);
        // Callbacks arrive while the step is walking the world's lists. The world refuses the new
        // body with null, and the body count stays at 2.
        b2Body* made = s->world->CreateBody(BodyDef(kStaticBody, {5, 5}));
        (made == nullptr ? s->refused : s->created)++;
    };
    Step();
    EXPECT_EQ(state.refused, 1);
    EXPECT_EQ(state.created, 0);
    EXPECT_EQ(world->GetBodyCount(), 2);
}

TEST_F(PhysicsWorldTests, AZeroStepKeepsPositionsButStillTouchesAndClearsForces)
{
    b2Body* ground = AddBody(kStaticBody, {0.0f, 0.0f});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* box = AddBody(kDynamicBody, {0.0f, 0.95f});
    AddBox(box, 0.5f, 0.5f);
    box->m_Force = {3.0f, 4.0f};
    box->m_Torque = 2.0f;
    // A step of zero length still updates the pairs, so the begin event arrives, but nothing is
    // integrated. The forces are cleared as well, so they do not carry over into the next real
    // step.
    world->RunStep(0.0f, 8, 3);
    EXPECT_EQ(box->m_Pose.position.y, 0.95f);
    EXPECT_EQ(events.Count(RecordingContactEvents::kBegin), 1);
    EXPECT_EQ(box->m_Force, kVec2Zero);
    EXPECT_EQ(box->m_Torque, 0.0f);
}

TEST_F(PhysicsWorldTests, TwoKinematicBodiesTouchWithoutImpulses)
{
    b2Body* a = AddBody(kKinematicBody, {0.0f, 0.0f});
    AddBox(a, 0.5f, 0.5f);
    b2Body* b = AddBody(kKinematicBody, {0.9f, 0.0f});
    AddBox(b, 0.5f, 0.5f);
    a->m_LinearVelocity = {0.5f, 0.0f};
    Step(3);
    // The boxes overlap by 0.1 from the start and a moves just 0.03 in three steps, so a single
    // begin is due. Neither body can be pushed, so there is no solve to report and the velocities
    // stay as set.
    EXPECT_EQ(events.Count(RecordingContactEvents::kBegin), 1);
    EXPECT_EQ(events.Count(RecordingContactEvents::kAfter), 0);
    EXPECT_EQ(a->m_LinearVelocity, (b2Vec2{0.5f, 0.0f}));
    EXPECT_EQ(b->m_LinearVelocity, kVec2Zero);
}

TEST_F(PhysicsWorldTests, OnlyABulletIsStoppedByAThinEdge)
{
    for (bool bullet : {false, true})
    {
        SCOPED_TRACE(bullet ? "bullet" : "not a bullet");
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, 0.0f});
        b2Body* wall = AddBody(kStaticBody, {0.0f, 0.0f});
        b2EdgeShape edge;
        edge.Set({0.0f, -5.0f}, {0.0f, 5.0f});
        wall->CreateFixture(FixtureDef(&edge, 0.0f), true);
        b2Body* ball = AddBody(kDynamicBody, {-1.0f, 0.0f});
        AddCircle(ball, 0.1f);
        ball->m_Flags = static_cast<uint16_t>(bullet ? ball->m_Flags | b2Body::kBullet : ball->m_Flags);
        // At 100 units per second the ball covers 2 per step, from -1 to 1, so at no step's end
        // does it overlap the edge at x = 0. The continuous phase alone can stop it, and this
        // world applies that to the bullet even though the wall is static.
        ball->m_LinearVelocity = {100.0f, 0.0f};
        Step(3);
        if (bullet)
            EXPECT_LT(ball->m_Pose.position.x, 0.0f);
        else
            EXPECT_GT(ball->m_Pose.position.x, 1.0f);
    }
}

// The ball and the plank rest within each other's fat boxes (a contact, not touching) and fall
// asleep; the ball is then shot at the sleeping plank. The pair counts for the continuous phase
// when the plank is a bullet, awake or not.
TEST_F(PhysicsWorldTests, ASleepingBulletStillStopsAFastBodyAfterTheWorldRested)
{
    for (bool plankIsBullet : {false, true})
    {
        SCOPED_TRACE(plankIsBullet ? "bullet plank" : "plank not a bullet");
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, 0.0f});
        b2Body* plank = AddBody(kDynamicBody, {0.0f, 0.0f});
        AddBox(plank, 0.05f, 1.0f);
        if (plankIsBullet)
            plank->m_Flags |= b2Body::kBullet;
        b2Body* ball = AddBody(kDynamicBody, {-0.2f, 0.0f});
        AddCircle(ball, 0.1f);
        // Forty steps are 0.8 seconds without motion, enough for both bodies to fall asleep. The
        // ball's rim is at -0.1 and the plank's side at -0.05, so the pair stays 0.05 apart.
        Step(40);
        ASSERT_FALSE(plank->IsAwake());
        ASSERT_FALSE(ball->IsAwake());
        ASSERT_EQ(world->GetContactCount(), 1);
        ASSERT_FALSE(world->GetContactList()->IsTouching());

        ball->m_LinearVelocity = {200.0f, 0.0f};
        // The velocity is written straight to the field, which does not wake the body, so it is
        // woken by hand. At 200 units per second it moves 4 per step, far more than the plank's
        // thickness of 0.1.
        ball->Wake();
        Step(3);
        if (plankIsBullet)
            EXPECT_LT(ball->m_Pose.position.x, plank->m_Pose.position.x);
        else
            EXPECT_GT(ball->m_Pose.position.x, plank->m_Pose.position.x + 1.0f);
    }
}

TEST_F(PhysicsWorldTests, VelocityIsClampedToTheLargestTranslationPerStep)
{
    world->SetGravity({0.0f, 0.0f});
    b2Body* body = AddBody(kDynamicBody, {0.0f, 0.0f});
    AddCircle(body, 0.5f);
    body->m_LinearVelocity = {10000.0f, 0.0f};
    Step();
    // Unclamped, the body would move 10000 * 0.02 = 200 in the step. The limit is 100, so the
    // velocity itself is halved to 5000 and stays that way afterwards.
    EXPECT_FLOAT_EQ(body->m_Pose.position.x, 100.0f);
    EXPECT_FLOAT_EQ(body->m_LinearVelocity.x, 5000.0f);
}

TEST_F(PhysicsWorldTests, RemovingABodyEndsItsTouchingContacts)
{
    b2Body* ground = AddBody(kStaticBody, {0.0f, 0.0f});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* plank = AddBody(kDynamicBody, {0.0f, 0.99f});
    AddBox(plank, 3.0f, 0.5f);
    // The plank reaches from -3 to 3 and the boxes stand 1 apart on it, so they do not touch one
    // another. Together with the ground below, the plank has four touching contacts.
    for (float x : {-2.0f, 0.0f, 2.0f})
    {
        b2Body* box = AddBody(kDynamicBody, {x, 1.98f});
        AddBox(box, 0.5f, 0.5f);
    }
    Step();
    ASSERT_EQ(events.Count(RecordingContactEvents::kBegin), 4);
    int32_t contactsBefore = world->GetContactCount();
    // Dropping the begin events leaves the recorder with what RemoveBody reports by itself, as no
    // step follows.
    events.events.clear();
    world->RemoveBody(plank);
    EXPECT_EQ(events.Count(RecordingContactEvents::kEnd), 4);
    EXPECT_EQ(world->GetBodyCount(), 4);
    EXPECT_EQ(world->GetContactCount(), contactsBefore - 4);
}

TEST_F(PhysicsWorldTests, ASensorLeftDuringTheStepReportsTheEndInThatStep)
{
    world->SetGravity({0.0f, 0.0f});
    b2Body* zone = AddBody(kStaticBody, {0.0f, 0.0f});
    AddCircle(zone, 0.5f, 0.0f, true);
    b2Body* ball = AddBody(kDynamicBody, {0.0f, 0.0f});
    AddCircle(ball, 0.25f);
    Step();
    ASSERT_EQ(events.Count(RecordingContactEvents::kBegin), 1);
    // One step carries the ball 2 units, well past the radius sum of 0.75. The end must be
    // reported after that move, not at the start of the following step.
    ball->m_LinearVelocity = {100.0f, 0.0f};
    Step();
    EXPECT_EQ(events.Count(RecordingContactEvents::kEnd), 1);
    EXPECT_EQ(world->m_SensorFixtureCount, 1);
    // Removing the body takes its sensor fixture along, and the world's count has to follow.
    world->RemoveBody(zone);
    EXPECT_EQ(world->m_SensorFixtureCount, 0);
}

TEST_F(PhysicsWorldTests, ABeforeSolveReceiverCanKeepAContactOutOfTheSolve)
{
    b2Body* ground = AddBody(kStaticBody, {0.0f, 0.0f});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* box = AddBody(kDynamicBody, {0.0f, 0.99f});
    AddBox(box, 0.5f, 0.5f);
    // Being static, this can be read by a lambda that captures nothing. It also keeps its value
    // between runs of the test, so it is set again on the next line.
    static bool keep = false;
    keep = false;
    events.hook = [](RecordingContactEvents*, RecordingContactEvents::Kind kind, b2PairContact* contact) {
        if (kind != RecordingContactEvents::kBefore)
            return;
        // Disabling a contact here keeps it out of the solve for this step, so no after-solve
        // event is recorded.
        contact->SetEnabled(false);
        if (keep)
            contact->m_Flags |= b2PairContact::kKeepDisabled;
    };
    Step();
    EXPECT_EQ(events.Count(RecordingContactEvents::kAfter), 0);
    // Without keep-disabled the next refresh enables it again (and the hook clears it again).
    events.hook = nullptr;
    Step();
    EXPECT_EQ(events.Count(RecordingContactEvents::kAfter), 1);

    keep = true;
    events.hook = [](RecordingContactEvents*, RecordingContactEvents::Kind kind, b2PairContact* contact) {
        if (kind != RecordingContactEvents::kBefore)
            return;
        contact->SetEnabled(false);
        // The flag stops the refresh from enabling the contact again, so the disabling outlives
        // the hook, which is removed before the next two steps.
        contact->m_Flags |= b2PairContact::kKeepDisabled;
    };
    Step();
    events.hook = nullptr;
    events.events.clear();
    Step(2);
    EXPECT_EQ(events.Count(RecordingContactEvents::kAfter), 0);
    b2PairContact* contact = world->GetContactList();
    ASSERT_NE(contact, nullptr);
    EXPECT_FALSE(contact->IsEnabled());
    // Clearing just this bit leaves the contact's other flags alone. The next refresh enables the
    // contact, and it is solved once more.
    contact->m_Flags &= ~static_cast<uint32_t>(b2PairContact::kKeepDisabled);
    Step();
    EXPECT_EQ(events.Count(RecordingContactEvents::kAfter), 1);
}
} // namespace
} // namespace solver2d
