// Contact and trigger reporting through real steps of the 2D world: the messages each pair gets
// and when, what their records carry, who is addressed, the effect of shape rebuilds, the destroy
// restriction inside the messages, and the order of messages between pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Contacts/Contact2DTable.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactMap.h"
#include "Runtime/2D/Physics/Contacts/Tests/Physics2DMessageRecorder.h"
#include "Runtime/2D/Physics/Contacts/Tests/Physics2DRecordingTest.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
using ReportLines = std::vector<std::string>;

// The base fixture gives every GameObject made by Node() its own recorder, so static colliders
// report what they hear just as bodies do. The helpers below build the usual scene, a ground with
// a box resting on it, and compare the recorded lines of chosen steps.
class Physics2DContactReportingTest : public Physics2DRecordingTest
{
protected:
    // A static box of `size` without a rigid body.
    BoxCollider2D* Ground(const char* name, const Vector3f& position, const Vector2f& size = Vector2f(20.0f, 1.0f))
    {
        // With the default size the ground's top lies at y = 0.5 when it is placed at the origin.
        // A box one unit high centred at y = 0.99 reaches down to 0.49, so the two overlap by 0.01
        // and touch in the very first step.
        auto* box = scope->Add<BoxCollider2D>(*Node(name, position));
        box->SetSize(size);
        return box;
    }
    Rigidbody2D* Body(GameObject& node, int32_t type = Rigidbody2D::kDynamic)
    {
        auto* body = scope->Add<Rigidbody2D>(node);
        body->SetBodyType(type, false);
        return body;
    }
    // A dynamic body that gravity leaves where it is (kinematic bodies do not touch static ones).
    Rigidbody2D* FloatingBody(GameObject& node)
    {
        Rigidbody2D* body = Body(node);
        body->SetGravityScale(0.0f);
        return body;
    }
    // Takes a copy, so the recorded order is untouched. Used where a test does not depend on which
    // side of a pair hears first; comparisons of plain Heard() do fix that order.
    static ReportLines Sorted(ReportLines lines)
    {
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    Physics2DContactMap& Contacts() { return *scope->Manager().GetContacts(); }
    static ReportLines Heard() { return Physics2DMessageRecorder::HeardLines(); }
    // The recorder's list grows over all steps, so a test calls this before a step whose messages
    // it wants to see alone.
    static void Forget() { Physics2DMessageRecorder::Heard().clear(); }
    // Steps until `body` sleeps (false when it never does within `limit` steps).
    bool StepUntilAsleep(Rigidbody2D& body, int32_t limit = 400)
    {
        for (int32_t i = 0; i < limit; ++i)
        {
            // The state is read after stepping, so even a body that already sleeps costs one step.
            // Messages heard on the way stay in the list, and the caller has to Forget() them.
            scope->Step();
            if (!body.GetBody()->IsAwake())
                return true;
        }
        return false;
    }
    // Returns the first touching contact in the world's list, which is the wanted one only in a
    // scene with a single touching pair. The contact belongs to the world, so the caller uses it
    // without stepping again.
    solver2d::b2PairContact* TouchingContact()
    {
        for (solver2d::b2PairContact* c = scope->Manager().GetWorld()->m_PairManager.m_ContactList; c != nullptr;
             c = c->m_Next)
            if (c->IsTouching())
                return c;
        return nullptr;
    }

};
} // namespace

TEST_F(Physics2DContactReportingTest, ARestingBoxGetsEnterThenStayWhileAwakeAndNothingOnceAsleepUntilItWakes)
{
    Ground("Ground", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* boxNode = Node("Box", Vector3f(0.0f, 0.99f, 0.0f));
    Rigidbody2D* body = Body(*boxNode);
    scope->Add<BoxCollider2D>(*boxNode);
    scope->Step();
    EXPECT_EQ(Heard(), (ReportLines{"Box OnCollisionEnter2D Ground", "Ground OnCollisionEnter2D Box"}));
    ASSERT_EQ(Physics2DMessageRecorder::Heard().size(), 2u);
    // Only the presence of points matters here, not their number; the exact count is checked where
    // the solver events are raised by hand.
    EXPECT_GT(Physics2DMessageRecorder::Heard()[0].points, 0);
    EXPECT_GT(Physics2DMessageRecorder::Heard()[0].liveContacts, 0)
        << "an entering pair's contacts are its current points";
    Forget();
    scope->Step();
    EXPECT_EQ(Heard(), (ReportLines{"Box OnCollisionStay2D Ground", "Ground OnCollisionStay2D Box"}));

    ASSERT_TRUE(StepUntilAsleep(*body));
    Forget();
    scope->Step(5);
    EXPECT_EQ(Heard(), ReportLines{}) << "a sleeping body on a static collider is not told it stays";
    // Waking brings back Stay and not Enter: the pair was kept while the body slept, and only its
    // messages paused.
    body->GetBody()->Wake();
    scope->Step();
    EXPECT_EQ(Heard(), (ReportLines{"Box OnCollisionStay2D Ground", "Ground OnCollisionStay2D Box"}));
}

TEST_F(Physics2DContactReportingTest, ThePairsOfTwoCollidersOnTheBodysGameObjectMessageItOncePerPair)
{
    Ground("Ground", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* boxNode = Node("Box", Vector3f(0.0f, 0.99f, 0.0f));
    Body(*boxNode);
    // Offsets of -2 and 2 keep both boxes above the ground, which spans x from -10 to 10, so one
    // body makes two separate pairs. Both pairs produce the same text, hence the repeated lines
    // below.
    scope->Add<BoxCollider2D>(*boxNode)->SetOffset(Vector2f(-2.0f, 0.0f));
    scope->Add<BoxCollider2D>(*boxNode)->SetOffset(Vector2f(2.0f, 0.0f));
    scope->Step();
    ReportLines heard = Heard();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (ReportLines{"Box OnCollisionEnter2D Ground", "Box OnCollisionEnter2D Ground",
                         "Ground OnCollisionEnter2D Box", "Ground OnCollisionEnter2D Box"}));
}

TEST_F(Physics2DContactReportingTest, ABodyOnAChildsGameObjectHearsWhatItsColliderHears)
{
    Ground("Ground", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* boxNode = Node("Box", Vector3f(0.0f, 0.99f, 0.0f));
    Body(*boxNode);
    // Made without Node(), so the recorder has to be added by hand. The collider sits on the child
    // while the body sits on the parent, which separates the two receivers.
    GameObject* child = scope->MakeNode("Child", boxNode);
    scope->Add<Physics2DMessageRecorder>(*child);
    scope->Add<BoxCollider2D>(*child);
    scope->Step();
    ReportLines heard = Heard();
    std::sort(heard.begin(), heard.end());
    // The box hears as the owner of the body and the child as the owner of the collider. The
    // ground hears once, and the other side it is given is the collider's GameObject, not the
    // body's.
    EXPECT_EQ(heard, (ReportLines{"Box OnCollisionEnter2D Ground", "Child OnCollisionEnter2D Ground",
                         "Ground OnCollisionEnter2D Child"}));
}

TEST_F(Physics2DContactReportingTest, TriggersAreToldWithTheOtherColliderAndStoreNoPoints)
{
    auto* trigger = scope->Add<CircleCollider2D>(*Node("Trigger", Vector3f(0.0f, 0.0f, 0.0f)));
    trigger->SetIsTrigger(true);
    GameObject* boxNode = Node("Box", Vector3f(0.0f, 0.2f, 0.0f));
    // A kinematic body does not collide with static colliders, yet its pair with a static trigger
    // is still reported.
    Body(*boxNode, Rigidbody2D::kKinematic);
    auto* box = scope->Add<BoxCollider2D>(*boxNode);
    scope->Step();
    EXPECT_EQ(Sorted(Heard()), (ReportLines{"Box OnTriggerEnter2D Trigger", "Trigger OnTriggerEnter2D Box"}));
    // The record exists as long as the pair touches, even though a trigger has no points to keep
    // in it. After the Exit below the same lookup finds nothing.
    Contact2DRecord* record = Contacts().FindRecord(trigger, box);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isTrigger);
    EXPECT_TRUE(record->points.empty());
    Forget();
    scope->Step();
    EXPECT_EQ(Sorted(Heard()), (ReportLines{"Box OnTriggerStay2D Trigger", "Trigger OnTriggerStay2D Box"}));
    Forget();
    boxNode->GetTransform()->SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
    scope->Step();
    EXPECT_EQ(Sorted(Heard()), (ReportLines{"Box OnTriggerExit2D Trigger", "Trigger OnTriggerExit2D Box"}));
    EXPECT_EQ(Contacts().FindRecord(trigger, box), nullptr);
}

TEST_F(Physics2DContactReportingTest, AnExitCarriesNoContactsAndEndsTheRecord)
{
    BoxCollider2D* ground = Ground("Ground", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* boxNode = Node("Box", Vector3f(0.0f, 0.99f, 0.0f));
    FloatingBody(*boxNode);
    auto* box = scope->Add<BoxCollider2D>(*boxNode);
    // Two steps take the pair through its Enter and a Stay, so that after Forget() the only news
    // left is the Exit.
    scope->Step(2);
    Forget();
    // Moving the transform separates the pair without any help from the solver. Gravity is off, so
    // the box does not fall back.
    boxNode->GetTransform()->SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
    scope->Step();
    ASSERT_EQ(Heard(), (ReportLines{"Box OnCollisionExit2D Ground", "Ground OnCollisionExit2D Box"}));
    for (const HeardPhysics2DMessage& heard : Physics2DMessageRecorder::Heard())
        EXPECT_EQ(heard.liveContacts, 0);
    EXPECT_EQ(Contacts().FindRecord(ground, box), nullptr);
}

TEST_F(Physics2DContactReportingTest, RebuildingShapesReportsOnlyWhatChangesInTouching)
{
    Ground("Ground", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* boxNode = Node("Box", Vector3f(0.0f, 0.99f, 0.0f));
    FloatingBody(*boxNode);
    auto* box = scope->Add<BoxCollider2D>(*boxNode);
    scope->Step(2);

    Forget();
    // Only the width changes, so the bottom edge stays at 0.49 and the rebuilt shape still
    // overlaps the ground's top at 0.5.
    box->SetSize(Vector2f(1.2f, 1.0f));
    scope->Step();
    EXPECT_EQ(Heard(), (ReportLines{"Box OnCollisionStay2D Ground", "Ground OnCollisionStay2D Box"}))
        << "still touching: no Exit, no Enter";

    Forget();
    // The GameObject stays where it is, but the shape's centre moves up to 0.99 + 5 = 5.99, far
    // from the ground. The separation therefore comes from the rebuild alone.
    box->SetOffset(Vector2f(0.0f, 5.0f));
    scope->Step();
    EXPECT_EQ(Heard(), (ReportLines{"Box OnCollisionExit2D Ground", "Ground OnCollisionExit2D Box"}))
        << "rebuilt apart: one Exit";
}

// The solver's events of one step, raised by hand on a real touching contact, in the orders a
// fast body or a rebuild can give them.
TEST_F(Physics2DContactReportingTest, EventsWithinOneStepAreReportedAsTheStoryOfThePair)
{
    BoxCollider2D* ground = Ground("Ground", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* boxNode = Node("Box", Vector3f(0.0f, 0.99f, 0.0f));
    FloatingBody(*boxNode);
    auto* box = scope->Add<BoxCollider2D>(*boxNode);
    // This step creates the contact and reports its Enter, so the first sequence below starts from
    // a pair that is already known.
    scope->Step();
    solver2d::b2PairContact* contact = TouchingContact();
    ASSERT_NE(contact, nullptr);

    // Separated and touching again after its Enter was reported: entered again, never exited.
    Forget();
    // End followed by Begin within one step leaves the pair touching. It is told as a new Enter,
    // neither as a Stay nor as an Exit with an Enter. BeforeSolve hands the record the points of
    // the new touch, and ProcessContacts sends the messages.
    Contacts().OnTouchEnd(contact);
    Contacts().OnTouchBegin(contact);
    Contacts().BeforeSolve(contact, nullptr);
    Contacts().ProcessContacts(nullptr, true);
    EXPECT_EQ(Heard(), (ReportLines{"Box OnCollisionEnter2D Ground", "Ground OnCollisionEnter2D Box"}));

    // Touching and separating before anything was reported: Enter with the touch's points, then Exit.
    Contacts().ForgetContacts(*box);
    Forget();
    Contacts().OnTouchBegin(contact);
    Contacts().BeforeSolve(contact, nullptr);
    Contacts().OnTouchEnd(contact);
    Contacts().ProcessContacts(nullptr, true);
    ASSERT_EQ(Heard(), (ReportLines{"Box OnCollisionEnter2D Ground", "Ground OnCollisionEnter2D Box",
                           "Box OnCollisionExit2D Ground", "Ground OnCollisionExit2D Box"}));
    const std::vector<HeardPhysics2DMessage>& heard = Physics2DMessageRecorder::Heard();
    // One BeforeSolve gives one point set, and a flat box on a flat ground touches at two points,
    // both near the ground's top at 0.5. Index 0 is the first Enter and index 2 the first Exit.
    EXPECT_EQ(heard[0].pointSets, 1);
    EXPECT_EQ(heard[0].points, 2);
    EXPECT_NEAR(heard[0].firstPoint.y, 0.5f, 0.05f);
    EXPECT_EQ(heard[2].pointSets, 0) << "the Exit copy is the record as it ended, its touch dropped";
    EXPECT_EQ(Contacts().FindRecord(ground, box), nullptr);

    // An event for a pair that has no record is ignored.
    Forget();
    // The Exit above ended the record while the solver's contact lives on. Without a new
    // OnTouchBegin these events have no record to write to, and they must not create one.
    Contacts().BeforeSolve(contact, nullptr);
    Contacts().AfterSolve(contact, nullptr);
    Contacts().OnTouchEnd(contact);
    Contacts().ProcessContacts(nullptr, true);
    EXPECT_EQ(Heard(), ReportLines{});
    EXPECT_EQ(Contacts().FindRecord(ground, box), nullptr);
}

TEST_F(Physics2DContactReportingTest, TheCollision2DsVelocityIsTheIncomingBodysRelativeToTheReceiversOwn)
{
    Ground("Ground", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* boxNode = Node("Box", Vector3f(0.0f, 0.99f, 0.0f));
    Rigidbody2D* body = FloatingBody(*boxNode);
    scope->Add<BoxCollider2D>(*boxNode);
    // Set on the solver's body directly, so it holds for the coming step. For the box the result
    // is the ground's velocity minus its own, 0 - 3 = -3; for the ground it is 3 - 0 = 3.
    body->GetBody()->m_LinearVelocity = solver2d::b2Vec2{3.0f, 0.0f};
    scope->Step();
    const std::vector<HeardPhysics2DMessage>& heard = Physics2DMessageRecorder::Heard();
    ASSERT_EQ(heard.size(), 2u);
    // The box hears the ground come at it backwards; the ground hears the box move on.
    for (const HeardPhysics2DMessage& message : heard)
    {
        SCOPED_TRACE(message.receiver);
        EXPECT_NEAR(message.relativeVelocity.x, message.receiver == "Box" ? -3.0f : 3.0f, 1e-3f);
        EXPECT_NEAR(message.relativeVelocity.y, 0.0f, 1e-3f);
    }
}

TEST_F(Physics2DContactReportingTest, ImmediateDestructionInsideAMessageIsRefused)
{
    Ground("Ground", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* boxNode = Node("Box", Vector3f(0.0f, 0.99f, 0.0f));
    FloatingBody(*boxNode);
    auto* box = scope->Add<BoxCollider2D>(*boxNode);
    // Taken before the step, so the later check can look the object up by its ID without touching
    // an object that might be gone.
    const int32_t boxID = box->GetInstanceID();
    // The reaction runs in each message, so the destruction is attempted for both receivers of the
    // Enter.
    Physics2DMessageRecorder::OnHeard() = [box](Physics2DMessageRecorder&, const HeardPhysics2DMessage&)
    { DestroyObject(box); };
    LogCapture capture;
    scope->Step();
    Physics2DMessageRecorder::OnHeard() = nullptr;
    EXPECT_TRUE(
        capture.Contains("Destroying components immediately is not permitted during physics trigger/contact, animation "
                         "event callbacks or OnValidate. You must use Destroy instead."));
    EXPECT_EQ(FindRegisteredObject(boxID), box);
    EXPECT_EQ(GetDestroyRestrictionFlags() & 1u, 0u) << "the restriction ends with the messages";
}

TEST_F(Physics2DContactReportingTest, MessagesBetweenPairsFollowTheTablesBucketOrder)
{
    // Colliders of chosen instance IDs, so that the pairs' buckets are known and fall out of the
    // order in which the pairs are made.
    struct Pair
    {
        int32_t groundID, boxID;
        float x;
    };
    // The pairs stand 15 apart, so a box meets only its own ground and the step makes exactly
    // these five pairs.
    const Pair pairs[] = {{900001, 900004, -30.0f}, {900038, 900041, -15.0f}, {900075, 900078, 0.0f},
        {900112, 900115, 15.0f}, {900149, 900152, 30.0f}};
    std::vector<size_t> homes;
    // The home bucket is the hash cut down to the table's initial size by a mask, so the
    // prediction holds only while the table has not grown.
    for (const Pair& pair : pairs)
        homes.push_back(HashCollider2DPair(pair.groundID, pair.boxID) & (Contact2DTable::kInitialBuckets - 1));
    std::vector<size_t> sortedHomes = homes;
    std::sort(sortedHomes.begin(), sortedHomes.end());
    // Two pairs in one bucket would make their order depend on more than the hash, so the choice
    // of IDs is checked first.
    ASSERT_EQ(std::adjacent_find(sortedHomes.begin(), sortedHomes.end()), sortedHomes.end())
        << "the chosen pairs share no bucket";
    // If creation order and bucket order were the same, the test would pass whichever of the two
    // the messages followed.
    ASSERT_NE(sortedHomes, homes) << "the chosen pairs' buckets differ from their creation order";

    std::vector<Object*> made;
    // Builds the component step by step because its instance ID has to be chosen. It is reset and
    // enabled before it joins the GameObject, and remembered so the test can destroy it at the
    // end.
    auto addWithID = [&made](GameObject& node, const TypeRecord* type, int32_t id)
    {
        auto* component =
            static_cast<Component*>(CreateObjectOfType(type, type, id, kMemBaseObject, ObjectCreationMode(0)));
        component->Reset();
        component->PostReset();
        component->SetEnabled(true);
        node.AppendComponent(*component);
        made.push_back(component);
        return component;
    };
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(pairs); ++i)
    {
        names.push_back("G" + std::to_string(i));
        addWithID(*Node(names.back().c_str(), Vector3f(pairs[i].x, 0.0f, 0.0f)), BoxCollider2D::GetClassTypeRecord(),
            pairs[i].groundID);
        GameObject* boxNode = Node(("B" + std::to_string(i)).c_str(), Vector3f(pairs[i].x, 0.9f, 0.0f));
        FloatingBody(*boxNode);
        addWithID(*boxNode, BoxCollider2D::GetClassTypeRecord(), pairs[i].boxID);
    }
    scope->Step();
    std::vector<size_t> order(std::size(pairs));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts the pair numbers by bucket, not the buckets themselves. Homes of 7, 2 and 5 would give
    // the order 1, 2, 0: pair 1 is messaged first and pair 0 last.
    std::sort(order.begin(), order.end(), [&homes](size_t a, size_t b) { return homes[a] < homes[b]; });
    ReportLines expected;
    for (size_t i : order)
    {
        // Within a pair the ground hears before the box, and both messages of one pair go out
        // before the next pair's.
        expected.push_back(names[i] + " OnCollisionEnter2D B" + std::to_string(i));
        expected.push_back("B" + std::to_string(i) + " OnCollisionEnter2D " + names[i]);
    }
    EXPECT_EQ(Heard(), expected);
    // These components did not come from the scope's Add, so the test destroys them itself.
    for (Object* object : made)
        DestroyObject(object, true);
}

// A script that turns a collider off inside a message reports that collider's pairs at once;
// the messages still queued from the step go out as they were.
TEST_F(Physics2DContactReportingTest, AColliderTurnedOffInsideAMessageReportsItsExitsWithoutDisturbingTheRest)
{
    BoxCollider2D* ground = Ground("Ground", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* boxNode = Node("Box", Vector3f(0.0f, 0.99f, 0.0f));
    FloatingBody(*boxNode);
    scope->Add<BoxCollider2D>(*boxNode);
    bool turnedOff = false;
    Physics2DMessageRecorder::OnHeard() = [&](Physics2DMessageRecorder&, const HeardPhysics2DMessage& heard) {
        if (!turnedOff && heard.message == "OnCollisionEnter2D")
        {
            // Without the flag the second, still queued Enter would run the reaction again. It is
            // set before the collider is turned off because that call sends messages, which
            // re-enter this function.
            turnedOff = true;
            ground->SetEnabled(false);
        }
    };
    scope->Step();
    // The reaction refers to local variables, so it is removed before they go out of scope.
    Physics2DMessageRecorder::OnHeard() = nullptr;
    const ReportLines heard = Heard();
    ASSERT_EQ(heard.size(), 4u);
    // The first receiver's Enter, the pair's Exit on both sides, then the other side's Enter.
    EXPECT_NE(heard[0].find("OnCollisionEnter2D"), std::string::npos);
    // The recorder stores a message before it runs the reaction, so the Exits sent from inside the
    // first Enter land directly behind it. Their order between the two sides is left open.
    EXPECT_EQ(Sorted({heard[1], heard[2]}), (ReportLines{"Box OnCollisionExit2D Ground", "Ground OnCollisionExit2D Box"}));
    EXPECT_NE(heard[3].find("OnCollisionEnter2D"), std::string::npos);
    // The two Enters come from different receivers; equal lines would mean one side was told
    // twice.
    EXPECT_NE(heard[0], heard[3]);
    EXPECT_EQ(Physics2DMessageRecorder::Heard()[3].pointSets, 1) << "the queued Enter still carries its touch";
    Forget();
    // The collider is off and its pair has already ended, so another step has nothing to report.
    scope->Step();
    EXPECT_EQ(Heard(), ReportLines{});
}
