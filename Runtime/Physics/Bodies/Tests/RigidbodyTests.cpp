// Rigid bodies through the physics manager's steps on the real kit scene: their colliders on
// their kit body, falling and resting, state carried across deactivation, the write-back and its
// velocity message, the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Shared fixture of the plain tests. Make hands the work to MakeGameObject, and what it builds is
// also kept in m_GameObjects, which the fixture destroys one by one. A test that destroys its
// newest GameObject itself, or puts it under a parent that will take it along, has to pop it from
// that list first.
class RigidbodyTest : public PhysicsModuleTest
{
protected:
    // Components are added under their class names in list order, and the order can matter: a
    // collider named before the Rigidbody exists for a while without a body.
    GameObject& Make(const char* name, std::initializer_list<const char*> components, const Vector3f& position)
    {
        return MakeGameObject(name, components, position);
    }
    // The box is one unit high and centred at y = -0.5, so its top face lies at y = 0 and a
    // resting sphere of radius 0.5 has its centre at y = 0.5.
    GameObject& Ground()
    {
        return MakeGameObject("ground", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(40.0f, 1.0f, 40.0f));
    }
};

TEST_F(RigidbodyTest, AColliderGoesOntoTheBodyWhicheverComesFirst)
{
    // The ball of the first round stays alive during the second. No step is run, so the two
    // overlapping balls never push each other.
    for (const bool bodyFirst : {true, false})
    {
        SCOPED_TRACE(bodyFirst);
        GameObject& ball = bodyFirst ? Make("ball", {"Rigidbody", "SphereCollider"}, Vector3f(0, 5, 0))
                                     : Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0, 5, 0));
        SphereCollider* sphere = Get<SphereCollider>(ball);
        Rigidbody* body = Get<Rigidbody>(ball);
        ASSERT_NE(sphere->GetShape(), nullptr);
        EXPECT_EQ(sphere->GetShape()->GetActor(), body->GetActor());
        EXPECT_EQ(sphere->GetRigidbody(), body);
        // The whole word is compared, not one bit: a fresh body's shape may carry neither the
        // continuous bits 4 and 8 nor bit 16, which switched-off detection sets.
        EXPECT_EQ(sphere->GetShape()->GetSimulationFilterData().word2, 2u);
        // The count covers the whole scene. When the collider comes first, no static actor it may
        // have had before the body arrived can be left behind.
        EXPECT_EQ(GetPhysicsScene()->GetNbActors(kKitActorTypeRigidStatic), 0u);
    }
}

TEST_F(RigidbodyTest, ADroppedSphereFallsThroughTheStepsAndRestsOnTheGround)
{
    Ground();
    GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    Transform* transform = ball.GetTransform();
    m_Manager->Simulate(0.02f);
    // The step updates the velocity first and then moves by the new velocity: v = -9.81 * 0.02 =
    // -0.1962, so y = 5 - 0.1962 * 0.02 = 4.996076. Moving by the old velocity would leave y at 5,
    // and the exact parabola would give half the drop; the tolerance tells all three apart.
    EXPECT_NEAR(transform->GetPosition().y, 5.0f - 9.81f * 0.02f * 0.02f, 1e-5f);
    // With the step above this makes 300 steps, or 6 seconds. The fall of 4.5 units takes just
    // under one second, and the rest is time for the ball to settle and go to sleep.
    for (int i = 0; i < 299; ++i)
        m_Manager->Simulate(0.02f);
    EXPECT_NEAR(transform->GetPosition().y, 0.5f, 0.01f);
    EXPECT_TRUE(Get<Rigidbody>(ball)->GetActor()->IsSleeping());
}

TEST_F(RigidbodyTest, DeactivatingAndReactivatingKeepsTheVelocitiesButNotAlongFrozenAxes)
{
    GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    Rigidbody* body = Get<Rigidbody>(ball);
    body->SetVelocity(Vector3f(1.0f, 2.0f, 3.0f));
    body->SetAngularVelocity(Vector3f(0.5f, 0.25f, 0.125f));
    // The freeze comes after the velocities, so there is a Y velocity of 2 and a Z spin of 0.125
    // for it to take away. The values are read after reactivation, so the test does not fix at
    // which moment they become zero.
    body->SetConstraints(kFreezePositionY | kFreezeRotationZ);
    ball.SetActive(false);
    EXPECT_FALSE(body->IsActive());
    // Deactivation takes the actor out of its scene but does not release it: GetActor still gives
    // an actor that can be asked for its scene.
    EXPECT_EQ(body->GetActor()->GetScene(), nullptr);
    ball.SetActive(true);
    EXPECT_TRUE(body->IsActive());
    const Vector3f v = body->GetVelocity();
    const Vector3f w = body->GetAngularVelocity();
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(w.x, 0.5f);
    EXPECT_EQ(w.z, 0.0f);
    // The collider has to be on the body again after the round trip, not left on a static actor or
    // without one.
    EXPECT_EQ(Get<SphereCollider>(ball)->GetShape()->GetActor(), body->GetActor());
}

TEST_F(RigidbodyTest, MassIsClampedAndAFlatInertiaTensorIsRefused)
{
    GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f());
    Rigidbody* body = Get<Rigidbody>(ball);
    body->SetMass(0.0f);
    EXPECT_EQ(body->GetMass(), Rigidbody::kMinimumMass);
    body->SetMass(1e12f);
    EXPECT_EQ(body->GetMass(), Rigidbody::kMaximumMass);
    // NaN compares false with everything, so whether it gets through a clamp depends on how the
    // comparisons are written. The mass has to read as the maximum afterwards, never as NaN.
    body->SetMass(NAN);
    EXPECT_EQ(body->GetMass(), Rigidbody::kMaximumMass);
    LogCapture capture;
    // One zero coordinate is enough for the refusal, even though the other two are valid.
    body->SetInertiaTensor(Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(capture.CountContaining("Inertia tensor must be larger then zero in all coordinates."), 1u);
}

TEST_F(RigidbodyTest, DestroyingTheBodyPutsItsCollidersOnStaticActors)
{
    GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f());
    SphereCollider* sphere = Get<SphereCollider>(ball);
    // Only the component goes; the GameObject and its collider live on. The shape therefore needs
    // a new actor, and the collider must no longer point at the destroyed body.
    DestroyObject(Get<Rigidbody>(ball));
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_EQ(sphere->GetShape()->GetActor()->GetType(), kKitActorRigidStatic);
    EXPECT_EQ(sphere->GetRigidbody(), nullptr);
}

// Writes the version 1 stored form of a body. It gives its type as "Rigidbody" and stores a single
// bool, so the tree made from it looks like old data to the real class. Transfer is a template so
// that any transfer function can drive it.
struct VersionOneBody
{
    bool freezeRotation = true;
    static const char* GetTypeString() { return "Rigidbody"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version has to be in the stored data, since it is what tells the reader that
        // m_FreezeRotation is the old bool and must be converted into constraint bits.
        transfer.SetVersion(1);
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
    }
};

TEST_F(RigidbodyTest, VersionOneFreezeRotationReadsAsAllThreeRotationBits)
{
    VersionOneBody old;
    StoredObject stored = StoreObject(old);
    GameObject& ball = Make("ball", {"Rigidbody"}, Vector3f());
    Rigidbody* body = Get<Rigidbody>(ball);
    ReadTypeChecked(stored.tree, stored.bytes, *body, 0, GetFieldRenameRegistry(), "Rigidbody");
    // 112 is 16 + 32 + 64, the three rotation bits together with no position bit set.
    EXPECT_EQ(body->GetConstraints(), 112);
}
} // namespace

namespace
{
TEST_F(RigidbodyTest, BetweenStepsABodyIsDrawnInterpolatedOrExtrapolated)
{
    GameObject& falling = Make("falling", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 10.0f, 0.0f));
    Rigidbody* interpolated = Get<Rigidbody>(falling);
    // Mode 1 draws between the last two simulated poses, so the drawing trails the simulation;
    // mode 2 draws ahead of the last pose along the velocity.
    interpolated->SetInterpolation(1);
    GameObject& sliding = Make("sliding", {"SphereCollider", "Rigidbody"}, Vector3f(5.0f, 10.0f, 0.0f));
    Rigidbody* extrapolated = Get<Rigidbody>(sliding);
    extrapolated->SetInterpolation(2);
    // Without gravity the velocity stays at exactly 1 along X, which makes the extrapolated
    // position easy to state.
    Get<Rigidbody>(sliding)->GetActor()->SetFlag(kKitBodyDisableGravity, true);
    extrapolated->SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
    m_Manager->Simulate(0.02f);
    m_Manager->Simulate(0.02f);
    const double last = m_Manager->GetLastSimulationTime();
    const float before = interpolated->GetActor()->GetGlobalPose().p.y;
    const float previousVelocity = interpolated->GetVelocity().y;
    // A step moves the body by the velocity it has at its end, so going back by that velocity
    // times 0.02 gives the pose before the step. Here y is about 9.98823 and v is -0.3924, which
    // gives 9.99608, the pose after the first step.
    const float previous = before - previousVelocity * 0.02f;
    // 0.01 is half of a 0.02 step. The interpolated body is drawn at the midpoint, about y =
    // 9.99215, and the extrapolated one 1 * 0.01 beyond its simulated x of 5.04, at 5.05.
    m_Manager->PostUpdateAt(last + 0.01);
    EXPECT_NEAR(falling.GetTransform()->GetPosition().y, (previous + before) * 0.5f, 1e-5f);
    const float simulatedX = extrapolated->GetActor()->GetGlobalPose().p.x;
    EXPECT_NEAR(sliding.GetTransform()->GetPosition().x, simulatedX + 0.01f, 1e-5f);
}

TEST_F(RigidbodyTest, AStepThatIsNotPositiveAndFiniteWarnsAndMovesNothing)
{
    GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 10.0f, 0.0f));
    struct Case
    {
        float step;
        const char* warning;
    };
    // Zero, NaN and minus infinity share the message about negative time; plus infinity has one of
    // its own. A check written as "step < 0" would let zero and NaN through.
    const Case cases[] = {
        {0.0f, "Physics.Simulate(...) was called with a negative time."},
        {-1.0f, "Physics.Simulate(...) was called with a negative time."},
        {NAN, "Physics.Simulate(...) was called with a negative time."},
        {-INFINITY, "Physics.Simulate(...) was called with a negative time."},
        {INFINITY, "Physics.Simulate(...) was called with an infinite time."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        LogCapture capture;
        m_Manager->Simulate(c.step);
        EXPECT_EQ(capture.CountContaining(c.warning), 1u);
        // Counting the common prefix as well shows that the expected warning is the sole one, so
        // no value is reported under both messages.
        EXPECT_EQ(capture.CountContaining("Physics.Simulate"), 1u);
        EXPECT_EQ(ball.GetTransform()->GetPosition().y, 10.0f);
    }
}

// ReleaseActor drops the kit body in both cases; the first argument decides what becomes of its
// colliders. With true they are put on static actors and no list is needed. With false they lose
// their shapes and are appended to the caller's list, and the caller has to give them shapes
// again.
TEST_F(RigidbodyTest, ReleasingTheActorLeavesTheCollidersStaticOrHandsThemToTheCaller)
{
    struct Case
    {
        const char* name;
        bool reattach;
    };
    for (const Case c : {Case{"reattached", true}, Case{"handed over", false}})
    {
        SCOPED_TRACE(c.name);
        GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 10.0f, 0.0f));
        Rigidbody& body = *Get<Rigidbody>(ball);
        Collider& collider = *Get<SphereCollider>(ball);
        ASSERT_NE(body.GetActor(), nullptr);
        ASSERT_EQ(collider.GetShape()->GetActor(), body.GetActor());
        dynamic_array<Collider*> handed(kMemTempAlloc);
        body.ReleaseActor(c.reattach, c.reattach ? nullptr : &handed);
        EXPECT_EQ(body.GetActor(), nullptr);
        // The count is for the whole scene, so it relies on the ball of the previous round having
        // been destroyed.
        EXPECT_EQ(GetPhysicsScene()->GetNbDynamicBodies(), 0u);
        if (c.reattach)
        {
            ASSERT_NE(collider.GetShape(), nullptr);
            EXPECT_EQ(collider.GetShape()->GetActor()->GetType(), kKitActorRigidStatic);
        }
        else
        {
            EXPECT_EQ(collider.GetShape(), nullptr);
            ASSERT_EQ(handed.size(), 1u);
            EXPECT_EQ(handed[0], &collider);
        }
        // Nothing is left that a step would move or write back.
        m_Manager->Simulate(0.02f);
        EXPECT_EQ(ball.GetTransform()->GetPosition().y, 10.0f);
        // The ball is the newest entry of m_GameObjects, so popping the back removes exactly this
        // one and the fixture does not destroy it a second time.
        DestroyGameObject(ball);
        m_GameObjects.pop_back();
    }
}

TEST_F(RigidbodyTest, ANonFiniteVelocityIsRefusedWithAnErrorAndTheMotionKept)
{
    GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 10.0f, 0.0f));
    Rigidbody& body = *Get<Rigidbody>(ball);
    body.SetVelocity(Vector3f(1.0f, 2.0f, 3.0f));
    body.SetAngularVelocity(Vector3f(0.5f, 0.0f, 0.0f));
    // Each vector has its bad value in another component and of another kind, so a check that
    // looks at X alone or tests for NaN alone would fail. The two finite components must not be
    // taken over either.
    const Vector3f bad[] = {Vector3f(NAN, 0.0f, 0.0f), Vector3f(0.0f, INFINITY, 0.0f), Vector3f(0.0f, 0.0f, -INFINITY)};
    for (const Vector3f& velocity : bad)
    {
        SCOPED_TRACE(testing::Message() << velocity.x << " " << velocity.y << " " << velocity.z);
        LogCapture capture;
        body.SetVelocity(velocity);
        body.SetAngularVelocity(velocity);
        // The two messages do not contain one another, because "angular" stands between "body's"
        // and "velocity" in the second. Each count therefore belongs to one setter.
        EXPECT_EQ(capture.CountContaining("A rigid body's velocity must be finite;"), 1u);
        EXPECT_EQ(capture.CountContaining("A rigid body's angular velocity must be finite;"), 1u);
        EXPECT_EQ(body.GetVelocity(), Vector3f(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(body.GetAngularVelocity(), Vector3f(0.5f, 0.0f, 0.0f));
    }
}
} // namespace

namespace
{
TEST_F(RigidbodyTest, AParentBodyIsWrittenBackBeforeItsChildAndAKinematicBodyFollowsItsTransform)
{
    GameObject& parent = Make("parent", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 10.0f, 0.0f));
    GameObject& child = Make("child", {"SphereCollider", "Rigidbody"}, Vector3f(3.0f, 10.0f, 0.0f));
    // Writing a parent's Transform carries its children along. If the child were written first,
    // the parent's write would then pull it down by that step's fall, so parents have to come
    // first.
    ASSERT_TRUE(child.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays));
    Get<Rigidbody>(child)->GetActor()->SetFlag(kKitBodyDisableGravity, true);
    // Ten steps drop the parent by 9.81 * 0.02 * 0.02 * (1 + 2 + ... + 10), about 0.216, to y =
    // 9.784, well below the 9.9 checked for.
    for (int i = 0; i < 10; ++i)
        m_Manager->Simulate(0.02f);
    // The parent fell; the child, without gravity, kept its own simulated pose.
    EXPECT_LT(parent.GetTransform()->GetPosition().y, 9.9f);
    EXPECT_NEAR(child.GetTransform()->GetPosition().y, 10.0f, 1e-4f);
    // The fixture destroys each GameObject it made on its own.
    ASSERT_TRUE(child.GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays));

    GameObject& mover = Make("mover", {"BoxCollider", "Rigidbody"}, Vector3f(20.0f, 0.0f, 0.0f));
    Get<Rigidbody>(mover)->SetIsKinematic(true);
    // Nothing but the Transform is moved, and SyncTransforms is not called: Simulate itself has to
    // pick up the change and take the kinematic body there within the one step.
    mover.GetTransform()->SetPosition(Vector3f(21.0f, 0.0f, 0.0f));
    m_Manager->Simulate(0.02f);
    EXPECT_NEAR(Get<Rigidbody>(mover)->GetActor()->GetGlobalPose().p.x, 21.0f, 1e-5f);
}

TEST_F(RigidbodyTest, ABodyIsFiledUnderItsDepthAgainWhenItsParentsChange)
{
    // Nested 70 deep: reported and filed with the depth-63 bodies.
    GameObject* above = &Make("level", {}, Vector3f());
    // The levels have no Rigidbody of their own, yet they count: the depth is that of the
    // Transform in its hierarchy, not the number of bodies above it.
    for (int i = 1; i < 70; ++i)
    {
        GameObject& level = Make("level", {}, Vector3f());
        ASSERT_TRUE(level.GetTransform()->SetParent(above->GetTransform(), 0));
        above = &level;
        // The chain's root takes its levels along when the fixture destroys it.
        m_GameObjects.pop_back();
    }
    LogCapture capture;
    GameObject& deep = Make("deep", {"SphereCollider"}, Vector3f(0.0f, 30.0f, 0.0f));
    ASSERT_TRUE(deep.GetTransform()->SetParent(above->GetTransform(), Transform::kWorldPositionStays));
    // The body is added once the GameObject is already in place, so it is filed at depth 70
    // straight away and cut to 63, with a single warning.
    deep.AddComponentByName("Rigidbody", nullptr);
    EXPECT_EQ(capture.CountContaining("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"), 1u);
    EXPECT_EQ(Get<Rigidbody>(deep)->GetOrderingLink().depth, 63);
    ASSERT_TRUE(deep.GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays));
    EXPECT_EQ(Get<Rigidbody>(deep)->GetOrderingLink().depth, 0);
    // The capture has been open since before the body was added, so a total of one means that
    // filing it again at depth 0 did not warn again.
    EXPECT_EQ(capture.CountContaining("Too deep hierarchy"), 1u);

    // A parent put under its former child: the new parent is written back first, so the falling
    // child's Transform ends at its own simulated pose.
    GameObject& first = Make("first", {"SphereCollider", "Rigidbody"}, Vector3f(10.0f, 10.0f, 0.0f));
    GameObject& second = Make("second", {"SphereCollider", "Rigidbody"}, Vector3f(13.0f, 10.0f, 0.0f));
    ASSERT_TRUE(second.GetTransform()->SetParent(first.GetTransform(), Transform::kWorldPositionStays));
    ASSERT_TRUE(second.GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays));
    // The pair changes places by way of the root, as a Transform cannot be put under its own
    // child. Both bodies must be filed anew: the former parent now at depth 1, the former child at
    // depth 0.
    ASSERT_TRUE(first.GetTransform()->SetParent(second.GetTransform(), Transform::kWorldPositionStays));
    EXPECT_EQ(Get<Rigidbody>(first)->GetOrderingLink().depth, 1);
    EXPECT_EQ(Get<Rigidbody>(second)->GetOrderingLink().depth, 0);
    Get<Rigidbody>(second)->GetActor()->SetFlag(kKitBodyDisableGravity, true);
    for (int i = 0; i < 10; ++i)
        m_Manager->Simulate(0.02f);
    EXPECT_LT(first.GetTransform()->GetPosition().y, 9.9f);
    EXPECT_NEAR(first.GetTransform()->GetPosition().y, Get<Rigidbody>(first)->GetActor()->GetGlobalPose().p.y, 1e-5f);
    EXPECT_NEAR(second.GetTransform()->GetPosition().y, 10.0f, 1e-4f);
    // Separates the pair again, because the fixture destroys both and the parent would otherwise
    // take its child along.
    ASSERT_TRUE(first.GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays));
    // A body out of the scene is in no list.
    deep.SetActive(false);
    // -1 marks a body that is in no list, as opposed to 0, which is the depth of a body without a
    // parent.
    EXPECT_EQ(Get<Rigidbody>(deep)->GetOrderingLink().depth, -1);
}
} // namespace

namespace
{
TEST_F(RigidbodyTest, TheBodysInertiaFollowsItsShapes)
{
    GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f());
    Rigidbody* body = Get<Rigidbody>(ball);
    // A unit-mass sphere of radius 0.5: 0.4 m r².
    EXPECT_NEAR(body->GetActor()->GetMassSpaceInertiaTensor().x, 0.1f, 1e-6f);
    // The body must work out its inertia again when a collider's shape changes, without being
    // asked: 0.4 * 1 * 1² = 0.4.
    Get<SphereCollider>(ball)->SetRadius(1.0f);
    EXPECT_NEAR(body->GetActor()->GetMassSpaceInertiaTensor().x, 0.4f, 1e-6f);
    // A new mass scales the tensor as well, 0.4 * 2 * 1² = 0.8. A mass set without it would leave
    // the body as easy to spin as before.
    body->SetMass(2.0f);
    EXPECT_NEAR(body->GetActor()->GetMassSpaceInertiaTensor().y, 0.8f, 1e-6f);
    EXPECT_EQ(body->GetActor()->GetMass(), 2.0f);
}
} // namespace

namespace
{
TEST_F(RigidbodyTest, FrozenAxesStayWhereTheyAre)
{
    GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    Rigidbody* body = Get<Rigidbody>(ball);
    // Gravity stays on, so the freeze has to hold against it; a free body would drop about 0.216
    // in these ten steps. X is not frozen and advances by 1 * 0.02 * 10 = 0.2.
    body->SetConstraints(kFreezePositionY);
    body->SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
    for (int i = 0; i < 10; ++i)
        m_Manager->Simulate(0.02f);
    EXPECT_NEAR(ball.GetTransform()->GetPosition().y, 5.0f, 1e-5f);
    EXPECT_NEAR(ball.GetTransform()->GetPosition().x, 0.2f, 1e-4f);
}
} // namespace

namespace
{
// How a move of an interpolating body's Transform between steps changes its drawing: a jump is
// drawn where it was put (the drawing skips once), a move an animation made in the physics step is
// drawn on the way there, and a kinematic body's move leaves a pending skip in place.
TEST_F(RigidbodyTest, AJumpSkipsTheNextDrawingButAnAnimatedMoveDoesNotAndAKinematicMoveKeepsAPendingSkip)
{
    enum Move
    {
        kJump,
        kAnimated,
        kKinematicAfterJump
    };
    for (const Move move : {kJump, kAnimated, kKinematicAfterJump})
    {
        SCOPED_TRACE(static_cast<int>(move));
        GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 10.0f, 0.0f));
        Rigidbody* body = Get<Rigidbody>(ball);
        body->SetInterpolation(1);
        m_Manager->Simulate(0.02f);
        m_Manager->Simulate(0.02f);
        // The pose before the last step, about y = 9.996, found by going back along the velocity.
        // It is read before the Transform is moved, so the jump has no part in it.
        const float previous = body->GetActor()->GetGlobalPose().p.y - body->GetVelocity().y * 0.02f;
        Transform* transform = ball.GetTransform();
        transform->SetPosition(Vector3f(0.0f, 20.0f, 0.0f));
        float expected = 20.0f;
        if (move == kAnimated)
        {
            const TransformHandle handle = transform->GetTransformAccess();
            TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
            // Stands in for an animation: the move to 20 is also flagged as kAnimatedWithPhysics
            // for the systems that follow this kind, and the hierarchy is queued for dispatch. The
            // drawing then blends from the previous pose, halfway at (9.996 + 20) / 2, or about
            // 14.998.
            FlagSubtreeChanged(*handle.hierarchy, static_cast<int32_t>(handle.index), dispatch->GetSystemsForKinds(kAnimatedWithPhysics));
            dispatch->QueueHierarchy(handle.hierarchy);
            expected = (previous + 20.0f) * 0.5f;
        }
        else if (move == kKinematicAfterJump)
        {
            // Delivers the jump while the body is still dynamic, which is what leaves a skip
            // pending. Without this call both moves would be reported together, after the body had
            // become kinematic.
            m_Manager->SyncTransforms();
            body->SetIsKinematic(true);
            transform->SetPosition(Vector3f(0.0f, 21.0f, 0.0f));
            expected = 21.0f;
        }
        // Half a step past the last one, so a drawing that blends differs clearly from one that
        // skips.
        m_Manager->PostUpdateAt(m_Manager->GetLastSimulationTime() + 0.01);
        EXPECT_NEAR(transform->GetPosition().y, expected, 1e-4f);
        DestroyGameObject(ball);
        m_GameObjects.pop_back();
    }
}
} // namespace

/// Answers "OnDidVelocityChange" and keeps every velocity its GameObject heard.
class VelocityListener : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(VelocityListener, Component)
public:
    VelocityListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // One bit for each message index. The shift of a 32-bit value is defined for indices below 32.
    uint32_t GetMessageInterestMask() const override { return 1u << g_OnDidVelocityChangeMessage.m_Index; }
    // The list is one static shared by all listeners and all tests in the process, so each test
    // has to start by clearing it.
    static std::vector<std::pair<std::string, Vector3f>>& Heard()
    {
        static std::vector<std::pair<std::string, Vector3f>> heard;
        return heard;
    }
};
QUELT_IMPLEMENT_OBJECT_CLASS(VelocityListener, 1740213703, false)

namespace
{
void HearVelocity(Object* receiver, int32_t, MessageData* data)
{
    // A failed ASSERT leaves just this function, so a payload of the wrong type is reported and
    // never read as a vector.
    ASSERT_EQ(data->m_Type, MessageParameterType(kVector3fParameterID));
    // The message carries a pointer to the velocity. The vector and the name are copied into the
    // list, so the entries stay valid after the message has been handled.
    VelocityListener::Heard().emplace_back(static_cast<Component*>(receiver)->GetGameObjectPtr()->GetName(),
        *data->GetValue<const Vector3f*>());
}

// Adds a message table in which VelocityListener hears velocity changes. Registration has to fall
// between Initialize and Build. The table is global, so TearDown clears it, but not before the
// base has torn down with the table still in place.
class RigidbodyWriteBackTest : public RigidbodyTest
{
protected:
    void SetUp() override
    {
        RigidbodyTest::SetUp();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        table.RegisterHandler(*VelocityListener::GetClassTypeRecord(), g_OnDidVelocityChangeMessage, &HearVelocity, nullptr);
        table.Build();
        VelocityListener::Heard().clear();
    }
    void TearDown() override
    {
        RigidbodyTest::TearDown();
        GetMessageHandlerTable().Clear();
    }
};

// Each step hands a listening body's GameObject the velocity the kit has after it; a body nobody
// listens to, or one that sleeps, sends nothing.
TEST_F(RigidbodyWriteBackTest, AWrittenBackBodyTellsItsListenersItsNewVelocity)
{
    GameObject& heard = Make("heard", {"SphereCollider", "Rigidbody", "VelocityListener"}, Vector3f(0.0f, 10.0f, 0.0f));
    Make("unheard", {"SphereCollider", "Rigidbody"}, Vector3f(5.0f, 10.0f, 0.0f));
    GameObject& sleeper = Make("sleeper", {"SphereCollider", "Rigidbody", "VelocityListener"}, Vector3f(10.0f, 10.0f, 0.0f));
    // This body has a listener but is put to sleep before the first step, and nothing touches it,
    // so its silence comes from sleeping and not from a lack of interest.
    Get<Rigidbody>(sleeper)->GetActor()->PutToSleep();
    for (int i = 0; i < 3; ++i)
        m_Manager->Simulate(0.02f);
    const auto& received = VelocityListener::Heard();
    // Three steps with one awake, listening body make three messages; anything from the other two
    // bodies would raise the count.
    ASSERT_EQ(received.size(), 3u);
    for (const auto& [name, velocity] : received)
        EXPECT_EQ(name, "heard");
    const Vector3f now = Get<Rigidbody>(heard)->GetVelocity();
    EXPECT_EQ(received.back().second.y, now.y);
    // After three steps the velocity is -9.81 * 0.06, about -0.589. The first message must hold
    // the smaller speed of about -0.196, which shows that each message carries its own step's
    // velocity.
    EXPECT_NEAR(now.y, -9.81f * 0.06f, 1e-3f);
    EXPECT_LT(received.front().second.y, 0.0f);
    EXPECT_GT(received.front().second.y, now.y);
}

// A kinematic target still pending at the write-back is where the Transform says: the body
// follows the Transform again instead of putting it back at the kit pose. Once the step has taken
// the target, the body is written back as any other, with the velocity of its move.
TEST_F(RigidbodyWriteBackTest, AKinematicBodyWithAPendingTargetFollowsItsTransform)
{
    GameObject& mover = Make("mover", {"BoxCollider", "Rigidbody", "VelocityListener"}, Vector3f(20.0f, 0.0f, 0.0f));
    Rigidbody* body = Get<Rigidbody>(mover);
    body->SetIsKinematic(true);
    // A body that moves keeps the steps running.
    Make("keeper", {"SphereCollider", "Rigidbody"}, Vector3f(100.0f, 0.0f, 0.0f));
    m_Manager->Simulate(0.02f);
    // Drops whatever the first step sent, so that the counts below concern the move alone.
    VelocityListener::Heard().clear();
    mover.GetTransform()->SetPosition(Vector3f(21.0f, 0.0f, 0.0f));
    // Turns the Transform's move into a kinematic target without running a step: the kit pose is
    // still at x = 20 while the Transform is at 21.
    m_Manager->SyncTransforms();
    KitTransform target;
    ASSERT_TRUE(body->GetActor()->GetKinematicTarget(target));
    // Called directly to catch the moment between the target being set and a step taking it.
    // Writing the kit pose here would throw the Transform back to 20.
    body->WriteBackPose();
    EXPECT_EQ(mover.GetTransform()->GetPosition().x, 21.0f);
    EXPECT_TRUE(VelocityListener::Heard().empty());
    m_Manager->Simulate(0.02f);
    EXPECT_NEAR(body->GetActor()->GetGlobalPose().p.x, 21.0f, 1e-5f);
    EXPECT_NEAR(mover.GetTransform()->GetPosition().x, 21.0f, 1e-5f);
    ASSERT_EQ(VelocityListener::Heard().size(), 1u);
    // The kit moved the body by 1 unit within one step of 0.02, so the velocity reported is 1 /
    // 0.02 = 50.
    EXPECT_NEAR(VelocityListener::Heard()[0].second.x, 1.0f / 0.02f, 1e-2f);
}
} // namespace

namespace
{
// Word 2 of the simulation filter record of the GameObject's collider.
uint32_t ShapeWord2(GameObject& gameObject)
{
    auto* collider = static_cast<Collider*>(FindComponentOfType(gameObject, *Collider::GetClassTypeRecord()));
    // Zero is also the answer when there is no collider or no shape, so a check that expects a set
    // bit proves at the same time that the shape exists.
    return collider != nullptr && collider->GetShape() != nullptr ? collider->GetShape()->GetSimulationFilterData().word2 : 0;
}

// A body that detects no collisions falls through the floor, its shapes marked to pair with
// nothing; a collider added to it then is marked too, and detection turned back on clears them.
TEST_F(RigidbodyTest, ABodyThatDetectsNoCollisionsFallsThroughTheFloor)
{
    MakeGameObject("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 1.0f, 20.0f));
    GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 1.0f, 0.0f));
    Rigidbody* body = Get<Rigidbody>(ball);
    body->SetDetectCollisions(false);
    EXPECT_FALSE(body->GetDetectCollisions());
    EXPECT_EQ(ShapeWord2(ball) & 16u, 16u);
    GameObject& part = Make("part", {}, Vector3f(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(part.GetTransform()->SetParent(ball.GetTransform(), Transform::kWorldPositionStays));
    // The part is now a child of the ball and goes with it, so it must leave the list of
    // GameObjects destroyed singly.
    m_GameObjects.pop_back();
    // The part has no Rigidbody, so its collider joins the ball's body and must take over that
    // body's switched-off detection as it is created.
    part.AddComponentByName("BoxCollider", nullptr);
    EXPECT_EQ(ShapeWord2(part) & 16u, 16u);
    // One second of free fall is about 5 units and ends near y = -4. A ball stopped by the floor,
    // whose top is at 0, would stay above it.
    for (int i = 0; i < 50; ++i)
        m_Manager->Simulate(0.02f);
    EXPECT_LT(ball.GetTransform()->GetPosition().y, -1.0f);

    body->SetDetectCollisions(true);
    EXPECT_EQ(ShapeWord2(ball) & 16u, 0u);
    EXPECT_EQ(ShapeWord2(part) & 16u, 0u);
}

// The mode reaches the kit body's continuous flag and the bits of every shape on it, at once and
// across a rebuild of the body.
TEST_F(RigidbodyTest, TheCollisionDetectionModeReachesTheBodyAndItsColliders)
{
    struct Row
    {
        int32_t mode;
        uint32_t bits;
        bool continuous;
    };
    // The rows run from the strongest mode down, so bits set by one row have to be cleared by the
    // next; setting bits without clearing them would fail at mode 1.
    const Row rows[] = {
        {2, 4u | 8u, true}, // against moving bodies too
        {1, 4u, true},      // against statics only
        {0, 0u, false},     // discrete
        {7, 0u, true},      // no shape bits for an unknown mode, but the body is continuous
    };
    GameObject& ball = Make("ball", {"SphereCollider", "Rigidbody"}, Vector3f());
    Rigidbody* body = Get<Rigidbody>(ball);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        body->SetCollisionDetectionMode(row.mode);
        EXPECT_EQ(body->GetCollisionDetectionMode(), row.mode);
        // 12 is 4 | 8. The mask leaves out bits 2 and 16, which do not depend on the mode.
        EXPECT_EQ(ShapeWord2(ball) & 12u, row.bits);
        EXPECT_EQ((body->GetActor()->GetFlags() & kKitBodyEnableCcd) != 0, row.continuous);
    }
    body->SetCollisionDetectionMode(2);
    body->SetDetectCollisions(false);
    ball.SetActive(false);
    ball.SetActive(true);
    ASSERT_NE(body->GetActor(), nullptr);
    // Here the whole word counts, 2 + 4 + 8 + 16 = 30: the mode and the switched-off detection
    // must both be applied again after reactivation, neither overwriting the other.
    EXPECT_EQ(ShapeWord2(ball), 2u | 4u | 8u | 16u);
    EXPECT_NE(body->GetActor()->GetFlags() & kKitBodyEnableCcd, 0u);
}
} // namespace
