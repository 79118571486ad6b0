// Trigger and collision messages through the physics manager's steps, received by a native
// component on each GameObject.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitReports.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsReports.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

/// Records every physics message its GameObject receives.
class PhysicsMessageRecorder : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(PhysicsMessageRecorder, Component)
public:
    PhysicsMessageRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Names only collision enter and exit, although SetUp also registers handlers for the trigger
    // messages and for collision stay. The tests show those handlers are still called, so the mask
    // is not a filter on delivery. Each bit is 1u shifted by a message index, which is defined
    // only for indices below 32.
    uint32_t GetMessageInterestMask() const override
    {
        return (1u << g_OnCollisionEnterMessage.m_Index) | (1u << g_OnCollisionExitMessage.m_Index);
    }
    /// Set: the first collision message steps the physics again, from inside the callback.
    static bool& StepFromCallback()
    {
        // A function-local static, because the message handler is a free function and the test
        // body needs the same flag. It outlives each test, so SetUp resets it.
        static bool step = false;
        return step;
    }
    // One list shared by all recorders, so the position of an entry is the order of delivery
    // across GameObjects. The tests index into it for that reason.
    static std::vector<std::string>& Heard()
    {
        static std::vector<std::string> heard;
        return heard;
    }
    /// The receiver's name and the relative velocity from its side (the other's minus its own),
    /// for each "OnCollisionEnter".
    static std::vector<std::pair<std::string, Vector3f>>& EnterVelocities()
    {
        static std::vector<std::pair<std::string, Vector3f>> velocities;
        return velocities;
    }
};
QUELT_IMPLEMENT_OBJECT_CLASS(PhysicsMessageRecorder, 1740213701, false)

/// Answers "OnTriggerStay" only.
class PhysicsStayRecorder : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(PhysicsStayRecorder, Component)
public:
    PhysicsStayRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Kept apart from PhysicsMessageRecorder so that a test can decide when the first component
    // interested in stay messages appears.
    uint32_t GetMessageInterestMask() const override { return 1u << g_OnTriggerStayMessage.m_Index; }
};
QUELT_IMPLEMENT_OBJECT_CLASS(PhysicsStayRecorder, 1740213702, false)

namespace
{
// These messages carry a Collider* and the ones in the next table a CollisionRecord*.
// RecordPhysicsMessage picks the type it reads by table, so a message listed in the wrong one
// would have its data read as the wrong type. The tables hold addresses, so m_Index is read at the
// time of use and not during static initialisation.
const MessageDescriptor* const kTriggerMessages[] = {&g_OnTriggerEnterMessage, &g_OnTriggerExitMessage};
const MessageDescriptor* const kCollisionMessages[] = {&g_OnCollisionEnterMessage, &g_OnCollisionExitMessage, &g_OnCollisionStayMessage};

// Ignores the payload and writes the receiver alone, as in "ball stay", so an entry does not tell
// which trigger was involved.
void RecordStay(Object* receiver, int32_t, MessageData*)
{
    PhysicsMessageRecorder::Heard().push_back(std::string(static_cast<Component*>(receiver)->GetGameObjectPtr()->GetName()) + " stay");
}

// One handler serves all five messages of the two tables and finds out which one it got by
// comparing indices. The entry starts with the receiver's name, so a trigger entry reads "slab
// OnTriggerEnter ball": receiver, message, other side.
void RecordPhysicsMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    const GameObject* gameObject = static_cast<Component*>(receiver)->GetGameObjectPtr();
    std::string text = gameObject->GetName();
    for (const MessageDescriptor* message : kTriggerMessages)
        if (message->m_Index == messageIndex)
            text += std::string(" ") + message->m_Name + " " + data->GetValue<Collider*>()->GetGameObjectPtr()->GetName();
    for (const MessageDescriptor* message : kCollisionMessages)
        if (message->m_Index == messageIndex)
        {
            const CollisionRecord& record = *data->GetValue<CollisionRecord*>();
            text += std::string(" ") + message->m_Name + " flip " + std::to_string(record.flip);
            // The stored velocity is the first actor's minus the second's, which is already the
            // view of the receiver with flip 1; the flip 0 side needs the sign turned. With a
            // resting ground first and a ball falling at -9, the record holds +9: the ball hears
            // +9 and the ground -9.
            if (message == &g_OnCollisionEnterMessage)
                PhysicsMessageRecorder::EnterVelocities().emplace_back(
                    gameObject->GetName(), record.flip ? record.relativeVelocity : -record.relativeVelocity);
            if (PhysicsMessageRecorder::StepFromCallback())
            {
                // Cleared before the nested step, so a message sent from inside that step could
                // not start another one. The flag is looked at only for collision messages;
                // trigger messages leave it set.
                PhysicsMessageRecorder::StepFromCallback() = false;
                GetPhysicsManagerIfExists()->Simulate(0.02f);
            }
        }
    // An index found in neither table leaves the bare name, and such a message is not recorded.
    if (text != gameObject->GetName())
        PhysicsMessageRecorder::Heard().push_back(text);
}

class PhysicsReportsTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        PhysicsModuleTest::SetUp();
        MessageHandlerTable& table = GetMessageHandlerTable();
        // The table is initialised with the type registry first, then takes the handlers, and is
        // built last, before any test sends a message.
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        for (const MessageDescriptor* message : kTriggerMessages)
            table.RegisterHandler(*PhysicsMessageRecorder::GetClassTypeRecord(), *message, &RecordPhysicsMessage, nullptr);
        for (const MessageDescriptor* message : kCollisionMessages)
            table.RegisterHandler(*PhysicsMessageRecorder::GetClassTypeRecord(), *message, &RecordPhysicsMessage, nullptr);
        // Only PhysicsStayRecorder gets a handler for trigger stay, so each " stay" entry comes
        // from such a component.
        table.RegisterHandler(*PhysicsStayRecorder::GetClassTypeRecord(), g_OnTriggerStayMessage, &RecordStay, nullptr);
        table.Build();
        PhysicsMessageRecorder::Heard().clear();
        PhysicsMessageRecorder::EnterVelocities().clear();
        PhysicsMessageRecorder::StepFromCallback() = false;
    }
    void TearDown() override
    {
        // The reverse of SetUp: the physics module goes down while the handlers are still
        // registered, and the table is emptied afterwards.
        PhysicsModuleTest::TearDown();
        GetMessageHandlerTable().Clear();
    }
};

TEST_F(PhysicsReportsTest, ADroppedBallPassesATriggerAndLandsInOrder)
{
    GameObject& ground = MakeGameObject("ground", {"PhysicsMessageRecorder", "BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f),
        Vector3f(40.0f, 1.0f, 40.0f));
    GameObject& slab = MakeGameObject("slab", {"PhysicsMessageRecorder", "BoxCollider"}, Vector3f(0.0f, 2.0f, 0.0f),
        Vector3f(4.0f, 0.2f, 4.0f));
    // As a trigger the slab does not hold the ball up, so the ball goes on to the ground below.
    Get<BoxCollider>(slab)->SetIsTrigger(true);
    GameObject& ball = MakeGameObject("ball", {"PhysicsMessageRecorder", "SphereCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    (void)ground;
    (void)ball;
    // 150 steps of 0.02 are 3 seconds, well beyond the roughly one second that a fall of 5 units
    // takes at 9.81.
    for (int i = 0; i < 150; ++i)
        m_Manager->Simulate(0.02f);
    const std::vector<std::string>& heard = PhysicsMessageRecorder::Heard();
    // A lower bound, since bounces may add further exits and enters after the first landing. It
    // has to be an ASSERT because the lines below index up to heard[5].
    ASSERT_GE(heard.size(), 6u);
    EXPECT_EQ(heard[0], "slab OnTriggerEnter ball");
    EXPECT_EQ(heard[1], "ball OnTriggerEnter slab");
    EXPECT_EQ(heard[2], "slab OnTriggerExit ball");
    EXPECT_EQ(heard[3], "ball OnTriggerExit slab");
    // The kit pair's first actor hears it with flip 0, the other with flip 1.
    EXPECT_NE(heard[4].find("OnCollisionEnter flip 0"), std::string::npos) << heard[4];
    EXPECT_NE(heard[5].find("OnCollisionEnter flip 1"), std::string::npos) << heard[5];
    // Four characters are enough to tell "ball" from "grou". Which of the two is the pair's first
    // actor is left open; only that both sides heard the landing is required.
    EXPECT_NE(heard[4].substr(0, 4), heard[5].substr(0, 4));
}

TEST_F(PhysicsReportsTest, ALandingReportsTheVelocityTheBallArrivedWithThoughItStopsThere)
{
    // Bounciness 0: after the landing step the ball stands still, so only the velocity it came
    // in with can tell how hard it hit.
    MakeGameObject("ground", {"PhysicsMessageRecorder", "BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(40.0f, 1.0f, 40.0f));
    GameObject& ball = MakeGameObject("ball", {"PhysicsMessageRecorder", "SphereCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    const Rigidbody* body = Get<Rigidbody>(ball);
    Vector3f arrival;
    // Stops after the step that reported the first enter. The velocity is sampled before each
    // step, so on leaving the loop it is the one the ball had going into the landing step.
    for (int i = 0; i < 100 && PhysicsMessageRecorder::EnterVelocities().empty(); ++i)
    {
        arrival = body->GetVelocity();
        m_Manager->Simulate(0.02f);
    }
    ASSERT_LT(arrival.y, -8.0f);
    // Both values may be negative, so this asks for less than a tenth of the arrival speed
    // downwards: after arriving at -9 the ball must be above -0.9. That shows the reported
    // velocity could not have been read after the step.
    EXPECT_GT(body->GetVelocity().y, 0.1f * arrival.y);
    const auto& heard = PhysicsMessageRecorder::EnterVelocities();
    ASSERT_EQ(heard.size(), 2u);
    for (const auto& [name, velocity] : heard)
    {
        // Each side sees the other move at the ball's speed, towards it.
        const Vector3f expected = name == "ball" ? -arrival : arrival;
        // The tolerance is far below what one more step of gravity would add, about 0.2 at 9.81,
        // so the report has to match the velocity from before the step.
        EXPECT_NEAR(velocity.x, expected.x, 1e-4f) << name;
        EXPECT_NEAR(velocity.y, expected.y, 1e-4f) << name;
        EXPECT_NEAR(velocity.z, expected.z, 1e-4f) << name;
    }
    // Without this, two entries for the same receiver would pass the loop above.
    EXPECT_NE(heard[0].first, heard[1].first);
}

TEST_F(PhysicsReportsTest, AColliderDisabledWhileInsideATriggerSendsNoExit)
{
    GameObject& slab = MakeGameObject("slab", {"PhysicsMessageRecorder", "BoxCollider"}, Vector3f(0.0f, 0.0f, 0.0f),
        Vector3f(4.0f, 4.0f, 4.0f));
    Get<BoxCollider>(slab)->SetIsTrigger(true);
    GameObject& ball = MakeGameObject("ball", {"PhysicsMessageRecorder", "SphereCollider", "Rigidbody"}, Vector3f(0.0f, 1.0f, 0.0f));
    m_Manager->Simulate(0.02f);
    // One enter for each side. If the overlap had not been reported, the unchanged count at the
    // end would prove nothing.
    ASSERT_EQ(PhysicsMessageRecorder::Heard().size(), 2u);
    Get<SphereCollider>(ball)->SetEnabled(false);
    // Several steps, so that an exit reported late would be caught too.
    for (int i = 0; i < 3; ++i)
        m_Manager->Simulate(0.02f);
    EXPECT_EQ(PhysicsMessageRecorder::Heard().size(), 2u);
}
} // namespace

namespace
{
TEST_F(PhysicsReportsTest, ABodyRemovedWhileItsColliderIsInsideATriggerSendsNoExit)
{
    GameObject& slab = MakeGameObject("slab", {"PhysicsMessageRecorder", "BoxCollider"}, Vector3f(0.0f, 0.0f, 0.0f),
        Vector3f(4.0f, 4.0f, 4.0f));
    Get<BoxCollider>(slab)->SetIsTrigger(true);
    GameObject& ball = MakeGameObject("ball", {"PhysicsMessageRecorder", "SphereCollider", "Rigidbody"}, Vector3f(0.0f, 1.0f, 0.0f));
    // A second body far away keeps the steps running once the ball has none.
    GameObject& keeper = MakeGameObject("keeper", {"SphereCollider", "Rigidbody"}, Vector3f(100.0f, 0.0f, 0.0f));
    // The keeper has no recorder and stays out at x = 100, so it adds nothing to the list.
    Get<Rigidbody>(keeper)->SetUseGravity(false);
    m_Manager->Simulate(0.02f);
    ASSERT_EQ(PhysicsMessageRecorder::Heard().size(), 2u);
    // The collider stays, on a static actor of its own; its pair with the trigger ends quietly.
    // (The static shape that replaces the body's is a new pair of the static trigger.)
    DestroyObject(Get<Rigidbody>(ball));
    ASSERT_NE(Get<SphereCollider>(ball)->GetShape(), nullptr);
    EXPECT_EQ(Get<SphereCollider>(ball)->GetRigidbody(), nullptr);
    for (int i = 0; i < 3; ++i)
        m_Manager->Simulate(0.02f);
    // Searches for exits instead of comparing the count, because the collider's new static shape
    // forms a new pair with the trigger and may bring new enter messages.
    for (const std::string& heard : PhysicsMessageRecorder::Heard())
        EXPECT_EQ(heard.find("OnTriggerExit"), std::string::npos) << heard;
}
} // namespace

namespace
{
TEST_F(PhysicsReportsTest, SteppingFromACollisionCallbackIsRefusedWithAWarning)
{
    MakeGameObject("ground", {"PhysicsMessageRecorder", "BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(40.0f, 1.0f, 40.0f));
    MakeGameObject("ball", {"PhysicsMessageRecorder", "SphereCollider", "Rigidbody"}, Vector3f(0.0f, 0.6f, 0.0f));
    PhysicsMessageRecorder::StepFromCallback() = true;
    LogCapture capture;
    for (int i = 0; i < 20; ++i)
        m_Manager->Simulate(0.02f);
    // Only the handler clears the flag, so this shows that a collision message did arrive within
    // the 20 steps and the nested call was made.
    EXPECT_FALSE(PhysicsMessageRecorder::StepFromCallback());
    EXPECT_EQ(capture.CountContaining("Physics.Simulate(...) was called from a physics callback."), 1u);
}
} // namespace

namespace
{
TEST_F(PhysicsReportsTest, TriggerStayIsSentOnlyOnceAComponentAnswersIt)
{
    GameObject& slab = MakeGameObject("slab", {"PhysicsMessageRecorder", "BoxCollider"}, Vector3f(), Vector3f(4.0f, 4.0f, 4.0f));
    Get<BoxCollider>(slab)->SetIsTrigger(true);
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 1.0f, 0.0f));
    // Without gravity the ball stays inside the trigger for all the steps.
    Get<Rigidbody>(ball)->GetActor()->SetFlag(kKitBodyDisableGravity, true);
    for (int i = 0; i < 3; ++i)
        m_Manager->Simulate(0.02f);
    const size_t before = PhysicsMessageRecorder::Heard().size();
    // Only the slab has a recorder here, so its enter is the single entry after three steps.
    EXPECT_EQ(before, 1u);
    ball.AddComponentByName("PhysicsStayRecorder", nullptr);
    for (int i = 0; i < 2; ++i)
        m_Manager->Simulate(0.02f);
    const std::vector<std::string>& heard = PhysicsMessageRecorder::Heard();
    // One stay for each of the two steps after the component was added, and no second enter for
    // the pair.
    ASSERT_EQ(heard.size(), before + 2);
    EXPECT_EQ(heard.back(), "ball stay");
}
} // namespace

namespace
{
// Nothing is simulated: the two shapes are 5 units apart, and the contact is handed to OnContact
// by hand, so that one record carries both events. ProcessCollisions then sends the messages.
TEST_F(PhysicsReportsTest, ARecordOfEnterAndStaySendsEnterToBothSidesBeforeStay)
{
    GameObject& a = MakeGameObject("a", {"PhysicsMessageRecorder", "BoxCollider"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& b = MakeGameObject("b", {"PhysicsMessageRecorder", "SphereCollider"}, Vector3f(5.0f, 0.0f, 0.0f));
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
    const std::vector<std::string> expected = {"a OnCollisionEnter flip 0", "b OnCollisionEnter flip 1",
        "a OnCollisionStay flip 0", "b OnCollisionStay flip 1"};
    EXPECT_EQ(PhysicsMessageRecorder::Heard(), expected);
    // Processing empties the queue, so the same record is not sent again by a later call.
    EXPECT_TRUE(m_Manager->GetReports().collisions.empty());
}
} // namespace
