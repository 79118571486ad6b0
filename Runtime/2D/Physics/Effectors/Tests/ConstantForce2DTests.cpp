// Constant 2D force: the fixed-step list it joins, the three pushes it adds each step, and values
// that are not finite from a script or a file.
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/2D/Physics/Effectors/AreaEffector2D.h"
#include "Runtime/2D/Physics/Effectors/ConstantForce2D.h"
#include "Runtime/2D/Physics/Effectors/Tests/EffectorTest.h"
#include "Runtime/2D/Physics/Effectors/Tests/StoredEffector2D.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"

namespace
{
// Checks a constant force component against a live solver body and against values that are not
// finite. The pushing tests run the fixed-step behaviour list by hand and read the body's force
// and torque sums straight afterwards, with no solver step in between. The loading tests fill a
// stored struct, pass it through the type-checked reader and the consistency check, and read the
// repaired result through the getters.
class ConstantForce2DTest : public EffectorTest
{
protected:
    ConstantForce2D* Pusher(Rigidbody2D& body) { return scope->Add<ConstantForce2D>(*body.GetGameObjectPtr()); }

    /// A new object of `Class` read from the stored form, with its consistency check run.
    template<class Class, class Stored>
    Class* LoadStored(Stored& stored)
    {
        // The cast relies on the object being made from the type record of Class itself.
        auto* object = static_cast<Class*>(scope->MakeObject(Class::GetClassTypeRecord()));
        StoredObject bytes = StoreObject(stored);
        const StoredReadResult result =
            ReadTypeChecked(bytes.tree, bytes.bytes, *object, 0, GetFieldRenameRegistry(), Stored::GetTypeString());
        EXPECT_FALSE(result.outOfRange);
        // Has to follow the read, because it works on the values the read has just put into the
        // object.
        object->CheckConsistency();
        return object;
    }
};

constexpr float kForce2DNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST_F(ConstantForce2DTest, EachFixedStepAddsTheForceTheTurnedRelativeForceAndTheTorqueInRadians)
{
    // Turned by 90 degrees so that the body's own axes differ from the world's: a relative (1, 0)
    // becomes (cos 90, sin 90) = (0, 1).
    Rigidbody2D* body = Probe("Body", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f), 90.0f);
    ConstantForce2D* pusher = Pusher(*body);
    ASSERT_TRUE(pusher->IsInFixedUpdateList());
    pusher->SetRelativeForce(Vector2f(1.0f, 0.0f));
    pusher->SetTorque(180.0f);
    pusher->SetForce(Vector2f(0.0f, 0.0f));

    solver2d::b2Body& solverBody = *body->GetBody();
    for (int32_t step = 1; step <= 2; ++step)
    {
        SCOPED_TRACE(step);
        // The component adds to these sums and no solver step runs here to clear them. Without the
        // reset the second pass would read a y force of 2 instead of 1.
        solverBody.m_Force = {0.0f, 0.0f};
        solverBody.m_Torque = 0.0f;
        GetFixedUpdateBehaviourManager()->Update();
        EXPECT_NEAR(solverBody.m_Force.x, 0.0f, 1e-6f);
        EXPECT_NEAR(solverBody.m_Force.y, 1.0f, 1e-6f) << "(1, 0) in a frame turned by 90 degrees";
        // The exact comparison pins the conversion to one float multiplication by this factor; the
        // next one shows that the result is pi.
        EXPECT_EQ(solverBody.m_Torque, 180.0f * 0.017453292f);
        EXPECT_FLOAT_EQ(solverBody.m_Torque, 3.14159265f);
    }

    // The plain force is in world axes, so it arrives as given. Had it been turned with the body,
    // (2, -1) would come out as (1, 2).
    pusher->SetForce(Vector2f(2.0f, -1.0f));
    pusher->SetRelativeForce(Vector2f(0.0f, 0.0f));
    solverBody.m_Force = {0.0f, 0.0f};
    GetFixedUpdateBehaviourManager()->Update();
    EXPECT_EQ(solverBody.m_Force.x, 2.0f);
    EXPECT_EQ(solverBody.m_Force.y, -1.0f);

    // Disabling takes the component off the list, so the next update adds nothing although the
    // force is still set to (2, -1).
    pusher->SetEnabled(false);
    EXPECT_FALSE(pusher->IsInFixedUpdateList());
    solverBody.m_Force = {0.0f, 0.0f};
    GetFixedUpdateBehaviourManager()->Update();
    EXPECT_EQ(solverBody.m_Force.x, 0.0f);
}

TEST_F(ConstantForce2DTest, KinematicBodiesAndGameObjectsWithoutABodyAreLeftAlone)
{
    Rigidbody2D* body = Probe("Body", Vector3f(0.0f, 0.0f, 0.0f));
    body->SetBodyType(Rigidbody2D::kKinematic, false);
    Pusher(*body)->SetForce(Vector2f(1.0f, 1.0f));
    GameObject* bare = scope->MakeNode("Bare");
    // Nothing is asserted for this one: the update only has to get through a component that has no
    // body to push.
    scope->Add<ConstantForce2D>(*bare)->SetForce(Vector2f(1.0f, 1.0f));
    GetFixedUpdateBehaviourManager()->Update();
    EXPECT_EQ(body->GetBody()->m_Force.x, 0.0f);
}

TEST_F(ConstantForce2DTest, SettersKeepTheOldValueForAnArgumentThatIsNotFinite)
{
    auto* pusher = static_cast<ConstantForce2D*>(scope->MakeObject(ConstantForce2D::GetClassTypeRecord()));
    pusher->SetForce(Vector2f(1.0f, 2.0f));
    pusher->SetRelativeForce(Vector2f(3.0f, 4.0f));
    pusher->SetTorque(5.0f);
    // One bad component rejects the whole vector: (NaN, 0) leaves (1, 2) in place, not (1, 0).
    pusher->SetForce(Vector2f(kForce2DNaN, 0.0f));
    pusher->SetRelativeForce(Vector2f(0.0f, std::numeric_limits<float>::infinity()));
    pusher->SetTorque(kForce2DNaN);
    EXPECT_EQ(pusher->GetForce(), Vector2f(1.0f, 2.0f));
    EXPECT_EQ(pusher->GetRelativeForce(), Vector2f(3.0f, 4.0f));
    EXPECT_EQ(pusher->GetTorque(), 5.0f);
}

TEST_F(ConstantForce2DTest, AStoredVectorOrTorqueThatIsNotFiniteLoadsAsZero)
{
    StoredConstantForce2D stored;
    // A load has no earlier value to keep, so the whole vector falls to zero: (11, NaN) gives (0,
    // 0), not (11, 0). The relative force is judged separately and survives.
    stored.force = Vector2f(11.0f, kForce2DNaN);
    stored.relativeForce = Vector2f(13.0f, 14.0f);
    stored.torque = -std::numeric_limits<float>::infinity();
    auto* loaded = LoadStored<ConstantForce2D>(stored);
    EXPECT_EQ(loaded->GetForce(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(loaded->GetRelativeForce(), Vector2f(13.0f, 14.0f));
    EXPECT_EQ(loaded->GetTorque(), 0.0f);
}

TEST_F(ConstantForce2DTest, AnAreaEffectorStoredUnderTheOldAngleNameOrWithValuesThatAreNotFiniteLoadsRepaired)
{
    StoredAreaEffector2D stored;
    stored.oldAngleName = true;
    stored.forceAngle = 21.0f;
    // Each field has its own repair: the magnitude goes to 10, the drag to 0, the variation of 5e6
    // is cut to 1e6 and the target 3 becomes 0.
    stored.forceMagnitude = kForce2DNaN;
    stored.drag = std::numeric_limits<float>::infinity();
    stored.forceVariation = 5e6f;
    stored.forceTarget = 3;
    stored.colliderMask.bits = 0x00F0u;
    stored.useColliderMask = false;
    auto* loaded = LoadStored<AreaEffector2D>(stored);
    EXPECT_EQ(loaded->GetForceAngle(), 21.0f) << "read under its old name";
    EXPECT_EQ(loaded->GetForceMagnitude(), 10.0f) << "not finite: the default";
    EXPECT_EQ(loaded->GetDrag(), 0.0f);
    EXPECT_EQ(loaded->GetForceVariation(), 1000000.0f);
    EXPECT_EQ(loaded->GetForceTarget(), 0);
    EXPECT_EQ(loaded->GetColliderMask(), 0x00F0);
    EXPECT_FALSE(loaded->GetUseColliderMask());
}
