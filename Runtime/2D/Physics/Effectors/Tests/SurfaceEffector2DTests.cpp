// The surface effector in a world: a belt of force scale 1 gives a body the belt speed along the
// tangent in one step, bodies on the belt never sleep, one generator draw per record per step,
// the lever arm of the contact point, the friction switch on existing contacts, and the setters'
// and stored form's ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/2D/Physics/Effectors/SurfaceEffector2D.h"
#include "Runtime/2D/Physics/Effectors/Tests/EffectorKindTest.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"

namespace
{
// Gravity stays on in these worlds and presses the riders onto the belt. The box and the wheel
// both have their top at y = 0.5, so a rider fits either.
class SurfaceEffector2DTest : public EffectorKindTest
{
protected:
    /// A static 10 x 1 belt whose top is at y = 0.5.
    SurfaceEffector2D& Belt(float degrees = 0.0f)
    {
        GameObject& node = Place("Belt", Vector3f(0.0f, 0.0f, 0.0f), degrees);
        // The effector goes on before its collider, which links to it while building.
        auto& belt = *scope->Add<SurfaceEffector2D>(node);
        UsedBox(node, Vector2f(10.0f, 1.0f), false);
        return belt;
    }
    /// A belt wheel of radius 0.5 at the origin: the second fixture of its contacts with boxes.
    SurfaceEffector2D& Wheel()
    {
        GameObject& node = Place("Wheel", Vector3f(0.0f, 0.0f, 0.0f));
        auto& belt = *scope->Add<SurfaceEffector2D>(node);
        // As with the box, the circle comes after the effector so that it finds it.
        auto& circle = *scope->Add<CircleCollider2D>(node);
        circle.SetRadius(0.5f);
        circle.SetUsedByEffector(true);
        return belt;
    }
    /// A unit box resting on the belt's top.
    Rigidbody2D& Rider(const char* name, float x) { return BoxBody(name, Vector3f(x, 0.995f, 0.0f), Vector2f(1.0f, 1.0f)); }
};
} // namespace

TEST_F(SurfaceEffector2DTest, AFullForceBeltGivesTheBodyTheBeltSpeedAlongTheTangentInOneStep)
{
    for (float degrees : {0.0f, 20.0f})
    {
        SCOPED_TRACE(degrees);
        Restart();
        SurfaceEffector2D& belt = Belt(degrees);
        belt.SetSpeed(2.0f);
        belt.SetForceScale(1.0f);
        // The height suits a level belt and is replaced just below for the tilted one. A centre at
        // 0.995 instead of 1 overlaps the belt by 0.005, so the contact exists in the very first
        // step.
        Rigidbody2D& body = BoxBody("Rider", Vector3f(0.0f, 0.995f, 0.0f), Vector2f(1.0f, 1.0f), degrees);
        const float radians = degrees * 0.017453292f;
        // This turns the point (0, 0.995) about the origin together with the belt; at 20 degrees
        // it becomes about (-0.340, 0.935).
        body.GetGameObjectPtr()->GetTransform()->SetPosition(
            Vector3f(-0.995f * std::sin(radians), 0.995f * std::cos(radians), 0.0f));
        ASSERT_TRUE(scope->Step());
        ASSERT_EQ(belt.GetContactRecordCount(), 1);
        const solver2d::b2Body& solver = *body.GetBody();
        const solver2d::b2Vec2 tangent = {std::cos(radians), std::sin(radians)};
        // Speed is measured along the belt's surface, because on the tilted belt it is split
        // between x and y.
        EXPECT_NEAR(solver2d::Dot(solver.m_LinearVelocity, tangent), 2.0f, 1e-4);
        // Without the contact force switch the push has no lever arm, so the body gains speed but
        // no spin.
        EXPECT_NEAR(solver.m_AngularVelocity, 0.0f, 1e-4);
    }
}

TEST_F(SurfaceEffector2DTest, ABeltThatIsTheSecondFixtureDrivesTheSameWay)
{
    SurfaceEffector2D& wheel = Wheel();
    wheel.SetSpeed(2.0f);
    wheel.SetForceScale(1.0f);
    Rigidbody2D& body = Rider("Rider", 0.0f);
    ASSERT_TRUE(scope->Step());
    ASSERT_EQ(wheel.GetContactRecordCount(), 1);
    // The test is about the reversed order of the fixtures, so it first makes sure that this
    // contact has it.
    ASSERT_FALSE(wheel.GetContacts()[0].effectorIsA);
    // At the top of the wheel the tangent is horizontal, so the belt speed shows in x with the
    // same sign as on the box belt.
    EXPECT_NEAR(body.GetBody()->m_LinearVelocity.x, 2.0f, 1e-4);
}

TEST_F(SurfaceEffector2DTest, ABodyOnTheBeltIsWokenEveryStepAndNeverSleeps)
{
    for (bool beltOn : {true, false})
    {
        SCOPED_TRACE(beltOn ? "belt on" : "belt off");
        Restart();
        SurfaceEffector2D& belt = Belt();
        // A force scale of 0 takes the push away, so whatever keeps the body awake is the belt's
        // waking and not its motion.
        belt.SetForceScale(0.0f);
        // The run with the belt off is the control: it shows that 100 steps are enough for the
        // body to fall asleep when nothing wakes it.
        belt.SetEnabled(beltOn);
        Rigidbody2D& body = Rider("Rider", 0.0f);
        ASSERT_TRUE(scope->Step(100));
        EXPECT_EQ(body.GetBody()->IsAwake(), beltOn);
        EXPECT_NEAR(body.GetBody()->m_LinearVelocity.x, 0.0f, 1e-4);
    }
}

TEST_F(SurfaceEffector2DTest, EveryRecordTakesOneDrawAndIsDrivenFromItsOwnVelocity)
{
    SurfaceEffector2D& belt = Belt();
    // With speed 0 and variation 1 the target speed is the random draw itself, and a force scale
    // of 1 reaches it in a single step.
    belt.SetSpeed(0.0f);
    belt.SetSpeedVariation(1.0f);
    belt.SetForceScale(1.0f);
    Rigidbody2D& first = Rider("First", -2.0f);
    Rigidbody2D& second = Rider("Second", 2.0f);
    // A default-constructed generator has to start in the same state as the belt's own, and
    // drawing twice a step keeps the two in line over the three steps.
    XorShift128Random sequence;
    for (int32_t step = 0; step < 3; ++step)
    {
        SCOPED_TRACE(step);
        ASSERT_TRUE(scope->Step());
        ASSERT_EQ(belt.GetContactRecordCount(), 2);
        // Braced initialisers are evaluated from left to right, so the first element holds the
        // first draw.
        float wanted[2] = {sequence.NextUnit(), sequence.NextUnit()};
        // Draws are handed out in the order of the records, which need not be the order in which
        // the bodies were made.
        const bool firstLeads = belt.GetContacts()[0].otherBody == first.GetBody();
        if (!firstLeads)
            std::swap(wanted[0], wanted[1]);
        // The body still carries the speed of the previous step, so matching the new draw exactly
        // shows that the push covers the difference from its own velocity.
        EXPECT_NEAR(first.GetBody()->m_LinearVelocity.x, wanted[0], 1e-5);
        EXPECT_NEAR(second.GetBody()->m_LinearVelocity.x, wanted[1], 1e-5);
    }
}

TEST_F(SurfaceEffector2DTest, DrivingAtTheContactPointSpinsTheBody)
{
    SurfaceEffector2D& belt = Belt();
    belt.SetForceScale(1.0f);
    // The push now acts at the contact, half a unit below the centre, and so gains a lever arm.
    belt.SetUseContactForce(true);
    Rigidbody2D& body = Rider("Rider", 0.0f);
    ASSERT_TRUE(scope->Step());
    // Pushed along +X below its centre, the box turns counter-clockwise.
    EXPECT_GT(body.GetBody()->m_AngularVelocity, 0.1f);
}

TEST_F(SurfaceEffector2DTest, TheFrictionAndBounceSwitchesRewriteTheCurrentContacts)
{
    SurfaceEffector2D& belt = Belt();
    Rigidbody2D& body = Rider("Rider", 0.0f);
    ASSERT_TRUE(scope->Step());
    ASSERT_EQ(belt.GetContactRecordCount(), 1);
    // The reference stays usable because no further step is run that could end the contact; the
    // setters alone change it from here on.
    solver2d::b2PairContact& contact = *belt.GetContacts()[0].contact;
    EXPECT_NEAR(contact.m_Friction, 0.4f, 1e-6);
    belt.SetUseFriction(false);
    // The new value is there without a step, so the setter itself rewrites the contacts that
    // already exist.
    EXPECT_EQ(contact.m_Friction, 0.0f);
    belt.SetUseFriction(true);
    EXPECT_NEAR(contact.m_Friction, 0.4f, 1e-6);
    // Writing to the fixture does not touch the existing contact; the bounce setter is what brings
    // the new value into it.
    body.GetBody()->m_FixtureList->m_Restitution = 0.5f;
    belt.SetUseBounce(true);
    EXPECT_EQ(contact.m_Restitution, 0.5f);
    belt.SetUseBounce(false);
    EXPECT_EQ(contact.m_Restitution, 0.0f);
}

TEST_F(SurfaceEffector2DTest, SettersClampAndKeepTheOldValueForOneThatIsNotFinite)
{
    // The speed limits are symmetric because a negative speed drives the belt the other way.
    const EffectorFloatSetting<SurfaceEffector2D> settings[] = {
        {"speed", &SurfaceEffector2D::SetSpeed, &SurfaceEffector2D::GetSpeed, -1000000.0f, 1000000.0f},
        {"speed variation", &SurfaceEffector2D::SetSpeedVariation, &SurfaceEffector2D::GetSpeedVariation, -1000000.0f,
            1000000.0f},
        {"force scale", &SurfaceEffector2D::SetForceScale, &SurfaceEffector2D::GetForceScale, 0.0f, 1.0f},
    };
    SurfaceEffector2D& belt = Belt();
    // 0.5 lies inside all three ranges; the force scale, which ends at 1, rules out a larger
    // value.
    ExpectSettersClampAndKeepTheOldValueWhenNotFinite<SurfaceEffector2D>(belt, settings, 0.5f);
}

TEST_F(SurfaceEffector2DTest, TheStoredFormIsReadBackAndRepaired)
{
    auto* source = static_cast<SurfaceEffector2D*>(scope->MakeObject(SurfaceEffector2D::GetClassTypeRecord()));
    // The three values differ so that each can be found by value in the stored bytes and replaced
    // by a bad one.
    source->SetSpeed(11.0f);
    source->SetSpeedVariation(22.0f);
    source->SetForceScale(0.75f);
    source->SetUseContactForce(true);
    source->SetUseBounce(false);
    StoredObject stored = StoreJointAtVersion(*source, 1);
    ASSERT_TRUE(ReplaceStoredFloat(stored, 11.0f, std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 22.0f, -3e6f));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 0.75f, std::numeric_limits<float>::infinity()));
    auto* loaded = LoadStoredJoint<SurfaceEffector2D>(*scope, stored);
    // NaN becomes 1 and the infinite force scale becomes 0.1, not its upper limit of 1, while the
    // finite -3000000 is clamped to the lower limit.
    EXPECT_EQ(loaded->GetSpeed(), 1.0f);
    EXPECT_EQ(loaded->GetSpeedVariation(), -1000000.0f);
    EXPECT_EQ(loaded->GetForceScale(), 0.1f);
    EXPECT_TRUE(loaded->GetUseContactForce());
    EXPECT_TRUE(loaded->GetUseFriction());
    EXPECT_FALSE(loaded->GetUseBounce());
}
