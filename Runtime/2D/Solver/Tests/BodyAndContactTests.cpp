/*
 * Steps small scenes through a world and reads members of bodies and contacts directly to check
 * mass, type changes, filtering and island solving. The three suite names are aliases of one
 * fixture, which holds the world and the recorder of contact events. A common scene is a static
 * box whose top lies at y = 0.5 and a unit box centred at y = 0.99, so the two overlap by 0.01 and
 * touch in the first step. A test then changes one thing, steps again and compares contact counts
 * and events. Some tests call the pair manager or the constraint solver themselves instead of
 * stepping.
 */
#include <cmath>

#include "Runtime/2D/Solver/Dynamics/ContactConstraintSolver.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Tests/SolverWorldFixture.h"

namespace solver2d
{
namespace
{
using BodyTests = SolverWorldTest;
using ContactTests = SolverWorldTest;
using IslandTests = SolverWorldTest;

TEST_F(BodyTests, AutoMassCases)
{
    // A sensor alone gives nothing: mass 1 and inertia 1.
    b2Body* sensorOnly = AddBody(kDynamicBody, {0, 0});
    // If the sensor counted, a circle of radius 1 and density 5 would weigh about 15.7, so a mass
    // of exactly 1 can only be the fallback.
    AddCircle(sensorOnly, 1.0f, 5.0f, true);
    sensorOnly->RecomputeMass();
    EXPECT_EQ(sensorOnly->m_Mass, 1.0f);
    EXPECT_EQ(OwnerOf(sensorOnly)->mass, 1.0f);
    EXPECT_EQ(sensorOnly->m_Inertia, 1.0f);

    // Auto mass is clamped to a million.
    b2Body* heavy = AddBody(kDynamicBody, {10, 0});
    // The area is 2 x 2 = 4, so the unclamped mass would be 2,000,000. The owner must receive the
    // clamped value too, not the raw one.
    AddBox(heavy, 1.0f, 1.0f, 500000.0f);
    EXPECT_FLOAT_EQ(heavy->m_Mass, 1000000.0f);
    EXPECT_FLOAT_EQ(OwnerOf(heavy)->mass, 1000000.0f);
    EXPECT_GE(OwnerOf(heavy)->massChanges, 1);
}

TEST_F(BodyTests, AnOwnerMassScalesTheInertiaAndFixedRotationRemovesIt)
{
    // The reference body: 2 x 1 at density 1 weighs 2, and its inertia is what the next body's is
    // compared with.
    b2Body* automatic = AddBody(kDynamicBody, {0, 0});
    AddBox(automatic, 1.0f, 0.5f, 1.0f);
    ASSERT_FLOAT_EQ(automatic->m_Mass, 2.0f);

    b2Body* set = AddBody(kDynamicBody, {5, 0});
    // The owner's settings go in before the box is added, because adding a fixture recomputes the
    // mass and reads them at that moment.
    OwnerOf(set)->autoMass = false;
    OwnerOf(set)->mass = 5.0f;
    AddBox(set, 1.0f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(set->m_Mass, 5.0f);
    EXPECT_FLOAT_EQ(set->m_InvMass, 0.2f);
    // The shape's own mass is 2 and the owner asks for 5, so the inertia grows by the same factor,
    // 5 / 2 = 2.5.
    EXPECT_FLOAT_EQ(set->m_Inertia, automatic->m_Inertia * 2.5f);

    // A spin is set first so that fixing the rotation has something to clear; the mass must come
    // through unchanged.
    set->m_AngularVelocity = 3.0f;
    set->ChangeFixedRotation(true);
    EXPECT_EQ(set->m_Inertia, 0.0f);
    EXPECT_EQ(set->m_InvInertia, 0.0f);
    EXPECT_EQ(set->m_AngularVelocity, 0.0f);
    EXPECT_FLOAT_EQ(set->m_Mass, 5.0f);
}

TEST_F(BodyTests, AnOffCentreFixtureMovesTheCentreAndKeepsPointVelocities)
{
    b2Body* body = AddBody(kDynamicBody, {1, 1});
    // The spin has to be there before the fixture is added: the change of centre is turned into
    // linear velocity while the mass is recomputed.
    body->m_AngularVelocity = 2.0f;
    b2PolygonShape box;
    // The box sits at (1, 0) in the body, so the centre of mass goes from the body's origin at
    // world x = 1 to x = 2.
    box.SetRectangle(0.5f, 0.5f, {1.0f, 0.0f}, 0.0f);
    body->CreateFixture(FixtureDef(&box, 1.0f), true);
    EXPECT_FLOAT_EQ(body->m_Sweep.centerInBody.x, 1.0f);
    EXPECT_FLOAT_EQ(body->GetWorldCenter().x, 2.0f);
    // The centre moved by (1, 0) on a body turning at 2: its velocity gains (0, 2).
    EXPECT_FLOAT_EQ(body->m_LinearVelocity.y, 2.0f);
}

TEST_F(BodyTests, ChangingTypeToStaticStopsSleepsAndEndsContacts)
{
    b2Body* ground = AddBody(kStaticBody, {0, 0});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* box = AddBody(kDynamicBody, {0, 0.99f});
    AddBox(box, 0.5f, 0.5f);
    Step();
    ASSERT_EQ(events.Count(RecordingContactEvents::kBegin), 1);
    // Set after the step, so that the type change finds a moving body and the zero velocity below
    // proves it was stopped.
    box->m_LinearVelocity = {3, 0};
    box->ChangeType(kStaticBody);
    EXPECT_EQ(box->m_LinearVelocity, kVec2Zero);
    EXPECT_FALSE(box->IsAwake());
    // Checked before any further step: the type change itself ends the contact and reports the
    // end.
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(events.Count(RecordingContactEvents::kEnd), 1);
    // Two static bodies never pair again.
    Step();
    EXPECT_EQ(world->GetContactCount(), 0);
}

TEST_F(BodyTests, PlacingASleepingBodyKeepsItAsleepAndMovesItsProxies)
{
    b2Body* body = AddBody(kDynamicBody, {0, 0});
    AddBox(body, 0.5f, 0.5f);
    body->PutToSleep();
    // At x = 20 the box's left side is at 19.5, and a fat margin of 0.1 puts the proxy's bound
    // near 19.4. A proxy left behind would still show about -0.6.
    body->PlaceAt({20.0f, 0.0f}, 0.0f);
    EXPECT_FALSE(body->IsAwake());
    const b2Bounds& fat = world->m_PairManager.m_BroadPhase.GetFatBounds(body->m_FixtureList->m_Children[0].proxyId);
    EXPECT_GT(fat.lowerBound.x, 19.0f);
}

TEST_F(BodyTests, ChangesThatWouldPullObjectsOutOfARunningStepAreRefused)
{
    b2Body* ground = AddBody(kStaticBody, {0, 0});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* box = AddBody(kDynamicBody, {0, 0.99f});
    AddBox(box, 0.5f, 0.5f);
    events.user = box;
    // The hook runs inside the step, at the moment the contact begins, and tries each change that
    // would destroy or move objects the step is still using. The lambda captures nothing, so the
    // body reaches it through the recorder's user pointer.
    events.hook = [](RecordingContactEvents* self, RecordingContactEvents::Kind kind, b2PairContact*) {
        if (kind != RecordingContactEvents::kBegin)
            return;
        auto* body = static_cast<b2Body*>(self->user);
        body->ChangeActive(false);
        body->ChangeType(kStaticBody);
        body->PlaceAt({50, 50}, 0);
        // The next line reads m_FixtureList again, which works only because this detach is refused
        // and the fixture stays on the body.
        body->DetachFixture(body->m_FixtureList, true);
        EXPECT_EQ(body->CreateFixtureFromShape(body->m_FixtureList->m_Shape, 1.0f), nullptr);
        body->m_World->RemoveBody(body);
    };
    Step();
    EXPECT_TRUE(box->IsActive());
    EXPECT_EQ(box->m_Type, kDynamicBody);
    EXPECT_EQ(box->m_FixtureCount, 1);
    EXPECT_EQ(world->GetBodyCount(), 2);
    EXPECT_EQ(world->GetContactCount(), 1);
    // Had the placement at (50, 50) gone through, y would be near 50 instead of about 1.
    EXPECT_LT(box->m_Pose.position.y, 2.0f);
    // Cleared before the changes below, since the contact that begins after reactivation would
    // otherwise run the hook again.
    events.hook = nullptr;

    // Outside the step they take effect.
    box->ChangeActive(false);
    // Deactivating drops the contact and the proxies at once, without a step, yet keeps the
    // fixture. Reactivating brings the proxies back, and the next step finds the pair again.
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(box->m_FixtureList->m_ProxyCount, 0);
    box->ChangeActive(true);
    Step();
    EXPECT_EQ(world->GetContactCount(), 1);
}

TEST_F(ContactTests, GroupIndexDecidesBeforeCategoriesAndMasks)
{
    struct Row
    {
        int16_t groupA, groupB;
        uint16_t categoryA, maskA, categoryB, maskB;
        bool collide;
    };
    const Row rows[] = {
        {-1, -1, 1, 0xFFFF, 1, 0xFFFF, false}, // equal negative groups never collide
        {2, 2, 1, 0, 1, 0, true},              // equal positive groups always collide
        {1, 2, 1, 0xFFFF, 1, 0xFFFF, true},    // different groups fall back to the bits
        {0, 0, 1, 2, 1, 0xFFFF, false},        // A's mask misses B's category
        {0, 0, 2, 0xFFFF, 1, 0xFFFF, true},
        {0, 0, 2, 0xFFFF, 1, 1, false},        // B's mask misses A's category
    };
    for (const Row& row : rows)
    {
        // Bare fixtures with no body or world are enough here, as the filter members are the only
        // input set. The filter takes category, mask, group, whereas a row lists its groups first.
        b2Fixture a, b;
        a.m_Filter = {row.categoryA, row.maskA, row.groupA};
        b.m_Filter = {row.categoryB, row.maskB, row.groupB};
        EXPECT_EQ(FiltersAllowPair(&a, &b), row.collide) << row.groupA << " " << row.groupB;
    }
}

TEST_F(ContactTests, MaterialsMixAndTheRegisterPutsTheFirstTypeFirst)
{
    // Friction mixes as the geometric mean, sqrt(0.3 x 0.12) = sqrt(0.036), about 0.1897.
    // Restitution takes the larger of the two values.
    EXPECT_FLOAT_EQ(MixFriction(0.3f, 0.12f), 0.18973666f);
    EXPECT_EQ(MixRestitution(0.1f, 0.8f), 0.8f);

    world->SetGravity({0, 0});
    b2Body* circleBody = AddBody(kDynamicBody, {0, 0});
    b2Fixture* circle = AddCircle(circleBody, 0.5f);
    b2Body* boxBody = AddBody(kDynamicBody, {0.8f, 0});
    b2Fixture* box = AddBox(boxBody, 0.5f, 0.5f);
    // Both frictions are set before the pair is reported, because the contact already carries the
    // mixed value when it is created; no step runs before it is read.
    circle->m_Friction = 0.3f;
    box->m_Friction = 0.12f;
    b2FixtureChildEntry* entryCircle = &circle->m_Children[0];
    b2FixtureChildEntry* entryBox = &box->m_Children[0];
    // Reported by hand with the circle first, so finding the box as fixture A shows that the
    // contact swapped them to suit its shape types.
    world->m_PairManager.OnProxyPair(entryCircle, entryBox);
    ASSERT_EQ(world->GetContactCount(), 1);
    b2PairContact* contact = world->GetContactList();
    EXPECT_EQ(contact->GetFixtureA(), box);
    EXPECT_EQ(contact->GetFixtureB(), circle);
    EXPECT_FLOAT_EQ(contact->m_Friction, 0.18973666f);
    // The same pair again, either way round, makes no second contact.
    world->m_PairManager.OnProxyPair(entryBox, entryCircle);
    EXPECT_EQ(world->GetContactCount(), 1);
}

TEST_F(ContactTests, EdgesAndChainsNeverPairWithEachOther)
{
    b2Body* a = AddBody(kKinematicBody, {0, 0});
    b2EdgeShape edge;
    // Both bodies use the same edge at the same place, so distance cannot be the reason that no
    // contact appears.
    edge.Set({-1, 0}, {1, 0});
    a->CreateFixture(FixtureDef(&edge, 0.0f), true);
    b2Body* b = AddBody(kKinematicBody, {0, 0});
    b->CreateFixture(FixtureDef(&edge, 0.0f), true);
    Step(2);
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_TRUE(events.events.empty());
}

TEST_F(ContactTests, ASensorWakesASleepingBodyOnlyWhenItIsStatic)
{
    world->SetGravity({0, 0});
    for (bool staticSensor : {false, true})
    {
        SCOPED_TRACE(staticSensor ? "static sensor" : "dynamic sensor");
        // The two passes share one world, so the second plays out at x = 20, clear of the bodies
        // left by the first.
        b2Body* sleeper = AddBody(kDynamicBody, {staticSensor ? 20.0f : 0.0f, 0});
        AddBox(sleeper, 0.5f, 0.5f);
        // This step deals with the sleeper's own new proxy before it is put to sleep, so that the
        // sensor is the one new thing in the next step.
        Step();
        sleeper->PutToSleep();
        b2Body* sensorBody = AddBody(staticSensor ? kStaticBody : kDynamicBody, {sleeper->m_Pose.position.x, 0.2f});
        AddCircle(sensorBody, 0.5f, 1.0f, true);
        Step();
        EXPECT_EQ(sleeper->IsAwake(), staticSensor);
    }
}

TEST_F(IslandTests, ARestingBoxUsesTheBlockSolverWithoutTurning)
{
    b2Body* ground = AddBody(kStaticBody, {0, 0});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* box = AddBody(kDynamicBody, {0, 1.0f});
    AddBox(box, 0.5f, 0.5f);
    Step(60);
    const RecordingContactEvents::Event* last = nullptr;
    // Each step adds an event after solving, so the last one holds the impulses of the settled
    // box. The pointer stays valid because no step follows that could grow the list.
    for (const auto& event : events.events)
        last = event.kind == RecordingContactEvents::kAfter ? &event : last;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->report.count, 2);
    EXPECT_GT(last->report.normalImpulses[0], 0.0f);
    EXPECT_GT(last->report.normalImpulses[1], 0.0f);
    // Solving both normal impulses together shares the weight evenly. Solving them one after the
    // other could leave one corner carrying more and slowly tip the box.
    EXPECT_NEAR(last->report.normalImpulses[0], last->report.normalImpulses[1], 1e-4f);
    // Only the order in which the two points' friction is solved turns it, by a hair.
    EXPECT_NEAR(box->GetAngle(), 0.0f, 1e-4f);
}

TEST_F(IslandTests, RestitutionActsOnlyAboveTheVelocityThreshold)
{
    struct Row
    {
        float approach;
        float leaving;
    };
    // With restitution 1 the ball would leave as fast as it came. At 0.5 it must stop dead
    // instead, and at 2 it must leave at 2, so the threshold lies between.
    const Row rows[] = {{0.5f, 0.0f}, {2.0f, 2.0f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.approach);
        // A fresh world without gravity for each row, so the approach speed stays exact and no
        // earlier ball is in the way.
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, 0.0f});
        b2Body* ground = AddBody(kStaticBody, {0, 0});
        b2Fixture* groundFixture = AddBox(ground, 10.0f, 0.5f);
        groundFixture->m_Restitution = 1.0f;
        // The ball touches at y = 1.0. The gap is 0.6 of what it covers in 0.02 seconds: 0.006 at
        // speed 0.5 and 0.024 at speed 2.
        b2Body* ball = AddBody(kDynamicBody, {0, 1.0f + 0.6f * row.approach * 0.02f});
        AddCircle(ball, 0.5f);
        ball->m_LinearVelocity = {0, -row.approach};
        Step(3);
        EXPECT_NEAR(ball->m_LinearVelocity.y, row.leaving, 0.05f);
    }
}

TEST_F(IslandTests, TheFirstStepAppliesNoWarmStart)
{
    world->SetGravity({0, 0});
    b2Body* ground = AddBody(kStaticBody, {0, 0});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* box = AddBody(kDynamicBody, {0, 0.99f});
    AddBox(box, 0.5f, 0.5f);
    // A step of zero length creates the touching contact but leaves no earlier step length to
    // scale impulses by.
    world->RunStep(0.0f, 8, 3);
    b2PairContact* contact = world->GetContactList();
    ASSERT_TRUE(contact != nullptr && contact->IsTouching());
    // Impulses carried into the first real step are scaled by a step ratio of 0.
    for (int32_t i = 0; i < contact->m_Manifold.pointCount; ++i)
        contact->m_Manifold.points[i].normalImpulse = 100.0f;
    Step();
    // If the planted impulses of 100 per point were applied, they would throw the box upwards far
    // faster than 1.
    EXPECT_LT(box->m_LinearVelocity.y, 1.0f);
}

TEST_F(IslandTests, AnIslandSleepsOnlyWhenEveryBodyMayAndHasRested)
{
    b2Body* ground = AddBody(kStaticBody, {0, 0});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* a = AddBody(kDynamicBody, {0, 0.99f});
    AddBox(a, 0.5f, 0.5f);
    b2Body* b = AddBody(kDynamicBody, {0, 1.98f});
    AddBox(b, 0.5f, 0.5f);
    // Box a may sleep, but it touches b and so shares its island; one body that may not sleep
    // keeps both awake. The cast is needed because ~ widens the flag to int.
    b->m_Flags &= static_cast<uint16_t>(~b2Body::kSleepAllowed);
    Step(200);
    EXPECT_TRUE(a->IsAwake());
    EXPECT_TRUE(b->IsAwake());
    b->m_Flags |= b2Body::kSleepAllowed;
    // Once b may sleep, the pair still has to rest for a while, which these steps allow.
    Step(60);
    EXPECT_FALSE(a->IsAwake());
    EXPECT_FALSE(b->IsAwake());
}

TEST_F(IslandTests, AnImpactPositionPassMovesOnlyTheTwoImpactBodies)
{
    world->SetGravity({0, 0});
    b2Body* bodies[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        // Unit boxes 0.9 apart overlap their neighbours by 0.1, giving a row of three bodies and
        // two contacts.
        bodies[i] = AddBody(kDynamicBody, {0.9f * static_cast<float>(i), 0.0f});
        AddBox(bodies[i], 0.5f, 0.5f);
    }
    world->RunStep(0.0f, 8, 3);
    ASSERT_EQ(world->GetContactCount(), 2);

    b2PairContact* contacts[2] = {world->GetContactList(), world->GetContactList()->m_Next};
    b2SolverPosition positions[3];
    b2SolverVelocity velocities[3] = {};
    for (int32_t i = 0; i < 3; ++i)
    {
        // The solver finds a body's entry in the position and velocity arrays by its island index,
        // so the index must match the slot filled here.
        bodies[i]->m_IslandIndex = i;
        positions[i] = {bodies[i]->GetWorldCenter(), bodies[i]->GetAngle()};
    }
    b2StepParams step = {0.01f, 100.0f, 1.0f, 8, 20, false};
    b2ConstraintSolverSetup setup = {step, contacts, 2, positions, velocities, &world->m_Stack};
    b2ContactConstraintSolver solver(setup);
    // Both contacts are solved, but bodies 0 and 1 alone may move. Body 2 acts as if it had
    // infinite mass, so its position is compared exactly: 1.8, not nearly 1.8.
    solver.SolveImpactPositionRows(0, 1);
    EXPECT_NE(positions[0].c.x, 0.0f);
    EXPECT_NE(positions[1].c.x, 0.9f);
    EXPECT_EQ(positions[2].c.x, 1.8f);
    EXPECT_EQ(positions[2].a, 0.0f);
}

TEST_F(ContactTests, AnInstalledFilterDecidesAndARefilterEndsARejectedContact)
{
    // Adds a switch on top of the usual filter rules. The world gets a pointer to this local
    // object, so it has to stay alive until another filter is set.
    struct RejectingFilter : b2PairFilter
    {
        bool AllowPair(b2Fixture* a, b2Fixture* b) override { return allow && FiltersAllowPair(a, b); }
        bool allow = true;
    } filter;
    world->SetPairFilter(&filter);
    b2Body* ground = AddBody(kStaticBody, {0, 0});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* box = AddBody(kDynamicBody, {0, 0.99f});
    b2Fixture* fixture = AddBox(box, 0.5f, 0.5f);
    Step();
    ASSERT_EQ(world->GetContactCount(), 1);

    // Flipping the switch alone leaves the present contact standing. The refilter request makes
    // the next step ask the filter again and end it.
    filter.allow = false;
    Step();
    EXPECT_EQ(world->GetContactCount(), 1) << "a contact is filtered again only when asked";
    fixture->RequestRefilter();
    Step();
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(events.Count(RecordingContactEvents::kEnd), 1);

    // A null filter admits every pair that passes the body-level test.
    world->SetPairFilter(nullptr);
    // Equal negative groups would be refused by FiltersAllowPair, so the contact that appears
    // shows that its rules are not applied without a filter. The refilter request also has to
    // bring the pair back, as its contact is already gone.
    fixture->m_Filter.groupIndex = -1;
    ground->m_FixtureList->m_Filter.groupIndex = -1;
    fixture->RequestRefilter();
    Step();
    EXPECT_EQ(world->GetContactCount(), 1);
}

TEST_F(ContactTests, ANullReceiverHearsNothingAndRemovingAllContactsEndsThem)
{
    // The world must accept a missing receiver through creation, solving and reporting. The
    // circles stand 2 apart with radius 0.5, so each touches the ground and none its neighbour.
    world->SetContactEvents(nullptr);
    b2Body* ground = AddBody(kStaticBody, {0, 0});
    AddBox(ground, 10.0f, 0.5f);
    for (float x : {-2.0f, 0.0f, 2.0f})
        AddCircle(AddBody(kDynamicBody, {x, 0.99f}), 0.5f);
    Step(5);
    EXPECT_EQ(world->GetContactCount(), 3);
    EXPECT_TRUE(events.events.empty());

    // Put back after the contacts began unheard; removing them must still report one end for each.
    // Nothing may be left queued in the broad phase afterwards.
    world->SetContactEvents(&events);
    world->m_PairManager.RemoveAllContacts();
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(events.Count(RecordingContactEvents::kEnd), 3);
    EXPECT_EQ(world->m_PairManager.m_BroadPhase.GetMoveCount(), 0);
}
} // namespace
} // namespace solver2d
