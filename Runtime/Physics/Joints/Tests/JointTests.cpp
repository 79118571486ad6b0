// The joint base and the fixed and spring joints on the real kit scene: connections, the
// automatic connected anchor, break limits and their report, and the spring's ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Physics/Joints/HingeJoint.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Physics/Joints/FixedJoint.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Joints/Tests/JointTestScene.h"
#include "Runtime/Physics/Kit/KitDistanceJoint.h"

namespace
{
struct BreakLog
{
    std::vector<std::string> heard;
    std::vector<float> forces;
    bool restricted = false;
};
BreakLog s_Breaks;

void HearBreak(Object* receiver, int32_t, MessageData* data)
{
    const auto* joint = static_cast<Joint*>(receiver);
    s_Breaks.heard.push_back(joint->GetGameObjectPtr()->GetName());
    s_Breaks.forces.push_back(data->GetValue<float>());
    s_Breaks.restricted |= (GetDestroyRestrictionFlags() & 1u) != 0;
}

class JointTest : public JointTestScene
{
protected:
    void SetUp() override
    {
        JointTestScene::SetUp();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        table.RegisterHandler(*FixedJoint::GetClassTypeRecord(), g_OnJointBreakMessage, &HearBreak, nullptr);
        table.Build();
        s_Breaks = BreakLog();
    }
    void TearDown() override
    {
        JointTestScene::TearDown();
        GetMessageHandlerTable().Clear();
    }
};

TEST_F(JointTest, ConnectingABodyToItselfLogsOnceAndKeepsTheConnection)
{
    GameObject& other = MakeBody("other", {}, Vector3f(3.0f, 0.0f, 0.0f));
    GameObject& self = MakeBody("self", {"FixedJoint"}, Vector3f());
    FixedJoint* joint = Get<FixedJoint>(self);
    joint->SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
    KitJoint* kit = joint->GetKitJoint();
    ASSERT_NE(kit, nullptr);
    LogCapture capture;
    joint->SetConnectedBody(Get<Rigidbody>(self)->GetInstanceID());
    EXPECT_EQ(capture.CountContaining("A joint can't connect the body to itself."), 1u);
    EXPECT_EQ(joint->GetConnectedBody(), Get<Rigidbody>(other)->GetInstanceID());
    // The same live kit joint was finalised again, its actors unchanged.
    EXPECT_EQ(joint->GetKitJoint(), kit);
    KitActor* actors[2];
    kit->GetActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], Get<Rigidbody>(self)->GetActor());
    EXPECT_EQ(actors[1], Get<Rigidbody>(other)->GetActor());
}

TEST_F(JointTest, ConnectingTheSameBodyAgainKeepsTheLiveKitJoint)
{
    GameObject& other = MakeBody("other", {}, Vector3f(3.0f, 0.0f, 0.0f));
    GameObject& self = MakeBody("self", {"FixedJoint"}, Vector3f());
    FixedJoint* joint = Get<FixedJoint>(self);
    joint->SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
    KitJoint* kit = joint->GetKitJoint();
    joint->SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
    EXPECT_EQ(joint->GetKitJoint(), kit);
    joint->SetConnectedBody(0);
    EXPECT_EQ(joint->GetKitJoint(), kit);
    KitActor* actors[2];
    kit->GetActors(actors[0], actors[1]);
    EXPECT_EQ(actors[1], nullptr);
}

TEST_F(JointTest, CheckConsistencyClearsTheOwnBodyAndClampsMassScales)
{
    GameObject& self = MakeBody("self", {}, Vector3f());
    // Stored data may name the own body: set before the joint joins it, as a read would.
    FixedJoint* joint = static_cast<FixedJoint*>(CreateObjectOfType(FixedJoint::GetClassTypeRecord()));
    joint->Reset();
    joint->SetConnectedBody(Get<Rigidbody>(self)->GetInstanceID());
    self.AppendComponent(*joint);
    joint->CheckConsistency();
    EXPECT_EQ(joint->GetConnectedBody(), 0);
    joint->SetMassScale(-1.0f);
    joint->SetConnectedMassScale(INFINITY);
    joint->CheckConsistency();
    EXPECT_EQ(joint->GetMassScale(), 0.0f);
    EXPECT_EQ(joint->GetConnectedMassScale(), 3.4028235e38f);
}

// Without a body the connected anchor is the anchor's world point; with one, that point in the
// body's space.
TEST_F(JointTest, TheAutomaticConnectedAnchorFollowsTheConnectedBody)
{
    GameObject& other = MakeBody("other", {}, Vector3f(5.0f, 0.0f, 0.0f));
    GameObject& self = MakeBody("self", {"SpringJoint"}, Vector3f(2.0f, 0.0f, 0.0f));
    SpringJoint* joint = Get<SpringJoint>(self);
    joint->SetAnchor(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(joint->GetConnectedAnchor(), Vector3f(2.0f, 1.0f, 0.0f));
    KitActor* actors[2];
    joint->GetKitJoint()->GetActors(actors[0], actors[1]);
    EXPECT_EQ(actors[1], nullptr);
    EXPECT_EQ(joint->GetKitJoint()->GetLocalPose(1).p, Vector3f(2.0f, 1.0f, 0.0f));
    joint->SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
    EXPECT_EQ(joint->GetConnectedAnchor(), Vector3f(-3.0f, 1.0f, 0.0f));
    EXPECT_EQ(joint->GetKitJoint()->GetLocalPose(1).p, Vector3f(-3.0f, 1.0f, 0.0f));
    EXPECT_EQ(joint->GetKitJoint()->GetLocalPose(0).p, Vector3f(0.0f, 1.0f, 0.0f));
}

TEST_F(JointTest, BreakLimitsReachTheKitJointAtOnceWithInfinityAsTheLargestFloat)
{
    GameObject& self = MakeBody("self", {"FixedJoint"}, Vector3f());
    FixedJoint* joint = Get<FixedJoint>(self);
    float force = 0.0f, torque = 0.0f;
    joint->GetKitJoint()->GetBreakForce(force, torque);
    EXPECT_EQ(force, 3.4028235e38f);
    EXPECT_EQ(torque, 3.4028235e38f);
    joint->SetBreakForce(10.0f);
    joint->GetKitJoint()->GetBreakForce(force, torque);
    EXPECT_EQ(force, 10.0f);
    EXPECT_EQ(torque, 3.4028235e38f);
    // An unbreakable joint holding a heavy body stays.
    Get<Rigidbody>(self)->SetMass(50.0f);
    joint->SetBreakForce(INFINITY);
    Step(10);
    EXPECT_EQ(joint->GetKitJoint()->GetConstraintFlags() & kKitConstraintBroken, 0);
    EXPECT_TRUE(s_Breaks.heard.empty());
    EXPECT_NEAR(PositionOf(self).y, 0.0f, 1e-3f);
}

// Three boxes hang from the world in a chain of fixed joints; the top joint carries all three
// (about 49 N) and breaks at its limit of 10: it hears its force and is gone after the handler,
// and the boxes fall.
TEST_F(JointTest, AnOverloadedFixedJointHearsItsForceAndIsDestroyed)
{
    GameObject& top = MakeBody("top", {"FixedJoint"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& middle = MakeBody("middle", {"FixedJoint"}, Vector3f(0.0f, -1.5f, 0.0f));
    GameObject& bottom = MakeBody("bottom", {"FixedJoint"}, Vector3f(0.0f, -3.0f, 0.0f));
    for (GameObject* box : {&top, &middle, &bottom})
        Get<Rigidbody>(*box)->SetMass(5.0f / 3.0f);
    Get<FixedJoint>(middle)->SetConnectedBody(Get<Rigidbody>(top)->GetInstanceID());
    Get<FixedJoint>(bottom)->SetConnectedBody(Get<Rigidbody>(middle)->GetInstanceID());
    Get<FixedJoint>(top)->SetBreakForce(10.0f);
    Step(1);
    ASSERT_EQ(s_Breaks.heard, std::vector<std::string>{"top"});
    EXPECT_GT(s_Breaks.forces[0], 10.0f);
    EXPECT_TRUE(s_Breaks.restricted);
    EXPECT_EQ(Get<FixedJoint>(top), nullptr);
    ASSERT_NE(Get<FixedJoint>(middle), nullptr);
    Step(10);
    EXPECT_LT(PositionOf(top).y, -0.1f);
    EXPECT_NEAR(PositionOf(middle).y - PositionOf(top).y, -1.5f, 1e-2f);
}

// A joint added at run time sits at the top of its GameObject's renderer bounds; a fixed joint
// keeps no anchor.
TEST_F(JointTest, ANewJointsAnchorIsTheTopOfTheRendererBounds)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->SetBounds(AABB(Vector3f(0.0f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    GameObject& drawn = MakeGameObject("drawn", {"MeshFilter", "MeshRenderer"}, Vector3f(4.0f, 0.0f, 0.0f));
    static_cast<MeshFilter*>(FindComponentOfType(drawn, *MeshFilter::GetClassTypeRecord()))->SetSharedMesh(mesh->GetInstanceID());
    drawn.AddComponentByName("HingeJoint", nullptr);
    drawn.AddComponentByName("FixedJoint", nullptr);
    EXPECT_EQ(Get<HingeJoint>(drawn)->GetAnchor(), Vector3f(0.0f, 1.5f, 0.0f));
    EXPECT_EQ(Get<FixedJoint>(drawn)->GetAnchor(), Vector3f());
    GameObject& plain = MakeBody("plain", {"HingeJoint"}, Vector3f());
    EXPECT_EQ(Get<HingeJoint>(plain)->GetAnchor(), Vector3f());
    DestroyGameObject(drawn);
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &drawn));
    DestroyObjectInstance(mesh);
}

// Bounds without extent are no bounds: the new joint's anchor stays at the origin.
TEST_F(JointTest, EmptyRendererBoundsLeaveANewJointsAnchorAtTheOrigin)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->SetBounds(AABB(Vector3f(0.0f, 2.0f, 0.0f), Vector3f()));
    GameObject& drawn = MakeGameObject("drawn", {"MeshFilter", "MeshRenderer"}, Vector3f());
    static_cast<MeshFilter*>(FindComponentOfType(drawn, *MeshFilter::GetClassTypeRecord()))->SetSharedMesh(mesh->GetInstanceID());
    drawn.AddComponentByName("HingeJoint", nullptr);
    EXPECT_EQ(Get<HingeJoint>(drawn)->GetAnchor(), Vector3f());
    DestroyGameObject(drawn);
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &drawn));
    DestroyObjectInstance(mesh);
}

TEST_F(JointTest, TheSpringKeepsItsRangesSortedAndClamped)
{
    GameObject& self = MakeBody("self", {"SpringJoint"}, Vector3f());
    SpringJoint* joint = Get<SpringJoint>(self);
    joint->SetMinDistance(5.0f);
    joint->SetMaxDistance(2.0f);
    auto* kit = static_cast<KitDistanceJoint*>(joint->GetKitJoint());
    ASSERT_EQ(kit->GetJointType(), kKitJointDistance);
    EXPECT_EQ(kit->GetMinDistance(), 2.0f);
    EXPECT_EQ(kit->GetMaxDistance(), 5.0f);
    joint->SetSpring(-3.0f);
    EXPECT_EQ(joint->GetSpring(), 0.0f);
    joint->SetTolerance(0.0f);
    EXPECT_EQ(joint->GetTolerance(), 1e-20f);
    EXPECT_EQ(kit->GetDistanceJointFlags(), kKitDistanceMaxEnabled | kKitDistanceMinEnabled | kKitDistanceSpringEnabled);
    // A rebuilt kit joint takes the pair sorted too.
    DestroyObject(Get<SpringJoint>(self));
    GameObject& again = MakeBody("again", {}, Vector3f());
    again.AddComponentByName("SpringJoint", nullptr);
    SpringJoint* other = Get<SpringJoint>(again);
    other->SetMinDistance(5.0f);
    other->SetMaxDistance(2.0f);
    other->SetConnectedBody(0);
    EXPECT_EQ(static_cast<KitDistanceJoint*>(other->GetKitJoint())->GetMinDistance(), 2.0f);
}

// A 1 kg body hanging from the world on a spring of 100 comes to rest m g / k below its anchor.
TEST_F(JointTest, ASpringHoldingOneKilogramAtRestStretchesByItsWeightOverTheStiffness)
{
    GameObject& self = MakeBody("self", {"SpringJoint"}, Vector3f(), false);
    SpringJoint* joint = Get<SpringJoint>(self);
    joint->SetSpring(100.0f);
    joint->SetDamper(10.0f);
    Step(300);
    const float stretch = -PositionOf(self).y;
    EXPECT_NEAR(stretch, 9.81f / 100.0f, 0.02f * 9.81f / 100.0f);
}

// The stiffest springs the ranges allow pull a body 1.5 m below its connected anchor up to it, as
// a stiff spring does (the most damped of them more slowly): the spring's impulse must not
// overflow into none, which lets the body fall.
TEST_F(JointTest, TheStiffestSpringsPullTheBodyUpToTheAnchor)
{
    struct Case
    {
        float spring;
        float damper;
        float lowest;
    };
    const Case cases[] = {
        {3.4028233e38f, 0.0f, 1.49f},
        {3.4028233e38f, 1.0f, 1.49f},
        {1e37f, 10.0f, 1.49f},
        {3.4028233e38f, 3.4028233e38f, 1.0f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "spring " << test.spring << ", damper " << test.damper);
        GameObject& self = MakeBody("self", {"SpringJoint"}, Vector3f(), false);
        SpringJoint* joint = Get<SpringJoint>(self);
        joint->SetSpring(test.spring);
        joint->SetDamper(test.damper);
        joint->SetAutoConfigureConnectedAnchor(false);
        joint->SetConnectedAnchor(Vector3f(0.0f, 1.5f, 0.0f));
        Step(100);
        EXPECT_GE(PositionOf(self).y, test.lowest);
        EXPECT_LE(PositionOf(self).y, 1.51f);
        DestroyGameObject(self);
        m_GameObjects.pop_back();
    }
}

// Stored anchors may be finite yet far past any scene (a read gave -1.7e38): the kit joint keeps
// the frames it has, and the bodies step to finite poses.
TEST_F(JointTest, AnchorsFarPastAnySceneKeepTheStepFinite)
{
    struct Case
    {
        const char* kind;
        Vector3f anchor;
        Vector3f connectedAnchor;
    };
    const Case cases[] = {
        {"CharacterJoint", Vector3f(-1.7014118e38f, 2.35e-38f, 0.0f), Vector3f()},
        {"HingeJoint", Vector3f(0.0f, 1e30f, 0.0f), Vector3f()},
        {"ConfigurableJoint", Vector3f(1e20f, 0.0f, 1e20f), Vector3f()},
        {"SpringJoint", Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -3e38f, 0.0f)},
        {"FixedJoint", Vector3f(), Vector3f(2e37f, 0.0f, 0.0f)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.kind);
        GameObject& other = MakeBody("other", {}, Vector3f(2.0f, 0.0f, 0.0f));
        GameObject& self = MakeBody("self", {test.kind}, Vector3f());
        Joint* joint = static_cast<Joint*>(FindComponentOfType(self, *Joint::GetClassTypeRecord()));
        joint->SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
        joint->SetAutoConfigureConnectedAnchor(test.connectedAnchor == Vector3f());
        joint->SetAnchor(test.anchor);
        if (test.connectedAnchor != Vector3f())
            joint->SetConnectedAnchor(test.connectedAnchor);
        Step(30);
        for (GameObject* body : {&self, &other})
        {
            const KitTransform pose = Get<Rigidbody>(*body)->GetActor()->GetGlobalPose();
            for (const float value : {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w})
                EXPECT_TRUE(std::isfinite(value)) << body->GetName();
        }
        DestroyGameObject(self);
        DestroyGameObject(other);
        m_GameObjects.clear();
    }
}
} // namespace
