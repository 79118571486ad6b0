// The frame update of human Animators over the procedural humanoid: where the body's mass centre
// comes from when the layers move it, and the matching of the body or a goal while the clip moves
// the root, the sampling of one clip into a human hierarchy, and the memory an Animator holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/AvatarEvaluation.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/Tests/AnimCoreFixtures.h"
#include "Runtime/Animation/Avatar/Tests/AnimatorTestAssets.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Avatar/Tests/BuiltHumanoidTest.h"
#include "Runtime/Animation/Avatar/Tests/ProceduralHumanoidDescription.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Components/Tests/CurveClipController.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Text/NumberText.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
class AnimatorHumanUpdateTest : public AnimatorUpdateTest
{
protected:
    void TearDown() override
    {
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyGameObject(**it);
        m_Roots.clear();
        for (Avatar* avatar : m_Avatars)
            DestroyObjectInstance(avatar);
        AnimatorUpdateTest::TearDown();
    }

    // The procedural humanoid as GameObjects at `position`, with an Animator on its root playing
    // `controller` through its own avatar: a human one, or a generic one over the same bones.
    Animator& Humanoid(const Vector3f& position, RuntimeAnimatorController* controller, bool human = true)
    {
        m_Rig = ProceduralRigNodes(RigOptions());
        std::vector<GameObject*> made;
        for (size_t i = 0; i < m_Rig.names.size(); ++i)
        {
            GameObject* parent = m_Rig.parents[i] >= 0 ? made[size_t(m_Rig.parents[i])] : nullptr;
            GameObject& node = AddGameObject(m_Rig.names[i].c_str(), parent);
            const BlobFloat3& p = m_Rig.locals[i].t;
            node.GetTransform()->SetLocalPosition(Vector3f(p.x, p.y, p.z));
            made.push_back(&node);
        }
        Avatar* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
        m_Avatars.push_back(avatar);
        const AvatarBuilderOptions options = human ? kHumanOptions : AvatarBuilderOptions{kAvatarTypeGeneric, false};
        EXPECT_EQ(std::string(AvatarBuilder::BuildAvatar(*avatar, *made[0], DescribeRig(m_Rig), options).c_str()), "");
        EXPECT_EQ(avatar->IsHuman(), human);
        made[0]->GetTransform()->SetPosition(position);
        Animator& animator = *static_cast<Animator*>(made[0]->AddComponentByName("Animator", nullptr));
        animator.SetAvatar(avatar);
        animator.SetRuntimeAnimatorController(controller);
        EXPECT_TRUE(animator.Prepare());
        EXPECT_EQ(animator.IsHuman(), human);
        return animator;
    }

    // The world position of a node of the rig below `root`.
    static Vector3f NodePosition(GameObject& root, const char* node)
    {
        Transform* found = FindDescendant(*root.GetTransform(), node);
        EXPECT_NE(found, nullptr) << node;
        return found != nullptr ? found->GetPosition() : Vector3f();
    }

    static Transform* FindDescendant(Transform& transform, const char* name)
    {
        if (std::string(transform.GetGameObjectPtr()->GetName()) == name)
            return &transform;
        for (Transform* child : transform.GetChildren())
            if (Transform* found = FindDescendant(*child, name))
                return found;
        return nullptr;
    }

    HumanoidRigNodes m_Rig;
    std::vector<Avatar*> m_Avatars;
};

// When the layers move the mass centre no base pose is evaluated apart, so the avatar job must
// place the hips by the pose itself: a base pose left in the record from earlier changes nothing.
TEST_F(AnimatorHumanUpdateTest, WhenTheLayersMoveTheMassCentreNoStaleBasePosePlacesTheHips)
{
    Animator& clean = Humanoid(Vector3f(0, 0, 0), Controller());
    Animator& stale = Humanoid(Vector3f(5, 0, 0), Controller());
    for (Animator* animator : {&clean, &stale})
    {
        animator->SetLayersAffectMassCenter(true);
        ASSERT_TRUE(animator->GetLayersAffectMassCenter());
    }
    HumanPose* base = stale.GetEvaluation().m_PoseMemory->humanPoseBase.Get();
    ASSERT_NE(base, nullptr);
    for (float& muscle : base->m_DoFArray)
        muscle = 0.8f;
    clean.UpdateManually(0.1f);
    stale.UpdateManually(0.1f);
    const Vector3f a = NodePosition(*clean.GetGameObjectPtr(), "Hips");
    const Vector3f b = NodePosition(*stale.GetGameObjectPtr(), "Hips") - Vector3f(5, 0, 0);
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// The same on a pose the controller evaluates: the upper layer leans the chest over the walk with
// a mask that leaves the body out, so the whole pose and the base pose (the layers that move the
// body, kept apart by an Animator whose layers do not move the mass centre) place the hips apart.
// With the layers moving the mass centre, the Animator's hips stand where the test's own retarget
// of the whole pose puts them.
TEST_F(AnimatorHumanUpdateTest, WhenTheLayersMoveTheMassCentreTheWholeEvaluatedPosePlacesTheHips)
{
    NamedCurveController controller(AnimCoreTwoLayerController(false),
        {{"Idle", AnimCoreIdleCurves(), true, {}}, {"Walk", AnimCoreWalkCurves(), true, {}}, {"Lean", AnimCoreLeanCurves(), true, {}},
            {"Look", AnimCoreLookCurves(), true, {}}});
    ASSERT_NE(controller.Controller(), nullptr) << controller.Error();
    LayerConstant& upper = *controller.Constant().m_LayerArray.Get()[1].Get();
    upper.m_BodyMaskWord0 &= ~(1u << kHumanPoseMaskRootBit);
    Animator& whole = Humanoid(Vector3f(0, 0, 0), controller.Controller());
    Animator& layered = Humanoid(Vector3f(5, 0, 0), controller.Controller());
    whole.SetLayersAffectMassCenter(true);
    for (Animator* animator : {&whole, &layered})
    {
        ASSERT_EQ(animator->SetFloat(AnimCoreNameId("Speed"), 1.0f), kAnimatorParameterSuccess);
        ASSERT_EQ(animator->SetFloat(AnimCoreNameId("Lean"), 0.0f), kAnimatorParameterSuccess);
        for (int step = 0; step < 12; ++step)
            animator->UpdateManually(kAnimCoreStep);
    }

    ASSERT_TRUE(whole.GetLayersAffectMassCenter());
    ASSERT_FALSE(layered.GetLayersAffectMassCenter());
    // The pose the frame evaluated carries the upper layer's lean by its weight: the clip's flat
    // two-key curve (0.3 to 0.5) at the layer's time, by half over the walk, which leaves the chest.
    int32_t chest = -1;
    for (int32_t m = 0; m < kHumanMuscleCount; ++m)
        if (std::string(HumanMuscleName(m)) == "Chest Front-Back")
            chest = m;
    ASSERT_GE(chest, 0);
    const float leanTime = std::fmod(whole.GetAnimatorStateInfo(1, 0).normalizedTime, 1.0f);
    const float lean = 0.3f + 0.2f * (3.0f * leanTime * leanTime - 2.0f * leanTime * leanTime * leanTime);
    EXPECT_NEAR(whole.GetEvaluation().m_PoseMemory->humanPoseBase->m_DoFArray[size_t(chest)], 0.5f * lean, 1e-5f);
    const AvatarConstant& constant = *whole.GetEvaluation().m_AvatarConstant;
    const int32_t hips = constant.m_HumanSkeletonIndexArray[uint32_t(constant.m_Human->m_HumanBoneIndex[kHumanHips])];
    ChainedBlobAllocator blobs{kMemAnimation};
    const auto retargetHips = [&](bool wholePose) {
        AvatarInput* input = CreateAvatarInput(blobs);
        AvatarMemory* memory = CreateAvatarMemory(blobs);
        AvatarWorkspace* workspace = CreateAvatarWorkspace(constant, blobs);
        AvatarOutput* output = CreateAvatarOutput(constant, false, blobs);
        // The retarget leaves its result in the pose and, asked for the whole pose, the evaluated
        // pose in the base: that is the pose the frame evaluated.
        *output->humanPose = *whole.GetEvaluation().m_PoseMemory->humanPoseBase;
        *output->humanPoseBase = *layered.GetEvaluation().m_PoseMemory->humanPoseBase;
        input->deltaTime = kAnimCoreStep;
        AvatarRetargetHumanPose(constant, *input, *output, *memory, *workspace, wholePose);
        AvatarWriteSkeletonPose(constant, *input, *output, *memory, *workspace);
        const BlobFloat3 t = output->skeletonPose->m_X[size_t(hips)].t;
        DestroyAvatarOutput(output, blobs);
        DestroyAvatarWorkspace(workspace, blobs);
        DestroyAvatarMemory(memory, blobs);
        DestroyAvatarInput(input, blobs);
        return Vector3f(t.x, t.y, t.z);
    };
    const Vector3f byWholePose = retargetHips(true);
    const Vector3f byBaseLayer = retargetHips(false);
    ASSERT_GT(Magnitude(byWholePose - byBaseLayer), 1e-3f) << "the lean moves the mass centre";
    const Transform* placed = whole.GetEvaluation().m_BoundTransforms->m_Transforms[hips];
    ASSERT_NE(placed, nullptr);
    const Vector3f at = placed->GetLocalPosition();
    EXPECT_NEAR(at.x, byWholePose.x, 1e-4f);
    EXPECT_NEAR(at.y, byWholePose.y, 1e-4f);
    EXPECT_NEAR(at.z, byWholePose.z, 1e-4f);
}

// The clip of the matching tests: the motion walks forward and the body travels with it, so the
// body at the target time is not where it is now.
std::vector<CurveClipController::Binding> WalkingBodyCurves()
{
    return {CurveClipController::ForwardMotion(kRootMotionKeys), CurveClipController::Muscle("RootT.z", kRootMotionKeys)};
}

// Where the matched root, body or goal stands in the world: the root's Transform, or the human
// pose's body or goal.
Vector3f MatchedPosition(Animator& animator, int32_t matchIndex)
{
    if (matchIndex == 0)
        return animator.GetGameObjectPtr()->GetTransform()->GetPosition();
    if (matchIndex >= 2)
        return animator.GetGoalPosition(matchIndex - 2);
    const BlobFloat3& body = animator.GetEvaluation().m_PoseMemory->humanPose.Get()->m_RootX.t;
    return Vector3f(body.x, body.y, body.z);
}

// A match is made on where the clip will have put the matched root or body at the target time,
// not where it stands now: a target the clip reaches by itself corrects nothing, and the matched
// Animator walks frame by frame as its twin without a match does. Taking the body where it stands
// would pull the root towards the target early.
TEST_F(AnimatorHumanUpdateTest, AMatchOnWhereTheClipTakesTheBodyCorrectsNothing)
{
    CurveClipController clip(WalkingBodyCurves());
    ASSERT_NE(clip.Controller(), nullptr);
    constexpr int kFrames = 6; // 0.6 of the one-second state at 0.1 a frame
    float x = 0.0f;
    for (int32_t matchIndex : {0, 1})
    {
        SCOPED_TRACE(testing::Message() << "match index " << matchIndex);
        Animator& twin = Humanoid(Vector3f(x, 0, 0), clip.Controller());
        Animator& matched = Humanoid(Vector3f(x + 3.0f, 0, 0), clip.Controller());
        std::vector<Vector3f> twinRoot;
        Vector3f there;
        for (Animator* animator : {&twin, &matched})
        {
            animator->SetApplyRootMotion(true);
            ASSERT_TRUE(animator->Prepare());
        }
        for (int frame = 0; frame < kFrames; ++frame)
        {
            twin.UpdateManually(0.1f);
            twinRoot.push_back(twin.GetGameObjectPtr()->GetTransform()->GetPosition());
            there = MatchedPosition(twin, matchIndex);
        }
        ASSERT_GT(twinRoot.back().z - twinRoot.front().z, 0.5f) << "the clip walks the root";

        matched.UpdateManually(0.1f);
        matched.MatchTarget(there + Vector3f(3, 0, 0), Quaternionf::kIdentity, matchIndex, Vector3f(1, 1, 1), 0.0f, 0.2f, 0.6f);
        ASSERT_TRUE(matched.IsMatchingTarget());
        for (int frame = 1; frame < kFrames; ++frame)
        {
            matched.UpdateManually(0.1f);
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            const Vector3f at = matched.GetGameObjectPtr()->GetTransform()->GetPosition() - Vector3f(3, 0, 0);
            EXPECT_NEAR(at.x, twinRoot[size_t(frame)].x, 1e-4f);
            EXPECT_NEAR(at.y, twinRoot[size_t(frame)].y, 1e-4f);
            EXPECT_NEAR(at.z, twinRoot[size_t(frame)].z, 1e-4f);
        }
        EXPECT_FALSE(matched.IsMatchingTarget()) << "the frame that reaches the target time ends it";
        x += 6.0f;
    }
}

// A match asks the body or a goal, not the root, to stand at the target by the window's end while
// the clip moves the root. The root is moved so that the body or goal gets there on the weighted
// axes and the match ends; the weight-0 axis is left to the clip. A clip without goal curves keeps
// its goals on the body: the hands' goals stand on it, the feet's at the ankles a foot's length
// from it.
TEST_F(AnimatorHumanUpdateTest, AMatchedBodyOrGoalReachesTheTargetWhileTheClipMovesTheRoot)
{
    CurveClipController clip(WalkingBodyCurves());
    ASSERT_NE(clip.Controller(), nullptr);
    float x = 0.0f;
    for (int32_t matchIndex : {1, 2, 3, 4, 5})
    {
        SCOPED_TRACE(testing::Message() << "match index " << matchIndex);
        Animator& animator = Humanoid(Vector3f(x, 0, 0), clip.Controller());
        animator.SetApplyRootMotion(true);
        ASSERT_TRUE(animator.Prepare());
        Transform& root = *animator.GetGameObjectPtr()->GetTransform();
        animator.UpdateManually(0.1f);
        EXPECT_GT(root.GetPosition().z, 0.05f) << "the clip walks the root";

        const Vector3f target(x + 0.3f, 9.0f, 2.0f);
        animator.MatchTarget(target, Quaternionf::kIdentity, matchIndex, Vector3f(1, 0, 1), 0.0f, 0.3f, 0.6f);
        ASSERT_TRUE(animator.IsMatchingTarget());
        int frames = 0;
        while (animator.IsMatchingTarget() && frames < 10)
        {
            animator.UpdateManually(0.1f);
            ++frames;
        }
        EXPECT_FALSE(animator.IsMatchingTarget());
        EXPECT_LE(frames, 5) << "the window ends at 0.6 of a one-second state";
        const Vector3f reached = MatchedPosition(animator, matchIndex);
        EXPECT_NEAR(reached.x, target.x, 1e-4f);
        EXPECT_NEAR(reached.z, target.z, 1e-4f);
        EXPECT_NEAR(root.GetPosition().y, 0.0f, 1e-5f) << "an axis of weight 0 is left to the clip";
        x += 3.0f;
    }
}

// The walk of the matching tests with the left foot's goal swung sideways and back and forth by
// curves of its own, so the goal neither rides on the body nor stands where its limb's end bone
// does, and it moves against the root from frame to frame.
std::vector<CurveClipController::Binding> SwingingFootCurves()
{
    std::vector<CurveClipController::Binding> curves = WalkingBodyCurves();
    curves.push_back(CurveClipController::Muscle("LeftFootT.x", {0.0f, -0.1f, 0.4f, 0.4f, 1.0f, 0.2f, -0.3f, -0.3f}));
    curves.push_back(CurveClipController::Muscle("LeftFootT.z", {0.0f, 0.3f, -0.6f, -0.6f, 1.0f, -0.2f, 0.5f, 0.5f}));
    return curves;
}

constexpr int32_t kLeftFootGoal = 0;
constexpr int32_t kLeftFootTarget = 2;

// `SetTarget` asks where the clip puts a goal at a normalized time of the state: every frame
// before that time answers where the goal then stands (the pose's goal at that frame), and the
// match of that goal on the weighted axes ends with the goal on the target at the target time.
TEST_F(AnimatorHumanUpdateTest, AGoalsTargetIsWhereItsCurvesPutItAndAMatchTakesItThereAtTheTargetTime)
{
    CurveClipController clip(SwingingFootCurves());
    ASSERT_NE(clip.Controller(), nullptr);
    // Without the feet pivot the root moves as the clip's motion does, so a look ahead from any
    // frame names one place.
    Animator& twin = Humanoid(Vector3f(0, 0, 0), clip.Controller());
    twin.SetFeetPivotActive(0.0f);
    twin.SetApplyRootMotion(true);
    ASSERT_TRUE(twin.Prepare());
    twin.SetTarget(kLeftFootTarget, 0.6f);
    std::vector<Vector3f> told;
    std::vector<Quaternionf> toldRotation;
    for (int frame = 0; frame < 6; ++frame)
    {
        twin.UpdateManually(0.1f);
        told.push_back(twin.GetTargetPosition());
        toldRotation.push_back(twin.GetTargetRotation());
    }
    const Vector3f there = twin.GetGoalPosition(kLeftFootGoal);
    const Quaternionf thereRotation = twin.GetGoalRotation(kLeftFootGoal);
    const Vector3f body = MatchedPosition(twin, 1);
    ASSERT_GT(Magnitude(there - body), 0.05f) << "the curves take the goal off the body";
    for (size_t frame = 0; frame < told.size(); ++frame)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        EXPECT_NEAR(told[frame].x, there.x, 1e-4f);
        EXPECT_NEAR(told[frame].y, there.y, 1e-4f);
        EXPECT_NEAR(told[frame].z, there.z, 1e-4f);
        EXPECT_NEAR(std::fabs(Dot(toldRotation[frame], thereRotation)), 1.0f, 1e-5f);
    }

    Animator& matched = Humanoid(Vector3f(3, 0, 0), clip.Controller());
    matched.SetFeetPivotActive(0.0f);
    matched.SetApplyRootMotion(true);
    ASSERT_TRUE(matched.Prepare());
    matched.UpdateManually(0.1f);
    const Vector3f target(3.4f, 9.0f, 1.5f);
    const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f);
    matched.MatchTarget(target, turned, kLeftFootTarget, Vector3f(1, 0, 1), 1.0f, 0.3f, 0.6f);
    ASSERT_TRUE(matched.IsMatchingTarget());
    for (int frame = 1; frame < 6; ++frame)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        EXPECT_TRUE(matched.IsMatchingTarget()) << "the match runs up to the target time";
        matched.UpdateManually(0.1f);
    }
    EXPECT_FALSE(matched.IsMatchingTarget()) << "the frame that reaches the target time ends it";
    const Vector3f reached = matched.GetGoalPosition(kLeftFootGoal);
    EXPECT_NEAR(reached.x, target.x, 1e-4f);
    EXPECT_NEAR(reached.z, target.z, 1e-4f);
    EXPECT_NEAR(std::fabs(Dot(matched.GetGoalRotation(kLeftFootGoal), turned)), 1.0f, 1e-5f);
}

// Interrupted without completion, a match stops where it is: that frame and the next move the goal
// no further toward the target than the clip alone takes it, and a new match may start at once.
TEST_F(AnimatorHumanUpdateTest, AMatchInterruptedWithoutCompletionLeavesTheGoalWhereTheClipPutsIt)
{
    CurveClipController clip(SwingingFootCurves());
    ASSERT_NE(clip.Controller(), nullptr);
    Animator& animator = Humanoid(Vector3f(0, 0, 0), clip.Controller());
    Animator& twin = Humanoid(Vector3f(0, 0, 0), clip.Controller());
    for (Animator* each : {&animator, &twin})
    {
        each->SetApplyRootMotion(true);
        ASSERT_TRUE(each->Prepare());
        each->UpdateManually(0.1f);
    }
    const Vector3f target(0.5f, 9.0f, 1.8f);
    animator.MatchTarget(target, Quaternionf::kIdentity, kLeftFootTarget, Vector3f(1, 0, 1), 0.0f, 0.3f, 0.8f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    animator.InterruptMatchTarget(false);
    EXPECT_FALSE(animator.IsMatchingTarget()) << "the match ends at the call";
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        animator.UpdateManually(0.1f);
        twin.UpdateManually(0.1f);
        EXPECT_FALSE(animator.IsMatchingTarget());
        const Vector3f goal = animator.GetGoalPosition(kLeftFootGoal);
        const Vector3f unmatched = twin.GetGoalPosition(kLeftFootGoal);
        EXPECT_NEAR(goal.x, unmatched.x, 1e-5f);
        EXPECT_NEAR(goal.y, unmatched.y, 1e-5f);
        EXPECT_NEAR(goal.z, unmatched.z, 1e-5f);
    }
    ASSERT_GT(Magnitude(twin.GetGoalPosition(kLeftFootGoal) - target), 0.1f) << "the clip alone never reaches the target";
    animator.MatchTarget(target, Quaternionf::kIdentity, kLeftFootTarget, Vector3f(1, 0, 1), 0.0f, 0.0f, 0.9f);
    EXPECT_TRUE(animator.IsMatchingTarget()) << "an interrupted match leaves room for the next";
}

// A generic avatar has no body: a built, playing Animator over one answers the all-zero rotation
// and the zero position, and setting them changes nothing, where the human one over the same
// bones answers its body's unit rotation.
TEST_F(AnimatorHumanUpdateTest, AGenericAvatarsPlayingAnimatorHasNoBodyRotation)
{
    CurveClipController clip(SwingingFootCurves());
    ASSERT_NE(clip.Controller(), nullptr);
    Animator& generic = Humanoid(Vector3f(1, 0, 0), clip.Controller(), false);
    Animator& human = Humanoid(Vector3f(0, 0, 0), clip.Controller());
    for (Animator* each : {&generic, &human})
    {
        ASSERT_TRUE(each->Prepare());
        each->UpdateManually(0.1f);
    }
    const Quaternionf body = human.GetBodyRotation();
    EXPECT_NEAR(std::sqrt(body.x * body.x + body.y * body.y + body.z * body.z + body.w * body.w), 1.0f, 1e-5f);
    generic.SetBodyRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f));
    generic.SetBodyPosition(Vector3f(1, 2, 3));
    const Quaternionf none = generic.GetBodyRotation();
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    EXPECT_EQ(none.w, 0.0f);
    EXPECT_EQ(generic.GetBodyPosition(), Vector3f(0, 0, 0));
}

// A match asked to finish early moves the matched goal the whole remaining way on the next frame:
// from where that frame's pose puts the goal, not from the last frame's pose nor from the limb's
// end bone, so the goal stands on the target when the frame is done.
TEST_F(AnimatorHumanUpdateTest, AGoalsMatchFinishedEarlyPutsThatFramesGoalOnTheTarget)
{
    CurveClipController clip(SwingingFootCurves());
    ASSERT_NE(clip.Controller(), nullptr);
    Animator& animator = Humanoid(Vector3f(0, 0, 0), clip.Controller());
    animator.SetApplyRootMotion(true);
    ASSERT_TRUE(animator.Prepare());
    animator.UpdateManually(0.1f);
    const Vector3f target(0.5f, 9.0f, 1.8f);
    animator.MatchTarget(target, Quaternionf::kIdentity, kLeftFootTarget, Vector3f(1, 0, 1), 0.0f, 0.3f, 0.8f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    animator.UpdateManually(0.1f);
    animator.UpdateManually(0.1f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    animator.InterruptMatchTarget(true);
    animator.UpdateManually(0.1f);
    EXPECT_FALSE(animator.IsMatchingTarget());
    const Vector3f reached = animator.GetGoalPosition(kLeftFootGoal);
    EXPECT_NEAR(reached.x, target.x, 1e-4f);
    EXPECT_NEAR(reached.z, target.z, 1e-4f);
}

// A physics-step human Animator on a falling body (gravity on): its clip's gravity weight decides
// who owns the vertical. A weight curve of 1 leaves the fall to the physics, as a twin body without
// an Animator falls; a clip without one whose height is not baked into the pose has weight 0, and
// the animation holds the height.
TEST_F(AnimatorHumanUpdateTest, AHumansGravityWeightOfOneLeavesTheFallToThePhysics)
{
    m_Time->SetFixedDeltaTime(0.02f);
    struct Case
    {
        const char* name;
        std::vector<float> gravityKeys;
        float weight;
    };
    const Case cases[] = {
        {"weight curve 1", {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f}, 1.0f},
        {"no weight curve", {}, 0.0f},
    };
    double frameTime = 0.0;
    float x = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<CurveClipController::Binding> bindings = WalkingBodyCurves();
        if (!c.gravityKeys.empty())
            bindings.push_back(CurveClipController::GravityWeight(c.gravityKeys));
        CurveClipController clip(bindings);
        ASSERT_NE(clip.Controller(), nullptr);
        Animator& animator = Humanoid(Vector3f(x, 5, 0), clip.Controller());
        GameObject& walker = *animator.GetGameObjectPtr();
        walker.AddComponentByName("BoxCollider", nullptr);
        Rigidbody* body = static_cast<Rigidbody*>(walker.AddComponentByName("Rigidbody", nullptr));
        ASSERT_NE(body, nullptr);
        animator.SetApplyRootMotion(true);
        animator.SetUpdateMode(1);
        ASSERT_TRUE(animator.Prepare());
        GameObject& twin = AddGameObject("Twin");
        twin.GetTransform()->SetPosition(Vector3f(x + 4, 5, 0));
        twin.AddComponentByName("BoxCollider", nullptr);
        Rigidbody* twinBody = static_cast<Rigidbody*>(twin.AddComponentByName("Rigidbody", nullptr));
        ASSERT_NE(twinBody, nullptr);

        int32_t step = 0;
        while (step < 25)
        {
            frameTime += 0.02;
            m_Time->SetFrameTime(frameTime);
            while (step < 25 && m_Time->StepFixedTime())
            {
                animator.UpdateManually(0.02f);
                CallEntry(46);
                ++step;
                SCOPED_TRACE(testing::Message() << "step " << step);
                EXPECT_NEAR(animator.GetGravityWeight(), c.weight, 1e-6f);
                const float height = body->GetActor()->GetGlobalPose().p.y;
                EXPECT_NEAR(height, c.weight == 1.0f ? twinBody->GetActor()->GetGlobalPose().p.y : 5.0f, 1e-4f);
            }
        }
        EXPECT_LT(twinBody->GetActor()->GetGlobalPose().p.y, 4.0f) << "the twin fell";
        EXPECT_GT(body->GetActor()->GetGlobalPose().p.z, 0.1f) << "the clip walked the body";
        x += 10.0f;
    }
}

// Sampling a muscle clip on a human Animator retargets its muscles onto the hierarchy: the swung
// leg turns, the other keeps its rotation, the root is not written. A clip without muscles puts
// the body back into the human default pose (the pose of all muscles 0) and reports nothing
// sampled.
TEST_F(AnimatorHumanUpdateTest, SamplingAHumanClipRetargetsItsMusclesAndAClipWithoutMusclesRestsTheBody)
{
    Animator& animator = Humanoid(Vector3f(1, 2, 3), Controller());
    GameObject& body = *animator.GetGameObjectPtr();
    Transform* leftLeg = FindDescendant(*body.GetTransform(), "LeftUpperLeg");
    Transform* rightLeg = FindDescendant(*body.GetTransform(), "RightUpperLeg");
    ASSERT_NE(leftLeg, nullptr);
    ASSERT_NE(rightLeg, nullptr);
    const auto legClip = [](float muscle) {
        return std::make_unique<CurveClipController>(std::vector<CurveClipController::Binding>{
            CurveClipController::Muscle("Left Upper Leg Front-Back", {0.0f, muscle, 0.0f, 0.0f, 1.0f, muscle, 0.0f, 0.0f})});
    };
    const auto clipOf = [](const CurveClipController& controller) {
        const dynamic_array<int32_t>& clips = controller.Controller()->EditAnimationClips();
        return static_cast<AnimationClip*>(ResolveInstanceID(clips[0]));
    };
    std::unique_ptr<CurveClipController> rest = legClip(0.0f);
    std::unique_ptr<CurveClipController> swung = legClip(0.8f);
    ASSERT_NE(clipOf(*rest), nullptr);
    ASSERT_NE(clipOf(*swung), nullptr);

    ASSERT_TRUE(animator.SampleClip(*clipOf(*rest), 0.5f));
    const Quaternionf leftAtRest = leftLeg->GetLocalRotation();
    const Quaternionf rightAtRest = rightLeg->GetLocalRotation();
    ASSERT_TRUE(animator.SampleClip(*clipOf(*swung), 0.5f));
    EXPECT_LT(std::fabs(Dot(leftLeg->GetLocalRotation(), leftAtRest)), 0.999f) << "the left leg swung";
    EXPECT_GT(std::fabs(Dot(rightLeg->GetLocalRotation(), rightAtRest)), 0.99999f) << "the right leg did not";
    EXPECT_EQ(body.GetTransform()->GetPosition(), Vector3f(1, 2, 3)) << "the root is not written";

    AnimationClip* empty = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    empty->SetLegacy(false);
    EXPECT_FALSE(animator.SampleClip(*empty, 0.5f));
    EXPECT_GT(std::fabs(Dot(leftLeg->GetLocalRotation(), leftAtRest)), 0.99999f) << "back in the default pose";
    EXPECT_FALSE(animator.HasStateFlag(kAnimatorSamplingClip));
    DestroyObjectInstance(empty);
}

// The memory summary counts the Animator and the evaluation blocks it holds: nothing to report
// before it is bound, more for a human's records than for a bare hierarchy's, and only the
// Animator itself once its evaluation is cleared.
TEST_F(AnimatorHumanUpdateTest, TheMemorySummaryCountsTheEvaluationBlocksTheAnimatorHolds)
{
    GameObject& unbound = AddGameObject("Unbound");
    Animator& idle = *static_cast<Animator*>(unbound.AddComponentByName("Animator", nullptr));
    EXPECT_EQ(std::string(idle.GetMemorySummary().c_str()), "Not initialized");

    Animator& bare = AddAnimator("Bare");
    Animator& human = Humanoid(Vector3f(3, 0, 0), Controller());
    ASSERT_TRUE(bare.Prepare());
    const int64_t own = int64_t(sizeof(Animator));
    EXPECT_GT(bare.GetRuntimeMemorySize(), own);
    EXPECT_GT(human.GetRuntimeMemorySize(), bare.GetRuntimeMemorySize()) << "a human's records are larger";
    const std::string summary = human.GetMemorySummary().c_str();
    EXPECT_EQ(summary, "Instance memory: " + std::string(FormatBytes(human.GetRuntimeMemorySize()).c_str()));
    EXPECT_NE(summary.find(" KB"), std::string::npos) << summary;

    human.ClearEvaluation();
    EXPECT_EQ(human.GetRuntimeMemorySize(), own) << "every block it gave back is off the count";
    EXPECT_EQ(std::string(human.GetMemorySummary().c_str()), "Not initialized");
}
} // namespace

// A human's root moves each frame by the clip's motion in units of the human scale, whether the
// clip carries the motion curve, the body curve or both. A clip with the motion curve alone keeps
// the body, and so the planted feet, in place while the root moves: the feet pivot must then leave
// the move alone, not add the last frame's move to it again.
TEST_F(AnimatorHumanUpdateTest, AHumansRootMovesByTheClipsMotionInUnitsOfTheHumanScale)
{
    struct Case
    {
        const char* name;
        std::vector<CurveClipController::Binding> curves;
    };
    const Case cases[] = {
        {"motion and body", WalkingBodyCurves()},
        {"motion only", {CurveClipController::ForwardMotion(kRootMotionKeys)}},
        {"body only", {CurveClipController::Muscle("RootT.z", kRootMotionKeys)}},
    };
    float x = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CurveClipController clip(c.curves);
        ASSERT_NE(clip.Controller(), nullptr);
        Animator& animator = Humanoid(Vector3f(x, 0, 0), clip.Controller());
        animator.SetApplyRootMotion(true);
        ASSERT_TRUE(animator.Prepare());
        // The rig's own scale, not 1, so that a lost or doubled scale shows.
        const float scale = m_Avatars.back()->GetHumanScale();
        ASSERT_GT(std::fabs(scale - 1.0f), 1e-3f);
        Transform& root = *animator.GetGameObjectPtr()->GetTransform();
        for (int frame = 0; frame < 6; ++frame)
        {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            const float before = root.GetPosition().z;
            animator.UpdateManually(0.1f);
            const double expected = scale * (RootMotionHermiteZ(0.1 * (frame + 1)) - RootMotionHermiteZ(0.1 * frame));
            EXPECT_NEAR(animator.GetDeltaPosition().z, expected, 1e-5);
            EXPECT_NEAR(root.GetPosition().z - before, expected, 1e-5);
        }
        x += 3.0f;
    }
}
