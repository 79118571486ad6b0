// The effector base: which contacts an effector records and how each record is oriented, the
// collider mask in the pair filter, records surviving a disable and ending with their contact,
// and the generator every effector draws its variation from.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "Runtime/2D/Physics/Effectors/AreaEffector2D.h"
#include "Runtime/2D/Physics/Effectors/PointEffector2D.h"
#include "Runtime/2D/Physics/Effectors/Tests/EffectorTest.h"
#include "Runtime/2D/Physics/Effectors/XorShift128Random.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"

namespace
{
// Exercises the effector base through small scenes: a zone served by an effector and a probe
// inside it, stepped until contacts exist and then changed while they touch. The checks follow a
// contact record from its begin, through mask changes, disabling and destruction, to its end. The
// later tests call the force and drag rules directly on a solver body and pin the random
// generator's output, so they need no stepping.
class Effector2DTest : public EffectorTest
{
};

// Masks hold one bit per layer, so this layer is bit 1 << 8 = 0x100.
constexpr uint32_t kProbeLayer = 8;
} // namespace

TEST_F(Effector2DTest, TheColliderMaskDecidesWhichLayersTheServedCollidersTouch)
{
    const struct
    {
        // The first two fields set up the zone, the last one the probe; records is the number of
        // contacts the zone must hold after the steps.
        bool useMask;
        uint32_t mask;
        size_t records;
        bool probeUsedByEffector;
    } cases[] = {
        {true, 0u, 0, false},
        {true, 0xFFFFFFFFu, 1, false},
        {true, 1u << kProbeLayer, 1, false},
        {true, ~(1u << kProbeLayer), 0, false},
        // Off: the layer matrix decides, which lets every layer touch.
        {false, 0u, 1, false},
        // A collider used by an effector its GameObject lacks never touches a masked one.
        {true, 0xFFFFFFFFu, 0, true},
        {false, 0xFFFFFFFFu, 1, true},
    };
    // Each case in a place of its own, far from the others.
    AreaEffector2D* zones[std::size(cases)];
    // Filled in step with the cases, so that index i names the same case in all three arrays.
    Collider2D* probes[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // A zone is 4 wide and its neighbour is 100 away: case 2 spans 198 to 202, so no probe can
        // reach the zone of another case.
        const float x = 100.0f * float(i);
        zones[i] = Zone<AreaEffector2D>("Zone", Vector3f(x, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
        zones[i]->SetUseColliderMask(cases[i].useMask);
        // The setter takes a signed value, so the full mask goes in as -1 and has to come back
        // with the same bits.
        zones[i]->SetColliderMask(int32_t(cases[i].mask));
        // With no push from the zone, the record count depends on the filter alone and not on a
        // probe being driven out.
        zones[i]->SetForceMagnitude(0.0f);
        Rigidbody2D* probe = Probe("Probe", Vector3f(x + 0.5f, 0.0f, 0.0f));
        probe->GetGameObjectPtr()->SetLayer(kProbeLayer);
        probes[i] = FirstCollider(*probe);
        probes[i]->SetUsedByEffector(cases[i].probeUsedByEffector);
    }
    scope->Step(3);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(testing::Message() << "use " << cases[i].useMask << " mask " << std::hex << cases[i].mask);
        EXPECT_EQ(zones[i]->GetContacts().size(), cases[i].records);
        EXPECT_EQ(zones[i]->GetColliderMask(), int32_t(cases[i].mask)) << "every bit kept";
        // Either order of the pair, as the solver may hand it over.
        const Collider2D& zone = *FirstCollider(*zones[i]);
        // The mask rule is asked only where at least one side is masked; the other pairs are left
        // to the layer matrix.
        if (Effector2D::IsMaskedByEffector(zone) || Effector2D::IsMaskedByEffector(*probes[i]))
        {
            EXPECT_EQ(Effector2D::ShouldCollideMasked(zone, *probes[i]), cases[i].records != 0);
            EXPECT_EQ(Effector2D::ShouldCollideMasked(*probes[i], zone), cases[i].records != 0);
        }
    }
}

TEST_F(Effector2DTest, ChangingTheMaskWhileTouchingRefiltersTheContactsAndWakesTheBodies)
{
    auto* zone = Zone<AreaEffector2D>("Zone", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    zone->SetForceMagnitude(0.0f);
    Rigidbody2D* probe = Probe("Probe", Vector3f(0.5f, 0.0f, 0.0f));
    scope->Step(3);
    ASSERT_EQ(zone->GetContacts().size(), 1u);
    zone->SetColliderMask(0);
    // The change only marks the contact; it takes a step for the filter to run and the record to
    // go.
    scope->Step(1);
    EXPECT_EQ(zone->GetContacts().size(), 0u) << "the filter was asked again";

    // As a signed value, -1 has every bit set, so the probe's layer is let in again and a new
    // record begins.
    zone->SetColliderMask(-1);
    scope->Step(2);
    ASSERT_EQ(zone->GetContacts().size(), 1u);
    // Put to sleep by hand, with a sleep time that is not zero, so that both checks below can pass
    // only if the setter wakes the body and restarts its timer.
    probe->GetBody()->m_Flags &= ~static_cast<uint16_t>(solver2d::b2Body::kAwake);
    probe->GetBody()->m_SleepTime = 3.0f;
    // The mask is already in use, as the record dropped at mask 0 showed, so this also covers
    // setting the value it already has.
    zone->SetUseColliderMask(true);
    EXPECT_TRUE(probe->GetBody()->IsAwake());
    EXPECT_EQ(probe->GetBody()->m_SleepTime, 0.0f);
}

TEST_F(Effector2DTest, TwoEffectorCollidersTouchingEachHoldOneRecordOrientedToItself)
{
    auto* ground = Zone<AreaEffector2D>("Ground", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    auto* moving = Zone<AreaEffector2D>("Moving", Vector3f(1.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f), 0.0f,
        Rigidbody2D::kDynamic);
    ground->SetForceMagnitude(0.0f);
    moving->SetForceMagnitude(0.0f);
    scope->Step(3);
    for (Effector2D* effector : {static_cast<Effector2D*>(ground), static_cast<Effector2D*>(moving)})
    {
        ASSERT_EQ(effector->GetContacts().size(), 1u);
        const EffectorContact& record = effector->GetContacts()[0];
        Collider2D* own = FirstCollider(*effector);
        EXPECT_EQ(record.effectorCollider, own);
        EXPECT_EQ(Collider2D::FromFixture(record.effectorFixture), own);
        EXPECT_NE(record.otherCollider, own);
        EXPECT_EQ(record.effectorBody, own->GetBody());
        EXPECT_EQ(record.otherBody, record.otherCollider->GetBody());
        ASSERT_NE(record.contact, nullptr);
        // The solver decides which collider is side A, so the record must say which side is the
        // effector's; the child index is then taken from that same side.
        EXPECT_EQ(record.effectorIsA, record.contact->m_FixtureA == record.effectorFixture);
        EXPECT_EQ(record.effectorChild, record.effectorIsA ? record.contact->m_ChildA : record.contact->m_ChildB);
    }
    EXPECT_EQ(ground->GetContacts()[0].contact, moving->GetContacts()[0].contact) << "one contact, two sides";
    // The two colliders sit on opposite sides of the one contact: if the ground is A, its flag is
    // true and the moving one's is false.
    EXPECT_NE(ground->GetContacts()[0].effectorIsA, moving->GetContacts()[0].effectorIsA);
}

TEST_F(Effector2DTest, ABodyWithTwoShapesInsideGivesOneRecordPerTouchingShape)
{
    auto* zone = Zone<AreaEffector2D>("Zone", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    Rigidbody2D* probe = Probe("Probe", Vector3f(0.0f, 0.0f, 0.0f));
    auto* second = scope->Add<BoxCollider2D>(*probe->GetGameObjectPtr());
    // Both boxes lie inside the zone, which reaches from -2 to 2. Records go by shape, so the same
    // body can appear in the list more than once.
    second->SetOffset(Vector2f(0.5f, 0.0f));
    scope->Step(3);
    EXPECT_EQ(zone->GetContacts().size(), 2u);
}

TEST_F(Effector2DTest, AColliderNoLongerUsedByItsEffectorStillLosesItsRecordsWhenTheContactEnds)
{
    auto* zone = Zone<AreaEffector2D>("Zone", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    Rigidbody2D* probe = Probe("Probe", Vector3f(0.5f, 0.0f, 0.0f));
    scope->Step(3);
    ASSERT_EQ(zone->GetContacts().size(), 1u);
    // Cleared while the record exists: the end of a contact must find the effector without relying
    // on this flag.
    FirstCollider(*zone)->SetUsedByEffector(false);
    // The probe's shapes go, and their contacts end with them.
    FirstCollider(*probe)->SetEnabled(false);
    // Checked before any step, so the record has to go while the probe is being disabled and not
    // at the next step.
    EXPECT_EQ(zone->GetContacts().size(), 0u) << "a record left behind would name a freed contact";
    scope->Step(1);
    EXPECT_EQ(zone->GetContacts().size(), 0u);
}

TEST_F(Effector2DTest, ADisabledEffectorKeepsItsRecordsAndActsAgainWhenEnabledWithoutANewBegin)
{
    auto* zone = Zone<AreaEffector2D>("Zone", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    zone->SetUseGlobalAngle(true);
    zone->SetForceMagnitude(5.0f);
    Rigidbody2D* probe = Probe("Probe", Vector3f(0.5f, 0.0f, 0.0f));
    scope->Step(3);
    ASSERT_EQ(zone->GetContacts().size(), 1u);
    // Kept to compare identity later: the same contact after enabling shows that the touch never
    // ended.
    const solver2d::b2PairContact* contact = zone->GetContacts()[0].contact;
    EXPECT_FLOAT_EQ(PendingForce(*probe).x, 5.0f);

    // The touch goes on while the effector is off. Dropping the record here would lose it for
    // good, as no second begin would come to restore it.
    zone->SetEnabled(false);
    scope->Step(2);
    EXPECT_EQ(zone->GetContacts().size(), 1u) << "still recorded while disabled";
    EXPECT_EQ(PendingForce(*probe).x, 0.0f) << "but no force";

    zone->SetEnabled(true);
    scope->Step(1);
    ASSERT_EQ(zone->GetContacts().size(), 1u);
    EXPECT_EQ(zone->GetContacts()[0].contact, contact) << "the same record, no new begin";
    EXPECT_FLOAT_EQ(PendingForce(*probe).x, 5.0f);
}

TEST_F(Effector2DTest, AnEffectorDestroyedWhileTouchingIsNotReachedByTheContactsThatEndLater)
{
    // The component alone, then a whole GameObject with its served collider: the contacts that
    // end afterwards must not reach the freed effector (the sanitizer build sees it if they do).
    auto* zone = Zone<AreaEffector2D>("Zone", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    // Fetched now because the effector it is reached through is destroyed below, while this
    // collider stays.
    Collider2D* served = FirstCollider(*zone);
    Rigidbody2D* probe = Probe("Probe", Vector3f(0.5f, 0.0f, 0.0f));
    auto* whole = Zone<PointEffector2D>("Whole", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    scope->Step(3);
    ASSERT_EQ(zone->GetContacts().size(), 1u);
    ASSERT_EQ(whole->GetContacts().size(), 1u);
    // Only the component goes; its collider keeps touching the probe and must forget the effector.
    scope->DestroyNow(zone);
    EXPECT_EQ(served->GetEffector(), nullptr);
    scope->DestroyNow(whole->GetGameObjectPtr());
    EXPECT_TRUE(scope->Step(1));
    // Ends the contact with the surviving collider, now that there is no effector left to tell.
    FirstCollider(*probe)->SetEnabled(false);
    EXPECT_TRUE(scope->Step(1));
}

TEST_F(Effector2DTest, TheForceAndDragRulesActOnDynamicBodiesOnly)
{
    Rigidbody2D* probe = Probe("Probe", Vector3f(2.0f, 0.0f, 0.0f));
    solver2d::b2Body& body = *probe->GetBody();
    body.m_LinearVelocity = {3.0f, 0.0f};
    body.m_AngularVelocity = 2.0f;
    // Asleep on purpose, so that the awake check shows the force call itself waking the body.
    body.m_Flags &= ~static_cast<uint16_t>(solver2d::b2Body::kAwake);
    const solver2d::b2Vec2 center = body.GetWorldCenter();
    // Torque is the arm crossed with the force: 0.5 * 4 - 0 * 0 = 2.
    Effector2D::ApplyForceAtPoint(body, Vector2f(0.0f, 4.0f), Vector2f(center.x + 0.5f, center.y));
    EXPECT_TRUE(body.IsAwake());
    EXPECT_FLOAT_EQ(body.m_Force.y, 4.0f);
    EXPECT_FLOAT_EQ(body.m_Torque, 2.0f) << "0.5 to the right of the centre";
    Effector2D::ApplyLinearDrag(body, 1.0f, 0.25f);
    // Drag divides by 1 + step * drag, here 1 + 0.25 * 1, so 3 becomes 2.4. The divisor is at
    // least 1 for drag of zero or more, so the speed cannot change sign.
    EXPECT_FLOAT_EQ(body.m_LinearVelocity.x, 3.0f / 1.25f);
    Effector2D::ApplyAngularDrag(body, 3.0f, 0.25f);
    EXPECT_FLOAT_EQ(body.m_AngularVelocity, 2.0f / 1.75f);
    Effector2D::ApplyLinearDrag(body, 0.0f, 0.25f);
    EXPECT_FLOAT_EQ(body.m_LinearVelocity.x, 3.0f / 1.25f) << "no drag at 0";

    probe->SetFreezeRotation(true);
    const float spin = body.m_AngularVelocity = 1.0f;
    Effector2D::ApplyAngularDrag(body, 3.0f, 0.25f);
    EXPECT_EQ(body.m_AngularVelocity, spin) << "fixed rotation";

    probe->SetBodyType(Rigidbody2D::kKinematic, false);
    // Clears what the earlier call left, so that the check sees this call alone.
    body.m_Force = {0.0f, 0.0f};
    Effector2D::ApplyForceAtPoint(body, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(body.m_Force.x, 0.0f) << "a kinematic body takes no force";
}

TEST(XorShift128Random, SeedZeroGivesTheFixedStateAndSequence)
{
    XorShift128Random random;
    EXPECT_EQ(random.GetX(), 0u);
    EXPECT_EQ(random.GetY(), 1u);
    EXPECT_EQ(random.GetZ(), 0x6C078966u);
    EXPECT_EQ(random.GetW(), 0x714ACB3Fu);
    // The first word can be followed by hand: x is 0, so only w ^ (w >> 19) remains, 0x714ACB3F ^
    // 0x0E29 = 0x714AC516.
    const uint32_t words[] = {0x714AC516u, 0x714AC336u, 0x215638C0u, 0x06621CE6u, 0x21270B49u};
    for (uint32_t word : words)
        EXPECT_EQ(random.NextWord(), word);

    // A fresh generator, since the first has already moved on by five words. The units match the
    // low 23 bits of the same words over 0x7FFFFF: 0x714AC516 gives 0x4AC516 = 4900118, and
    // 4900118 / 8388607 is about 0.58414.
    XorShift128Random units;
    const float expected[] = {0.58413964f, 0.58408242f, 0.67360693f, 0.76650703f, 0.30503193f};
    for (float unit : expected)
        EXPECT_FLOAT_EQ(units.NextUnit(), unit);
}
