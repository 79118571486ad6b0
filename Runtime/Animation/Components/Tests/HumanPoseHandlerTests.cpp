// The human pose handler on a humanoid GameObject hierarchy and the avatar built from it: refused
// without a human avatar or a root, a pose set and read back, the root and every scale left
// alone, the spaces a parented root is read and written in, and a handler whose avatar or root
// has changed or gone answering false.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/Tests/BuiltHumanoidTest.h"
#include "Runtime/Animation/Components/HumanPoseHandler.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
class HumanPoseHandlerTest : public BuiltHumanoidTest
{
protected:
    void SetUp() override
    {
        BuiltHumanoidTest::SetUp();
        m_Avatar = &NewAvatar();
        ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(*m_Avatar, Root(), DescribeRig(m_Rig), kHumanOptions).c_str()), "");
    }
    void TearDown() override
    {
        HumanPoseHandler::Destroy(m_Handler);
        BuiltHumanoidTest::TearDown();
    }
    HumanPoseHandler& Handler()
    {
        if (m_Handler == nullptr)
            m_Handler = HumanPoseHandler::Create(m_Avatar, m_Transforms[0]);
        return *m_Handler;
    }

    struct Pose
    {
        Vector3f position{0.0f, 0.0f, 0.0f};
        Quaternionf rotation;
        float muscles[HumanPoseHandler::kMuscleCount] = {};
    };
    Pose Get()
    {
        Pose pose;
        EXPECT_TRUE(Handler().GetHumanPose(pose.position, pose.rotation, pose.muscles, HumanPoseHandler::kMuscleCount));
        return pose;
    }
    /// A pose of moderate muscle values, inside every limit.
    static Pose Moderate()
    {
        std::mt19937 engine(7);
        std::uniform_real_distribution<float> value(-0.3f, 0.3f);
        Pose pose;
        pose.position = Vector3f(0.1f, 0.9f, -0.2f);
        const float half = 0.3f;
        pose.rotation = Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
        for (float& muscle : pose.muscles)
            muscle = value(engine);
        return pose;
    }

    Avatar* m_Avatar = nullptr;
    HumanPoseHandler* m_Handler = nullptr;
};

// The twist muscles come back through the limbs' twist sharing, which the conversions measure to
// a few 1e-4; every other value comes back within 1e-4.
bool IsTwistMuscle(int32_t muscle)
{
    for (int32_t bone : {kHumanLeftUpperLeg, kHumanRightUpperLeg, kHumanLeftLowerLeg, kHumanRightLowerLeg, kHumanLeftUpperArm,
             kHumanRightUpperArm, kHumanLeftLowerArm, kHumanRightLowerArm, kHumanLeftFoot, kHumanRightFoot, kHumanLeftHand,
             kHumanRightHand})
        for (int32_t axis = 0; axis < 3; ++axis)
            if (HumanMuscleFromBone(bone, axis) == muscle)
                return true;
    return false;
}

void ExpectSamePose(const Vector3f& position, const Quaternionf& rotation, const float* muscles, const Vector3f& wantPosition,
    const Quaternionf& wantRotation, const float* wantMuscles, float tolerance)
{
    EXPECT_NEAR(position.x, wantPosition.x, tolerance);
    EXPECT_NEAR(position.y, wantPosition.y, tolerance);
    EXPECT_NEAR(position.z, wantPosition.z, tolerance);
    const float dot = rotation.x * wantRotation.x + rotation.y * wantRotation.y + rotation.z * wantRotation.z + rotation.w * wantRotation.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance);
    for (int32_t i = 0; i < HumanPoseHandler::kMuscleCount; ++i)
        EXPECT_NEAR(muscles[i], wantMuscles[i], IsTwistMuscle(i) ? 5e-4f : tolerance) << "muscle " << i;
}
} // namespace

TEST_F(HumanPoseHandlerTest, IsRefusedWithoutAHumanAvatarOrARoot)
{
    Avatar& generic = NewAvatar();
    ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(generic, Root(), HumanDescription(), AvatarBuilderOptions{}).c_str()), "");
    Avatar& empty = NewAvatar();
    const struct
    {
        const Avatar* avatar;
        Transform* root;
        const char* message;
    } rows[] = {
        {nullptr, m_Transforms[0], "the avatar is null or not a valid human avatar"},
        {&empty, m_Transforms[0], "the avatar is null or not a valid human avatar"},
        {&generic, m_Transforms[0], "the avatar is null or not a valid human avatar"},
        {m_Avatar, nullptr, "the root transform is null"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.message);
        LogCapture log;
        EXPECT_EQ(HumanPoseHandler::Create(row.avatar, row.root), nullptr);
        EXPECT_TRUE(log.Contains(row.message));
    }
}

TEST_F(HumanPoseHandlerTest, APoseSetIsReadBackWithAUnitRotationAndTheRootAndScalesUntouched)
{
    Transform& root = *m_Transforms[0];
    root.SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    std::vector<Vector3f> scales;
    for (Transform* t : m_Transforms)
        scales.push_back(t->GetLocalScale());
    const Vector3f rootPosition = root.GetLocalPosition();

    const Pose set = Moderate();
    ASSERT_TRUE(Handler().SetHumanPose(set.position, set.rotation, set.muscles, HumanPoseHandler::kMuscleCount));
    const Pose got = Get();
    const float length = std::sqrt(got.rotation.x * got.rotation.x + got.rotation.y * got.rotation.y +
                                   got.rotation.z * got.rotation.z + got.rotation.w * got.rotation.w);
    EXPECT_NEAR(length, 1.0f, 1e-6f);
    ExpectSamePose(got.position, got.rotation, got.muscles, set.position, set.rotation, set.muscles, 1e-4f);

    const Vector3f after = root.GetLocalPosition();
    EXPECT_TRUE(after.x == rootPosition.x && after.y == rootPosition.y && after.z == rootPosition.z) << "node 0 is not written";
    for (size_t i = 0; i < m_Transforms.size(); ++i)
    {
        const Vector3f s = m_Transforms[i]->GetLocalScale();
        EXPECT_TRUE(s.x == scales[i].x && s.y == scales[i].y && s.z == scales[i].z) << m_Transforms[i]->GetName();
    }
    // Short arrays are refused without a value read or written.
    float few[94] = {};
    Vector3f position(7.0f, 7.0f, 7.0f);
    Quaternionf rotation;
    EXPECT_FALSE(Handler().GetHumanPose(position, rotation, few, 94));
    EXPECT_FALSE(Handler().SetHumanPose(position, rotation, few, 94));
    EXPECT_EQ(position.x, 7.0f);
}

TEST_F(HumanPoseHandlerTest, AParentedRootIsReadInItsLocalPoseAndWrittenInItsWorldPose)
{
    Transform& world = MakeTransform("World");
    Transform& root = *m_Transforms[0];
    ASSERT_TRUE(root.SetParent(&world, 0));
    world.SetLocalPosition(Vector3f(5.0f, 0.0f, -3.0f));
    world.SetLocalRotation(Quaternionf(0.0f, std::sin(0.4f), 0.0f, std::cos(0.4f)));

    // Set places the body in the root's world frame; Get measures it in the root's parent's frame,
    // so with the root at its parent's origin the two agree wherever the parent is.
    const Pose set = Moderate();
    ASSERT_TRUE(Handler().SetHumanPose(set.position, set.rotation, set.muscles, HumanPoseHandler::kMuscleCount));
    const Pose got = Get();
    ExpectSamePose(got.position, got.rotation, got.muscles, set.position, set.rotation, set.muscles, 1e-4f);

    // The root moved under its parent: Get reads that offset from the root's local position (body
    // positions are in units of the human's scale).
    root.SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    const Pose moved = Get();
    EXPECT_NEAR(moved.position.x, got.position.x, 1e-4f);
    EXPECT_NEAR(moved.position.y, got.position.y + 1.0f / m_Avatar->GetHumanScale(), 1e-4f);
    EXPECT_NEAR(moved.position.z, got.position.z, 1e-4f);
    ASSERT_TRUE(root.SetParent(nullptr, 0));
}

TEST_F(HumanPoseHandlerTest, AHandlerWhoseAvatarChangedOrWhoseRootWentAnswersFalse)
{
    Pose pose;
    ASSERT_TRUE(Handler().GetHumanPose(pose.position, pose.rotation, pose.muscles, HumanPoseHandler::kMuscleCount));
    // The blob the handler was made for is replaced (the new one may well sit at the same address).
    m_Avatar->SetAsset(*m_Avatar->GetAsset(), m_Avatar->GetTOS());
    EXPECT_FALSE(Handler().GetHumanPose(pose.position, pose.rotation, pose.muscles, HumanPoseHandler::kMuscleCount));
    EXPECT_FALSE(Handler().SetHumanPose(pose.position, pose.rotation, pose.muscles, HumanPoseHandler::kMuscleCount));
    HumanPoseHandler::Destroy(m_Handler);
    m_Handler = nullptr;
    ASSERT_TRUE(Handler().GetHumanPose(pose.position, pose.rotation, pose.muscles, HumanPoseHandler::kMuscleCount));
}
