// The world's joint bookkeeping: creation and removal, the bodies' joint lists, the lock, waking and
// the refiltering of contacts between joined bodies.
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Joints/DistanceJoint.h"
#include "Runtime/2D/Solver/Joints/FrictionJoint.h"
#include "Runtime/2D/Solver/Joints/MotorJoint.h"
#include "Runtime/2D/Solver/Joints/MouseJoint.h"
#include "Runtime/2D/Solver/Joints/PrismaticJoint.h"
#include "Runtime/2D/Solver/Joints/RevoluteJoint.h"
#include "Runtime/2D/Solver/Joints/RopeJoint.h"
#include "Runtime/2D/Solver/Joints/WeldJoint.h"
#include "Runtime/2D/Solver/Joints/WheelJoint.h"
#include "Runtime/2D/Solver/Tests/SolverWorldFixture.h"

namespace solver2d
{
namespace
{
class WorldJointTests : public SolverWorldTest
{
protected:
    // A distance joint that keeps the bodies' current separation.
    b2DistanceJoint* Join(b2Body* a, b2Body* b, bool collideConnected = false)
    {
        // The length is the distance between the two centres of mass, so the joint starts at its
        // target length. Unless a test passes true, the two joined bodies also stop colliding with
        // each other.
        b2DistanceJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.length = Distance(a->GetWorldCenter(), b->GetWorldCenter());
        def.collideConnected = collideConnected;
        return static_cast<b2DistanceJoint*>(world->CreateJoint(&def));
    }
};

// One definition of every class, so the factory reads each kind through its own definition.
struct EveryJointDef
{
    b2RevoluteJointDef revolute;
    b2PrismaticJointDef prismatic;
    b2DistanceJointDef distance;
    b2MouseJointDef mouse;
    b2WheelJointDef wheel;
    b2WeldJointDef weld;
    b2FrictionJointDef friction;
    b2RopeJointDef rope;
    b2MotorJointDef motor;
    // Used for kinds that none of the nine definitions carries, so that a refused kind still
    // reaches the factory as a readable definition.
    b2JointDefBase other;

    // The type is written over after the lookup, so even a number without a class arrives
    // unchanged: kind 4 matches none of the nine, falls back to `other` and goes out with type 4.
    // The result points into this struct, which has to outlive the call that reads it.
    b2JointDefBase* ForKind(int32_t kind, b2Body* a, b2Body* b)
    {
        b2JointDefBase* defs[] = {&revolute, &prismatic, &distance, &mouse, &wheel, &weld, &friction, &rope, &motor};
        b2JointDefBase* def = &other;
        for (b2JointDefBase* candidate : defs)
            def = candidate->type == kind ? candidate : def;
        def->type = static_cast<b2JointKind>(kind);
        def->bodyA = a;
        def->bodyB = b;
        return def;
    }
};

TEST_F(WorldJointTests, TheFactoryMakesTheNineKindsFromOneBlockOfTheirSizeAndRefusesTheRest)
{
    b2Body* a = AddBody(kDynamicBody, {0, 0});
    b2Body* b = AddBody(kDynamicBody, {2, 0});
    struct Row
    {
        int32_t kind;
        bool made;
    };
    // The nine accepted numbers are 1 to 3, 5 and 7 to 11. The refused ones cover the gaps 0, 4
    // and 6, the first number past the end, 12, and two far outside, -1 and 1000.
    const Row rows[] = {
        {0, false}, {1, true}, {2, true}, {3, true}, {4, false}, {5, true}, {6, false}, {7, true},
        {8, true}, {9, true}, {10, true}, {11, true}, {12, false}, {-1, false}, {1000, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.kind);
        // ForKind changes the type of the definition it returns, and a refused row expects a pool
        // without chunks, so both are made anew for each row.
        EveryJointDef defs;
        b2JointDefBase* def = defs.ForKind(row.kind, a, b);
        SmallBlockPool pool;
        if (!row.made)
        {
            EXPECT_EQ(b2Joint::ClassSize(row.kind), 0);
            EXPECT_EQ(b2Joint::CreateFromDef(def, &pool), nullptr);
            EXPECT_EQ(pool.GetChunkCount(), 0) << "a refused kind took a pool block";
            continue;
        }
        // The pool hands out the last freed block of a size class first, so the joint must land
        // in the block just freed for its class size, and give that block back on destruction.
        int32_t size = b2Joint::ClassSize(row.kind);
        ASSERT_GT(size, 0);
        void* probe = pool.Allocate(size);
        pool.Free(probe, size);
        b2Joint* joint = b2Joint::CreateFromDef(def, &pool);
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(static_cast<void*>(joint), probe);
        EXPECT_EQ(joint->GetKind(), row.kind);
        EXPECT_EQ(joint->GetBodyA(), a);
        EXPECT_EQ(joint->GetBodyB(), b);
        b2Joint::DestroyWithPool(joint, &pool);
        // The same address comes back only if DestroyWithPool returned the block under the size
        // class it was taken from. A block kept, or freed under another class, would make the pool
        // hand out a different one.
        void* again = pool.Allocate(size);
        EXPECT_EQ(again, probe);
        pool.Free(again, size);
    }
}

TEST_F(WorldJointTests, TheWorldRefusesAKindWithoutAClassAndLinksNothing)
{
    b2Body* a = AddBody(kDynamicBody, {0, 0});
    b2Body* b = AddBody(kDynamicBody, {2, 0});
    // The gaps of the factory test, this time through the world: a refusal has to leave the
    // world's list, both bodies' lists and the count as they were.
    for (int32_t kind : {0, 4, 6, 12})
    {
        SCOPED_TRACE(kind);
        EveryJointDef defs;
        EXPECT_EQ(world->CreateJoint(defs.ForKind(kind, a, b)), nullptr);
        EXPECT_EQ(world->GetJointCount(), 0);
        EXPECT_EQ(world->m_JointList, nullptr);
        EXPECT_EQ(a->m_JointList, nullptr);
        EXPECT_EQ(b->m_JointList, nullptr);
    }
}

TEST_F(WorldJointTests, CreatingAJointLeavesSleepingBodiesAsleepAndRemovingItWakesBoth)
{
    b2Body* a = AddBody(kDynamicBody, {0, 0});
    AddCircle(a, 0.5f);
    b2Body* b = AddBody(kDynamicBody, {3, 0});
    AddCircle(b, 0.5f);
    // Put to sleep before joining, so that a body found awake later was woken by the call under
    // test.
    a->PutToSleep();
    b->PutToSleep();
    b2Joint* joint = Join(a, b);
    ASSERT_NE(joint, nullptr);
    EXPECT_FALSE(a->IsAwake());
    EXPECT_FALSE(b->IsAwake());
    EXPECT_EQ(a->m_JointList->joint, joint);
    EXPECT_EQ(a->m_JointList->other, b);
    EXPECT_EQ(b->m_JointList->other, a);
    world->RemoveJoint(joint);
    EXPECT_TRUE(a->IsAwake());
    EXPECT_TRUE(b->IsAwake());
    EXPECT_EQ(a->m_JointList, nullptr);
    EXPECT_EQ(b->m_JointList, nullptr);
}

TEST_F(WorldJointTests, AJointCreatedFromAContactEventDuringTheStepIsRefused)
{
    b2Body* ground = AddBody(kStaticBody, {0, 0});
    AddBox(ground, 10.0f, 0.5f);
    // The ground's top is at 0.5 and the box's bottom at 0.99 - 0.5 = 0.49, so they overlap by
    // 0.01 and the touch begins within the first step, while the world is locked.
    b2Body* box = AddBody(kDynamicBody, {0, 0.99f});
    AddBox(box, 0.5f, 0.5f);
    struct Attempt
    {
        b2PhysicsWorld* world;
        b2Body* a;
        b2Body* b;
        int32_t tries = 0;
        b2Joint* made = nullptr;
    } attempt = {world.get(), ground, box};
    events.user = &attempt;
    events.hook = [](RecordingContactEvents* self, RecordingContactEvents::Kind kind, b2PairContact*) {
        if (kind != RecordingContactEvents::kBegin)
            return;
        auto* state = static_cast<Attempt*>(self->user);
        b2WeldJointDef def;
        def.bodyA = state->a;
        def.bodyB = state->b;
        ++state->tries;
        state->made = state->world->CreateJoint(&def);
    };
    Step();
    // The count shows that the hook ran: without it, a null `made` would also pass when no contact
    // event came at all.
    EXPECT_EQ(attempt.tries, 1);
    EXPECT_EQ(attempt.made, nullptr);
    EXPECT_EQ(world->GetJointCount(), 0);
}

TEST_F(WorldJointTests, RemovingABodyWithJointsAndTouchingContactsEndsEachContactOnce)
{
    b2Body* ground = AddBody(kStaticBody, {0, 0});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* plank = AddBody(kDynamicBody, {0, 0.99f});
    AddBox(plank, 3.0f, 0.5f);
    // The plank's top is at 0.99 + 0.5 = 1.49 and the boxes' bottoms at 1.98 - 0.5 = 1.48, so both
    // overlap it by 0.01. With the ground below, that makes the three contacts counted later, each
    // of them on the plank.
    b2Body* left = AddBody(kDynamicBody, {-2, 1.98f});
    AddBox(left, 0.5f, 0.5f);
    b2Body* right = AddBody(kDynamicBody, {2, 1.98f});
    AddBox(right, 0.5f, 0.5f);
    b2Body* farLeft = AddBody(kDynamicBody, {-8, 5});
    AddCircle(farLeft, 0.5f);
    b2Body* farRight = AddBody(kDynamicBody, {8, 5});
    AddCircle(farRight, 0.5f);
    // The plank is the first body in one joint and the second in the other, so its removal has to
    // unlink joints from either side.
    ASSERT_NE(Join(plank, farLeft, true), nullptr);
    ASSERT_NE(Join(farRight, plank, true), nullptr);
    Step();
    ASSERT_EQ(events.Count(RecordingContactEvents::kBegin), 3);
    EXPECT_EQ(world->GetJointCount(), 2);

    farLeft->PutToSleep();
    farRight->PutToSleep();
    int32_t bodies = world->GetBodyCount();
    int32_t contacts = world->GetContactCount();
    events.events.clear();
    world->RemoveBody(plank);
    EXPECT_EQ(events.Count(RecordingContactEvents::kEnd), 3);
    EXPECT_EQ(world->GetJointCount(), 0);
    EXPECT_EQ(world->GetBodyCount(), bodies - 1);
    EXPECT_EQ(world->GetContactCount(), contacts - 3);
    EXPECT_TRUE(farLeft->IsAwake());
    EXPECT_TRUE(farRight->IsAwake());
    EXPECT_EQ(farLeft->m_JointList, nullptr);
    EXPECT_EQ(farRight->m_JointList, nullptr);
}

TEST_F(WorldJointTests, AJointThatForbidsCollisionFiltersTheExistingContactAway)
{
    b2Body* ground = AddBody(kStaticBody, {0, 0});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* box = AddBody(kDynamicBody, {0, 0.99f});
    AddBox(box, 0.5f, 0.5f);
    Step();
    ASSERT_EQ(world->GetContactCount(), 1);
    // Join leaves collideConnected off. The filter answers at once, but the contact is dropped
    // only by the next step, which also reports its end.
    b2Joint* joint = Join(ground, box);
    ASSERT_NE(joint, nullptr);
    EXPECT_FALSE(box->MayCollideWith(ground));
    Step();
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(events.Count(RecordingContactEvents::kEnd), 1);

    // Removing the joint lets the contact form again at the next step, though nothing moved.
    world->RemoveJoint(joint);
    EXPECT_TRUE(box->MayCollideWith(ground));
    Step();
    EXPECT_EQ(world->GetContactCount(), 1);
    // The contact exists after one step, and its begin is counted after a second. The two begins
    // are the one from the start of the test and the one from the contact formed again.
    Step();
    EXPECT_EQ(events.Count(RecordingContactEvents::kBegin), 2) << "the contact formed again does not touch";
}

TEST_F(WorldJointTests, IslandsCarryTheJointsOfTheirBodies)
{
    world->SetGravity({0, 0});
    b2Body* a = AddBody(kDynamicBody, {0, 0});
    AddCircle(a, 0.5f);
    b2Body* b = AddBody(kDynamicBody, {5, 0});
    AddCircle(b, 0.5f);
    b2Joint* joint = Join(a, b, true);
    // Pushed away from b, a drags it along through the joint.
    a->m_LinearVelocity = {-1, 0};
    Step(3);
    // Both circles have the same mass, so the momentum of a at -1 is shared and both tend to -0.5.
    // The bound of -0.4 leaves room for solver error.
    EXPECT_LT(b->m_LinearVelocity.x, -0.4f);
    EXPECT_NEAR(Distance(a->GetWorldCenter(), b->GetWorldCenter()), 5.0f, kJointLinearTolerance);
    // While refused in a locked world, a joint removal does nothing.
    world->m_Flags |= b2PhysicsWorld::kLocked;
    world->RemoveJoint(joint);
    EXPECT_EQ(world->GetJointCount(), 1);
    world->m_Flags &= ~b2PhysicsWorld::kLocked;
}
} // namespace
} // namespace solver2d
