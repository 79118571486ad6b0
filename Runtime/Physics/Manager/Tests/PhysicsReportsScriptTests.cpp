// Trigger and collision messages through the physics manager's steps, heard by compiled C# script
// components on the real managed runtime: the other side reaches a script as the wrapper of its
// own collider class, and a script's interest in a message is what makes the step report it.
// Kept apart from the native-receiver tests: the scripting layer's types cannot share a unit with
// the object model's script seam.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitReports.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/Tests/PhysicsScriptTest.h"

namespace
{
// Hands the kit's reports on to the manager and keeps the actors of the first pair that began
// touching, in the kit's order.
class FirstContactWitness final : public KitSimulationEventCallback
{
public:
    explicit FirstContactWitness(PhysicsManager& manager) : m_Manager(manager) {}
    void OnContact(const KitContactPairHeader& header, const KitContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count && first[0] == nullptr; ++i)
            if ((pairs[i].events & kKitEventTouchFound) != 0)
            {
                first[0] = header.actors[0];
                first[1] = header.actors[1];
            }
        m_Manager.OnContact(header, pairs, count);
    }
    void OnTrigger(const KitTriggerPair* pairs, uint32_t count) override { m_Manager.OnTrigger(pairs, count); }

    const KitActor* first[2] = {nullptr, nullptr};

private:
    PhysicsManager& m_Manager;
};

std::string ActorGameObjectName(const KitActor* actor)
{
    if (actor == nullptr || actor->GetNbShapes() == 0)
        return "none";
    const auto* collider = static_cast<const Collider*>(actor->GetShape(0)->userData);
    return collider != nullptr ? collider->GetGameObjectPtr()->GetName() : "none";
}

class PhysicsReportsScriptTest : public PhysicsScriptTest
{
protected:
    void TearDown() override
    {
        GetPhysicsScene()->SetSimulationEventCallback(m_Manager);
        PhysicsScriptTest::TearDown();
    }
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Simulate(0.02f);
    }
};

TEST_F(PhysicsReportsScriptTest, ADroppedBallPassesATriggerAndLandsInOrder)
{
    GameObject& ground = MakeGameObject("ground", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(40.0f, 1.0f, 40.0f));
    GameObject& slab = MakeGameObject("slab", {"BoxCollider"}, Vector3f(0.0f, 2.0f, 0.0f), Vector3f(4.0f, 0.2f, 4.0f));
    Get<BoxCollider>(slab)->SetIsTrigger(true);
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    for (GameObject* gameObject : {&ground, &slab, &ball})
        AddScript(*gameObject, "PhysicsReportProbe");
    FirstContactWitness witness(*m_Manager);
    GetPhysicsScene()->SetSimulationEventCallback(&witness);
    Step(150);
    ASSERT_NE(witness.first[0], nullptr);
    // The kit's first actor of the pair hears it first (flip 0), the other second (flip 1).
    const std::string expected = "slab:OnTriggerEnter:ball:SphereCollider ball:OnTriggerEnter:slab:BoxCollider "
                                 "slab:OnTriggerExit:ball:SphereCollider ball:OnTriggerExit:slab:BoxCollider " +
                                 ActorGameObjectName(witness.first[0]) + ":OnCollisionEnter " +
                                 ActorGameObjectName(witness.first[1]) + ":OnCollisionEnter";
    EXPECT_EQ(TakeBehaviourLog(), expected);
}

TEST_F(PhysicsReportsScriptTest, TriggerStayReachesAScriptOnlyOnceAScriptAnswersIt)
{
    GameObject& slab = MakeGameObject("slab", {"BoxCollider"}, Vector3f(), Vector3f(4.0f, 4.0f, 4.0f));
    Get<BoxCollider>(slab)->SetIsTrigger(true);
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 1.0f, 0.0f));
    Get<Rigidbody>(ball)->SetUseGravity(false);
    AddScript(ball, "PhysicsReportProbe");
    Step(3);
    EXPECT_EQ(TakeBehaviourLog(), "ball:OnTriggerEnter:slab:BoxCollider");
    AddScript(ball, "PhysicsStayProbe");
    Step(2);
    EXPECT_EQ(TakeBehaviourLog(), "ball:OnTriggerStay:slab:BoxCollider ball:OnTriggerStay:slab:BoxCollider");
}

TEST_F(PhysicsReportsScriptTest, AChildColliderWithoutABodyReachesItsParentBodysScriptOnly)
{
    GameObject& slab = MakeGameObject("slab", {"BoxCollider"}, Vector3f(), Vector3f(4.0f, 4.0f, 4.0f));
    Get<BoxCollider>(slab)->SetIsTrigger(true);
    GameObject& car = MakeGameObject("car", {"Rigidbody"}, Vector3f(0.0f, 1.0f, 0.0f));
    Get<Rigidbody>(car)->SetUseGravity(false);
    GameObject& wheel = MakeGameObject("wheel", {}, Vector3f(0.0f, 1.0f, 0.0f));
    wheel.GetTransform()->SetParent(car.GetTransform(), 0);
    // The car takes the wheel with it.
    m_GameObjects.pop_back();
    wheel.AddComponentByName("SphereCollider", nullptr);
    ASSERT_EQ(Get<SphereCollider>(wheel)->GetRigidbody(), Get<Rigidbody>(car));
    AddScript(car, "PhysicsReportProbe");
    AddScript(wheel, "PhysicsReportProbe");
    Step(2);
    // The wheel is no trigger, so its own GameObject hears nothing.
    EXPECT_EQ(TakeBehaviourLog(), "car:OnTriggerEnter:slab:BoxCollider");
}

TEST_F(PhysicsReportsScriptTest, AColliderDisabledWhileInsideATriggerSendsNoExit)
{
    GameObject& slab = MakeGameObject("slab", {"BoxCollider"}, Vector3f(), Vector3f(4.0f, 4.0f, 4.0f));
    Get<BoxCollider>(slab)->SetIsTrigger(true);
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 1.0f, 0.0f));
    Get<Rigidbody>(ball)->SetUseGravity(false);
    AddScript(slab, "PhysicsReportProbe");
    AddScript(ball, "PhysicsReportProbe");
    Step(1);
    EXPECT_EQ(TakeBehaviourLog(), "slab:OnTriggerEnter:ball:SphereCollider ball:OnTriggerEnter:slab:BoxCollider");
    Get<SphereCollider>(ball)->SetEnabled(false);
    Step(3);
    EXPECT_EQ(TakeBehaviourLog(), "");
}

// A record carrying both the enter and the persist events reaches both sides' scripts, the enter
// first.
TEST_F(PhysicsReportsScriptTest, ARecordOfEnterAndStaySendsEnterToBothSidesBeforeStay)
{
    GameObject& a = MakeGameObject("a", {"BoxCollider"}, Vector3f());
    GameObject& b = MakeGameObject("b", {"SphereCollider"}, Vector3f(5.0f, 0.0f, 0.0f));
    AddScript(a, "PhysicsStayProbe");
    AddScript(b, "PhysicsStayProbe");
    KitShape* shapeA = Get<BoxCollider>(a)->GetShape();
    KitShape* shapeB = Get<SphereCollider>(b)->GetShape();
    KitContactPairHeader header;
    header.actors[0] = shapeA->GetActor();
    header.actors[1] = shapeB->GetActor();
    KitContactPair pair;
    pair.shapes[0] = shapeA;
    pair.shapes[1] = shapeB;
    pair.events = kKitEventTouchFound | kKitEventTouchPersists;
    m_Manager->OnContact(header, &pair, 1);
    m_Manager->ProcessCollisions();
    EXPECT_EQ(TakeBehaviourLog(), "a:OnCollisionEnter b:OnCollisionEnter a:OnCollisionStay b:OnCollisionStay");
}

// Without a body that can move the step stops before the kit: a trigger moved onto a static
// collider tells no script.
TEST_F(PhysicsReportsScriptTest, ASceneOfStaticCollidersSendsNothing)
{
    GameObject& slab = MakeGameObject("slab", {"BoxCollider"}, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f));
    Get<BoxCollider>(slab)->SetIsTrigger(true);
    GameObject& block = MakeGameObject("block", {"BoxCollider"}, Vector3f());
    AddScript(slab, "PhysicsReportProbe");
    AddScript(block, "PhysicsReportProbe");
    slab.GetTransform()->SetPosition(Vector3f());
    Step(3);
    EXPECT_EQ(TakeBehaviourLog(), "");
}

// The body's scripts choose the reports its shapes ask the pair filter for (bits 8 on of word 0):
// 0x21C with "OnCollisionStay", else 0x214 with enter or exit alone, else none; the layer stays.
TEST_F(PhysicsReportsScriptTest, TheBodysScriptsChooseTheContactReportsOfEveryShapeOnIt)
{
    GameObject& ball = MakeGameObject("ball", {}, Vector3f(0.0f, 5.0f, 0.0f));
    ball.SetLayer(5);
    ball.AddComponentByName("SphereCollider", nullptr);
    ball.AddComponentByName("Rigidbody", nullptr);
    GameObject& bumper = MakeGameObject("bumper", {}, Vector3f(1.0f, 5.0f, 0.0f));
    bumper.SetLayer(5);
    ASSERT_TRUE(bumper.GetTransform()->SetParent(ball.GetTransform(), Transform::kWorldPositionStays));
    bumper.AddComponentByName("BoxCollider", nullptr);
    const KitRigidDynamic* actor = Get<Rigidbody>(ball)->GetActor();
    ASSERT_EQ(actor->GetNbShapes(), 2u);
    const auto reports = [&](uint32_t shape) { return actor->GetShape(shape)->GetSimulationFilterData().word0; };
    EXPECT_EQ(reports(0), 5u);
    MonoBehaviour& enter = AddScript(ball, "PhysicsReportProbe");
    EXPECT_EQ(reports(0), (0x214u << 8) | 5u);
    MonoBehaviour& stay = AddScript(ball, "PhysicsStayProbe");
    for (uint32_t shape = 0; shape < 2; ++shape)
        EXPECT_EQ(reports(shape) >> 8, 0x21Cu) << shape;
    EXPECT_EQ(reports(0) & 0xFF, 5u);
    DestroyObject(&stay);
    for (uint32_t shape = 0; shape < 2; ++shape)
        EXPECT_EQ(reports(shape) >> 8, 0x214u) << shape;
    DestroyObject(&enter);
    for (uint32_t shape = 0; shape < 2; ++shape)
        EXPECT_EQ(reports(shape) >> 8, 0u) << shape;
    ASSERT_TRUE(bumper.GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays));
}

TEST_F(PhysicsReportsScriptTest, AScriptFindsTheBodyAndColliderBesideItByTheirManagedClasses)
{
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"});
    MonoBehaviour& lookup = AddScript(ball, "PhysicsBodyLookup");
    CallBehaviourScript(lookup, "Look", nullptr);
    EXPECT_EQ(TakeBehaviourLog(), "Rigidbody:SphereCollider");
}
} // namespace
