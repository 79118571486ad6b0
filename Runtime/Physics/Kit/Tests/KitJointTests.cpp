// The kit joints on real Bullet without the engine above them: when a joint is in the world, what
// releasing an actor leaves, the break report, refused values, and the behaviours where Bullet's
// six-axis constraint differs from a cone and a sphere (each noted beside the layer's code).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Physics/Kit/KitD6Joint.h"
#include "Runtime/Physics/Kit/KitDistanceJoint.h"
#include "Runtime/Physics/Kit/KitFixedJoint.h"
#include "Runtime/Physics/Kit/KitReports.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/Tests/KitTestWorld.h"

namespace
{
struct KitBreakLog final : KitSimulationEventCallback
{
    std::vector<KitJoint*> broken;
    void OnContact(const KitContactPairHeader&, const KitContactPair*, uint32_t) override {}
    void OnTrigger(const KitTriggerPair*, uint32_t) override {}
    void OnConstraintBreak(const KitConstraintBreak* breaks, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            broken.push_back(breaks[i].joint);
    }
};

class KitJointTest : public KitTestWorld
{
protected:
    KitJointTest() : KitTestWorld(0.5f) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(KitTestWorld::SetUp());
        KitSceneDesc desc = KitTestSceneDesc();
        desc.simulationEventCallback = &m_Breaks;
        m_Scene = MakeScene(desc);
    }
    KitRigidDynamic* Body(float x, float y, float z, bool inScene = true)
    {
        KitRigidDynamic* body = m_Physics->CreateRigidDynamic(KitTestPose(x, y, z));
        body->AttachShape(*m_Physics->CreateShape(KitGeometry::Box(Vector3f(0.1f, 0.1f, 0.1f)), *m_Material, 3));
        body->SetMassSpaceInertiaTensor(Vector3f(0.1f, 0.1f, 0.1f));
        body->SetAngularDamping(0.0f);
        if (inScene)
            m_Scene->AddActor(*body);
        m_Actors.push_back(body);
        return body;
    }
    template<class T>
    T* Keep(T* joint)
    {
        m_Joints.push_back(joint);
        return joint;
    }
    void Step(int count) { StepScene(*m_Scene, count); }
    // A D6 joint holding `body` to the world at its own origin, every axis locked but those set.
    KitD6Joint* HoldAtOrigin(KitRigidDynamic* body)
    {
        return Keep(KitD6Joint::Create(*m_Physics, body, KitTransform(), nullptr, body->GetGlobalPose()));
    }

    KitBreakLog m_Breaks;
    KitScene* m_Scene = nullptr;
};

TEST_F(KitJointTest, AJointSimulatesOnlyWhileItsBodiesAreInOneScene)
{
    KitRigidDynamic* outside = Body(0.0f, 0.0f, 0.0f, false);
    KitFixedJoint* joint = Keep(KitFixedJoint::Create(*m_Physics, outside, KitTransform(), nullptr, KitTransform()));
    EXPECT_EQ(joint->GetScene(), nullptr);
    m_Scene->AddActor(*outside);
    EXPECT_EQ(joint->GetScene(), m_Scene);
    Step(20);
    EXPECT_NEAR(outside->GetGlobalPose().p.y, 0.0f, 1e-3f);
    m_Scene->RemoveActor(*outside);
    EXPECT_EQ(joint->GetScene(), nullptr);
}

// The released body leaves its slot empty; the joint stays out of the world until it is given
// actors again, and the other body falls free.
TEST_F(KitJointTest, ReleasingAnActorEmptiesItsSlotAndFreesTheOtherBody)
{
    KitRigidDynamic* held = Body(0.0f, 0.0f, 0.0f);
    KitRigidDynamic* anchor = Body(1.0f, 0.0f, 0.0f);
    anchor->SetFlag(kKitBodyKinematic, true);
    KitFixedJoint* joint = Keep(KitFixedJoint::Create(*m_Physics, held, KitTransform(), anchor, KitTestPose(-1.0f, 0.0f, 0.0f)));
    Step(5);
    EXPECT_NEAR(held->GetGlobalPose().p.y, 0.0f, 1e-3f);
    m_Actors.erase(m_Actors.begin() + 1);
    anchor->Release();
    KitActor* actors[2];
    joint->GetActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], held);
    EXPECT_EQ(actors[1], nullptr);
    EXPECT_EQ(joint->GetScene(), nullptr);
    Step(10);
    EXPECT_LT(held->GetGlobalPose().p.y, -0.1f);
    // Given its actors again (the world now), it holds once more.
    joint->SetActors(held, nullptr);
    EXPECT_EQ(joint->GetScene(), m_Scene);
}

TEST_F(KitJointTest, AJointPastItsLimitIsDisabledFlaggedAndReportedOnce)
{
    KitRigidDynamic* body = Body(0.0f, 0.0f, 0.0f);
    KitFixedJoint* strong = Keep(KitFixedJoint::Create(*m_Physics, body, KitTransform(), nullptr, KitTransform()));
    KitRigidDynamic* other = Body(3.0f, 0.0f, 0.0f);
    KitFixedJoint* weak = Keep(KitFixedJoint::Create(*m_Physics, other, KitTransform(), nullptr, KitTestPose(3.0f, 0.0f, 0.0f)));
    weak->SetBreakForce(5.0f, kKitUnbreakable);
    strong->SetBreakForce(NAN, kKitUnbreakable);
    Step(1);
    ASSERT_EQ(m_Breaks.broken, std::vector<KitJoint*>{weak});
    EXPECT_NE(weak->GetConstraintFlags() & kKitConstraintBroken, 0);
    EXPECT_EQ(strong->GetConstraintFlags() & kKitConstraintBroken, 0);
    Vector3f force, torque;
    weak->GetConstraintForce(force, torque);
    EXPECT_GT(Magnitude(force), 5.0f);
    Step(10);
    EXPECT_EQ(m_Breaks.broken.size(), 1u);
    EXPECT_LT(other->GetGlobalPose().p.y, -0.1f);
    // The flag is the step's to set.
    weak->SetConstraintFlag(kKitConstraintBroken, false);
    EXPECT_NE(weak->GetConstraintFlags() & kKitConstraintBroken, 0);
}

TEST_F(KitJointTest, NonFiniteValuesAreRefusedAndReported)
{
    KitRigidDynamic* body = Body(0.0f, 0.0f, 0.0f);
    KitD6Joint* d6 = HoldAtOrigin(body);
    KitDistanceJoint* distance = Keep(KitDistanceJoint::Create(*m_Physics, body, KitTransform(), nullptr, KitTransform()));
    const size_t before = m_Errors.messages.size();
    KitTransform bad;
    bad.p = Vector3f(NAN, 0.0f, 0.0f);
    d6->SetLocalPose(0, bad);
    d6->SetDrivePosition(bad);
    KitJointAngularLimitPair pair;
    pair.lower = 1.0f;
    pair.upper = -1.0f;
    d6->SetTwistLimit(pair);
    KitD6JointDrive drive;
    drive.stiffness = -1.0f;
    d6->SetDrive(kKitD6DriveX, drive);
    distance->SetMaxDistance(INFINITY);
    distance->SetStiffness(NAN);
    EXPECT_EQ(m_Errors.messages.size() - before, 6u);
    EXPECT_EQ(d6->GetLocalPose(0).p, Vector3f());
    EXPECT_EQ(distance->GetMaxDistance(), 0.0f);
}

// The swing limit bounds the y and z turns each on its own: a turn of 35 degrees about both, which
// a 40-degree cone would refuse (their combined angle is about 49 degrees), stays where it is.
TEST_F(KitJointTest, TheSwingLimitIsABoxOfAnglesNotACone)
{
    KitRigidDynamic* body = Body(0.0f, 0.0f, 0.0f);
    body->SetFlag(kKitBodyDisableGravity, true);
    KitD6Joint* d6 = HoldAtOrigin(body);
    d6->SetMotion(kKitD6AxisSwing1, kKitD6Limited);
    d6->SetMotion(kKitD6AxisSwing2, kKitD6Limited);
    KitJointLimitCone cone;
    cone.yAngle = cone.zAngle = 40.0f / 180.0f * 3.1415927f;
    d6->SetSwingLimit(cone);
    KitTransform turned = body->GetGlobalPose();
    const float half = 35.0f / 360.0f * 3.1415927f;
    turned.q = Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)) * Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
    body->SetGlobalPose(turned);
    Step(20);
    const Quaternionf q = body->GetGlobalPose().q;
    EXPECT_NEAR(std::fabs(q.x * turned.q.x + q.y * turned.q.y + q.z * turned.q.z + q.w * turned.q.w), 1.0f, 1e-4f);
}

// The y turn of Bullet's x-y-z angles never passes 90 degrees: a swing 1 limit of 120 degrees
// holds a body pushed past it just short of 90.
TEST_F(KitJointTest, TheMiddleSwingStopsShortOfNinetyDegrees)
{
    KitRigidDynamic* body = Body(0.0f, 0.0f, 0.0f);
    body->SetFlag(kKitBodyDisableGravity, true);
    KitD6Joint* d6 = HoldAtOrigin(body);
    d6->SetMotion(kKitD6AxisSwing1, kKitD6Limited);
    KitJointLimitCone cone;
    cone.yAngle = 120.0f / 180.0f * 3.1415927f;
    d6->SetSwingLimit(cone);
    body->SetAngularVelocity(Vector3f(0.0f, 3.0f, 0.0f));
    float widest = 0.0f;
    for (int i = 0; i < 60; ++i)
    {
        Step(1);
        const Quaternionf q = body->GetGlobalPose().q;
        widest = std::fmax(widest, 2.0f * std::atan2(std::fabs(q.y), q.w) * 180.0f / 3.1415927f);
    }
    EXPECT_LT(widest, 92.0f);
    EXPECT_GT(widest, 85.0f);
}

// Limited linear axes are bounded each on its own: with a limit of 1 the body may rest at
// (0.9, 0.9, 0), 1.27 from the anchor, where a sphere of radius 1 would pull it in.
TEST_F(KitJointTest, TheLinearLimitIsABoxNotASphere)
{
    KitRigidDynamic* body = Body(0.9f, 0.9f, 0.0f);
    body->SetFlag(kKitBodyDisableGravity, true);
    KitD6Joint* d6 = Keep(KitD6Joint::Create(*m_Physics, body, KitTransform(), nullptr, KitTransform()));
    d6->SetMotion(kKitD6AxisX, kKitD6Limited);
    d6->SetMotion(kKitD6AxisY, kKitD6Limited);
    KitJointLinearLimit limit;
    limit.value = 1.0f;
    d6->SetLinearLimit(limit);
    Step(20);
    EXPECT_NEAR(body->GetGlobalPose().p.x, 0.9f, 1e-3f);
    EXPECT_NEAR(body->GetGlobalPose().p.y, 0.9f, 1e-3f);
}

// Projection tolerances and mass scales are stored and answered; the solver does not use them.
TEST_F(KitJointTest, ProjectionAndMassScalesAreAnsweredButDoNotChangeTheMotion)
{
    std::vector<float> heights;
    for (const float scale : {1.0f, 0.01f})
    {
        KitRigidDynamic* body = Body(0.0f, 0.0f, 0.0f);
        KitRigidDynamic* hanging = Body(0.0f, -0.5f, 0.0f);
        body->SetFlag(kKitBodyKinematic, true);
        KitD6Joint* d6 = Keep(KitD6Joint::Create(*m_Physics, hanging, KitTestPose(0.0f, 0.5f, 0.0f), body, KitTransform()));
        d6->SetMotion(kKitD6AxisTwist, kKitD6Free);
        d6->SetInvMassScale0(scale);
        d6->SetInvInertiaScale1(scale);
        d6->SetProjectionLinearTolerance(scale);
        d6->SetConstraintFlag(kKitConstraintProjection, true);
        EXPECT_EQ(d6->GetInvMassScale0(), scale);
        EXPECT_EQ(d6->GetInvInertiaScale1(), scale);
        EXPECT_EQ(d6->GetProjectionLinearTolerance(), scale);
        hanging->SetLinearVelocity(Vector3f(0.5f, 0.0f, 0.0f));
        Step(30);
        heights.push_back(hanging->GetGlobalPose().p.y);
        m_Scene->RemoveActor(*body);
        m_Scene->RemoveActor(*hanging);
    }
    EXPECT_EQ(heights[0], heights[1]);
}

// Two overlapping boxes joined by a joint that holds nothing: they pass through each other until
// the joint lets its bodies collide, then they are pushed apart.
TEST_F(KitJointTest, JoinedBodiesCollideOnlyWhenTheJointAllowsIt)
{
    KitRigidDynamic* a = Body(0.0f, 0.0f, 0.0f);
    KitRigidDynamic* b = Body(0.15f, 0.0f, 0.0f);
    for (KitRigidDynamic* body : {a, b})
        body->SetFlag(kKitBodyDisableGravity, true);
    KitD6Joint* d6 = Keep(KitD6Joint::Create(*m_Physics, a, KitTransform(), b, KitTestPose(-0.15f, 0.0f, 0.0f)));
    for (KitD6Axis axis : {kKitD6AxisX, kKitD6AxisY, kKitD6AxisZ, kKitD6AxisTwist, kKitD6AxisSwing1, kKitD6AxisSwing2})
        d6->SetMotion(axis, kKitD6Free);
    Step(10);
    EXPECT_NEAR(b->GetGlobalPose().p.x - a->GetGlobalPose().p.x, 0.15f, 1e-4f);
    d6->SetConstraintFlag(kKitConstraintCollisionEnabled, true);
    a->WakeUp();
    b->WakeUp();
    Step(10);
    EXPECT_GT(b->GetGlobalPose().p.x - a->GetGlobalPose().p.x, 0.17f);
}
} // namespace
