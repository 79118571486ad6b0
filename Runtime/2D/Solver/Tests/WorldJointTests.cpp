// The world's joint bookkeeping, through a joint class that constrains nothing, installed in the
// slot of one kind for the length of each test.
#include <new>

#include "Runtime/2D/Solver/Dynamics/Joint.h"
#include "Runtime/2D/Solver/Tests/SolverWorldFixture.h"

namespace solver2d
{
namespace
{
class InertTestJoint final : public b2Joint
{
public:
    explicit InertTestJoint(const b2JointDefBase* def) : b2Joint(def) {}
    b2Vec2 GetWorldAnchorA() const override { return m_BodyA->m_Pose.position; }
    b2Vec2 GetWorldAnchorB() const override { return m_BodyB->m_Pose.position; }
    b2Vec2 GetReactionForce(float) const override { return kVec2Zero; }
    float GetReactionTorque(float) const override { return 0.0f; }
    void PrepareVelocitySolve(const b2SolverContext&) override { ++prepared; }
    void SolveVelocity(const b2SolverContext&) override {}
    bool SolvePosition(const b2SolverContext&) override { return true; }
    int32_t prepared = 0;
};

const b2JointClassSlot kInertJointSlot = {static_cast<int32_t>(sizeof(InertTestJoint)),
    [](void* block, const b2JointDefBase* def) -> b2Joint* { return new (block) InertTestJoint(def); }};

class WorldJointTests : public SolverWorldTest
{
protected:
    void SetUp() override
    {
        SolverWorldTest::SetUp();
        SetJointClassSlot(kJointWeld, &kInertJointSlot);
    }
    void TearDown() override
    {
        world.reset();
        SetJointClassSlot(kJointWeld, nullptr);
        SolverWorldTest::TearDown();
    }
    b2Joint* Join(b2Body* a, b2Body* b, bool collideConnected = false)
    {
        b2JointDefBase def;
        def.type = kJointWeld;
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = collideConnected;
        return world->CreateJoint(&def);
    }
};

TEST_F(WorldJointTests, AKindWithoutAClassIsRefused)
{
    b2Body* a = AddBody(kDynamicBody, {0, 0});
    b2Body* b = AddBody(kDynamicBody, {2, 0});
    b2JointDefBase def;
    def.type = kJointRevolute;
    def.bodyA = a;
    def.bodyB = b;
    EXPECT_EQ(world->CreateJoint(&def), nullptr);
    def.type = kJointNone;
    EXPECT_EQ(world->CreateJoint(&def), nullptr);
    EXPECT_EQ(world->GetJointCount(), 0);
}

TEST_F(WorldJointTests, RemovingABodyWithJointsAndTouchingContactsEndsEachContactOnce)
{
    b2Body* ground = AddBody(kStaticBody, {0, 0});
    AddBox(ground, 10.0f, 0.5f);
    b2Body* plank = AddBody(kDynamicBody, {0, 0.99f});
    AddBox(plank, 3.0f, 0.5f);
    b2Body* left = AddBody(kDynamicBody, {-2, 1.98f});
    AddBox(left, 0.5f, 0.5f);
    b2Body* right = AddBody(kDynamicBody, {2, 1.98f});
    AddBox(right, 0.5f, 0.5f);
    b2Body* farLeft = AddBody(kDynamicBody, {-8, 5});
    AddCircle(farLeft, 0.5f);
    b2Body* farRight = AddBody(kDynamicBody, {8, 5});
    AddCircle(farRight, 0.5f);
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
    b2Joint* joint = Join(ground, box);
    ASSERT_NE(joint, nullptr);
    EXPECT_FALSE(box->MayCollideWith(ground));
    Step();
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(events.Count(RecordingContactEvents::kEnd), 1);

    // Removing the joint lets the pair collide again once the broad phase finds it.
    world->RemoveJoint(joint);
    EXPECT_TRUE(box->MayCollideWith(ground));
    box->m_FixtureList->RequestRefilter();
    Step();
    EXPECT_EQ(world->GetContactCount(), 1);
}

TEST_F(WorldJointTests, IslandsCarryTheJointsOfTheirBodies)
{
    world->SetGravity({0, 0});
    b2Body* a = AddBody(kDynamicBody, {0, 0});
    AddCircle(a, 0.5f);
    b2Body* b = AddBody(kDynamicBody, {5, 0});
    AddCircle(b, 0.5f);
    auto* joint = static_cast<InertTestJoint*>(Join(a, b, true));
    a->m_LinearVelocity = {1, 0};
    Step(3);
    EXPECT_EQ(joint->prepared, 3);
    // While refused in a locked world, a joint removal does nothing.
    world->m_Flags |= b2PhysicsWorld::kLocked;
    world->RemoveJoint(joint);
    EXPECT_EQ(world->GetJointCount(), 1);
    world->m_Flags &= ~b2PhysicsWorld::kLocked;
}
} // namespace
} // namespace solver2d
