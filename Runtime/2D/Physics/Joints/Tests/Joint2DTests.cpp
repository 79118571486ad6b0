// The Joint2D and AnchoredJoint2D base through a hinge-like test joint: when a solver joint exists
// and what it joins, the repairs of stored or scripted values, the break list and breaking by force
// and by torque in either sense, and the automatic connected anchor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Contacts/Tests/Physics2DMessageRecorder.h"
#include "Runtime/2D/Physics/Contacts/Tests/Physics2DRecordingTest.h"
#include "Runtime/2D/Physics/Joints/Tests/StoredJoint2D.h"
#include "Runtime/2D/Physics/Joints/Tests/TestJoint2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Joints/Joint.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Builds joints on real bodies in a test world and checks the component against the solver joint
// it owns, the manager's joint list and the messages heard. Setters and activation changes lead to
// a rebuild or a removal, which the tests see through GetSolverJoint() and the test joint's
// counters. Breaking runs inside a step: the reaction is compared with the limits, the message
// goes out and the joint is destroyed. The message recorder is shared between cases, so its heard
// messages are cleared before a new one starts. Joints that may die in a step are tracked by
// instance ID, never through their old pointer.
constexpr float kJointTestInfinity = std::numeric_limits<float>::infinity();
const char kJointSelfConnectionWarning[] = "Cannot create 2D joint on 'Hinge' as it connects to itself.\n";

class Joint2DTest : public Physics2DRecordingTest
{
protected:
    Rigidbody2D* Body(GameObject& node)
    {
        auto* body = scope->Add<Rigidbody2D>(node);
        scope->Add<BoxCollider2D>(node);
        return body;
    }
    // Being linked into the manager's list is what makes a joint a candidate for breaking; with
    // both limits infinite it stays out.
    bool IsBreakable(TestJoint2D& joint) { return joint.GetJointLink().IsInList(); }
    // A joint the scope does not own, for joints a test lets break (and so destroy).
    TestJoint2D* AddBreakable(GameObject& node)
    {
        // Reset and PostReset give the new joint its starting values before it is enabled and
        // joins the node. The scope will not clean it up, so a joint that outlives its case has to
        // go through DestroyIfAlive.
        auto* joint = static_cast<TestJoint2D*>(CreateObjectOfType(TestJoint2D::GetClassTypeRecord()));
        joint->Reset();
        joint->PostReset();
        joint->SetEnabled(true);
        node.AppendComponent(*joint);
        return joint;
    }
    // Takes an ID because the joint may already be gone: the lookup then gives null and nothing is
    // destroyed twice.
    static void DestroyIfAlive(int32_t id)
    {
        if (Object* object = FindRegisteredObject(id))
            DestroyObject(object, true);
    }

};
} // namespace

TEST_F(Joint2DTest, AJointOnABodyJoinsItToTheGroundAndAnswersNoReactionForAnAlmostEmptyStep)
{
    GameObject* node = Node("Hinge", Vector3f(1.0f, 2.0f, 0.0f));
    Rigidbody2D* body = Body(*node);
    auto* joint = scope->Add<TestJoint2D>(*node);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    // The joint's own body is the solver's body A and the connected one, or the ground, is body B.
    // This order decides the sign of angles, translations and motor speeds.
    EXPECT_EQ(joint->GetSolverJoint()->GetBodyA(), body->GetBody());
    EXPECT_EQ(joint->GetSolverJoint()->GetBodyB(), scope->Manager().GetGroundBody());
    EXPECT_EQ(joint->GetSolverJoint()->GetUserData(), joint);
    EXPECT_EQ(joint->GetAttachedRigidbody(), body);
    EXPECT_FALSE(IsBreakable(*joint)) << "both limits infinite";
    scope->Step();
    // Gravity has loaded the joint during the step, but a reaction is an impulse divided by time.
    // For a time of zero, or one as short as 0.00009 s, the answer has to be 0 and not a huge or
    // infinite number.
    EXPECT_EQ(joint->GetReactionForce(0.0f).x, 0.0f);
    EXPECT_EQ(joint->GetReactionForce(0.0f).y, 0.0f);
    EXPECT_EQ(joint->GetReactionTorque(0.00009f), 0.0f);

    joint->SetEnabled(false);
    EXPECT_EQ(joint->GetSolverJoint(), nullptr);
    joint->SetEnabled(true);
    EXPECT_NE(joint->GetSolverJoint(), nullptr);
}

TEST_F(Joint2DTest, AJointWithoutARigidbodyBuildsNothingAndAnswersZero)
{
    // Stored data can lack the Rigidbody2D the component rules ask for.
    GameObject* node = Node("Hinge", Vector3f(0.0f, 0.0f, 0.0f));
    auto* joint = scope->Add<TestJoint2D>(*node);
    // A finite limit makes breaking possible in principle, so the two steps below also show that a
    // joint with nothing built in the solver is passed over.
    joint->SetBreakForce(1.0f);
    joint->RecreateJoint(false);
    EXPECT_EQ(joint->GetSolverJoint(), nullptr);
    EXPECT_EQ(joint->GetAttachedRigidbody(), nullptr);
    EXPECT_TRUE(scope->Step(2));
    EXPECT_EQ(joint->GetReactionForce(0.02f).x, 0.0f);
    EXPECT_EQ(joint->GetReactionTorque(0.02f), 0.0f);
    EXPECT_NE(FindRegisteredObject(joint->GetInstanceID()), nullptr) << "no reaction, no break";
}

TEST_F(Joint2DTest, ASelfConnectedJointWarnsOnEveryAttemptAndBuildsNothing)
{
    GameObject* node = Node("Hinge", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* body = Body(*node);
    auto* joint = scope->Add<TestJoint2D>(*node);
    // Capturing starts once the joint stands on the ground, so just two attempts are heard: one
    // from SetConnectedBody and one from RecreateJoint.
    LogCapture capture;
    joint->SetConnectedBody(body->GetInstanceID());
    joint->RecreateJoint(false);
    EXPECT_EQ(joint->GetSolverJoint(), nullptr);
    int32_t warnings = 0;
    for (const CapturedLogEntry& entry : capture.Entries())
        if (entry.message == kJointSelfConnectionWarning)
        {
            ++warnings;
            EXPECT_EQ(entry.type, kLogTypeWarning);
        }
    EXPECT_EQ(warnings, 2);
}

TEST_F(Joint2DTest, AJointToABodyOnAnInactiveGameObjectHasNoSolverJoint)
{
    GameObject* node = Node("Hinge", Vector3f(0.0f, 0.0f, 0.0f));
    Body(*node);
    GameObject* other = scope->MakeInactiveNode("Other");
    auto* otherBody = scope->Add<Rigidbody2D>(*other);
    auto* joint = scope->Add<TestJoint2D>(*node);
    // The connected body exists but its GameObject is inactive. The joint waits without a solver
    // joint and does not fall back to the ground.
    joint->SetConnectedBody(otherBody->GetInstanceID());
    EXPECT_EQ(joint->GetSolverJoint(), nullptr);
    joint->SetConnectedBody(0);
    EXPECT_NE(joint->GetSolverJoint(), nullptr) << "back on the ground";
}

TEST_F(Joint2DTest, BreakLimitsAreRepairedAndDecideTheBreakList)
{
    GameObject* node = Node("Hinge", Vector3f(0.0f, 0.0f, 0.0f));
    Body(*node);
    auto* joint = scope->Add<TestJoint2D>(*node);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows run on one joint, so the second also shows that going back to two infinite limits
    // takes it off the list again. Negative and NaN limits are stored as 0, while infinity is a
    // valid value that means no limit.
    const struct
    {
        float force, torque;
        float storedForce, storedTorque;
        bool breakable;
    } cases[] = {
        {-5.0f, kJointTestInfinity, 0.0f, kJointTestInfinity, true},
        {kJointTestInfinity, kJointTestInfinity, kJointTestInfinity, kJointTestInfinity, false},
        // NaN would never compare greater: it breaks at once instead.
        {nan, kJointTestInfinity, 0.0f, kJointTestInfinity, true},
        {kJointTestInfinity, -1.0f, kJointTestInfinity, 0.0f, true},
        {kJointTestInfinity, nan, kJointTestInfinity, 0.0f, true},
        {7.0f, 3.0f, 7.0f, 3.0f, true},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.force << " " << row.torque);
        joint->SetBreakForce(row.force);
        joint->SetBreakTorque(row.torque);
        EXPECT_EQ(joint->GetBreakForce(), row.storedForce);
        EXPECT_EQ(joint->GetBreakTorque(), row.storedTorque);
        EXPECT_EQ(IsBreakable(*joint), row.breakable);
    }
    joint->SetBreakForce(kJointTestInfinity);
    joint->SetBreakTorque(kJointTestInfinity);
    joint->SetBreakForce(1.0f);
    // A limit that is already valid must come through the repair unchanged.
    joint->CheckConsistency();
    EXPECT_EQ(joint->GetBreakForce(), 1.0f);
}

// A body pushed round in either sense against a locked hinge loads it with a torque of that sign.
TEST_F(Joint2DTest, AHingeBreaksUnderATorqueOfEitherSenseAboveItsLimit)
{
    // Without gravity the torque set on the body is the only load on the joint.
    scope->Settings().SetGravity(Vector2f(0.0f, 0.0f));
    const struct
    {
        float torque;
        float breakTorque;
        bool breaks;
    } cases[] = {
        {100.0f, 1.0f, true},
        {-100.0f, 1.0f, true},  // a signed comparison would keep this one
        {100.0f, 1000.0f, false},
        {-100.0f, 1000.0f, false},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.torque << " " << row.breakTorque);
        // The recorder keeps what it heard in earlier rows, and the comparison below is with the
        // whole list.
        Physics2DMessageRecorder::Heard().clear();
        GameObject* node = Node("Hinge", Vector3f(0.0f, 0.0f, 0.0f));
        Rigidbody2D* body = Body(*node);
        TestJoint2D* joint = AddBreakable(*node);
        // A free hinge would let the body spin and carry no torque. Locked, it has to hold the
        // body against the 100 applied, which is above a limit of 1 and below one of 1000.
        joint->SetLocked(true);
        joint->SetBreakTorque(row.breakTorque);
        // Read before the step, because the joint may be destroyed in it and the pointer is then
        // invalid.
        const int32_t id = joint->GetInstanceID();
        body->GetBody()->m_Torque = row.torque;
        scope->Step();
        EXPECT_EQ(FindRegisteredObject(id) == nullptr, row.breaks);
        EXPECT_EQ(Physics2DMessageRecorder::HeardLines(),
            row.breaks ? std::vector<std::string>{"Hinge OnJointBreak2D Hinge"} : std::vector<std::string>{});
        // The rows with a limit of 1000 leave the joint alive, so it is destroyed by hand.
        // Deactivating the node takes its body out of the world before the next row puts another
        // in the same place.
        DestroyIfAlive(id);
        node->SetActive(false);
    }
}

TEST_F(Joint2DTest, AJointPulledHarderThanItsBreakForceBreaksAndOneDestroyedInsideTheMessageIsLeftAlone)
{
    const struct
    {
        const char* name;
        bool destroyInside;
    } cases[] = {{"destroyed by the break", false}, {"destroyed inside the message", true}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        Physics2DMessageRecorder::Heard().clear();
        GameObject* node = Node("Hinge", Vector3f(0.0f, 0.0f, 0.0f));
        Body(*node);
        TestJoint2D* joint = AddBreakable(*node);
        joint->SetBreakForce(0.5f);  // gravity pulls the box with about 9.81 N per kilogram
        const int32_t id = joint->GetInstanceID();
        // The handler destroys the joint while the break is still being carried out. The breaking
        // code must therefore look again whether the joint exists after sending the message,
        // before it destroys it.
        if (row.destroyInside)
            Physics2DMessageRecorder::OnHeard() = [joint](Physics2DMessageRecorder&, const HeardPhysics2DMessage&) {
                // As a handler that may destroy at once would.
                const uint32_t saved = SetDestroyRestrictionFlags(0);
                DestroyObject(joint, true);
                SetDestroyRestrictionFlags(saved);
            };
        LogCapture capture;
        scope->Step();
        // The handler is shared and holds a pointer to a joint that is now gone, so it must be
        // removed before another message can reach it.
        Physics2DMessageRecorder::OnHeard() = nullptr;
        EXPECT_EQ(FindRegisteredObject(id), nullptr);
        EXPECT_EQ(Physics2DMessageRecorder::HeardLines(), std::vector<std::string>{"Hinge OnJointBreak2D Hinge"});
        // This warning would be logged if the break tried to destroy a joint that its own message
        // handler had already destroyed.
        EXPECT_FALSE(
            capture.Contains("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                             "OnDisable or OnDestroy."));
        EXPECT_TRUE(scope->Manager().GetJoints().IsEmpty());
        EXPECT_EQ(scope->Manager().GetWorld()->GetJointCount(), 0) << "the solver joint went with the component";
        // One more step walks the joint list and the world again, which would trip over a link
        // left behind by the destroyed joint.
        EXPECT_TRUE(scope->Step());
        node->SetActive(false);
    }
}

TEST_F(Joint2DTest, TheAutomaticConnectedAnchorMeetsTheOwnAnchorWhereItIsBuilt)
{
    // On the ground: the anchor's world point.
    GameObject* node = Node("Hinge", Vector3f(1.0f, 2.0f, 0.0f));
    Body(*node);
    auto* grounded = scope->Add<TestJoint2D>(*node);
    // The node stands at (1, 2) unturned, so the local anchor (0.5, 0) lies at world (1.5, 2),
    // which is also the connected anchor in the ground's frame.
    grounded->SetAnchor(Vector2f(0.5f, 0.0f));
    EXPECT_NEAR(grounded->GetConnectedAnchor().x, 1.5f, 1e-5f);
    EXPECT_NEAR(grounded->GetConnectedAnchor().y, 2.0f, 1e-5f);
    EXPECT_NEAR(grounded->MeasureAnchorDistance(grounded->GetBuiltAnchorA(), grounded->GetBuiltAnchorB()), 0.0f, 1e-5f);

    // On a scaled body: in its unscaled frame, a flattened axis keeping its stored value.
    const struct
    {
        Vector3f scale;
        // The offset is divided by the scale on each axis: 0.5 / 2 = 0.25 and -1 / 4 = -0.25. An
        // axis of scale 0 cannot be divided by, so it keeps the 9 stored beforehand.
        float expectedX, expectedY;
    } cases[] = {
        // The own anchor is (0.5, -1) from the connected body's origin.
        {Vector3f(2.0f, 4.0f, 1.0f), 0.25f, -0.25f},
        {Vector3f(0.0f, 4.0f, 1.0f), 9.0f, -0.25f},
        {Vector3f(2.0f, 0.0f, 1.0f), 0.25f, 9.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.scale.x << " " << row.scale.y);
        GameObject* otherNode = Node("Other", Vector3f(0.5f, 3.0f, 0.0f));
        otherNode->GetTransform()->SetLocalScale(row.scale);
        auto* other = scope->Add<Rigidbody2D>(*otherNode);
        GameObject* own = Node("Own", Vector3f(1.0f, 2.0f, 0.0f));
        Body(*own);
        auto* joint = scope->Add<TestJoint2D>(*own);
        // The order matters. Automatic placing is off while (9, 9) is stored and the body
        // connected, as a build with it on would overwrite the 9s. Turning it on last makes the
        // one rebuild that measures the anchor.
        joint->SetAutoConfigureConnectedAnchor(false);
        joint->SetConnectedAnchor(Vector2f(9.0f, 9.0f));
        joint->SetConnectedBody(other->GetInstanceID());
        joint->SetAutoConfigureConnectedAnchor(true);
        EXPECT_NEAR(joint->GetConnectedAnchor().x, row.expectedX, 1e-5f);
        EXPECT_NEAR(joint->GetConnectedAnchor().y, row.expectedY, 1e-5f);
        EXPECT_TRUE(std::isfinite(joint->GetConnectedAnchor().x) && std::isfinite(joint->GetConnectedAnchor().y));
        own->SetActive(false);
        otherNode->SetActive(false);
    }
}

TEST_F(Joint2DTest, ScriptedAnchorsAreRepairedAndAutoConfigurationIsRebuiltByItsSetter)
{
    GameObject* node = Node("Hinge", Vector3f(0.0f, 0.0f, 0.0f));
    Body(*node);
    auto* joint = scope->Add<TestJoint2D>(*node);
    // The count is taken after the first build, so the check below sees just the one rebuild made
    // by the setter.
    const int32_t built = joint->GetCreateCount();
    joint->SetAutoConfigureConnectedAnchor(false);
    EXPECT_EQ(joint->GetCreateCount(), built + 1);
    // One bad component spoils the whole vector: (NaN, 1) leaves (0, 0), not (0, 1), and the same
    // holds for (1, infinity) below.
    joint->SetAnchor(Vector2f(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    joint->SetConnectedAnchor(Vector2f(1.0f, kJointTestInfinity));
    EXPECT_EQ(joint->GetAnchor().x, 0.0f);
    EXPECT_EQ(joint->GetAnchor().y, 0.0f);
    EXPECT_EQ(joint->GetConnectedAnchor().x, 0.0f);
    EXPECT_EQ(joint->GetConnectedAnchor().y, 0.0f);
    // Finite components are clamped one by one: 3e20 comes down to 1000000 and -2 beside it stays.
    joint->SetAnchor(Vector2f(3e20f, -2.0f));
    EXPECT_EQ(joint->GetAnchor().x, 1000000.0f);
    EXPECT_EQ(joint->GetAnchor().y, -2.0f);
}

TEST_F(Joint2DTest, StoredDataOfEveryVersionLoadsWithItsConversionsAndRepairs)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        int32_t version;
        // Writes the collision flag under its former field name. The rename registry handed to the
        // read maps it back whatever the version, so it is tried with both version 1 and version
        // 4.
        bool oldCollisionName;
        float breakForce, breakTorque;
        Vector2f anchor;
        // The value expected after loading, not the one stored. The stored flag is true in each
        // row, and versions 1 and 3 must still load as false.
        bool autoConfigure;
        float loadedForce, loadedTorque;
        Vector2f loadedAnchor;
    } cases[] = {
        {"version 4", 4, false, 5.0f, kJointTestInfinity, Vector2f(1.0f, 2.0f), true, 5.0f, kJointTestInfinity,
            Vector2f(1.0f, 2.0f)},
        {"version 3 placed its connected anchor itself", 3, false, 5.0f, 6.0f, Vector2f(1.0f, 2.0f), false, 5.0f, 6.0f,
            Vector2f(1.0f, 2.0f)},
        {"version 1 under the old name", 1, true, kJointTestInfinity, kJointTestInfinity, Vector2f(0.0f, 0.0f), false,
            kJointTestInfinity, kJointTestInfinity, Vector2f(0.0f, 0.0f)},
        {"version 4 under the old name", 4, true, kJointTestInfinity, kJointTestInfinity, Vector2f(0.0f, 0.0f), true,
            kJointTestInfinity, kJointTestInfinity, Vector2f(0.0f, 0.0f)},
        {"negative and NaN limits", 4, false, -3.0f, nan, Vector2f(0.0f, 0.0f), true, 0.0f, 0.0f, Vector2f(0.0f, 0.0f)},
        {"an anchor that is not finite", 4, false, kJointTestInfinity, kJointTestInfinity, Vector2f(nan, 1.0f), true,
            kJointTestInfinity, kJointTestInfinity, Vector2f(0.0f, 0.0f)},
        // Finite but far beyond what the solver's arithmetic holds.
        {"an anchor too far out", 4, false, kJointTestInfinity, kJointTestInfinity, Vector2f(-1.6e29f, 1.5e22f), true,
            kJointTestInfinity, kJointTestInfinity, Vector2f(-1000000.0f, 1000000.0f)},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        StoredAnchoredJoint2D stored;
        stored.version = row.version;
        stored.oldCollisionName = row.oldCollisionName;
        // Stored as true so that a flag lost under its old name would show up as false after
        // loading.
        stored.enableCollision = true;
        stored.breakForce = row.breakForce;
        stored.breakTorque = row.breakTorque;
        stored.anchor = row.anchor;
        stored.autoConfigureConnectedAnchor = true;
        StoredObject object = StoreObject(stored);
        auto* joint = static_cast<TestJoint2D*>(scope->MakeObject(TestJoint2D::GetClassTypeRecord()));
        EXPECT_FALSE(
            ReadTypeChecked(object.tree, object.bytes, *joint, 0, GetFieldRenameRegistry(), "TestJoint2D").outOfRange);
        // The repaired limits and anchors are expected once this has run after the read: a limit
        // of -3 or NaN becomes 0, (NaN, 1) becomes (0, 0), and a far anchor is clamped on each
        // axis with its sign kept.
        joint->CheckConsistency();
        EXPECT_TRUE(joint->GetEnableCollision());
        EXPECT_EQ(joint->GetAutoConfigureConnectedAnchor(), row.autoConfigure);
        EXPECT_EQ(joint->GetBreakForce(), row.loadedForce);
        EXPECT_EQ(joint->GetBreakTorque(), row.loadedTorque);
        EXPECT_EQ(joint->GetAnchor().x, row.loadedAnchor.x);
        EXPECT_EQ(joint->GetAnchor().y, row.loadedAnchor.y);
    }
}

// Kinds that keep values across rebuilds (a reference angle) are told when those must go: a new
// connected body (or the joint's removal or destruction), never a setting change or a plain
// deactivation of its GameObject.
TEST_F(Joint2DTest, RebuildsTellTheKindWhetherToForgetWhatItKept)
{
    GameObject* node = Node("Hinge", Vector3f(0.0f, 0.0f, 0.0f));
    Body(*node);
    GameObject* otherNode = Node("Other", Vector3f(2.0f, 0.0f, 0.0f));
    auto* other = Body(*otherNode);
    auto* joint = scope->Add<TestJoint2D>(*node);
    // The rows form one sequence on the same joint: the activation needs the deactivation before
    // it, and disabling comes last because it leaves the joint without a solver joint.
    const struct
    {
        const char* change;
        // The lambdas capture nothing, as a plain function pointer requires, so a change can reach
        // only the joint and the other body passed in.
        void (*apply)(TestJoint2D& joint, Rigidbody2D& other);
        int32_t forgets;
        bool builds;
    } cases[] = {
        {"the collision flag", [](TestJoint2D& j, Rigidbody2D&) { j.SetEnableCollision(true); }, 0, true},
        {"an anchor", [](TestJoint2D& j, Rigidbody2D&) { j.SetAnchor(Vector2f(0.5f, 0.0f)); }, 0, true},
        {"the connected body", [](TestJoint2D& j, Rigidbody2D& o) { j.SetConnectedBody(o.GetInstanceID()); }, 1, true},
        {"a deactivation", [](TestJoint2D& j, Rigidbody2D&) { j.GetGameObjectPtr()->SetActive(false); }, 0, false},
        {"an activation", [](TestJoint2D& j, Rigidbody2D&) { j.GetGameObjectPtr()->SetActive(true); }, 0, true},
        {"disabling", [](TestJoint2D& j, Rigidbody2D&) { j.SetEnabled(false); }, 0, false},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.change);
        const int32_t forgets = joint->GetForgetCount();
        const int32_t builds = joint->GetCreateCount();
        row.apply(*joint, *other);
        EXPECT_EQ(joint->GetForgetCount() - forgets, row.forgets);
        // Forgetting is counted exactly, but building only has to have happened, so a change that
        // rebuilds more than once still passes.
        EXPECT_EQ(joint->GetCreateCount() > builds, row.builds);
        EXPECT_EQ(joint->GetSolverJoint() != nullptr, row.builds);
    }
    // A connected body that no longer exists leaves the joint on the ground.
    joint->SetEnabled(true);
    // The ID is saved first, because the body cannot be asked for it after its destruction.
    const int32_t otherID = other->GetInstanceID();
    otherNode->SetActive(false);
    DestroyObject(other, true);
    ASSERT_EQ(FindRegisteredObject(otherID), nullptr);
    // The joint still holds the ID of the destroyed body. The lookup finds nothing, and this
    // counts as having no connected body, unlike a body that exists on an inactive GameObject,
    // which leaves the joint unbuilt.
    joint->RecreateJoint(false);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    EXPECT_EQ(joint->GetSolverJoint()->GetBodyB(), scope->Manager().GetGroundBody());
}
