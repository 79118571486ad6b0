// The legacy Animation component from scripts on the real managed runtime: a component added with
// AddComponent, clips made with `new`, its states built, played, faded, queued, stopped and
// removed, the state accessors' bounds, the direct fields of the states, and the exceptions of a
// null component and of a state whose native state is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/Tests/AnimationSceneTest.h"
#include "Runtime/Animation/Scripting/Tests/ScriptCallProbes.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Steps a legacy animation component by hand and checks it from both sides: scripts play, fade and
// query the states, while the tests pass times straight to the native UpdateAnimation and read the
// motion from a cube's x position. SetUp makes two clips and has a script add the component with
// them, so m_Animation, the wrapper, and m_Native, the object behind it, stand for the same
// component. The managed clips are held by strong handles until TearDown has destroyed their
// native objects.
class LegacyAnimationScriptTest : public AnimationSceneTest
{
protected:
    void SetUp() override
    {
        AnimationSceneTest::SetUp();
        // A failed ASSERT in the base class returns only from the base SetUp, so the failure has
        // to be asked for here before the scene and the scripts are used.
        if (HasFatalFailure())
            return;
        RegisterMathBindings();
        Animation::InitializeClass();
        m_Cube = &m_Scene.MakeGameObject("Cube");
        m_Walk = MakeClip("walk");
        m_Run = MakeClip("run");
        void* arguments[] = {GetOrCreateManagedWrapper(m_Cube), m_Walk, m_Run};
        m_Animation = CallTestScript("AnimationComponentCalls", "AddWithClips", arguments);
        ASSERT_NE(m_Animation, nullptr);
        // A plain pointer, valid only while the component lives; the last test destroys the
        // component itself.
        m_Native = static_cast<Animation*>(GetWrapperNativePointer(m_Animation));
        ASSERT_NE(m_Native, nullptr);
    }
    void TearDown() override
    {
        // The native clip is reached through the handle's target, so it is destroyed before the
        // handle is released. For a clip whose native object is already gone the pointer is null,
        // and only the handle is released.
        for (ScriptingGCHandleRecord& handle : m_Held)
        {
            if (Object* clip = static_cast<Object*>(GetWrapperNativePointer(GetScriptingGCHandleRecordTarget(handle))))
                DestroyObjectInstance(clip);
            ReleaseScriptingGCHandle(handle);
        }
        // The base class is torn down last, so the clips and the class data are cleaned up while
        // its scene still stands.
        Animation::CleanupClass();
        GetTypeTreeCache().Clear();
        AnimationSceneTest::TearDown();
    }

    ScriptingObjectPtr MakeClip(const char* name)
    {
        void* arguments[] = {ScriptingStringFromUTF8(name)};
        ScriptingObjectPtr clip = CallTestScript("AnimationComponentCalls", "MakeClip", arguments);
        // The record is added first and then filled in place, so the handle lives in the vector
        // from the start. It keeps the managed clip alive, since the garbage collector does not
        // follow the raw pointers m_Walk and m_Run.
        m_Held.emplace_back();
        AcquireStrongScriptingGCHandle(m_Held.back(), clip);
        return clip;
    }

    ScriptingObjectPtr Call(const char* method, ScriptingObjectPtr* thrown = nullptr)
    {
        void* arguments[] = {m_Animation};
        return CallTestScript("AnimationComponentCalls", method, arguments, thrown);
    }

    ScriptingObjectPtr CallWithName(const char* method, const char* name)
    {
        void* arguments[] = {m_Animation, ScriptingStringFromUTF8(name)};
        return CallTestScript("AnimationComponentCalls", method, arguments);
    }

    ScriptingObjectPtr State(const char* name) { return CallWithName("State", name); }

    ScriptingObjectPtr OnState(const char* method, ScriptingObjectPtr state, ScriptingObjectPtr* thrown = nullptr)
    {
        void* arguments[] = {state};
        return CallTestScript("AnimationComponentCalls", method, arguments, thrown);
    }

    ScriptingObjectPtr OnStateWithFloat(const char* method, ScriptingObjectPtr state, float value)
    {
        void* arguments[] = {state, &value};
        return CallTestScript("AnimationComponentCalls", method, arguments);
    }

    float X() const { return m_Cube->GetTransform()->GetLocalPosition().x; }

    GameObject* m_Cube = nullptr;
    ScriptingObjectPtr m_Walk = nullptr;
    ScriptingObjectPtr m_Run = nullptr;
    ScriptingObjectPtr m_Animation = nullptr;
    Animation* m_Native = nullptr;
    std::vector<ScriptingGCHandleRecord> m_Held;
};
} // namespace

TEST_F(LegacyAnimationScriptTest, AddedClipsBecomeNamedStatesReachedByNameIndexAndEnumeration)
{
    EXPECT_EQ(Unboxed<int32_t>(Call("ClipCount")), 2);
    EXPECT_EQ(Unboxed<int32_t>(Call("StateCount")), 2);
    EXPECT_EQ(Text(Call("Names")), "walk;run;");
    ScriptingObjectPtr walk = State("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(State("walk"), walk) << "one companion per state";
    // An unknown name answers null, whereas an index outside the list raises, as the loop below
    // checks.
    EXPECT_EQ(State("missing"), nullptr);
    EXPECT_EQ(Text(OnState("Name", walk)), "walk");
    EXPECT_FLOAT_EQ(Unboxed<float>(OnState("Length", walk)), 2.0f);
    EXPECT_EQ(OnState("ClipOf", walk), m_Walk);
    EXPECT_EQ(Call("DefaultClip"), m_Walk);

    // Index -1 and the state count are both out of bounds.
    for (int32_t index : {-1, 2})
    {
        void* arguments[] = {m_Animation, &index};
        ScriptingObjectPtr thrown = nullptr;
        CallTestScript("AnimationComponentCalls", "StateAt", arguments, &thrown);
        ASSERT_NE(thrown, nullptr) << index;
        EXPECT_EQ(ExceptionClass(thrown), "QueltException");
        EXPECT_EQ(ExceptionMessage(thrown), "Animation State out of bounds!");
    }
    // With two states 1 is the last valid index, and it must give the same managed object as the
    // lookup by name.
    int32_t one = 1;
    void* arguments[] = {m_Animation, &one};
    EXPECT_EQ(CallTestScript("AnimationComponentCalls", "StateAt", arguments), State("run"));
}

TEST_F(LegacyAnimationScriptTest, APlayedStateAdvancesFromItsOwnTimeAndStopsAtTheEndOfAOnceClip)
{
    // One capture spans the whole test, so the check at the end covers every Play before it and
    // not just the last.
    LogCapture log;
    EXPECT_FALSE(Unboxed<bool>(CallWithName("Play", "missing")));
    EXPECT_TRUE(log.Contains("The animation state missing could not be played because it couldn't be found!"));
    EXPECT_FALSE(Unboxed<bool>(Call("AnyPlaying")));

    EXPECT_TRUE(Unboxed<bool>(CallWithName("Play", "walk")));
    EXPECT_TRUE(Unboxed<bool>(CallWithName("IsPlaying", "walk")));
    EXPECT_FALSE(Unboxed<bool>(CallWithName("IsPlaying", "run")));
    ScriptingObjectPtr walk = State("walk");
    EXPECT_FLOAT_EQ(Unboxed<float>(OnState("Weight", walk)), 1.0f);

    // The list's times are absolute: the state moves by their differences from the time it was
    // played at (the clock's 0 here; x = time on this clip).
    m_Native->UpdateAnimation(0.0);
    EXPECT_FLOAT_EQ(X(), 0.0f);
    m_Native->UpdateAnimation(0.5);
    EXPECT_NEAR(X(), 0.5f, 1e-5);
    // Called for its effect: normalized speed 1 plays the 2 s clip in 1 s, so the speed becomes 2.
    // The next update then moves by (0.75 - 0.5) * 2 = 0.5, from 0.5 to 1.0.
    OnStateWithFloat("SpeedAfterNormalizedSpeed", walk, 1.0f);
    m_Native->UpdateAnimation(0.75);
    EXPECT_NEAR(X(), 1.0f, 1e-5) << "normalized speed 1 on a 2 s clip is speed 2";
    // The step is (1.5 - 0.75) * 2 = 1.5, which would take the time from 1.0 to 2.5, past the end
    // at 2. The state is disabled and its time goes back to 0.
    m_Native->UpdateAnimation(1.5);
    EXPECT_FALSE(Unboxed<bool>(OnState("Enabled", walk))) << "a Once clip ends its state";
    EXPECT_FLOAT_EQ(Unboxed<float>(OnState("Time", walk)), 0.0f);
    EXPECT_FALSE(Unboxed<bool>(Call("AnyPlaying")));

    // Playing the default clip plays its state.
    EXPECT_TRUE(Unboxed<bool>(Call("PlayDefault")));
    EXPECT_TRUE(Unboxed<bool>(CallWithName("IsPlaying", "walk")));
    Call("StopAll");
    // The null entry passes a managed null as the clip. Without a default clip, playing it answers
    // false.
    void* none[] = {m_Animation, nullptr};
    CallTestScript("AnimationComponentCalls", "SetDefaultClip", none);
    EXPECT_EQ(Call("DefaultClip"), nullptr);
    EXPECT_FALSE(Unboxed<bool>(Call("PlayDefault")));
    EXPECT_FALSE(log.Contains("Default clip could not be found in attached animations list.")) << "no default clip: no entry";
}

TEST_F(LegacyAnimationScriptTest, ACrossFadeMovesTheWeightsOverItsLengthAndStopsTheFadedState)
{
    CallWithName("Play", "walk");
    void* arguments[] = {m_Animation, ScriptingStringFromUTF8("run"), nullptr};
    float fade = 1.0f;
    arguments[2] = &fade;
    CallTestScript("AnimationComponentCalls", "CrossFade", arguments);
    ScriptingObjectPtr walk = State("walk");
    ScriptingObjectPtr run = State("run");
    m_Native->UpdateAnimation(0.0);
    m_Native->UpdateAnimation(0.25);
    // A quarter of the 1 s fade has passed: walk falls from 1 to 1 - 0.25 = 0.75 and run rises to
    // 0.25, so the weights still add up to 1.
    EXPECT_NEAR(Unboxed<float>(OnState("Weight", walk)), 0.75f, 1e-6);
    EXPECT_NEAR(Unboxed<float>(OnState("Weight", run)), 0.25f, 1e-6);
    // At 1.0 run is not yet within its fade-out length (the cross-fade's 1 s) of its end at 2.
    m_Native->UpdateAnimation(1.0);
    EXPECT_FALSE(Unboxed<bool>(OnState("Enabled", walk)));
    EXPECT_TRUE(Unboxed<bool>(OnState("Enabled", run)));
    EXPECT_FLOAT_EQ(Unboxed<float>(OnState("Weight", run)), 1.0f);

    // A blend reaches its own target and keeps the state playing.
    void* blend[] = {m_Animation, ScriptingStringFromUTF8("walk"), nullptr, nullptr};
    // The step from 1.0 to 1.5 equals the 0.5 s blend length, so the weight must have reached the
    // target. Unlike the cross-faded walk above, a state blended to a weight above 0 stays
    // enabled.
    float target = 0.5f;
    float length = 0.5f;
    blend[2] = &target;
    blend[3] = &length;
    CallTestScript("AnimationComponentCalls", "Blend", blend);
    // Enabled again on the clock's 0: by 1.5 it is not yet within its fade-out length of the end.
    m_Native->UpdateAnimation(1.5);
    EXPECT_FLOAT_EQ(Unboxed<float>(OnState("Weight", walk)), 0.5f);
    EXPECT_TRUE(Unboxed<bool>(OnState("Enabled", walk)));
}

TEST_F(LegacyAnimationScriptTest, AQueuedCopyWaitsForTheOthersAndStoppingTheOriginalDropsIt)
{
    // run lasts 2 s, so the copy still waits at 1.0 and has started by 2.5.
    CallWithName("Play", "run");
    // The call answers a separate state with a name of its own. It is this copy that waits, not
    // the original walk.
    ScriptingObjectPtr copy = CallWithName("PlayQueued", "walk");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Text(OnState("Name", copy)), "walk - Queued Clone");
    EXPECT_FALSE(Unboxed<bool>(OnState("Enabled", copy))) << "waits while run plays";
    m_Native->UpdateAnimation(0.0);
    m_Native->UpdateAnimation(1.0);
    EXPECT_FALSE(Unboxed<bool>(OnState("Enabled", copy)));
    m_Native->UpdateAnimation(2.5);
    EXPECT_TRUE(Unboxed<bool>(OnState("Enabled", copy))) << "starts once run has ended";
    EXPECT_TRUE(Unboxed<bool>(CallWithName("IsPlaying", "walk"))) << "the copy plays under its original's name";

    CallWithName("Stop", "walk");
    EXPECT_FALSE(Unboxed<bool>(CallWithName("IsPlaying", "walk")));

    // This time the copy is dropped while it waits. 5.0 is past the end of run even when counted
    // from the last update, 2.5 + 2 = 4.5, so a copy still in the queue would have started by
    // then.
    CallWithName("Play", "run");
    ScriptingObjectPtr second = CallWithName("PlayQueued", "walk");
    CallWithName("Stop", "walk");
    m_Native->UpdateAnimation(5.0);
    EXPECT_FALSE(Unboxed<bool>(OnState("Enabled", second))) << "a stopped original's queued copy never starts";
}

TEST_F(LegacyAnimationScriptTest, TheStatesFieldsReadBackAsWrittenAndTheSettingsFollowTheirRules)
{
    ScriptingObjectPtr walk = State("walk");
    // With a length of 2 s, normalized time 0.25 is 0.25 * 2 = 0.5 s, time 1.5 is 1.5 / 2 = 0.75
    // normalized, and normalized speed 1 is speed 2.
    EXPECT_FLOAT_EQ(Unboxed<float>(OnStateWithFloat("TimeAfterNormalizedTime", walk, 0.25f)), 0.5f);
    EXPECT_FLOAT_EQ(Unboxed<float>(OnStateWithFloat("NormalizedTimeAfterTime", walk, 1.5f)), 0.75f);
    EXPECT_FLOAT_EQ(Unboxed<float>(OnStateWithFloat("SpeedAfterNormalizedSpeed", walk, 1.0f)), 2.0f);
    int32_t layer = 3;
    void* rename[] = {walk, ScriptingStringFromUTF8("stroll"), &layer};
    // Earlier flags are cleared so that the exact comparison below sees only what the next call
    // sets. It finds the layer flag alone, so renaming a state sets no flag.
    m_Native->FindState("walk")->ClearChangeFlags();
    EXPECT_EQ(Text(CallTestScript("AnimationComponentCalls", "RenamedAndLayered", rename)), "stroll 3 1");
    EXPECT_EQ(State("stroll"), walk);
    EXPECT_EQ(m_Native->FindState("stroll")->GetChangeFlags(), kAnimationStateLayerChanged);
    void* mix[] = {walk, GetOrCreateManagedWrapper(m_Cube->GetTransform())};
    CallTestScript("AnimationComponentCalls", "MixWith", mix);
    // Flags add up until they are cleared: the layer flag is still there beside the mixing flag.
    EXPECT_EQ(m_Native->FindState("stroll")->GetChangeFlags(), kAnimationStateLayerChanged | kAnimationStateMixingChanged);

    // Wrap modes go to every state; culling types 2 and 3 are kept as 1.
    int32_t loop = 2;
    void* wrap[] = {m_Animation, ScriptingStringFromUTF8("run"), &loop};
    EXPECT_EQ(Unboxed<int32_t>(CallTestScript("AnimationComponentCalls", "WrapOfStateAfterComponentWrap", wrap)), 2);
    const std::pair<int32_t, int32_t> cullings[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}};
    for (const auto& [set, kept] : cullings)
    {
        int32_t value = set;
        void* arguments[] = {m_Animation, &value};
        EXPECT_EQ(Unboxed<int32_t>(CallTestScript("AnimationComponentCalls", "CullingTypeAfterSetting", arguments)), kept) << set;
    }
    // Both values are written, so a getter with a fixed answer would fail in one of the two
    // rounds.
    for (bool value : {true, false})
    {
        void* arguments[] = {m_Animation, &value};
        EXPECT_EQ(Unboxed<bool>(CallTestScript("AnimationComponentCalls", "OnlyIfVisibleAfterSetting", arguments)), value);
        EXPECT_EQ(Unboxed<bool>(CallTestScript("AnimationComponentCalls", "AnimatePhysicsAfterSetting", arguments)), value);
    }

    const AABB bounds = Unboxed<AABB>(Call("BoundsAfterSetting"));
    EXPECT_EQ(bounds.GetMin(), Vector3f(0, 0, 0));
    EXPECT_EQ(bounds.GetMax(), Vector3f(0, 0, 0));

    // The layers go in as 4, 1, 4, 2 and are kept as 1, 2, 4: the list is ascending, and the
    // second 4 adds nothing.
    m_Native->SyncLayer(4);
    m_Native->SyncLayer(1);
    m_Native->SyncLayer(4);
    m_Native->SyncLayer(2);
    EXPECT_EQ(std::vector<int32_t>(m_Native->GetSyncedLayers().begin(), m_Native->GetSyncedLayers().end()), (std::vector<int32_t>{1, 2, 4}));
}

TEST_F(LegacyAnimationScriptTest, ANullComponentAndAStateWhoseNativeStateIsGoneRaiseTheirExceptions)
{
    ScriptingObjectPtr walk = State("walk");
    ScriptingObjectPtr thrown = nullptr;
    // The transform argument is tested before the state.
    thrown = nullptr;
    OnState("UnmixNull", walk, &thrown);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(ExceptionMessage(thrown), "");

    // Removing the clip takes its state along, while the managed state in walk lives on with no
    // native state behind it.
    void* remove[] = {m_Animation, m_Walk};
    CallTestScript("AnimationComponentCalls", "RemoveClip", remove);
    EXPECT_EQ(Unboxed<int32_t>(Call("ClipCount")), 1);
    EXPECT_EQ(Text(Call("Names")), "run;");
    for (const char* method : {"Time", "Name", "Enabled"})
    {
        // Reset for each method, or the exception of the one before would satisfy the check.
        thrown = nullptr;
        OnState(method, walk, &thrown);
        ASSERT_NE(thrown, nullptr) << method;
        EXPECT_EQ(ExceptionClass(thrown), "NullReferenceException");
        // This message tells a lost state apart from the plain exception of a null argument or a
        // destroyed component.
        EXPECT_EQ(ExceptionMessage(thrown), "GetRef");
    }
    CallWithName("RemoveClipByName", "run");
    EXPECT_EQ(Unboxed<int32_t>(Call("ClipCount")), 0);
    EXPECT_EQ(Unboxed<int32_t>(Call("StateCount")), 0);

    // A destroyed component's wrapper raises the plain exception, as every engine object's does.
    DestroyObject(m_Native);
    // m_Native no longer points to a live object here, so the rest goes through the wrapper;
    // TearDown does not use m_Native either.
    thrown = nullptr;
    Call("ClipCount", &thrown);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(ExceptionClass(thrown), "NullReferenceException");
    EXPECT_EQ(ExceptionMessage(thrown), "");
}
