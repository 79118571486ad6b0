// The hinge joint on the real kit scene: which kit joint its spring and motor ask for, its limit
// rules, the stored forms, its angle, and pendulums and motors measured against their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Joints/HingeJoint.h"
#include "Runtime/Physics/Joints/JointValueRanges.h"
#include "Runtime/Physics/Joints/Tests/JointStoredFixtures.h"
#include "Runtime/Physics/Joints/Tests/JointTestScene.h"
#include "Runtime/Physics/Kit/KitD6Joint.h"
#include "Runtime/Physics/Kit/KitRevoluteJoint.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
class HingeJointTest : public JointTestScene
{
protected:
    HingeJoint& MakeHinge(const Vector3f& position = Vector3f())
    {
        GameObject& gameObject = MakeBody("hinge", {"HingeJoint"}, position);
        return *Get<HingeJoint>(gameObject);
    }
    static KitD6Joint* D6(HingeJoint& hinge)
    {
        KitJoint* kit = hinge.GetKitJoint();
        return kit != nullptr && kit->GetJointType() == kKitJointD6 ? static_cast<KitD6Joint*>(kit) : nullptr;
    }
    static KitRevoluteJoint* Revolute(HingeJoint& hinge)
    {
        KitJoint* kit = hinge.GetKitJoint();
        return kit != nullptr && kit->GetJointType() == kKitJointRevolute ? static_cast<KitRevoluteJoint*>(kit) : nullptr;
    }
};

TEST_F(HingeJointTest, SpringWithoutMotorIsASixAxisJointWithOnlyTheTwistFree)
{
    HingeJoint& hinge = MakeHinge();
    EXPECT_NE(Revolute(hinge), nullptr);
    hinge.SetUseSpring(true);
    KitD6Joint* d6 = D6(hinge);
    ASSERT_NE(d6, nullptr);
    for (uint32_t axis = 0; axis < 6; ++axis)
        EXPECT_EQ(d6->GetMotion(static_cast<KitD6Axis>(axis)), axis == kKitD6AxisTwist ? kKitD6Free : kKitD6Locked) << axis;
}

// The motor turned on replaces the six-axis joint by a revolute one with the same frames, break
// limits and collision rule; the spring then no longer acts.
TEST_F(HingeJointTest, TurningTheMotorOnKeepsFramesBreakLimitsAndCollision)
{
    HingeJoint& hinge = MakeHinge();
    hinge.SetAnchor(Vector3f(0.0f, 0.5f, 0.0f));
    hinge.SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
    hinge.SetBreakForce(25.0f);
    hinge.SetEnableCollision(true);
    hinge.SetUseSpring(true);
    ASSERT_NE(D6(hinge), nullptr);
    const KitTransform frame0 = hinge.GetKitJoint()->GetLocalPose(0);
    const KitTransform frame1 = hinge.GetKitJoint()->GetLocalPose(1);
    hinge.SetUseMotor(true);
    KitRevoluteJoint* revolute = Revolute(hinge);
    ASSERT_NE(revolute, nullptr);
    EXPECT_EQ(revolute->GetLocalPose(0).p, frame0.p);
    EXPECT_EQ(revolute->GetLocalPose(0).q, frame0.q);
    EXPECT_EQ(revolute->GetLocalPose(1).p, frame1.p);
    EXPECT_EQ(revolute->GetLocalPose(1).q, frame1.q);
    float force = 0.0f, torque = 0.0f;
    revolute->GetBreakForce(force, torque);
    EXPECT_EQ(force, 25.0f);
    EXPECT_NE(revolute->GetConstraintFlags() & kKitConstraintCollisionEnabled, 0);
    EXPECT_NE(revolute->GetRevoluteJointFlags() & kKitRevoluteDriveEnabled, 0u);
}

// Limits turned on at run time on a joint made with them off push no values; SetLimits does.
TEST_F(HingeJointTest, TurningLimitsOnPushesNoValuesUntilTheyAreSet)
{
    GameObject& gameObject = MakeBody("hinge", {}, Vector3f());
    gameObject.SetActive(false);
    gameObject.AddComponentByName("HingeJoint", nullptr);
    HingeJoint& hinge = *Get<HingeJoint>(gameObject);
    hinge.SetLimits({-10.0f, 30.0f, 0.0f, 0.2f, 0.0f});
    gameObject.SetActive(true);
    ASSERT_NE(Revolute(hinge), nullptr);
    const float untouched = Revolute(hinge)->GetLimit().lower;
    hinge.SetUseLimits(true);
    EXPECT_NE(Revolute(hinge)->GetRevoluteJointFlags() & kKitRevoluteLimitEnabled, 0u);
    EXPECT_EQ(Revolute(hinge)->GetLimit().lower, untouched);
    hinge.SetLimits(hinge.GetLimits());
    EXPECT_FLOAT_EQ(Revolute(hinge)->GetLimit().lower, JointRadians(-30.0f));
}

struct LimitCase
{
    const char* name;
    bool spring;
    JointLimits limits;
    float lower;
    float upper;
    float contactDistance;
    KitD6Motion twist;
};

TEST_F(HingeJointTest, LimitsReachTheKitFlippedClampedAndWithTheirContactDistance)
{
    const LimitCase cases[] = {
        {"zero on revolute", false, {0.0f, 0.0f, 0.0f, 0.2f, 0.0f}, 0.0f, 0.0f, 0.2f, kKitD6Locked},
        {"zero on six-axis", true, {0.0f, 0.0f, 0.0f, 0.2f, 0.0f}, 0.0f, 0.0f, 0.2f, kKitD6Locked},
        {"full turn", false, {-180.0f, 180.0f, 0.0f, 0.2f, 0.0f}, JointRadians(-177.0f), JointRadians(177.0f), 0.2f, kKitD6Limited},
        {"lopsided", true, {-10.0f, 30.0f, 0.0f, 0.2f, 0.0f}, JointRadians(-30.0f), JointRadians(10.0f), 0.2f, kKitD6Limited},
        {"bouncy", false, {-10.0f, 30.0f, 0.5f, 0.2f, 20.0f}, JointRadians(-30.0f), JointRadians(10.0f), 1e-5f, kKitD6Limited},
    };
    for (const LimitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        HingeJoint& hinge = MakeHinge();
        hinge.SetUseSpring(c.spring);
        hinge.SetUseLimits(true);
        hinge.SetLimits(c.limits);
        KitJointAngularLimitPair pair;
        if (c.spring)
        {
            ASSERT_NE(D6(hinge), nullptr);
            pair = D6(hinge)->GetTwistLimit();
            EXPECT_EQ(D6(hinge)->GetMotion(kKitD6AxisTwist), c.twist);
        }
        else
        {
            ASSERT_NE(Revolute(hinge), nullptr);
            pair = Revolute(hinge)->GetLimit();
            EXPECT_NE(Revolute(hinge)->GetRevoluteJointFlags() & kKitRevoluteLimitEnabled, 0u);
        }
        EXPECT_FLOAT_EQ(pair.lower, c.lower);
        EXPECT_FLOAT_EQ(pair.upper, c.upper);
        EXPECT_FLOAT_EQ(pair.contactDistance, c.contactDistance);
        EXPECT_EQ(pair.restitution, c.limits.bounciness);
    }
}

TEST_F(HingeJointTest, SettersStoreValidatedValues)
{
    HingeJoint& hinge = MakeHinge();
    hinge.SetLimits({30.0f, -10.0f, 0.0f, 0.2f, 0.0f});
    EXPECT_EQ(hinge.GetLimits().min, -10.0f);
    EXPECT_EQ(hinge.GetLimits().max, 30.0f);
    hinge.SetSpring({-5.0f, 1.0f, 270.0f});
    EXPECT_EQ(hinge.GetSpring().targetPosition, 180.0f);
    EXPECT_EQ(hinge.GetSpring().spring, 0.0f);
    hinge.SetMotor({90.0f, -1.0f, 1});
    EXPECT_EQ(hinge.GetMotor().force, 0.0f);
    EXPECT_NE(Revolute(hinge)->GetRevoluteJointFlags() & kKitRevoluteDriveFreeSpin, 0u);
}

TEST_F(HingeJointTest, OldLimitsWithOneBouncinessPerEndLoadTheLivelierOne)
{
    OldBounceHingeJoint old;
    StoredObject stored = StoreObject(old);
    HingeJoint& hinge = MakeHinge();
    ReadTypeChecked(stored.tree, stored.bytes, hinge, 0, GetFieldRenameRegistry(), "HingeJoint");
    EXPECT_EQ(hinge.GetLimits().bounciness, 0.5f);
    EXPECT_EQ(hinge.GetLimits().min, -20.0f);
    EXPECT_EQ(hinge.GetLimits().max, 40.0f);
}

TEST_F(HingeJointTest, TheAngleIsZeroAtCreationAndSignedByTheTurnAboutTheAxis)
{
    HingeJoint& hinge = MakeHinge();
    EXPECT_EQ(hinge.GetAngle(), 0.0f);
    KitActor* actors[2];
    hinge.GetKitJoint()->GetActors(actors[0], actors[1]);
    for (const float turn : {90.0f, -90.0f})
    {
        KitTransform pose = actors[0]->GetGlobalPose();
        pose.q = AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), JointRadians(turn));
        actors[0]->SetGlobalPose(pose);
        EXPECT_NEAR(hinge.GetAngle(), turn, 1e-3f);
    }
}

// A pendulum: a 0.2 m sphere body hanging 1.5 m below a static anchor on a hinge about z.
class HingePendulumTest : public HingeJointTest
{
protected:
    static constexpr float kLength = 1.5f;
    HingeJoint& MakePendulum(float releaseDegrees)
    {
        const float angle = JointRadians(releaseDegrees);
        GameObject& bob = MakeGameObject("bob", {"Rigidbody", "SphereCollider"},
            Vector3f(kLength * std::sin(angle), -kLength * std::cos(angle), 0.0f));
        Get<SphereCollider>(bob)->SetRadius(0.2f);
        Get<Rigidbody>(bob)->SetAngularDrag(0.0f);
        bob.AddComponentByName("HingeJoint", nullptr);
        HingeJoint& hinge = *Get<HingeJoint>(bob);
        hinge.SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
        hinge.SetAnchor(Vector3f(-kLength * std::sin(angle), kLength * std::cos(angle), 0.0f));
        m_Bob = &bob;
        return hinge;
    }
    GameObject* m_Bob = nullptr;
};

TEST_F(HingePendulumTest, ThePeriodMatchesTheLargeSwingFormulaOverFivePeriods)
{
    MakePendulum(10.0f);
    const float dt = 0.01f;
    std::vector<double> crossings;
    float previous = PositionOf(*m_Bob).x;
    for (int i = 1; i <= 1400 && crossings.size() < 11; ++i)
    {
        Step(1, dt);
        const float x = PositionOf(*m_Bob).x;
        if ((previous > 0.0f) != (x > 0.0f))
            crossings.push_back((i - 1 + previous / (previous - x)) * dt);
        previous = x;
    }
    ASSERT_EQ(crossings.size(), 11u);
    const double period = (crossings[10] - crossings[0]) / 5.0;
    const double theta = JointRadians(10.0f);
    const double expected = 2.0 * kJointPi * std::sqrt(kLength / 9.81) * (1.0 + theta * theta / 16.0);
    EXPECT_NEAR(period, expected, 0.02 * expected);
}

// A 1 kg ball of radius 0.1 per link, each 1.5 m below the one before, the first hinged to a world
// anchor, released 10 degrees out and stepped 50 times a second for 10 s: every link keeps its
// length to within 5 mm (a soft joint let it stretch by centimetres through the swing).
TEST_F(HingePendulumTest, PendulumsAndChainsKeepTheirLinksLengthsToMillimetres)
{
    for (const int links : {1, 3})
    {
        SCOPED_TRACE(links);
        const float angle = JointRadians(10.0f);
        const Vector3f step(kLength * std::sin(angle), -kLength * std::cos(angle), 0.0f);
        std::vector<GameObject*> bobs;
        for (int i = 0; i < links; ++i)
        {
            GameObject& bob = MakeGameObject("link", {"Rigidbody", "SphereCollider"}, step * float(i + 1) + Vector3f(0.0f, 0.0f, 10.0f * links));
            Get<SphereCollider>(bob)->SetRadius(0.1f);
            Get<Rigidbody>(bob)->SetMass(1.0f);
            bob.AddComponentByName("HingeJoint", nullptr);
            HingeJoint& hinge = *Get<HingeJoint>(bob);
            hinge.SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
            hinge.SetAnchor(-step);
            if (i > 0)
                hinge.SetConnectedBody(Get<Rigidbody>(*bobs.back())->GetInstanceID());
            bobs.push_back(&bob);
        }
        float worst = 0.0f;
        for (int i = 0; i < 500; ++i)
        {
            Step(1, 0.02f);
            Vector3f above(0.0f, 0.0f, 10.0f * links);
            for (GameObject* bob : bobs)
            {
                worst = std::fmax(worst, std::fabs(Magnitude(PositionOf(*bob) - above) - kLength));
                above = PositionOf(*bob);
            }
        }
        EXPECT_LT(worst, 0.005f);
    }
}

TEST_F(HingePendulumTest, ALimitedPendulumNeverPassesItsLimit)
{
    HingeJoint& hinge = MakePendulum(80.0f);
    hinge.SetUseLimits(true);
    hinge.SetLimits({-45.0f, 45.0f, 0.0f, 0.2f, 0.0f});
    // The release is outside the limit: the first steps bring it back, then it must hold.
    Step(25);
    float widest = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        Step(1);
        const Vector3f p = PositionOf(*m_Bob);
        widest = std::fmax(widest, std::fabs(std::atan2(p.x, -p.y)) * 180.0f / kJointPi);
    }
    EXPECT_LT(widest, 46.0f);
}

// Released 40 degrees out, the bob swings through the bottom towards negative angles, where the
// limit's minimum stops it: the maximum (near the release) and the minimum both hold. Bullet's
// limits act once passed (there is no contact distance ahead of them): a fast swing goes about
// one step's travel beyond before it is held.
TEST_F(HingePendulumTest, ALopsidedLimitHoldsTheAngleBetweenItsMinimumAndMaximum)
{
    HingeJoint& hinge = MakePendulum(40.0f);
    hinge.SetUseLimits(true);
    hinge.SetLimits({-20.0f, 5.0f, 0.0f, 0.2f, 0.0f});
    float lowest = 0.0f, highest = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        Step(1);
        lowest = std::fmin(lowest, hinge.GetAngle());
        highest = std::fmax(highest, hinge.GetAngle());
    }
    EXPECT_GT(lowest, -25.0f);
    EXPECT_LT(lowest, -19.0f);
    EXPECT_LT(highest, 6.0f);
}

// A spring towards 45 degrees on a wheel without gravity turns it there.
TEST_F(HingeJointTest, ASpringTurnsTheHingeToItsTargetAngle)
{
    GameObject& wheel = MakeGameObject("wheel", {"Rigidbody", "SphereCollider"}, Vector3f());
    Get<Rigidbody>(wheel)->SetUseGravity(false);
    wheel.AddComponentByName("HingeJoint", nullptr);
    HingeJoint& hinge = *Get<HingeJoint>(wheel);
    hinge.SetSpring({10.0f, 2.0f, 45.0f});
    hinge.SetUseSpring(true);
    Step(300);
    EXPECT_NEAR(hinge.GetAngle(), 45.0f, 0.5f);
}

TEST_F(HingeJointTest, AMotorReachesItsTargetSpeedWithinHalfASecond)
{
    GameObject& wheel = MakeGameObject("wheel", {"Rigidbody", "SphereCollider"}, Vector3f());
    Get<Rigidbody>(wheel)->SetAngularDrag(0.0f);
    Get<Rigidbody>(wheel)->SetUseGravity(false);
    wheel.AddComponentByName("HingeJoint", nullptr);
    HingeJoint& hinge = *Get<HingeJoint>(wheel);
    hinge.SetAxis(Vector3f(0.0f, 1.0f, 0.0f));
    hinge.SetMotor({90.0f, 1000.0f, 0});
    hinge.SetUseMotor(true);
    Step(25);
    EXPECT_NEAR(hinge.GetVelocity(), 90.0f, 0.9f);
}

// A stored connected anchor far past any scene cannot be a frame position: the kit joint keeps
// its position, but the frame still turns to the axis on both sides, as a loaded joint is made.
TEST_F(HingeJointTest, AConnectedAnchorPastAnySceneStillTurnsBothFramesToTheAxis)
{
    GameObject& other = MakeBody("other", {}, Vector3f(1.5f, 2.0f, 0.0f));
    GameObject& self = MakeBody("self", {}, Vector3f(0.0f, 2.0f, 0.0f));
    auto* hinge = static_cast<HingeJoint*>(CreateObjectOfType(HingeJoint::GetClassTypeRecord()));
    hinge->Reset();
    hinge->SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
    hinge->SetAutoConfigureConnectedAnchor(false);
    hinge->SetConnectedAnchor(Vector3f(0.0f, 0.0f, 1.5e23f));
    hinge->SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
    hinge->CheckConsistency();
    self.AppendComponent(*hinge);
    hinge->ApplyLoadedState(0);
    const KitTransform frame0 = hinge->GetKitJoint()->GetLocalPose(0);
    const KitTransform frame1 = hinge->GetKitJoint()->GetLocalPose(1);
    EXPECT_EQ(frame1.q, frame0.q);
    EXPECT_EQ(frame1.p, Vector3f());
    Step(3);
    for (GameObject* body : {&self, &other})
    {
        const KitTransform pose = Get<Rigidbody>(*body)->GetActor()->GetGlobalPose();
        for (const float value : {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w})
            EXPECT_TRUE(std::isfinite(value)) << body->GetName();
    }
}

// A motor chasing the largest speeds between two bodies (as a stored record may ask) is held to
// the speeds Bullet can solve: the bodies' poses stay finite.
TEST_F(HingeJointTest, AMotorAfterTheLargestSpeedsKeepsThePosesFinite)
{
    GameObject& self = MakeBody("self", {"HingeJoint"}, Vector3f(0.0f, 2.0f, 0.0f));
    GameObject& other = MakeBody("other", {}, Vector3f(1.5f, 2.0f, 0.0f));
    // The first hinge holds the body to the world; the second drives the other body about it.
    auto* hinge = static_cast<HingeJoint*>(CreateObjectOfType(HingeJoint::GetClassTypeRecord()));
    hinge->Reset();
    self.AppendComponent(*hinge);
    hinge->ApplyLoadedState(0);
    hinge->SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
    hinge->SetMotor({1.69e31f, 4.76e30f, 1});
    hinge->SetUseMotor(true);
    ASSERT_NE(Revolute(*hinge), nullptr);
    Step(30);
    for (GameObject* body : {&self, &other})
    {
        const KitTransform pose = Get<Rigidbody>(*body)->GetActor()->GetGlobalPose();
        for (const float value : {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w})
            EXPECT_TRUE(std::isfinite(value)) << body->GetName();
    }
}
} // namespace
