// The character joint on the real kit scene: its limit rules as the six-axis kit joint takes
// them, the setters' order at creation, projection, and version-1 data.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics/Joints/CharacterJoint.h"
#include "Runtime/Physics/Joints/JointRecords.h"
#include "Runtime/Physics/Joints/JointValueRanges.h"
#include "Runtime/Physics/Joints/Tests/JointStoredFixtures.h"
#include "Runtime/Physics/Joints/Tests/JointTestScene.h"
#include "Runtime/Physics/Kit/KitD6Joint.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Builds on the shared joint scene. Its helpers give each test a body at the origin whose
// character joint already has a kit joint.
class CharacterJointTest : public JointTestScene
{
protected:
    CharacterJoint& MakeJoint()
    {
        GameObject& gameObject = MakeBody("limb", {"CharacterJoint"}, Vector3f());
        return *Get<CharacterJoint>(gameObject);
    }
    // The cast is unchecked: the joint must have a kit joint of the six-axis kind. The first test
    // asserts that kind.
    static KitD6Joint& D6(CharacterJoint& joint) { return *static_cast<KitD6Joint*>(joint.GetKitJoint()); }
};

TEST_F(CharacterJointTest, ANewJointLocksItsLinearAxesAndLimitsEveryTurn)
{
    CharacterJoint& joint = MakeJoint();
    ASSERT_EQ(joint.GetKitJoint()->GetJointType(), kKitJointD6);
    KitD6Joint& d6 = D6(joint);
    // Axes 0 to 2 are the linear ones and must be locked; 3 to 5 are the twist and the two swings,
    // which must be limited.
    for (uint32_t axis = 0; axis < 6; ++axis)
        EXPECT_EQ(d6.GetMotion(static_cast<KitD6Axis>(axis)), axis < 3 ? kKitD6Locked : kKitD6Limited) << axis;
    EXPECT_FLOAT_EQ(d6.GetTwistLimit().lower, JointRadians(-20.0f));
    EXPECT_FLOAT_EQ(d6.GetTwistLimit().upper, JointRadians(70.0f));
    EXPECT_FLOAT_EQ(d6.GetSwingLimit().yAngle, JointRadians(40.0f));
    EXPECT_FLOAT_EQ(d6.GetSwingLimit().zAngle, JointRadians(40.0f));
    // Without bounciness and contact distances every limit keeps 0.2.
    EXPECT_EQ(d6.GetTwistLimit().contactDistance, 0.2f);
    EXPECT_EQ(d6.GetSwingLimit().contactDistance, 0.2f);
}

TEST_F(CharacterJointTest, ALowTwistAboveTheHighOneTakesItsValueAndLocksTheTwist)
{
    // A new joint's high twist limit is 70 degrees, so a low limit of 100 is stored as 70. The two
    // ends then meet, leaving no range to turn in, and the kit axis is locked instead of limited.
    CharacterJoint& joint = MakeJoint();
    joint.SetLowTwistLimit({100.0f, 0.0f, 0.0f});
    EXPECT_EQ(joint.GetLowTwistLimit().limit, 70.0f);
    EXPECT_EQ(D6(joint).GetMotion(kKitD6AxisTwist), kKitD6Locked);
}

// One swing limit as given and as stored, both in degrees, with the angle in radians and the
// motion the kit should then show.
struct SwingCase
{
    float given;
    float stored;
    float yAngle;
    KitD6Motion motion;
};

TEST_F(CharacterJointTest, SwingLimitsAreZeroOrWithinThreeTo177Degrees)
{
    // Only an exact zero stays zero: -10 is raised to 3 like any other value that is too small.
    // For zero the swing axis is locked, and the kit's angle reads a quarter turn, 1.5707964
    // radians, instead of 0.
    const SwingCase cases[] = {
        {1.5f, 3.0f, JointRadians(3.0f), kKitD6Limited},
        {-10.0f, 3.0f, JointRadians(3.0f), kKitD6Limited},
        {200.0f, 177.0f, JointRadians(177.0f), kKitD6Limited},
        {0.0f, 0.0f, 1.5707964f, kKitD6Locked},
    };
    CharacterJoint& joint = MakeJoint();
    // The same joint takes every case in turn, so the last one also shows a limited axis becoming
    // locked on a live kit joint.
    for (const SwingCase& c : cases)
    {
        SCOPED_TRACE(c.given);
        joint.SetSwing1Limit({c.given, 0.0f, 0.0f});
        EXPECT_EQ(joint.GetSwing1Limit().limit, c.stored);
        EXPECT_FLOAT_EQ(D6(joint).GetSwingLimit().yAngle, c.yAngle);
        EXPECT_EQ(D6(joint).GetMotion(kKitD6AxisSwing1), c.motion);
    }
}

TEST_F(CharacterJointTest, BouncinessIsAtMostOneAndMakesTheContactDistanceTiny)
{
    CharacterJoint& joint = MakeJoint();
    // The bounciness of 2 is stored as 1, and the contact distance of 5 gives way to the tiny one
    // because the limit bounces.
    joint.SetHighTwistLimit({60.0f, 2.0f, 5.0f});
    EXPECT_EQ(joint.GetHighTwistLimit().bounciness, 1.0f);
    EXPECT_EQ(D6(joint).GetTwistLimit().restitution, 1.0f);
    EXPECT_EQ(D6(joint).GetTwistLimit().contactDistance, 1e-5f);
    // A bounciness of 0.5 on the second swing alone is enough to shrink the contact distance of
    // the swing limit, which both swings share in the kit.
    joint.SetSwing2Limit({30.0f, 0.5f, 0.0f});
    EXPECT_EQ(D6(joint).GetSwingLimit().contactDistance, 1e-5f);
}

// At creation the high-limit setter runs after the low one and the twist spring last.
TEST_F(CharacterJointTest, CreationPushesTheHighBouncinessAndTheLowContactDistance)
{
    GameObject& gameObject = MakeBody("limb", {}, Vector3f());
    // Made inactive first, so that the limits are set before the kit joint exists and reach it
    // together at creation rather than one setter at a time.
    gameObject.SetActive(false);
    gameObject.AddComponentByName("CharacterJoint", nullptr);
    CharacterJoint& joint = *Get<CharacterJoint>(gameObject);
    joint.SetLowTwistLimit({-30.0f, 0.0f, 30.0f});
    joint.SetHighTwistLimit({30.0f, 0.0f, 0.0f});
    gameObject.SetActive(true);
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    // The low limit's 30 degrees is about 0.524 radians, which beats the floor of 0.2. Had the
    // high limit's 0 been used, the result would be 0.2.
    EXPECT_FLOAT_EQ(D6(joint).GetTwistLimit().contactDistance, std::fmax(0.2f, JointRadians(30.0f)));
}

TEST_F(CharacterJointTest, TheProjectionAngleIsClampedTo180Degrees)
{
    CharacterJoint& joint = MakeJoint();
    // 270 is stored as 180 degrees, and the kit takes it in radians: 180 / 360 * 2 * pi is pi.
    joint.SetProjectionAngle(270.0f);
    EXPECT_EQ(joint.GetProjectionAngle(), 180.0f);
    EXPECT_FLOAT_EQ(D6(joint).GetProjectionAngularTolerance(), 3.1415927f);
    joint.SetProjectionDistance(-1.0f);
    EXPECT_EQ(D6(joint).GetProjectionLinearTolerance(), 0.0f);
}

TEST_F(CharacterJointTest, AZeroAxisFramesTheTwistAboutX)
{
    CharacterJoint& joint = MakeJoint();
    // The zero axis is kept as stored, as the last check shows; only the frame built from it falls
    // back to X, with Y as its normal.
    joint.SetAxis(Vector3f());
    Vector3f anchor, axis, normal;
    joint.GetWorldFrame(anchor, axis, normal);
    EXPECT_EQ(axis, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(normal, Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(joint.GetAxis(), Vector3f());
}

TEST_F(CharacterJointTest, VersionOneLimitsGiveTheirSpringsToTheSharedOnes)
{
    VersionOneCharacterJoint old;
    StoredObject stored = StoreObject(old);
    CharacterJoint& joint = MakeJoint();
    // The stored data is read over a joint that already has its defaults. The expected twist
    // limits of -30 and 60 differ from the default -20 and 70, so they must come from the data.
    ReadTypeChecked(stored.tree, stored.bytes, joint, 0, GetFieldRenameRegistry(), "CharacterJoint");
    EXPECT_EQ(joint.GetTwistLimitSpring().spring, 10.0f);
    EXPECT_EQ(joint.GetTwistLimitSpring().damper, 1.0f);
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -30.0f);
    EXPECT_EQ(joint.GetLowTwistLimit().bounciness, 0.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 60.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().bounciness, 0.5f);
    EXPECT_EQ(joint.GetHighTwistLimit().contactDistance, 0.0f);
    EXPECT_EQ(joint.GetSwingLimitSpring().spring, 4.0f);
    EXPECT_EQ(joint.GetSwingLimitSpring().damper, 3.0f);
}

// A limb hanging from the world by a character joint swings within its swing limit.
TEST_F(CharacterJointTest, AHangingLimbStaysWithinItsSwingLimit)
{
    GameObject& limb = MakeBody("limb", {}, Vector3f(0.3f, -1.0f, 0.0f));
    limb.AddComponentByName("CharacterJoint", nullptr);
    CharacterJoint& joint = *Get<CharacterJoint>(limb);
    // Twist about the limb's length (y), the swing axis across it.
    joint.SetAxis(Vector3f(0.0f, 1.0f, 0.0f));
    joint.SetSwingAxis(Vector3f(0.0f, 0.0f, 1.0f));
    // The anchor is the body's offset from the origin, negated, so the limb hangs from the world's
    // origin.
    joint.SetAnchor(Vector3f(-0.3f, 1.0f, 0.0f));
    joint.SetConnectedBody(0);
    Step(200);
    const Vector3f p = PositionOf(limb);
    // The limb starts at (0.3, -1, 0), and 0.09 + 1 gives a distance of sqrt(1.09), about 1.044,
    // from the anchor. It must keep that distance to within 0.02 after swinging.
    EXPECT_NEAR(Magnitude(p), std::sqrt(1.09f), 2e-2f);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}
} // namespace
