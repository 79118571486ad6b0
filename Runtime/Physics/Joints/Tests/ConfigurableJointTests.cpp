// The configurable joint on the real kit scene: the clamp table, limits that lock, the drive
// modes, targets, version-1 data, rebuilding after a break, and a twist drive's frequency.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Joints/ConfigurableJoint.h"
#include "Runtime/Physics/Joints/JointValueRanges.h"
#include "Runtime/Physics/Joints/Tests/JointStoredFixtures.h"
#include "Runtime/Physics/Joints/Tests/JointTestScene.h"
#include "Runtime/Physics/Kit/KitD6Joint.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
class ConfigurableJointTest : public JointTestScene
{
protected:
    ConfigurableJoint& MakeJoint(const char* name = "body")
    {
        GameObject& gameObject = MakeBody(name, {"ConfigurableJoint"}, Vector3f());
        return *Get<ConfigurableJoint>(gameObject);
    }
    static KitD6Joint& D6(ConfigurableJoint& joint) { return *KitD6Joint::Cast(joint.GetKitJoint()); }
};

TEST_F(ConfigurableJointTest, ALinearLimitIsZeroOrAtLeastAMillimetreAndZeroLocksLimitedAxes)
{
    ConfigurableJoint& joint = MakeJoint();
    joint.SetLinearLimit({-5.0f, 0.0f, 0.0f});
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.001f);
    EXPECT_EQ(D6(joint).GetLinearLimit().value, 0.001f);
    EXPECT_EQ(D6(joint).GetLinearLimit().contactDistance, 0.2f);
    joint.SetLinearLimit({0.0f, 0.0f, 0.0f});
    joint.SetMotion(1, ConfigurableJoint::kLimited);
    EXPECT_EQ(joint.GetMotion(1), ConfigurableJoint::kLimited);
    EXPECT_EQ(D6(joint).GetMotion(kKitD6AxisY), kKitD6Locked);
    EXPECT_EQ(D6(joint).GetMotion(kKitD6AxisX), kKitD6Free);
}

struct SwingLimitCase
{
    float given;
    float stored;
};

TEST_F(ConfigurableJointTest, SwingLimitsAreZeroOrWithinThreeTo177Degrees)
{
    const SwingLimitCase cases[] = {{1.0f, 3.0f}, {200.0f, 177.0f}, {-10.0f, 3.0f}, {0.0f, 0.0f}};
    ConfigurableJoint& joint = MakeJoint();
    joint.SetMotion(4, ConfigurableJoint::kLimited);
    for (const SwingLimitCase& c : cases)
    {
        SCOPED_TRACE(c.given);
        joint.SetAngularYLimit({c.given, 0.0f, 0.0f});
        EXPECT_EQ(joint.GetAngularYLimit().limit, c.stored);
        const float expected = c.stored == 0.0f ? 1.5707964f : JointRadians(c.stored);
        EXPECT_FLOAT_EQ(D6(joint).GetSwingLimit().yAngle, expected);
        EXPECT_EQ(D6(joint).GetMotion(kKitD6AxisSwing1), c.stored == 0.0f ? kKitD6Locked : kKitD6Limited);
    }
}

TEST_F(ConfigurableJointTest, TwistLimitsKeepTheirOrderAndEqualLimitsLockTheTwist)
{
    ConfigurableJoint& joint = MakeJoint();
    joint.SetMotion(3, ConfigurableJoint::kLimited);
    joint.SetHighAngularXLimit({40.0f, 0.2f, 0.0f});
    joint.SetLowAngularXLimit({60.0f, 0.7f, 5.0f});
    EXPECT_EQ(joint.GetLowAngularXLimit().limit, 40.0f);
    EXPECT_EQ(joint.GetLowAngularXLimit().bounciness, 0.7f);
    EXPECT_EQ(joint.GetHighAngularXLimit().bounciness, 0.2f);
    EXPECT_EQ(D6(joint).GetMotion(kKitD6AxisTwist), kKitD6Locked);
    EXPECT_EQ(D6(joint).GetTwistLimit().restitution, 0.7f);
    EXPECT_EQ(D6(joint).GetTwistLimit().contactDistance, 1e-5f);
    joint.SetHighAngularXLimit({-200.0f, 0.0f, 0.0f});
    EXPECT_EQ(joint.GetHighAngularXLimit().limit, 40.0f);
}

TEST_F(ConfigurableJointTest, TheSlerpModeSetsOnlyTheSlerpDrive)
{
    ConfigurableJoint& joint = MakeJoint();
    joint.SetDrive(3, {5.0f, 1.0f, 100.0f});
    EXPECT_EQ(D6(joint).GetDrive(kKitD6DriveTwist).stiffness, 5.0f);
    joint.SetRotationDriveMode(1);
    joint.SetDrive(3, {7.0f, 1.0f, 100.0f});
    joint.SetDrive(5, {9.0f, 2.0f, 50.0f});
    EXPECT_EQ(D6(joint).GetDrive(kKitD6DriveSlerp).stiffness, 9.0f);
    EXPECT_EQ(D6(joint).GetDrive(kKitD6DriveTwist).stiffness, 5.0f);
    joint.SetRotationDriveMode(0);
    EXPECT_EQ(D6(joint).GetDrive(kKitD6DriveTwist).stiffness, 7.0f);
    // Back in the twist and swing mode the kit's slerp drive no longer overrules them.
    EXPECT_EQ(D6(joint).GetDrive(kKitD6DriveSlerp).stiffness, 0.0f);
    EXPECT_EQ(joint.GetDrive(5).positionSpring, 9.0f);
}

TEST_F(ConfigurableJointTest, TargetsAreClampedAndANonFiniteRotationIsTheIdentity)
{
    ConfigurableJoint& joint = MakeJoint();
    joint.SetTargetRotation(Quaternionf(NAN, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf::kIdentity);
    EXPECT_EQ(D6(joint).GetDrivePosition().q, Quaternionf::kIdentity);
    joint.SetTargetPosition(Vector3f(NAN, INFINITY, 1.0f));
    EXPECT_EQ(joint.GetTargetPosition(), Vector3f(3.4028233e38f, 3.4028233e38f, 1.0f));
    joint.SetTargetAngularVelocity(Vector3f(0.0f, 2.0f, 0.0f));
    Vector3f linear, angular;
    D6(joint).GetDriveVelocity(linear, angular);
    EXPECT_EQ(angular, Vector3f(0.0f, 2.0f, 0.0f));
}

// A finite target rotation whose squared length overflows (stored data may hold one) is kept as
// it is and reaches the kit as the turn it stands for; the driven body stays finite.
TEST_F(ConfigurableJointTest, AHugeFiniteTargetRotationDrivesToTheTurnItStandsFor)
{
    ConfigurableJoint& joint = MakeJoint();
    for (int axis = 0; axis < 3; ++axis)
        joint.SetMotion(axis, ConfigurableJoint::kLocked);
    joint.SetDrive(3, {10.0f, 1.0f, 3.4028235e38f});
    joint.SetDrive(4, {10.0f, 1.0f, 3.4028235e38f});
    joint.SetTargetRotation(Quaternionf(1e30f, 0.0f, 0.0f, 1e30f));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf(1e30f, 0.0f, 0.0f, 1e30f));
    const Quaternionf q = D6(joint).GetDrivePosition().q;
    EXPECT_NEAR(q.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(q.w, 0.70710677f, 1e-6f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    Step(30);
    const KitTransform pose = Get<Rigidbody>(*joint.GetGameObjectPtr())->GetActor()->GetGlobalPose();
    for (const float value : {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w})
        EXPECT_TRUE(std::isfinite(value));
}

TEST_F(ConfigurableJointTest, VersionOneTwistLimitsKeepTheirBouncinessAndShareTheStrongerSpring)
{
    VersionOneConfigurableJoint old;
    StoredObject stored = StoreObject(old);
    ConfigurableJoint& joint = MakeJoint();
    ReadTypeChecked(stored.tree, stored.bytes, joint, 0, GetFieldRenameRegistry(), "ConfigurableJoint");
    EXPECT_EQ(joint.GetLowAngularXLimit().bounciness, 0.2f);
    EXPECT_EQ(joint.GetHighAngularXLimit().bounciness, 0.5f);
    EXPECT_EQ(joint.GetLowAngularXLimit().contactDistance, 0.0f);
    EXPECT_EQ(joint.GetAngularXLimitSpring().spring, 10.0f);
    EXPECT_EQ(joint.GetAngularXLimitSpring().damper, 1.0f);
    EXPECT_EQ(joint.GetLinearLimit().limit, 2.0f);
    EXPECT_EQ(joint.GetLinearLimitSpring().spring, 3.0f);
}

// A broken kit joint keeps what was set after the break and is rebuilt with it by the next
// Create. The kit scene steps alone here, so that the manager does not destroy the broken joint.
TEST_F(ConfigurableJointTest, ABrokenJointKeepsItsValuesAndIsRebuiltByTheNextCreate)
{
    ConfigurableJoint& joint = MakeJoint();
    for (int axis = 0; axis < 3; ++axis)
        joint.SetMotion(axis, ConfigurableJoint::kLocked);
    joint.SetBreakForce(1.0f);
    KitScene* scene = GetPhysicsScene();
    ASSERT_TRUE(scene->Simulate(0.02f));
    scene->FetchResults(true);
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    EXPECT_FALSE(joint.HasLiveKitJoint());
    // A broken kit joint only stores: its collision flag stays.
    joint.SetEnableCollision(true);
    EXPECT_TRUE(joint.GetEnableCollision());
    EXPECT_EQ(joint.GetKitJoint()->GetConstraintFlags() & kKitConstraintCollisionEnabled, 0);
    joint.SetLinearLimit({2.0f, 0.0f, 0.0f});
    joint.SetMotion(0, ConfigurableJoint::kLimited);
    EXPECT_EQ(D6(joint).GetMotion(kKitD6AxisX), kKitD6Locked);
    joint.SetBreakForce(INFINITY);
    joint.Create();
    ASSERT_TRUE(joint.HasLiveKitJoint());
    EXPECT_EQ(D6(joint).GetLinearLimit().value, 2.0f);
    EXPECT_EQ(D6(joint).GetMotion(kKitD6AxisX), kKitD6Limited);
}

// Swapped bodies: the own body is the kit joint's second actor and its frame is the second pose,
// also after the live joint is finalised again and after the anchor moves.
TEST_F(ConfigurableJointTest, SwappedBodiesKeepEachFrameWithItsBody)
{
    GameObject& other = MakeBody("other", {}, Vector3f(2.0f, 0.0f, 0.0f));
    ConfigurableJoint& joint = MakeJoint();
    joint.SetAnchor(Vector3f(0.5f, 0.0f, 0.0f));
    joint.SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
    joint.SetSwapBodies(true);
    KitActor* actors[2];
    joint.GetKitJoint()->GetActors(actors[0], actors[1]);
    EXPECT_EQ(actors[1], Get<Rigidbody>(*joint.GetGameObjectPtr())->GetActor());
    EXPECT_EQ(actors[0], Get<Rigidbody>(other)->GetActor());
    for (int again = 0; again < 2; ++again)
    {
        EXPECT_EQ(joint.GetKitJoint()->GetLocalPose(1).p, Vector3f(0.5f, 0.0f, 0.0f)) << again;
        EXPECT_EQ(joint.GetKitJoint()->GetLocalPose(0).p, Vector3f(-1.5f, 0.0f, 0.0f)) << again;
        joint.SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
    }
    joint.SetAnchor(Vector3f(0.25f, 0.0f, 0.0f));
    EXPECT_EQ(joint.GetKitJoint()->GetLocalPose(1).p, Vector3f(0.25f, 0.0f, 0.0f));
}

// X, Y and Z locked and a twist spring of k: a ball of inertia I turns back and forth at sqrt(k / I).
TEST_F(ConfigurableJointTest, ATwistDriveOscillatesAtTheSpringsFrequency)
{
    GameObject& ball = MakeGameObject("ball", {"Rigidbody", "SphereCollider"}, Vector3f());
    Get<Rigidbody>(ball)->SetAngularDrag(0.0f);
    Get<Rigidbody>(ball)->SetUseGravity(false);
    ball.AddComponentByName("ConfigurableJoint", nullptr);
    ConfigurableJoint& joint = *Get<ConfigurableJoint>(ball);
    for (int axis = 0; axis < 3; ++axis)
        joint.SetMotion(axis, ConfigurableJoint::kLocked);
    const float k = 1.0f;
    joint.SetDrive(3, {k, 0.0f, 3.4028235e38f});
    Get<Rigidbody>(ball)->SetAngularVelocity(Vector3f(0.5f, 0.0f, 0.0f));
    const float inertia = 0.4f * 1.0f * 0.5f * 0.5f;
    const float dt = 0.01f;
    std::vector<double> crossings;
    const auto twist = [&ball]() {
        const Quaternionf q = ball.GetTransform()->GetRotation();
        return 2.0f * std::atan2(q.x, q.w);
    };
    float previous = twist();
    for (int i = 1; i <= 1500 && crossings.size() < 7; ++i)
    {
        Step(1, dt);
        const float angle = twist();
        if (i > 1 && (previous > 0.0f) != (angle > 0.0f))
            crossings.push_back((i - 1 + previous / (previous - angle)) * dt);
        previous = angle;
    }
    ASSERT_EQ(crossings.size(), 7u);
    const double period = (crossings[6] - crossings[0]) / 3.0;
    const double expected = 2.0 * kJointPi / std::sqrt(k / inertia);
    EXPECT_NEAR(period, expected, 0.02 * expected);
}

// A drive far too stiff or too damped for the step (as stored data may ask) holds the body
// hanging from it instead of flinging it away: its pose stays finite and near the anchor.
TEST_F(ConfigurableJointTest, ADriveTooStiffForTheStepHoldsTheBody)
{
    struct Case
    {
        int32_t drive;
        float spring;
        float damper;
    };
    const Case cases[] = {
        {1, 3.4028233e38f, 3.4028233e38f},
        {1, 1e6f, 0.0f},
        {3, 3.4028233e38f, 3.4028233e38f},
        {3, 1e6f, 0.0f},
        {4, 1e6f, 1e6f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "drive " << test.drive << ", spring " << test.spring << ", damper " << test.damper);
        ConfigurableJoint& joint = MakeJoint();
        // A turning drive swings the body about the anchor; a linear one pulls it along y.
        for (int axis = 0; axis < 3; ++axis)
            joint.SetMotion(axis, test.drive >= 3 || axis != 1 ? ConfigurableJoint::kLocked : ConfigurableJoint::kFree);
        joint.SetAnchor(Vector3f(0.3f, 1.0f, 0.2f));
        joint.SetDrive(test.drive, {test.spring, test.damper, 3.4028235e38f});
        Step(100);
        const KitTransform pose = Get<Rigidbody>(*joint.GetGameObjectPtr())->GetActor()->GetGlobalPose();
        for (const float value : {pose.q.x, pose.q.y, pose.q.z, pose.q.w})
            EXPECT_TRUE(std::isfinite(value));
        EXPECT_LT(Magnitude(pose.p), 3.0f) << pose.p.x << " " << pose.p.y << " " << pose.p.z;
        DestroyGameObject(*joint.GetGameObjectPtr());
        m_GameObjects.pop_back();
    }
}

// Drives chasing the largest targets (what NaN targets store as) with the largest forces: the
// driven body speeds up, but stays within what the step simulates, and the other joints holding
// it, across to a body hinged to the world, keep every pose finite.
TEST_F(ConfigurableJointTest, DrivesChasingTheLargestTargetsKeepTheJointsAroundThemFinite)
{
    struct Case
    {
        const char* name;
        int32_t drive;
        JointDrive values;
        int32_t rotationMode;
    };
    const Case cases[] = {
        {"linear velocity", 1, {0.0f, 3.4028233e38f, 3.4028233e38f}, 0},
        {"linear position", 1, {3.4028233e38f, 0.0f, 3.4028233e38f}, 0},
        {"slerp velocity", 5, {2e34f, 2e34f, 2e34f}, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        GameObject& other = MakeBody("other", {}, Vector3f(1.5f, 2.0f, 0.0f));
        GameObject& self = MakeBody("self", {"ConfigurableJoint"}, Vector3f(0.0f, 2.0f, 0.0f));
        ConfigurableJoint& joint = *Get<ConfigurableJoint>(self);
        joint.SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
        joint.SetRotationDriveMode(test.rotationMode);
        joint.SetDrive(test.drive, test.values);
        joint.SetTargetPosition(Vector3f(NAN, NAN, NAN));
        joint.SetTargetVelocity(Vector3f(NAN, NAN, NAN));
        joint.SetTargetAngularVelocity(Vector3f(NAN, NAN, NAN));
        for (int i = 0; i < 2; ++i)
            self.AddComponentByName("HingeJoint", nullptr);
        auto* across = static_cast<Joint*>(self.AddComponentByName("HingeJoint", nullptr));
        across->SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
        other.AddComponentByName("FixedJoint", nullptr);
        Get<Joint>(other)->SetConnectedBody(Get<Rigidbody>(self)->GetInstanceID());
        Step(30);
        for (GameObject* body : {&self, &other})
        {
            const KitTransform pose = Get<Rigidbody>(*body)->GetActor()->GetGlobalPose();
            for (const float value : {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w})
                EXPECT_TRUE(std::isfinite(value)) << body->GetName();
        }
        DestroyGameObject(self);
        DestroyGameObject(other);
        m_GameObjects.clear();
    }
}
} // namespace
