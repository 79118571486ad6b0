// The two legacy update lists driven through their player-loop entries with a real time manager:
// which list runs in which step and with which time, the change kind of animation that moves with
// physics, and updates that destroy or add components while a list runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Animation/Binding/Tests/AnimatedFieldsTestComponent.h"
#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Animation/Legacy/LegacyAnimationManager.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Animation/Legacy/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"
#include "Runtime/Player/Time/TimeManager.h"

// Fixture that builds clips and Animation components and then calls the two registered loop
// entries by hand, so each test decides how many fixed steps and frame updates run. Clips and
// components made by its helpers go into m_Objects, which TearDown destroys; the time manager, the
// loop slots and the loop state are globals that SetUp replaces or changes and TearDown puts back.
class LegacyAnimationListTest : public AnimationHierarchyTest
{
protected:
    void SetUp() override
    {
        AnimationHierarchyTest::SetUp();
        // Slots and state are copied before the animation module starts and before the playing
        // flag is set, so TearDown can put back what was there. A fatal assertion further down
        // skips the test body, but GoogleTest still runs TearDown.
        m_SavedSlots = GetPlayerLoopSlots();
        m_SavedState = GetPlayerLoopState();
        FillGlobalManagerTableTypes();
        m_Time = InstallLegacyTestTimeManager(m_SavedTimeManager);
        ASSERT_NE(m_Time, nullptr);
        InitializeAnimationModule();
        Animation::InitializeClass();
        // Neither entry updates a component while this flag is false, so the tests need it set;
        // one of them clears it again to show that.
        GetPlayerLoopState().worldPlayingThisFrame = true;
        TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
        ASSERT_NE(dispatch, nullptr);
        // This system listens for a single change kind, which lets a test tell the fixed list's
        // writes from the frame list's even though both write local positions.
        m_PhysicsSystem = dispatch->RegisterSystem(kAnimatedWithPhysics);
        ASSERT_GE(m_PhysicsSystem, 0);
    }
    void TearDown() override
    {
        // The hook may hold a lambda that captures locals of the test body by reference. Those are
        // gone by now, so it is dropped before any object is destroyed.
        AnimatedFieldsTestComponent::Hook() = nullptr;
        GetTransformChangeDispatch()->UnregisterSystem(m_PhysicsSystem);
        // The objects go while their class and module are still set up; the cleanup calls after
        // this run in the reverse order of SetUp.
        DestroyObjectsMadeForTest(m_Objects);
        Animation::CleanupClass();
        CleanupAnimationModule();
        GetTypeTreeCache().Clear();
        RestoreLegacyTestTimeManager(m_Time, m_SavedTimeManager);
        GetPlayerLoopSlots() = m_SavedSlots;
        GetPlayerLoopState() = m_SavedState;
        AnimationHierarchyTest::TearDown();
    }

    /// A clip moving its root's position from (0, 0, 0) at 0 to (1, 2, 3) at 1, straight.
    AnimationClip& MakeMoveClip()
    {
        AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        m_Objects.push_back(clip);
        clip->SetLegacy(true);
        Vector3Curve curve;
        // The slopes equal the line between the keys, (10, 20, 30) / 10 = (1, 2, 3), so the
        // Hermite curve is straight and its value at t is (t, 2t, 3t): y is 0.13 at 0.065. With
        // the last key at 10, no test here reaches the clip's end.
        curve.curve.AddKey(Keyframe<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(1, 2, 3), Vector3f(1, 2, 3)));
        curve.curve.AddKey(Keyframe<Vector3f>(10.0f, Vector3f(10, 20, 30), Vector3f(1, 2, 3), Vector3f(1, 2, 3)));
        clip->GetPositionCurves().push_back(curve);
        clip->InvalidateRange();
        return *clip;
    }

    /// An active GameObject named `name` with an enabled Animation playing `clip`.
    Animation& MakeAnimated(const char* name, AnimationClip& clip, bool animatePhysics)
    {
        Transform& transform = MakeTransform(name);
        Animation& animation = AddAnimation(transform, clip, animatePhysics);
        transform.GetGameObjectPtr()->Activate();
        EXPECT_TRUE(animation.PlayDefault(Animation::kStopAll));
        return animation;
    }

    // Attaches a configured component but neither activates the GameObject nor plays the clip; the
    // caller does both. The component is entered in m_Objects, so a test that destroys it earlier
    // must take it out of that vector first.
    Animation& AddAnimation(Transform& transform, AnimationClip& clip, bool animatePhysics)
    {
        Animation* animation = static_cast<Animation*>(CreateObjectOfType(Animation::GetClassTypeRecord()));
        m_Objects.push_back(animation);
        animation->Reset();
        animation->SetDefaultClip(clip.GetInstanceID());
        animation->AddClip(clip, clip.GetName());
        animation->SetAnimatePhysics(animatePhysics);
        transform.GetGameObjectPtr()->AppendComponent(*animation);
        return *animation;
    }

    /// One frame of the player loop as far as the two entries go: the due fixed steps, then the
    /// frame update.
    void RunFrame(double frameTime)
    {
        // The time is absolute, not a step: RunFrame(0.5) followed by RunFrame(0.6) advances the
        // frame list by 0.1. StepFixedTime moves the fixed time on by one step for each true it
        // returns, so the fixed entry runs once per due step, or not at all.
        m_Time->SetFrameTime(frameTime);
        while (m_Time->StepFixedTime())
            CallEntry(kPlayerLoopEntryLegacyAnimationsFixed);
        CallEntry(kPlayerLoopEntryLegacyAnimations);
    }

    void CallEntry(int32_t entry)
    {
        // The fatal assertion leaves just this helper, so an empty slot is reported as a failure
        // while the calling test carries on.
        PlayerLoopFunction function = GetPlayerLoopSlots().entries[entry];
        ASSERT_NE(function, nullptr) << entry;
        function();
    }

    /// The transforms whose writes carried the physics-animation kind since the last call.
    std::vector<Transform*> TakePhysicsAnimatedTransforms()
    {
        // Reading takes the pending changes away: a second call with no write in between gives an
        // empty vector. Tests use that to discard what their own setup marked.
        dynamic_array<TransformHandle> handles(kMemTempAlloc);
        GetTransformChangeDispatch()->GetChangedTransformHandles(m_PhysicsSystem, handles);
        std::vector<Transform*> transforms;
        for (const TransformHandle& handle : handles)
            transforms.push_back(handle.hierarchy->transformObjects[handle.index]);
        return transforms;
    }

    void WatchPhysicsKind(Transform& transform)
    {
        GetTransformChangeDispatch()->SetSystemInterested(transform.GetHierarchy(), uint32_t(transform.GetHierarchyIndex()),
            m_PhysicsSystem, true);
    }

    // Whole copies, so restoring them also undoes slots that a module filled or cleared in
    // between.
    PlayerLoopSlots m_SavedSlots{};
    PlayerLoopState m_SavedState{};
    GameManager* m_SavedTimeManager = nullptr;
    TimeManager* m_Time = nullptr;
    int32_t m_PhysicsSystem = -1;
};

TEST_F(LegacyAnimationListTest, ThePhysicsListRunsInEveryFixedStepAndTheOtherOncePerFrame)
{
    AnimationClip& clip = MakeMoveClip();
    Animation& physics = MakeAnimated("Physics", clip, true);
    Animation& frame = MakeAnimated("Frame", clip, false);
    Transform& physicsTransform = *physics.GetGameObjectPtr()->GetTransform();
    Transform& frameTransform = *frame.GetGameObjectPtr()->GetTransform();
    // Both Transforms are watched, so the frame component's absence from the result means that its
    // write lacked the physics kind, not that nobody was listening.
    WatchPhysicsKind(physicsTransform);
    WatchPhysicsKind(frameTransform);
    TakePhysicsAnimatedTransforms();

    // The first step is pending at 0; three more are due by 0.065.
    const double frameTime = 0.065;
    RunFrame(frameTime);
    EXPECT_EQ(physics.GetUpdateCount(), 4);
    // The fixed list is handed the fixed time and the frame list the frame time. Fixed steps run
    // at 0, 0.02, 0.04 and 0.06, so y ends at 2 * 0.06 = 0.12 for the one and 2 * 0.065 = 0.13 for
    // the other.
    EXPECT_DOUBLE_EQ(physics.GetLastUpdateTime(), m_Time->GetFixedTime());
    EXPECT_NEAR(physics.GetLastUpdateTime(), 0.06, 1e-6);
    EXPECT_EQ(frame.GetUpdateCount(), 1);
    EXPECT_DOUBLE_EQ(frame.GetLastUpdateTime(), frameTime);
    const float fixedTime = float(m_Time->GetFixedTime());
    EXPECT_NEAR(physicsTransform.GetLocalPosition().y, 2.0f * fixedTime, 1e-5);
    EXPECT_NEAR(frameTransform.GetLocalPosition().y, 2.0f * float(frameTime), 1e-5);

    const std::vector<Transform*> marked = TakePhysicsAnimatedTransforms();
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0], &physicsTransform) << "only the fixed list's writes carry the physics kind";

    // A frame without a due fixed step updates no fixed-list component.
    RunFrame(frameTime + 0.001);
    // The next fixed step is due at 0.08, which 0.066 does not reach, so the fixed entry is not
    // called in this frame.
    EXPECT_EQ(physics.GetUpdateCount(), 4);
    EXPECT_EQ(frame.GetUpdateCount(), 2);
    EXPECT_TRUE(TakePhysicsAnimatedTransforms().empty());
}

TEST_F(LegacyAnimationListTest, NothingRunsWhileTheWorldIsNotPlaying)
{
    AnimationClip& clip = MakeMoveClip();
    Animation& physics = MakeAnimated("Physics", clip, true);
    Animation& frame = MakeAnimated("Frame", clip, false);
    // Cleared after both components started to play, so they have something to update. At 0.05
    // fixed steps are due and both entries are still called; it is the entries that must do
    // nothing.
    GetPlayerLoopState().worldPlayingThisFrame = false;
    RunFrame(0.05);
    EXPECT_EQ(physics.GetUpdateCount(), 0);
    EXPECT_EQ(frame.GetUpdateCount(), 0);
}

TEST_F(LegacyAnimationListTest, ChangingTheFlagMovesAComponentToTheOtherList)
{
    AnimationClip& clip = MakeMoveClip();
    Animation& animation = MakeAnimated("Moved", clip, false);
    // The lists are circular around a head node: head.next->owner is the first component, and an
    // empty list is one whose head points to itself. The checks below read both forms.
    ASSERT_EQ(GetLegacyAnimationManager()->GetFrameList().next->owner, &animation);
    // The move happens inside the setter, with no update in between, and the component keeps
    // playing.
    animation.SetAnimatePhysics(true);
    EXPECT_EQ(GetLegacyAnimationManager()->GetFrameList().next, &GetLegacyAnimationManager()->GetFrameList());
    EXPECT_EQ(GetLegacyAnimationManager()->GetFixedList().next->owner, &animation);
    animation.SetEnabled(false);
    EXPECT_EQ(GetLegacyAnimationManager()->GetFixedList().next, &GetLegacyAnimationManager()->GetFixedList())
        << "a disabled component leaves its list";
}

TEST_F(LegacyAnimationListTest, AComponentDestroyedByAnEarlierOneIsNotUpdatedAndOneAddedWaits)
{
    AnimationClip& clip = MakeMoveClip();
    // The first component's clip also writes a float into a component of its own GameObject,
    // whose reaction destroys the second component and adds a third.
    FloatCurve speed;
    speed.classID = AnimatedFieldsTestComponent::GetClassTypeRecord();
    speed.attribute = "m_Speed";
    speed.curve.AddKey(Keyframe<float>(0.0f, 1.0f));
    speed.curve.AddKey(Keyframe<float>(10.0f, 2.0f));
    AnimationClip* reacting = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    m_Objects.push_back(reacting);
    reacting->SetLegacy(true);
    reacting->GetFloatCurves().push_back(speed);
    reacting->InvalidateRange();

    Transform& firstTransform = MakeTransform("First");
    AnimatedFieldsTestComponent* fields =
        static_cast<AnimatedFieldsTestComponent*>(CreateObjectOfType(AnimatedFieldsTestComponent::GetClassTypeRecord()));
    m_Objects.push_back(fields);
    fields->Reset();
    firstTransform.GetGameObjectPtr()->AppendComponent(*fields);
    // The order matters: this component starts to play before the second one, so it is updated
    // first and its hook runs while the second is still waiting for its turn.
    Animation& first = AddAnimation(firstTransform, *reacting, false);
    firstTransform.GetGameObjectPtr()->Activate();
    ASSERT_TRUE(first.PlayDefault(Animation::kStopAll));
    Animation& second = MakeAnimated("Second", clip, false);
    // Fetched now because the hook destroys the component later; its GameObject and Transform stay
    // alive for the check.
    Transform& secondTransform = *second.GetGameObjectPtr()->GetTransform();
    Transform& thirdTransform = MakeTransform("Third");
    thirdTransform.GetGameObjectPtr()->Activate();
    // Also serves as the hook's "already done" mark, so the write in the second frame changes
    // nothing more.
    Animation* third = nullptr;

    AnimatedFieldsTestComponent::Hook() = [&](AnimatedFieldsTestComponent&, int32_t mode) {
        if (mode != kAnimationWroteFieldsMode || third != nullptr)
            return;
        // Taken out of m_Objects before it is destroyed; otherwise TearDown would destroy the same
        // component a second time through a stale pointer.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &second));
        DestroyObject(&second);
        third = &AddAnimation(thirdTransform, clip, false);
        third->PlayDefault(Animation::kStopAll);
    };
    RunFrame(0.5);
    EXPECT_EQ(first.GetUpdateCount(), 1);
    // Flat ends: 1 + (3s^2 - 2s^3) with s = 0.05.
    EXPECT_NEAR(fields->m_Speed, 1.00725, 1e-5);
    EXPECT_EQ(secondTransform.GetLocalPosition(), Vector3f(0, 0, 0)) << "the destroyed component wrote nothing";
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetUpdateCount(), 0) << "added during the pass: waits for the next";
    RunFrame(0.6);
    // Its x has slope 1, so 0.6 - 0.5 = 0.1 shows that the state counts from the moment it was
    // played; counted from 0 it would stand at 0.6.
    EXPECT_EQ(third->GetUpdateCount(), 1);
    EXPECT_NEAR(thirdTransform.GetLocalPosition().x, 0.1f, 1e-5) << "played at 0.5: its state advanced from there";
}
