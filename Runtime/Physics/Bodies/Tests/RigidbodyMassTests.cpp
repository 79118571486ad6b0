// A rigid body's mass properties on its kit body: derived from its solid shapes, explicit values
// kept through shape and mass changes, trigger-only bodies, density, and the frozen axes.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

namespace
{
// Builds on the physics module fixture and adds a two-object body whose box sits on a child. The
// tests change colliders, mass or constraints through the components, then read the result from
// the Rigidbody or its kit actor, mostly without stepping the simulation.
class RigidbodyMassTest : public PhysicsModuleTest
{
protected:
    // A body with a sphere of radius 0.5 at its origin and, on a child at (2, 0, 0), a unit box.
    Rigidbody& SphereAndBox()
    {
        GameObject& root = MakeGameObject("root", {"SphereCollider", "Rigidbody"});
        GameObject& child = MakeGameObject("child", {"BoxCollider"}, Vector3f(2.0f, 0.0f, 0.0f));
        // Only the root has a Rigidbody, so the child's box counts towards the root's mass
        // properties. Keeping the world position leaves the box 2 units along the root's X axis.
        EXPECT_TRUE(child.GetTransform()->SetParent(root.GetTransform(), Transform::kWorldPositionStays));
        m_Child = &child;
        return *Get<Rigidbody>(root);
    }
    // The child has to be detached before the base class runs. Tests that never call SphereAndBox
    // leave m_Child null and skip that step.
    void TearDown() override
    {
        // The fixture destroys each GameObject it made on its own.
        if (m_Child != nullptr)
            m_Child->GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays);
        PhysicsModuleTest::TearDown();
    }
    GameObject* m_Child = nullptr;
};

// Compares each component on its own, so one failure still reports the others. A tolerance of 0
// demands exact equality, and a NaN component fails.
void ExpectVectorNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(RigidbodyMassTest, TheCentreOfMassIsTheVolumeWeightedCentreOfTheSolidShapes)
{
    Rigidbody& body = SphereAndBox();
    // Sphere volume with r³ = 0.125, about 0.524. The unit box has volume 1, so the centre lies at
    // x = 2 · 1 / 1.524, about 1.31.
    const float sphere = 4.0f / 3.0f * 3.14159265f * 0.125f;
    ExpectVectorNear(body.GetCenterOfMass(), Vector3f(2.0f * 1.0f / (1.0f + sphere), 0.0f, 0.0f), 1e-5f);
    // The volumes only weight the shapes against each other; the total stays at the body's mass of
    // 1.
    EXPECT_EQ(body.GetActor()->GetMass(), 1.0f);
    // As a trigger the box weighs nothing.
    Get<BoxCollider>(*m_Child)->SetIsTrigger(true);
    // Only the sphere counts now: its centre is the origin and its inertia is 0.4 · 1 · 0.25 = 0.1
    // on each axis.
    ExpectVectorNear(body.GetCenterOfMass(), Vector3f(), 1e-6f);
    ExpectVectorNear(body.GetInertiaTensor(), Vector3f(0.1f, 0.1f, 0.1f), 1e-6f);
}

TEST_F(RigidbodyMassTest, ABodyOfTriggersAloneGetsItsMassAUnitTensorAndNoOffset)
{
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"});
    // The trigger is moved off the origin so that the zero centre of mass below can't come from
    // the shape itself.
    Get<SphereCollider>(ball)->SetCenter(Vector3f(0.0f, 3.0f, 0.0f));
    Get<SphereCollider>(ball)->SetIsTrigger(true);
    Rigidbody& body = *Get<Rigidbody>(ball);
    body.SetMass(5.0f);
    EXPECT_EQ(body.GetActor()->GetMass(), 5.0f);
    // Tolerance 0, because with no solid shape these are fixed values and not results of a
    // calculation.
    ExpectVectorNear(body.GetInertiaTensor(), Vector3f(1.0f, 1.0f, 1.0f), 0.0f);
    ExpectVectorNear(body.GetCenterOfMass(), Vector3f(), 0.0f);
}

TEST_F(RigidbodyMassTest, AnExplicitTensorSurvivesMassAndShapeChangesAndAnImplicitOneIsRescaled)
{
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"});
    Rigidbody& body = *Get<Rigidbody>(ball);
    body.SetMass(2.0f);
    // The derived tensor follows the mass: 0.4 · 2 · 0.25 = 0.2.
    ExpectVectorNear(body.GetInertiaTensor(), Vector3f(0.2f, 0.2f, 0.2f), 1e-6f);

    // From here the tensor is explicit. The new mass and radius below would otherwise derive 0.4 ·
    // 7 · 4 = 11.2 on each axis.
    body.SetInertiaTensor(Vector3f(3.0f, 4.0f, 5.0f));
    body.SetMass(7.0f);
    Get<SphereCollider>(ball)->SetRadius(2.0f);
    EXPECT_EQ(body.GetActor()->GetMass(), 7.0f);
    ExpectVectorNear(body.GetInertiaTensor(), Vector3f(3.0f, 4.0f, 5.0f), 0.0f);

    // The reset derives the tensor at once from the current mass 7 and radius 2, so changes made
    // while it was explicit are not lost.
    body.ResetInertiaTensor();
    ExpectVectorNear(body.GetInertiaTensor(), Vector3f(0.4f * 7.0f * 4.0f, 0.4f * 7.0f * 4.0f, 0.4f * 7.0f * 4.0f), 1e-4f);
}

TEST_F(RigidbodyMassTest, ARefusedTensorIsStillRecordedAsExplicit)
{
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"});
    Rigidbody& body = *Get<Rigidbody>(ball);
    LogCapture capture;
    // The first vector is positive in every component and still refused, so the limit lies above
    // 1e-7 and not at zero. NaN and infinity are refused as well, giving one message per call.
    for (const Vector3f& bad : {Vector3f(1.0f, 1e-7f, 1.0f), Vector3f(NAN, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, INFINITY)})
        body.SetInertiaTensor(bad);
    EXPECT_EQ(capture.CountContaining("Inertia tensor must be larger then zero in all coordinates."), 3u);
    // The refused values never reach the kit, which keeps the sphere's 0.4 · 1 · 0.25 = 0.1.
    ExpectVectorNear(body.GetInertiaTensor(), Vector3f(0.1f, 0.1f, 0.1f), 1e-6f);
    // Explicit now: a bigger sphere leaves the tensor as it was.
    Get<SphereCollider>(ball)->SetRadius(1.0f);
    // Derived again, radius 1 would give 0.4 · 1 · 1 = 0.4, so an unchanged 0.1 shows that
    // derivation is off.
    ExpectVectorNear(body.GetInertiaTensor(), Vector3f(0.1f, 0.1f, 0.1f), 1e-6f);
}

TEST_F(RigidbodyMassTest, AnExplicitCentreSurvivesShapeChangesAndItsResetFindsTheShapesAgain)
{
    Rigidbody& body = SphereAndBox();
    body.SetCenterOfMass(Vector3f(0.0f, -1.0f, 0.0f));
    // The box's volume grows from 1 to 8, which would pull a derived centre further along X.
    Get<BoxCollider>(*m_Child)->SetSize(Vector3f(2.0f, 2.0f, 2.0f));
    ExpectVectorNear(body.GetCenterOfMass(), Vector3f(0.0f, -1.0f, 0.0f), 0.0f);
    // The tensor is taken about the given centre: the box's 1.6 m d² across y.
    EXPECT_GT(body.GetInertiaTensor().x, 0.5f);
    body.ResetCenterOfMass();
    EXPECT_NEAR(body.GetCenterOfMass().y, 0.0f, 1e-6f);
    // With the larger box the centre is 2 · 8 / 8.524, about 1.88. The old size would give 1.31,
    // so the bound of 1.5 also proves that the new size was used.
    EXPECT_GT(body.GetCenterOfMass().x, 1.5f);
}

TEST_F(RigidbodyMassTest, WithBothValuesExplicitShapeAndConstraintChangesLeaveTheKitAlone)
{
    Rigidbody& body = SphereAndBox();
    body.SetCenterOfMass(Vector3f(0.5f, 0.0f, 0.0f));
    body.SetInertiaTensor(Vector3f(2.0f, 3.0f, 4.0f));
    // A derived centre would move to 2 · 3 / 3.524, about 1.70.
    Get<BoxCollider>(*m_Child)->SetSize(Vector3f(3.0f, 1.0f, 1.0f));
    // On a body with a derived tensor this freeze would set the Y inertia to zero; here Y must
    // stay at 3.
    body.SetConstraints(kFreezeRotationY);
    ExpectVectorNear(body.GetCenterOfMass(), Vector3f(0.5f, 0.0f, 0.0f), 0.0f);
    ExpectVectorNear(body.GetInertiaTensor(), Vector3f(2.0f, 3.0f, 4.0f), 0.0f);
}

TEST_F(RigidbodyMassTest, DensityHoldsUntilTheNextMassUpdateGoesBackToTheStoredMass)
{
    GameObject& cube = MakeGameObject("cube", {"BoxCollider", "Rigidbody"});
    Rigidbody& body = *Get<Rigidbody>(cube);
    body.SetMass(3.0f);
    // Density 10 on a unit cube makes the kit body weigh 10, while the stored mass that GetMass
    // returns stays 3.
    body.SetDensity(10.0f);
    EXPECT_FLOAT_EQ(body.GetActor()->GetMass(), 10.0f);
    EXPECT_EQ(body.GetMass(), 3.0f);
    // Called for its side effect: resetting the centre runs a mass update, and that takes the
    // stored mass again.
    body.ResetCenterOfMass();
    EXPECT_EQ(body.GetActor()->GetMass(), 3.0f);
}

TEST_F(RigidbodyMassTest, FrozenRotationAxesLoseTheirInertiaAndGetItBackWhenFreed)
{
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"});
    Rigidbody& body = *Get<Rigidbody>(ball);
    // Set before the freeze, so the test can see the X and Z spin being removed while Y keeps its
    // 2.
    body.SetAngularVelocity(Vector3f(1.0f, 2.0f, 3.0f));
    body.SetConstraints(kFreezeRotationX | kFreezeRotationZ);
    ExpectVectorNear(body.GetInertiaTensor(), Vector3f(0.0f, 0.1f, 0.0f), 1e-6f);
    ExpectVectorNear(body.GetAngularVelocity(), Vector3f(0.0f, 2.0f, 0.0f), 1e-6f);
    // True only with all three rotation axes frozen; X and Z alone are not enough.
    EXPECT_TRUE(body.GetFreezeRotation() == false);
    body.SetFreezeRotation(true);
    EXPECT_EQ(body.GetConstraints(), kFreezeRotation);
    ExpectVectorNear(body.GetInertiaTensor(), Vector3f(), 0.0f);
    // Clears every rotation axis, including X and Z that SetConstraints froze earlier, so the full
    // tensor returns.
    body.SetFreezeRotation(false);
    ExpectVectorNear(body.GetInertiaTensor(), Vector3f(0.1f, 0.1f, 0.1f), 1e-6f);
}

TEST_F(RigidbodyMassTest, FreeingAnAxisWakesTheBodyAndFreezingMoreDoesNot)
{
    // The ground's top is at y = 0 and the ball of radius 0.5 starts at y = 0.5, so it rests in
    // contact.
    MakeGameObject("ground", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 1.0f, 20.0f));
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 0.5f, 0.0f));
    Rigidbody& body = *Get<Rigidbody>(ball);
    body.SetConstraints(kFreezePositionX);
    body.Sleep();
    ASSERT_TRUE(body.IsSleeping());
    // X stays frozen and Z is added. No axis is freed, so the body has no new way to move and may
    // go on sleeping.
    body.SetConstraints(kFreezePositionX | kFreezePositionZ);
    EXPECT_TRUE(body.IsSleeping());
    // Frees both axes. No step runs in this test, so only the constraint change itself can wake
    // the body.
    body.SetConstraints(0);
    EXPECT_FALSE(body.IsSleeping());
}

TEST_F(RigidbodyMassTest, AFrozenPositionAxisIsPinnedToTheTransformBeforeEachStep)
{
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    Rigidbody& body = *Get<Rigidbody>(ball);
    body.SetConstraints(kFreezePositionY);
    // A script puts the kit body elsewhere; the frozen axis goes back to the Transform's value.
    body.GetActor()->SetGlobalPose(KitTransform{Vector3f(1.0f, 7.0f, 0.0f), Quaternionf()}, false);
    // Y returns from 7 to the Transform's 5, while the unfrozen X keeps the 1 set on the kit body.
    // One step of gravity would shift Y by thousandths, well above the tolerance, so the axis must
    // not fall either.
    m_Manager->Simulate(0.02f);
    EXPECT_NEAR(ball.GetTransform()->GetPosition().y, 5.0f, 1e-5f);
    EXPECT_NEAR(ball.GetTransform()->GetPosition().x, 1.0f, 1e-5f);
}

TEST_F(RigidbodyMassTest, AKinematicBodyOnlyReceivesTheMass)
{
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"});
    Rigidbody& body = *Get<Rigidbody>(ball);
    body.SetIsKinematic(true);
    // Read after the switch to kinematic, so a change made by the switch itself is not counted.
    // The new mass and the moved collider would otherwise alter both the tensor and the centre.
    const Vector3f before = body.GetInertiaTensor();
    body.SetMass(4.0f);
    Get<SphereCollider>(ball)->SetCenter(Vector3f(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(body.GetActor()->GetMass(), 4.0f);
    ExpectVectorNear(body.GetInertiaTensor(), before, 0.0f);
    ExpectVectorNear(body.GetCenterOfMass(), Vector3f(), 0.0f);
}
} // namespace
