// Each joint kind's scene stepped through the player matches the same scene built with Bullet's
// constraints directly in the test: a chain of three unit boxes, the first jointed to the world,
// released sideways. The frames the peer uses are the ones the engine computed (read from the kit
// joints): what is compared is the layer's simulation of them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "Runtime/Physics/Joints/CharacterJoint.h"
#include "Runtime/Physics/Joints/ConfigurableJoint.h"
#include "Runtime/Physics/Joints/FixedJoint.h"
#include "Runtime/Physics/Joints/HingeJoint.h"
#include "Runtime/Physics/Joints/JointValueRanges.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Joints/Tests/JointTestScene.h"
#include "Runtime/Physics/Kit/KitDistanceRow.h"
#include "Runtime/Physics/Kit/KitJointRowBlock.h"
#include "Runtime/Physics/Kit/Tests/BulletSpinCap.h"

namespace
{
constexpr int kJointChainLength = 3;
constexpr int kJointChainSteps = 300;

btTransform ToBulletPose(const KitTransform& pose)
{
    return btTransform(btQuaternion(pose.q.x, pose.q.y, pose.q.z, pose.q.w), btVector3(pose.p.x, pose.p.y, pose.p.z));
}

Vector3f ChainPosition(int link)
{
    // Tilted, so that the chain swings and twists; 0.5 apart, so that no two boxes touch.
    return Vector3f(1.5f * (link + 1), -0.3f * link, 0.2f * link);
}

enum class ChainKind
{
    kFixed,
    kHinge,
    kCharacter,
    kConfigurable,
    kSpring,
};

struct PeerLink
{
    KitTransform frames[2];
};

// The Bullet side: the constraint each kind stands for, with the values the engine gives it. The
// layer solves a joint's held rows as one block (its own wrapper of Bullet's constraints).
btTypedConstraint* MakePeerConstraint(ChainKind kind, btRigidBody& a, btRigidBody& b, const btTransform& fa, const btTransform& fb)
{
    if (kind == ChainKind::kFixed)
        return new KitJointRowBlock<btFixedConstraint>(a, b, fa, fb);
    // The spring joint's row is the layer's own: the peer drives it from here.
    if (kind == ChainKind::kSpring)
    {
        auto* row = new KitDistanceRow(a, b, fa.getOrigin(), fb.getOrigin());
        row->settings.minDistance = 0.0f;
        row->settings.maxDistance = 0.3f;
        row->settings.stiffness = 200.0f;
        row->settings.damping = 20.0f;
        row->settings.flags = kKitDistanceMaxEnabled | kKitDistanceMinEnabled | kKitDistanceSpringEnabled;
        return row;
    }
    auto* c = new KitJointRowBlock<btGeneric6DofSpring2Constraint>(a, b, fa, fb, RO_XYZ);
    for (int axis = 0; axis < 3; ++axis)
        c->setLimit(axis, 0.0f, 0.0f);
    if (kind == ChainKind::kHinge)
    {
        c->setLimit(3, 1.0f, -1.0f);
        c->setLimit(4, 0.0f, 0.0f);
        c->setLimit(5, 0.0f, 0.0f);
    }
    else if (kind == ChainKind::kCharacter)
    {
        c->setLimit(3, JointRadians(-20.0f), JointRadians(70.0f));
        c->setLimit(4, -JointRadians(40.0f), JointRadians(40.0f));
        c->setLimit(5, -JointRadians(40.0f), JointRadians(40.0f));
    }
    else
    {
        c->setLimit(3, JointRadians(-30.0f), JointRadians(30.0f));
        c->setLimit(4, 1.0f, -1.0f);
        c->setLimit(5, 0.0f, 0.0f);
        c->enableSpring(3, true);
        c->setStiffness(3, 5.0f, false);
        c->setDamping(3, 0.5f, false);
        c->setEquilibriumPoint(3, 0.0f);
    }
    return c;
}

std::vector<btTransform> StepPeer(ChainKind kind, const std::vector<PeerLink>& links)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    world.getSolverInfo().m_numIterations = 6;
    world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
    world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    world.setInternalTickCallback(&CapBulletSpins, nullptr, true);
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<btRigidBody*> bodies;
    std::vector<btTypedConstraint*> constraints;
    for (int i = 0; i < kJointChainLength; ++i)
    {
        btVector3 inertia;
        shape.calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &shape, inertia);
        const Vector3f p = ChainPosition(i);
        info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
        info.m_angularDamping = 0.0f;
        auto* body = new btRigidBody(info);
        body->setSleepingThresholds(std::sqrt(2.0f * 0.005f), std::sqrt(2.0f * 0.005f));
        world.addRigidBody(body);
        bodies.push_back(body);
    }
    for (int i = 0; i < kJointChainLength; ++i)
    {
        btRigidBody& other = i == 0 ? btTypedConstraint::getFixedBody() : *bodies[i - 1];
        btTypedConstraint* c = MakePeerConstraint(kind, *bodies[i], other, ToBulletPose(links[i].frames[0]), ToBulletPose(links[i].frames[1]));
        world.addConstraint(c, i != 0);
        constraints.push_back(c);
    }
    for (int step = 0; step < kJointChainSteps; ++step)
        world.stepSimulation(0.02f, 0, 0.02f);
    std::vector<btTransform> poses;
    for (btRigidBody* body : bodies)
        poses.push_back(body->getWorldTransform());
    for (btTypedConstraint* c : constraints)
    {
        world.removeConstraint(c);
        delete c;
    }
    for (btRigidBody* body : bodies)
    {
        world.removeRigidBody(body);
        delete body;
    }
    return poses;
}

class JointDifferentialTest : public JointTestScene
{
protected:
    void CheckChain(ChainKind kind, const char* component, const std::function<void(Joint&)>& configure)
    {
        std::vector<GameObject*> links;
        std::vector<Joint*> joints;
        for (int i = 0; i < kJointChainLength; ++i)
        {
            GameObject& link = MakeGameObject("link", {"Rigidbody", "BoxCollider"}, ChainPosition(i));
            Get<Rigidbody>(link)->SetAngularDrag(0.0f);
            link.AddComponentByName(component, nullptr);
            Joint* joint = static_cast<Joint*>(FindComponentOfType(link, *Joint::GetClassTypeRecord()));
            // Each joint sits halfway to the link before it (the world's origin for the first).
            const Vector3f previous = i == 0 ? Vector3f() : ChainPosition(i - 1);
            joint->SetAnchor((previous - ChainPosition(i)) * 0.5f);
            joint->SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
            configure(*joint);
            joint->SetConnectedBody(i == 0 ? 0 : Get<Rigidbody>(*links.back())->GetInstanceID());
            links.push_back(&link);
            joints.push_back(joint);
        }
        std::vector<PeerLink> peer;
        for (Joint* joint : joints)
        {
            ASSERT_NE(joint->GetKitJoint(), nullptr);
            peer.push_back({{joint->GetKitJoint()->GetLocalPose(0), joint->GetKitJoint()->GetLocalPose(1)}});
        }
        Step(kJointChainSteps);
        const std::vector<btTransform> expected = StepPeer(kind, peer);
        float moved = 0.0f;
        for (int i = 0; i < kJointChainLength; ++i)
        {
            const KitTransform pose = Get<Rigidbody>(*links[i])->GetActor()->GetGlobalPose();
            const btVector3 p = expected[i].getOrigin();
            EXPECT_NEAR(pose.p.x, p.x(), 1e-4f) << i;
            EXPECT_NEAR(pose.p.y, p.y(), 1e-4f) << i;
            EXPECT_NEAR(pose.p.z, p.z(), 1e-4f) << i;
            const btQuaternion q = expected[i].getRotation();
            const float dot = std::fabs(pose.q.x * q.x() + pose.q.y * q.y() + pose.q.z * q.z() + pose.q.w * q.w());
            EXPECT_LT(2.0f * std::acos(std::fmin(1.0f, dot)), 1e-3f) << i;
            moved = std::fmax(moved, Magnitude(pose.p - ChainPosition(i)));
        }
        // The scene did something worth comparing.
        if (kind != ChainKind::kFixed)
        {
            EXPECT_GT(moved, 0.1f);
        }
    }
};

TEST_F(JointDifferentialTest, FixedChain)
{
    CheckChain(ChainKind::kFixed, "FixedJoint", [](Joint&) {});
}

TEST_F(JointDifferentialTest, HingeChain)
{
    CheckChain(ChainKind::kHinge, "HingeJoint", [](Joint&) {});
}

TEST_F(JointDifferentialTest, CharacterChain)
{
    CheckChain(ChainKind::kCharacter, "CharacterJoint", [](Joint&) {});
}

// Damped springs: a lively spring chain is chaotic, and the order Bullet solves one island's rows
// in (which follows the order its bodies entered the world) would part the two sides by rounding.
TEST_F(JointDifferentialTest, SpringChain)
{
    CheckChain(ChainKind::kSpring, "SpringJoint", [](Joint& joint) {
        auto& spring = static_cast<SpringJoint&>(joint);
        spring.SetSpring(200.0f);
        spring.SetDamper(20.0f);
        spring.SetMaxDistance(0.3f);
    });
}

TEST_F(JointDifferentialTest, ConfigurableChain)
{
    CheckChain(ChainKind::kConfigurable, "ConfigurableJoint", [](Joint& joint) {
        auto& configurable = static_cast<ConfigurableJoint&>(joint);
        for (int axis = 0; axis < 3; ++axis)
            configurable.SetMotion(axis, ConfigurableJoint::kLocked);
        configurable.SetMotion(3, ConfigurableJoint::kLimited);
        configurable.SetMotion(5, ConfigurableJoint::kLocked);
        configurable.SetLowAngularXLimit({-30.0f, 0.0f, 0.0f});
        configurable.SetHighAngularXLimit({30.0f, 0.0f, 0.0f});
        configurable.SetDrive(3, {5.0f, 0.5f, 3.4028235e38f});
    });
}
} // namespace
