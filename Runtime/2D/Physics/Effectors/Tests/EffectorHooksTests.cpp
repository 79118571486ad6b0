// The contact hooks as a kind sees them: begin and pre-solve with records oriented to the kind,
// nothing called while it is disabled (but the records kept), a contact it keeps disabled never
// pre-solved and enabled again when the touch ends, and the step walking only effectors that hold
// records.
#include <gtest/gtest.h>

#include "Runtime/2D/Physics/Effectors/Tests/EffectorTest.h"
#include "Runtime/2D/Physics/Effectors/Tests/TestEffector2D.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"

namespace
{
class EffectorHooksTest : public EffectorTest
{
protected:
    /// A solid box on the ground served by a test effector.
    TestEffector2D* SolidZone(const Vector3f& position)
    {
        auto* zone = Zone<TestEffector2D>("Zone", position, Vector2f(2.0f, 2.0f));
        FirstCollider(*zone)->SetIsTrigger(false);
        return zone;
    }
};
} // namespace

TEST_F(EffectorHooksTest, BeginAndPreSolveGiveTheKindRecordsOrientedToItsCollider)
{
    TestEffector2D* zone = SolidZone(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* probe = Probe("Probe", Vector3f(0.0f, 1.2f, 0.0f));
    scope->Step(2);
    ASSERT_EQ(zone->added.size(), 1u);
    ASSERT_FALSE(zone->preSolved.empty());
    ASSERT_EQ(zone->GetContacts().size(), 1u);
    Collider2D* own = FirstCollider(*zone);
    for (const EffectorContact& record : {zone->added[0], zone->preSolved.back(), zone->GetContacts()[0]})
    {
        EXPECT_EQ(record.effectorCollider, own);
        EXPECT_EQ(record.otherCollider, FirstCollider(*probe));
        EXPECT_EQ(record.otherBody, probe->GetBody());
        EXPECT_EQ(record.contact, zone->GetContacts()[0].contact);
    }
    EXPECT_GT(zone->applied, 0) << "a zone with records acts each step";
}

TEST_F(EffectorHooksTest, ADisabledKindIsNotCalledButKeepsItsRecordsAndIsNotStepped)
{
    TestEffector2D* zone = SolidZone(Vector3f(0.0f, 0.0f, 0.0f));
    zone->SetEnabled(false);
    Probe("Probe", Vector3f(0.0f, 1.2f, 0.0f));
    scope->Step(2);
    EXPECT_EQ(zone->GetContacts().size(), 1u);
    EXPECT_TRUE(zone->added.empty());
    EXPECT_TRUE(zone->preSolved.empty());
    EXPECT_EQ(zone->applied, 0);
}

TEST_F(EffectorHooksTest, AKindWithoutRecordsIsNotStepped)
{
    TestEffector2D* zone = SolidZone(Vector3f(0.0f, 0.0f, 0.0f));
    scope->Step(2);
    EXPECT_EQ(zone->applied, 0);
}

TEST_F(EffectorHooksTest, AContactKeptDisabledIsNotPreSolvedAndIsEnabledAgainWhenTheTouchEnds)
{
    TestEffector2D* zone = SolidZone(Vector3f(0.0f, 0.0f, 0.0f));
    zone->keepDisabled = true;
    Rigidbody2D* probe = Probe("Probe", Vector3f(0.0f, 1.2f, 0.0f));
    scope->Step(3);
    ASSERT_EQ(zone->added.size(), 1u);
    EXPECT_TRUE(zone->preSolved.empty());
    ASSERT_EQ(zone->GetContacts().size(), 1u);
    solver2d::b2PairContact* contact = zone->GetContacts()[0].contact;
    EXPECT_FALSE(contact->IsEnabled());
    EXPECT_NEAR(probe->GetBody()->GetWorldCenter().y, 1.2f, 1e-6f) << "a disabled contact does not push apart";

    // Apart, but still within the boxes' margins: the contact lives on without touching.
    probe->SetPosition(Vector2f(0.0f, 1.3f));
    scope->Step(1);
    EXPECT_TRUE(zone->GetContacts().empty());
    EXPECT_EQ(contact->m_Flags & solver2d::b2PairContact::kKeepDisabled, 0u);
    EXPECT_TRUE(contact->IsEnabled());
}
